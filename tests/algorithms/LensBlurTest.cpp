/*
 * Tests the lens blur by building small 128 x 128 aperture masks and 16-bit pictures, running the
 * filter on them and checking exact pixels, kernel entries or progress reports. Most tests go
 * through RunLens, which hands source, destination and parameters to a CLensBlur and returns the
 * result of Run; the table, rotation and kernel bank tests call those stages directly. Several
 * tests need no stored reference picture: they run the filter by two routes (depth map or none,
 * strips or whole, in place or not) and require identical bytes. The threaded tests create a
 * ScopedAlgorithmThread first, and the asynchronous ones wait for the end message before their
 * lens goes out of scope.
 */
#include "algorithms/LensBlur.h"
#include "AlgorithmTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <vector>

namespace {

// 128 x 128 aperture: 255 where inside(x, y), else 0.
template <class Inside>
void MakeShape(Gray8& shape, Inside inside)
{
    CreateGray8(shape, 128, 128);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x) shape.Row(y)[x] = inside(x, y) ? 255 : 0;
}

void MakeDisc(Gray8& shape)
{
    // The disc covers columns and rows 2 to 126, so a thin border of the aperture stays 0 and the
    // corners are empty.
    MakeShape(shape, [](int x, int y) { return (x - 64) * (x - 64) + (y - 64) * (y - 64) <= 62 * 62; });
}

// Returns 0 when the filter refuses the block. With keep, the caller's object does the work, so
// its kernels can still be read after the run; otherwise the object ends with this call.
int RunLens(const LensBlurParams& block, ImageBGRA16& src, ImageBGRA16& dst, CLensBlur* keep = nullptr)
{
    CLensBlur local;
    CLensBlur& lens = keep ? *keep : local;
    lens.SetImages(&src, &dst, &block);
    return lens.Run();
}

void Fill(ImageBGRA16& image, int32_t w, int32_t h, Pixel16 value)
{
    CreateImageBGRA16(image, w, h);
    for (int64_t i = 0; i < image.pixelCount; ++i) image.Pixels()[i] = value;
}

bool SameImage(const ImageBGRA16& a, const ImageBGRA16& b)
{
    // Comparing byteSize first keeps memcmp from reading past the smaller buffer.
    return a.byteSize == b.byteSize && std::memcmp(a.data, b.data, static_cast<size_t>(a.byteSize)) == 0;
}

}  // namespace

// Entries below half scale (32768) must stay unchanged at any boost tried here; the boost acts on
// the upper half, and boost 0 gives the identity table.
TEST(LensBlur, HighlightTable)
{
    std::vector<uint16_t> t;
    CLensBlur::BuildHighlightTable(0, t);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(t[i], i) << i;

    // Boost 100: C = 45535; the upper half is stretched to reach white at C.
    CLensBlur::BuildHighlightTable(100, t);
    EXPECT_EQ(t[32767], 32767);
    EXPECT_EQ(t[32768], 32768);
    // 40000 lies 7232 above half scale, and the ramp from 32768 to C is 12767 long. Integer
    // division gives 18561, so the entry is 51329.
    EXPECT_EQ(t[40000], 32768 + (7232 * 32767) / 12767);
    // The last entry before C comes to 65532, so the ramp stops just short of white and C itself
    // supplies 65535.
    EXPECT_EQ(t[45534], 32768 + (12766 * 32767) / 12767);
    EXPECT_EQ(t[45535], 65535);
    // A boost that puts C below half scale must not divide by zero.
    CLensBlur::BuildHighlightTable(200, t);
    EXPECT_EQ(t[32767], 32767);
    // With C below half scale there is no ramp left: 32767 is kept and the very next entry is
    // already white.
    EXPECT_EQ(t[32768], 65535);
}

