// Lossless rotation against the reference transformer (jpegtran with the
// same edge trimming), with exiftool checking the metadata.
#include "core/LosslessRotate.h"

#include "core/JpegCodec.h"
#include "platform/File.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Fills the picture so that a wrong turn or mirror shows up: the first two channels grow along x
// and y at different rates and the third mixes both. For the sizes used here the first two never
// wrap, for example 69 * 3 = 207 and 49 * 5 = 245. Returns the path so that the call can stand
// inside another expression.
std::string WritePhoto(const std::string& path, int32_t width, int32_t height)
{
    ScopedImage<ImageBGRA8> image;
    EXPECT_EQ(CreateImageBGRA8(*image, width, height), 1);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image->Row(y)[x] = Pixel8{static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5),
                                      static_cast<uint8_t>((x * y) & 255), 255};
    EXPECT_EQ(SaveImageAsJpeg(*image, path, nullptr, 90), 1);
    return path;
}

bool Decode(const std::string& path, ScopedImage<ImageBGRA8>& image) { return DecodeJpegFile(path, *image) == 1; }

// The dimensions are compared first because the byte count comes from the first image alone;
// memcmp may only run once both have the same size.
bool SamePixels(const ImageBGRA8& a, const ImageBGRA8& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, static_cast<size_t>(a.byteSize)) == 0;
}

// Trailing newlines are stripped so that a value compares equal to a plain literal. A tag that is
// absent gives an empty string, which the orientation check relies on.
std::string Capture(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    char buffer[256];
    size_t got = 0;
    while (pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    if (pipe) ::pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

TEST(LosslessRotate, SamePixelsAsReferenceTransformer)
{
    TempDir dir;
    struct Case {
        const char* name;
        int32_t width, height;
        int type;
        const char* degrees;
    };
    // 64 x 48 divides evenly into blocks of 8 or 16 pixels, while 70 x 50 leaves 6 columns and 2
    // rows over, so only the last two cases depend on the edge trimming.
    const Case cases[] = {
        {"aligned 90", 64, 48, 1, "90"},     {"aligned 180", 64, 48, 2, "180"},
        {"aligned 270", 64, 48, 3, "270"},   {"partial blocks 90", 70, 50, 1, "90"},
        {"partial blocks 270", 70, 50, 3, "270"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WritePhoto(dir.File("photo.jpg"), c.width, c.height);
        // The reference has to be made before our rotation, because that one rewrites the photo in
        // place and would hand jpegtran an already turned picture.
        ASSERT_EQ(std::system(("jpegtran -rotate " + std::string(c.degrees) + " -trim -outfile " +
                               dir.File("ref.jpg") + " " + path).c_str()),
                  0);
        ASSERT_EQ(RotateJpegLossless(path, c.type), 1);
        ScopedImage<ImageBGRA8> ours, reference;
        ASSERT_TRUE(Decode(path, ours));
        ASSERT_TRUE(Decode(dir.File("ref.jpg"), reference));
        EXPECT_TRUE(SamePixels(*ours, *reference));
    }
}

TEST(LosslessRotate, DropsOrientationKeepsOtherMetadata)
{
    TempDir dir;
    const std::string path = WritePhoto(dir.File("o.jpg"), 64, 48);
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Orientation#=6 -Make=Brevant " + path).c_str()), 0);
    ASSERT_EQ(RotateJpegLossless(path, 1), 1);
    EXPECT_EQ(Capture("exiftool -s3 -Orientation " + path), "");
    EXPECT_EQ(Capture("exiftool -s3 -Make " + path), "Brevant");
    // Each tag is printed on its own line, so 64 x 48 after a quarter turn reads 48, newline, 64.
    EXPECT_EQ(Capture("exiftool -s3 -ImageWidth -ImageHeight " + path), "48\n64");
}

TEST(LosslessRotate, TwoQuarterTurnsAreOneHalfTurn)
{
    TempDir dir;
    const std::string twice = WritePhoto(dir.File("twice.jpg"), 64, 48);
    const std::string once = WritePhoto(dir.File("once.jpg"), 64, 48);
    // Both sides of 64 x 48 are whole blocks, so no turn trims anything and the two paths can end
    // in identical pixels.
    ASSERT_EQ(RotateJpegLossless(twice, 1), 1);
    ASSERT_EQ(RotateJpegLossless(twice, 1), 1);
    ASSERT_EQ(RotateJpegLossless(once, 2), 1);
    ScopedImage<ImageBGRA8> a, b;
    ASSERT_TRUE(Decode(twice, a));
    ASSERT_TRUE(Decode(once, b));
    EXPECT_TRUE(SamePixels(*a, *b));
}

TEST(LosslessRotate, FailuresLeaveTheFile)
{
    TempDir dir;
    const std::string good = WritePhoto(dir.File("g.jpg"), 32, 32);
    std::string before;
    ASSERT_EQ(platform::ReadWholeFile(good, before), 1);
    // 0 and 4 lie just outside the accepted types 1 to 3.
    EXPECT_EQ(RotateJpegLossless(good, 0), 0);
    EXPECT_EQ(RotateJpegLossless(good, 4), 0);
    EXPECT_EQ(RotateJpegLossless(dir.File("missing.jpg"), 1), 0);

    // Three kinds of unusable input: bytes that are no JPEG, the first third of a real one, and an
    // empty file.
    for (const std::string& bytes : {std::string(200, 'x'), before.substr(0, before.size() / 3), std::string()}) {
        const std::string bad = dir.File("bad.jpg");
        WriteBytes(bad, bytes);
        EXPECT_EQ(RotateJpegLossless(bad, 1), 0);
        std::string after;
        platform::ReadWholeFile(bad, after);
        EXPECT_EQ(after, bytes);
    }
    std::string after;
    ASSERT_EQ(platform::ReadWholeFile(good, after), 1);
    // Comparing bytes instead of pixels also catches a refused call that rewrote the file with the
    // same picture.
    EXPECT_EQ(after, before);
}
