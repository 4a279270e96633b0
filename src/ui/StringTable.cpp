/*
 * Turns string-table text into owned key and text entries and looks them up by key. Decoded text
 * goes to ParseStringTab, which takes lines from ReadTextLine and appends entries through
 * AddStringEntry. That leaves the table in file order, so SortStringTable has to run before either
 * lookup, as both rely on the binary search in FindKey. The table has no lock of its own, and
 * GetLocalString writes to the entry it finds.
 */
#include "ui/StringTable.h"

#include <algorithm>
#include <cstring>

#include "platform/Utf.h"

void ReplaceStringCopy(OwnedText& slot, const char16_t* text)
{
    slot.reset();
    if (text != nullptr) {
        ReplaceStringCopy(slot, std::u16string_view(text, platform::StrLen16(text)));
    }
}

void ReplaceStringCopy(OwnedText& slot, std::u16string_view text)
{
    // The old buffer goes before the copy is made, so text must not point into the slot itself.
    slot.reset();
    OwnedText copy(new char16_t[text.size() + 1]);
    std::copy(text.begin(), text.end(), copy.get());
    copy[text.size()] = 0;
    slot = std::move(copy);
}

void FreeStringTable(StringTable& table)
{
    table.clear();
    table.shrink_to_fit();
}

void AddStringEntry(StringTable& table, const char16_t* key, const char16_t* text)
{
    auto entry = std::make_unique<StringTabEntry>();
    ReplaceStringCopy(entry->key, key);
    ReplaceStringCopy(entry->text, text);
    entry->used = 0;
    table.push_back(std::move(entry));
}

namespace {

std::u16string_view View(const OwnedText& text)
{
    return text ? std::u16string_view(text.get(), platform::StrLen16(text.get()))
                : std::u16string_view();
}

// The index of key in a sorted table, or -1.
int64_t FindKey(const StringTable& table, std::u16string_view key)
{
    int64_t low = 0;
    // Signed indexes let high reach -1, which ends the loop for an empty table or a key below the
    // first entry.
    int64_t high = static_cast<int64_t>(table.size()) - 1;
    while (low <= high) {
        int64_t middle = (low + high) / 2;
        int c = View(table[static_cast<size_t>(middle)]->key).compare(key);
        if (c == 0) {
            return middle;
        }
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return -1;
}

}  // namespace

void SortStringTable(StringTable& table)
{
    // Must order keys exactly as FindKey compares them. Equal keys keep their append order, but
    // the search returns whichever it meets first: the first of two, the second of three when they
    // are the whole table.
    std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) {
        return View(a->key) < View(b->key);
    });
}

const char16_t* GetLocalString(StringTable& table, const char16_t* key)
{
    if (key == nullptr) {
        return nullptr;
    }
    std::u16string_view wanted(key, platform::StrLen16(key));
    int64_t i = FindKey(table, wanted);
    if (i >= 0) {
        StringTabEntry& entry = *table[static_cast<size_t>(i)];
        entry.used = 1;
        return entry.text.get();
    }
    if (wanted == u"errinit") {
        return u"Error init string";
    }
    return nullptr;
}

int HasLocalString(const StringTable& table, const char16_t* key)
{
    if (key == nullptr) {
        return 0;
    }
    return FindKey(table, std::u16string_view(key, platform::StrLen16(key))) >= 0 ? 1 : 0;
}

const char16_t* ReadTextLine(const char16_t* text, const char16_t* end, std::u16string& line)
{
    line.clear();
    if (text == nullptr || text >= end) {
        return nullptr;
    }
    const char16_t* p = text;
    // Stopping at the length limit leaves p inside the line, so the next call returns the rest as
    // a line of its own.
    while (p < end && *p != u'\r' && *p != u'\n' && line.size() < kMaxStringTabLine) {
        line.push_back(*p++);
    }
    // Takes a whole run of line ends, so blank lines between entries vanish here.
    while (p < end && (*p == u'\r' || *p == u'\n')) {
        ++p;
    }
    return p;
}

StringTabParse ParseStringTab(std::u16string_view text, StringTable& table,
                              std::u16string& errorText)
{
    size_t zero = text.find(u'\0');
    if (zero != std::u16string_view::npos) {
        text = text.substr(0, zero);
    }
    static constexpr std::u16string_view kMarker = u"[StringTab]";
    size_t at = text.find(kMarker);
    if (at == std::u16string_view::npos) {
        return StringTabParse::NoMarker;
    }
    // Skip the marker and its line end. A file saved with bare LF line ends
    // must not lose its first entry to a fixed-width skip.
    size_t start = at + kMarker.size();
    if (start < text.size() && text[start] == u'\r') {
        ++start;
    }
    if (start < text.size() && text[start] == u'\n') {
        ++start;
    }
    const char16_t* p = text.data() + start;
    const char16_t* end = text.data() + text.size();
    std::u16string line;
    while ((p = ReadTextLine(p, end, line)) != nullptr) {
        // Quotes and equals sign take five units, so key and value need three more between them to
        // be considered.
        if (line.size() <= 7 || line[0] != u'"') {
            continue;  // comments and other text between entries
        }
        // The key ends at the first quote or equals sign, so it can contain neither: "a=b"="x"
        // stops at the equals sign and fails the check below.
        size_t keyEnd = line.find_first_of(u"\"=", 1);
        if (keyEnd == std::u16string::npos) {
            errorText = line;
            return StringTabParse::BadLine;
        }
        // For "ok"="Yes", keyEnd is 3, valueStart 6 and lastQuote 9, giving a three-unit value.
        // Searching from the back lets a value contain quotes and ignores what follows the last
        // one. An empty value is a bad line.
        size_t valueStart = keyEnd + 3;
        size_t lastQuote = line.rfind(u'"');
        if (keyEnd + 2 >= line.size() || line[keyEnd + 1] != u'=' || line[keyEnd + 2] != u'"' ||
            lastQuote < valueStart + 1) {
            errorText = line.substr(0, keyEnd);
            return StringTabParse::BadLine;
        }
        std::u16string key = line.substr(1, keyEnd - 1);
        std::u16string value = line.substr(valueStart, lastQuote - valueStart);
        AddStringEntry(table, key.c_str(), value.c_str());
    }
    return StringTabParse::Ok;
}

std::u16string DecodeUtf16Le(const std::string& bytes)
{
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        // The uint8_t casts stop a byte of 0x80 or more from sign-extending into the other half of
        // the unit.
        out[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                       (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return out;
}
