#include "algorithms/ImageSize.h"
#include "core/BVDoc.h"
#include "AlgorithmTestSupport.h"
#include "support/RunPython.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace {

void FillFlat(ImageBGRA16& image, int32_t width, int32_t height, Pixel16 value)
{
    CreateImageBGRA16(image, width, height);
    std::fill(image.Pixels(), image.Pixels() + image.pixelCount, value);
}

std::string Dump(const ImageBGRA16& image)
{
    std::ostringstream out;
    out << image.width << ' ' << image.height << '\n';
    for (int64_t i = 0; i < image.pixelCount * 4; ++i) out << image.data[i] << ' ';
    return out.str();
}

// The resize formulas written again from their description, in Python with
// integers and floats only, reading "sw sh W H method" and the pixels.
const char* kReferenceResize = R"PY(
import sys
data = sys.stdin.read().split()
sw, sh, W, H, method = (int(v) for v in data[:5])
px = [int(v) for v in data[5:]]
def P(x, y, c): return px[(y * sw + x) * 4 + c]
out = []
if method == 1:
    for y in range(H):
        for x in range(W):
            for c in range(4):
                out.append(P(x * sw // W, y * sh // H, c))
else:
    def axis(n, N):
        t = []
        for i in range(N):
            pos = i * n / N
            i0 = int(pos)
            t.append((i0, i0 + 1, int((pos - i0) * 256)) if i0 < n - 1 else (i0, i0, 0))
        return t
    xs, ys = axis(sw, W), axis(sh, H)
    for y in range(H):
        y0, y1, ty = ys[y]
        for x in range(W):
            x0, x1, tx = xs[x]
            for c in range(4):
                top = P(x0, y0, c) + (((P(x1, y0, c) - P(x0, y0, c)) * tx) >> 8)
                bot = P(x0, y1, c) + (((P(x1, y1, c) - P(x0, y1, c)) * tx) >> 8)
                out.append(top + (((bot - top) * ty) >> 8))
print(' '.join(str(v) for v in out))
)PY";

int Resize(int32_t method, const ImageBGRA16& source, ImageBGRA16& destination, int32_t width, int32_t height)
{
    CImageSize sizer;
    sizer.m_block.method = method;
    return CImageSize::ResizeByMethod(sizer, source, destination, width, height);
}

bool IsFlat(const ImageBGRA16& image, Pixel16 value)
{
    return std::all_of(image.Pixels(), image.Pixels() + image.pixelCount, [&](const Pixel16& p) {
        return p.b == value.b && p.g == value.g && p.r == value.r && p.a == value.a;
    });
}

}  // namespace

TEST(ImageSize, NearestAndBilinearEnlargementMatchIndependentFormulas)
{
    struct Case { const char* name; int32_t method, sw, sh, w, h; } cases[] = {
        {"nearest up", kResizeNearest, 7, 5, 17, 13},
        {"nearest down", kResizeNearest, 13, 11, 5, 4},
        {"bilinear odd ratio", kResizeBilinear, 7, 5, 17, 13},
        {"bilinear one row source", kResizeBilinear, 5, 1, 11, 3},
        {"bilinear near 1x", kResizeBilinear, 9, 6, 10, 7},
    };
    for (const auto& c : cases) {
        ScopedImage<ImageBGRA16> source;
        ScopedImage<ImageBGRA16> ours;
        FillPattern(*source, c.sw, c.sh, 7);
        ASSERT_EQ(Resize(c.method, *source, *ours, c.w, c.h), 1) << c.name;
        std::ostringstream input;
        input << c.sw << ' ' << c.sh << ' ' << c.w << ' ' << c.h << ' ' << c.method << ' ';
        for (int64_t i = 0; i < source->pixelCount * 4; ++i) input << source->data[i] << ' ';
        bool ok = false;
        const std::string expected = RunPython(kReferenceResize, input.str(), ok);
        ASSERT_TRUE(ok) << c.name;
        std::ostringstream got;
        for (int64_t i = 0; i < ours->pixelCount * 4; ++i) got << (i ? " " : "") << ours->data[i];
        EXPECT_EQ(got.str() + "\n", expected) << c.name;
    }
}

