// The two colour encodings of the program and the conversions between them:
// 8-bit sRGB (files, screen, thumbnails, encoders) and the 16-bit working
// space (linear light, Adobe RGB primaries, 0..65535). Also the luma rule, the
// Y/Cb/Cr and HSL transforms and a few per-pixel conversions.
//
// Rounding is part of the behaviour: images pass through these tables many
// times, so every formula truncates exactly as written.
#pragma once

#include "core/PixelBuffers.h"

#include <array>
#include <cstdint>

// Transfer tables. Both decodes scale by 1/256, so 8-bit 255 decodes to 64955
// (sRGB) or 64974 (Adobe), never 65535; encoding the decode of any byte gives
// the byte back. Valid from static initialisation on and read-only.
extern const std::array<uint16_t, 256>& SrgbDecodeTable;
extern const std::array<uint16_t, 256>& AdobeDecodeTable;
extern const std::array<uint8_t, 65536>& SrgbEncodeTable;

// Builds the tables; safe to call any number of times from any thread (the
// tables are built once, before the first caller returns).
void BuildGammaTables();

namespace colour_detail {
// Builds the tables during the static initialisation of every file that can
// read them, so that no static initialiser ever sees empty tables.
struct GammaTablesInit {
    GammaTablesInit() { BuildGammaTables(); }
};
static const GammaTablesInit kGammaTablesInit;
}  // namespace colour_detail

// Luma of 16-bit values: (3R + 6G + B) / 10, integer division. The grey value
// of histograms, brightness tests and masks throughout the program.
inline uint16_t Luminance16(uint32_t r, uint32_t g, uint32_t b)
{
    return static_cast<uint16_t>((3 * r + 6 * g + b) / 10);
}
inline uint16_t Luminance16(const Pixel16& p) { return Luminance16(p.r, p.g, p.b); }

// 8-bit sRGB to the working space: decode, change of primaries (green kept, a
// share of green into red and blue); alpha 255 -> 65535, any other a -> a x 256.
Pixel16 ConvertPixelFromSrgb(const Pixel8& pixel);
// The target already has the source's size (nothing happens otherwise).
void ConvertImageFromSrgb(ImageBGRA16& target, const ImageBGRA8& source);
// The sRGB decode only, no change of primaries (photos tagged Adobe RGB).
void DecodeImageToBGRA16(ImageBGRA16& target, const ImageBGRA8& source);
// Creates the target at the source's size and fills it by the colour space of
// the photo's metadata: 2 (Adobe RGB) decodes only, any other value is sRGB.
// 0 when the source is missing or empty or the target cannot be created.
int ConvertImageByColorSpace(ImageBGRA16& target, const ImageBGRA8* source, int colorSpace);

// Working space to 8-bit sRGB: change of primaries clamped to 0..65535, then
// the sRGB encode; alpha = high byte.
Pixel8 ConvertPixelToBGRA8(const Pixel16& pixel);
// The target already has the source's size (nothing happens otherwise).
void ConvertImageToBGRA8(const ImageBGRA16& source, ImageBGRA8& target);
// Creates the target at the source's size first; 0 when the source is empty or
// the target cannot be created.
int ConvertImageToBGRA8New(ImageBGRA8& target, const ImageBGRA16& source);
// The change of primaries in place: linear sRGB in 16 bits.
void ConvertToLinearSrgb16(ImageBGRA16& image);
// Error-diffused conversion (2/5 right, 2/5 below, 1/5 below-right); the
// last row and column spread nothing. 0 when the source is empty or the
// target or the working rows cannot be allocated.
int ConvertImageToBGRA8Dithered(ImageBGRA8& target, const ImageBGRA16& source);
// A plane of the sRGB-encoded luma of each pixel; 0 when the image is empty or
// the plane cannot be created.
int ImageToLumaGray8(Gray8& plane, const ImageBGRA16& image);

// Y/Cb/Cr in place, weights out of 1024: Y in the R slot, Cb in the G slot, Cr
// in the B slot, chroma offset 32768 (128 in 8 bits); alpha stays.
void ImageToYCbCr16(ImageBGRA16& image);
void YCbCr16ToImage(ImageBGRA16& image);
void ImageToYCbCr8(ImageBGRA8& image);
void YCbCr8ToImage(ImageBGRA8& image);

// HSL in place over count pixels, each value 0..65535: L in the B slot, S in
// the G slot, H in the R slot; alpha stays.
void RgbToHsl16(Pixel16* pixels, int64_t count);
void HslToRgb16(Pixel16* pixels, int64_t count);

// 8-bit Adobe RGB data to 8-bit sRGB in place, through XYZ; alpha stays.
void ConvertAdobeRgb8ToSrgb8(ImageBGRA8& image);
// Alpha of every pixel = (3R + 6G + B) / 10 of its 8-bit values.
void SetAlphaFromLuma(ImageBGRA8& image);
