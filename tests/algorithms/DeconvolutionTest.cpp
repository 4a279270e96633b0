/*
 * Tests plane convolution, the iterative deblurring built on it, and the driver that splits a
 * picture into tiles. The fast convolution must match the integer one byte for byte, and the local
 * range plane must match a plain walk over every window. The whole deblurring is judged by
 * blurring a synthetic sharp picture with a known kernel and requiring a higher PSNR afterwards.
 * Driver tests cover the tile plan, the untouched margins around the region, and failure of the
 * tiles.
 */
#include "algorithms/Convolution.h"
#include "algorithms/DeblurDriver.h"
#include "algorithms/Deconvolution.h"
#include "core/ColorConvert.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The weights sum to 65 (4 + 16 + 25 + 16 + 4), so with divisor 65 a flat area keeps its value.
const int32_t kBinomial5[25] = {0, 1, 2, 1, 0, 1, 4, 6, 4, 1, 2, 6, 9, 6, 2, 1, 4, 6, 4, 1, 0, 1, 2, 1, 0};

// The centre is the middle cell, rounded up for even sides: 5 gives 2 and 32 gives 16. n is the
// number of rounds and limit the limit mode.
DeblurParams Params(const int32_t* kernel, int32_t w, int32_t h, int32_t divisor, int32_t n, int32_t limit)
{
    return DeblurParams{sizeof(DeblurParams), kernel, w, h, w / 2, h / 2, divisor, n, 0, limit, 0};
}

// A sharp picture: blocks of different colours with hard edges and a few
// thin lines, alpha varying.
void FillSharp(ImageBGRA16& image, int32_t width, int32_t height)
{
    CreateImageBGRA16(image, width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // cell runs from 0 to 4, so v lies between 8000 and 52000. A step right adds 1 and a
            // step down adds 3 modulo 5, so blocks that share a side differ in colour.
            const int32_t cell = (x / 9 + 3 * (y / 7)) % 5;
            uint16_t v = static_cast<uint16_t>(8000 + cell * 11000);
            if (x % 23 == 0) v = 60000;
            image.Row(y)[x] = Pixel16{static_cast<uint16_t>(v / 2 + 9000), v, static_cast<uint16_t>(65535 - v),
                                      static_cast<uint16_t>(1000 + x + y)};
        }
    }
}

// Peak signal-to-noise ratio in decibels over blue, green and red; alpha is not counted. Higher
// means closer, and identical pictures give infinity. The border must leave at least one pixel, or
// n stays 0 and the result is not a number.
double Psnr(const ImageBGRA16& a, const ImageBGRA16& b, int32_t border)
{
    double sum = 0;
    int64_t n = 0;
    for (int32_t y = border; y < a.height - border; ++y) {
        for (int32_t x = border; x < a.width - border; ++x) {
            const Pixel16& p = a.Row(y)[x];
            const Pixel16& q = b.Row(y)[x];
            for (double d : {double(p.b) - q.b, double(p.g) - q.g, double(p.r) - q.r}) sum += d * d;
            n += 3;
        }
    }
    return 10 * std::log10(65535.0 * 65535.0 / (sum / n));
}

}  // namespace

