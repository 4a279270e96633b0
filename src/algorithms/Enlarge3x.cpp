/*
 * Enlarges a BGRA picture to exactly three times its width and height. Enlarge builds a direction
 * map from the source, scales the channels one by one into the destination, then refines that
 * picture in place: detail smoothing, softening, texture contrast, deblur and grain, each switched
 * by its own field of m_block. The passes are ordered: each works on what the one before left, and
 * a failure ends the chain with 0 and a partly processed destination. X3DeblurParams and
 * AddLuminanceGrain are free functions because the 2x enlargement turns deblur and grain off here
 * and applies them itself.
 */
#include "algorithms/Enlarge3x.h"

#include "algorithms/Convolution.h"
#include "algorithms/Deconvolution.h"
#include "algorithms/EdgeAnalysis3x.h"
#include "algorithms/GaussBlur.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <random>
#include <vector>

namespace {

// Channels 0 to 3 are the 16-bit words of a pixel in the order b, g, r, alpha. Plane and picture
// are walked as one run of pixelCount values, so they must have the same size and no gaps between
// rows; value 5 of channel 2 lands in word 22.
void StoreChannel(ImageBGRA16& image, const Gray16& plane, int channel)
{
    uint16_t* out = image.data + channel;
    for (int64_t i = 0; i < image.pixelCount; ++i) out[i * 4] = plane.data[i];
}

// Each help thread draws from its own generator: one shared generator would
// serialise the strips of a 2x enlargement.
CGrainGenerator& GrainGenerator()
{
    // Seeded at the thread's first use only; later pictures on the same thread carry the sequence
    // on.
    thread_local CGrainGenerator generator{std::random_device{}()};
    return generator;
}

// Builds the function twice, for AVX2 and for the baseline processor; the variant is chosen at run
// time.
#define BREVANT_CLONES __attribute__((target_clones("avx2", "default")))

// Adds to below and above, for n pixels, how many of the nine pixels from
// four to the left to four to the right lie below and above the pixel's
// threshold.
BREVANT_CLONES void CountAround(const uint8_t* row, const uint8_t* threshold, uint8_t* __restrict below,
                                uint8_t* __restrict above, int32_t n)
{
    // The offset is the outer loop so that the inner one runs over whole vectors of pixels. The
    // row must be readable four bytes before its start and four past n. One call adds at most 9 to
    // a counter and nine window rows at most 81, so a byte is enough. Pixels equal to the
    // threshold count on neither side.
    for (int32_t i = -4; i <= 4; ++i) {
        const uint8_t* at = row + i;
#pragma GCC ivdep
        for (int32_t x = 0; x < n; ++x) {
            const uint8_t v = at[x], t = threshold[x];
            below[x] = static_cast<uint8_t>(below[x] + static_cast<uint8_t>(v < t));
            above[x] = static_cast<uint8_t>(above[x] + static_cast<uint8_t>(v > t));
        }
    }
}

// Columns begin .. end - 1 of a row moved toward the largest (toMax 1) or
// least of each pixel and its four neighbours: (c keep + extreme pull) /
// divisor, in double precision, cut to 0 .. 65535.
BREVANT_CLONES void PullRow(const uint16_t* up, const uint16_t* mid, const uint16_t* down, const double* keep,
                            const double* pull, const double* divisor, const uint8_t* toMax,
                            uint16_t* __restrict out, int32_t begin, int32_t end)
{
#pragma GCC ivdep
    // Both side neighbours are read, so begin must be at least 1 and end at most the width less 1.
    // The output row must not overlap the inputs, or later pixels would see values already moved.
    for (int32_t x = begin; x < end; ++x) {
        const int32_t c = mid[x], l = mid[x - 1], r = mid[x + 1], u = up[x], d = down[x];
        const int32_t hi = std::max(std::max(std::max(c, l), std::max(r, u)), d);
        const int32_t lo = std::min(std::min(std::min(c, l), std::min(r, u)), d);
        const int32_t extreme = toMax[x] ? hi : lo;
        const double v = (c * keep[x] + extreme * pull[x]) / divisor[x];
        out[x] = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
    }
}

}  // namespace

