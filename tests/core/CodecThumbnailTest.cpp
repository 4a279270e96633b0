// Thumbnail rules per file type, the codec layer's resampling against
// Pillow, black-border trim, fitting, the HSL pixel conversions, image lists.
#include "core/ImageCodec.h"
#include "core/ImageList.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

void Gradient(ImageBGRA8& image, int32_t w, int32_t h)
{
    ASSERT_EQ(CreateImageBGRA8(image, w, h), 1);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            image.Row(y)[x] = Pixel8{static_cast<uint8_t>(x * 255 / w), static_cast<uint8_t>(y * 255 / h),
                                     static_cast<uint8_t>((x + y) % 256), 255};
        }
    }
}

// Smooth ramps: point-sampling and area-covering box filters agree on them
// to a level.
void Ramp(ImageBGRA8& image, int32_t w, int32_t h)
{
    ASSERT_EQ(CreateImageBGRA8(image, w, h), 1);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            image.Row(y)[x] = Pixel8{static_cast<uint8_t>(x * 255 / w), static_cast<uint8_t>(y * 255 / h),
                                     static_cast<uint8_t>((x + 2 * y) * 255 / (w + 2 * h)), 255};
        }
    }
}

void Fill(ImageBGRA8& image, int32_t w, int32_t h, Pixel8 p)
{
    ASSERT_EQ(CreateImageBGRA8(image, w, h), 1);
    for (int64_t i = 0; i < image.pixelCount; ++i) image.Pixels()[i] = p;
}

// Pillow's resize of the same file (BOX when shrinking, BILINEAR when
// enlarging) as RGB bytes.
std::string PillowResize(const std::string& path, int w, int h, const char* filter)
{
    const std::string out = path + ".ref";
    const std::string command = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                "Image.open(sys.argv[1]).convert('RGB').resize((" +
                                std::to_string(w) + "," + std::to_string(h) + "), Image." + filter +
                                ").save(sys.argv[2], 'PPM')\" '" + path + "' '" + out + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(out, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string ppm = s.str();
    // P6 header: three fields and a newline after the maximum value.
    size_t pos = 0;
    for (int fields = 0; fields < 4; ++fields) pos = ppm.find_first_of(" \n", pos) + 1;
    return ppm.substr(pos);
}

int MaxDifference(const ImageBGRA8& image, const std::string& rgb)
{
    if (rgb.size() != static_cast<size_t>(image.pixelCount) * 3) return 999;
    int worst = 0;
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        const Pixel8 p = image.Pixels()[i];
        const auto* q = reinterpret_cast<const uint8_t*>(rgb.data()) + i * 3;
        worst = std::max({worst, std::abs(p.r - q[0]), std::abs(p.g - q[1]), std::abs(p.b - q[2])});
    }
    return worst;
}

}  // namespace

TEST(CodecThumbnail, SizesByFileType)
{
    TempDir dir;
    ScopedImage<ImageBGRA8> small, large, tall;
    Gradient(*small, 150, 100);
    Gradient(*large, 400, 300);
    Gradient(*tall, 300, 400);
    struct Case {
        const char* name;
        const ImageBGRA8* picture;
        int side;
        int result, width, height;
    } cases[] = {
        // The platform path never enlarges; the TGA path always fits.
        {"small.png", small.get(), 200, 1, 150, 100},
        {"small.tga", small.get(), 200, 1, 200, 133},
        {"large.png", large.get(), 200, 1, 200, 150},
        {"large.bmp", large.get(), 200, 1, 200, 150},
        {"large.gif", large.get(), 64, 1, 64, 48},
        {"tall.tif", tall.get(), 120, 1, 90, 120},
        {"tall.tga", tall.get(), 100, 1, 75, 100},
        {"edge.png", small.get(), 150, 1, 150, 100},  // a side equal to the request is fitted
        {"small.pcx", small.get(), 200, 0, 0, 0},     // no platform decoder for PCX
        {"zero.png", small.get(), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SaveImageFile(*c.picture, dir.File(c.name), 0), 1);
        ScopedImage<ImageBGRA8> thumb;
        EXPECT_EQ(LoadPhotoThumbnail(c.side, dir.File(c.name), *thumb, 1), c.result);
        EXPECT_EQ(thumb->width, c.width);
        EXPECT_EQ(thumb->height, c.height);
    }
    ScopedImage<ImageBGRA8> thumb;
    EXPECT_EQ(LoadPhotoThumbnail(200, dir.File("missing.png"), *thumb, 1), 0);
    EXPECT_EQ(LoadPhotoThumbnail(200, std::u16string(u"/nowhere/x.webp"), *thumb, 0), 0);
}