TEST(ImageSize, BilinearFallsBackToAreaUnlessBothAxesGrow)
{
    ScopedImage<ImageBGRA16> source, bilinear, area;
    FillPattern(*source, 20, 30, 3);
    CImageSize sizer;
    ASSERT_EQ(CImageSize::ResizeBilinear(sizer, *source, *bilinear, 31, 17), 1);
    ASSERT_EQ(CImageSize::ResizeArea(sizer, *source, *area, 31, 17), 1);
    EXPECT_EQ(Dump(*bilinear), Dump(*area));
}

TEST(ImageSize, FlatPicturesStayFlat)
{
    const Pixel16 value{1234, 40000, 65535, 65535};
    struct Case { const char* name; int32_t method, sw, sh, w, h; } cases[] = {
        {"bicubic up", kResizeBicubic, 9, 7, 25, 19},
        {"bicubic down", kResizeBicubic, 40, 33, 9, 7},
        {"bicubic 2 rows to 5", kResizeBicubic, 3, 2, 3, 5},
        {"area up", kResizeBilinear, 9, 7, 9, 19},
        {"area down", kResizeBilinear, 40, 33, 9, 7},
        {"best shrink by sample", kResizeBest, 40, 33, 25, 20},
        {"best shrink by boxes", kResizeBest, 40, 33, 19, 15},
    };
    for (const auto& c : cases) {
        ScopedImage<ImageBGRA16> source, result;
        FillFlat(*source, c.sw, c.sh, value);
        CImageSize sizer;
        sizer.m_block.method = c.method;
        sizer.m_block.sharpen = 35;
        sizer.m_block.detail = 75;
        ASSERT_EQ(CImageSize::ResizeByMethod(sizer, *source, *result, c.w, c.h), 1) << c.name;
        EXPECT_EQ(result->width, c.w) << c.name;
        EXPECT_EQ(result->height, c.h) << c.name;
        EXPECT_TRUE(IsFlat(*result, value)) << c.name;
    }
}

TEST(ImageSize, BicubicFollowsAGradient)
{
    // A vertical ramp stays a ramp: rows rise and end near the source ends.
    ScopedImage<ImageBGRA16> source, result;
    CreateImageBGRA16(*source, 4, 10);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const uint16_t v = static_cast<uint16_t>(1000 + 5000 * y);
            source->Row(y)[x] = Pixel16{v, v, v, 65535};
        }
    }
    CImageSize sizer;
    ASSERT_EQ(CImageSize::ResizeBicubic(sizer, *source, *result, 4, 23, 0.33f, 0.73f), 1);
    for (int32_t y = 1; y < 23; ++y) EXPECT_GE(result->Row(y)[1].g, result->Row(y - 1)[1].g) << y;
    EXPECT_NEAR(result->Row(0)[1].g, 1000, 600);
}

TEST(ImageSize, ShrinkAreaBoxesStartHalfAPixelEarly)
{
    // Detail 100, sharpen 0: plain boxes; the clamped end sample weighs 0.
    ScopedImage<ImageBGRA16> source, result;
    CreateImageBGRA16(*source, 6, 1);
    const uint16_t values[6] = {600, 1200, 1800, 3000, 6000, 9000};
    for (int32_t x = 0; x < 6; ++x) source->Row(0)[x] = Pixel16{values[x], values[x], values[x], 65535};
    CImageSize sizer;
    sizer.m_block.detail = 100;
    sizer.m_block.sharpen = 0;
    ASSERT_EQ(CImageSize::ShrinkArea(sizer, *source, *result, 2, 1), 1);
    // j = 0 covers 0..1.5, j = 1 covers 1.5..4.5 (R = 3, boxes start half a
    // pixel early).
    EXPECT_EQ(result->Row(0)[0].g, (600 + 0.5 * 1200) / 1.5);
    EXPECT_EQ(result->Row(0)[1].g, (0.5 * 1200 + 1800 + 3000 + 0.5 * 6000) / 3.0);
    // 4 to 2: the second box is clamped at the last sample, which weighs 0.
    CreateImageBGRA16(*source, 4, 1);
    for (int32_t x = 0; x < 4; ++x) source->Row(0)[x] = Pixel16{values[x], values[x], values[x], 65535};
    ASSERT_EQ(CImageSize::ShrinkArea(sizer, *source, *result, 2, 1), 1);
    EXPECT_EQ(result->Row(0)[0].g, 600);
    EXPECT_EQ(result->Row(0)[1].g, (1200 + 1800) / 2);
}