// Starts with grain 32, anti-blur 100, detail and texture contrast on and smooth off; Run replaces
// these when m_params is set.
CX3Enlarge::CX3Enlarge()
{
    m_block = X3EnlargeParams{sizeof(X3EnlargeParams), 32, 100, 1, 1, 0};
}

CX3Enlarge::~CX3Enlarge() { FreeImageBuffer(m_map); }

// Without m_params the block stays as the caller set it. Enlarge works from its arguments alone,
// so C2XEnlarge can fill m_block and call it directly, without the size fields set here.
int CX3Enlarge::Run()
{
    if (m_params && !CopyParamBlock(m_block, m_params)) return 0;
    if (!m_source || !m_source->HasPixels() || !m_destination) return 0;
    m_sourceWidth = m_source->width;
    m_sourceHeight = m_source->height;
    m_destinationWidth = 3 * m_sourceWidth;
    m_destinationHeight = 3 * m_sourceHeight;
    return Enlarge(*m_source, *m_destination) ? 1 : 0;
}

// Bilinear interpolation at steps of a third of a pixel: the block's centre keeps the source value
// and its other eight samples lean toward the nearest neighbours. Enlarge uses it for alpha, which
// needs no edge directions.
int EnlargePlane3x(const Gray16& plane, Gray16& enlarged)
{
    const int32_t w = plane.width;
    const int32_t h = plane.height;
    if (!plane.HasPixels() || !IsSaneImageSize(int64_t{3} * w, int64_t{3} * h)) return 0;
    if (!CreateGray16(enlarged, 3 * w, 3 * h)) return 0;
    for (int32_t y = 0; y < h; ++y) {
        uint16_t* out0 = enlarged.Row(3 * y);
        uint16_t* out1 = enlarged.Row(3 * y + 1);
        uint16_t* out2 = enlarged.Row(3 * y + 2);
        const uint16_t* row = plane.Row(y);
        const bool borderRow = y == 0 || y == h - 1;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t p = row[x];
            uint16_t* b0 = out0 + 3 * x;
            uint16_t* b1 = out1 + 3 * x;
            uint16_t* b2 = out2 + 3 * x;
            // Edge pixels lack a neighbour on some side and are repeated over their block. In a
            // plane one or two pixels wide or high this covers every pixel, and the rows above and
            // below are fetched only after this test.
            if (borderRow || x == 0 || x == w - 1) {
                for (int32_t i = 0; i < 3; ++i) b0[i] = b1[i] = b2[i] = static_cast<uint16_t>(p);
                continue;
            }
            const uint16_t* up = plane.Row(y - 1);
            const uint16_t* down = plane.Row(y + 1);
            const int32_t u = up[x], d = down[x], l = row[x - 1], r = row[x + 1];
            const int32_t ul = up[x - 1], ur = up[x + 1], dl = down[x - 1], dr = down[x + 1];
            // Corners weigh the pixel 4, its two direct neighbours 2 each and the diagonal one 1;
            // sides weigh it 2 against 1. With p = 90 and u = 30 the upper side becomes (30 + 180)
            // / 3 = 70.
            b0[0] = static_cast<uint16_t>((ul + 2 * u + 4 * p + 2 * l) / 9);
            b0[1] = static_cast<uint16_t>((u + 2 * p) / 3);
            b0[2] = static_cast<uint16_t>((ur + 2 * r + 4 * p + 2 * u) / 9);
            b1[0] = static_cast<uint16_t>((l + 2 * p) / 3);
            b1[1] = static_cast<uint16_t>(p);
            b1[2] = static_cast<uint16_t>((r + 2 * p) / 3);
            b2[0] = static_cast<uint16_t>((dl + 2 * d + 4 * p + 2 * l) / 9);
            b2[1] = static_cast<uint16_t>((d + 2 * p) / 3);
            b2[2] = static_cast<uint16_t>((dr + 2 * d + 4 * p + 2 * r) / 9);
        }
    }
    return 1;
}