TEST(CodecThumbnail, ResamplingMatchesPillow)
{
    TempDir dir;
    ScopedImage<ImageBGRA8> picture;
    Ramp(*picture, 401, 257);
    ASSERT_EQ(SaveImageFile(*picture, dir.File("big.png"), 0), 1);
    ScopedImage<ImageBGRA8> thumb;
    ASSERT_EQ(LoadPhotoThumbnail(200, dir.File("big.png"), *thumb, 0), 1);
    ASSERT_EQ(thumb->width, 200);
    ASSERT_EQ(thumb->height, 128);
    EXPECT_LE(MaxDifference(*thumb, PillowResize(dir.File("big.png"), 200, 128, "BOX")), 2);

    ScopedImage<ImageBGRA8> smallPicture;
    Ramp(*smallPicture, 50, 31);
    ASSERT_EQ(SaveImageFile(*smallPicture, dir.File("small.tga"), 0), 1);
    ASSERT_EQ(SaveImageFile(*smallPicture, dir.File("small.png"), 0), 1);
    ASSERT_EQ(LoadPhotoThumbnail(120, dir.File("small.tga"), *thumb, 0), 1);
    ASSERT_EQ(thumb->width, 120);
    ASSERT_EQ(thumb->height, 74);
    EXPECT_LE(MaxDifference(*thumb, PillowResize(dir.File("small.png"), 120, 74, "BILINEAR")), 2);
}

TEST(CodecThumbnail, TrimBlackBorders)
{
    // No black probe pixel: the picture and its block stay.
    ScopedImage<ImageBGRA8> grey;
    Fill(*grey, 160, 120, Pixel8{90, 90, 90, 255});
    uint8_t* block = grey->data;
    TrimBlackBorders(*grey);
    EXPECT_EQ(grey->data, block);
    EXPECT_EQ(grey->width, 160);

    // Black at every probe: at most a quarter goes from each side.
    ScopedImage<ImageBGRA8> black;
    Fill(*black, 160, 120, Pixel8{0, 0, 0, 255});
    TrimBlackBorders(*black);
    EXPECT_EQ(black->width, 81);   // columns 40..120
    EXPECT_EQ(black->height, 61);  // rows 30..90

    // Letterbox bars of 15 rows; only the probed green and red bytes count.
    ScopedImage<ImageBGRA8> letterbox;
    Fill(*letterbox, 160, 120, Pixel8{0, 0, 0, 255});
    for (int32_t y = 15; y < 105; ++y) {
        for (int32_t x = 0; x < 160; ++x) letterbox->Row(y)[x] = Pixel8{0, static_cast<uint8_t>(y), 50, 255};
    }
    letterbox->Row(0)[10].g = 200;  // off the probe columns: still a black row
    TrimBlackBorders(*letterbox);
    EXPECT_EQ(letterbox->width, 160);
    ASSERT_EQ(letterbox->height, 90);
    EXPECT_EQ(letterbox->Row(0)[0].g, 15);

    // An embedded thumbnail with bars, fitted to 200: result 2.
    ScopedImage<ImageBGRA8> embedded, out;
    Fill(*embedded, 160, 120, Pixel8{0, 0, 0, 255});
    for (int32_t y = 15; y < 105; ++y) {
        for (int32_t x = 0; x < 160; ++x) embedded->Row(y)[x] = Pixel8{70, 80, 90, 255};
    }
    EXPECT_EQ(FinishEmbeddedThumbnail(*embedded, 200, *out), kThumbFromExif);
    EXPECT_EQ(out->width, 200);
    EXPECT_EQ(out->height, 112);
    EXPECT_EQ(out->Row(0)[0].r, 90);
}

TEST(CodecThumbnail, FitThumbnailAveragesAndEnlarges)
{
    ScopedImage<ImageBGRA8> four, out;
    ASSERT_EQ(CreateImageBGRA8(*four, 4, 4), 1);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) four->Row(y)[x] = Pixel8{static_cast<uint8_t>(x * 10 + y), 0, 0, 255};
    }
    ASSERT_EQ(FitThumbnail(*four, *out, 2), 1);
    ASSERT_EQ(out->width, 2);
    EXPECT_EQ(out->Row(0)[0].b, (0 + 10 + 1 + 11) / 4);
    EXPECT_EQ(out->Row(1)[1].b, (22 + 32 + 23 + 33) / 4);
    ASSERT_EQ(FitThumbnail(*four, *out, 9), 1);
    EXPECT_EQ(out->width, 9);
    EXPECT_EQ(out->height, 9);
}

