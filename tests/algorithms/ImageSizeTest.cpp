/*
 * Checks the resize methods against slow, plainly written formulas, and then the parameter block
 * and document handling around them. The picture tests make a small source, resize it through
 * CImageSize and compare the result with a known colour or a reference: a Python script, a
 * whole-picture bicubic, or samples and box means in double precision. Many comparisons are exact,
 * so a reference has to repeat the rounding and the order of passes, not just the maths. The last
 * tests resize a layered document, where layers, selection, masks and offsets must change together
 * or be restored together.
 */
#include "algorithms/ImageSize.h"
#include "core/BVDoc.h"
#include "AlgorithmTestSupport.h"
#include "support/RunPython.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>
#include <string>
#include <cstring>
#include <new>
#include <vector>

namespace {

void FillFlat(ImageBGRA16& image, int32_t width, int32_t height, Pixel16 value)
{
    CreateImageBGRA16(image, width, height);
    std::fill(image.Pixels(), image.Pixels() + image.pixelCount, value);
}

// The size goes in front of the samples, so two pictures with the same values but different
// dimensions do not compare equal. The loop runs over pixelCount * 4 because data holds four
// 16-bit channels per pixel, alpha included.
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

// The method travels in the sizer's own block, where ResizeByMethod looks for it, and not as an
// argument. The other block fields keep the values a new CImageSize starts with.
int Resize(int32_t method, const ImageBGRA16& source, ImageBGRA16& destination, int32_t width, int32_t height)
{
    CImageSize sizer;
    sizer.m_block.method = method;
    return CImageSize::ResizeByMethod(sizer, source, destination, width, height);
}

// Alpha counts as well as the colours. An empty picture would pass, since all_of is true for an
// empty range, so the caller checks the size separately.
bool IsFlat(const ImageBGRA16& image, Pixel16 value)
{
    return std::all_of(image.Pixels(), image.Pixels() + image.pixelCount, [&](const Pixel16& p) {
        return p.b == value.b && p.g == value.g && p.r == value.r && p.a == value.a;
    });
}


// The bicubic resize as whole-row passes over the picture and two turns of
// the picture, with the pairwise blends of each pass's taps.
namespace reference {

// The two-parameter cubic kernel without its usual factor of 1/6; BicubicPass divides by the total
// weight, so the scale cancels out. With b = 0.33 and c = 0.73 it is 5.34 at distance 0, 0.33 at 1
// from either branch, about -0.51 at 1.5 and 0 from 2 on. The negative part is why the taps are
// later split into two lists.
inline float CubicWeight(float d, float b, float c)
{
    const float u = std::fabs(d);
    if (u < 1.0f) {
        return (12.0f - 9.0f * b - 6.0f * c) * u * u * u + (-18.0f + 12.0f * b + 6.0f * c) * u * u + (6.0f - 2.0f * b);
    }
    if (u < 2.0f) {
        return (-b - 6.0f * c) * u * u * u + (6.0f * b + 30.0f * c) * u * u + (-12.0f * b - 48.0f * c) * u +
               (8.0f * b + 24.0f * c);
    }
    return 0.0f;
}

// f is the share of row a in 256ths and must lie in 0..256, or fb wraps round as an unsigned
// number. The shift rounds down: 1000 and 2000 with f = 64 give (64000 + 384000) >> 8 = 1750. The
// output may be the same row as an input, because each value is read before it is overwritten.
inline void BlendRows(uint16_t* out, const uint16_t* a, const uint16_t* b, int32_t f, int64_t count)
{
    const uint32_t fa = static_cast<uint32_t>(f);
    const uint32_t fb = 256u - fa;
    for (int64_t i = 0; i < count; ++i) out[i] = static_cast<uint16_t>((a[i] * fa + b[i] * fb) >> 8);
}

// Two parallel lists: weights[i] belongs to rows[i] and is scaled by 256. The rows are borrowed
// pointers, either into the source picture or into the caller's workspace.
struct TapList {
    std::vector<const uint16_t*> rows;
    std::vector<int64_t> weights;
};

// Pairs the taps as they come, then halves the list until one row is left.
// Returns the row and sets the weight; buffers hold count rows of workspace.
const uint16_t* ReduceTaps(const std::vector<const uint16_t*>& tapRows, const std::vector<float>& tapWeights,
                           std::vector<uint16_t>& buffers, int64_t count, bool roundToFloat, int64_t& weight)
{
    TapList list;
    const size_t n = tapRows.size();
    for (size_t i = 0; i < n; i += 2) {
        // An odd tap at the end has no partner. It goes on as a pointer to its source row, without
        // a copy, and takes no workspace row.
        if (i + 1 == n) {
            list.rows.push_back(tapRows[i]);
            list.weights.push_back(static_cast<int64_t>(256.0f * tapWeights[i]));
            continue;
        }
        const float wa = tapWeights[i];
        const float wb = tapWeights[i + 1];
        const float sum = wa + wb;
        // Two taps of weight 0 would divide by zero, so they are blended half and half. This can
        // happen in the negative list, which also receives the taps whose weight is exactly 0; the
        // pair then carries weight 0 and does not affect the result.
        const int32_t f = sum > 0.0f ? static_cast<int32_t>(256.0f * wa / sum) : 128;
        uint16_t* out = buffers.data() + static_cast<int64_t>(list.rows.size()) * count;
        BlendRows(out, tapRows[i], tapRows[i + 1], std::clamp(f, 0, 256), count);
        list.rows.push_back(out);
        list.weights.push_back(static_cast<int64_t>(256.0f * sum));
    }
    // Each round blends neighbours and about halves the list, for example 5 rows to 3, to 2, to 1.
    // Every blend truncates to 16 bits, so the pairing order is part of the result and cannot be
    // swapped for one weighted sum.
    while (list.rows.size() > 1) {
        const size_t m = list.rows.size();
        size_t k = 0;
        for (; 2 * k + 1 < m; ++k) {
            const int64_t w0 = list.weights[2 * k];
            const int64_t w1 = list.weights[2 * k + 1];
            const int64_t sum = w0 + w1;
            int32_t f = 128;
            if (sum > 0) {
                // The two ways of finding the share can differ: narrowing to float may round a
                // quotient up to the next whole number, where the integer division cuts it off.
                // The positive taps use the first way and the negative taps the second.
                f = roundToFloat ? static_cast<int32_t>(static_cast<float>(256.0 * w0 / sum))
                                 : static_cast<int32_t>(256 * w0 / sum);
            }
            // Writing to workspace row k while the list is still being read is possible because k
            // never exceeds 2 * k: whatever row k held was consumed by this blend or an earlier
            // one in the same round.
            uint16_t* out = buffers.data() + static_cast<int64_t>(k) * count;
            BlendRows(out, list.rows[2 * k], list.rows[2 * k + 1], std::clamp(f, 0, 256), count);
            list.rows[k] = out;
            list.weights[k] = sum;
        }
        // The row left over in an odd round moves up with its weight unchanged and is blended in a
        // later round.
        if (2 * k < m) {
            list.rows[k] = list.rows[2 * k];
            list.weights[k] = list.weights[2 * k];
            ++k;
        }
        list.rows.resize(k);
        list.weights.resize(k);
    }
    // An empty list gives a null row and weight 0, and the caller has to be ready for both.
    weight = list.weights.empty() ? 0 : list.weights[0];
    return list.rows.empty() ? nullptr : list.rows[0];
}

// One vertical pass from n rows to outRows rows of count values each.
int BicubicPass(const uint16_t* source, int32_t n, uint16_t* destination, int32_t outRows, int64_t count, float b,
                float c)
{
    // l is the number of source rows per output row, and m stretches the kernel when shrinking. 48
    // rows to 24 give l = 2, m = 2.1, a reach o of 4.2 rows on either side and r = 5. 40 rows to
    // 50 give l = 0.8, but m stays at 1, since a narrower kernel would miss source rows.
    const float l = static_cast<float>(n) / static_cast<float>(outRows);
    const float m = std::max(l * 1.05f, 1.0f);
    const float o = 2.0f * m;
    const int32_t r = static_cast<int32_t>(std::ceil(2.0f * m));
    std::vector<float> centres(static_cast<size_t>(outRows));
    float centre = 0.0f;
    for (int32_t i = 0; i < outRows; ++i) {
        centres[i] = centre;
        // The centres are summed step by step, not computed as i * l. The two can differ in the
        // last bits of a float, which may change a weight or even the range of taps, and the
        // comparison with the tested code allows no difference.
        centre += l;
    }
    std::atomic<int> ok{1};
    [&](int32_t begin, int32_t end) {
        std::vector<uint16_t> positive;
        std::vector<uint16_t> negative;
        try {
            // A window spans at most 4 * m + 1 rows, which makes no more than 2 * m + 0.5 pairs,
            // so r + 1 workspace rows are enough for the first round of blends. Later rounds reuse
            // the same rows.
            positive.resize(static_cast<size_t>(r + 1) * count);
            negative.resize(static_cast<size_t>(r + 1) * count);
        } catch (const std::bad_alloc&) {
            ok.store(0);
            return;
        }
        std::vector<const uint16_t*> posRows, negRows;
        std::vector<float> posWeights, negWeights;
        for (int32_t i = begin; i < end; ++i) {
            const float ci = centres[i];
            // Near the picture's edge the window is cut off and the edge row is not repeated. The
            // division by the remaining weight further down makes up for the missing taps.
            const int32_t first = static_cast<int32_t>(std::max(ci - o, 0.0f));
            const int32_t last = static_cast<int32_t>(std::min(static_cast<float>(n - 1), ci + o));
            uint16_t* out = destination + static_cast<int64_t>(i) * count;
            // A window of one row needs no weighting, so the row is copied unchanged. A source
            // with a single row always ends up here.
            if (last - first + 1 <= 1) {
                std::memcpy(out, source + static_cast<int64_t>(first) * count, static_cast<size_t>(count) * 2);
                continue;
            }
            posRows.clear();
            negRows.clear();
            posWeights.clear();
            negWeights.clear();
            for (int32_t t = first; t <= last; ++t) {
                const float w = CubicWeight((static_cast<float>(t) - ci) / m, b, c);
                const uint16_t* row = source + static_cast<int64_t>(t) * count;
                // The taps are split by sign, and negative weights are stored as positive amounts,
                // because BlendRows can only mix with shares from 0 to 256. A weight of 0 goes to
                // the second list.
                if (w > 0.0f) {
                    posRows.push_back(row);
                    posWeights.push_back(w);
                } else {
                    negRows.push_back(row);
                    negWeights.push_back(-w);
                }
            }
            int64_t kp = 0;
            int64_t kn = 0;
            const uint16_t* p = ReduceTaps(posRows, posWeights, positive, count, true, kp);
            if (!p) p = source + static_cast<int64_t>(first) * count;
            if (negRows.empty()) {
                std::memcpy(out, p, static_cast<size_t>(count) * 2);
                continue;
            }
            const uint16_t* q = ReduceTaps(negRows, negWeights, negative, count, false, kn);
            const float kf = static_cast<float>(kp);
            const float lf = static_cast<float>(kn);
            // The net weight, in 256ths. Dividing both parts by it keeps flat areas flat: when p
            // and q hold the same value, p * kf / span - q * lf / span gives that value back.
            const float span = kf - lf;
            // Written as a negated test so that a NaN would also take this way out. With no
            // positive net weight the division is meaningless, and the positive blend is used
            // alone.
            if (!(span > 0.0f)) {
                std::memcpy(out, p, static_cast<size_t>(count) * 2);
                continue;
            }
            for (int64_t v = 0; v < count; ++v) {
                const float value = p[v] * kf / span - q[v] * lf / span;
                // The subtraction can overshoot at hard edges, so the value is clamped before the
                // cast; converting a float outside the range of uint16_t is undefined. Adding 0.5
                // rounds to nearest here, unlike the truncating blends above.
                out[v] = value <= 0.0f ? 0 : value > 65535.0f ? 65535 : static_cast<uint16_t>(value + 0.5f);
            }
        }
    }(0, outRows);
    return ok.load();
}

// The target must already have the source's height as its width and the source's width as its
// height; nothing is allocated or checked here.
void Transpose(const ImageBGRA16& source, ImageBGRA16& target)
{
    for (int32_t y = 0; y < source.height; ++y) {
        for (int32_t x = 0; x < source.width; ++x) target.Row(x)[y] = source.Row(y)[x];
    }
}

// The whole resize: a vertical pass, a turn, a vertical pass, a turn back.
int ReferenceBicubic(const ImageBGRA16& source, ImageBGRA16& destination, int32_t width, int32_t height)
{
    const float b = 0.33f, c = 0.73f;
    const int32_t sw = source.width;
    const int32_t sh = source.height;
    ScopedImage<ImageBGRA16> first;
    ScopedImage<ImageBGRA16> work;
    // For 48 x 40 to 60 x 50 the pictures are 48 x 50 after the first pass, 50 x 48 after the
    // turn, 50 x 60 after the second pass and 60 x 50 at the end. The picture first is used twice,
    // and can be made anew only once its content has been turned into work.
    CreateImageBGRA16(*first, sw, height);
    if (!BicubicPass(source.data, sh, first->data, height, int64_t{sw} * 4, b, c)) return 0;
    CreateImageBGRA16(*work, height, sw);
    Transpose(*first, *work);
    CreateImageBGRA16(*first, height, width);
    if (!BicubicPass(work->data, sw, first->data, width, int64_t{height} * 4, b, c)) return 0;
    CreateImageBGRA16(destination, width, height);
    Transpose(*first, destination);
    return 1;
}

}  // namespace reference

}  // namespace

