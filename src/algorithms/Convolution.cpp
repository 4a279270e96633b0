/*
 * Filters images with an integer kernel: the first three channels of four-channel pixels, or a
 * gray plane, through one template that the three public functions share. Each function checks its
 * arguments, works from a copy when source and destination have the same buffer, and passes raw
 * sample pointers on. The template reduces the kernel to its nonzero taps and filters bands of
 * rows in parallel. Columns whose window fits the image are summed in whole-row passes, one tap at
 * a time, and the borders pixel by pixel with clamped coordinates.
 */
#include "algorithms/Convolution.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "algorithms/ParallelRows.h"

namespace {

// A nonzero weight and its offset from the centre; w has 64 bits so that its product with a sample
// is formed in 64 bits.
struct Tap {
    int32_t dx;
    int32_t dy;
    int64_t w;
};

// The centre is not tested, since a centre outside the kernel only shifts the window; a negative
// divisor is accepted too.
bool KernelUsable(const ConvKernel& k)
{
    return k.weights && k.divisor != 0 && k.width > 0 && k.height > 0;
}

// C interleaved channels, of which the first NCH are convolved; the others are
// not written.
template <typename T, int C, int NCH>
void ConvolvePlane(const ConvKernel& k, const T* src, T* dst, int32_t width, int32_t height, int64_t maxValue)
{
    // Dropping zero weights makes the cost follow the nonzero taps. A kernel of zeros leaves no
    // taps and gives an image of zeros.
    std::vector<Tap> taps;
    for (int32_t r = 0; r < k.height; ++r)
        for (int32_t c = 0; c < k.width; ++c)
            if (const int32_t w = k.weights[r * k.width + c]; w != 0) taps.push_back({c - k.centreX, r - k.centreY, w});
    const int64_t rowSamples = static_cast<int64_t>(width) * C;
    const int64_t divisor = k.divisor;
    // The division truncates before the clamp: with divisor 2, a sum of 7 gives 3, and -7 gives
    // -3, which becomes 0.
    auto finish = [&](int64_t sum) {
        return static_cast<T>(std::clamp<int64_t>(sum / divisor, 0, maxValue));
    };
    // Whether no sum can leave 32 bits.
    int64_t reach = 0;
    for (const Tap& t : taps) reach += std::abs(int64_t{t.w});
    // The magnitude of a partial sum is at most reach x maxValue, whatever the order of the taps.
    // The limit on reach is 32768 for a maxValue of 65535 and 8421504 for 255.
    const bool narrow = reach <= int64_t{INT32_MAX} / std::max<int64_t>(1, maxValue);
    // Columns whose whole window lies inside the image.
    const int32_t x0 = std::max(0, k.centreX);
    // For width 10, kernel width 5 and centre 2, x0 is 2 and x1 is min(10, 8) = 8: column 2 reads
    // columns 0 to 4, and column 7 reads 5 to 9.
    const int32_t x1 = std::min(width, width - k.width + 1 + k.centreX);
    // Rows are independent: they are shared by the help threads when the
    // caller is not one of them.
    RunRowsInParallel(height, 32, [&](int32_t yBegin, int32_t yEnd) {
        // Each band has its own accumulators, so threads share nothing they write except separate
        // rows of dst. Only the one that the chosen width needs gets a size.
        std::vector<int64_t> acc(narrow ? 0 : static_cast<size_t>(rowSamples));
        std::vector<int32_t> acc32(narrow ? static_cast<size_t>(rowSamples) : 0);
        for (int32_t y = yBegin; y < yEnd; ++y) {
            T* out = dst + y * rowSamples;
            const bool rowInside = y - k.centreY >= 0 && y - k.centreY + k.height <= height;
            // The slow path, valid for every column and row, because each tap's coordinates are
            // clamped separately.
            auto clampedPixel = [&](int32_t x) {
                for (int ch = 0; ch < NCH; ++ch) {
                    int64_t sum = 0;
                    for (const Tap& t : taps) {
                        const int32_t sx = std::clamp(x + t.dx, 0, width - 1);
                        const int32_t sy = std::clamp(y + t.dy, 0, height - 1);
                        sum += t.w * src[sy * rowSamples + static_cast<int64_t>(sx) * C + ch];
                    }
                    out[static_cast<int64_t>(x) * C + ch] = finish(sum);
                }
            };
            // A kernel wider than the image leaves no inner columns (x0 >= x1), so the whole row
            // takes the slow path.
            if (!rowInside || x0 >= x1) {
                for (int32_t x = 0; x < width; ++x) clampedPixel(x);
                continue;
            }
            const int64_t s0 = static_cast<int64_t>(x0) * C;
            const int64_t s1 = static_cast<int64_t>(x1) * C;
            if (narrow) {
                // Every partial sum fits 32 bits, and the quotient of such a
                // sum in double precision truncates to the integer quotient
                // (a fraction's distance from the next whole number, at least
                // 1 / divisor, is far above the rounding), so the row runs
                // in vector lanes with the same results.
                std::fill(acc32.begin() + s0, acc32.begin() + s1, 0);
                for (const Tap& t : taps) {
                    // The tap's shift is put into the pointer once; in[s] stays inside the image
                    // only because rowInside holds and s runs from s0 to s1.
                    const T* in = src + (y + t.dy) * rowSamples + static_cast<int64_t>(t.dx) * C;
                    const int32_t w = t.w;
                    for (int64_t s = s0; s < s1; ++s) acc32[s] += w * static_cast<int32_t>(in[s]);
                }
                const double d = static_cast<double>(divisor);
                const double top = static_cast<double>(maxValue);
                for (int64_t s = s0; s < s1; ++s) {
                    // Clamping before the truncation matches finish, because both bounds are whole
                    // numbers: -0.5 ends as 0 and 255.9 as 255 either way.
                    const double q = std::min(std::max(static_cast<double>(acc32[s]) / d, 0.0), top);
                    acc32[s] = static_cast<int32_t>(q);
                }
                // All C channels were summed to keep the loops contiguous, but only the first NCH
                // are stored.
                for (int64_t s = s0; s < s1; s += C)
                    for (int ch = 0; ch < NCH; ++ch) out[s + ch] = static_cast<T>(acc32[s + ch]);
                for (int32_t x = 0; x < x0; ++x) clampedPixel(x);
                for (int32_t x = x1; x < width; ++x) clampedPixel(x);
                continue;
            }
            std::fill(acc.begin() + s0, acc.begin() + s1, 0);
            for (const Tap& t : taps) {
                const T* in = src + (y + t.dy) * rowSamples + static_cast<int64_t>(t.dx) * C;
                const int64_t w = t.w;
                for (int64_t s = s0; s < s1; ++s) acc[s] += w * in[s];
            }
            for (int64_t s = s0; s < s1; s += C)
                for (int ch = 0; ch < NCH; ++ch) out[s + ch] = finish(acc[s + ch]);
            for (int32_t x = 0; x < x0; ++x) clampedPixel(x);
            for (int32_t x = x1; x < width; ++x) clampedPixel(x);
        }
    });
}

}  // namespace

