/*
 * Turns typed text into numbers. ParseRational splits at the first slash and has ReadReal read
 * each side, writing value only on success; ReadLeadingInteger stops quietly at the first
 * character that is not a digit.
 */
#include "ui/ParseRational.h"

#include <limits>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Reads a real number at p; trailing blanks are allowed. 1 or 0.
bool ReadReal(const std::string& text, double& value)
{
    if (text.empty()) return false;
    const char* start = text.c_str();
    char* end = nullptr;
    value = std::strtod(start, &end);
    // Rejects text without a number, and also "-inf" or "1e999", which strtod reads as infinite.
    if (end == start || !std::isfinite(value)) return false;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == 0;
}

}  // namespace

int32_t ParseRational(std::u16string_view text, double& value)
{
    if (text.empty() || text[0] > u'9') return 0;
    // Numbers are ASCII; anything else makes the text malformed.
    std::string ascii;
    ascii.reserve(text.size());
    for (char16_t c : text) {
        // An embedded zero would end the C string early and hide what follows.
        if (c == 0 || c > 127) return 0;
        ascii.push_back(static_cast<char>(c));
    }
    const size_t slash = ascii.find('/');
    double numerator = 0;
    // Without a slash, substr takes the whole text.
    if (!ReadReal(ascii.substr(0, slash), numerator)) return 0;
    if (slash == std::string::npos) {
        value = numerator;
        return 1;
    }
    double denominator = 0;
    // A second slash, as in "1/2/3", fails here because ReadReal must reach the end.
    if (!ReadReal(ascii.substr(slash + 1), denominator) || std::fabs(denominator) < 1e-8) return 0;
    value = numerator / denominator;
    return 1;
}

int64_t ReadLeadingInteger(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i] - u'0';
        // Tests before multiplying, so the product cannot overflow.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
            value = std::numeric_limits<int64_t>::max();
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}
