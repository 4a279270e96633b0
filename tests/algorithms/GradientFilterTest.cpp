#include "algorithms/FilmAdjust.h"
#include "algorithms/GradientFilter.h"
#include "algorithms/ToneMaker.h"
#include "AlgorithmTestSupport.h"
#include "ColourTestImages.h"
#include "support/RunPython.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

GradientParams Block(int32_t mode, double exposure, int32_t strength, int32_t angle, int32_t start, int32_t end)
{
    return GradientParams{48, 0, mode, exposure, {0, 0, 65535, 65535}, {65535, 0, 0, 65535},
                          strength, angle, start, end};
}

int RunGradient(const GradientParams& block, ImageBGRA16& src, ImageBGRA16& dst)
{
    CGradientFilter filter;
    filter.SetImages(&src, &dst, &block);
    return filter.Run();
}

// The first render of a block, made the way the filter makes it.
void FirstRender(const GradientParams& block, ImageBGRA16& src, ImageBGRA16& out)
{
    if (block.mode != 0) {
        FilmAdjustParams film{28, 0, static_cast<int32_t>((block.exposure - 1) * 10), 0, 0, 0, 0, 0};
        CAFilmAdjust render;
        render.SetImages(&src, &out, &film);
        ASSERT_EQ(render.Run(), 1);
    } else {
        ToneMakerParams tone{48, 0, 33, 33, 34, 0, 50, block.from, block.from, block.from};
        CToneMaker render;
        render.SetImages(&src, &out, &tone);
        ASSERT_EQ(render.Run(), 1);
    }
}

}  // namespace

TEST(GradientFilter, TransitionAtTheEndShowsOnlyTheFirstRender)
{
    // Start = end = 100: the weight is 0 everywhere, so the output is the
    // first render mixed with the source by the strength.
    for (int32_t mode : {0, 1}) {
        const GradientParams block = Block(mode, 0.5, 60, 33, 100, 100);
        ScopedImage<ImageBGRA16> src, dst, first;
        FillSmooth(*src, 64, 40);
        ASSERT_EQ(RunGradient(block, *src, *dst), 1);
        FirstRender(block, *src, *first);
        for (int64_t i = 0; i < src->pixelCount; ++i) {
            const uint16_t* s = &src->Pixels()[i].b;
            const uint16_t* a = &first->Pixels()[i].b;
            const uint16_t* o = &dst->Pixels()[i].b;
            for (int c = 0; c < 3; ++c) ASSERT_EQ(o[c], (s[c] * 40 + a[c] * 60) / 100) << mode << " " << i;
            ASSERT_EQ(o[3], s[3]);
        }
    }
}

TEST(GradientFilter, ExposureOffsetMinusOneLeavesTheSecondEndNeutral)
{
    // Start = end = 0 shows the second render wherever v > 0 (everywhere at
    // angle 0), and an offset of -1 makes that render the source itself.
    ScopedImage<ImageBGRA16> src, dst;
    FillSmooth(*src, 50, 30);
    ASSERT_EQ(RunGradient(Block(1, -1.0, 100, 0, 0, 0), *src, *dst), 1);
    EXPECT_TRUE(SamePixels(*src, *dst));
}

TEST(GradientFilter, AngleZeroRunsFromTopToBottom)
{
    // Full transition over a grey picture with exposure ends: the top rows
    // lean to the darker first render, the bottom rows to the brighter one.
    ScopedImage<ImageBGRA16> src, dst;
    FillColour(*src, 30, 200, Pixel16{20000, 20000, 20000, 65535});
    ASSERT_EQ(RunGradient(Block(1, 0.0, 100, 0, 0, 100), *src, *dst), 1);
    EXPECT_LT(dst->Row(0)[15].g, 20000);
    EXPECT_GT(dst->Row(199)[15].g, 20000);
    for (int32_t y = 1; y < 200; ++y) ASSERT_GE(dst->Row(y)[15].g, dst->Row(y - 1)[15].g) << y;
    // Each row is uniform at angle 0.
    for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(dst->Row(120)[x].g, dst->Row(120)[0].g);
}