// The destination must be a different picture from the source: it is created before the source is
// read, and TextureContrast measures the source again after the channels are enlarged.
int CX3Enlarge::Enlarge(const ImageBGRA16& source, ImageBGRA16& destination)
{
    if (!source.HasPixels()) return 0;
    // Held in 64 bits so that the tripled sizes cannot overflow before the size check sees them.
    const int64_t w = source.width;
    const int64_t h = source.height;
    if (!IsSaneImageSize(3 * w, 3 * h)) return 0;
    if (!CreateImageBGRA16(destination, static_cast<int32_t>(3 * w), static_cast<int32_t>(3 * h))) return 0;
    ScopedImage<Gray16> plane;
    ScopedImage<Gray16> big;
    if (!CreateGray16(*plane, source.width, source.height)) return 0;
    if (!CreateGray16(*big, destination.width, destination.height)) return 0;
    // Has to come before the channels and DetailSmoothing, which takes its blending strengths from
    // m_map.
    if (!BuildDirectionMap(*this, source)) return 0;
    for (int channel = 0; channel < 4; ++channel) {
        if (!ExtractChannelGray16(*plane, source, channel)) return 0;
        const int ok = channel < 3 ? EnlargeChannel3x(*big, *this, *plane) : EnlargePlane3x(*plane, *big);
        if (!ok) return 0;
        StoreChannel(destination, *big, channel);
    }
    // The work planes are released before the passes, which allocate buffers of their own, to keep
    // the peak memory down.
    FreeImageBuffer(*big);
    FreeImageBuffer(*plane);
    if (m_block.detail && !DetailSmoothing(destination)) return 0;
    if (m_block.smooth && !Soften(destination)) return 0;
    if (m_block.textureContrast && !TextureContrast(source, destination)) return 0;
    if (m_block.antiBlur != 0 && !AntiBlur(destination)) return 0;
    // Grain goes on last; added earlier, it would be sharpened by the deblur.
    if (m_block.grain != 0) AddGrain(destination);
    return 1;
}

