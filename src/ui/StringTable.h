// The string table: every text the interface shows, looked up by key. Files
// are UTF-16LE text with a "[StringTab]" section of "key"="value" lines; the
// base table comes from basic/resource.txt and a language file may replace
// the texts of keys the base table has (never add keys).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An owned, null-terminated UTF-16 text (null when there is none).
using OwnedText = std::unique_ptr<char16_t[]>;

// Frees what the slot holds and, when text is not null, stores a copy of it.
void ReplaceStringCopy(OwnedText& slot, const char16_t* text);
void ReplaceStringCopy(OwnedText& slot, std::u16string_view text);

struct StringTabEntry {
    OwnedText key;
    OwnedText text;
    uint8_t used = 0;  // set when a lookup finds the entry
};

using StringTable = std::vector<std::unique_ptr<StringTabEntry>>;

void FreeStringTable(StringTable& table);
// Appends an entry with copies of both texts; sort before the next lookup.
void AddStringEntry(StringTable& table, const char16_t* key, const char16_t* text);
// Ordinal order of UTF-16 code units.
void SortStringTable(StringTable& table);

// Binary search of a sorted table. The text (owned by the table, valid until
// the table changes) and the entry's used flag set; null when missing, except
// for "errinit", which then gives "Error init string".
const char16_t* GetLocalString(StringTable& table, const char16_t* key);
int HasLocalString(const StringTable& table, const char16_t* key);

// Longest line the parser takes; a longer one continues as the next line.
constexpr size_t kMaxStringTabLine = 1023;

// Copies one line (at most 1023 units, ending at CR or LF) from [text, end)
// into line and skips the CR and LF units after it. The next position, or
// null at the end of the text.
const char16_t* ReadTextLine(const char16_t* text, const char16_t* end, std::u16string& line);

// Result of parsing a string-table text.
enum class StringTabParse { Ok, NoMarker, BadLine };

// Parses a whole text (it ends at its end or at a zero unit) and appends its
// entries. On BadLine, errorText holds the offending line up to the end of its
// key (the whole line when no key end was found). Entries before the bad line
// stay appended.
StringTabParse ParseStringTab(std::u16string_view text, StringTable& table,
                              std::u16string& errorText);

// Decodes a file's bytes as UTF-16LE (a trailing odd byte is dropped).
std::u16string DecodeUtf16Le(const std::string& bytes);