// The radius is cut to a whole number and doubled, so 10.7 gives diameter 20. Without a depth map
// one kernel is enough; with one, the bank holds the even diameters from the largest down to 2,
// which makes ten for diameter 20.
TEST(LensBlur, KernelSizes)
{
    ScopedImage<Gray8> shape, depth;
    MakeShape(*shape, [](int, int) { return true; });
    struct Case {
        const char* name;
        double radius;
        bool withDepth;
        int32_t diameter;
        int32_t count;
    } cases[] = {
        {"below one", 0.9, true, 0, 0},        {"ten, one diameter", 10.7, false, 20, 1},
        {"ten, depth map", 10.0, true, 20, 10}, {"capped at 64", 500.0, true, 128, 64},
    };
    for (const Case& c : cases) {
        CLensBlur lens;
        // The parameters are set directly and only the bank is built, so no pictures are needed.
        lens.m_block = LensBlurParams{c.withDepth ? depth.get() : nullptr, shape.get(), c.radius, 0.0, 0};
        ASSERT_TRUE(lens.BuildKernelBank()) << c.name;
        EXPECT_EQ(lens.MaxDiameter(), c.diameter) << c.name;
        EXPECT_EQ(lens.KernelCount(), c.count) << c.name;
        // A full aperture gives full kernels of every diameter in the bank.
        for (int32_t i = 0; i < c.count; ++i) {
            // Diameters fall by 2 per step: for diameter 20 and count 10, i runs from 20 at 0 to 2
            // at 9.
            const int32_t d = c.diameter - 2 * i;
            EXPECT_EQ(lens.KernelEntry(d, 0, 0), 255) << c.name << " d " << d;
            // The first and last entries are opposite corners; both at 255 show that the scaled
            // aperture reaches the full extent of the kernel.
            EXPECT_EQ(lens.KernelEntry(d, d - 1, d - 1), 255) << c.name << " d " << d;
        }
    }
}

// Angles are in radians. A zero angle must return the mask byte for byte, with no loss from
// resampling.
TEST(LensBlur, RotationTurnsTheShape)
{
    ScopedImage<Gray8> shape, same, turned;
    MakeShape(*shape, [](int x, int) { return x < 64; });
    ASSERT_TRUE(CLensBlur::RotateShape(*shape, 0.0, *same));
    EXPECT_EQ(std::memcmp(shape->data, same->data, 128 * 128), 0);

    // Half a turn puts the left half on the right.
    ASSERT_TRUE(CLensBlur::RotateShape(*shape, std::numbers::pi, *turned));
    for (int32_t y = 4; y < 124; ++y) {
        EXPECT_EQ(turned->Row(y)[10], 0) << y;
        // Column 118 comes from around column 10, deep in the filled half. The limit of 250 and
        // the skipped outer rows leave room for interpolation.
        EXPECT_GE(turned->Row(y)[118], 250) << y;
    }
}

// A radius of 0.99 gives diameter 0, so the source is passed through unchanged even though a
// highlight boost of 50 is set.
TEST(LensBlur, RadiusBelowOneReturnsTheSource)
{
    ScopedImage<Gray8> shape;
    MakeDisc(*shape);
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 37, 23);
    LensBlurParams block{nullptr, shape.get(), 0.99, 0.0, 50};
    ASSERT_TRUE(RunLens(block, *src, *dst));
    EXPECT_TRUE(SameImage(*src, *dst));
}

// A weighted mean of equal values is that value, so any difference means that the weights and
// their divisor disagree, for example where a window hangs over an edge. The boost of 40 must
// cancel out as well.
TEST(LensBlur, FlatPictureStaysFlat)
{
    // Diameters 20 (every pixel), 40 (every other pixel) and 100 (every
    // other kernel entry too); edges included.
    ScopedImage<Gray8> shape;
    MakeDisc(*shape);
    for (double radius : {10.0, 20.0, 50.0}) {
        ScopedImage<ImageBGRA16> src, dst;
        const Pixel16 flat{1000, 20000, 30000, 65535};
        Fill(*src, 61, 47, flat);
        LensBlurParams block{nullptr, shape.get(), radius, 1.0, 40};
        ASSERT_TRUE(RunLens(block, *src, *dst)) << radius;
        for (int64_t i = 0; i < dst->pixelCount; ++i) {
            const Pixel16 p = dst->Pixels()[i];
            ASSERT_TRUE(p.b == flat.b && p.g == flat.g && p.r == flat.r && p.a == flat.a)
                << "radius " << radius << " pixel " << i;
        }
    }
}

