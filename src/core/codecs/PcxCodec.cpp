// PCX files, run-length encoded (or plain): 1-bit black and white, 1-bit
// planes of a 16-colour header palette (2 to 4 planes), 2 and 4-bit single
// planes of the header palette, 8-bit with the 256-colour palette at the end
// (grey without one), 8-bit RGB in three planes and RGBA in four. Written
// files are 8-bit RGB in three planes, 72 dots per inch.
#include "core/codecs/PcxCodec.h"

#include "core/codecs/CodecCommon.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace codecs {
namespace {

// Run-length decoding that carries a run over into the next scanline, as
// some writers let runs cross line ends.
class RunReader {
public:
    RunReader(ByteReader& in, bool encoded) : m_in(in), m_encoded(encoded) {}

    bool ReadLine(uint8_t* out, size_t size)
    {
        size_t n = 0;
        while (n < size) {
            if (m_run > 0) {
                const size_t take = std::min<size_t>(m_run, size - n);
                std::memset(out + n, m_value, take);
                n += take;
                m_run -= take;
                continue;
            }
            if (m_in.Remaining() == 0) return false;
            const uint8_t b = m_in.U8();
            if (m_encoded && (b & 0xC0) == 0xC0) {
                if (m_in.Remaining() == 0) return false;
                m_run = b & 0x3F;
                m_value = m_in.U8();
            } else {
                out[n++] = b;
            }
        }
        return true;
    }

private:
    ByteReader& m_in;
    bool m_encoded;
    size_t m_run = 0;
    uint8_t m_value = 0;
};

// The index of pixel x of a line made of planes of bytesPerLine bytes each.
uint8_t PlanarIndex(const uint8_t* line, size_t bytesPerLine, int planes, int bits, int64_t x)
{
    if (bits == 1) {
        uint8_t index = 0;
        for (int p = 0; p < planes; ++p) {
            const uint8_t byte = line[static_cast<size_t>(p) * bytesPerLine + static_cast<size_t>(x >> 3)];
            index |= static_cast<uint8_t>(((byte >> (7 - (x & 7))) & 1) << p);
        }
        return index;
    }
    const int perByte = 8 / bits;
    const uint8_t byte = line[static_cast<size_t>(x / perByte)];
    const int shift = 8 - bits * (static_cast<int>(x % perByte) + 1);
    return static_cast<uint8_t>((byte >> shift) & ((1 << bits) - 1));
}

}  // namespace

