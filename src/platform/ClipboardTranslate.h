// Translations between the in-process clipboard blocks (file list block,
// 32-bit device-independent bitmap) and what other programs on the desktop
// exchange (URI lists, copy/cut lists, PNG and BMP files). Pure functions:
// the X selection bridge uses them at its edge, tests call them directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "file://" addresses, one a line, each line ended by CR LF. Every byte of
// the UTF-8 path outside the unreserved set and '/' is %-escaped.
std::string FormatUriList(const std::vector<std::u16string>& paths);
// The copy/cut list: "copy" or "cut" (drop effect 1 or 2), then one
// address a line, without a final line end.
std::string FormatCopiedFiles(const std::vector<std::u16string>& paths, uint32_t dropEffect);
// Paths from a URI list (or the address lines of a copy/cut list), read
// strictly within the text: only "file:" addresses on this machine (empty
// host or "localhost"), escapes decoded, comments and anything else skipped,
// as are names with a NUL, a bad escape, bytes that are not UTF-8 or no leading '/'.
std::vector<std::u16string> ParseUriList(std::string_view text);
// The first line of a copy/cut list: 1 "copy", 2 "cut", 0 anything else.
uint32_t CopiedFilesEffect(std::string_view text);

// A 32-bit (or 24-bit) uncompressed bitmap block to a PNG file in memory;
// fast compression for large images. Alpha is kept unless the image is
// opaque (an RGB file then) or its alpha is 0 everywhere (the block carries
// none: taken as opaque). 0 for other blocks.
int DibToPng(const std::vector<uint8_t>& dib, std::vector<uint8_t>& png);
// A PNG file to a 32-bit bottom-up bitmap block with a 40-byte header.
// 0 for a damaged file or an image over 2^28 pixels or 2^20 on a side.
int PngToDib(const std::vector<uint8_t>& png, std::vector<uint8_t>& dib);
// A bitmap block as a BMP file: the 14-byte file header in front. 0 for a
// block whose header does not hold together.
int DibToBmpFile(const std::vector<uint8_t>& dib, std::vector<uint8_t>& bmp);
// The bitmap block of a BMP file (the file header and any colour table
// removed); 0 when it is not one.
int BmpFileToDib(const std::vector<uint8_t>& bmp, std::vector<uint8_t>& dib);
// 1 when the block's header holds together with its size: a 24- or 32-bit
// bitmap, uncompressed or with the usual bit fields, within the pixel cap,
// whose rows all lie in the block.
int IsSaneDibBlock(const std::vector<uint8_t>& dib);

}  // namespace platform