TEST(GradientFilter, SplitRunsMatchTheWholeImageAndInPlace)
{
    const GradientParams block = Block(0, 0.0, 70, 135, 20, 70);
    ScopedImage<ImageBGRA16> src, none, eight;
    FillSmooth(*src, 1200, 800);
    ASSERT_EQ(RunGradient(block, *src, *none), 1);
    ScopedAlgorithmThread thread(8);
    ASSERT_EQ(RunGradient(block, *src, *eight), 1);
    EXPECT_TRUE(SamePixels(*none, *eight));
    ASSERT_EQ(RunGradient(block, *src, *src), 1);
    EXPECT_TRUE(SamePixels(*none, *src));
}

TEST(GradientFilter, DamagedBlocksAreRefused)
{
    const GradientParams cases[] = {Block(1, 1.5, 50, 0, 0, 100), Block(1, 0.0, 150, 0, 0, 100),
                                    Block(0, 0.0, 50, 0, -5, 100)};
    for (const GradientParams& block : cases) {
        ScopedImage<ImageBGRA16> src, dst;
        FillPattern(*src, 8, 8);
        EXPECT_EQ(RunGradient(block, *src, *dst), 0);
    }
}

// The blend written again from its description in Python: reads "w h angle
// start end strength", then per pixel the B, G, R of the source, the first
// render and the second render; prints B, G, R of every output pixel.
static const char* kReferenceBlend = R"PY(
import sys, math
v = [int(x) for x in sys.stdin.read().split()]
w, h, angle, start, end, f = v[:6]
px = v[6:]
R = math.sqrt((h / 2) ** 2 + (w / 2) ** 2)
th = angle * 3.14159265359 / 180
c, s = math.cos(th), math.sin(th)
out = []
for y in range(h):
    t = max(-1.0, min(1.0, (y - h / 2) / R))
    for x in range(w):
        u = max(-1.0, min(1.0, (x - w / 2) / R))
        pos = int((t * c + u * s + 1) * 500)
        pos = max(0, min(1000, pos))
        if pos > 10 * end: wt = 255
        elif pos > 10 * start: wt = (pos - 10 * start) * 255 // (10 * end - 10 * start)
        else: wt = 0
        i = (y * w + x) * 9
        for ch in range(3):
            S, A, B = px[i + ch], px[i + 3 + ch], px[i + 6 + ch]
            o = (wt * B + (255 - wt) * A) // 255
            out.append(str((S * (100 - f) + o * f) // 100))
print(" ".join(out))
)PY";

TEST(GradientFilter, BlendMatchesAnIndependentReference)
{
    for (int32_t angle : {0, 37, 200, 300}) {
        GradientParams block = Block(0, 0.0, 70, angle, 15, 60);
        ScopedImage<ImageBGRA16> src, dst, first, second;
        FillSmooth(*src, 23, 17);
        ASSERT_EQ(RunGradient(block, *src, *dst), 1);
        FirstRender(block, *src, *first);
        block.from = block.to;
        FirstRender(block, *src, *second);
        std::ostringstream input;
        input << 23 << ' ' << 17 << ' ' << angle << " 15 60 70";
        for (int64_t i = 0; i < src->pixelCount; ++i) {
            for (const ImageBGRA16* image : {src.get(), first.get(), second.get()}) {
                const Pixel16& p = image->Pixels()[i];
                input << ' ' << p.b << ' ' << p.g << ' ' << p.r;
            }
        }
        bool ok = false;
        const std::string expected = RunPython(kReferenceBlend, input.str(), ok);
        ASSERT_TRUE(ok);
        std::ostringstream got;
        for (int64_t i = 0; i < dst->pixelCount; ++i) {
            const Pixel16& p = dst->Pixels()[i];
            got << (i ? " " : "") << p.b << ' ' << p.g << ' ' << p.r;
        }
        EXPECT_EQ(got.str() + "\n", expected) << angle;
    }
}
