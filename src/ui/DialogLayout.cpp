/*
 * Reads dialog templates from text files named after their id. LoadDialogLayout reads the whole
 * file and hands it to ParseDialogLayout, which walks it line by line with a Cursor: one dialog
 * line comes first, then one line per control. Parsing stops at the first malformed line with its
 * number in the error text; the layout may then be partly filled, so it counts only when 1 is
 * returned.
 */
#include "ui/DialogLayout.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/Utf.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kMaxUnits = 4000;

struct Cursor {
    std::string_view line;
    size_t pos = 0;
    void SkipBlanks()
    {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r')) ++pos;
    }
    bool Word(std::string& out)
    {
        SkipBlanks();
        const size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\r') ++pos;
        out.assign(line.substr(start, pos - start));
        return !out.empty();
    }
    bool Number(int32_t& value, int32_t low, int32_t high)
    {
        std::string w;
        if (!Word(w)) return false;
        const auto r = std::from_chars(w.data(), w.data() + w.size(), value);
        // The whole word must be a decimal number within the limits, so 12px fails. The value may
        // be stored even when the range check refuses it.
        return r.ec == std::errc() && r.ptr == w.data() + w.size() && value >= low && value <= high;
    }
    bool Quoted(std::string& out)
    {
        SkipBlanks();
        if (pos >= line.size() || line[pos] != '"') return false;
        ++pos;
        out.clear();
        while (pos < line.size() && line[pos] != '"') {
            // A backslash takes the next character literally, so \" puts a quote into the text and
            // \n just the letter n.
            if (line[pos] == '\\' && pos + 1 < line.size()) ++pos;
            out.push_back(line[pos++]);
        }
        if (pos >= line.size()) return false;
        ++pos;
        SkipBlanks();
        // The quoted text must end the line; only blanks may follow it.
        return pos == line.size();
    }
};

}  // namespace

int32_t DialogUnitsToPixelsX(int32_t units)
{
    // Adding 0.5 before the cast cuts the fraction rounds to the nearest pixel for units from 0
    // up.
    return static_cast<int32_t>(units * kDialogBaseUnitX * 0.25 + 0.5);
}

int32_t DialogUnitsToPixelsY(int32_t units)
{
    return static_cast<int32_t>(units * kDialogBaseUnitY * 0.125 + 0.5);
}

int32_t ParseDialogLayout(std::string_view text, DialogLayout& layout, std::string& error)
{
    layout = DialogLayout{};
    bool haveHeader = false;
    int lineNo = 0;
    size_t start = 0;
    // start passes text.size() after the last line, which ends the loop with or without a closing
    // newline. Blank and comment lines still count in lineNo.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        Cursor c{text.substr(start, end - start)};
        start = end + 1;
        ++lineNo;
        c.SkipBlanks();
        if (c.pos >= c.line.size() || c.line[c.pos] == '#') continue;
        std::string head, quoted;
        c.Word(head);
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (head == "dialog") {
            if (haveHeader) return error = where + "second dialog line", 0;
            if (!c.Number(layout.id, 1, 0x7FFF) || !c.Number(layout.width, 1, kMaxUnits) ||
                !c.Number(layout.height, 1, kMaxUnits) || !c.Quoted(quoted))
                return error = where + "expected dialog <id> <width> <height> \"caption\"", 0;
            layout.caption = platform::ToUtf16(quoted);
            haveHeader = true;
            continue;
        }
        if (!haveHeader) return error = where + "controls before the dialog line", 0;
        DialogLayoutItem item;
        item.className = platform::ToUtf16(head);
        if (!c.Number(item.id, -1, 0xFFFF) || !c.Number(item.x, 0, kMaxUnits) || !c.Number(item.y, 0, kMaxUnits) ||
            !c.Number(item.width, 0, kMaxUnits) || !c.Number(item.height, 0, kMaxUnits) || !c.Quoted(quoted))
            return error = where + "expected <Class> <id> <x> <y> <width> <height> \"text\"", 0;
        item.text = platform::ToUtf16(quoted);
        layout.items.push_back(std::move(item));
    }
    if (!haveHeader) return error = "no dialog line", 0;
    return 1;
}

int32_t LoadDialogLayout(int32_t id, DialogLayout& layout)
{
    // The folder is joined without a separator, so programFolder must end in one.
    const std::string path = platform::ToUtf8(GetUIResources().programFolder) + "basic/dialogs/" +
                             std::to_string(id) + ".txt";
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::ostringstream all;
    all << in.rdbuf();
    std::string error;
    if (!ParseDialogLayout(all.str(), layout, error)) {
        WriteLog(("dialog layout " + path + ": " + error).c_str());
        return 0;
    }
    // A file whose dialog line carries another id is refused, although layout is already filled by
    // then.
    return layout.id == id ? 1 : 0;
}
