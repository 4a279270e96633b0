// Whole photos and thumbnails through the codec's dispatch: the limits that
// choose the embedded EXIF thumbnail, and camera raw files by extension.
#include "core/ImageCodec.h"

#include "core/JpegCodec.h"
#include "support/SyntheticDng.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string WriteFlatJpeg(const std::string& path, int32_t width, int32_t height, Pixel8 colour)
{
    ScopedImage<ImageBGRA8> image;
    EXPECT_EQ(CreateImageBGRA8(*image, width, height), 1);
    for (int64_t i = 0; i < image->pixelCount; ++i) image->Pixels()[i] = colour;
    EXPECT_EQ(SaveImageAsJpeg(*image, path, nullptr, 80), 1);
    return path;
}

}  // namespace

TEST(PhotoLoad, EmbeddedThumbnailOnlyForBigPhotosAndLargeSides)
{
    TempDir dir;
    // The embedded thumbnail is green, the photo blue: the colour tells which
    // one the thumbnail came from.
    const std::string embedded = WriteFlatJpeg(dir.File("embedded.jpg"), 160, 80, Pixel8{20, 200, 20, 255});
    struct Case {
        const char* name;
        int32_t width, height;
        int side;
        int result;
        int32_t thumbHeight;
    } cases[] = {
        {"2000000 pixels is not above the limit", 2000, 1000, 200, kThumbDone, 100},
        {"one column more takes the embedded one", 2001, 1000, 200, kThumbFromExif, 100},
        {"side 120 decodes the photo", 2001, 1000, 120, kThumbDone, 59},
        {"side 121 takes the embedded one", 2001, 1000, 121, kThumbFromExif, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFlatJpeg(dir.File("photo.jpg"), c.width, c.height, Pixel8{200, 60, 20, 255});
        ASSERT_EQ(std::system(("exiftool -q -overwrite_original '-ThumbnailImage<=" + embedded + "' " + path +
                               " >/dev/null 2>&1")
                                  .c_str()),
                  0);
        ScopedImage<ImageBGRA8> thumb;
        ASSERT_EQ(LoadPhotoThumbnail(c.side, path, *thumb, 0), c.result);
        EXPECT_EQ(thumb->width, c.side);
        EXPECT_EQ(thumb->height, c.thumbHeight);
        const Pixel8 p = thumb->Row(thumb->height / 2)[thumb->width / 2];
        if (c.result == kThumbFromExif) {
            EXPECT_GT(p.g, 150);
        } else {
            EXPECT_GT(p.b, 150);
        }
        // With scaled decoding allowed the embedded thumbnail is never used.
        ASSERT_EQ(LoadPhotoThumbnail(c.side, path, *thumb, 1), kThumbDone);
        EXPECT_GT(thumb->Row(thumb->height / 2)[thumb->width / 2].b, 150);
    }
}

TEST(PhotoLoad, CameraRawThroughTheDispatch)
{
    TempDir dir;
    const std::string path = dir.File("shot.DNG");
    WriteBytes(path, MakeSyntheticDng());
    ScopedImage<ImageBGRA8> photo, thumb;
    // The whole picture of a raw file is its embedded preview.
    ASSERT_EQ(LoadPhotoImage(*photo, path), 1);
    EXPECT_EQ(photo->width, kSyntheticDngPreviewWidth);
    EXPECT_EQ(photo->height, kSyntheticDngPreviewHeight);
    // The preview is fitted to the side, enlarged when smaller.
    ASSERT_EQ(LoadPhotoThumbnail(100, path, *thumb, 0), kThumbDone);
    EXPECT_EQ(thumb->width, 100);
    EXPECT_EQ(thumb->height, 75);
    ASSERT_EQ(LoadPhotoThumbnail(8, std::u16string(u"/nowhere/shot.nef"), *thumb, 1), kThumbFailed);
    EXPECT_EQ(thumb->width, 100);
}
