/*
 * Assembles a small DNG in memory and returns it as a byte string, ready to be written to a file.
 * Helpers encode directory entries as little-endian bytes, MakeSyntheticDng groups them into
 * directories with their pixel data, and BuildTiff turns the list of directories into one TIFF.
 * Directories point at each other by index in that list, so the order passed to BuildTiff has to
 * agree with the indices given to IfdRef. BuildTiff fixes all offsets before it writes a byte,
 * which lets an entry point forward to a later directory.
 */
#include "support/SyntheticDng.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {


// A little-endian TIFF writer for fixtures: IFD 0 is the main directory;
// other directories are reached through entries that point at them.
struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    // Counts values of the given type, not bytes: three shorts are count 3 with 6 bytes of data.
    uint32_t count;
    std::string data;  // the values, little-endian
    int ifdRef = -1;   // the value is the offset of this directory
};

// An empty strip means a directory without image data, as for EXIF and GPS; it then gets no strip
// entries.
struct TiffIfd {
    std::vector<TiffEntry> entries;
    std::string strip;  // image data; StripOffsets/StripByteCounts are added
};

template <class T>
std::string Le(std::initializer_list<T> values)
{
    std::string out;
    // Shifting out the low byte first gives little-endian output whatever the host's byte order:
    // uint16_t 42 becomes 2A 00.
    for (T v : values)
        for (size_t i = 0; i < sizeof(T); ++i)
            out.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 255));
    return out;
}

TiffEntry Short(uint16_t tag, std::initializer_list<uint16_t> v)
{
    return {tag, 3, static_cast<uint32_t>(v.size()), Le(v)};
}
TiffEntry Long(uint16_t tag, std::initializer_list<uint32_t> v)
{
    return {tag, 4, static_cast<uint32_t>(v.size()), Le(v)};
}
TiffEntry Bytes(uint16_t tag, std::initializer_list<uint8_t> v)
{
    return {tag, 1, static_cast<uint32_t>(v.size()), Le(v)};
}
TiffEntry Ascii(uint16_t tag, const std::string& text)
{
    // The terminating zero belongs to the value and is counted, so "S" has count 2.
    return {tag, 2, static_cast<uint32_t>(text.size() + 1), text + std::string(1, '\0')};
}
TiffEntry Rationals(uint16_t tag, std::initializer_list<int32_t> pairs, bool isSigned = false)
{
    std::string data;
    // The cast keeps the two's complement bits, so -7 is stored as F9 FF FF FF and only the type
    // tells a reader that it is signed.
    for (int32_t v : pairs) data += Le({static_cast<uint32_t>(v)});
    // Two integers, numerator then denominator, make one rational: six integers give count 3 and
    // 24 bytes.
    return {tag, static_cast<uint16_t>(isSigned ? 10 : 5), static_cast<uint32_t>(pairs.size() / 2), data};
}
// The four zero bytes hold the place of the offset, so the entry's size is already right when
// BuildTiff measures it.
TiffEntry IfdRef(uint16_t tag, int ifd) { return {tag, 4, 1, std::string(4, '\0'), ifd}; }

