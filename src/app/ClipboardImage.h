// Images on the clipboard as 32- or 24-bit device-independent bitmaps: the
// block other programs (through the X clipboard bridge) and this one put, and
// its reader. The block is outside input: its header is checked against its
// size with 64-bit arithmetic, only uncompressed or bit-field rows are read
// and each side is capped, so a damaged or hostile block gives no image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/PixelBuffers.h"

// Clipboard format of the version-5 bitmap header, read when the plain one
// cannot be.
constexpr uint32_t kCfDibV5 = 17;
// Longest side of a clipboard image taken.
constexpr int64_t kClipboardImageMaxSide = 20000;

enum class DibParse : int32_t {
    kNoImage = 0,      // empty, truncated, compressed, too large or malformed
    kImage = 1,
    kUnsupported = 2,  // a bit count other than 24 or 32
};

// The block to an upright 8-bit image: B, G, R from each pixel's first three
// bytes; alpha 255 for 24-bit pixels and bit fields, else the fourth byte,
// unless all fourth bytes are equal (programs that leave it 0): then 255.
DibParse ParseDibBlock(const uint8_t* data, size_t size, ImageBGRA8& image);

// Reads the clipboard's bitmap into destination (working-space pixels): 1
// when an image was read, else 0. A bitmap of another bit count shows
// "unsupportunPatternpaste".
int ReadClipboardImage(ImageBGRA16& destination);
