// BMP files: core (OS/2) and Windows headers up to version 5; 1, 4 and 8-bit
// palettes (RLE4 and RLE8 as well), 16-bit (5-5-5 or bit fields), 24-bit and
// 32-bit (bit fields, alpha only where a mask names it). Plain 32-bit files
// keep their fourth byte as padding, as the format defines it. Written files
// are 24-bit, or 32-bit with an alpha mask (version 4 header) with alpha.
#include "core/codecs/BmpCodec.h"

#include "core/codecs/CodecCommon.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace codecs {
namespace {

enum : uint32_t { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6 };

// One colour channel described by a bit mask, scaled to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    static Channel FromMask(uint32_t mask)
    {
        Channel c;
        c.mask = mask;
        if (!mask) return c;
        while (!((mask >> c.shift) & 1)) ++c.shift;
        while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1)) ++c.bits;
        return c;
    }
    uint8_t Extract(uint32_t value) const
    {
        if (!bits) return 0;
        const uint32_t v = (value & mask) >> shift;
        const uint32_t maxValue = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
        return static_cast<uint8_t>(v * 255 / maxValue);
    }
};

struct Header {
    int64_t width = 0;
    int64_t height = 0;
    bool topDown = false;
    uint16_t bits = 0;
    uint32_t compression = kBiRgb;
    uint32_t colorsUsed = 0;
    uint32_t dataOffset = 0;
    uint32_t headerSize = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // R, G, B, A
};

// Expands RLE8/RLE4 data straight into the picture, rows bottom-up as
// stored. Pixels the stream skips keep palette entry 0. False when the stream
// runs out before its end marker or its last row. A few bytes may declare a
// large picture (an early end marker leaves the rest at entry 0), so the work
// is one pass over the pixels the stream writes plus one fill.
bool DecodeRle(ByteReader& in, const Header& h, const std::array<Pixel8, 256>& palette, ImageBGRA8& image)
{
    const int64_t width = h.width;
    const int64_t height = h.height;
    for (int64_t y = 0; y < height; ++y) {
        Pixel8* out = image.Row(static_cast<int32_t>(y));
        std::fill(out, out + width, palette[0]);
    }
    const bool four = h.compression == kBiRle4;
    int64_t x = 0;
    int64_t y = 0;
    Pixel8* row = image.Row(static_cast<int32_t>(height - 1));
    auto put = [&](uint8_t index) {
        if (x < width) row[x] = palette[index];
        ++x;
    };
    auto moveTo = [&](int64_t newY) {
        y = newY;
        if (y < height) row = image.Row(static_cast<int32_t>(height - 1 - y));
    };
    for (;;) {
        if (y >= height) return true;
        if (in.Remaining() < 2) return false;
        const uint8_t count = in.U8();
        const uint8_t value = in.U8();
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                put(four ? static_cast<uint8_t>((i & 1) ? value & 0x0F : value >> 4) : value);
            }
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            moveTo(y + 1);
        } else if (value == 1) {  // end of picture
            return true;
        } else if (value == 2) {  // delta
            if (in.Remaining() < 2) return false;
            x += in.U8();
            moveTo(y + in.U8());
        } else {  // absolute run of value pixels, padded to 16 bits
            const size_t bytes = four ? (value + 1u) / 2 : value;
            const uint8_t* run = in.Take(bytes);
            if (!run) return false;
            for (int i = 0; i < value; ++i) {
                put(four ? static_cast<uint8_t>((i & 1) ? run[i / 2] & 0x0F : run[i / 2] >> 4) : run[i]);
            }
            if (bytes & 1) in.Skip(1);
        }
    }
}