std::string BuildTiff(std::vector<TiffIfd> ifds)
{
    for (TiffIfd& ifd : ifds) {
        if (!ifd.strip.empty()) {
            // The offset is not known yet. The 0 takes the same four bytes as the final value, so
            // filling it in later moves nothing.
            ifd.entries.push_back(Long(273, {0}));
            ifd.entries.push_back(Long(279, {static_cast<uint32_t>(ifd.strip.size())}));
        }
        // TIFF wants the entries of a directory in ascending tag order; sorting here lets callers
        // append them in any order.
        std::sort(ifd.entries.begin(), ifd.entries.end(),
                  [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    }
    // Entry count, 12 bytes per entry, next-directory offset, then values too long for their
    // entry, then the strip. The EXIF directory without bias has 6 entries, so 2 + 72 + 4 = 78
    // bytes, plus 8 + 8 + 20 + 8 of outside values makes 122.
    auto blockSize = [](const TiffIfd& ifd) {
        size_t size = 2 + 12 * ifd.entries.size() + 4;
        for (const TiffEntry& e : ifd.entries)
            if (e.data.size() > 4) size += (e.data.size() + 1) & ~size_t{1};
        return size + ifd.strip.size();
    };
    std::vector<size_t> offsets;
    // The header written below takes 8 bytes, so the first directory starts there.
    size_t at = 8;
    for (const TiffIfd& ifd : ifds) {
        offsets.push_back(at);
        at += (blockSize(ifd) + 1) & ~size_t{1};
    }
    std::string out = "II" + Le({uint16_t{42}}) + Le({uint32_t{8}});
    for (size_t i = 0; i < ifds.size(); ++i) {
        TiffIfd& ifd = ifds[i];
        // File position of the first outside value, right behind the directory's fixed part.
        size_t extra = offsets[i] + 2 + 12 * ifd.entries.size() + 4;
        std::string external;
        // Sums the outside values with the same rounding to even sizes as blockSize and the
        // writing loop; if the three differ, the strip offset and later directories point to the
        // wrong place.
        const size_t stripAt = extra + [&] {
            size_t n = 0;
            for (const TiffEntry& e : ifd.entries)
                if (e.data.size() > 4) n += (e.data.size() + 1) & ~size_t{1};
            return n;
        }();
        out += Le({static_cast<uint16_t>(ifd.entries.size())});
        for (TiffEntry& e : ifd.entries) {
            // Both kinds of placeholder must be replaced before the entry is written out below.
            if (e.tag == 273 && !ifd.strip.empty()) e.data = Le({static_cast<uint32_t>(stripAt)});
            if (e.ifdRef >= 0) e.data = Le({static_cast<uint32_t>(offsets[e.ifdRef])});
            out += Le({e.tag, e.type}) + Le({e.count});
            if (e.data.size() <= 4) {
                // A value of up to four bytes sits in the entry itself, at the front of the field
                // with zeros behind it.
                out += e.data + std::string(4 - e.data.size(), '\0');
            } else {
                // A longer value leaves only its file position in the entry; external.size() is
                // how far the earlier ones reach.
                out += Le({static_cast<uint32_t>(extra + external.size())});
                external += e.data;
                if (external.size() & 1) external.push_back('\0');
            }
        }
        // No next directory: the others are found through IfdRef entries, not by walking a chain.
        out += Le({uint32_t{0}});
        out += external + ifd.strip;
        // Pads up to the even offset computed for the next directory; the last one keeps its
        // length.
        out.resize(i + 1 < offsets.size() ? offsets[i + 1] : out.size(), '\0');
    }
    return out;
}

constexpr int kRawWidth = kSyntheticDngWidth, kRawHeight = kSyntheticDngHeight;
constexpr int kThumbWidth = kSyntheticDngPreviewWidth, kThumbHeight = kSyntheticDngPreviewHeight;

// A smooth coloured scene sampled through an RGGB colour filter, 12-bit.
uint16_t SceneSample(int x, int y)
{
    // Even rows run red, green and odd rows green, blue. The largest samples are 2780 for red at x
    // = 62, 2750 for blue at y = 47 and 2680 for green, so all stay below the 4095 declared in the
    // raw directory.
    const bool red = (y % 2 == 0) && (x % 2 == 0);
    const bool blue = (y % 2 == 1) && (x % 2 == 1);
    if (red) return static_cast<uint16_t>(300 + x * 40);
    if (blue) return static_cast<uint16_t>(400 + y * 50);
    return static_cast<uint16_t>(500 + (x + y) * 20);
}

}  // namespace

std::string MakeSyntheticDng(const SyntheticDngOptions& options)
{
    TiffIfd preview;
    // There are 192 pixels, so i fits a byte: red climbs from 0 to 191 while blue falls from 255
    // to 64.
    for (int i = 0; i < kThumbWidth * kThumbHeight; ++i) {
        preview.strip.push_back(static_cast<char>(i));
        preview.strip.push_back(static_cast<char>(100));
        preview.strip.push_back(static_cast<char>(255 - i));
    }
    // The references 1 and 2 are the places of raw and exif in the BuildTiff calls below. The
    // strip's offset and size are left out because BuildTiff adds them.
    preview.entries = {
        Long(254, {1}), Long(256, {kThumbWidth}), Long(257, {kThumbHeight}), Short(258, {8, 8, 8}),
        Short(259, {1}), Short(262, {2}), Ascii(271, "Brevant"), Ascii(272, "Test Camera"),
        Short(274, {1}), Short(277, {3}), Long(278, {kThumbHeight}), Short(284, {1}),
        Ascii(306, "2021:06:15 14:30:05"), IfdRef(330, 1), IfdRef(34665, 2),
        Bytes(50706, {1, 4, 0, 0}), Bytes(50707, {1, 1, 0, 0}), Ascii(50708, "Brevant Test Camera"),
        // XYZ to camera: the camera sees sRGB primaries.
        Rationals(50721, {32406, 10000, -15372, 10000, -4986, 10000, -9689, 10000, 18758, 10000,
                          415, 10000, 557, 10000, -2040, 10000, 10570, 10000},
                  true),
        Rationals(50728, {1, 2, 1, 1, 7, 10}), Short(50778, {21}),
    };
    TiffIfd raw;
    // Each 12-bit sample takes two whole bytes, unpacked, which makes a strip of 64 * 48 * 2 =
    // 6144 bytes.
    for (int y = 0; y < kRawHeight; ++y)
        for (int x = 0; x < kRawWidth; ++x) raw.strip += Le({SceneSample(x, y)});
    raw.entries = {
        Long(254, {0}), Long(256, {kRawWidth}), Long(257, {kRawHeight}), Short(258, {16}),
        Short(259, {1}), Short(262, {32803}), Short(277, {1}), Long(278, {kRawHeight}),
        Short(284, {1}), Short(33421, {2, 2}), Bytes(33422, {0, 1, 1, 2}), Short(50714, {0}),
        Short(50717, {4095}),
    };
    TiffIfd exif;
    exif.entries = {
        Rationals(33434, {1, 250}), Rationals(33437, {28, 10}), Short(34855, {200}),
        Ascii(36867, "2021:06:15 14:30:05"), Short(37385, {1}), Rationals(37386, {50, 1}),
    };
    // Stored as the signed rational -7/10; BuildTiff sorts it in among the entries above.
    if (options.exposureBias) exif.entries.push_back(Rationals(37380, {-7, 10}, true));
    if (!options.gps) return BuildTiff({preview, raw, exif});
    // Index 3 exists only when gps is passed as the fourth directory, so the reference is added
    // only on this path.
    preview.entries.push_back(IfdRef(34853, 3));
    TiffIfd gps;
    gps.entries = {
        Bytes(0, {2, 2, 0, 0}), Ascii(1, "S"), Rationals(2, {48, 1, 51, 1, 3000, 100}), Ascii(3, "E"),
        Rationals(4, {2, 1, 17, 1, 4000, 100}), Bytes(5, {1}), Rationals(6, {35, 1}),
    };
    return BuildTiff({preview, raw, exif, gps});
}