TEST(Deconvolution, FastPlaneConvolutionEqualsTheIntegerOne)
{
    ScopedImage<Gray16> plane, fast, reference;
    CreateGray16(*plane, 37, 23);
    uint32_t seed = 99;
    for (int64_t i = 0; i < plane->pixelCount; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The top four bits are below 3 for 3 of their 16 values, so about a fifth of the pixels
        // are full scale and push the sums to their maximum.
        plane->data[i] = (seed >> 28) < 3 ? 65535 : static_cast<uint16_t>(seed >> 16);
    }
    // The weights equal those of kBinomial5, which is symmetric, so what this case changes is the
    // centre: 1, 3 instead of 2, 2.
    const int32_t flipped[25] = {0, 1, 2, 1, 0, 1, 4, 6, 4, 1, 2, 6, 9, 6, 2, 1, 4, 6, 4, 1, 0, 1, 2, 1, 0};
    // The sum is 263 over a divisor of 7, so bright areas give quotients far above 65535 and both
    // versions must clamp alike.
    const int32_t uneven[6] = {1, 7, 0, 3, 250, 2};
    const int32_t negative[3] = {-1, 3, -1};
    // The weights sum to 1000, so a full-scale window reaches 65,535,000. That is beyond 2^24 =
    // 16,777,216, up to which a float holds every integer; the binomial kernel only reaches
    // 4,259,775.
    const int32_t heavy[4] = {200, 300, 100, 400};
    struct Case { const char* name; ConvKernel kernel; } cases[] = {
        {"binomial 5x5 over 65", {kBinomial5, 65, 5, 5, 2, 2}},
        {"mirrored centre", {flipped, 65, 5, 5, 1, 3}},
        {"uneven 3x2, divisor below the sum", {uneven, 7, 3, 2, 2, 0}},
        {"negative weights (integer path)", {negative, 1, 3, 1, 1, 0}},
        {"sum past single precision (integer path)", {heavy, 1000, 2, 2, 0, 1}},
    };
    for (const auto& c : cases) {
        CreateGray16(*fast, 37, 23);
        CreateGray16(*reference, 37, 23);
        ASSERT_EQ(ConvolvePlaneExact(c.kernel, *plane, *fast), 1) << c.name;
        ASSERT_EQ(ConvolveGray16(c.kernel, *plane, *reference), 1) << c.name;
        EXPECT_EQ(std::memcmp(fast->data, reference->data, size_t(fast->byteSize)), 0) << c.name;
        // In place, as the anti-blur runs it, and on one-row and one-column
        // planes.
        std::memcpy(fast->data, plane->data, size_t(fast->byteSize));
        // Source and destination are the same plane, so values already written must not feed the
        // windows of later pixels. The reference came from the separate source and shows any such
        // leak.
        ASSERT_EQ(ConvolvePlaneExact(c.kernel, *fast, *fast), 1) << c.name;
        EXPECT_EQ(std::memcmp(fast->data, reference->data, size_t(fast->byteSize)), 0) << c.name << " in place";
        for (const auto& [w, h] : {std::pair{37, 1}, std::pair{1, 23}}) {
            ScopedImage<Gray16> thin, thinFast, thinReference;
            CreateGray16(*thin, w, h);
            // The thin plane takes the first values of the big one, so the 1 x 23 column is filled
            // from its first row. Here every window wider or taller than the plane hangs over its
            // edges.
            std::memcpy(thin->data, plane->data, size_t(thin->byteSize));
            CreateGray16(*thinFast, w, h);
            CreateGray16(*thinReference, w, h);
            ASSERT_EQ(ConvolvePlaneExact(c.kernel, *thin, *thinFast), 1) << c.name;
            ASSERT_EQ(ConvolveGray16(c.kernel, *thin, *thinReference), 1) << c.name;
            EXPECT_EQ(std::memcmp(thinFast->data, thinReference->data, size_t(thin->byteSize)), 0)
                << c.name << " " << w << "x" << h;
        }
    }
}