TEST(LensBlur, BrightPointSpreadsIntoTheAperture)
{
    // A left-half aperture: each output pixel gathers from the window
    // columns left of its centre, so the point lights the pixels right of it.
    ScopedImage<Gray8> shape;
    // Scaled from 128 to diameter 20, this mask fills kernel columns 0 to 9 and rows 5 to 14.
    MakeShape(*shape, [](int x, int y) { return x < 64 && y >= 32 && y < 96; });
    ScopedImage<ImageBGRA16> src, dst;
    Fill(*src, 41, 41, Pixel16{0, 0, 0, 65535});
    src->Row(20)[20] = Pixel16{65535, 65535, 65535, 65535};
    CLensBlur lens;
    LensBlurParams block{nullptr, shape.get(), 10.0, 0.0, 0};
    ASSERT_TRUE(RunLens(block, *src, *dst, &lens));

    int lit = 0;
    for (int32_t y = 0; y < 41; ++y) {
        for (int32_t x = 0; x < 41; ++x) {
            // The window of output pixel x starts at x - 10, so the point at 20 falls on kernel
            // column 30 - x. At x = 21 that is column 9, which is lit; at x = 20 it is column 10,
            // which is not. The loop also asks for indices from -10 to 30, so the check relies on
            // entries outside 0 to 19 reading as 0.
            const bool inKernel = lens.KernelEntry(20, 20 - y + 10, 20 - x + 10) != 0;
            EXPECT_EQ(dst->Row(y)[x].g != 0, inKernel) << x << "," << y;
            lit += inKernel ? 1 : 0;
            if (inKernel) {
                EXPECT_GE(x, 20) << "spread reaches left of the point";
                EXPECT_GE(y, 15);
                EXPECT_LE(y, 25);
            }
        }
    }
    // Ten columns by ten rows, so the whole spread lies inside the picture and none of it is cut
    // off.
    EXPECT_EQ(lit, 10 * 10);
}

TEST(LensBlur, DepthMapOfTheLargestDiameterMatchesOneDiameter)
{
    // The depth-map path (per pixel) and the single-diameter path (per row)
    // must agree, including the every-other-pixel and every-other-entry
    // rules and the picture's edges.
    ScopedImage<Gray8> shape;
    // The mask is lopsided, so a path that mirrored or swapped the kernel's axes would give a
    // different picture.
    MakeShape(*shape, [](int x, int y) { return (x - 50) * (x - 50) + (y - 70) * (y - 70) < 3000 || x + y < 40; });
    // Width 73 leaves the last column without a partner when every other pixel is computed, while
    // 72 does not; the height of 51 does the same for the last row.
    for (auto [radius, width] : {std::pair{4.0, 73}, {10.5, 73}, {20.0, 73}, {20.0, 72}, {40.0, 73}, {40.0, 72}}) {
        ScopedImage<ImageBGRA16> src, plain, mapped;
        FillPattern(*src, width, 51, 7);
        ScopedImage<Gray8> depth;
        CreateGray8(*depth, width, 51);
        // Depth 255 selects the largest diameter for every pixel, which is the one kernel that the
        // run without a map uses.
        std::memset(depth->data, 255, static_cast<size_t>(depth->byteSize));
        LensBlurParams one{nullptr, shape.get(), radius, 0.7, 30};
        LensBlurParams many{depth.get(), shape.get(), radius, 0.7, 30};
        ASSERT_TRUE(RunLens(one, *src, *plain)) << radius;
        ASSERT_TRUE(RunLens(many, *src, *mapped)) << radius;
        EXPECT_TRUE(SameImage(*plain, *mapped)) << radius;
        // Guards against both paths agreeing merely because neither blurred anything.
        EXPECT_FALSE(SameImage(*plain, *src)) << radius;
    }
}

// Radius 17 gives diameter 34, where one result serves a 2 x 2 block.
TEST(LensBlur, LargeDiametersComputeEveryOtherPixel)
{
    ScopedImage<Gray8> shape;
    MakeDisc(*shape);
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 40, 30, 3);
    LensBlurParams block{nullptr, shape.get(), 17.0, 0.0, 0};
    ASSERT_TRUE(RunLens(block, *src, *dst));
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            const Pixel16 p = dst->Row(y)[x];
            // Clearing the lowest bit finds the block's top left pixel: (5, 3) is compared with
            // (4, 2).
            const Pixel16 q = dst->Row(y & ~1)[x & ~1];
            ASSERT_TRUE(p.b == q.b && p.g == q.g && p.r == q.r && p.a == q.a) << x << "," << y;
        }
    }
}