bool ReadHeader(ByteReader& in, Header& h)
{
    if (in.U8() != 'B' || in.U8() != 'M') return false;
    in.Skip(8);
    h.dataOffset = in.U32LE();
    h.headerSize = in.U32LE();
    if (h.headerSize == 12) {
        h.width = in.U16LE();
        h.height = in.U16LE();
        in.U16LE();  // planes
        h.bits = in.U16LE();
    } else if (h.headerSize >= 40 && h.headerSize <= 124) {
        h.width = in.I32LE();
        h.height = in.I32LE();
        in.U16LE();
        h.bits = in.U16LE();
        h.compression = in.U32LE();
        in.Skip(12);  // image size and resolution
        h.colorsUsed = in.U32LE();
        in.U32LE();  // important colours
        // Masks live in the header from version 2 on, and after a version 1
        // header of a bit-field file.
        const bool bitfields = h.compression == kBiBitfields || h.compression == kBiAlphaBitfields;
        if (h.headerSize >= 52 || bitfields) {
            for (int i = 0; i < 3; ++i) h.masks[i] = in.U32LE();
            if (h.headerSize >= 56 || h.compression == kBiAlphaBitfields) h.masks[3] = in.U32LE();
        }
    } else {
        return false;
    }
    if (in.Failed()) return false;
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    return true;
}

// Fills the palette from the file (opaque black for entries it lacks).
void ReadPalette(ByteReader& in, const Header& h, std::array<Pixel8, 256>& palette)
{
    palette.fill(Pixel8{0, 0, 0, 255});
    if (h.bits > 8) return;
    const size_t entrySize = h.headerSize == 12 ? 3 : 4;
    size_t count = h.colorsUsed ? h.colorsUsed : (size_t{1} << h.bits);
    count = std::min<size_t>(count, size_t{1} << h.bits);
    size_t paletteStart = 14 + static_cast<size_t>(h.headerSize);
    if (h.headerSize == 40 && (h.compression == kBiBitfields)) paletteStart += 12;
    if (h.headerSize == 40 && (h.compression == kBiAlphaBitfields)) paletteStart += 16;
    // A palette that claims more entries than the file holds is cut to what is there.
    const size_t available = paletteStart < in.Size() ? (in.Size() - paletteStart) / entrySize : 0;
    count = std::min(count, available);
    in.Seek(paletteStart);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = in.Take(entrySize);
        palette[i] = Pixel8{e[0], e[1], e[2], 255};
    }
}

}  // namespace