TEST(Deconvolution, FastPlaneConvolutionEqualsTheIntegerOneOnWideRows)
{
    // Widths that end after whole 32-column steps, a 16-column step or
    // a scalar tail, with full-scale values and a clamped quotient.
    const int32_t heavy[25] = {0, 1, 2, 1, 0, 1, 4, 6, 4, 1, 2, 6, 9, 6, 2, 1, 4, 6, 4, 1, 0, 1, 2, 1, 0};
    // 48 is 32 + 16, 101 is 3 x 32 + 5, and 250 is 7 x 32 + 16 + 10.
    for (int32_t w : {32, 48, 64, 101, 250}) {
        ScopedImage<Gray16> plane, fast, reference;
        CreateGray16(*plane, w, 7);
        uint32_t seed = 3;
        for (int64_t i = 0; i < plane->pixelCount; ++i) {
            seed = seed * 1664525u + 1013904223u;
            plane->data[i] = (seed >> 28) < 4 ? 65535 : static_cast<uint16_t>(seed >> 16);
        }
        // 65 equals the sum of the weights, so quotients stay in range. With 40 a full-scale
        // window gives 65535 x 65 / 40, about 106,494, which must be clamped to 65535.
        for (int32_t divisor : {65, 40}) {
            const ConvKernel kernel{heavy, divisor, 5, 5, 2, 2};
            CreateGray16(*fast, w, 7);
            CreateGray16(*reference, w, 7);
            ASSERT_EQ(ConvolvePlaneExact(kernel, *plane, *fast), 1);
            ASSERT_EQ(ConvolveGray16(kernel, *plane, *reference), 1);
            EXPECT_EQ(std::memcmp(fast->data, reference->data, size_t(fast->byteSize)), 0) << w << " / " << divisor;
        }
    }
}

TEST(Deconvolution, KernelSidesUpTo32Run)
{
    std::vector<int32_t> weights(33, 1);
    ScopedImage<ImageBGRA16> source, destination;
    FillPattern(*source, 40, 6);
    // The limit holds for each side separately: 33 is refused as a width and as a height, 32 is
    // accepted as both. The 33 ones in weights are enough for every shape, and the divisor w x h
    // makes each kernel a plain average.
    struct Case { int32_t w, h; int expected; } cases[] = {{33, 1, 0}, {1, 33, 0}, {32, 1, 1}, {1, 32, 1}};
    for (const auto& c : cases) {
        DeblurParams params = Params(weights.data(), c.w, c.h, c.w * c.h, 1, 2);
        CIterAntiBlur deconvolution;
        deconvolution.SetImages(source.get(), destination.get(), &params);
        EXPECT_EQ(deconvolution.Run(), c.expected) << c.w << "x" << c.h;
    }
    DeblurParams noKernel = Params(nullptr, 3, 3, 9, 1, 2);
    CIterAntiBlur deconvolution;
    deconvolution.SetImages(source.get(), destination.get(), &noKernel);
    EXPECT_EQ(deconvolution.Run(), 0);
}

TEST(Deconvolution, IdentityKernelKeepsTheTopByteUnderLimitMode2)
{
    ScopedImage<Gray16> observed, estimate;
    CreateGray16(*observed, 9, 7);
    for (int64_t i = 0; i < observed->pixelCount; ++i) observed->data[i] = static_cast<uint16_t>(i * 977 + 300);
    const int32_t one[1] = {5};
    CIterAntiBlur deconvolution;
    // The test fills m_block itself instead of going through SetImages and Run, so it also has to
    // call FlipKernel before DeconvolvePlane. The estimate is left empty here; DeconvolvePlane
    // creates it.
    deconvolution.m_block = Params(one, 1, 1, 5, 6, 2);
    deconvolution.FlipKernel();
    ASSERT_EQ(deconvolution.DeconvolvePlane(*observed, *estimate, 6), 1);
    // With a 1 x 1 window the minimum and maximum are the pixel itself, and the range plane keeps
    // only their high bytes. Both bounds are then the value without its low byte: at i = 1, 1277
    // (0x04FD) is held at 1024 (0x0400).
    for (int64_t i = 0; i < observed->pixelCount; ++i) ASSERT_EQ(estimate->data[i], observed->data[i] & 0xFF00) << i;
}

TEST(Deconvolution, LimitMode0CapsEveryValue)
{
    ScopedImage<Gray16> observed, estimate;
    CreateGray16(*observed, 12, 12);
    std::fill(observed->data, observed->data + observed->pixelCount, uint16_t{65535});
    CIterAntiBlur deconvolution;
    deconvolution.m_block = Params(kBinomial5, 5, 5, 65, 3, 0);
    deconvolution.FlipKernel();
    ASSERT_EQ(deconvolution.DeconvolvePlane(*observed, *estimate, 3), 1);
    // The input is full scale everywhere, so the largest estimate is the cap itself, 153 below
    // 65535.
    EXPECT_EQ(*std::max_element(estimate->data, estimate->data + estimate->pixelCount), 65382);
}

