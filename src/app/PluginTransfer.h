// The transfer file of a host hand-off: another application writes one
// picture, starts the program on it and waits for the edited picture in the
// same file (or, for a three-channel picture cut out, in a PSD beside it).
//
// File, little-endian, no gaps: width i32, height i32, channels u8 (3: R, G,
// B; 4: R, G, B, A), then the rows top first, each pixel's channels as u16,
// colours sRGB-encoded 0..65535, alpha 65535 opaque.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/PixelBuffers.h"

// The reader keeps one row in a buffer of this many bytes.
constexpr int64_t kPluginRowBufferBytes = 131072;

// The sRGB transfer functions on 16-bit values, rounded to nearest (so 0 and
// 65535 map onto themselves).
uint16_t DecodeSrgb16(uint16_t v);
uint16_t EncodeSrgb16(uint16_t v);
// A host pixel (sRGB-encoded) to the working space and back.
Pixel16 FromHostPixel(uint16_t r, uint16_t g, uint16_t b, uint16_t a);
Pixel16 ToHostPixel(const Pixel16& p);

// Reads the transfer file from bytes into image (working space). 1 done; 0
// for anything but the exact layout above with 3 or 4 channels, sizes above 0
// and a row that fits the reader's buffer.
int32_t DecodePluginTransfer(std::string_view bytes, ImageBGRA16& image, int32_t& channels);

// Reads the file at path and deletes it once read. 1 done; 0 when it cannot
// be read or is not a transfer file (it is then left as it was).
int32_t ReadPluginTransferFile(const std::string& path, ImageBGRA16& image, int32_t& channels);

// Writes image as a four-channel transfer file at path, by way of a
// temporary file beside it and a rename. 1 done, 0 failed (path untouched).
int32_t WritePluginTransferFile(const std::string& path, const ImageBGRA16& image);

// The PSD result beside the transfer path: "<path>.24bit.psd".
std::string PluginPsdPath(const std::string& transferPath);
