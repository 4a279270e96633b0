/*
 * Exchanges 16-bit images with a plug-in through a file made of a nine-byte header and packed
 * pixel rows. Reading checks the header against the file length, loads the file, converts each
 * pixel with FromHostPixel and deletes the file once that has worked. Writing converts with
 * ToHostPixel row by row into a temporary file, which is renamed into place at the end. Both
 * directions share lookup tables built on first use.
 */
#include "app/PluginTransfer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/File.h"

namespace {

// Four bytes of width, four of height and one for the channel count.
constexpr size_t kHeaderBytes = 9;

// Clamping comes first because converting an out-of-range double to an integer is undefined. The
// cast drops the fraction: 100.9 gives 100.
uint16_t Clamp16(double v) { return static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0)); }

// There is an entry for every 16-bit value, so lookups need no range check. Rounding makes the
// pair slightly lossy: 1000 decodes to 77 (1000 / 12.92), which encodes to 995.
struct SrgbTables {
    std::array<uint16_t, 65536> decode{};
    std::array<uint16_t, 65536> encode{};
    SrgbTables()
    {
        for (int32_t v = 0; v < 65536; ++v) {
            const double x = v / 65535.0;
            const double linear = x < 0.0404499 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
            const double coded = x < 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
            decode[static_cast<size_t>(v)] = Clamp16(std::round(linear * 65535));
            encode[static_cast<size_t>(v)] = Clamp16(std::round(coded * 65535));
        }
    }
};

const SrgbTables& Tables()
{
    static const SrgbTables tables;
    return tables;
}

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutI32(uint8_t* p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

uint16_t DecodeSrgb16(uint16_t v) { return Tables().decode[v]; }

uint16_t EncodeSrgb16(uint16_t v) { return Tables().encode[v]; }

Pixel16 FromHostPixel(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    const double lr = DecodeSrgb16(r), lg = DecodeSrgb16(g), lb = DecodeSrgb16(b);
    Pixel16 p;
    // The weights add up to about 1, so greys keep their value; white comes out just above 65535
    // and is clamped.
    p.r = Clamp16(0.715146 * lr + 0.284856 * lg);
    p.g = static_cast<uint16_t>(lg);
    p.b = Clamp16(0.958839 * lb + 0.041166 * lg);
    p.a = a;
    return p;
}

Pixel16 ToHostPixel(const Pixel16& p)
{
    const double r = p.r, g = p.g, b = p.b;
    Pixel16 out;
    // Solves the mix in FromHostPixel for red, as 1 / 0.715146 is 1.39832. Red 0 with green 65535
    // would give about -26104 and is clamped to 0.
    out.r = EncodeSrgb16(Clamp16(r + 0.39832 * (r - g)));
    out.g = EncodeSrgb16(p.g);
    out.b = EncodeSrgb16(Clamp16(b + 0.0429289 * (b - g)));
    out.a = p.a;
    return out;
}

int32_t DecodePluginTransfer(std::string_view bytes, ImageBGRA16& image, int32_t& channels)
{
    if (bytes.size() < kHeaderBytes) return 0;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    int32_t width = 0, height = 0;
    std::memcpy(&width, data, 4);
    std::memcpy(&height, data + 4, 4);
    // Set before the checks below, so the value is meaningful only when 1 is returned.
    channels = data[8];
    if ((channels != 3 && channels != 4) || width <= 0 || height <= 0) return 0;
    const int64_t rowBytes = int64_t{width} * channels * 2;
    if (rowBytes > kPluginRowBufferBytes) return 0;
    // The length must match exactly: 2 x 1 pixels with 3 channels take 9 + 12 = 21 bytes.
    if (static_cast<int64_t>(bytes.size()) != static_cast<int64_t>(kHeaderBytes) + rowBytes * height) return 0;
    if (!CreateImageBGRA16(image, width, height)) return 0;
    const uint8_t* in = data + kHeaderBytes;
    for (int32_t y = 0; y < height; ++y) {
        Pixel16* row = image.Row(y);
        for (int32_t x = 0; x < width; ++x, in += channels * 2) {
            // Three-channel pixels carry no alpha and become opaque.
            const uint16_t a = channels == 4 ? ReadU16(in + 6) : 65535;
            row[x] = FromHostPixel(ReadU16(in), ReadU16(in + 2), ReadU16(in + 4), a);
        }
    }
    return 1;
}

int32_t ReadPluginTransferFile(const std::string& path, ImageBGRA16& image, int32_t& channels)
{
    // The header's sizes must account for the file's length before the
    // pixels are read: a file of another kind is never read whole.
    {
        platform::CFile file;
        uint8_t header[kHeaderBytes];
        if (!file.Open(path, platform::CFile::kRead) || !file.ReadExact(header, sizeof header)) return 0;
        int32_t width = 0, height = 0;
        std::memcpy(&width, header, 4);
        std::memcpy(&height, header + 4, 4);
        const int32_t count = header[8];
        if ((count != 3 && count != 4) || width <= 0 || height <= 0) return 0;
        const int64_t rowBytes = int64_t{width} * count * 2;
        if (rowBytes > kPluginRowBufferBytes) return 0;
        if (file.GetLength() != static_cast<int64_t>(kHeaderBytes) + rowBytes * height) return 0;
    }
    std::string bytes;
    if (!platform::ReadWholeFile(path, bytes)) return 0;
    if (!DecodePluginTransfer(bytes, image, channels)) return 0;
    // Deleted only after a successful decode, so a refused file stays where it is. A failed
    // deletion does not change the result.
    platform::DeleteFileAt(path);
    return 1;
}

int32_t WritePluginTransferFile(const std::string& path, const ImageBGRA16& image)
{
    if (!image.HasPixels()) return 0;
    // The process id keeps two writers apart, and staying in the target's folder lets the rename
    // work within one file system.
    const std::string partial = path + ".partial-" + std::to_string(::getpid());
    platform::CFile file;
    if (!file.Open(partial, platform::CFile::kCreateNew)) return 0;
    // The extra nine bytes make room for the header even when a row is shorter, as with a width of
    // 1 (8 bytes).
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 8 + kHeaderBytes);
    PutI32(row.data(), image.width);
    PutI32(row.data() + 4, image.height);
    row[8] = 4;
    bool ok = file.Write(row.data(), kHeaderBytes) == 1;
    for (int32_t y = 0; ok && y < image.height; ++y) {
        const Pixel16* in = image.Row(y);
        uint8_t* out = row.data();
        for (int32_t x = 0; x < image.width; ++x, out += 8) {
            const Pixel16 p = ToHostPixel(in[x]);
            PutU16(out, p.r);
            PutU16(out + 2, p.g);
            PutU16(out + 4, p.b);
            PutU16(out + 6, p.a);
        }
        ok = file.Write(row.data(), static_cast<size_t>(image.width) * 8) == 1;
    }
    ok = ok && file.Flush() == 1 && file.Sync() == 1;
    file.Close();
    // The final name appears only after every write, the flush and the sync have succeeded. On
    // failure the partial file is removed and an earlier file at path is left as it was.
    if (!ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        platform::DeleteFileAt(partial);
        return 0;
    }
    return 1;
}

std::string PluginPsdPath(const std::string& transferPath) { return transferPath + ".24bit.psd"; }