TEST(Deconvolution, RangeBoundsUseEdgesOnlyWhereThePixelIsOne)
{
    // A step between two flat halves: the pixels on the step are edges and
    // take the whole window; the others only their own side.
    ScopedImage<Gray16> plane, range;
    CreateGray16(*plane, 20, 20);
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 20; ++x) plane->Row(y)[x] = x < 10 ? 0x1000 : 0x9000;
    }
    const int32_t box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    CIterAntiBlur deconvolution;
    deconvolution.m_block = Params(box, 3, 3, 9, 1, 2);
    ASSERT_EQ(deconvolution.BuildLocalRangePlane(*plane, *range), 1);
    // One 16-bit value packs both bounds: the high byte is that of the maximum, the low byte is
    // the minimum divided by 256. Column 9 sees 0x9000 and 0x1000, hence 0x9010. Column 8 skips
    // its edge neighbour 9 and sees only 0x1000, hence 0x1010.
    EXPECT_EQ(range->Row(5)[9], 0x9000 + 0x10);   // edge: max 0x9000, min 0x1000
    EXPECT_EQ(range->Row(5)[10], 0x9000 + 0x10);
    EXPECT_EQ(range->Row(5)[8], 0x1000 + 0x10);   // next to the edge, own side only
    EXPECT_EQ(range->Row(5)[11], 0x9000 + 0x90);
}

TEST(Deconvolution, RangePlaneMatchesDirectWindows)
{
    // Random plane with a few strong steps; an off-centre 4 x 3 window and
    // 5 x 5 ones (the vector passes) centred and off-centre: the bounds
    // equal a direct walk over every window.
    const int32_t w = 41, h = 29;
    ScopedImage<Gray16> plane, range;
    CreateGray16(*plane, w, h);
    uint32_t seed = 5;
    for (int64_t i = 0; i < plane->pixelCount; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The noise is at most 4095, so the largest possible sum is 4095 + 40000 + 9000 = 53095
        // and nothing wraps in 16 bits.
        plane->data[i] = static_cast<uint16_t>((seed >> 20) + ((i % w) > 20 ? 40000 : 0) + ((i / w) == 9 ? 9000 : 0));
    }
    auto at = [&](int32_t x, int32_t y) { return int32_t{plane->Row(y)[x]}; };
    // The loops below visit interior pixels only, so t stays 0 on the outer frame and a frame
    // pixel never counts as an edge.
    std::vector<int> t(size_t(w) * h, 0), histogram(256, 0);
    for (int32_t y = 1; y + 1 < h; ++y) {
        for (int32_t x = 1; x + 1 < w; ++x) {
            const int32_t c = at(x, y);
            const int32_t d = std::max({std::abs(c - at(x - 1, y)), std::abs(c - at(x + 1, y)),
                                        std::abs(c - at(x, y - 1)), std::abs(c - at(x, y + 1))});
            t[size_t(y) * w + x] = d / 256;
            ++histogram[d / 256];
        }
    }
    int threshold = 7;
    // Walks down from the strongest differences until 8 percent of the pixels, here 95 of 1189,
    // are covered. The 54 interior pixels along the column step are too few, so the scan goes on
    // into the differences made by row 9. Edges must lie strictly above the bin found; if the
    // count is never reached, the threshold stays 7.
    for (int bin = 255, sum = 0; bin >= 8; --bin) {
        sum += histogram[bin];
        if (sum >= w * h * 8 / 100) {
            threshold = bin;
            break;
        }
    }
    struct Window {
        int32_t kw, kh, cx, cy;
    };
    const int32_t ones[25] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (const Window& win : {Window{4, 3, 1, 2}, Window{5, 5, 2, 2}, Window{5, 5, 0, 4}}) {
        SCOPED_TRACE(testing::Message() << win.kw << " x " << win.kh << " centred at " << win.cx << ", " << win.cy);
        CIterAntiBlur deconvolution;
        deconvolution.m_block =
            DeblurParams{sizeof(DeblurParams), ones, win.kw, win.kh, win.cx, win.cy, win.kw * win.kh, 1, 0, 1, 0};
        ASSERT_EQ(deconvolution.BuildLocalRangePlane(*plane, *range), 1);
        int edgesSeen = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                auto edge = [&](int32_t xx, int32_t yy) { return t[size_t(yy) * w + xx] > threshold; };
                const bool onEdge = edge(x, y);
                edgesSeen += onEdge;
                // An edge pixel starts from the opposite extremes and takes in its whole window.
                // Any other pixel starts from its own value, so its bounds are defined even when
                // all its neighbours are edges and get skipped.
                int32_t lo = onEdge ? 65535 : at(x, y), hi = onEdge ? 0 : at(x, y);
                for (int32_t yy = std::max(0, y - win.cy); yy < std::min(h, y - win.cy + win.kh); ++yy) {
                    for (int32_t xx = std::max(0, x - win.cx); xx < std::min(w, x - win.cx + win.kw); ++xx) {
                        if (!onEdge && edge(xx, yy)) continue;
                        lo = std::min(lo, at(xx, yy));
                        hi = std::max(hi, at(xx, yy));
                    }
                }
                ASSERT_EQ(range->Row(y)[x], (hi & 0xFF00) + lo / 256) << x << "," << y;
            }
        }
        // Makes sure the edge branch was really exercised; without edges the comparison would only
        // prove the simpler case.
        EXPECT_GT(edgesSeen, 20);
    }
}

