// TGA files: colour-mapped (8-bit indices into 15/16/24/32-bit maps),
// true-colour (15/16/24/32-bit) and grey (8-bit), plain or run-length
// encoded, with either vertical and horizontal origin. 32-bit pixels and
// 32-bit map entries carry alpha; 16-bit pixels are read as opaque 5-5-5.
// Written files are plain true-colour, 24-bit (32-bit with alpha), rows from
// the bottom up.
#include "core/codecs/TgaCodec.h"

#include "core/codecs/CodecCommon.h"

#include <algorithm>
#include <cstring>

namespace codecs {
namespace {

uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>(v * 255 / 31); }

Pixel8 From16(uint32_t v)
{
    return Pixel8{Expand5(v & 31), Expand5((v >> 5) & 31), Expand5((v >> 10) & 31), 255};
}

// One pixel of the given byte size as stored in the file (little-endian).
Pixel8 FromTrueColour(const uint8_t* p, int bytes)
{
    switch (bytes) {
    case 2:
        return From16(p[0] | (uint32_t{p[1]} << 8));
    case 3:
        return Pixel8{p[0], p[1], p[2], 255};
    default:
        return Pixel8{p[0], p[1], p[2], p[3]};
    }
}

}  // namespace

int DecodeTga(const uint8_t* data, size_t size, ImageBGRA8& image)
{
    ByteReader in(data, size);
    const uint8_t idLength = in.U8();
    const uint8_t mapType = in.U8();
    const uint8_t imageType = in.U8();
    const uint16_t mapFirst = in.U16LE();
    const uint16_t mapLength = in.U16LE();
    const uint8_t mapEntryBits = in.U8();
    in.Skip(4);  // origin on screen
    const uint16_t width = in.U16LE();
    const uint16_t height = in.U16LE();
    const uint8_t depth = in.U8();
    const uint8_t descriptor = in.U8();
    if (in.Failed() || mapType > 1) return 0;

    const uint8_t kind = imageType & 7;  // 1 mapped, 2 true colour, 3 grey
    const bool rle = (imageType & 8) != 0;
    if (kind < 1 || kind > 3 || (imageType & ~0x0B) != 0) return 0;
    if (kind == 1 && (mapType != 1 || depth != 8)) return 0;
    if (kind == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return 0;
    if (kind == 3 && depth != 8) return 0;
    if (!IsDecodableSize(width, height)) return 0;

    in.Skip(idLength);
    // The colour map: a map of another image type is skipped.
    std::vector<Pixel8> map;
    if (mapType == 1) {
        const int entryBytes = (mapEntryBits + 7) / 8;
        if (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32) return 0;
        const uint8_t* entries = in.Take(static_cast<size_t>(mapLength) * entryBytes);
        if (!entries) return 0;
        if (kind == 1) {
            map.resize(mapLength);
            for (size_t i = 0; i < mapLength; ++i) map[i] = FromTrueColour(entries + i * entryBytes, entryBytes);
        }
    }

    const int pixelBytes = (depth + 7) / 8;
    const size_t count = static_cast<size_t>(width) * height;
    auto toPixel = [&](const uint8_t* p) -> Pixel8 {
        if (kind == 2) return FromTrueColour(p, pixelBytes);
        if (kind == 3) return Pixel8{p[0], p[0], p[0], 255};
        const int index = p[0] - mapFirst;
        return index >= 0 && index < static_cast<int>(map.size()) ? map[static_cast<size_t>(index)]
                                                                   : Pixel8{0, 0, 0, 255};
    };

    if (!rle && in.Remaining() < count * pixelBytes) return 0;
    // A packet of 1 + pixelBytes bytes yields at most 128 pixels: a file too
    // short for its stated size is refused before the picture is allocated.
    if (rle && in.Remaining() / (1u + pixelBytes) * 128 < count) return 0;
    if (!CreateImageBGRA8(image, width, height)) return 0;

    // Pixels arrive in file order; place them by the origin bits.
    const bool topDown = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    size_t n = 0;
    auto place = [&](const Pixel8& p) {
        const size_t row = n / width;
        const size_t column = n % width;
        const int32_t y = static_cast<int32_t>(topDown ? row : height - 1 - row);
        const size_t x = rightToLeft ? width - 1 - column : column;
        image.Row(y)[x] = p;
        ++n;
    };
    if (!rle) {
        const uint8_t* p = in.Take(count * pixelBytes);
        for (size_t i = 0; i < count; ++i) place(toPixel(p + i * pixelBytes));
        return 1;
    }
    while (n < count) {
        const uint8_t packet = in.U8();
        const size_t length = std::min<size_t>((packet & 0x7F) + 1u, count - n);
        if (packet & 0x80) {
            const uint8_t* p = in.Take(pixelBytes);
            if (!p) break;
            const Pixel8 pixel = toPixel(p);
            for (size_t i = 0; i < length; ++i) place(pixel);
        } else {
            const uint8_t* p = in.Take(length * pixelBytes);
            if (!p) break;
            for (size_t i = 0; i < length; ++i) place(toPixel(p + i * pixelBytes));
        }
    }
    if (n < count) {
        FreeImageBuffer(image);
        return 0;
    }
    return 1;
}

int EncodeTga(const ImageBGRA8& image, bool withAlpha, std::vector<uint8_t>& bytes)
{
    if (!image.HasPixels() || image.width > 65535 || image.height > 65535) return 0;
    const int pixelBytes = withAlpha ? 4 : 3;
    ByteWriter w;
    w.Reserve(18 + static_cast<size_t>(image.pixelCount) * pixelBytes);
    w.U8(0);  // no id
    w.U8(0);  // no colour map
    w.U8(2);  // true colour, plain
    w.Fill(0, 5);
    w.U16LE(0);
    w.U16LE(0);
    w.U16LE(static_cast<uint16_t>(image.width));
    w.U16LE(static_cast<uint16_t>(image.height));
    w.U8(static_cast<uint8_t>(pixelBytes * 8));
    w.U8(withAlpha ? 8 : 0);  // alpha bits; origin bottom left
    std::vector<uint8_t>& out = w.Bytes();
    for (int32_t y = image.height - 1; y >= 0; --y) {
        const Pixel8* row = image.Row(y);
        if (withAlpha) {
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(row),
                       reinterpret_cast<const uint8_t*>(row + image.width));
            continue;
        }
        const size_t start = out.size();
        out.resize(start + static_cast<size_t>(image.width) * 3);
        uint8_t* p = out.data() + start;
        for (int32_t x = 0; x < image.width; ++x) {
            *p++ = row[x].b;
            *p++ = row[x].g;
            *p++ = row[x].r;
        }
    }
    bytes = std::move(out);
    return 1;
}

}  // namespace codecs
