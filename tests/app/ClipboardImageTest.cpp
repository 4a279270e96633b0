// The clipboard bitmap reader: blocks built byte by byte and by Pillow, read
// upright with their alpha rules, and damaged or hostile headers that give
// no image (checked under the sanitizers).
#include "app/ClipboardImage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// A header of headerSize bytes (40 or 124) and the given fields; rows follow.
std::vector<uint8_t> Header(uint32_t headerSize, int32_t w, int32_t h, uint16_t bits, uint32_t compression)
{
    std::vector<uint8_t> v(headerSize, 0);
    Put32(v, 0, headerSize);
    Put32(v, 4, static_cast<uint32_t>(w));
    Put32(v, 8, static_cast<uint32_t>(h));
    v[12] = 1;
    v[14] = static_cast<uint8_t>(bits);
    v[15] = static_cast<uint8_t>(bits >> 8);
    Put32(v, 16, compression);
    return v;
}

// Rows of 32-bit pixels: pixel (x, y) of the stored order is B = x, G = y, R = 9, A = alpha(x, y).
template <typename Alpha>
void AppendRows32(std::vector<uint8_t>& v, int32_t w, int32_t h, Alpha alpha)
{
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            v.insert(v.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 9, alpha(x, y)});
        }
    }
}

DibParse Parse(const std::vector<uint8_t>& v, ImageBGRA8& image)
{
    return ParseDibBlock(v.data(), v.size(), image);
}

}  // namespace

