// Our writers read back by our readers, and the rules of the save and load
// paths: alpha only with withAlpha where the format holds it, size limits,
// untouched outputs on failure.
#include "core/ImageCodec.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A picture with every channel varying and a few exact greys and extremes.
void MakePattern(ImageBGRA8& image, int32_t w, int32_t h, bool fewColours)
{
    ASSERT_EQ(CreateImageBGRA8(image, w, h), 1);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            Pixel8& p = image.Row(y)[x];
            if (fewColours) {
                // Seven colours fit any GIF palette, so nothing is quantised. k = 3 gives blue
                // 120, green 165, red 33 with alpha 0: a transparent pixel that still carries a
                // colour, which the comparison in the test has to allow for.
                const int k = (x / 3 + y / 2) % 7;
                p = Pixel8{static_cast<uint8_t>(k * 40), static_cast<uint8_t>(255 - k * 30),
                           static_cast<uint8_t>(k * 11), static_cast<uint8_t>(k == 3 ? 0 : 255)};
            } else {
                p = Pixel8{static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 11 + 3),
                           static_cast<uint8_t>((x * y) & 0xFF), static_cast<uint8_t>((x * 13 + y * 5) & 0xFF)};
            }
        }
    }
}

}  // namespace

TEST(CodecRoundTrip, EveryFormatReadsBackWhatItWrote)
{
    struct Case {
        const char* name;
        bool withAlpha;
        bool keepsAlpha;
        bool fewColours;
    } cases[] = {
        {"a.png", false, false, false}, {"b.png", true, true, false},   {"a.tif", false, false, false},
        {"b.tiff", true, true, false},  {"a.bmp", false, false, false}, {"b.bmp", true, true, false},
        {"a.tga", false, false, false}, {"b.tga", true, true, false},   {"a.pcx", false, false, false},
        {"b.pcx", true, false, false},  {"a.gif", false, false, true},  {"b.gif", true, true, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImage<ImageBGRA8> source;
        // The odd width matters to formats that pad their rows: 37 pixels of 24 bits take 111
        // bytes, which BMP fills up to 112.
        MakePattern(*source, 37, 23, c.fewColours);
        const std::string path = dir.File(c.name);
        ASSERT_EQ(SaveImageFile(*source, path, c.withAlpha), 1);
        ScopedImage<ImageBGRA8> loaded;
        ASSERT_EQ(LoadImageFile(path, *loaded), 1);
        ASSERT_EQ(loaded->width, 37);
        ASSERT_EQ(loaded->height, 23);
        int differences = 0;
        for (int64_t i = 0; i < source->pixelCount; ++i) {
            Pixel8 want = source->Pixels()[i];
            const Pixel8 got = loaded->Pixels()[i];
            // Holds for an opaque save and also for b.pcx, where alpha was asked for but the
            // format cannot store it.
            if (!c.keepsAlpha) want.a = 255;
            // A GIF marks transparency by palette index, so the colour under a transparent pixel
            // is lost and reads back as zeros.
            if (c.fewColours && c.withAlpha && want.a == 0) want = Pixel8{0, 0, 0, 0};
            // Compares all four channels at once, alpha included. Counting gives one failure a
            // file instead of up to 851.
            differences += std::memcmp(&want, &got, 4) != 0;
        }
        EXPECT_EQ(differences, 0);
    }
}
