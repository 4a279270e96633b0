/*
 * Parses printf-style formats held in UTF-16 and expands them with typed arguments.
 * ParseConversion is the one place that decides what a conversion may look like, and both the
 * checker and the formatter call it, so they accept the same formats. A caller normally asks
 * GetLocalFormat for a text whose conversion letters match its arguments, then hands that text to
 * FormatText. Numbers go through snprintf with a rebuilt narrow directive, while characters and
 * strings are written directly as UTF-16.
 */
#include "ui/LocalFormat.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Utf.h"

namespace {

// One parsed conversion: its narrow printf text without the letter and
// length modifiers, the letter, and its class.
struct Conversion {
    std::string directive = "%";  // "%-08.3"
    char letter = 0;
    char16_t kind = 0;  // 'd', 'u', 'c', 's', 'f'
    // -1 means no '.' was present; a '.' without digits gives 0, which for %s means no text at
    // all.
    int precision = -1;
    int width = 0;
    bool leftAlign = false;
};

// Letters that read the same kind of argument share a class, so a translation may use %i for %d or
// %X for %u and still match. Zero marks a letter that is refused, which is also how '*' and %n are
// turned away.
char16_t KindOf(char16_t letter)
{
    switch (letter) {
    case u'd': case u'i': return u'd';
    case u'u': case u'x': case u'X': case u'o': return u'u';
    case u'c': return u'c';
    case u's': return u's';
    case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': return u'f';
    default: return 0;
    }
}

// Parses the conversion starting after a '%' at format[i]; i ends after it.
bool ParseConversion(std::u16string_view format, size_t& i, Conversion& c)
{
    // The reset matters because the directive is built by appending. For "%-08.3d" the flag loop
    // takes '-' and '0', the width becomes 8, the precision 3, and the directive "%-08.3". Text
    // conversions use the parsed numbers, numeric ones the directive.
    c = Conversion{};
    while (i < format.size() && std::u16string_view(u"-+ #0").find(format[i]) != std::u16string_view::npos) {
        if (format[i] == u'-') {
            c.leftAlign = true;
        }
        c.directive.push_back(static_cast<char>(format[i++]));
    }
    while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
        // The guard stops the arithmetic, not the scan: a long run of nines halts at 99999, well
        // short of overflow, and is then refused by the limit of 256.
        if (c.width < 10000) {
            c.width = c.width * 10 + (format[i] - u'0');
        }
        c.directive.push_back(static_cast<char>(format[i++]));
    }
    if (i < format.size() && format[i] == u'.') {
        c.directive.push_back('.');
        ++i;
        c.precision = 0;
        while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
            if (c.precision < 10000) {
                c.precision = c.precision * 10 + (format[i] - u'0');
            }
            c.directive.push_back(static_cast<char>(format[i++]));
        }
    }
    // Widths and precisions are capped so that no conversion can be huge.
    if (c.width > 256 || c.precision > 256) {
        return false;
    }
    // Length modifiers are dropped because the argument's real type is known; FormatText adds its
    // own "ll" for integers. Other modifiers, such as z or L, fail in KindOf.
    while (i < format.size() && (format[i] == u'l' || format[i] == u'h')) {
        ++i;
    }
    if (i >= format.size()) {
        return false;
    }
    c.kind = KindOf(format[i]);
    if (c.kind == 0) {
        return false;
    }
    c.letter = static_cast<char>(format[i++]);
    return true;
}

}  // namespace

bool FormatConversions(std::u16string_view format, std::u16string& letters)
{
    letters.clear();
    for (size_t i = 0; i < format.size();) {
        if (format[i] != u'%') {
            ++i;
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == u'%') {
            ++i;
            continue;
        }
        Conversion c;
        if (!ParseConversion(format, i, c)) {
            // The letters found before the bad conversion remain in the output, so callers must
            // test the result before they compare it.
            return false;
        }
        letters.push_back(c.kind);
    }
    return true;
}

const char16_t* GetLocalFormat(StringTable& table, const char16_t* key,
                               std::u16string_view expected, const char16_t* fallback)
{
    const char16_t* text = GetLocalString(table, key);
    std::u16string letters;
    // Order counts as well as kind: a text with "%d %s" does not match an expected "sd" and yields
    // the fallback. The fallback itself is returned unchecked.
    if (text != nullptr && FormatConversions(text, letters) && letters == expected) {
        return text;
    }
    return fallback;
}

std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args,
                          size_t maxUnits)
{
    std::u16string out;
    const FormatArg* next = args.begin();
    // Yields 0 rather than wrapping round when the output is full; append and pad both clip to it.
    auto room = [&] { return maxUnits > out.size() ? maxUnits - out.size() : 0; };
    auto append = [&](std::u16string_view s) { out.append(s.data(), std::min(room(), s.size())); };
    auto pad = [&](size_t count) { out.append(std::min(room(), count), u' '); };
    for (size_t i = 0; i < format.size() && out.size() < maxUnits;) {
        if (format[i] != u'%') {
            // The loop condition leaves at least one free unit, so a single push_back needs no
            // check of its own, here or below.
            out.push_back(format[i++]);
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        Conversion c;
        if (!ParseConversion(format, i, c)) {
            break;  // an unusable format ends the text here
        }
        if (next == args.end()) {
            continue;
        }
        // The argument is used up even when its kind does not fit, which keeps later ones in step:
        // "%d %s" with the texts "a" and "b" gives " b".
        const FormatArg& a = *next++;
        // The longest output is a double near the top of its range with precision 256: a sign, 309
        // digits, the point and 256 decimals make 567 characters. Raising the limit in
        // ParseConversion means enlarging this too.
        char buffer[600];
        switch (c.kind) {
        case u'd':
        case u'u':
            if (a.kind == FormatArg::kInt) {
                // The argument is passed as long long, so the directive must say so: "%-08.3" with
                // 'd' becomes "%-08.3lld".
                std::string directive = c.directive + "ll" + c.letter;
                std::snprintf(buffer, sizeof buffer, directive.c_str(), static_cast<long long>(a.i));
                append(platform::ToUtf16(buffer));
            }
            break;
        case u'f':
            // Integers are accepted and converted first, since snprintf would misread an integer
            // passed for %f.
            if (a.kind == FormatArg::kReal || a.kind == FormatArg::kInt) {
                double v = a.kind == FormatArg::kReal ? a.d : static_cast<double>(a.i);
                std::string directive = c.directive + c.letter;
                // %f of a huge value could be hundreds of digits: bounded buffer.
                std::snprintf(buffer, sizeof buffer, directive.c_str(), v);
                append(platform::ToUtf16(buffer));
            }
            break;
        case u'c':
            if (a.kind == FormatArg::kInt) {
                out.push_back(static_cast<char16_t>(a.i));
            }
            break;
        case u's':
            if (a.kind == FormatArg::kText) {
                std::u16string_view s = a.s;
                // Precision cuts before the width is filled: "%-6.3s" with "hello" gives "hel" and
                // three spaces.
                if (c.precision >= 0 && s.size() > static_cast<size_t>(c.precision)) {
                    s = s.substr(0, static_cast<size_t>(c.precision));
                }
                const size_t fill = c.width > static_cast<int>(s.size())
                                        ? static_cast<size_t>(c.width) - s.size() : 0;
                if (!c.leftAlign) {
                    pad(fill);
                }
                append(s);
                if (c.leftAlign) {
                    pad(fill);
                }
            }
            break;
        default:
            break;
        }
    }
    if (out.size() > maxUnits) {
        out.resize(maxUnits);
    }
    return out;
}
