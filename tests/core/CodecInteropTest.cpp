// Files we write read pixel-exact by Pillow and ImageMagick, and files they
// write (every format and depth the codecs take) read pixel-exact by us. The
// independent side is tests/core/CodecInterop.py.
#include "core/ImageCodec.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the script with one command on one directory and returns what it printed. stderr is merged
// in, so a failed run explains itself in the assertion that prints the result. ok is true only
// when the pipe opened and the script exited with status 0. The shell sees both paths in single
// quotes, so they may hold spaces but no quote.
std::string RunInterop(const std::string& command, const std::string& dir, bool& ok)
{
    const std::string line = "/usr/bin/python3 '" BREVANT_SOURCE_DIR "/tests/core/CodecInterop.py' " + command +
                             " '" + dir + "' 2>&1";
    std::string out;
    FILE* pipe = ::popen(line.c_str(), "r");
    ok = pipe != nullptr;
    if (!pipe) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // Closing waits for the script and yields its exit status. The loop above has read to the end
    // of the output first, so the script is not cut off while still writing.
    ok = ::pclose(pipe) == 0;
    return out;
}

// Writes bare RGBA bytes, swapped from the picture's BGRA order, with no header; the size has to
// travel separately. Without keepAlpha each alpha is written as 255, which is what a reader
// reports for a file that holds none.
void WriteExpected(const std::string& path, const ImageBGRA8& image, bool keepAlpha)
{
    std::string bytes;
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        const Pixel8 p = image.Pixels()[i];
        bytes += static_cast<char>(p.r);
        bytes += static_cast<char>(p.g);
        bytes += static_cast<char>(p.b);
        bytes += static_cast<char>(keepAlpha ? p.a : 255);
    }
    WriteBytes(path, bytes);
}

}  // namespace

TEST(CodecInterop, FilesOfOtherWritersReadPixelExact)
{
    TempDir dir;
    bool ok = false;
    const std::string listing = RunInterop("write", dir.Path(), ok);
    ASSERT_TRUE(ok) << listing;
    std::istringstream lines(listing);
    std::string name;
    int w = 0, h = 0, cases = 0;
    // Stops at the first line that is not a name and two numbers. Stray script output could
    // therefore end the loop early, which the count after it catches.
    while (lines >> name >> w >> h) {
        SCOPED_TRACE(name);
        ++cases;
        ScopedImage<ImageBGRA8> image;
        ASSERT_EQ(LoadImageFile(dir.File(name), *image), 1);
        ASSERT_EQ(image->width, w);
        ASSERT_EQ(image->height, h);
        const std::string want = ReadBytes(dir.File(name + ".rgba"));
        // Must hold before the loop below, which indexes four bytes a pixel into want without a
        // check. The cast comes first so that the product is computed as size_t, not int.
        ASSERT_EQ(want.size(), static_cast<size_t>(w) * h * 4);
        int different = 0;
        std::string first;
        for (int64_t i = 0; i < image->pixelCount; ++i) {
            const Pixel8 p = image->Pixels()[i];
            const auto* q = reinterpret_cast<const uint8_t*>(want.data()) + i * 4;
            if (p.r != q[0] || p.g != q[1] || p.b != q[2] || p.a != q[3]) {
                // Only the first differing pixel is described while the count goes on, so a
                // damaged file gives one message instead of thousands.
                if (different++ == 0) {
                    first = "pixel " + std::to_string(i) + ": got " + std::to_string(p.r) + "," +
                            std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a) +
                            " want " + std::to_string(q[0]) + "," + std::to_string(q[1]) + "," +
                            std::to_string(q[2]) + "," + std::to_string(q[3]);
                }
            }
        }
        EXPECT_EQ(different, 0) << first;
    }
    // Without this floor a listing that is empty or cut short would pass with nothing compared.
    EXPECT_GE(cases, 40);
}

