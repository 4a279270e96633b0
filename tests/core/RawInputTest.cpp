// Camera raw input on a small synthetic DNG built here (an uncompressed CFA
// TIFF with the DNG tags, an RGB preview in IFD0 and an EXIF directory); the
// development is compared with the reference developer dcraw_emu.
#include "core/RawInput.h"

#include "core/PhotoInfo.h"
#include "platform/File.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// A little-endian TIFF writer for fixtures: IFD 0 is the main directory;
// other directories are reached through entries that point at them.
struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::string data;  // the values, little-endian
    int ifdRef = -1;   // the value is the offset of this directory
};

struct TiffIfd {
    std::vector<TiffEntry> entries;
    std::string strip;  // image data; StripOffsets/StripByteCounts are added
};

template <class T>
std::string Le(std::initializer_list<T> values)
{
    std::string out;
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
    return {tag, 2, static_cast<uint32_t>(text.size() + 1), text + std::string(1, '\0')};
}
TiffEntry Rationals(uint16_t tag, std::initializer_list<int32_t> pairs, bool isSigned = false)
{
    std::string data;
    for (int32_t v : pairs) data += Le({static_cast<uint32_t>(v)});
    return {tag, static_cast<uint16_t>(isSigned ? 10 : 5), static_cast<uint32_t>(pairs.size() / 2), data};
}
TiffEntry IfdRef(uint16_t tag, int ifd) { return {tag, 4, 1, std::string(4, '\0'), ifd}; }

std::string BuildTiff(std::vector<TiffIfd> ifds)
{
    for (TiffIfd& ifd : ifds) {
        if (!ifd.strip.empty()) {
            ifd.entries.push_back(Long(273, {0}));
            ifd.entries.push_back(Long(279, {static_cast<uint32_t>(ifd.strip.size())}));
        }
        std::sort(ifd.entries.begin(), ifd.entries.end(),
                  [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    }
    auto blockSize = [](const TiffIfd& ifd) {
        size_t size = 2 + 12 * ifd.entries.size() + 4;
        for (const TiffEntry& e : ifd.entries)
            if (e.data.size() > 4) size += (e.data.size() + 1) & ~size_t{1};
        return size + ifd.strip.size();
    };
    std::vector<size_t> offsets;
    size_t at = 8;
    for (const TiffIfd& ifd : ifds) {
        offsets.push_back(at);
        at += (blockSize(ifd) + 1) & ~size_t{1};
    }
    std::string out = "II" + Le({uint16_t{42}}) + Le({uint32_t{8}});
    for (size_t i = 0; i < ifds.size(); ++i) {
        TiffIfd& ifd = ifds[i];
        size_t extra = offsets[i] + 2 + 12 * ifd.entries.size() + 4;
        std::string external;
        const size_t stripAt = extra + [&] {
            size_t n = 0;
            for (const TiffEntry& e : ifd.entries)
                if (e.data.size() > 4) n += (e.data.size() + 1) & ~size_t{1};
            return n;
        }();
        out += Le({static_cast<uint16_t>(ifd.entries.size())});
        for (TiffEntry& e : ifd.entries) {
            if (e.tag == 273 && !ifd.strip.empty()) e.data = Le({static_cast<uint32_t>(stripAt)});
            if (e.ifdRef >= 0) e.data = Le({static_cast<uint32_t>(offsets[e.ifdRef])});
            out += Le({e.tag, e.type}) + Le({e.count});
            if (e.data.size() <= 4) {
                out += e.data + std::string(4 - e.data.size(), '\0');
            } else {
                out += Le({static_cast<uint32_t>(extra + external.size())});
                external += e.data;
                if (external.size() & 1) external.push_back('\0');
            }
        }
        out += Le({uint32_t{0}});
        out += external + ifd.strip;
        out.resize(i + 1 < offsets.size() ? offsets[i + 1] : out.size(), '\0');
    }
    return out;
}

constexpr int kRawWidth = 64, kRawHeight = 48, kThumbWidth = 16, kThumbHeight = 12;

// A smooth coloured scene sampled through an RGGB colour filter, 12-bit.
uint16_t SceneSample(int x, int y)
{
    const bool red = (y % 2 == 0) && (x % 2 == 0);
    const bool blue = (y % 2 == 1) && (x % 2 == 1);
    if (red) return static_cast<uint16_t>(300 + x * 40);
    if (blue) return static_cast<uint16_t>(400 + y * 50);
    return static_cast<uint16_t>(500 + (x + y) * 20);
}

struct DngOptions {
    bool exposureBias = true;
    bool gps = false;
};

std::string MakeDng(const DngOptions& options = {})
{
    TiffIfd preview;
    for (int i = 0; i < kThumbWidth * kThumbHeight; ++i) {
        preview.strip.push_back(static_cast<char>(i));
        preview.strip.push_back(static_cast<char>(100));
        preview.strip.push_back(static_cast<char>(255 - i));
    }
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
    if (options.exposureBias) exif.entries.push_back(Rationals(37380, {-7, 10}, true));
    if (!options.gps) return BuildTiff({preview, raw, exif});
    preview.entries.push_back(IfdRef(34853, 3));
    TiffIfd gps;
    gps.entries = {
        Bytes(0, {2, 2, 0, 0}), Ascii(1, "S"), Rationals(2, {48, 1, 51, 1, 3000, 100}), Ascii(3, "E"),
        Rationals(4, {2, 1, 17, 1, 4000, 100}), Bytes(5, {1}), Rationals(6, {35, 1}),
    };
    return BuildTiff({preview, raw, exif, gps});
}

// Reads a 16-bit RGB TIFF as written by the reference developer.
bool ReadTiff16(const std::string& path, std::vector<uint16_t>& rgb, uint32_t& width, uint32_t& height)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return false;
    uint16_t bits = 0, samples = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    bool ok = bits == 16 && samples == 3;
    rgb.assign(size_t{width} * height * 3, 0);
    for (uint32_t y = 0; ok && y < height; ++y)
        ok = TIFFReadScanline(tif, rgb.data() + size_t{y} * width * 3, y) == 1;
    TIFFClose(tif);
    return ok;
}

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had) ::setenv("TZ", m_old.c_str(), 1); else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

}  // namespace

