// File types, the decoder dispatch, loading and saving whole pictures, and the
// codec layer's HSL pixel conversions. Thumbnails are in codecs/Thumbnails.cpp.
#include "core/ImageCodec.h"

#include "core/codecs/BmpCodec.h"
#include "core/codecs/CodecCommon.h"
#include "core/codecs/GifCodec.h"
#include "core/codecs/PcxCodec.h"
#include "core/codecs/PhotoDecoderHooks.h"
#include "core/codecs/PngCodec.h"
#include "core/codecs/TgaCodec.h"
#include "core/codecs/TiffCodec.h"
#include "platform/File.h"
#include "platform/Utf.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Extensions must be written in lower case, because EqualsNoCase folds only the letters of the
// path.
struct ExtensionEntry {
    const char* extension;
    int type;
};

// The array size has to follow the rows: a larger number would leave entries with a null
// extension, which the search would pass to strlen.
constexpr std::array<ExtensionEntry, 29> kExtensions{{
    {"jpg", kFileTypeJpeg}, {"jpeg", kFileTypeJpeg}, {"bmp", kFileTypeBmp},
    {"gif", kFileTypeGif},  {"png", kFileTypePng},   {"tif", kFileTypeTiff},
    {"tiff", kFileTypeTiff}, {"tga", kFileTypeTga},  {"pcx", kFileTypePcx},
    {"raw", kFileTypeRaw},  {"rw1", kFileTypeRaw},   {"nef", kFileTypeRaw},
    {"nrw", kFileTypeRaw},  {"cr2", kFileTypeRaw},   {"crw", kFileTypeRaw},
    {"orf", kFileTypeRaw},  {"mrw", kFileTypeRaw},   {"pef", kFileTypeRaw},
    {"ptx", kFileTypeRaw},  {"dcr", kFileTypeRaw},   {"erf", kFileTypeRaw},
    {"dng", kFileTypeRaw},  {"srf", kFileTypeRaw},   {"sr2", kFileTypeRaw},
    {"arw", kFileTypeRaw},  {"raf", kFileTypeRaw},   {"rw2", kFileTypeRaw},
    {"bay", kFileTypeRaw},  {"srw", kFileTypeRaw},
}};

// The extension after the last dot of the last path component; empty when the
// name has no dot. Only '/' separates components: on this system a backslash
// is an ordinary file-name character.
std::string_view ExtensionOf(std::string_view path)
{
    // Testing before the decrement lets the unsigned index stop cleanly at 0, also for an empty
    // path. "a/b.tar.gz" gives "gz", while "dir.x/name" meets the slash first and gives nothing.
    for (size_t i = path.size(); i-- > 0;) {
        if (path[i] == '/') return {};
        if (path[i] == '.') return path.substr(i + 1);
    }
    return {};
}

// Folds A to Z only, independent of the locale; b must already be lower case. Comparing the
// lengths first keeps "jp" from matching "jpg" and the loop inside both strings.
bool EqualsNoCase(std::string_view a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

using DecodeFn = int (*)(const uint8_t*, size_t, ImageBGRA8&);
using EncodeFn = int (*)(const ImageBGRA8&, bool, std::vector<uint8_t>&);

// Binds a format number to a decoder and an encoder that work on bytes in memory. JPEG has no row,
// because it goes through photo_hooks with a path instead.
struct CodecEntry {
    int format;
    DecodeFn decode;
    EncodeFn encode;
};

constexpr std::array<CodecEntry, 6> kCodecs{{
    {kKitBmp, codecs::DecodeBmp, codecs::EncodeBmp},
    {kKitGif, codecs::DecodeGif, codecs::EncodeGif},
    {kKitPng, codecs::DecodePng, codecs::EncodePng},
    {kKitTiff, codecs::DecodeTiff, codecs::EncodeTiff},
    {kKitTga, codecs::DecodeTga, codecs::EncodeTga},
    {kKitPcx, codecs::DecodePcx, codecs::EncodePcx},
}};

const CodecEntry* FindCodec(int format)
{
    for (const CodecEntry& entry : kCodecs) {
        if (entry.format == format) return &entry;
    }
    return nullptr;
}

// Applied after decoding, so a decoder's result with a missing buffer or an oversized side is not
// passed on to the caller.
bool WithinCodecLimits(const ImageBGRA8& image)
{
    return image.HasPixels() && image.width > 0 && image.height > 0 &&
           image.width <= kMaxCodecSide && image.height <= kMaxCodecSide;
}

}  // namespace