TEST(CodecInterop, OurFilesReadPixelExactByOthers)
{
    struct Case {
        const char* name;
        bool withAlpha;
        bool keepsAlpha;
    } cases[] = {
        {"ours.png", false, false}, {"ours_alpha.png", true, true}, {"ours.tif", false, false},
        {"ours_alpha.tif", true, true}, {"ours.bmp", false, false}, {"ours_alpha.bmp", true, true},
        {"ours.tga", false, false}, {"ours_alpha.tga", true, true}, {"ours.pcx", false, false},
        {"ours_alpha.pcx", true, false}, {"ours.gif", false, false}, {"ours_alpha.gif", true, true},
    };
    TempDir dir;
    std::string list;
    // withAlpha is what the save asks for, keepsAlpha what the file can hold. They differ for
    // ours_alpha.pcx: alpha is requested, yet the expected pixels are opaque.
    for (const Case& c : cases) {
        const std::string name = c.name;
        const bool gif = name.ends_with(".gif");
        ScopedImage<ImageBGRA8> image;
        ASSERT_EQ(CreateImageBGRA8(*image, 31, 19), 1);
        for (int32_t y = 0; y < 19; ++y) {
            for (int32_t x = 0; x < 31; ++x) {
                Pixel8& p = image->Row(y)[x];
                if (gif) {
                    // At most 256 colours keep a GIF exact; alpha is all or nothing.
                    const int k = (x / 4 + y / 3) % 9;
                    // k runs from 0 to 8, so no channel overflows: k = 8 gives 240, 40 and 57. At
                    // x = 16, y = 0 it is 4, the one transparent colour, stored as all zeros
                    // because a transparent GIF pixel keeps no colour of its own.
                    p = k == 4 ? Pixel8{0, 0, 0, 0}
                               : Pixel8{static_cast<uint8_t>(k * 30), static_cast<uint8_t>(200 - k * 20),
                                        static_cast<uint8_t>(k * 7 + 1), 255};
                } else {
                    // Colour channels may wrap (y = 18, x = 30 gives 264, stored as 8), but alpha
                    // stays between 147 and 255, so it varies without reaching zero.
                    p = Pixel8{static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 13 + x),
                               static_cast<uint8_t>((x * y * 5) & 255), static_cast<uint8_t>(255 - x * 3 - y)};
                }
            }
        }
        // Turns the transparent pixels into opaque black, so the opaque GIF does not depend on how
        // the writer treats alpha 0.
        if (gif && !c.withAlpha) {
            for (int64_t i = 0; i < image->pixelCount; ++i) image->Pixels()[i].a = 255;
        }
        ASSERT_EQ(SaveImageFile(*image, dir.File(name), c.withAlpha), 1) << name;
        WriteExpected(dir.File(name + ".rgba"), *image, c.keepsAlpha);
        list += name + " 31 19\n";
    }
    WriteBytes(dir.File("list.txt"), list);
    bool ok = false;
    const std::string report = RunInterop("check", dir.Path(), ok);
    ASSERT_TRUE(ok) << report;
    std::istringstream lines(report);
    std::string name, tool;
    int different = 0, checks = 0;
    while (lines >> name >> tool >> different) {
        ++checks;
        EXPECT_EQ(different, 0) << name << " read by " << tool;
    }
    // Two tools read each of the 12 files, so 24 lines are due; a reader that skipped a file fails
    // here instead of going unnoticed.
    EXPECT_EQ(checks, static_cast<int>(std::size(cases)) * 2) << report;
}

TEST(CodecInterop, QuantisedGifIsCloseAndReadAlikeByPillow)
{
    // More than 256 colours go through median cut: Pillow must read exactly
    // the palette picture we read, and that picture stays near the source.
    TempDir dir;
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(CreateImageBGRA8(*image, 64, 48), 1);
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            // The left 8 of 64 columns are transparent. The other 56 x 48 pixels all differ in
            // blue or green, giving 2688 colours, far beyond a GIF palette.
            image->Row(y)[x] = Pixel8{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5),
                                      static_cast<uint8_t>((x + y) * 2), static_cast<uint8_t>(x < 8 ? 0 : 255)};
        }
    }
    ASSERT_EQ(SaveImageFile(*image, dir.File("many.gif"), 1), 1);
    ScopedImage<ImageBGRA8> loaded;
    ASSERT_EQ(LoadImageFile(dir.File("many.gif"), *loaded), 1);
    long error = 0;
    for (int64_t i = 0; i < image->pixelCount; ++i) {
        const Pixel8 a = image->Pixels()[i];
        const Pixel8 b = loaded->Pixels()[i];
        ASSERT_EQ(b.a, a.a) << i;  // transparency is exact
        // Transparent pixels are left out because their colour is not kept, which is why the mean
        // below divides by 56 columns, not 64.
        if (a.a) error += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
    // Mean level error of the colour pixels: a misplaced index costs tens.
    EXPECT_LT(error / (56 * 48 * 3), 10);
    // The expected pixels are those we loaded, not the source: quantising has changed the colours,
    // and the question here is whether the other readers see the same file as we do.
    WriteExpected(dir.File("many.gif.rgba"), *loaded, true);
    WriteBytes(dir.File("list.txt"), "many.gif 64 48\n");
    bool ok = false;
    const std::string report = RunInterop("check", dir.Path(), ok);
    ASSERT_TRUE(ok) << report;
    EXPECT_NE(report.find("many.gif pillow 0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("many.gif magick 0\n"), std::string::npos) << report;
}
