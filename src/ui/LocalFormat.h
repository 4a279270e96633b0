// Texts of the string table used as formats ("%d", "%s", ...). Language
// files are exchangeable data, so a text is used as a format only when it
// carries exactly the conversions the caller passes; otherwise the caller's
// base text is used. Formatting is bounded and typed: no argument is ever
// read as another type than it is.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ui/StringTable.h"

// The conversions of a format as one letter each, in order: 'd' for d and i,
// 'u' for u, x, X and o, 'c', 's', 'f' for f, F, e, E, g and G. "%%" is not a
// conversion. False for anything else: %n, '*' widths, unknown letters, a
// lone '%' at the end.
bool FormatConversions(std::u16string_view format, std::u16string& letters);

// The table's text for key when its conversions are exactly `expected`
// (letters as above), else `fallback`.
const char16_t* GetLocalFormat(StringTable& table, const char16_t* key,
                               std::u16string_view expected, const char16_t* fallback);

struct FormatArg {
    enum Kind { kInt, kReal, kText } kind;
    int64_t i = 0;
    double d = 0.0;
    std::u16string_view s;

    FormatArg(int v) : kind(kInt), i(v) {}
    FormatArg(unsigned v) : kind(kInt), i(v) {}
    FormatArg(int64_t v) : kind(kInt), i(v) {}
    FormatArg(double v) : kind(kReal), d(v) {}
    FormatArg(std::u16string_view v) : kind(kText), s(v) {}
    FormatArg(const std::u16string& v) : kind(kText), s(v) {}
    FormatArg(const char16_t* v) : kind(kText), s(v ? std::u16string_view(v) : std::u16string_view()) {}
};

// Formats with printf rules for the conversions above. A conversion whose
// argument is missing or of another kind produces nothing; the result is cut
// at maxUnits units.
std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args,
                          size_t maxUnits = 4096);