// The bilinear cases grow in both axes, since otherwise the method switches to area resampling and
// the script's formula would not apply. In the case 7 to 17, column 5 maps to 35 / 17 = 2.06, so
// it mixes source columns 2 and 3 with a share of 15 / 256 for column 3.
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
        // The samples are joined with single spaces and no trailing one, the way the script prints
        // them; the newline that Python's print adds is appended in the comparison.
        for (int64_t i = 0; i < ours->pixelCount * 4; ++i) got << (i ? " " : "") << ours->data[i];
        EXPECT_EQ(got.str() + "\n", expected) << c.name;
    }
}

// 20 to 31 grows but 30 to 17 shrinks, so the picture as a whole counts as a shrink and the two
// methods must agree to the last sample.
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
    // Two channels sit at full range, so weights that add up to slightly more than one would
    // overflow or clamp visibly, while the two lower values reveal a loss through rounding.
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
        // Sharpening is on and detail is below 100 in every case, so a method that uses them has
        // to leave a flat colour untouched too. The two best shrinks have ratios of about 1.6 and
        // 2.1, one on each side of halving.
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
    // The tolerance is wide because row 0 is not a copy of source row 0. Its centre is 0 and the
    // next row still weighs 0.33 against 5.34, which lifts the value from 1000 to about 1290.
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
    // The weights are 0.5, 1, 1 and 0.5, so the mean is (600 + 1800 + 3000 + 3000) / 3 = 2800. The
    // last sample, 9000, belongs to neither box.
    EXPECT_EQ(result->Row(0)[1].g, (0.5 * 1200 + 1800 + 3000 + 0.5 * 6000) / 3.0);
    // 4 to 2: the second box is clamped at the last sample, which weighs 0.
    CreateImageBGRA16(*source, 4, 1);
    for (int32_t x = 0; x < 4; ++x) source->Row(0)[x] = Pixel16{values[x], values[x], values[x], 65535};
    ASSERT_EQ(CImageSize::ShrinkArea(sizer, *source, *result, 2, 1), 1);
    // The first box covers 0..1, and its end falls exactly on sample 1, which therefore weighs 0
    // and leaves 600 alone.
    EXPECT_EQ(result->Row(0)[0].g, 600);
    EXPECT_EQ(result->Row(0)[1].g, (1200 + 1800) / 2);
}

