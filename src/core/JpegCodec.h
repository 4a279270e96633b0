// JPEG coding over libjpeg: the encoder with the program's fixed settings
// (quality rules, 4:2:0 switched by the quality, optimised Huffman tables, fast
// integer DCT, optional custom luminance table, 72 dpi), full decoding of files
// and memory blocks into ImageBGRA8, and the eight-times reduced decode behind
// JPEG thumbnails. Every function answers 1 done, 0 failed; no libjpeg error
// ends the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/PixelBuffers.h"
#include "platform/Utf.h"

// The JPEG optimiser's custom luminance table: 64 values in natural (row by
// row) order. A first value of 0 means "no table".
struct JpegQuantTable {
    uint32_t values[64];
};

// Sides above this are refused by the memory decoder before any pixel is
// allocated.
constexpr int32_t kMaxJpegDecodeSide = 20000;

// Quality: 1..100 with 4:2:0 chroma; above 100 no subsampling at quality mod
// 100 (195 = 95 without subsampling); 0 (and 200) mean 100. table may be null.
// The path must end in .jpg or .jpeg; the file is written beside the target
// and renamed over it only when complete.
int SaveImageAsJpeg(const ImageBGRA8& image, const std::string& path, const JpegQuantTable* table,
                    int quality);
inline int SaveImageAsJpeg(const ImageBGRA8& image, std::u16string_view path, const JpegQuantTable* table,
                           int quality)
{
    return SaveImageAsJpeg(image, platform::ToUtf8(path), table, quality);
}

// Encodes into a new malloc'd block that the caller releases with free();
// *block must be null on entry.
int EncodeJpegToMemory(unsigned char** block, const ImageBGRA8& image, const JpegQuantTable* table,
                       size_t* size, int quality);

// Full-size decodes; alpha 255. A greyscale JPEG gives grey pixels, a CMYK
// one R = C*K/255, G = M*K/255, B = Y*K/255. The output is left as it was on
// failure (the header is checked before anything is allocated).
int DecodeJpegFromMemory(const uint8_t* block, size_t size, ImageBGRA8& image);
int DecodeJpegFile(const std::string& path, ImageBGRA8& image, int32_t maxSide = kMaxImageSide);

// The reduced picture of (width / 8) x (height / 8) pixels, one value per 8 x 8
// block, decoded from the DC coefficients alone.
int JpegDecodeDcOnly(const uint8_t* block, size_t size, ImageBGRA8& reduced);

// Picture width and height from the header alone.
int ReadJpegSize(const uint8_t* block, size_t size, int32_t& width, int32_t& height);

// 1 when the header's declared size is within the image limits and the file
// is long enough to hold that many blocks (Huffman coding spends at least a
// bit on each, arithmetic coding is held to 1024 blocks a byte); every decode
// checks this before it allocates, and so must anything else that hands the
// file to libjpeg.
int CheckJpegDeclaredSize(const uint8_t* block, size_t size);

// The JPEG branches of the codec's thumbnails (results as LoadPhotoThumbnail):
// a photo of at least 8 x side pixels on a side is reduced from its DC
// coefficients, a smaller one decoded whole; either is fitted to side.
int LoadScaledJpegThumbnail(const std::string& path, int side, ImageBGRA8& output);
int DecodeJpegThumbnailFromMemory(const uint8_t* block, size_t length, int side, ImageBGRA8& output);
// Without scaled decoding: big photos (above 2000000 pixels, side above 120)
// through their embedded EXIF thumbnail (2), or -1 when they have none; others
// decoded whole and reduced (1).
int LoadJpegPlatformThumbnail(int side, const std::string& path, ImageBGRA8& output);
