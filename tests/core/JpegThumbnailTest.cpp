// JPEG photos through the codec's dispatch: whole pictures, scaled and
// DC-only thumbnails, and the embedded EXIF thumbnail of big photos (put into
// the file by exiftool).
#include "core/ImageCodec.h"
#include "core/JpegCodec.h"

#include "platform/File.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Blue left half, yellow right half, so a fitted thumbnail can be checked.
std::string WriteHalves(const std::string& path, int32_t width, int32_t height)
{
    ScopedImage<ImageBGRA8> image;
    EXPECT_EQ(CreateImageBGRA8(*image, width, height), 1);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image->Row(y)[x] = x < width / 2 ? Pixel8{200, 40, 20, 255} : Pixel8{30, 210, 220, 255};
    EXPECT_EQ(SaveImageAsJpeg(*image, path, nullptr, 90), 1);
    return path;
}

// 160 x 120, green, with black bars of 16 rows at the top and bottom (on
// block edges, so the bars stay exactly black).
std::string WriteBarredThumbnail(const std::string& path)
{
    ScopedImage<ImageBGRA8> image;
    EXPECT_EQ(CreateImageBGRA8(*image, 160, 120), 1);
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x)
            image->Row(y)[x] = y < 16 || y >= 104 ? Pixel8{0, 0, 0, 255} : Pixel8{60, 180, 90, 255};
    EXPECT_EQ(SaveImageAsJpeg(*image, path, nullptr, 195), 1);
    return path;
}

// Alpha is left out, and the tolerance holds for each colour channel by itself, not for their sum.
// JPEG is lossy, so callers allow 8 steps for a picture encoded once and 12 to 16 where it was
// also scaled or encoded again.
bool NearlyEqual(Pixel8 a, Pixel8 b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

}  // namespace

TEST(JpegThumbnail, SizesAndPathsByPhotoSize)
{
    TempDir dir;
    struct Case {
        const char* name;
        int32_t width, height;
        int side;
        int allowScaled;
        int result;
        int32_t thumbWidth, thumbHeight;
    };
    // The long side becomes the requested side and the short side follows in proportion: 803 x 100
    // / 1000 = 80.3 is expected as 80, and 200 x 200 / 300 = 133.3 as 133.
    const Case cases[] = {
        {"DC-only, 1000 >= 8 x 100", 1000, 803, 100, 1, 1, 100, 80},
        {"decoded whole, both below 8 x 200", 1000, 800, 200, 1, 1, 200, 160},
        {"platform thumbnail of a small photo", 300, 200, 200, 0, 1, 200, 133},
        {"big photo without EXIF thumbnail falls back to DC-only", 2000, 1200, 200, 0, 1, 200, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteHalves(dir.File("photo.jpg"), c.width, c.height);
        ScopedImage<ImageBGRA8> thumb;
        ASSERT_EQ(LoadPhotoThumbnail(c.side, path, *thumb, c.allowScaled), c.result);
        EXPECT_EQ(thumb->width, c.thumbWidth);
        EXPECT_EQ(thumb->height, c.thumbHeight);
        const int32_t y = thumb->height / 2;
        // Column 2 and the third column from the right lie far from the seam at half width, so
        // scaling cannot mix blue and yellow in the sampled pixels. Swapped or mirrored halves
        // would fail here.
        EXPECT_TRUE(NearlyEqual(thumb->Row(y)[2], Pixel8{200, 40, 20, 255}, 12));
        EXPECT_TRUE(NearlyEqual(thumb->Row(y)[thumb->width - 3], Pixel8{30, 210, 220, 255}, 12));
    }
}

TEST(JpegThumbnail, BigPhotoUsesTrimmedEmbeddedThumbnail)
{
    TempDir dir;
    // The photo is blue and yellow and the thumbnail green, so the colour of the result shows
    // which of the two it came from.
    const std::string path = WriteHalves(dir.File("big.jpg"), 2000, 1200);
    const std::string thumbPath = WriteBarredThumbnail(dir.File("thumb.jpg"));
    // The single quotes keep the shell from taking the < as a redirection; exiftool itself reads
    // the tag's value from that file. A missing exiftool gives a nonzero status and ends the test
    // here.
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumbPath + "' " + path +
                           " >/dev/null 2>&1").c_str()),
              0);
    ScopedImage<ImageBGRA8> thumb;
    ASSERT_EQ(LoadPhotoThumbnail(200, path, *thumb, 0), kThumbFromExif);
    // 160 x 88 after the bars are cut, fitted to 200 on the long side.
    EXPECT_EQ(thumb->width, 200);
    // 88 x 200 / 160 = 110; with the bars still in place it would be 120 x 200 / 160 = 150. Row 0
    // would then be black instead of green.
    EXPECT_EQ(thumb->height, 110);
    EXPECT_TRUE(NearlyEqual(thumb->Row(0)[100], Pixel8{60, 180, 90, 255}, 16));

    // Small sides keep the whole-photo paths.
    ASSERT_EQ(LoadPhotoThumbnail(100, path, *thumb, 0), kThumbDone);
    EXPECT_EQ(thumb->width, 100);
}

TEST(JpegThumbnail, WholePictureAndSaveThroughTheCodec)
{
    TempDir dir;
    const std::string path = WriteHalves(dir.File("p.jpeg"), 64, 40);
    ScopedImage<ImageBGRA8> photo, loaded;
    ASSERT_EQ(LoadPhotoImage(*photo, path), 1);
    ASSERT_EQ(LoadImageFile(path, *loaded), 1);
    EXPECT_EQ(photo->width, 64);
    EXPECT_EQ(loaded->height, 40);
    EXPECT_TRUE(NearlyEqual(photo->Row(20)[5], Pixel8{200, 40, 20, 255}, 8));

    ASSERT_EQ(SaveImageFile(*photo, dir.File("copy.JPG"), 0), 1);
    ScopedImage<ImageBGRA8> copy;
    ASSERT_EQ(LoadPhotoImage(*copy, dir.File("copy.JPG")), 1);
    // These pixels have been through JPEG twice, in WriteHalves and in the save above, hence 12
    // here against 8 for the first load.
    EXPECT_TRUE(NearlyEqual(copy->Row(20)[60], Pixel8{30, 210, 220, 255}, 12));

    // The bytes open like a JPEG, with the start-of-image marker, but no picture data follows, so
    // the failure has to come from decoding.
    WriteBytes(dir.File("bad.jpg"), "\xFF\xD8\xFF\xE0 not really");
    EXPECT_EQ(LoadPhotoImage(*copy, dir.File("bad.jpg")), 0);
    EXPECT_EQ(LoadPhotoThumbnail(100, dir.File("bad.jpg"), *copy, 1), 0);
    EXPECT_EQ(LoadPhotoThumbnail(100, dir.File("bad.jpg"), *copy, 0), 0);
    // The width is still that of copy.JPG: three failed loads must leave the caller's image as it
    // was.
    EXPECT_EQ(copy->width, 64);
}