// Depth 0 must copy the source pixel exactly, even next to a pixel that is blurred.
TEST(LensBlur, DepthValuesZeroAndOne)
{
    ScopedImage<Gray8> shape, depth;
    MakeShape(*shape, [](int, int) { return true; });
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 9, 7, 11);
    CreateGray8(*depth, 9, 7);
    std::memset(depth->data, 0, static_cast<size_t>(depth->byteSize));
    depth->Row(3)[4] = 1;
    LensBlurParams block{depth.get(), shape.get(), 8.0, 0.0, 0};
    ASSERT_TRUE(RunLens(block, *src, *dst));
    for (int32_t y = 0; y < 7; ++y) {
        for (int32_t x = 0; x < 9; ++x) {
            if (x == 4 && y == 3) continue;
            const Pixel16 p = dst->Row(y)[x];
            const Pixel16 q = src->Row(y)[x];
            ASSERT_TRUE(p.b == q.b && p.g == q.g && p.r == q.r && p.a == q.a) << x << "," << y;
        }
    }
    // Value 1 becomes the 2 x 2 kernel over rows y - 1, y and columns x - 1, x.
    auto avg = [&](auto field) {
        // The sum is taken in 32 bits because four 16-bit values can reach 262140. The full
        // aperture weights the four pixels equally, so the result is their plain mean, rounded
        // down.
        const uint32_t s = field(src->Row(2)[3]) + field(src->Row(2)[4]) + field(src->Row(3)[3]) + field(src->Row(3)[4]);
        return static_cast<uint16_t>(s / 4);
    };
    const Pixel16 p = dst->Row(3)[4];
    EXPECT_EQ(p.b, avg([](const Pixel16& q) -> uint32_t { return q.b; }));
    EXPECT_EQ(p.g, avg([](const Pixel16& q) -> uint32_t { return q.g; }));
    EXPECT_EQ(p.r, avg([](const Pixel16& q) -> uint32_t { return q.r; }));
    EXPECT_EQ(p.a, avg([](const Pixel16& q) -> uint32_t { return q.a; }));
}

// Colour is the same everywhere, so alpha alone varies. With diameter 10 the window covers columns
// x - 5 to x + 4: at 5 it sees 0 to 9, all transparent; at 35 it sees 30 to 39, all opaque; at 20
// it straddles the edge at column 20.
TEST(LensBlur, AlphaIsAveragedAcrossATransparentEdge)
{
    ScopedImage<Gray8> shape;
    MakeDisc(*shape);
    ScopedImage<ImageBGRA16> src, dst;
    Fill(*src, 40, 10, Pixel16{30000, 30000, 30000, 65535});
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) src->Row(y)[x].a = 0;
    LensBlurParams block{nullptr, shape.get(), 5.0, 0.0, 0};
    ASSERT_TRUE(RunLens(block, *src, *dst));
    EXPECT_EQ(dst->Row(5)[5].a, 0);
    EXPECT_EQ(dst->Row(5)[35].a, 65535);
    EXPECT_GT(dst->Row(5)[20].a, 0);
    EXPECT_LT(dst->Row(5)[20].a, 65535);
}

TEST(LensBlur, StripsMatchOneStrip)
{
    // Over the split threshold with help threads the picture goes in strips;
    // diameters up to 32 do not depend on where a strip starts.
    ScopedImage<Gray8> shape;
    MakeDisc(*shape);
    ScopedImage<ImageBGRA16> src, whole, split;
    FillPattern(*src, 1200, 800, 5);
    LensBlurParams block{nullptr, shape.get(), 3.0, 0.3, 20};
    // This reference run comes before the help threads exist.
    ASSERT_TRUE(RunLens(block, *src, *whole));
    {
        ScopedAlgorithmThread thread(4);
        CLensBlur lens;
        lens.SetImages(src.get(), split.get(), &block);
        ASSERT_TRUE(lens.PlanStrips(0, 0));
        // Without more than one strip the comparison below would prove nothing, so the plan is
        // checked first and then cleared, leaving Run to make its own.
        ASSERT_GT(lens.PlanSnapshot().size(), 1u);
        lens.ClearStrips();
        ASSERT_TRUE(lens.Run());
    }
    EXPECT_TRUE(SameImage(*whole, *split));
}

