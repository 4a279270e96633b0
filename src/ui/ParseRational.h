// Typed numbers that may be written as a fraction: "2.5", "-3", "1/2".
#pragma once

#include <cstdint>
#include <string_view>

// A numerator, optionally followed by a slash and a denominator, each a real
// number. 1 with value set; 0 for an empty text, a text starting with a
// character above '9', a malformed number, or a denominator below 1e-8 in
// magnitude.
int32_t ParseRational(std::u16string_view text, double& value);

// A whole number as the C library's strtoll reads it: leading blanks and
// tabs, a sign, then digits up to the first other character; saturated at the
// 64-bit limits. 0 when no digit follows.
int64_t ReadLeadingInteger(std::u16string_view text);