int ConvolveImageBGRA16(const ConvKernel& kernel, const ImageBGRA16& source, ImageBGRA16& destination)
{
    if (!KernelUsable(kernel) || !source.HasPixels()) return 0;
    // In place: convolve from a copy of the source.
    ScopedImage<ImageBGRA16> copy;
    const ImageBGRA16* src = &source;
    // The buffers are compared, not the objects, so two image objects over one buffer also count
    // as in place.
    if (source.data == destination.data) {
        if (!CopyImageBGRA16(*copy, &source)) return 0;
        src = copy.get();
    }
    // This gives the destination its size and its fourth channel, which ConvolvePlane leaves
    // alone.
    if (!CopyImageBGRA16(destination, src)) return 0;
    ConvolvePlane<uint16_t, 4, 3>(kernel, src->data, destination.data, src->width, src->height, 65535);
    return 1;
}

int ConvolveImageBGRA8(const ConvKernel& kernel, const ImageBGRA8& source, ImageBGRA8& destination)
{
    if (!KernelUsable(kernel) || !source.HasPixels() || !destination.HasPixels() ||
        destination.width != source.width || destination.height != source.height)
        return 0;
    ScopedImage<ImageBGRA8> copy;
    const ImageBGRA8* src = &source;
    if (source.data == destination.data) {
        if (!CopyImageBGRA8(*copy, &source)) return 0;
        src = copy.get();
    }
    ConvolvePlane<uint8_t, 4, 3>(kernel, src->data, destination.data, src->width, src->height, 255);
    return 1;
}

int ConvolveGray16(const ConvKernel& kernel, const Gray16& source, Gray16& destination)
{
    if (!KernelUsable(kernel) || !source.HasPixels() || !destination.HasPixels() ||
        destination.width != source.width || destination.height != source.height)
        return 0;
    ScopedImage<Gray16> copy;
    const Gray16* src = &source;
    if (source.data == destination.data) {
        if (!CreateGray16(*copy, source.width, source.height)) return 0;
        std::memcpy(copy->data, source.data, static_cast<size_t>(source.byteSize));
        src = copy.get();
    }
    ConvolvePlane<uint16_t, 1, 1>(kernel, src->data, destination.data, src->width, src->height, 65535);
    return 1;
}