// Each case breaks one condition and keeps the rest valid, so a refusal can be traced to that
// condition. The depth map is 5 x 5 against an 8 x 8 source.
TEST(LensBlur, RefusesBadBlocks)
{
    ScopedImage<Gray8> shape, small, depth;
    MakeDisc(*shape);
    CreateGray8(*small, 64, 64);
    CreateGray8(*depth, 5, 5);
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 8, 8);
    struct Case {
        const char* name;
        LensBlurParams block;
    } cases[] = {
        {"no aperture", {nullptr, nullptr, 5.0, 0.0, 0}},
        {"aperture not 128", {nullptr, small.get(), 5.0, 0.0, 0}},
        {"depth map size", {depth.get(), shape.get(), 5.0, 0.0, 0}},
        {"radius NaN", {nullptr, shape.get(), std::nan(""), 0.0, 0}},
        {"rotation infinite", {nullptr, shape.get(), 5.0, INFINITY, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(RunLens(c.block, *src, *dst), 0) << c.name;
}

namespace {

// Raises the algorithm thread's cancel flag at the first report of at least
// the given progress.
class CancelAt : public RecordingReceiver {
public:
    explicit CancelAt(int32_t at) : m_at(at) {}
    void PostAlgorithmMessage(int32_t code, intptr_t first, intptr_t second) override
    {
        // Values from kAlgorithmEndBase up mark the end of a run, not progress, so they must not
        // raise the flag.
        if (first < kAlgorithmEndBase && first >= m_at) CAlgorithmThread::Get().SetCancel(true);
        // The message is passed on in either case; otherwise WaitForEnds would never see the end
        // of the run.
        RecordingReceiver::PostAlgorithmMessage(code, first, second);
    }

private:
    int32_t m_at;
};

}  // namespace

TEST(LensBlur, OneStripReportsProgressAndStopsWhenCancelled)
{
    // A picture below the split size runs as one strip whose rows the help
    // threads share; the order of their reports is not fixed.
    ScopedAlgorithmThread thread(2);
    ScopedImage<Gray8> shape;
    MakeDisc(*shape);
    ScopedImage<ImageBGRA16> src, dst;
    FillPattern(*src, 200, 400, 2);
    const LensBlurParams block{nullptr, shape.get(), 30.0, 0.0, 0};
    {
        RecordingReceiver receiver;
        CLensBlur lens;
        ASSERT_EQ(RunAlgorithmAsync(&lens, src.get(), dst.get(), &block, 7), 1);
        // The run is asynchronous and uses lens and block, so the test must block here before they
        // go out of scope.
        ASSERT_TRUE(receiver.WaitForEnds(1));
        int reports = 0;
        for (auto& r : receiver.Reports()) {
            if (r.first >= kAlgorithmEndBase) continue;
            ++reports;
            EXPECT_GE(r.first, 0);
            EXPECT_LT(r.first, 100);
        }
        EXPECT_GT(reports, 0);
        // The end message comes last, after all progress reports, and its second value is the
        // result: 1 for a finished run, 0 for the cancelled one below.
        EXPECT_EQ(receiver.Reports().back().second, 1);
    }
    {
        CancelAt receiver(1);
        CLensBlur lens;
        ASSERT_EQ(RunAlgorithmAsync(&lens, src.get(), dst.get(), &block, 7), 1);
        ASSERT_TRUE(receiver.WaitForEnds(1));
        EXPECT_EQ(receiver.Reports().back().second, 0);
    }
}

// A window reads neighbours that an in-place run may already have overwritten, so equal results
// show that the blur gathers from the original values.
TEST(LensBlur, InPlaceMatchesASeparateDestination)
{
    ScopedImage<Gray8> shape, depth;
    MakeDisc(*shape);
    CreateGray8(*depth, 45, 33);
    // The map rises from 0 at the top left to 76 at the bottom right, so neighbouring pixels can
    // need different kernels.
    for (int32_t y = 0; y < 33; ++y)
        for (int32_t x = 0; x < 45; ++x) depth->Row(y)[x] = static_cast<uint8_t>(x + y);
    for (const Gray8* map : {static_cast<const Gray8*>(nullptr), static_cast<const Gray8*>(depth.get())}) {
        ScopedImage<ImageBGRA16> src, dst, inPlace;
        FillPattern(*src, 45, 33, 4);
        CopyImageBGRA16(*inPlace, src.get());
        const LensBlurParams block{map, shape.get(), 24.0, 0.5, 60};
        ASSERT_TRUE(RunLens(block, *src, *dst));
        ASSERT_TRUE(RunLens(block, *inPlace, *inPlace));
        EXPECT_TRUE(SameImage(*dst, *inPlace)) << (map ? "depth map" : "one diameter");
    }
}