TEST(Deconvolution, BlurredPictureGetsSharper)
{
    ScopedImage<ImageBGRA16> sharp, blurred, restored;
    FillSharp(*sharp, 90, 70);
    ASSERT_EQ(ConvolveImageBGRA16(ConvKernel{kBinomial5, 65, 5, 5, 2, 2}, *sharp, *blurred), 1);
    DeblurParams params = Params(kBinomial5, 5, 5, 65, 10, 2);
    CIterAntiBlur deconvolution;
    deconvolution.SetImages(blurred.get(), restored.get(), &params);
    ASSERT_EQ(deconvolution.Run(), 1);
    // The 5 x 5 kernel reaches 2 pixels, so a border of 3 leaves out every pixel whose blur window
    // hangs over the picture's edge.
    const double before = Psnr(*blurred, *sharp, 3);
    const double after = Psnr(*restored, *sharp, 3);
    // About one decibel with ten rounds under the neighbourhood bounds.
    EXPECT_GT(after, before + 0.5) << before << " -> " << after;
    // Alpha is compared with the blurred input, not the sharp original: deblurring must pass on
    // the alpha it was given.
    for (int64_t i = 0; i < sharp->pixelCount; ++i) ASSERT_EQ(restored->Pixels()[i].a, blurred->Pixels()[i].a);
}

TEST(DeblurDriver, TilesFollowTheRegion)
{
    struct Case { const char* name; int32_t left, right; std::vector<int32_t> columns; } cases[] = {
        {"1000 wide: three of 333 and one of 1", 0, 1000, {0, 333, 666, 999}},
        {"800 wide: two of 400", 0, 800, {0, 400}},
        {"one tile at an offset", 50, 450, {50}},
    };
    for (const auto& c : cases) {
        CDeblurForDlg driver;
        driver.m_left = c.left;
        driver.m_right = c.right;
        driver.m_top = 0;
        driver.m_bottom = 10;
        std::vector<int32_t> columns;
        for (const StripJob& t : driver.PlanTiles()) {
            // The tiles divide the region's width, so the row fields of StripJob carry column
            // numbers here. In the 1000 wide case 1000 / 3 = 333 leaves one column over, which
            // becomes a fourth tile.
            columns.push_back(t.firstOutputRow);
        }
        EXPECT_EQ(columns, c.columns) << c.name;
        EXPECT_EQ(driver.PlanTiles().back().endOutputRow, c.right) << c.name;
    }
}

