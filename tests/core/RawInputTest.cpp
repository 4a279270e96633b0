// Camera raw input on a small synthetic DNG built here (an uncompressed CFA
// TIFF with the DNG tags, an RGB preview in IFD0 and an EXIF directory); the
// development is compared with the reference developer dcraw_emu.
#include "core/RawInput.h"

#include "core/PhotoInfo.h"
#include "platform/File.h"
#include "support/SyntheticDng.h"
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
constexpr int kRawWidth = kSyntheticDngWidth, kRawHeight = kSyntheticDngHeight;
constexpr int kThumbWidth = kSyntheticDngPreviewWidth, kThumbHeight = kSyntheticDngPreviewHeight;

// The defaults give a file with an exposure bias and no GPS directory; a test names only what it
// wants changed.
struct DngOptions {
    bool exposureBias = true;
    bool gps = false;
};

std::string MakeDng(const DngOptions& options = {})
{
    return MakeSyntheticDng({.exposureBias = options.exposureBias, .gps = options.gps});
}

// Reads a 16-bit RGB TIFF as written by the reference developer.
bool ReadTiff16(const std::string& path, std::vector<uint16_t>& rgb, uint32_t& width, uint32_t& height)
{
    // The outputs mean something only when the function returns true. Bit depth and sample count
    // are checked before any scanline is read, because each row is placed at width x 3 16-bit
    // values and another format would not fit that spacing. The first unreadable row ends the
    // loop, and the handle is closed on that path too.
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

// Changes the time zone of the whole process for the lifetime of the object. tzset() follows each
// change so that the C library takes up the new value of TZ.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // The old value is copied into a string first, since setenv may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        // A variable that was absent is removed again instead of being set to an empty string,
        // which is a different state.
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
    // The answer depends on the name alone; none of these files exist. Case is ignored, a dot in a
    // folder name doesn't count as an extension, and some raw extensions such as nrw and sr2 are
    // deliberately expected to give 0.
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

    // The options fix the development to compare with: camera white balance, Adobe RGB output, AHD
    // interpolation, clipped highlights, linear 16-bit samples, written as TIFF. Any change to the
    // settings behind LoadRawImage needs the same change here. The tool must be on the PATH, and
    // it puts its result next to the input with .tiff appended.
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
            // The uint16_t operands are promoted to int before the subtraction, so a negative
            // difference doesn't wrap. The largest error over all three channels is kept.
            worst = std::max({worst, std::abs(p.r - q[0]), std::abs(p.g - q[1]), std::abs(p.b - q[2])});
            brightest = std::max({brightest, p.r, p.g, p.b});
            ASSERT_EQ(p.a, 65535);
        }
    // One step of 65535 is allowed for rounding between the two developers.
    EXPECT_LE(worst, 1);
    EXPECT_GT(brightest, 1000);  // a developed picture, not an empty one
}

TEST(RawInput, ShootingDataInLocalTime)
{
    TempDir dir;
    const std::string path = dir.File("shot.DNG");
    WriteBytes(path, MakeDng());
    // POSIX counts the offset westwards, so this zone is five and a half hours ahead of UTC. A
    // reader that mixed up UTC and local time would be off by that much, for example 09:00:05
    // instead of 14:30:05. On a machine running in UTC the mistake would go unseen.
    ScopedTimeZone zone("IST-5:30");
    // ReadRawPhotoInfo takes this lock itself, so holding it here works only because the mutex is
    // recursive; with a plain mutex this thread would wait for itself.
    std::lock_guard<std::recursive_mutex> guard(RawDecoderLock());  // callers may hold it
    PhotoInfo info;
    ASSERT_EQ(ReadRawPhotoInfo(path, info), 1);
    EXPECT_EQ(info.make, u"Brevant");
    EXPECT_EQ(info.model, u"Test Camera");
    EXPECT_EQ(info.iso, 200);
    EXPECT_EQ(info.flash, 1);
    // Fractions come back over a fixed denominator of 10000 and are not reduced: 40/10000 is 0.004
    // s, or 1/250, and -7000/10000 is a bias of -0.7.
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

    // The same path is written again with a GPS directory and read into a fresh PhotoInfo, so
    // nothing can be carried over from the first read.
    WriteBytes(path, MakeDng({.exposureBias = true, .gps = true}));
    PhotoInfo located;
    ASSERT_EQ(ReadRawPhotoInfo(path, located), 1);
    EXPECT_EQ(located.gpsLatitudeRef, 'S');
    EXPECT_EQ(located.gpsLongitudeRef, 'E');
    // In EXIF a reference of 1 means below sea level; the altitude itself stays positive.
    EXPECT_EQ(located.gpsAltitudeRef, 1);
    EXPECT_EQ(located.gpsLatitude[1].numerator, 51);
    // Unlike the exposure values, the position keeps the fractions given in the file: 3000/100 is
    // 30 seconds.
    EXPECT_EQ(located.gpsLatitude[2].numerator, 3000);
    EXPECT_EQ(located.gpsLatitude[2].denominator, 100);
    EXPECT_EQ(located.gpsLongitude[0].numerator, 2);
    EXPECT_EQ(located.gpsAltitude.numerator, 35);
    EXPECT_EQ(located.gpsAltitude.denominator, 1);

    WriteBytes(path, MakeDng({.exposureBias = false}));
    PhotoInfo noBias;
    ASSERT_EQ(ReadRawPhotoInfo(path, noBias), 1);
    // A missing bias reads as 0/10000, a valid fraction that can be divided without a check,
    // unlike the 0/0 of a missing position.
    EXPECT_EQ(noBias.exposureBias.numerator, 0);
    EXPECT_EQ(noBias.exposureBias.denominator, 10000);
}