TEST(ClipboardImage, Pillows24BitBitmapWithRowPaddingReadsAsItsSource)
{
    // A 3 x 2 BMP written by Pillow (rows padded to 12 bytes), its 14-byte
    // file header removed; the source pixels printed beside it.
    const char* script =
        "import io, sys; from PIL import Image\n"
        "im = Image.new('RGB', (3, 2))\n"
        "im.putdata([(10, 20, 30), (40, 50, 60), (70, 80, 90), (100, 110, 120), (130, 140, 150), (160, 170, 180)])\n"
        "b = io.BytesIO(); im.save(b, 'BMP'); sys.stdout.buffer.write(b.getvalue()[14:])\n";
    const std::string line = std::string("/usr/bin/python3 -c \"") + script + "\"";
    std::vector<uint8_t> dib;
    FILE* pipe = ::popen(line.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int c = 0;
    while ((c = std::fgetc(pipe)) != EOF) dib.push_back(static_cast<uint8_t>(c));
    ::pclose(pipe);
    ASSERT_EQ(dib.size(), 40u + 2 * 12);
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(Parse(dib, *image), DibParse::kImage);
    ASSERT_EQ(image->width, 3);
    ASSERT_EQ(image->height, 2);
    const Pixel8 first = image->Row(0)[0], last = image->Row(1)[2];
    EXPECT_EQ(first.r, 10);
    EXPECT_EQ(first.g, 20);
    EXPECT_EQ(first.b, 30);
    EXPECT_EQ(first.a, 255);
    EXPECT_EQ(last.r, 160);
    EXPECT_EQ(last.b, 180);
}

TEST(ClipboardImage, AlphaRulesAndRowOrder)
{
    ScopedImage<ImageBGRA8> image;
    // Bottom-up, alpha all 0: opaque, the first stored row is the last row.
    std::vector<uint8_t> v = Header(40, 4, 3, 32, 0);
    AppendRows32(v, 4, 3, [](int32_t, int32_t) { return uint8_t{0}; });
    ASSERT_EQ(Parse(v, *image), DibParse::kImage);
    EXPECT_EQ(image->Row(2)[1].g, 0);
    EXPECT_EQ(image->Row(0)[1].g, 2);
    EXPECT_EQ(image->Row(0)[3].b, 3);
    EXPECT_EQ(image->Row(1)[0].a, 255);
    // Varying alpha is kept.
    v = Header(40, 4, 3, 32, 0);
    AppendRows32(v, 4, 3, [](int32_t x, int32_t) { return static_cast<uint8_t>(x * 50); });
    ASSERT_EQ(Parse(v, *image), DibParse::kImage);
    EXPECT_EQ(image->Row(0)[0].a, 0);
    EXPECT_EQ(image->Row(0)[3].a, 150);
    // Top-down (negative height), in both header versions: upright.
    for (uint32_t headerSize : {40u, 124u}) {
        v = Header(headerSize, 4, -3, 32, 0);
        AppendRows32(v, 4, 3, [](int32_t, int32_t) { return uint8_t{7}; });
        ASSERT_EQ(Parse(v, *image), DibParse::kImage) << headerSize;
        EXPECT_EQ(image->Row(0)[1].g, 0);
        EXPECT_EQ(image->Row(2)[1].g, 2);
        EXPECT_EQ(image->Row(2)[1].a, 255);  // constant alpha 7: opaque
    }
    // Bit fields after a 40-byte header: three masks, then the rows; opaque.
    v = Header(40, 2, 1, 32, 3);
    v.insert(v.end(), 12, 0xEE);
    AppendRows32(v, 2, 1, [](int32_t x, int32_t) { return static_cast<uint8_t>(x); });
    ASSERT_EQ(Parse(v, *image), DibParse::kImage);
    EXPECT_EQ(image->Row(0)[1].b, 1);
    EXPECT_EQ(image->Row(0)[1].r, 9);
    EXPECT_EQ(image->Row(0)[0].a, 255);
}

TEST(ClipboardImage, OtherBitCountsAreUnsupportedAndBadBlocksGiveNothing)
{
    ScopedImage<ImageBGRA8> image;
    for (uint16_t bits : {1, 8, 16}) {
        std::vector<uint8_t> v = Header(40, 2, 2, bits, 0);
        v.resize(v.size() + 64);
        EXPECT_EQ(Parse(v, *image), DibParse::kUnsupported) << bits;
    }
    struct Bad {
        const char* what;
        std::vector<uint8_t> block;
    };
    std::vector<Bad> cases;
    auto with = [](std::vector<uint8_t> v, size_t extra) {
        v.resize(v.size() + extra);
        return v;
    };
    cases.push_back({"shorter than a header", std::vector<uint8_t>(39, 0)});
    cases.push_back({"zero width", with(Header(40, 0, 2, 32, 0), 64)});
    cases.push_back({"zero height", with(Header(40, 2, 0, 32, 0), 64)});
    cases.push_back({"truncated rows", with(Header(40, 4, 4, 32, 0), 4 * 4 * 4 - 1)});
    cases.push_back({"truncated 24-bit padding", with(Header(40, 3, 2, 24, 0), 12 + 9)});
    std::vector<uint8_t> huge = with(Header(40, 2, 2, 32, 0), 16);
    Put32(huge, 0, 0xFFFFFFF0u);
    cases.push_back({"header size past the block", huge});
    std::vector<uint8_t> tiny = with(Header(40, 2, 2, 32, 0), 16);
    Put32(tiny, 0, 12);
    cases.push_back({"header size below 40", tiny});
    cases.push_back({"width 0x40000000", with(Header(40, 0x40000000, 1, 32, 0), 64)});
    cases.push_back({"height INT_MIN", with(Header(40, 1, INT_MIN, 32, 0), 64)});
    cases.push_back({"side over the cap", with(Header(40, 20001, 1, 24, 0), 20001 * 3 + 3)});
    cases.push_back({"compressed rows", with(Header(124, 2, 2, 32, 4), 64)});
    cases.push_back({"bit fields without their masks", with(Header(40, 2, 1, 32, 3), 8)});
    for (const Bad& bad : cases) {
        EXPECT_EQ(ParseDibBlock(bad.block.data(), bad.block.size(), *image), DibParse::kNoImage) << bad.what;
    }
    EXPECT_EQ(ParseDibBlock(nullptr, 0, *image), DibParse::kNoImage);
}