int DecodePcx(const uint8_t* data, size_t size, ImageBGRA8& image)
{
    ByteReader in(data, size);
    const uint8_t manufacturer = in.U8();
    in.U8();  // version
    const uint8_t encoding = in.U8();
    const uint8_t bits = in.U8();
    const uint16_t xMin = in.U16LE();
    const uint16_t yMin = in.U16LE();
    const uint16_t xMax = in.U16LE();
    const uint16_t yMax = in.U16LE();
    in.Skip(4);  // resolution
    const uint8_t* headerPalette = in.Take(48);
    in.U8();
    const uint8_t planes = in.U8();
    const uint16_t bytesPerLine = in.U16LE();
    if (in.Failed() || manufacturer != 0x0A || encoding > 1) return 0;
    if (xMax < xMin || yMax < yMin) return 0;
    const int64_t width = int64_t{xMax} - xMin + 1;
    const int64_t height = int64_t{yMax} - yMin + 1;
    if (!IsDecodableSize(width, height)) return 0;

    const bool mono = bits == 1 && planes == 1;
    const bool egaPlanes = bits == 1 && planes >= 2 && planes <= 4;
    const bool packed = (bits == 2 || bits == 4) && planes == 1;
    const bool indexed8 = bits == 8 && planes == 1;
    const bool colour = bits == 8 && (planes == 3 || planes == 4);
    if (!mono && !egaPlanes && !packed && !indexed8 && !colour) return 0;
    if (static_cast<int64_t>(bytesPerLine) * 8 < width * bits) return 0;

    std::array<Pixel8, 256> palette{};
    for (int i = 0; i < 16; ++i) {
        palette[static_cast<size_t>(i)] =
            Pixel8{headerPalette[i * 3 + 2], headerPalette[i * 3 + 1], headerPalette[i * 3], 255};
    }
    if (mono) {
        palette[0] = Pixel8{0, 0, 0, 255};
        palette[1] = Pixel8{255, 255, 255, 255};
    }
    bool hasPalette = false;
    if (indexed8) {
        // A 256-colour palette follows the pixels behind a 12 byte; without it
        // the picture is grey.
        hasPalette = size >= 128 + 769 && data[size - 769] == 0x0C;
        if (hasPalette) {
            const uint8_t* p = data + size - 768;
            for (int i = 0; i < 256; ++i) palette[static_cast<size_t>(i)] = Pixel8{p[i * 3 + 2], p[i * 3 + 1], p[i * 3], 255};
        } else {
            for (int i = 0; i < 256; ++i) {
                const auto v = static_cast<uint8_t>(i);
                palette[static_cast<size_t>(i)] = Pixel8{v, v, v, 255};
            }
        }
    }

    // Two bytes of runs yield at most 63 bytes: a file too short for its
    // stated size is refused before the picture is allocated.
    const uint64_t lineBytes = uint64_t{bytesPerLine} * planes;
    const uint64_t body = size > 128 ? size - 128 : 0;
    if (lineBytes * static_cast<uint64_t>(height) > (encoding == 1 ? body / 2 * 63 + 63 : body)) return 0;
    if (!CreateImageBGRA8(image, static_cast<int32_t>(width), static_cast<int32_t>(height))) return 0;
    in.Seek(128);
    RunReader runs(in, encoding == 1);
    std::vector<uint8_t> line(static_cast<size_t>(bytesPerLine) * planes);
    for (int64_t y = 0; y < height; ++y) {
        if (!runs.ReadLine(line.data(), line.size())) {
            FreeImageBuffer(image);
            return 0;
        }
        Pixel8* out = image.Row(static_cast<int32_t>(y));
        if (colour) {
            const uint8_t* r = line.data();
            const uint8_t* g = r + bytesPerLine;
            const uint8_t* b = g + bytesPerLine;
            const uint8_t* a = planes == 4 ? b + bytesPerLine : nullptr;
            for (int64_t x = 0; x < width; ++x) out[x] = Pixel8{b[x], g[x], r[x], a ? a[x] : uint8_t{255}};
        } else {
            for (int64_t x = 0; x < width; ++x) out[x] = palette[PlanarIndex(line.data(), bytesPerLine, planes, bits, x)];
        }
    }
    // The palette marker right behind the pixels, but no whole palette: the
    // file was cut, and a grey picture would be a wrong one.
    if (indexed8 && !hasPalette && in.Remaining() > 0 && data[in.Position()] == 0x0C) {
        FreeImageBuffer(image);
        return 0;
    }
    return 1;
}

namespace {

// One plane of one line: runs of up to 63, and single bytes of the top two
// bit patterns written as runs of one (they would read as run markers).
void EncodeRuns(const uint8_t* plane, size_t size, std::vector<uint8_t>& out)
{
    size_t i = 0;
    while (i < size) {
        const uint8_t v = plane[i];
        size_t run = 1;
        while (i + run < size && run < 63 && plane[i + run] == v) ++run;
        if (run > 1 || (v & 0xC0) == 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
        out.push_back(v);
        i += run;
    }
}

}  // namespace

int EncodePcx(const ImageBGRA8& image, bool, std::vector<uint8_t>& bytes)
{
    if (!image.HasPixels() || image.width > 65535 || image.height > 65535) return 0;
    const size_t bytesPerLine = (static_cast<size_t>(image.width) + 1) & ~size_t{1};
    ByteWriter w;
    w.U8(0x0A);
    w.U8(5);  // the version that carries 256 colours and 24-bit planes
    w.U8(1);  // run-length encoded
    w.U8(8);
    w.U16LE(0);
    w.U16LE(0);
    w.U16LE(static_cast<uint16_t>(image.width - 1));
    w.U16LE(static_cast<uint16_t>(image.height - 1));
    w.U16LE(72);
    w.U16LE(72);
    w.Fill(0, 48);
    w.U8(0);
    w.U8(3);
    w.U16LE(static_cast<uint16_t>(bytesPerLine));
    w.U16LE(1);  // colour palette
    w.Fill(0, 58);
    std::vector<uint8_t>& out = w.Bytes();
    out.reserve(out.size() + static_cast<size_t>(image.pixelCount) * 3);
    std::vector<uint8_t> plane(bytesPerLine, 0);
    for (int32_t y = 0; y < image.height; ++y) {
        const Pixel8* row = image.Row(y);
        for (int c = 0; c < 3; ++c) {
            for (int32_t x = 0; x < image.width; ++x) {
                plane[static_cast<size_t>(x)] = c == 0 ? row[x].r : c == 1 ? row[x].g : row[x].b;
            }
            EncodeRuns(plane.data(), bytesPerLine, out);
        }
    }
    bytes = std::move(out);
    return 1;
}

}  // namespace codecs
