/*
 * Turns script text into an ordered list of step records, stopping at the first bad line.
 * ParseProgramScript cuts the text into lines, Tokenize cuts a line into words, and ParseStep
 * picks the step by its first word and lets a LineParser check and store the rest. Errors travel
 * back the same way: the innermost check writes the message, and the outer loop puts the line
 * number in front. ParseKeyName and ParseButtonName need no script state and can be called alone.
 * Nothing is run here; settings go straight into the script, steps into its list.
 */
#include "app/ScriptSteps.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "platform/Utf.h"
#include "platform/WindowEvents.h"

namespace {

// The Alt bit in ScriptStep::flags, beside MK_SHIFT and MK_CONTROL. Key steps keep it.
constexpr uint32_t kAltFlag = 0x20;
// Applies to both signs. It also bounds the screen size and the wheel's notches, because these go
// through Numbers with its default range check.
constexpr int32_t kCoordinateLimit = 16384;

// The quotes are gone from text, so quoted is the only trace of them. Later checks need it to tell
// a literal from a keyword, a number or a string-table key.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line into words; a quoted word keeps its blanks. 0 on an open quote.
int Tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error)
{
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // '\r' counts as a blank, so a file with CRLF line ends parses the same as one with LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Tested only where a word starts: in "wait 5 # pause" the rest is dropped, but a '#'
        // inside a word or inside quotes is kept.
        if (c == '#') break;
        Token token;
        if (c == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // A backslash escapes only a quote or another backslash; before anything else it
                // stays, so "C:\dir" keeps its single backslash. The bounds test keeps a backslash
                // at the end of the line from reading past it.
                if (d == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) d = line[i++];
                token.text += d;
            }
            if (!closed) {
                error = "the quoted text is not closed";
                return 0;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') token.text += line[i++];
        }
        // An empty pair of quotes still gives a token with empty text, so it counts as a word.
        tokens.push_back(std::move(token));
    }
    return 1;
}

// The whole text must be a decimal number that fits 32 bits: "12x", "+5", an empty text and an
// overflow all give 0. Callers must not use value after a failure, since "12x" has already stored
// 12 there.
int ParseInt(const std::string& text, int32_t& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end ? 1 : 0;
}

// Used for comparing keywords, not for text that is stored in a step. The unsigned char parameter
// matters: std::tolower is undefined for negative values, which UTF-8 bytes can be where char is
// signed.
std::string Lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Keys are lower case, so look up a lowered name. Single letters and digits and F1 to F12 are
// worked out in ParseKeyName instead. "shift", "ctrl" and "alt" are here as keys in their own
// right, as in "key shift"; before a '+' they are modifiers.
const std::map<std::string, uint32_t>& KeyNames()
{
    using namespace platform;
    static const std::map<std::string, uint32_t> names = {
        {"enter", VK_RETURN}, {"return", VK_RETURN}, {"escape", VK_ESCAPE}, {"esc", VK_ESCAPE},
        {"tab", VK_TAB}, {"space", VK_SPACE}, {"backspace", VK_BACK}, {"back", VK_BACK},
        {"delete", VK_DELETE}, {"insert", VK_INSERT}, {"home", VK_HOME}, {"end", VK_END},
        {"pageup", VK_PRIOR}, {"pagedown", VK_NEXT}, {"left", VK_LEFT}, {"right", VK_RIGHT},
        {"up", VK_UP}, {"down", VK_DOWN}, {"shift", VK_SHIFT}, {"ctrl", VK_CONTROL},
        {"alt", VK_MENU}, {"plus", VK_OEM_PLUS}, {"minus", VK_OEM_MINUS}, {"comma", VK_OEM_COMMA},
        {"period", VK_OEM_PERIOD}, {"pause", VK_PAUSE},
    };
    return names;
}

// Adds its bit to flags and leaves the others, so repeated calls collect several modifiers. An
// unknown word changes nothing.
int ParseModifier(std::string_view word, uint32_t& flags)
{
    const std::string w = Lower(word);
    if (w == "shift") flags |= platform::MK_SHIFT;
    else if (w == "ctrl") flags |= platform::MK_CONTROL;
    else if (w == "alt") flags |= kAltFlag;
    else return 0;
    return 1;
}

// Checks the words of one line and writes them into one step. It holds references, so tokens, step
// and error must outlive it, and tokens must not be empty: Count would wrap around and Fail reads
// word 0. Its methods return 1 or 0, and on 0 the step may be half filled and has to be thrown
// away.
class LineParser {
public:
    LineParser(const std::vector<Token>& tokens, ScriptStep& step, std::string& error)
        : m_tokens(tokens), m_step(step), m_error(error)
    {
    }