TEST(CodecThumbnail, HslKnownValuesAndRoundTrip)
{
    struct Case {
        uint8_t b, g, r, l, s, h;
    } cases[] = {
        {0, 0, 255, 128, 255, 0},    {0, 255, 0, 128, 255, 85},  {255, 0, 0, 128, 255, 170},
        {100, 100, 100, 100, 0, 170}, {255, 255, 255, 255, 0, 170}, {0, 0, 0, 0, 0, 170},
        {0, 128, 255, 128, 255, 21},
    };
    for (const Case& c : cases) {
        uint8_t p[3] = {c.b, c.g, c.r};
        RgbToHslPixel8(p);
        EXPECT_EQ(p[0], c.l) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(p[1], c.s);
        EXPECT_EQ(p[2], c.h);
    }
    uint8_t white[3] = {255, 0, 99};  // L 255, S 0: grey at full level
    HslToRgbPixel8(white);
    EXPECT_EQ(white[0], 255);
    EXPECT_EQ(white[2], 255);
    int worst = 0;
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 15) {
            for (int b = 0; b < 256; b += 15) {
                uint8_t p[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)};
                RgbToHslPixel8(p);
                HslToRgbPixel8(p);
                worst = std::max({worst, std::abs(p[0] - b), std::abs(p[1] - g), std::abs(p[2] - r)});
            }
        }
    }
    // The forward hue counts 42 a sixth of the circle (252 in all), the way
    // back 255 for the circle, and both truncate: a round trip drifts a few
    // levels, never more.
    EXPECT_LE(worst, 12);
}

TEST(CodecImageList, FramesListsAndResizing)
{
    TempDir dir;
    ScopedImage<ImageBGRA8> strip;
    ASSERT_EQ(CreateImageBGRA8(*strip, 100, 8), 1);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 100; ++x) strip->Row(y)[x] = Pixel8{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 255};
    }
    ASSERT_EQ(SaveImageFile(*strip, dir.File("strip.png"), 1), 1);

    ImageList frames;
    ASSERT_EQ(LoadImageFrames(dir.File("strip.png"), frames, 30), 1);
    ASSERT_EQ(frames.Count(), 3);  // the last 10 columns are dropped
    EXPECT_EQ(frames[2].width, 30);
    EXPECT_EQ(frames[2].height, 8);
    EXPECT_EQ(frames[2].Row(5)[0].b, 60);
    EXPECT_EQ(frames[1].Row(7)[29].b, 59);
    EXPECT_EQ(frames[1].Row(7)[29].g, 7);
    // Only into an empty list; no frames of width 0.
    EXPECT_EQ(LoadImageFrames(dir.File("strip.png"), frames, 30), 0);
    ImageList none;
    EXPECT_EQ(LoadImageFrames(dir.File("strip.png"), none, 0), 0);
    EXPECT_EQ(LoadImageFrames(dir.File("strip.png"), none, 101), 1);
    EXPECT_EQ(none.Count(), 0);

    // Frame lists append to what the list holds.
    ASSERT_EQ(LoadImageFrameList(frames, dir.File("strip.png"), 50), 1);
    ASSERT_EQ(frames.Count(), 5);
    EXPECT_EQ(frames[4].Row(0)[0].b, 50);
    EXPECT_EQ(LoadImageFrameList(frames, dir.File("missing.png"), 50), 0);
    EXPECT_EQ(frames.Count(), 5);

    ASSERT_EQ(LoadImageIntoList(frames, dir.File("strip.png")), 1);
    ASSERT_EQ(AppendImageCopy(frames, *strip), 1);
    EXPECT_EQ(frames.Count(), 7);
    EXPECT_EQ(LoadImageIntoList(frames, dir.File("missing.png")), 0);

    // Resize only first..end-1: 50 x 8 to width 25 gives 25 x 4, a box average.
    ASSERT_EQ(ResizeImageListToWidth(frames, 25, 3, 5), 1);
    EXPECT_EQ(frames[2].width, 30);
    EXPECT_EQ(frames[3].width, 25);
    EXPECT_EQ(frames[3].height, 4);
    EXPECT_EQ(frames[4].Row(0)[0].b, (50 + 51 + 50 + 51) / 4);
    EXPECT_EQ(frames[4].Row(0)[0].g, (0 + 0 + 1 + 1) / 4);

    ClearImageList(frames);
    EXPECT_EQ(frames.Count(), 0);
    auto owned = std::make_unique<ImageList>();
    ASSERT_EQ(AppendImageCopy(*owned, *strip), 1);
    DestroyImageList(owned);
    EXPECT_EQ(owned, nullptr);
}