int DecodeBmp(const uint8_t* data, size_t size, ImageBGRA8& image)
{
    ByteReader in(data, size);
    Header h;
    if (!ReadHeader(in, h)) return 0;
    if (!IsDecodableSize(h.width, h.height)) return 0;
    const uint16_t b = h.bits;
    const bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
    if (rle && (h.topDown || b != (h.compression == kBiRle8 ? 8 : 4))) return 0;
    if (!rle && h.compression != kBiRgb && h.compression != kBiBitfields && h.compression != kBiAlphaBitfields) {
        return 0;
    }
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return 0;
    if ((h.compression == kBiBitfields || h.compression == kBiAlphaBitfields) && b != 16 && b != 32) return 0;

    std::array<Pixel8, 256> palette;
    ReadPalette(in, h, palette);
    if (h.dataOffset >= size) return 0;

    const int64_t width = h.width;
    const int64_t height = h.height;
    const size_t stride = static_cast<size_t>((width * b + 31) / 32 * 4);
    if (!rle && stride * static_cast<size_t>(height) > size - h.dataOffset) {
        // Rows missing at the end of a truncated file: refuse rather than guess.
        return 0;
    }

    Channel channels[4];
    if (b == 16 || b == 32) {
        uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
        const bool custom = h.compression == kBiBitfields || h.compression == kBiAlphaBitfields;
        if (!custom || !(masks[0] | masks[1] | masks[2])) {
            if (b == 16) {
                masks[0] = 0x7C00;
                masks[1] = 0x03E0;
                masks[2] = 0x001F;
            } else {
                masks[0] = 0x00FF0000;
                masks[1] = 0x0000FF00;
                masks[2] = 0x000000FF;
            }
            masks[3] = 0;
        }
        for (int i = 0; i < 4; ++i) channels[i] = Channel::FromMask(masks[i]);
    }

    if (!CreateImageBGRA8(image, static_cast<int32_t>(width), static_cast<int32_t>(height))) return 0;

    if (rle) {
        in.Seek(h.dataOffset);
        if (!DecodeRle(in, h, palette, image)) {
            FreeImageBuffer(image);
            return 0;
        }
        return 1;
    }

    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = data + h.dataOffset + static_cast<size_t>(y) * stride;
        Pixel8* out = image.Row(static_cast<int32_t>(h.topDown ? y : height - 1 - y));
        for (int64_t x = 0; x < width; ++x) {
            switch (b) {
            case 1:
                out[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                out[x] = palette[(x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4];
                break;
            case 8:
                out[x] = palette[row[x]];
                break;
            case 24:
                out[x] = Pixel8{row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 255};
                break;
            default: {
                uint32_t v = 0;
                if (b == 16) {
                    v = row[x * 2] | (uint32_t{row[x * 2 + 1]} << 8);
                } else {
                    std::memcpy(&v, row + x * 4, 4);
                }
                out[x] = Pixel8{channels[2].Extract(v), channels[1].Extract(v), channels[0].Extract(v),
                                channels[3].bits ? channels[3].Extract(v) : uint8_t{255}};
                break;
            }
            }
        }
    }
    return 1;
}

int EncodeBmp(const ImageBGRA8& image, bool withAlpha, std::vector<uint8_t>& bytes)
{
    if (!image.HasPixels()) return 0;
    const uint32_t headerSize = withAlpha ? 108 : 40;
    const uint32_t bits = withAlpha ? 32 : 24;
    const size_t stride = (static_cast<size_t>(image.width) * bits + 31) / 32 * 4;
    const uint64_t dataSize = uint64_t{stride} * static_cast<uint64_t>(image.height);
    const uint64_t fileSize = 14 + headerSize + dataSize;
    if (fileSize > 0xFFFFFFFFu) return 0;

    ByteWriter w;
    w.Reserve(static_cast<size_t>(fileSize));
    w.U8('B');
    w.U8('M');
    w.U32LE(static_cast<uint32_t>(fileSize));
    w.U32LE(0);
    w.U32LE(14 + headerSize);
    w.U32LE(headerSize);
    w.U32LE(static_cast<uint32_t>(image.width));
    w.U32LE(static_cast<uint32_t>(image.height));  // bottom-up
    w.U16LE(1);
    w.U16LE(static_cast<uint16_t>(bits));
    w.U32LE(withAlpha ? kBiBitfields : kBiRgb);
    w.U32LE(static_cast<uint32_t>(dataSize));
    w.U32LE(2835);  // 72 dots per inch
    w.U32LE(2835);
    w.U32LE(0);
    w.U32LE(0);
    if (withAlpha) {
        w.U32LE(0x00FF0000);
        w.U32LE(0x0000FF00);
        w.U32LE(0x000000FF);
        w.U32LE(0xFF000000);
        w.U32LE(0x73524742);  // 'sRGB'
        w.Fill(0, 36 + 12);   // end points and gamma, unused for sRGB
    }
    std::vector<uint8_t>& out = w.Bytes();
    for (int32_t y = image.height - 1; y >= 0; --y) {
        const Pixel8* row = image.Row(y);
        const size_t start = out.size();
        if (withAlpha) {
            out.insert(out.end(), reinterpret_cast<const uint8_t*>(row),
                       reinterpret_cast<const uint8_t*>(row + image.width));
        } else {
            out.resize(start + stride, 0);
            uint8_t* p = out.data() + start;
            for (int32_t x = 0; x < image.width; ++x) {
                *p++ = row[x].b;
                *p++ = row[x].g;
                *p++ = row[x].r;
            }
        }
    }
    bytes = std::move(out);
    return 1;
}

}  // namespace codecs