int GetImageFileType(std::string_view utf8Path)
{
    const std::string_view extension = ExtensionOf(utf8Path);
    if (extension.empty()) return kFileTypeUnknown;
    for (const ExtensionEntry& entry : kExtensions) {
        if (EqualsNoCase(extension, entry.extension)) return entry.type;
    }
    return kFileTypeUnknown;
}

int GetImageFileType(std::u16string_view path)
{
    // The UTF-8 temporary lives until the end of the full expression, so the view stays valid
    // throughout the call.
    return GetImageFileType(std::string_view(platform::ToUtf8(path)));
}

int GetKitFormat(std::string_view utf8Path)
{
    const int type = GetImageFileType(utf8Path);
    // The file type is returned unchanged as the format, so the two sets of constants must share
    // their numbers and the codec types must lie between JPEG and PCX without foreign types among
    // them. Otherwise FindCodec would miss or pick the wrong codec.
    return type >= kFileTypeJpeg && type <= kFileTypePcx ? type : kKitNone;
}

int GetKitFormat(std::u16string_view path)
{
    return GetKitFormat(std::string_view(platform::ToUtf8(path)));
}

namespace codecs {

// Decodes a file of a known codec format into a fresh record.
int DecodeFileAs(int format, const std::string& path, ImageBGRA8& decoded)
{
    // The JPEG hook takes the path itself; for the other formats the whole file is read into
    // memory before decoding.
    if (format == kKitJpeg) return photo_hooks::DecodeJpegFile(path, decoded);
    const CodecEntry* codec = FindCodec(format);
    if (!codec) return 0;
    std::string bytes;
    if (!platform::ReadWholeFile(path, bytes)) return 0;
    return codec->decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), decoded);
}

}  // namespace codecs

// The extension alone chooses the decoder, whatever the content: BMP data named .png goes to the
// PNG decoder. Decoding fills a temporary picture, and image is replaced only after the size
// check, so a failed load leaves the caller's picture as it was.
int LoadImageFile(const std::string& utf8Path, ImageBGRA8& image)
{
    const int format = GetKitFormat(std::string_view(utf8Path));
    if (format == kKitNone) return 0;
    ScopedImage<ImageBGRA8> decoded;
    if (!codecs::DecodeFileAs(format, utf8Path, *decoded)) return 0;
    if (!WithinCodecLimits(*decoded)) return 0;
    codecs::AdoptImage(image, *decoded);
    return 1;
}

int LoadImageFile(std::u16string_view path, ImageBGRA8& image)
{
    return LoadImageFile(platform::ToUtf8(path), image);
}

int SaveImageFile(const ImageBGRA8& image, const std::string& utf8Path, int withAlpha)
{
    if (!image.HasPixels() || image.width <= 0 || image.height <= 0) return 0;
    const int format = GetKitFormat(std::string_view(utf8Path));
    if (format == kKitNone) return 0;
    // withAlpha has no effect on this path, as the JPEG hook does not receive it.
    if (format == kKitJpeg) return photo_hooks::SaveJpegFile(image, utf8Path);
    const CodecEntry* codec = FindCodec(format);
    if (!codec) return 0;
    std::vector<uint8_t> bytes;
    // Encoding finishes in memory before the target is touched, so an encoder failure leaves an
    // existing file alone.
    if (!codec->encode(image, withAlpha != 0, bytes)) return 0;
    // Written beside the target and renamed, so a failed save never leaves a
    // half-written file in place of an existing one.
    return platform::WriteFileAtomic(utf8Path, bytes.data(), bytes.size());
}

int SaveImageFile(const ImageBGRA8& image, std::u16string_view path, int withAlpha)
{
    return SaveImageFile(image, platform::ToUtf8(path), withAlpha);
}

// Sends JPEG and raw files to the photo decoders, whose JPEG entry differs from the one
// LoadImageFile uses; other types take the general path.
int LoadPhotoImage(ImageBGRA8& image, const std::string& utf8Path)
{
    switch (GetImageFileType(std::string_view(utf8Path))) {
    case kFileTypeJpeg:
        return photo_hooks::DecodeJpegPhoto(utf8Path, image);
    case kFileTypeRaw:
        return photo_hooks::DecodeRawPhoto(utf8Path, image);
    default:
        return LoadImageFile(utf8Path, image);
    }
}

