// UTF-16 <-> UTF-8 conversion at the operating-system edge. Texts of the
// program are UTF-16 (char16_t); file names and OS calls take UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Ill-formed input (lone surrogates, bad UTF-8 sequences) becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string ToUtf16(std::string_view text);

// Length of a null-terminated UTF-16 string; 0 for null.
size_t StrLen16(const char16_t* text);

// The upper-case form of one unit as the user reads it ("é" and "É" match),
// whatever locale the process runs in; surrogates stay as they are.
char16_t FoldCase16(char16_t c);
// Equal without regard to case (unit by unit through FoldCase16).
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);

}  // namespace platform
