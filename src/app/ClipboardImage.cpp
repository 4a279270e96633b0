/*
 * Turns a device-independent bitmap from the clipboard into a working-space image.
 * ReadClipboardImage fetches the block, ParseDibBlock checks its header and unpacks the rows into
 * a temporary 8-bit picture, and the picture is then converted from sRGB into the caller's image.
 * The destination is not touched until parsing has succeeded.
 */
#include "app/ClipboardImage.h"

#include <cstring>
#include <memory>

#include "core/ColorConvert.h"
#include "platform/Clipboard.h"
#include "ui/ClipboardOps.h"
#include "ui/MessageBox.h"
#include "ui/UIResources.h"

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kMinHeader = 40;
constexpr int32_t kIconError = 3;

uint32_t U32(const uint8_t* p)
{
    // Assembled byte by byte as little-endian, so the block needs no alignment.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

DibParse ParseDibBlock(const uint8_t* data, size_t size, ImageBGRA8& image)
{
    if (data == nullptr || size < kMinHeader) return DibParse::kNoImage;
    const uint64_t headerSize = U32(data);
    if (headerSize < kMinHeader || headerSize > size) return DibParse::kNoImage;
    const int64_t width = static_cast<int32_t>(U32(data + 4));
    const int64_t height = static_cast<int32_t>(U32(data + 8));
    const uint32_t bits = static_cast<uint32_t>(data[14]) | static_cast<uint32_t>(data[15]) << 8;
    const uint32_t compression = U32(data + 16);
    if (bits != 24 && bits != 32) return DibParse::kUnsupported;
    if (compression != kBiRgb && compression != kBiBitfields) return DibParse::kNoImage;
    // Width and height were widened to 64 bits first, so even the most negative 32-bit value can
    // be negated without overflow.
    const int64_t columns = width < 0 ? -width : width;
    const int64_t rows = height < 0 ? -height : height;
    if (columns == 0 || rows == 0 || columns > kClipboardImageMaxSide || rows > kClipboardImageMaxSide) {
        return DibParse::kNoImage;
    }
    // 24-bit rows are padded to a multiple of four bytes: 5 columns take 15 bytes of pixels and
    // (15 + 3) / 4 * 4 = 16 bytes of stride. 32-bit rows need no padding.
    const uint64_t stride = bits == 24 ? static_cast<uint64_t>((3 * columns + 3) / 4 * 4)
                                       : static_cast<uint64_t>(4 * columns);
    uint64_t offset = headerSize;
    // A plain header with bit fields is followed by its three colour masks.
    if (headerSize == kMinHeader && compression == kBiBitfields) offset += 12;
    // The offset is compared first, because size - offset is unsigned and would wrap round if the
    // offset were larger.
    if (offset > size || stride * static_cast<uint64_t>(rows) > size - offset) return DibParse::kNoImage;
    if (!CreateImageBGRA8(image, static_cast<int32_t>(columns), static_cast<int32_t>(rows))) {
        return DibParse::kNoImage;
    }
    const bool topDown = height < 0;
    const bool ownAlpha = bits == 32 && compression == kBiRgb;
    const size_t step = bits / 8;
    bool constantAlpha = true;
    const uint8_t firstAlpha = ownAlpha ? data[offset + 3] : 255;
    for (int64_t r = 0; r < rows; ++r) {
        // A positive height means the bottom row is stored first, so output row 0 is read from
        // stored row rows - 1; a negative height is read in order.
        const uint8_t* in = data + offset + stride * static_cast<uint64_t>(topDown ? r : rows - 1 - r);
        Pixel8* out = image.Row(static_cast<int32_t>(r));
        for (int64_t c = 0; c < columns; ++c, in += step) {
            const uint8_t a = ownAlpha ? in[3] : 255;
            if (a != firstAlpha) constantAlpha = false;
            out[c] = Pixel8{in[0], in[1], in[2], a};
        }
    }
    if (ownAlpha && constantAlpha) {
        for (int64_t i = 0; i < image.pixelCount; ++i) image.Pixels()[i].a = 255;
    }
    return DibParse::kImage;
}

int ReadClipboardImage(ImageBGRA16& destination)
{
    size_t size = 0;
    std::unique_ptr<uint8_t[]> bytes = GetClipboardBytes(platform::kCfDib, size);
    // The version-5 format is tried when the plain one yields no bytes, not when its bytes fail to
    // parse.
    if (!bytes || size == 0) bytes = GetClipboardBytes(kCfDibV5, size);
    if (!bytes || size == 0) return 0;
    ScopedImage<ImageBGRA8> picture;
    const DibParse parsed = ParseDibBlock(bytes.get(), size, *picture);
    if (parsed == DibParse::kUnsupported) {
        ShowMessageBox(GetLocalString(u"unsupportunPatternpaste"), kIconError, kMessageBoxOk);
        return 0;
    }
    if (parsed != DibParse::kImage) return 0;
    if (!CreateImageBGRA16(destination, picture->width, picture->height)) return 0;
    ConvertImageFromSrgb(destination, *picture);
    return 1;
}
