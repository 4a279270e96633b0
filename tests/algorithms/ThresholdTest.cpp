#include "algorithms/Threshold.h"
#include "AlgorithmTestSupport.h"
#include "ColourTestImages.h"
#include "support/RunPython.h"
#include "core/ColorConvert.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

ThresholdParams Block(int32_t method, int32_t threshold, int32_t transition, int32_t area = 5)
{
    return ThresholdParams{20, 0, method, threshold, transition, area};
}

int RunThreshold(const ThresholdParams& block, ImageBGRA16& src, ImageBGRA16& dst)
{
    CThreshold t;
    t.SetImages(&src, &dst, &block);
    return t.Run();
}

// A grey pixel of a given luma ((3R + 6G + B) / 10 of equal channels is v).
Pixel16 Grey(uint16_t v) { return Pixel16{v, v, v, 4321}; }

}  // namespace

TEST(Threshold, FixedRules)
{
    struct Case {
        const char* name;
        int32_t threshold, transition;
        uint16_t luma, out;
    };
    const Case cases[] = {
        {"just below 50%", 50, 0, 32766, 0},
        {"50% is 32767", 50, 0, 32767, 65535},
        {"100% blackens all but white", 100, 0, 65534, 0},
        {"100% keeps white", 100, 0, 65535, 65535},
        {"0% whitens black", 0, 0, 0, 65535},
        {"transition middle", 50, 10, 32767, 32767},  // (200 x 65535) / 400
        {"transition low end", 50, 10, 32566, 0},
        {"transition high end", 50, 10, 32967, 65535},
    };
    for (const Case& c : cases) {
        ScopedImage<ImageBGRA16> src, dst;
        FillColour(*src, 3, 2, Grey(c.luma));
        ASSERT_EQ(RunThreshold(Block(0, c.threshold, c.transition), *src, *dst), 1) << c.name;
        EXPECT_EQ(dst->Pixels()[5].r, c.out) << c.name;
        EXPECT_EQ(dst->Pixels()[5].g, c.out) << c.name;
        EXPECT_EQ(dst->Pixels()[5].a, 4321) << c.name;
    }
}

TEST(Threshold, AdaptiveWidensAFlatRange)
{
    // a = b = 20000 widens to 5000..50000, so the level is 18500: all white.
    ScopedImage<ImageBGRA16> src, dst;
    FillColour(*src, 160, 120, Grey(20000));
    ASSERT_EQ(RunThreshold(Block(1, 30, 0), *src, *dst), 1);
    for (int64_t i = 0; i < dst->pixelCount; ++i) ASSERT_EQ(dst->Pixels()[i].r, 65535) << i;
    // At 40% the level is 23000: all black.
    ASSERT_EQ(RunThreshold(Block(1, 40, 0), *src, *dst), 1);
    for (int64_t i = 0; i < dst->pixelCount; ++i) ASSERT_EQ(dst->Pixels()[i].r, 0) << i;
}

TEST(Threshold, AdaptiveOnExtremeAspectRatios)
{
    // 100 x 1000 / 5 would give a side of 0: it is held at 1.
    for (auto [w, h] : {std::pair{1000, 5}, std::pair{5, 1000}, std::pair{1, 1}}) {
        ScopedImage<ImageBGRA16> src, dst;
        FillColour(*src, w, h, Grey(20000));
        ASSERT_EQ(RunThreshold(Block(1, 30, 0), *src, *dst), 1) << w << "x" << h;
        EXPECT_EQ(dst->Pixels()[0].r, 65535);
    }
}

TEST(Threshold, DiffusionGivesBlackAndWhiteOfTheRightShare)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillColour(*src, 64, 64, Grey(16384));
    ASSERT_EQ(RunThreshold(Block(2, 0, 0), *src, *dst), 1);
    int64_t white = 0;
    for (int64_t i = 0; i < dst->pixelCount; ++i) {
        const Pixel16& p = dst->Pixels()[i];
        ASSERT_TRUE(p.r == 0 || p.r == 65535) << i;
        ASSERT_TRUE(p.r == p.g && p.g == p.b) << i;
        ASSERT_EQ(p.a, 4321) << i;
        white += p.r == 65535;
    }
    // A quarter of full white, give or take the random shares.
    EXPECT_NEAR(static_cast<double>(white) / dst->pixelCount, 0.25, 0.05);
}