// Blends each marked source pixel's 3x3 block with a 3x3 blur of the enlarged picture, by the
// strength in the map. The map has the source's size, so destination must be three times as large.
// Blocks on the picture's border and the alpha channel are left alone.
int CX3Enlarge::DetailSmoothing(ImageBGRA16& destination)
{
    const int32_t w = m_map.width;
    const int32_t h = m_map.height;
    // The rows as they were before this pass, kept for the six rows around
    // the blocks at work (row r in slot r mod 6): the blocks of source row y
    // read rows 3 y - 1 .. 3 y + 3 and change rows 3 y .. 3 y + 2.
    constexpr int32_t kSlots = 6;
    const size_t width = static_cast<size_t>(destination.width);
    std::vector<Pixel16> before;
    try {
        before.resize(width * kSlots);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    auto original = [&](int32_t row) { return before.data() + static_cast<size_t>(row % kSlots) * width; };
    // The last row kept so far. The first block row reads from row 2, so rows 0 and 1 are not
    // stored. For y = 1 the loop below stores rows 2 to 6, for y = 2 rows 7 to 9, while 5 and 6
    // are still in their slots with their old values.
    int32_t saved = 1;
    for (int32_t y = 1; y + 1 < h; ++y) {
        for (; saved < 3 * y + 3; ++saved) {
            std::memcpy(original(saved + 1), destination.Row(saved + 1), width * sizeof(Pixel16));
        }
        for (int32_t x = 1; x + 1 < w; ++x) {
            const int32_t code = m_map.Row(y)[x];
            // The bits above the lower twelve are the strength s; codes up to 4095 have strength 0
            // and would change nothing.
            if (code <= 4095) continue;
            const int32_t s = code >> 12;
            for (int32_t j = 0; j < 3; ++j) {
                const int32_t py = 3 * y + j;
                for (int32_t i = 0; i < 3; ++i) {
                    const int32_t px = 3 * x + i;
                    Pixel16& out = destination.Row(py)[px];
                    const Pixel16* up = original(py - 1) + px;
                    const Pixel16* mid = original(py) + px;
                    const Pixel16* down = original(py + 1) + px;
                    auto blur = [&](uint16_t Pixel16::*c) {
                        // The weights add up to 16, so flat areas keep their value.
                        return ((up[-1].*c) + 2 * (up[0].*c) + (up[1].*c) + 2 * (mid[-1].*c) + 4 * (mid[0].*c) +
                                2 * (mid[1].*c) + (down[-1].*c) + 2 * (down[0].*c) + (down[1].*c)) / 16;
                    };
                    // A mix in fifteenths: s = 5, a blur of 400 and an old value of 1000 give
                    // (2000 + 10000) / 15 = 800, and s = 15 takes the blur alone.
                    out.b = static_cast<uint16_t>((s * blur(&Pixel16::b) + (15 - s) * int32_t{out.b}) / 15);
                    out.g = static_cast<uint16_t>((s * blur(&Pixel16::g) + (15 - s) * int32_t{out.g}) / 15);
                    out.r = static_cast<uint16_t>((s * blur(&Pixel16::r) + (15 - s) * int32_t{out.r}) / 15);
                }
            }
        }
    }
    return 1;
}

// The weights, 4 in the centre and 1 around it, add up to the divisor 12, so brightness is kept.
// The convolution reads from a copy, because neighbours already written would otherwise feed into
// later pixels.
int CX3Enlarge::Soften(ImageBGRA16& destination)
{
    static const int32_t kSoften[9] = {1, 1, 1, 1, 4, 1, 1, 1, 1};
    ScopedImage<ImageBGRA16> copy;
    if (!CopyImageBGRA16(*copy, &destination)) return 0;
    return ConvolveImageBGRA16(ConvKernel{kSoften, 12, 3, 3, 1, 1}, *copy, destination);
}

// Measures at source size which side of a local threshold dominates each 9x9 window, then moves
// the enlarged pixels toward that side: to the least neighbour where darker pixels prevail, to the
// greatest where brighter ones do. Alpha is not touched.
int CX3Enlarge::TextureContrast(const ImageBGRA16& source, ImageBGRA16& destination)
{
    const int32_t w = source.width;
    const int32_t h = source.height;
    ScopedImage<Gray8> luma;
    ScopedImage<Gray8> texture;
    ScopedImage<Gray8> blurred;
    if (!ImageToLumaGray8(*luma, source)) return 0;
    if (!CreateGray8(*texture, w, h)) return 0;
    // 128 means no pull. It remains for the outer four rows and columns, which have no full
    // window, and for windows of a single value.
    std::memset(texture->data, 128, static_cast<size_t>(texture->byteSize));
    // Least, greatest and sum of the 9 x 9 windows, separably: first over
    // nine columns of each row, then over nine of those rows.
    std::vector<uint8_t> rowLeast, rowGreatest;
    std::vector<int32_t> rowSum;
    try {
        rowLeast.assign(static_cast<size_t>(w) * h, 0);
        rowGreatest.assign(static_cast<size_t>(w) * h, 0);
        rowSum.assign(static_cast<size_t>(w) * h, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = luma->Row(y);
        const size_t base = static_cast<size_t>(y) * w;
        for (int32_t x = 4; x + 4 < w; ++x) {
            int32_t n = 255, mx = 0, sum = 0;
            for (int32_t i = -4; i <= 4; ++i) {
                n = std::min<int32_t>(n, row[x + i]);
                mx = std::max<int32_t>(mx, row[x + i]);
                sum += row[x + i];
            }
            rowLeast[base + x] = static_cast<uint8_t>(n);
            rowGreatest[base + x] = static_cast<uint8_t>(mx);
            rowSum[base + x] = sum;
        }
    }
    // Each row's thresholds first, then the pixels below and above them
    // counted for the whole row at once, window row by window row.
    std::vector<uint8_t> threshold(static_cast<size_t>(w)), below(static_cast<size_t>(w)),
        above(static_cast<size_t>(w)), varied(static_cast<size_t>(w));
    for (int32_t y = 4; y + 4 < h; ++y) {
        for (int32_t x = 4; x + 4 < w; ++x) {
            int32_t n = 255, mx = 0, sum = 0;
            for (int32_t j = -4; j <= 4; ++j) {
                const size_t i = static_cast<size_t>(y + j) * w + x;
                n = std::min<int32_t>(n, rowLeast[i]);
                mx = std::max<int32_t>(mx, rowGreatest[i]);
                sum += rowSum[i];
            }
            varied[static_cast<size_t>(x)] = n < mx ? 1 : 0;
            // Halfway between the middle of the range and the mean: least 20, greatest 220 and
            // mean 60 give (120 + 60) / 2 = 90.
            threshold[static_cast<size_t>(x)] = static_cast<uint8_t>(((n + mx) / 2 + sum / 81) / 2);
        }
        std::fill(below.begin(), below.end(), 0);
        std::fill(above.begin(), above.end(), 0);
        for (int32_t j = -4; j <= 4; ++j) {
            CountAround(luma->Row(y + j) + 4, threshold.data() + 4, below.data() + 4, above.data() + 4, w - 8);
        }
        for (int32_t x = 4; x + 4 < w; ++x) {
            if (!varied[static_cast<size_t>(x)]) continue;
            const int32_t b = below[static_cast<size_t>(x)];
            const int32_t a = above[static_cast<size_t>(x)];
            // With 72 pixels below and 9 above, both terms are 226 and so is the result, a strong
            // pull downward; the reverse gives 28, a strong pull upward.
            texture->Row(y)[x] = static_cast<uint8_t>(((81 - a) * 255 / 81 + b * 255 / 81) / 2);
        }
    }
    CGaussBlur blur;
    // Evens out jumps between neighbouring source pixels, which would show as steps between their
    // 3x3 blocks.
    if (!blur.BlurGray8(*texture, *blurred, 1.0)) return 0;

    // 257 entries: a texture value of 0 gives F = 128 and the index 256.
    double pull[257];
    for (int32_t i = 0; i < 257; ++i) pull[i] = std::pow(i / 256.0, 1.5) * 200.0;

    // The weights of each block's source pixel, spread over the block's
    // three columns, and one row of results; a row at a time in vector lanes.
    const size_t bigWidth = static_cast<size_t>(3) * w;
    std::vector<double> keep, pullWeight, divisor;
    std::vector<uint8_t> toMax;
    std::vector<uint16_t> result;
    try {
        keep.resize(bigWidth);
        pullWeight.resize(bigWidth);
        divisor.resize(bigWidth);
        toMax.resize(bigWidth);
        result.resize(bigWidth);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ScopedImage<Gray16> copy;
    for (int channel = 0; channel < 3; ++channel) {
        // Neighbours are read from this copy, taken before the channel is changed, so rows already
        // written do not affect the next ones.
        if (!ExtractChannelGray16(*copy, destination, channel)) return 0;
        uint16_t Pixel16::*field = channel == 0 ? &Pixel16::b : channel == 1 ? &Pixel16::g : &Pixel16::r;
        for (int32_t y = 1; y + 1 < h; ++y) {
            for (int32_t x = 1; x + 1 < w; ++x) {
                const int32_t e = blurred->Row(y)[x];
                const int32_t f = e < 128 ? 128 - e : e - 128;
                // f is the distance from neutral, 0 to 128. At f = 64 the pixel keeps weight 128
                // against a pull of about 70.7 and moves some 36 percent of the way to the
                // extreme; at f = 128 it becomes the extreme. The divisor is never zero: it is 256
                // at f = 0 and 200 at f = 128.
                const double w0 = 256 - 2 * f;
                const double weight = pull[2 * f];
                for (int32_t i = 0; i < 3; ++i) {
                    const size_t px = static_cast<size_t>(3 * x + i);
                    keep[px] = w0;
                    pullWeight[px] = weight;
                    divisor[px] = weight + w0;
                    toMax[px] = e <= 128 ? 1 : 0;
                }
            }
            for (int32_t j = 0; j < 3; ++j) {
                const int32_t py = 3 * y + j;
                PullRow(copy->Row(py - 1), copy->Row(py), copy->Row(py + 1), keep.data(), pullWeight.data(),
                        divisor.data(), toMax.data(), result.data(), 3, 3 * w - 3);
                Pixel16* out = destination.Row(py);
                for (int32_t px = 3; px < 3 * w - 3; ++px) out[px].*field = result[static_cast<size_t>(px)];
            }
        }
    }
    return 1;
}

// The kernel's weights add up to 65, the divisor beside it. It is static because the returned
// block only points to it. The iteration count is a whole division: an antiBlur of 100 gives 3.
DeblurParams X3DeblurParams(int32_t antiBlur)
{
    static const int32_t kKernel[25] = {0, 1, 2, 1, 0, 1, 4, 6, 4, 1, 2, 6, 9,
                                        6, 2, 1, 4, 6, 4, 1, 0, 1, 2, 1, 0};
    return DeblurParams{sizeof(DeblurParams), kKernel, 5, 5, 2, 2, 65, antiBlur / 30, 0, 2, 0};
}

int CX3Enlarge::AntiBlur(ImageBGRA16& destination)
{
    // In place: the deconvolution reads each plane out before writing it.
    const DeblurParams params = X3DeblurParams(m_block.antiBlur);
    CIterAntiBlur deconvolution;
    deconvolution.SetParent(this, 0, 0);
    // The parameters are passed by address, so they have to stay alive until Run returns.
    deconvolution.SetImages(&destination, &destination, &params);
    return deconvolution.Run();
}

void CX3Enlarge::AddGrain(ImageBGRA16& destination) { AddLuminanceGrain(destination, m_block.grain); }

// Adds random brightness noise, leaving the colour difference channels alone. The picture must be
// in BGR on entry, which is why the 2x enlargement converts its deblurred tiles back first.
void AddLuminanceGrain(ImageBGRA16& image, int32_t grain)
{
    // Level k (1..31) is drawn with weight 992 - 32 (k - 1).
    static const auto kLevels = [] {
        std::array<uint8_t, 15872> table{};
        size_t i = 0;
        for (int32_t k = 1; k <= 31; ++k) {
            const int32_t weight = 992 - 32 * (k - 1);
            // The inclusive bound writes weight + 1 entries per level, 31 more in total than the
            // table holds, so the size test is what stops the last level at the table's end.
            for (int32_t n = 0; n <= weight && i < table.size(); ++n) table[i++] = static_cast<uint8_t>(k);
        }
        return table;
    }();
    // The level of every 15-bit draw (the draw mod 15872 looked up), and the
    // grain of every level, taken once.
    static const auto kDrawLevels = [] {
        std::array<uint8_t, 32768> table{};
        // 32768 is two full turns of 15872 and 1024 more, so the first 1024 entries, levels 1 and
        // 2, come up three times and the others twice.
        for (size_t v = 0; v < table.size(); ++v) table[v] = kLevels[v % 15872];
        return table;
    }();
    int32_t levelGrain[32];
    // At grain 32, level 1 gives 10 and level 31 gives 330, on the 16-bit scale. Entry 0 is not
    // drawn, as the levels start at 1.
    for (int32_t k = 0; k < 32; ++k) levelGrain[k] = k * grain * 10 / 30;
    // After this the r field holds the luma, the one value the loop changes.
    ImageToYCbCr16(image);
    // The thread's generator is drawn from a local copy, kept in registers,
    // and stored back at the end.
    CGrainGenerator generator = GrainGenerator();
    Pixel16* p = image.Pixels();
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        // Two draws per pixel: fifteen bits choose the size, matching the table's 32768 entries,
        // and one bit of the next draw chooses the sign.
        const int32_t g = levelGrain[kDrawLevels[generator() & 0x7FFF]];
        const int32_t signedGrain = (generator() & 1) ? g : -g;
        // Clamped before the cast, since a sum below 0 or above 65535 would wrap to the opposite
        // end of the scale.
        p[i].r = static_cast<uint16_t>(std::clamp(int32_t{p[i].r} + signedGrain, 0, 65535));
    }
    // Without this the next picture or tile on the thread would start from the same state and
    // repeat the same grain.
    GrainGenerator() = generator;
    YCbCr16ToImage(image);
}