TEST(RawInput, EmbeddedBitmapThumbnail)
{
    TempDir dir;
    const std::string path = dir.File("shot.dng");
    WriteBytes(path, MakeDng());
    std::vector<uint8_t> block;
    // Starts at a value that is no valid kind, so the check below passes only if the call has set
    // it.
    int kind = -1;
    ASSERT_EQ(LoadRawThumbnail(path, block, kind), 1);
    ASSERT_EQ(kind, kRawThumbBitmap);
    // The block is a 4-byte header, width and then height as 16-bit little-endian numbers,
    // followed by three bytes for each pixel without row padding.
    ASSERT_EQ(block.size(), 4u + 3 * kThumbWidth * kThumbHeight);
    EXPECT_EQ(block[0] | (block[1] << 8), kThumbWidth);
    EXPECT_EQ(block[2] | (block[3] << 8), kThumbHeight);

    ScopedImage<ImageBGRA8> picture;
    ASSERT_EQ(RawBitmapToImage(block, *picture), 1);
    // The preview's red is the pixel index and its blue 255 minus that index, so one pixel off the
    // diagonal shows both a wrong row stride and swapped channels: row 1, column 2 of a
    // 16-pixel-wide picture is 16 + 2 = 18.
    const Pixel8 p = picture->Row(1)[2];  // pixel 18 of the preview
    EXPECT_EQ(p.r, 18);
    EXPECT_EQ(p.g, 100);
    EXPECT_EQ(p.b, 255 - 18);
    EXPECT_EQ(p.a, 255);

    block.pop_back();  // one byte short of 4 + 3 x w x h
    EXPECT_EQ(RawBitmapToImage(block, *picture), 0);
    // A refused block leaves the earlier picture in place.
    EXPECT_EQ(picture->width, kThumbWidth);
}