TEST(ImageSize, StoredBlockIsFortyLittleEndianBytes)
{
    ImageSizeParams block{sizeof(ImageSizeParams), 0, 640, -2, 4, nullptr, 1, 75, 35, 0, 3};
    uint8_t stored[kImageSizeStoredSize];
    WriteImageSizeStored(block, stored);
    EXPECT_EQ(stored[0] | stored[1] << 8, 40);
    EXPECT_EQ(stored[4] | stored[5] << 8, 640);
    EXPECT_EQ(stored[8], 0xFE);
    EXPECT_EQ(stored[11], 0xFF);
    EXPECT_EQ(stored[16] | stored[17] | stored[18] | stored[19], 0);
    EXPECT_EQ(stored[24], 75);
    EXPECT_EQ(stored[36], 3);
    ImageSizeParams back{};
    ASSERT_EQ(ReadImageSizeStored(stored, sizeof(stored), back), 1);
    EXPECT_EQ(back.width, 640);
    EXPECT_EQ(back.height, -2);
    EXPECT_EQ(back.sharpen, 35);
    EXPECT_EQ(ReadImageSizeStored(stored, 39, back), 0);
}

TEST(ImageSize, RunRefusesUnusableSizesFromAStoredBlock)
{
    ScopedImage<ImageBGRA16> source, destination;
    FillPattern(*source, 8, 8);
    struct Case { const char* name; int32_t width, height, method; int expected; } cases[] = {
        {"zero width", 0, 10, kResizeNearest, 0},
        {"negative height", 10, -5, kResizeBilinear, 0},
        {"beyond the cap", 1 << 20, 1 << 20, kResizeNearest, 0},
        {"unknown method", 10, 10, 9, 0},
        {"2x ignores the size", 0, 0, kResize2x, 1},
        {"plain", 12, 5, kResizeNearest, 1},
    };
    for (const auto& c : cases) {
        ImageSizeParams block{sizeof(ImageSizeParams), 0, c.width, c.height, c.method, nullptr, 1, 100, 0, 0, 0};
        CImageSize sizer;
        sizer.SetImages(source.get(), destination.get(), &block);
        EXPECT_EQ(sizer.Run(), c.expected) << c.name;
    }
}

TEST(ImageSize, Method5DoublesWhateverTheRequestedSize)
{
    ScopedAlgorithmThread thread(2);
    ScopedImage<ImageBGRA16> source, destination;
    FillPattern(*source, 100, 80);
    ImageSizeParams block{sizeof(ImageSizeParams), 0, 7, 9, kResize2x, nullptr, 1, 100, 0, 0, 0};
    CImageSize sizer;
    sizer.SetImages(source.get(), destination.get(), &block);
    ASSERT_EQ(sizer.Run(), 1);
    EXPECT_EQ(destination->width, 200);
    EXPECT_EQ(destination->height, 160);
}

TEST(ImageSize, TwoTimesInStripsWritesEveryRow)
{
    // 300 rows plan three strips on the help threads; a flat grey comes back
    // grey everywhere up to the grain, so no strip left rows unwritten or
    // misplaced.
    ScopedAlgorithmThread thread(3);
    ScopedImage<ImageBGRA16> source, destination;
    FillFlat(*source, 40, 300, Pixel16{30000, 30000, 30000, 65535});
    FillFlat(*destination, 80, 600, Pixel16{0, 0, 0, 0});
    CImageSize sizer;
    ASSERT_EQ(CImageSize::Enlarge2x(sizer, *source, *destination), 1);
    ASSERT_EQ(destination->height, 600);
    int32_t worst = 0;
    for (int64_t i = 0; i < destination->pixelCount; ++i) {
        const Pixel16& p = destination->Pixels()[i];
        worst = std::max({worst, std::abs(p.b - 30000), std::abs(p.g - 30000), std::abs(p.r - 30000)});
        ASSERT_EQ(p.a, 65535) << i;
    }
    EXPECT_LE(worst, 600);
}