    size_t Count() const { return m_tokens.size() - 1; }  // words after the step's name

    // Reads words 1 to count and ignores further ones, which the caller must handle or rule out
    // with Exactly. Pass false for coordinates when the number is a time or a command id, which
    // may exceed the coordinate limit.
    int Numbers(size_t count, bool coordinates = true)
    {
        if (Count() < count) return Fail("needs " + std::to_string(count) + " numbers");
        for (size_t i = 1; i <= count; ++i) {
            int32_t v = 0;
            if (m_tokens[i].quoted || !ParseInt(m_tokens[i].text, v)) return Fail("'" + m_tokens[i].text + "' is not a number");
            if (coordinates && (v < -kCoordinateLimit || v > kCoordinateLimit)) return Fail("the number is out of range");
            m_step.numbers.push_back(v);
        }
        return 1;
    }

    // Mouse steps: the numbers, then modifier words.
    int Mouse(size_t count)
    {
        if (!Numbers(count)) return 0;
        // "click 10 20 ctrl" has count 2, so the modifiers start at word 3, after the name and the
        // two numbers.
        for (size_t i = count + 1; i < m_tokens.size(); ++i) {
            if (!ParseModifier(m_tokens[i].text, m_step.flags)) return Fail("unknown modifier '" + m_tokens[i].text + "'");
        }
        // "alt" passes ParseModifier, but its bit is cleared here, so a mouse step carries Shift
        // and Control at most.
        m_step.flags &= platform::MK_SHIFT | platform::MK_CONTROL;
        return 1;
    }

    int Exactly(size_t count)
    {
        if (Count() != count) return Fail("takes " + std::to_string(count) + (count == 1 ? " word" : " words"));
        return 1;
    }

    int TextAt(size_t index)
    {
        m_step.text.text = platform::ToUtf16(m_tokens[index].text);
        m_step.text.quoted = m_tokens[index].quoted;
        return 1;
    }

    // An optional button name after the text of box and dialog.
    int OptionalButton()
    {
        if (Count() < 1 || Count() > 2) return Fail("takes a text and an optional button");
        TextAt(1);
        // 0 stands for no button. Button replaces this entry instead of adding to it, so numbers
        // holds exactly one value either way.
        m_step.numbers.push_back(0);
        if (Count() == 2) return Button(2);
        return 1;
    }

    // Rejects 0 as well as unknown names, so a script can't write the value that means no button.
    int Button(size_t index)
    {
        const int32_t id = ParseButtonName(m_tokens[index].text);
        if (id <= 0) return Fail("unknown button '" + m_tokens[index].text + "'");
        m_step.numbers.assign(1, id);
        return 1;
    }

    // -1 is kept for "none"; a negative number in the script is an error, not another way to write
    // it.
    int PopupId(size_t index)
    {
        if (Lower(m_tokens[index].text) == "none") {
            m_step.numbers.push_back(-1);
            return 1;
        }
        int32_t id = 0;
        if (!ParseInt(m_tokens[index].text, id) || id < 0) return Fail("needs a sprite id or 'none'");
        m_step.numbers.push_back(id);
        return 1;
    }

    int Fail(const std::string& what)
    {
        m_error = m_tokens[0].text + ": " + what;
        return 0;
    }

    const std::vector<Token>& m_tokens;
    ScriptStep& m_step;
    std::string& m_error;
};

// Sets the op from the word after "check", then reads the value in the form that op needs. The
// exact count is tested first, so words 1 and 2 can be read freely below.
int ParseCheck(LineParser& p, ScriptStep& step)
{
    if (p.Count() != 2) return p.Fail("takes what to check and the value");
    const std::string what = Lower(p.m_tokens[1].text);
    const Token& value = p.m_tokens[2];
    if (what == "tabs") {
        step.op = ScriptOp::CheckTabs;
        int32_t n = 0;
        if (!ParseInt(value.text, n) || n < 0) return p.Fail("needs a tab count");
        step.numbers.push_back(n);
        return 1;
    }
    if (what == "caption" || what == "title") {
        step.op = what == "caption" ? ScriptOp::CheckCaption : ScriptOp::CheckTitle;
        return p.TextAt(2);
    }
    if (what == "minimized") {
        step.op = ScriptOp::CheckMinimized;
        const std::string v = Lower(value.text);
        if (v != "yes" && v != "no") return p.Fail("minimized takes yes or no");
        step.numbers.push_back(v == "yes" ? 1 : 0);
        return 1;
    }
    if (what == "popup") {
        step.op = ScriptOp::CheckPopup;
        return p.PopupId(2);
    }
    return p.Fail("unknown check '" + p.m_tokens[1].text + "'");
}