TEST(RawInput, DamagedAndUnsupportedFilesFail)
{
    TempDir dir;
    const std::string good = MakeDng();
    // The raw samples, two bytes per pixel, are the last thing in the file, so subtracting their
    // size gives the offset at which they start.
    const size_t rawStrip = good.size() - kRawWidth * kRawHeight * 2;
    std::string badOffsets = good;
    // The 8-byte TIFF header and the 2-byte entry count come first, so the entries begin at offset
    // 10, with 12 bytes each.
    std::memset(&badOffsets[10], 0xFF, 12 * 6);  // first six IFD0 entries point nowhere
    // What each reader answers. A file cut anywhere before the end of its raw
    // data gives nothing at all; wild IFD0 entries lose the preview they
    // described, while the raw data (in its own directory) and the EXIF still
    // read, at the raw's own size.
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        int develops, thumbnail, info;
    };
    // The file name matters as much as the bytes, since its extension decides whether a file is
    // looked at: the last case holds good data and is still refused by all three readers.
    const Case cases[] = {
        {"garbage", "g.dng", std::string(4000, 'q'), 0, 0, 0},
        {"empty", "e.nef", "", 0, 0, 0},
        {"cut in the directory", "c.dng", good.substr(0, 60), 0, 0, 0},
        {"cut at the raw data", "a.dng", good.substr(0, rawStrip), 0, 0, 0},
        {"cut in the raw data", "r.dng", good.substr(0, rawStrip + 100), 0, 0, 0},
        {"wild directory entries", "w.dng", badOffsets, 1, 0, 1},
        {"good data, extension not used", "photo.nrw", good, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.file);
        WriteBytes(path, c.bytes);
        ScopedImage<ImageBGRA16> image;
        // A 2x2 image is put in beforehand, so that a failed load can be told apart from one that
        // cleared or resized its output.
        ASSERT_EQ(CreateImageBGRA16(*image, 2, 2), 1);
        EXPECT_EQ(LoadRawImage(path, *image), c.develops);
        EXPECT_EQ(image->width, c.develops ? kRawWidth : 2);  // left as it was on failure
        EXPECT_EQ(image->height, c.develops ? kRawHeight : 2);
        std::vector<uint8_t> block;
        int kind = 0;
        EXPECT_EQ(LoadRawThumbnail(path, block, kind), c.thumbnail);
        EXPECT_EQ(block.empty(), c.thumbnail == 0);
        PhotoInfo info;
        EXPECT_EQ(ReadRawPhotoInfo(path, info), c.info);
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
    // The lock has to be tried from a second thread, because a recursive mutex would let the
    // thread that holds it straight through.
    std::thread worker([&] {
        PhotoInfo info;
        ReadRawPhotoInfo(path, info);
        done = true;
    });
    // Gives a reader that ignored the lock time to finish and set done, which the next check would
    // catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    // Has to come before join(): the worker can't finish while this thread holds the lock.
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
    // The size shows where the picture came from: the embedded preview is used, not a development
    // of the raw data.
    ASSERT_EQ(LoadRawPhotoImage(path, *photo), 1);
    EXPECT_EQ(photo->width, kThumbWidth);
    EXPECT_EQ(photo->height, kThumbHeight);
    ASSERT_EQ(LoadRawPhotoThumbnail(64, path, *thumb), 1);
    // The longer side is brought to the requested 64, enlarging the small preview, and the 4:3
    // shape is kept.
    EXPECT_EQ(thumb->width, 64);
    EXPECT_EQ(thumb->height, 48);
    // Green is 100 all over the preview, so scaling must leave it at 100 wherever it is sampled.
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
    // Everything before the raw samples: header, directories, their values and the preview. Only
    // these bytes are changed.
    const size_t directoryBytes = good.size() - kRawWidth * kRawHeight * 2;
    // 30 rounds keep a normal run short; the environment variable allows a longer one.
    const int rounds = std::getenv("BREVANT_FUZZ_ROUNDS") ? std::atoi(std::getenv("BREVANT_FUZZ_ROUNDS")) : 30;
    uint32_t seed = 11;
    // A fixed seed makes each run repeat the same changes, so a failing round number can be
    // reproduced. The low 8 bits are dropped because they repeat quickly in a generator of this
    // kind. The first call gives 3548745448 >> 8 = 13862286, and 1 + 13862286 % 4 makes three
    // changes in round 0.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    const std::string path = dir.File("m.dng");
    for (int round = 0; round < rounds; ++round) {
        std::string bytes = good;
        for (int k = 1 + static_cast<int>(next() % 4); k > 0; --k) {
            // Offsets start at 8, which leaves the TIFF header whole so that the file still gets
            // as far as its directories.
            const size_t at = 8 + next() % (directoryBytes - 8);
            // About a third of the changes write 0xFF, which turns counts and offsets into very
            // large ones more often than evenly random bytes would.
            bytes[at] = static_cast<char>(next() % 3 == 0 ? 0xFF : next() & 255);
        }
        WriteBytes(path, bytes);
        ScopedImage<ImageBGRA16> image;
        ScopedImage<ImageBGRA8> thumb;
        PhotoInfo info;
        // The directories decide what is read, never the size of what comes out.
        if (LoadRawImage(path, *image)) {
            // A load may succeed or fail here, but a success must give a non-empty image no larger
            // than the real raw size.
            EXPECT_TRUE(image->width > 0 && image->width <= kRawWidth) << round;
            EXPECT_TRUE(image->height > 0 && image->height <= kRawHeight) << round;
        }
        if (LoadRawPhotoThumbnail(100, path, *thumb)) {
            EXPECT_LE(std::max(thumb->width, thumb->height), 100) << round;
        }
        // The result is ignored on purpose; returning at all is what is tested.
        ReadRawPhotoInfo(path, info);
    }
}