TEST(ImageSize, BestEnlargementRunsInBandsOfAHundredRows)
{
    ScopedImage<ImageBGRA16> source, destination;
    const Pixel16 grey{20000, 20000, 20000, 65535};
    FillFlat(*source, 30, 250, grey);
    CImageSize sizer;
    sizer.m_block.clearEdge = 0;
    ASSERT_EQ(CImageSize::ResizeBest(sizer, *source, *destination, 45, 375), 1);
    ASSERT_EQ(destination->width, 45);
    ASSERT_EQ(destination->height, 375);
    // The bands' white side margins reach only the outer columns; rows at the
    // band joins (150, 300) are as flat as the rest.
    for (int32_t y : {0, 149, 150, 151, 299, 300, 374}) {
        for (int32_t x = 3; x < 42; ++x) EXPECT_EQ(destination->Row(y)[x].g, 20000) << x << "," << y;
    }
}

namespace {

struct TestDoc {
    CBVDoc doc;
    explicit TestDoc(int32_t layers)
    {
        ScopedImage<ImageBGRA16> image;
        FillPattern(*image, 40, 20, 5);
        for (int32_t i = 0; i < layers; ++i) doc.AddLayerFromImage(*image, u"layer", -1);
    }
};

std::vector<intptr_t> Progress(RecordingReceiver& receiver)
{
    std::vector<intptr_t> values;
    for (auto& r : receiver.Reports()) {
        if (r.first < kAlgorithmEndBase && (values.empty() || values.back() != r.first)) values.push_back(r.first);
    }
    return values;
}

}  // namespace

TEST(ImageSize, DocumentResizeReportsLayerRangesThenSelectionAndMasks)
{
    ScopedAlgorithmThread thread(0);
    RecordingReceiver receiver;
    TestDoc t(3);
    CBVDoc& doc = t.doc;
    ASSERT_EQ(doc.m_width, 40);
    doc.GetLayer(1)->m_x = -3;
    doc.GetLayer(1)->m_y = 4;
    CreateGray8(doc.m_selection, 40, 20);
    std::fill(doc.m_selection.data, doc.m_selection.data + 800, uint8_t{255});
    auto mask = std::make_unique<DocMask>();
    CreateGray8(mask->plane, 10, 10);
    mask->x = 5;
    doc.m_masks.push_back(std::move(mask));

    ScopedImage<ImageBGRA16> none;
    ImageSizeParams block{sizeof(ImageSizeParams), 0, 60, 30, kResizeNearest, &doc, 1, 100, 0, 0, 0};
    CImageSize sizer;
    ASSERT_EQ(RunAlgorithmAsync(&sizer, none.get(), none.get(), &block, 1), 1);
    ASSERT_TRUE(receiver.WaitForEnds(1));
    EXPECT_EQ(receiver.Ends(), std::vector<intptr_t>{kAlgorithmEndBase + 1});

    const std::vector<intptr_t> progress = Progress(receiver);
    // Nearest reports each layer's row 0, the start of its range (0 is where
    // the progress stands already); then 80 and 90.
    EXPECT_EQ(progress, (std::vector<intptr_t>{26, 52, 80, 90}));
    EXPECT_EQ(doc.m_width, 60);
    EXPECT_EQ(doc.GetLayer(0)->m_pixels.width, 60);
    EXPECT_EQ(doc.GetLayer(2)->m_pixels.height, 30);
    EXPECT_EQ(doc.GetLayer(1)->m_x, -4);  // (int)(-4.5 + 0.5)
    EXPECT_EQ(doc.GetLayer(1)->m_y, 6);
    EXPECT_EQ(doc.m_selection.width, 60);
    EXPECT_EQ(doc.m_masks[0]->plane.width, 15);
    EXPECT_EQ(doc.m_masks[0]->x, 8);  // (int)(7.5 + 0.5)
    EXPECT_EQ(doc.m_modified, 1);
}

