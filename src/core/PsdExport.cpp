/*
 * Converts a 16-bit image to 8 bits with dithering and writes it as a PSD. The bytes are built in
 * one vector as three successive blocks (header, layer section, merged planes), each written to
 * the file before the next replaces it. The section lengths all derive from one per-channel length
 * computed before anything is written, so the fields and the constants in those sums must change
 * together. Output goes to a temporary file that takes the target's name only as the last step.
 */
#include "core/PsdExport.h"

#include "core/ColorConvert.h"
#include "platform/File.h"

#include <unistd.h>

#include <cstring>
#include <new>
#include <random>
#include <vector>

namespace {

// Big-endian numbers appended to a block.
class BigEndianBlock {
public:
    explicit BigEndianBlock(std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    void U8(uint32_t v) { m_bytes.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v)
    {
        // The cast in U8 keeps just the low byte, so no mask is needed: 0x1234 goes out as 0x12,
        // 0x34.
        U8(v >> 8);
        U8(v);
    }
    void U32(uint32_t v)
    {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Text(const char* text, size_t length) { m_bytes.insert(m_bytes.end(), text, text + length); }

private:
    std::vector<uint8_t>& m_bytes;
};

// Appends one plane of the picture (channel 0 red, 1 green, 2 blue, 3 alpha),
// row by row from the top.
void AppendPlane(std::vector<uint8_t>& bytes, const ImageBGRA8& image, int channel)
{
    static const int kByteOfChannel[4] = {2, 1, 0, 3};  // pixels lie B, G, R, A
    const int offset = kByteOfChannel[channel];
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(image.Row(y));
        for (int32_t x = 0; x < image.width; ++x) bytes.push_back(row[x * 4 + offset]);
    }
}

// The layer information: length, count, the one layer record, and the four
// channel blocks (alpha first). 4b + 124 bytes.
void BuildLayerSection(std::vector<uint8_t>& bytes, const ImageBGRA8& image, uint32_t channelLength)
{
    BigEndianBlock out(bytes);
    const uint32_t h = static_cast<uint32_t>(image.height);
    const uint32_t w = static_cast<uint32_t>(image.width);
    // The 120 is count 2, rectangle 16, channel count 2, channel table 4 x 6, blend signature and
    // mode 8, four single bytes, extra length 4 and extra data 60. A field added below changes
    // this sum and the 128 in Save.
    out.U32(4 * channelLength + 120);
    out.U16(0xFFFF);  // -1: the first alpha channel holds the merged transparency
    // The rectangle is top, left, bottom, right, so the layer covers the whole canvas.
    out.U32(0);
    out.U32(0);
    out.U32(h);
    out.U32(w);
    out.U16(4);
    for (int id : {-1, 0, 1, 2}) {
        out.U16(static_cast<uint16_t>(id));
        out.U32(channelLength);
    }
    out.Text("8BIMnorm", 8);
    out.U8(255);   // opacity
    out.U8(0);     // clipping
    out.U8(0x20);  // flags
    out.U8(0);     // filler
    // 60 = 4 (mask length) + 4 (ranges length) + 40 (ten ranges of 4 bytes) + 12 (name length byte
    // and 11 bytes of padded name).
    out.U32(60);   // extra data: mask length, blending ranges, name
    out.U32(0);
    out.U32(40);
    for (int range = 0; range < 10; ++range) out.U32(0x0000FFFF);
    out.U8(5);
    out.Text("Layer\0\0\0\0\0\0", 11);
    const bool odd = (uint64_t{w} * h) & 1;
    // Must follow the order of the ids in the table above: plane 3 is alpha, id -1.
    for (int channel : {3, 0, 1, 2}) {
        out.U16(0);  // raw
        AppendPlane(bytes, image, channel);
        // Brings the block up to the even length announced in the table.
        if (odd) out.U8(0);
    }
}

// Owns the temporary file beside the target. Until Commit settles the outcome, the destructor
// closes and deletes it, which lets Save return early from any step.
class TempBeside {
public:
    explicit TempBeside(const std::string& target) : m_target(target)
    {
        thread_local std::mt19937 rng{std::random_device{}()};
        for (int attempt = 0; attempt < 16 && !m_file.IsOpen(); ++attempt) {
            m_temp = target + ".tmp" + std::to_string(rng() % 1000000u);
            m_file.Open(m_temp, platform::CFile::kCreateNew);
        }
    }
    ~TempBeside()
    {
        if (!m_done && m_file.IsOpen()) {
            m_file.Close();
            ::unlink(m_temp.c_str());
        }
    }
    platform::CFile& File() { return m_file; }
    int Commit()
    {
        // On failure the file is still open and m_done unset, so the destructor removes it.
        if (!m_file.Sync()) return 0;
        m_file.Close();
        // The file is closed by now and the destructor skips closed files, so a failed rename must
        // delete it here.
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            ::unlink(m_temp.c_str());
            m_done = true;
            return 0;
        }
        m_done = true;
        return 1;
    }

private:
    std::string m_target;
    std::string m_temp;
    platform::CFile m_file;
    bool m_done = false;
};

}  // namespace

int CPSDLayerSave::Save(const std::string& path, const ImageBGRA16& image)
{
    ScopedImage<ImageBGRA8> picture;
    if (!ConvertImageToBGRA8Dithered(*picture, image)) return 0;
    const uint64_t n = static_cast<uint64_t>(picture->width) * static_cast<uint64_t>(picture->height);
    // Pixels plus the 2-byte compression code, rounded up to even: 9 pixels give 12, 8 pixels give
    // 10.
    const uint64_t channelLength = (n + 2 + 1) & ~uint64_t{1};
    // Section lengths are 32-bit in the format.
    if (4 * channelLength + 128 > 0xFFFFFFFFull) return 0;

    TempBeside temp(path);
    if (!temp.File().IsOpen()) return 0;
    std::vector<uint8_t> bytes;
    try {
        bytes.reserve(static_cast<size_t>(4 * channelLength + 124));
        BigEndianBlock out(bytes);
        out.Text("8BPS", 4);
        out.U16(1);
        out.Text("\0\0\0\0\0\0", 6);
        out.U16(4);
        out.U32(static_cast<uint32_t>(picture->height));
        out.U32(static_cast<uint32_t>(picture->width));
        out.U16(8);
        out.U16(3);  // RGB
        out.U32(0);  // colour mode data
        out.U32(0);  // image resources
        // Layer information with its own length field (4b + 124) plus the 4-byte global mask
        // length.
        out.U32(static_cast<uint32_t>(4 * channelLength + 128));
        if (!temp.File().Write(bytes.data(), bytes.size())) return 0;

        // The writer still refers to this vector, so its calls below append right after the layer
        // section.
        bytes.clear();
        BuildLayerSection(bytes, *picture, static_cast<uint32_t>(channelLength));
        out.U32(0);  // global layer mask info
        out.U16(0);  // merged image: raw
        if (!temp.File().Write(bytes.data(), bytes.size())) return 0;

        bytes.clear();
        // Alpha comes last here, and the planes share one compression code and take no padding.
        for (int channel : {0, 1, 2, 3}) AppendPlane(bytes, *picture, channel);
        if (!temp.File().Write(bytes.data(), bytes.size())) return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return temp.Commit();
}
