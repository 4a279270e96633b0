/*
 * Resizes 8-bit masks and combines them arithmetically. A shrinking resize first works out, for
 * columns and rows separately, which source pixels each output pixel covers and how much of each,
 * then averages by those weights in parallel row ranges; other resizes go to the bilinear routine.
 * Union and subtraction work in place, byte by byte, on planes of equal size.
 */
#include "core/MaskPlanes.h"

#include "core/ImageResample.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The source pixels one output column or row covers, with the covered part
// of each in 1/1024 of a pixel.
struct Span {
    int32_t first;
    std::vector<int64_t> cover;
};

// Fixed-point coverage along one axis. Shrinking 5 pixels to 2 has scale 2.5: the first span
// starts at pixel 0 with 1024, 1024, 512, the second at pixel 2 with 512, 1024, 1024. Clamping to
// limit keeps rounding from reaching past the source.
std::vector<Span> CoverageSpans(int32_t sourceExtent, int32_t newExtent, double scale)
{
    std::vector<Span> spans(newExtent);
    const int64_t limit = int64_t{sourceExtent} * 1024;
    for (int32_t i = 0; i < newExtent; ++i) {
        const int64_t from = std::min(limit, static_cast<int64_t>(i * scale * 1024));
        const int64_t to = std::min(limit, static_cast<int64_t>((i + 1) * scale * 1024));
        Span& span = spans[i];
        span.first = static_cast<int32_t>(from >> 10);
        for (int64_t p = span.first; p * 1024 < to; ++p) {
            span.cover.push_back(std::min(to, (p + 1) * 1024) - std::max(from, p * 1024));
        }
    }
    return spans;
}

void ShrinkByArea(const Gray8& source, Gray8& target)
{
    const double sx = static_cast<double>(source.width) / target.width;
    const double sy = static_cast<double>(source.height) / target.height;
    const std::vector<Span> columns = CoverageSpans(source.width, target.width, sx);
    const std::vector<Span> rows = CoverageSpans(source.height, target.height, sy);
    // Sums of value x coverage x coverage reach 255 x 2^20 per source pixel:
    // 64-bit accumulators hold any shrink factor.
    const int64_t divisor = 1024 * std::max<int64_t>(1, static_cast<int64_t>(sy * sx * 1024));
    const int32_t minRows = std::max<int32_t>(1, 16384 / std::max<int32_t>(1, source.width));
    platform::ParallelForRows(target.height, minRows, [&](int32_t begin, int32_t end) {
        // Each range has its own accumulators, so threads share no writable state but separate
        // target rows.
        std::vector<int64_t> sums(target.width);
        for (int32_t r = begin; r < end; ++r) {
            std::fill(sums.begin(), sums.end(), 0);
            const Span& rowSpan = rows[r];
            for (size_t j = 0; j < rowSpan.cover.size(); ++j) {
                const uint8_t* in = source.Row(rowSpan.first + static_cast<int32_t>(j));
                const int64_t cy = rowSpan.cover[j];
                for (int32_t c = 0; c < target.width; ++c) {
                    const Span& colSpan = columns[c];
                    int64_t rowSum = 0;
                    for (size_t i = 0; i < colSpan.cover.size(); ++i) rowSum += in[colSpan.first + i] * colSpan.cover[i];
                    sums[c] += rowSum * cy;
                }
            }
            uint8_t* out = target.Row(r);
            for (int32_t c = 0; c < target.width; ++c) {
                // The divisor is truncated, so a full white area could come out just above 255;
                // the clamp prevents a wrap to black.
                out[c] = static_cast<uint8_t>(std::min<int64_t>(255, sums[c] / divisor));
            }
        }
    });
}

}  // namespace

int ResizeGray8(const Gray8& source, Gray8& target, int32_t newWidth, int32_t newHeight)
{
    // The alias test must come before CreateGray8, which may replace the pixels that are still to
    // be read.
    if (!source.HasPixels() || &source == &target) return 0;
    if (!CreateGray8(target, newWidth, newHeight)) return 0;
    if (newHeight < source.height || newWidth < source.width) {
        ShrinkByArea(source, target);
    } else {
        ResizeBytesBilinear(source.data, source.width, source.height, source.width, target.data,
                            newWidth, newHeight, 1);
    }
    return 1;
}

void UnionMask(Gray8& mask, const Gray8& plane)
{
    if (!plane.HasPixels()) return;
    if (!mask.HasPixels() || mask.width != plane.width || mask.height != plane.height) {
        CopyGray8(mask, plane);
        return;
    }
    for (int64_t i = 0; i < mask.byteSize; ++i) {
        const int32_t s = plane.data[i];
        if (s > 0) {
            const int32_t m = mask.data[i];
            // Closes s/255 of the gap to 255: m = 100 with s = 128 adds 155 * 128 / 255 = 77 and
            // gives 177; s = 255 gives 255.
            mask.data[i] = static_cast<uint8_t>(m + (255 - m) * s / 255);
        }
    }
}

void SubtractMask(Gray8& mask, const Gray8& plane)
{
    if (!mask.HasPixels() || !plane.HasPixels() || mask.width != plane.width ||
        mask.height != plane.height) {
        return;
    }
    for (int64_t i = 0; i < mask.byteSize; ++i) {
        const int32_t s = plane.data[i];
        if (s > 0) {
            const int32_t m = mask.data[i];
            // m = 200 with s = 128 loses 200 * 128 / 255 = 100 and leaves 100; s = 255 leaves 0.
            mask.data[i] = static_cast<uint8_t>(m - m * s / 255);
        }
    }
}