TEST(ImageSize, DocumentTwoTimesDoublesTheCanvasWithItsLayers)
{
    ScopedAlgorithmThread thread(2);
    TestDoc t(2);
    t.doc.GetLayer(1)->m_x = 3;
    ImageSizeParams block{sizeof(ImageSizeParams), 0, 41, 21, kResize2x, &t.doc, 1, 100, 0, 0, 0};
    CImageSize sizer;
    sizer.SetImages(nullptr, nullptr, &block);
    ASSERT_EQ(sizer.Run(), 1);
    EXPECT_EQ(t.doc.m_width, 80);
    EXPECT_EQ(t.doc.m_height, 40);
    EXPECT_EQ(t.doc.GetLayer(0)->m_pixels.width, 80);
    EXPECT_EQ(t.doc.GetLayer(1)->m_pixels.height, 40);
    EXPECT_EQ(t.doc.GetLayer(1)->m_x, 6);
}

TEST(ImageSize, DocumentAtItsOwnSizeIsLeftAlone)
{
    TestDoc t(2);
    t.doc.GetLayer(1)->m_x = 7;
    t.doc.m_modified = 0;
    ImageSizeParams block{sizeof(ImageSizeParams), 0, 40, 20, kResizeBicubic, &t.doc, 1, 100, 0, 0, 0};
    CImageSize sizer;
    sizer.SetImages(nullptr, nullptr, &block);
    ASSERT_EQ(sizer.Run(), 1);
    EXPECT_EQ(t.doc.m_modified, 0);
    EXPECT_EQ(t.doc.GetLayer(1)->m_x, 7);
}

TEST(ImageSize, FailedLayerRestoresTheWholeDocument)
{
    // The top layer cannot be resized: the bottom one, already done, goes
    // back to its old pixels and the document to its old size.
    TestDoc t(2);
    CBVDoc& doc = t.doc;
    const std::string before = Dump(doc.GetLayer(0)->m_pixels);
    FreeImageBuffer(doc.GetLayer(1)->m_pixels);
    ImageSizeParams block{sizeof(ImageSizeParams), 0, 80, 40, kResizeBilinear, &doc, 1, 100, 0, 0, 0};
    CImageSize sizer;
    sizer.SetImages(nullptr, nullptr, &block);
    EXPECT_EQ(sizer.Run(), 0);
    EXPECT_EQ(doc.m_width, 40);
    EXPECT_EQ(doc.m_height, 20);
    ASSERT_EQ(doc.LayerCount(), 2);
    EXPECT_EQ(Dump(doc.GetLayer(0)->m_pixels), before);
}

TEST(ImageSize, CancelledAreaResizeFailsSoTheDocumentIsRestored)
{
    // A cancel set while the algorithm thread runs the resize: the area
    // resampler stops at its first check and the run restores the backup.
    ScopedAlgorithmThread thread(0);
    RecordingReceiver receiver;
    TestDoc t(1);
    CBVDoc& doc = t.doc;
    const std::string before = Dump(doc.GetLayer(0)->m_pixels);
    ImageSizeParams block{sizeof(ImageSizeParams), 0, 39, 300, kResizeBilinear, &doc, 1, 100, 0, 0, 0};

    struct CancelFirst : CImageSize {
        int Run() override
        {
            CAlgorithmThread::Get().SetCancel(true);
            return CImageSize::Run();
        }
    } sizer;
    ASSERT_EQ(RunAlgorithmAsync(&sizer, nullptr, nullptr, &block, 2), 1);
    ASSERT_TRUE(receiver.WaitForEnds(1));
    EXPECT_EQ(receiver.Ends(), std::vector<intptr_t>{kAlgorithmEndBase + 2});
    EXPECT_EQ(receiver.Reports().back().second, 0);
    EXPECT_EQ(doc.m_width, 40);
    EXPECT_EQ(Dump(doc.GetLayer(0)->m_pixels), before);
}