// Every channel of every pixel against the box means worked one by one in
// double precision (weights and sums in the box's order), over noise with
// full-range values, for shrinks by various ratios and details.
TEST(ImageSize, ShrinkAreaGivesTheDoublePrecisionBoxMeans)
{
    // The range includes both ends. The two weights say how much of the first and last samples the
    // box covers; samples in between count fully.
    struct Box {
        int32_t first, last;
        double firstWeight, lastWeight;
    };
    const auto axis = [](int32_t n, int32_t size, int32_t detail) {
        std::vector<Box> boxes;
        const double ratio = static_cast<double>(n) / size;
        // Detail below 100 widens the box by e output pixels on both sides. Detail 0 gives e =
        // 0.25, so a box is 1.5 output pixels wide and overlaps its neighbours, which softens the
        // result.
        const double e = (100 - detail) / 400.0;
        for (int32_t j = 0; j < size; ++j) {
            const double a = std::clamp((j - 0.5 - e) * ratio, 0.0, static_cast<double>(n - 1));
            // The lower bound is a, not 0, so that the end of the box never comes before its
            // start.
            const double b = std::clamp((j + 0.5 + e) * ratio, a, static_cast<double>(n - 1));
            const int32_t k0 = static_cast<int32_t>(a);
            boxes.push_back(Box{k0, std::max(k0, static_cast<int32_t>(b)), 1.0 - (a - k0), b - std::trunc(b)});
        }
        return boxes;
    };
    // A stride of 1 walks along a row; a stride of the picture's width walks down a column. One
    // function therefore serves both directions.
    const auto mean = [](const Pixel16* base, int64_t stride, const Box& box) {
        double sum[4]{};
        double total = 0.0;
        for (int32_t k = box.first; k <= box.last; ++k) {
            // The test for the last sample comes first, so a box that lies within a single sample
            // uses lastWeight.
            const double w = k == box.last ? box.lastWeight : k == box.first ? box.firstWeight : 1.0;
            const Pixel16& p = base[k * stride];
            sum[0] += w * p.b;
            sum[1] += w * p.g;
            sum[2] += w * p.r;
            sum[3] += w * p.a;
            total += w;
        }
        // A box that starts and ends on the same whole position has a total weight of 0. It takes
        // that sample directly, which avoids dividing by zero.
        if (!(total > 0.0)) return base[box.first * stride];
        // The result is cut off, not rounded. The small addition keeps a mean that should be
        // whole, but came out a hair lower in double arithmetic, from losing a full step; the
        // minimum keeps the sum within 16 bits.
        auto one = [total](double v) { return static_cast<uint16_t>(std::min(65535.0, v / total + 1e-7)); };
        return Pixel16{one(sum[0]), one(sum[1]), one(sum[2]), one(sum[3])};
    };
    struct Case {
        int32_t width, height, toWidth, toHeight, detail;
    };
    const Case cases[] = {
        {90, 60, 60, 40, 100}, {91, 7, 45, 3, 100}, {64, 64, 7, 5, 0}, {33, 17, 16, 8, 37}, {5, 40, 2, 1, 100},
    };
    uint32_t seed = 99;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " to " << c.toWidth << " x "
                                        << c.toHeight << ", detail " << c.detail);
        ScopedImage<ImageBGRA16> source, result;
        ASSERT_EQ(CreateImageBGRA16(*source, c.width, c.height), 1);
        for (int64_t i = 0; i < source->pixelCount * 4; ++i) {
            // The fixed seed makes the noise the same in every run. The top three bits are all
            // zero for about one value in eight, and those samples become 65535.
            seed = seed * 1664525u + 1013904223u;
            // Extremes often, to reach the clamp at the top.
            source->data[i] = (seed >> 29) == 0 ? uint16_t{65535} : static_cast<uint16_t>(seed >> 16);
        }
        CImageSize sizer;
        sizer.m_block.detail = c.detail;
        sizer.m_block.sharpen = 0;
        ASSERT_EQ(CImageSize::ShrinkArea(sizer, *source, *result, c.toWidth, c.toHeight), 1);
        const std::vector<Box> xs = axis(c.width, c.toWidth, c.detail);
        const std::vector<Box> ys = axis(c.height, c.toHeight, c.detail);
        // The rows are averaged first and stored as 16-bit pixels, then the columns. Because the
        // first step already truncates, averaging columns first could give different values.
        std::vector<Pixel16> across(static_cast<size_t>(c.toWidth) * c.height);
        for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < c.toWidth; ++x) {
                across[static_cast<size_t>(y) * c.toWidth + x] = mean(source->Row(y), 1, xs[x]);
            }
        }
        int64_t wrong = 0;
        for (int32_t y = 0; y < c.toHeight; ++y) {
            for (int32_t x = 0; x < c.toWidth; ++x) {
                const Pixel16 want = mean(across.data() + x, c.toWidth, ys[y]);
                const Pixel16 got = result->Row(y)[x];
                wrong += (want.b != got.b || want.g != got.g || want.r != got.r || want.a != got.a) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A detail far outside the slider's range (as a damaged scheme may carry)
// keeps every box on the picture: values stay within the source's (before:
// a read far past the picture's end).
TEST(ImageSize, ShrinkAreaWithADetailOutOfRangeStaysOnThePicture)
{
    ScopedImage<ImageBGRA16> source, result;
    ASSERT_EQ(CreateImageBGRA16(*source, 37, 29), 1);
    for (int32_t y = 0; y < 29; ++y) {
        for (int32_t x = 0; x < 37; ++x) {
            const auto v = static_cast<uint16_t>(1000 + 50 * x + 30 * y);
            source->Row(y)[x] = Pixel16{v, v, v, 65535};
        }
    }
    for (int32_t detail : {-2000000000, -1000, 101, 1000, 2000000000}) {
        SCOPED_TRACE(detail);
        CImageSize sizer;
        sizer.m_block.detail = detail;
        sizer.m_block.sharpen = 0;
        ASSERT_EQ(CImageSize::ShrinkArea(sizer, *source, *result, 9, 7), 1);
        for (int32_t y = 0; y < 7; ++y) {
            for (int32_t x = 0; x < 9; ++x) {
                EXPECT_GE(result->Row(y)[x].g, 1000);
                // The brightest source sample is at the bottom right, 1000 + 1800 + 840 = 3640,
                // and the darkest is 1000 at the top left. A mean of samples from inside the
                // picture cannot leave that range.
                EXPECT_LE(result->Row(y)[x].g, 1000 + 50 * 36 + 30 * 28);
            }
        }
    }
}

TEST(ImageSize, AreaResampleIsTheFiveByFiveSampleOfThePlainKernel)
{
    // Every pixel against the double-precision sample the area method is
    // defined by, over halvings, odd ratios, one-row and one-column pictures
    // and sizes that grow in one axis.
    double kernel[25];
    BuildSampleKernel5x5(kernel, 0.0);
    struct Case { int32_t sw, sh, w, h; } cases[] = {
        {64, 48, 32, 24}, {63, 47, 31, 23}, {101, 37, 29, 11}, {40, 30, 7, 3}, {50, 40, 49, 39},
        {17, 1, 9, 1}, {1, 23, 1, 7}, {1, 1, 1, 1}, {9, 7, 20, 3}, {7, 9, 3, 20},
        {200, 9, 11, 2}, {5, 3, 5, 3}, {90, 400, 45, 197}, {31, 250, 17, 251},
    };
    for (const auto& c : cases) {
        ScopedImage<ImageBGRA16> source, area;
        FillPattern(*source, c.sw, c.sh, static_cast<uint32_t>(c.sw * 131 + c.sh));
        CImageSize sizer;
        ASSERT_EQ(CImageSize::ResizeArea(sizer, *source, *area, c.w, c.h), 1);
        int32_t wrong = 0;
        for (int32_t y = 0; y < c.h; ++y) {
            for (int32_t x = 0; x < c.w; ++x) {
                const Pixel16 want = SampleKernel5x5(*source, c.w, c.h, kernel, x, y, 0.5);
                const Pixel16 got = area->Row(y)[x];
                wrong += got.b != want.b || got.g != want.g || got.r != want.r || got.a != want.a;
            }
        }
        EXPECT_EQ(wrong, 0) << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
    }
}

TEST(ImageSize, NineSampleMeanRoundsAsTheDoubleSum)
{
    // The area method's integer mean (S + 4) / 9 against trunc(sum + 0.5) of
    // nine samples times 1/9 summed in double, for every sum of nine 16-bit
    // samples.
    const double ninth = 1.0 / 9;
    int32_t wrong = 0;
    for (int32_t total = 0; total <= 9 * 65535; ++total) {
        double sum = 0.0;
        // Builds nine whole samples with the wanted sum: for 13, four samples of 2 and five of 1.
        // The integer formula gives (13 + 4) / 9 = 1, and for 14 it gives 18 / 9 = 2. A ninth
        // never lands exactly on one half, so no tie has to be settled.
        for (int32_t i = 0; i < 9; ++i) sum += (total / 9 + (i < total % 9 ? 1 : 0)) * ninth;
        wrong += static_cast<int32_t>(std::trunc(sum + 0.5)) != (total + 4) / 9;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ImageSize, BicubicMatchesWholePassesWithTurns)
{
    // Enlarging and shrinking, odd sizes, one-row and one-column pictures,
    // heights that leave a short last band, and shrinks with many taps.
    struct Case { int32_t sw, sh, w, h; } cases[] = {
        {48, 40, 60, 50}, {47, 39, 59, 49}, {64, 48, 32, 24}, {61, 37, 30, 18}, {23, 1, 29, 1},
        {1, 23, 1, 29}, {31, 1, 40, 7}, {1, 31, 6, 40}, {3, 2, 3, 5}, {300, 9, 3, 17},
        {9, 300, 17, 3}, {5, 5, 5, 5}, {2, 2, 1, 1},
    };
    for (const auto& c : cases) {
        ScopedImage<ImageBGRA16> source, ours, expected;
        FillPattern(*source, c.sw, c.sh, static_cast<uint32_t>(c.sw * 977 + c.sh));
        CImageSize sizer;
        // The two kernel values must match the constants inside ReferenceBicubic. Even the case 5
        // x 5 to 5 x 5 is not a copy: at ratio 1 the kernel is still stretched by 1.05, so
        // neighbouring rows contribute.
        ASSERT_EQ(CImageSize::ResizeBicubic(sizer, *source, *ours, c.w, c.h, 0.33f, 0.73f), 1);
        ASSERT_EQ(reference::ReferenceBicubic(*source, *expected, c.w, c.h), 1);
        EXPECT_EQ(Dump(*ours), Dump(*expected)) << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
    }
}

TEST(ImageSize, StoredBlockIsFortyLittleEndianBytes)
{
    ImageSizeParams block{sizeof(ImageSizeParams), 0, 640, -2, 4, nullptr, 1, 75, 35, 0, 3};
    uint8_t stored[kImageSizeStoredSize];
    // The stored form has fixed offsets that do not depend on the struct's layout in memory. The
    // size field reads 40, the document pointer becomes four zero bytes at offset 16, and -2 is
    // written as FE FF FF FF at offset 8.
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
    // One byte short of the full length is refused.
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
        // The same source and destination serve every case, so a refused run must not spoil the
        // source for the runs after it.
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
    // The destination starts at its final size, filled with zeros. A row left unwritten in that
    // buffer would show alpha 0 and a deviation of 30000, far above the 600 allowed for the grain.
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
    // The scale is 1.5, so bands of 100 source rows end at output rows 150 and 300, and the last
    // band holds 50 source rows. The checks leave out three columns on each side, where the white
    // margins have an influence.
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

// A document whose layers all hold the same 40 x 20 pattern; the canvas gets its size from the
// layers added to it.
struct TestDoc {
    CBVDoc doc;
    explicit TestDoc(int32_t layers)
    {
        ScopedImage<ImageBGRA16> image;
        FillPattern(*image, 40, 20, 5);
        for (int32_t i = 0; i < layers; ++i) doc.AddLayerFromImage(*image, u"layer", -1);
    }
};

// Reduces the receiver's log to its progress values. End messages start at kAlgorithmEndBase and
// are dropped, and repeated values in a row count once, so the result does not depend on how often
// a step reports.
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
    // The offsets are chosen for the rounding at scale 1.5: -3 becomes -4.5, a negative half,
    // while 4 becomes exactly 6.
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
    // The empty pictures only fill the argument slots; the work is done on the document named in
    // the block. The block, the sizer and the document are used on another thread, so they must
    // stay alive, and unread, until WaitForEnds returns.
    ASSERT_EQ(RunAlgorithmAsync(&sizer, none.get(), none.get(), &block, 1), 1);
    ASSERT_TRUE(receiver.WaitForEnds(1));
    EXPECT_EQ(receiver.Ends(), std::vector<intptr_t>{kAlgorithmEndBase + 1});

    // The layers share the range up to 80 in whole steps of 80 / 3 = 26, so layer 1 starts at 26
    // and layer 2 at 52.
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
    // The block asks for 41 x 21, but the canvas becomes exactly twice 40 x 20. The layer offset
    // doubles with it, from 3 to 6.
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
    // Cleared after the setup, so that a 1 at the end could come only from the run itself.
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
    // Without pixels the second layer cannot be resized. The first has been done by then, which
    // makes the restore observable.
    FreeImageBuffer(doc.GetLayer(1)->m_pixels);
    ImageSizeParams block{sizeof(ImageSizeParams), 0, 80, 40, kResizeBilinear, &doc, 1, 100, 0, 0, 0};
    CImageSize sizer;
    sizer.SetImages(nullptr, nullptr, &block);
    EXPECT_EQ(sizer.Run(), 0);
    EXPECT_EQ(doc.m_width, 40);
    EXPECT_EQ(doc.m_height, 20);
    // Asserted, not just expected, because the next line goes through GetLayer(0) and needs the
    // layers to be there.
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
    // 40 to 39 shrinks while 20 to 300 grows, so the bilinear method hands the work to the area
    // resampler.
    ImageSizeParams block{sizeof(ImageSizeParams), 0, 39, 300, kResizeBilinear, &doc, 1, 100, 0, 0, 0};

    // The cancel is set from inside Run, on the algorithm thread and just before the resize
    // starts. Setting it from the test's thread would be a race against the start or the end of
    // the job.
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
    // The second half of a report is the result: 0 tells the receiver that the run failed,
    // although the end message itself still arrives.
    EXPECT_EQ(receiver.Reports().back().second, 0);
    EXPECT_EQ(doc.m_width, 40);
    EXPECT_EQ(Dump(doc.GetLayer(0)->m_pixels), before);
}