TEST(RawInput, FileNamesLibRawIsUsedFor)
{
    const std::map<std::string, int> cases = {
        {"photo.NEF", 1}, {"a/b.dng", 1}, {"x.Cr2", 1}, {"x.srw", 1}, {"photo.nrw", 0},
        {"x.rw1", 0}, {"x.ptx", 0}, {"x.sr2", 0}, {"x.bay", 0}, {"noext", 0},
        {"dir.nef/file", 0}, {"x.jpg", 0}, {"", 0},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(IsRawFileName(path), expected) << path;
}

TEST(RawInput, DevelopsLikeTheReferenceDeveloper)
{
    TempDir dir;
    const std::string path = dir.File("shot.dng");
    WriteBytes(path, MakeDng());
    ScopedImage<ImageBGRA16> image;
    ASSERT_EQ(LoadRawImage(path, *image), 1);
    ASSERT_EQ(image->width, kRawWidth);
    ASSERT_EQ(image->height, kRawHeight);

    ASSERT_EQ(std::system(("dcraw_emu -w -o 2 -q 3 -H 0 -4 -T " + path + " 2>/dev/null").c_str()), 0);
    std::vector<uint16_t> reference;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(ReadTiff16(path + ".tiff", reference, width, height));
    ASSERT_EQ(width, uint32_t{kRawWidth});
    ASSERT_EQ(height, uint32_t{kRawHeight});
    int worst = 0;
    uint16_t brightest = 0;
    for (int y = 0; y < kRawHeight; ++y)
        for (int x = 0; x < kRawWidth; ++x) {
            const Pixel16 p = image->Row(y)[x];
            const uint16_t* q = &reference[(size_t{static_cast<uint32_t>(y)} * width + x) * 3];
            worst = std::max({worst, std::abs(p.r - q[0]), std::abs(p.g - q[1]), std::abs(p.b - q[2])});
            brightest = std::max({brightest, p.r, p.g, p.b});
            ASSERT_EQ(p.a, 65535);
        }
    EXPECT_LE(worst, 1);
    EXPECT_GT(brightest, 1000);  // a developed picture, not an empty one
}

TEST(RawInput, ShootingDataInLocalTime)
{
    TempDir dir;
    const std::string path = dir.File("shot.DNG");
    WriteBytes(path, MakeDng());
    ScopedTimeZone zone("IST-5:30");
    std::lock_guard<std::recursive_mutex> guard(RawDecoderLock());  // callers may hold it
    PhotoInfo info;
    ASSERT_EQ(ReadRawPhotoInfo(path, info), 1);
    EXPECT_EQ(info.make, u"Brevant");
    EXPECT_EQ(info.model, u"Test Camera");
    EXPECT_EQ(info.iso, 200);
    EXPECT_EQ(info.flash, 1);
    EXPECT_EQ(info.exposureTime.numerator, 40);
    EXPECT_EQ(info.exposureTime.denominator, 10000);
    EXPECT_EQ(info.fNumber.numerator, 28000);
    EXPECT_EQ(info.focalLength.numerator, 500000);
    EXPECT_EQ(info.exposureBias.numerator, -7000);
    EXPECT_EQ(info.exposureBias.denominator, 10000);
    EXPECT_EQ(info.width, kRawWidth);
    EXPECT_EQ(info.height, kRawHeight);
    for (const SystemTime& date : {info.shootingDate, info.digitizedDate}) {
        EXPECT_EQ(date.year, 2021);
        EXPECT_EQ(date.month, 6);
        EXPECT_EQ(date.day, 15);
        EXPECT_EQ(date.hour, 14);
        EXPECT_EQ(date.minute, 30);
        EXPECT_EQ(date.second, 5);
    }
    // No GPS directory: the position stays as initialised.
    EXPECT_EQ(info.gpsLatitude[0].denominator, 0);
    EXPECT_EQ(info.gpsAltitude.denominator, 0);
    EXPECT_EQ(info.fileSize, 0u);

    WriteBytes(path, MakeDng({.exposureBias = true, .gps = true}));
    PhotoInfo located;
    ASSERT_EQ(ReadRawPhotoInfo(path, located), 1);
    EXPECT_EQ(located.gpsLatitudeRef, 'S');
    EXPECT_EQ(located.gpsLongitudeRef, 'E');
    EXPECT_EQ(located.gpsAltitudeRef, 1);
    EXPECT_EQ(located.gpsLatitude[1].numerator, 51);
    EXPECT_EQ(located.gpsLatitude[2].numerator, 3000);
    EXPECT_EQ(located.gpsLatitude[2].denominator, 100);
    EXPECT_EQ(located.gpsLongitude[0].numerator, 2);
    EXPECT_EQ(located.gpsAltitude.numerator, 35);
    EXPECT_EQ(located.gpsAltitude.denominator, 1);

    WriteBytes(path, MakeDng({.exposureBias = false}));
    PhotoInfo noBias;
    ASSERT_EQ(ReadRawPhotoInfo(path, noBias), 1);
    EXPECT_EQ(noBias.exposureBias.numerator, 0);
    EXPECT_EQ(noBias.exposureBias.denominator, 10000);
}

TEST(RawInput, EmbeddedBitmapThumbnail)
{
    TempDir dir;
    const std::string path = dir.File("shot.dng");
    WriteBytes(path, MakeDng());
    std::vector<uint8_t> block;
    int kind = -1;
    ASSERT_EQ(LoadRawThumbnail(path, block, kind), 1);
    ASSERT_EQ(kind, kRawThumbBitmap);
    ASSERT_EQ(block.size(), 4u + 3 * kThumbWidth * kThumbHeight);
    EXPECT_EQ(block[0] | (block[1] << 8), kThumbWidth);
    EXPECT_EQ(block[2] | (block[3] << 8), kThumbHeight);

    ScopedImage<ImageBGRA8> picture;
    ASSERT_EQ(RawBitmapToImage(block, *picture), 1);
    const Pixel8 p = picture->Row(1)[2];  // pixel 18 of the preview
    EXPECT_EQ(p.r, 18);
    EXPECT_EQ(p.g, 100);
    EXPECT_EQ(p.b, 255 - 18);
    EXPECT_EQ(p.a, 255);

    block.pop_back();  // one byte short of 4 + 3 x w x h
    EXPECT_EQ(RawBitmapToImage(block, *picture), 0);
    EXPECT_EQ(picture->width, kThumbWidth);
}

TEST(RawInput, DamagedAndUnsupportedFilesFail)
{
    TempDir dir;
    const std::string good = MakeDng();
    const size_t rawStrip = good.size() - kRawWidth * kRawHeight * 2;
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
    };
    std::string badOffsets = good;
    std::memset(&badOffsets[10], 0xFF, 12 * 6);  // first six IFD0 entries point nowhere
    const Case cases[] = {
        {"garbage", "g.dng", std::string(4000, 'q')},
        {"empty", "e.nef", ""},
        {"cut in the directory", "c.dng", good.substr(0, 60)},
        {"cut in the raw data", "r.dng", good.substr(0, rawStrip + 100)},
        {"wild directory entries", "w.dng", badOffsets},
        {"good data, extension not used", "photo.nrw", good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.file);
        WriteBytes(path, c.bytes);
        ScopedImage<ImageBGRA16> image;
        ASSERT_EQ(CreateImageBGRA16(*image, 2, 2), 1);
        const int developed = LoadRawImage(path, *image);
        if (!developed) {
            EXPECT_EQ(image->width, 2);  // left as it was
        }
        const bool refused = c.file == std::string("photo.nrw") || c.bytes.size() < 100;
        std::vector<uint8_t> block;
        int kind = 0;
        PhotoInfo info;
        if (refused) {
            EXPECT_EQ(developed, 0);
            EXPECT_EQ(LoadRawThumbnail(path, block, kind), 0);
            EXPECT_EQ(ReadRawPhotoInfo(path, info), 0);
        }
        (void)LoadRawThumbnail(path, block, kind);
    }
    ScopedImage<ImageBGRA16> image;
    EXPECT_EQ(LoadRawImage(dir.File("missing.dng"), *image), 0);
}