// One step; 1, or 0 with error set. Settings lines change script instead.
int ParseStep(const std::vector<Token>& tokens, ProgramScriptText& script, ScriptStep& step, bool& isStep,
              std::string& error)
{
    LineParser p(tokens, step, error);
    const std::string name = Lower(tokens[0].text);
    isStep = true;
    if (name == "screen") {
        // For a setting the step is only scratch space for Numbers and is dropped afterwards. The
        // value belongs to the whole script, so its place among the steps doesn't matter and the
        // last such line wins.
        isStep = false;
        if (!p.Exactly(2) || !p.Numbers(2)) return 0;
        if (step.numbers[0] < 320 || step.numbers[1] < 240) return p.Fail("the screen is too small");
        script.screenWidth = step.numbers[0];
        script.screenHeight = step.numbers[1];
        return 1;
    }
    if (name == "timeout") {
        isStep = false;
        if (!p.Exactly(1) || !p.Numbers(1, false)) return 0;
        if (step.numbers[0] <= 0) return p.Fail("needs a positive time");
        script.timeoutMs = static_cast<uint32_t>(step.numbers[0]);
        return 1;
    }
    // The number beside each op is how many numbers must come before the modifiers: "drag" takes
    // two points, "wheel" a point and the notches.
    static const std::map<std::string, std::pair<ScriptOp, size_t>> mouse = {
        {"move", {ScriptOp::Move, 2}},   {"click", {ScriptOp::Click, 2}}, {"rclick", {ScriptOp::RClick, 2}},
        {"dblclick", {ScriptOp::DblClick, 2}}, {"down", {ScriptOp::Down, 2}}, {"up", {ScriptOp::Up, 2}},
        {"drag", {ScriptOp::Drag, 4}},   {"wheel", {ScriptOp::Wheel, 3}},
    };
    if (auto it = mouse.find(name); it != mouse.end()) {
        step.op = it->second.first;
        return p.Mouse(it->second.second);
    }
    if (name == "wait") {
        step.op = ScriptOp::Wait;
        if (!p.Exactly(1) || !p.Numbers(1, false)) return 0;
        return step.numbers[0] >= 0 ? 1 : p.Fail("needs a time of 0 or more");
    }
    if (name == "key") {
        step.op = ScriptOp::Key;
        if (!p.Exactly(1)) return 0;
        uint32_t vk = 0;
        if (!ParseKeyName(tokens[1].text, vk, step.flags)) return p.Fail("unknown key '" + tokens[1].text + "'");
        step.numbers.push_back(static_cast<int32_t>(vk));
        return 1;
    }
    if (name == "text") {
        step.op = ScriptOp::Text;
        return p.Exactly(1) && p.TextAt(1);
    }
    if (name == "drop") {
        step.op = ScriptOp::Drop;
        if (p.Count() < 3) return p.Fail("takes x, y and at least one path");
        if (!p.Numbers(2)) return 0;
        // Paths start at word 3, after the name, x and y. The count test above guarantees at least
        // one.
        for (size_t i = 3; i < tokens.size(); ++i) step.texts.push_back(platform::ToUtf16(tokens[i].text));
        return 1;
    }
    if (name == "close" || name == "quit" || name == "minimize") {
        step.op = name == "close" ? ScriptOp::Close : name == "quit" ? ScriptOp::Quit : ScriptOp::Minimize;
        return p.Exactly(0);
    }
    if (name == "post") {
        step.op = ScriptOp::Post;
        if (!p.Exactly(1) || !p.Numbers(1, false)) return 0;
        return step.numbers[0] > 0 ? 1 : p.Fail("needs a command id");
    }
    if (name == "choose") {
        step.op = ScriptOp::Choose;
        if (!p.Exactly(1)) return 0;
        // Only a bare cancel, in any case, means the chooser is cancelled; a quoted "cancel" is an
        // answer with that text. When cancelled, texts stays empty, so test hasAnswer before
        // reading texts[0].
        step.hasAnswer = tokens[1].quoted || Lower(tokens[1].text) != "cancel";
        if (step.hasAnswer) step.texts.push_back(platform::ToUtf16(tokens[1].text));
        return 1;
    }
    if (name == "box" || name == "dialog") {
        step.op = name == "box" ? ScriptOp::Box : ScriptOp::Dialog;
        return p.OptionalButton();
    }
    if (name == "press") {
        step.op = ScriptOp::Press;
        return p.Exactly(1) && p.Button(1);
    }
    if (name == "popup") {
        step.op = ScriptOp::Popup;
        return p.Exactly(1) && p.PopupId(1);
    }
    if (name == "menu") {
        step.op = ScriptOp::Menu;
        return p.Exactly(0);
    }
    if (name == "dump") {
        step.op = ScriptOp::Dump;
        if (!p.Exactly(1)) return 0;
        return p.TextAt(1);
    }
    if (name == "check") return ParseCheck(p, step);
    if (name == "signal") {
        step.op = ScriptOp::Signal;
        return p.Exactly(1) && p.TextAt(1);
    }
    if (name == "await") {
        step.op = ScriptOp::Await;
        if (p.Count() < 1 || p.Count() > 2) return p.Fail("takes a file name and an optional time");
        p.TextAt(1);
        // The time used when the line gives none.
        int32_t ms = 30000;
        if (p.Count() == 2 && (!ParseInt(tokens[2].text, ms) || ms <= 0)) return p.Fail("needs a positive time");
        step.numbers.push_back(ms);
        return 1;
    }
    error = "unknown step '" + tokens[0].text + "'";
    return 0;
}

}  // namespace