TEST(Threshold, HalftoneKeepsBlackAndWhite)
{
    for (uint16_t v : {uint16_t{0}, uint16_t{65535}}) {
        ScopedImage<ImageBGRA16> src, dst;
        FillColour(*src, 30, 22, Grey(v));  // cells cut at the right and bottom
        ASSERT_EQ(RunThreshold(Block(3, 0, 0), *src, *dst), 1);
        for (int64_t i = 0; i < dst->pixelCount; ++i) ASSERT_EQ(dst->Pixels()[i].r, v) << i;
    }
    // Mid grey (sRGB 128, level 8): half of each cell's matrix entries are
    // above the level.
    ScopedImage<ImageBGRA16> src, dst;
    FillColour(*src, 4, 4, Grey(SrgbDecodeTable[128]));
    ASSERT_EQ(RunThreshold(Block(3, 0, 0), *src, *dst), 1);
    int white = 0;
    for (int64_t i = 0; i < 16; ++i) white += dst->Pixels()[i].r == 65535;
    EXPECT_EQ(white, 8);
    EXPECT_EQ(dst->Row(1)[2].r, 65535);  // matrix entry 1
    EXPECT_EQ(dst->Row(3)[0].r, 0);      // matrix entry 16
}

TEST(Threshold, OtherMethodsCopyAndDamagedBlocksFail)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 17, 9, 3);
    ASSERT_EQ(RunThreshold(Block(7, 50, 0), *src, *dst), 1);
    EXPECT_TRUE(SamePixels(*src, *dst));
    ScopedImage<ImageBGRA16> untouched;
    EXPECT_EQ(RunThreshold(Block(0, 101, 0), *src, *untouched), 0);
    EXPECT_EQ(RunThreshold(Block(1, 50, 0, -1), *src, *untouched), 0);
    EXPECT_FALSE(untouched->HasPixels());
}

// The halftone written again from its description in Python: cell means of
// the luma through the encode table, error diffusion over the cells, the
// 4 x 4 matrix. Reads "w h", the encode table's 65536 entries, then the
// luma of every pixel; prints 0 or 1 a pixel.
static const char* kReferenceHalftone = R"PY(
import sys
v = [int(x) for x in sys.stdin.read().split()]
w, h = v[0], v[1]
enc = v[2:2 + 65536]
luma = v[2 + 65536:]
cw, ch = (w + 3) // 4, (h + 3) // 4
cells = [[0] * cw for _ in range(ch)]
for cy in range(ch):
    for cx in range(cw):
        s = n = 0
        for y in range(4 * cy, min(4 * cy + 4, h)):
            for x in range(4 * cx, min(4 * cx + 4, w)):
                s += luma[y * w + x]; n += 1
        cells[cy][cx] = enc[s // n]
def add(cx, cy, d):
    if cx < cw and cy < ch:
        cells[cy][cx] = max(0, min(255, cells[cy][cx] + d))
for cy in range(ch):
    for cx in range(cw):
        e = cells[cy][cx]
        f = e // 15
        g = e - 15 * f
        cells[cy][cx] = f
        add(cx + 1, cy, g * 40 // 100)
        add(cx, cy + 1, g * 40 // 100)
        add(cx + 1, cy + 1, g * 20 // 100)
m = [[13, 9, 5, 14], [8, 4, 1, 10], [12, 3, 2, 6], [16, 7, 11, 15]]
out = []
for y in range(h):
    for x in range(w):
        out.append("0" if cells[y // 4][x // 4] < m[y % 4][x % 4] else "1")
print(" ".join(out))
)PY";

TEST(Threshold, HalftoneMatchesAnIndependentReference)
{
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 27, 18, 11);  // cells cut at the right and bottom
    ASSERT_EQ(RunThreshold(Block(3, 0, 0), *src, *dst), 1);
    std::ostringstream input;
    input << src->width << ' ' << src->height;
    for (uint8_t e : SrgbEncodeTable) input << ' ' << int{e};
    for (int64_t i = 0; i < src->pixelCount; ++i) {
        const Pixel16& p = src->Pixels()[i];
        input << ' ' << (3 * p.r + 6 * p.g + p.b) / 10;
    }
    bool ok = false;
    const std::string expected = RunPython(kReferenceHalftone, input.str(), ok);
    ASSERT_TRUE(ok);
    std::ostringstream got;
    for (int64_t i = 0; i < dst->pixelCount; ++i) got << (i ? " " : "") << (dst->Pixels()[i].r == 65535 ? 1 : 0);
    EXPECT_EQ(got.str() + "\n", expected);
}
