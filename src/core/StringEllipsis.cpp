/*
 * Fits text into fixed UTF-16 buffers, marking a cut with two dots. The layer name is built from a
 * path's last component: the title is shortened by the general copy, then the extension is put
 * back whole, up to 16 units.
 */
#include "core/StringEllipsis.h"

#include "platform/Utf.h"

#include <algorithm>
#include <string>

void CopyStringEllipsis(char16_t* output, size_t size, const char16_t* source)
{
    if (!output || size == 0) return;
    const size_t length = platform::StrLen16(source);
    // With size 8, six units are copied whole, while seven become five units and two dots.
    if (length < size - 1) {
        std::copy(source, source + length, output);
        output[length] = 0;
        return;
    }
    // No room for both dots and the terminator, so the text is simply cut.
    if (size < 3) {
        const size_t keep = size - 1;
        std::copy(source, source + keep, output);
        output[keep] = 0;
        return;
    }
    const size_t keep = size - 3;
    std::copy(source, source + keep, output);
    output[keep] = u'.';
    output[keep + 1] = u'.';
    output[keep + 2] = 0;
}

void MakeDocLayerName(char16_t* output, const char16_t* path, size_t size)
{
    if (!output || size == 0) return;
    // Emptied before path is read, so path must not point into output.
    output[0] = 0;
    const std::u16string full = path ? std::u16string(path) : std::u16string();
    const size_t slash = full.find_last_of(u'/');
    const std::u16string file = slash == std::u16string::npos ? full : full.substr(slash + 1);
    const size_t dot = file.find_last_of(u'.');
    std::u16string title = dot == std::u16string::npos ? file : file.substr(0, dot);
    std::u16string extension = dot == std::u16string::npos ? std::u16string() : file.substr(dot);
    if (title.size() > 256) title.resize(256);
    if (extension.size() > 16) extension.resize(16);
    if (size <= 16) {
        CopyStringEllipsis(output, size, extension.c_str());
        return;
    }
    // Reserves 16 units for the extension. With size 24, "holiday.jpg" has 8 for its title and
    // becomes "holid...jpg".
    CopyStringEllipsis(output, size - 16, title.c_str());
    std::u16string result = output;
    result += extension;
    if (result.size() > size - 1) result.resize(size - 1);
    std::copy(result.begin(), result.end(), output);
    output[result.size()] = 0;
}