// Takes modifiers off the front up to the last '+' that joins, then looks up the rest. For
// "ctrl+S", "ctrl" sets its flag and "S" is the key. For "ctrl++" the second '+' ends the name, so
// it is the key; "ctrl+" fails, because that final '+' is not split off and no key has that name.
// vk and modifiers are written only on success.
int ParseKeyName(std::string_view name, uint32_t& vk, uint32_t& modifiers)
{
    uint32_t flags = 0;
    size_t start = 0;
    for (;;) {
        const size_t plus = name.find('+', start);
        // A trailing '+' alone is the plus key ("ctrl++").
        if (plus == std::string_view::npos || plus + 1 == name.size()) break;
        if (!ParseModifier(name.substr(start, plus - start), flags)) return 0;
        start = plus + 1;
    }
    const std::string_view key = name.substr(start);
    if (key.empty()) return 0;
    uint32_t code = 0;
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
        // Letters become upper case, so "a" and "A" give the same code and neither adds Shift.
        code = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(key[0])));
    } else if (key == "+") {
        code = platform::VK_OEM_PLUS;
    } else {
        const std::string lower = Lower(key);
        int32_t f = 0;
        // "f5" gives VK_F1 + 4. A lone "f" was already taken as a letter above, and "f13" falls
        // through to the table, where it isn't found.
        if (lower.size() >= 2 && lower[0] == 'f' && ParseInt(lower.substr(1), f) && f >= 1 && f <= 12) {
            code = platform::VK_F1 + static_cast<uint32_t>(f - 1);
        } else if (auto it = KeyNames().find(lower); it != KeyNames().end()) {
            code = it->second;
        }
    }
    if (code == 0) return 0;
    vk = code;
    modifiers = flags;
    return 1;
}

int32_t ParseButtonName(std::string_view name)
{
    const std::string lower = Lower(name);
    if (lower == "ok") return 1;
    if (lower == "cancel") return 2;
    if (lower == "yes") return 6;
    if (lower == "no") return 7;
    int32_t id = 0;
    // A number of 0 or less gives 0, the same as an unknown name.
    return ParseInt(std::string(name), id) && id > 0 ? id : 0;
}

int ParseProgramScript(std::string_view text, ProgramScriptText& script, std::string& error)
{
    // Starts from the defaults, so nothing from an earlier parse survives. After a failure script
    // still holds the steps read before the bad line.
    script = ProgramScriptText{};
    int lineNumber = 0;
    size_t at = 0;
    // at may equal the size: that is the empty line after a final '\n', or an empty text. The step
    // past end then makes at larger than the size and ends the loop.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        std::vector<Token> tokens;
        std::string what;
        if (!Tokenize(line, tokens, what)) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return 0;
        }
        // Blank and comment lines stop here but have been counted, so line numbers match the file.
        // This also gives ParseStep the first word it relies on.
        if (tokens.empty()) continue;
        ScriptStep step;
        step.line = lineNumber;
        bool isStep = true;
        if (!ParseStep(tokens, script, step, isStep, what)) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return 0;
        }
        if (isStep) script.steps.push_back(std::move(step));
    }
    return 1;
}