int LoadPhotoImage(ImageBGRA8& image, std::u16string_view path)
{
    return LoadPhotoImage(image, platform::ToUtf8(path));
}

// HSL of the codec layer: every component 0..255, hue 0..255 for the circle.
void RgbToHslPixel8(uint8_t* pixel)
{
    // Bytes come in as blue, green, red and go out in place as lightness, saturation, hue; a
    // fourth byte is not touched. For r 200, g 100, b 50 the result is l 125, s 153, h 14.
    const int b = pixel[0], g = pixel[1], r = pixel[2];
    const int maxV = std::max({r, g, b});
    const int minV = std::min({r, g, b});
    const int l = ((maxV + minV) * 255 + 255) / 510;
    int s = 0;
    // Hue for greys, where no channel leads. Their saturation is 0, so HslToRgbPixel8 ignores it.
    int h = 170;
    if (maxV != minV) {
        const int d = maxV - minV;
        // Cannot be 0 here: with maxV above minV their sum lies between 1 and 509, so both forms
        // give at least 1.
        const int t = l <= 127 ? maxV + minV : 510 - maxV - minV;
        s = (d * 255 + t / 2) / t;
        // Each channel's distance from the maximum, scaled to 0..42, about a sixth of the hue
        // circle, and rounded by adding d / 2. In the example above gd is 28 and bd is 42, hence
        // hue 42 - 28 = 14.
        const int rd = ((maxV - r) * 42 + d / 2) / d;
        const int gd = ((maxV - g) * 42 + d / 2) / d;
        const int bd = ((maxV - b) * 42 + d / 2) / d;
        if (r == maxV) {
            h = bd - gd;
        } else if (g == maxV) {
            h = 85 + rd - bd;
        } else {
            h = 170 + gd - rd;
        }
        // Wraps negative hues round the circle: r 255, g 0, b 255 gives -42, which becomes 214.
        h &= 0xFF;
    }
    pixel[0] = static_cast<uint8_t>(l);
    pixel[1] = static_cast<uint8_t>(s);
    pixel[2] = static_cast<uint8_t>(h);
}

namespace {

// One channel's value along the hue circle in degrees: rising from m1 to m2 up to 60, flat to 180,
// falling until 240, then m1. One correction by 360 is enough because callers pass 0..360 shifted
// by at most 120.
double HueRamp(double m1, double m2, double hue)
{
    if (hue > 360.0) hue -= 360.0;
    if (hue < 0.0) hue += 360.0;
    if (hue < 60.0) return m1 + (m2 - m1) * hue / 60.0;
    if (hue < 180.0) return m2;
    if (hue < 240.0) return m1 + (m2 - m1) * (240.0 - hue) / 60.0;
    return m1;
}

// Truncates instead of rounding, so 0.5 gives 127. The limits are tested first because converting
// a double outside the range of uint8_t is undefined.
uint8_t ToByte(double v)
{
    const double scaled = v * 255.0;
    if (scaled <= 0.0) return 0;
    if (scaled >= 255.0) return 255;
    return static_cast<uint8_t>(scaled);
}

}  // namespace

void HslToRgbPixel8(uint8_t* pixel)
{
    const double l = pixel[0] / 255.0;
    const double s = pixel[1] / 255.0;
    const double h = pixel[2] * 360.0 / 255.0;
    if (s == 0.0) {
        const uint8_t v = ToByte(l);
        pixel[0] = pixel[1] = pixel[2] = v;
        return;
    }
    // m2 is the highest channel value and m1 the lowest, placed so that their mean is l. The three
    // channels then read the same ramp 120 degrees apart. Truncation can cost a step on the way
    // back: the green of 100 from l 125, s 153, h 14 returns as 99.
    const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double m1 = 2.0 * l - m2;
    pixel[2] = ToByte(HueRamp(m1, m2, h + 120.0));
    pixel[1] = ToByte(HueRamp(m1, m2, h));
    pixel[0] = ToByte(HueRamp(m1, m2, h - 120.0));
}

// The result is the position in the list below, so reordering it changes the returned numbers:
// "image/gif" gives 2. The match is exact, including case, and -1 means no entry.
int GetEncoderClsid(std::string_view mimeType)
{
    static constexpr const char* kWriters[] = {"image/bmp", "image/jpeg", "image/gif", "image/tiff",
                                               "image/png"};
    for (int i = 0; i < static_cast<int>(std::size(kWriters)); ++i) {
        if (mimeType == kWriters[i]) return i;
    }
    return -1;
}