TEST(RawInput, DecoderWaitsForTheLock)
{
    TempDir dir;
    const std::string path = dir.File("shot.dng");
    WriteBytes(path, MakeDng());
    std::atomic<bool> done{false};
    std::unique_lock<std::recursive_mutex> held(RawDecoderLock());
    std::thread worker([&] {
        PhotoInfo info;
        ReadRawPhotoInfo(path, info);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    held.unlock();
    worker.join();
    EXPECT_TRUE(done.load());
}

TEST(RawInput, CodecTakesTheEmbeddedThumbnail)
{
    TempDir dir;
    const std::string path = dir.File("shot.dng");
    WriteBytes(path, MakeDng());
    ScopedImage<ImageBGRA8> photo, thumb;
    ASSERT_EQ(LoadRawPhotoImage(path, *photo), 1);
    EXPECT_EQ(photo->width, kThumbWidth);
    EXPECT_EQ(photo->height, kThumbHeight);
    ASSERT_EQ(LoadRawPhotoThumbnail(64, path, *thumb), 1);
    EXPECT_EQ(thumb->width, 64);
    EXPECT_EQ(thumb->height, 48);
    EXPECT_EQ(thumb->Row(20)[30].g, 100);

    WriteBytes(path, "junk");
    EXPECT_EQ(LoadRawPhotoImage(path, *photo), 0);
    EXPECT_EQ(LoadRawPhotoThumbnail(64, path, *thumb), 0);
    EXPECT_EQ(photo->width, kThumbWidth);
}

// Directory bytes of the fixture changed at random: every call answers
// without crashing.
TEST(RawInput, MutatedDirectories)
{
    TempDir dir;
    const std::string good = MakeDng({.exposureBias = true, .gps = true});
    const size_t directoryBytes = good.size() - kRawWidth * kRawHeight * 2;
    const int rounds = std::getenv("BREVANT_FUZZ_ROUNDS") ? std::atoi(std::getenv("BREVANT_FUZZ_ROUNDS")) : 30;
    uint32_t seed = 11;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    const std::string path = dir.File("m.dng");
    for (int round = 0; round < rounds; ++round) {
        std::string bytes = good;
        for (int k = 1 + static_cast<int>(next() % 4); k > 0; --k) {
            const size_t at = 8 + next() % (directoryBytes - 8);
            bytes[at] = static_cast<char>(next() % 3 == 0 ? 0xFF : next() & 255);
        }
        WriteBytes(path, bytes);
        ScopedImage<ImageBGRA16> image;
        ScopedImage<ImageBGRA8> thumb;
        PhotoInfo info;
        LoadRawImage(path, *image);
        LoadRawPhotoThumbnail(100, path, *thumb);
        ReadRawPhotoInfo(path, info);
    }
}