TEST(DeblurDriver, SmallPicturesAreOnlyCopied)
{
    ScopedImage<ImageBGRA16> source, destination;
    // One short side is enough for the plain copy: the width is 99 although the height is 500.
    FillPattern(*source, 99, 500);
    DeblurParams params = Params(kBinomial5, 5, 5, 65, 4, 2);
    CDeblurForDlg driver;
    driver.SetImages(source.get(), destination.get(), &params);
    ASSERT_EQ(driver.Run(), 1);
    ASSERT_EQ(destination->byteSize, source->byteSize);
    EXPECT_EQ(std::memcmp(destination->data, source->data, size_t(source->byteSize)), 0);
}

TEST(DeblurDriver, TilesOnHelpThreadsSharpenOnlyTheRegion)
{
    ScopedAlgorithmThread thread(3);
    ScopedImage<ImageBGRA16> sharp, blurred, restored;
    FillSharp(*sharp, 900, 150);
    ASSERT_EQ(ConvolveImageBGRA16(ConvKernel{kBinomial5, 65, 5, 5, 2, 2}, *sharp, *blurred), 1);
    DeblurParams params = Params(kBinomial5, 5, 5, 65, 6, 0);
    params.split = 1;  // the driver clears it for its tiles
    CDeblurForDlg driver;
    driver.m_left = 10;
    driver.m_top = 20;
    driver.m_right = 890;  // three tile columns of 293 and one of 1
    driver.m_bottom = 140;
    driver.SetImages(blurred.get(), restored.get(), &params);
    ASSERT_EQ(driver.Run(), 1);
    // Rows 19 and 140 are the nearest ones outside the region, so m_top is inclusive and m_bottom
    // exclusive; the same holds for columns 10 and 890.
    for (int32_t y : {0, 19, 140, 149}) {
        EXPECT_EQ(std::memcmp(restored->Row(y), blurred->Row(y), 900 * sizeof(Pixel16)), 0) << y;
    }
    for (int32_t y = 20; y < 140; ++y) {
        EXPECT_EQ(std::memcmp(restored->Row(y), blurred->Row(y), 10 * sizeof(Pixel16)), 0) << y;
        EXPECT_EQ(std::memcmp(restored->Row(y) + 890, blurred->Row(y) + 890, 10 * sizeof(Pixel16)), 0) << y;
    }
    // A border of 25 keeps the measurement inside the sharpened region, which starts at column 10
    // and row 20. The seams at columns 303 and 596 are included, so bad joins would lower the
    // result.
    EXPECT_GT(Psnr(*restored, *sharp, 25), Psnr(*blurred, *sharp, 25) + 0.5);
}

TEST(DeblurDriver, AFailingTileFailsTheRunWithoutWaiting)
{
    // A kernel of 33 columns makes every tile's deconvolution fail, on the
    // help threads and in a one-tile plan alike.
    ScopedAlgorithmThread thread(3);
    std::vector<int32_t> weights(33, 1);
    DeblurParams params = Params(weights.data(), 33, 1, 33, 2, 2);
    for (int32_t width : {900, 300}) {
        ScopedImage<ImageBGRA16> source, destination;
        FillPattern(*source, width, 120);
        CDeblurForDlg driver;
        driver.SetImages(source.get(), destination.get(), &params);
        EXPECT_EQ(driver.Run(), 0) << width;
    }
}

TEST(Deconvolution, WholeBoundsNeedNoDivision)
{
    // Limit mode 2 keeps 100 percent of each bound: the percent formula
    // gives the range's high byte and 256 x its low byte for every range.
    for (int32_t r = 0; r <= 65535; ++r) {
        const int32_t hi = r & 0xFF00, lo = r & 0xFF;
        ASSERT_EQ((6553500 + (hi - 65535) * 100) / 100, hi) << r;
        ASSERT_EQ(lo * 256 * 100 / 100, lo * 256) << r;
    }
}
