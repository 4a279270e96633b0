/*
 * Resizes and turns pictures by working out source positions first and then filling target rows in
 * parallel. The box path builds lists of sample columns and rows, and BoxSample copies or averages
 * the pixels found there, for 8-bit and 16-bit pictures alike. The bilinear path builds an index
 * and a fraction for each axis and blends neighbouring bytes in integer arithmetic. The parallel
 * bodies share only data they read, and each target row depends on the source alone, so rows can
 * be filled in any order.
 */
#include "core/ImageResample.h"

#include "core/ColorConvert.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <vector>

namespace {

// The row count that holds roughly 32768 pixels, given to ParallelForRows with the row total: 32
// rows at width 1000, and 1 row for very wide pictures. The inner max keeps a width of 0 from
// dividing by zero.
int32_t MinRows(int32_t width) { return std::max<int32_t>(1, 32768 / std::max<int32_t>(1, width)); }

// Sample positions start + i x extent / count, clamped into the source so a
// rectangle reaching past it cannot read outside the pixels.
std::vector<int32_t> SamplePositions(int32_t start, int32_t end, int64_t count, int32_t size)
{
    std::vector<int32_t> positions(static_cast<size_t>(count));
    const int64_t extent = int64_t{end} - start;
    for (int64_t i = 0; i < count; ++i) {
        // Rounds down, so a sample sits at the start of its step: 0..10 with count 4 gives 0, 2,
        // 5, 7. When enlarging, positions repeat: 0..2 with count 4 gives 0, 0, 1, 1. The product
        // is 64-bit because count already includes the factor.
        const int64_t p = start + i * extent / count;
        positions[i] = static_cast<int32_t>(std::clamp<int64_t>(p, 0, size - 1));
    }
    return positions;
}

// Fills a target that already has its final size. Each axis gets target size x factor positions,
// and a target pixel averages its own factor x factor group of them. These are spaced samples, not
// full coverage: 100 columns reduced to 25 with factor 2 give 50 positions, 2 apart, so the first
// pixel uses columns 0 and 2 only. The factor must be at least 1, as its square is the divisor.
template <class Image>
void BoxSample(const Image& source, Image& target, int32_t factor, int32_t left, int32_t top,
               int32_t right, int32_t bottom)
{
    const std::vector<int32_t> xs =
        SamplePositions(left, right, int64_t{target.width} * factor, source.width);
    const std::vector<int32_t> ys =
        SamplePositions(top, bottom, int64_t{target.height} * factor, source.height);
    const uint64_t area = uint64_t(factor) * uint64_t(factor);
    platform::ParallelForRows(target.height, MinRows(target.width), [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            auto* out = target.Row(y);
            if (factor == 1) {
                const auto* in = source.Row(ys[y]);
                for (int32_t x = 0; x < target.width; ++x) out[x] = in[xs[x]];
                continue;
            }
            for (int32_t x = 0; x < target.width; ++x) {
                uint64_t b = 0, g = 0, r = 0, a = 0;
                for (int32_t j = 0; j < factor; ++j) {
                    const auto* in = source.Row(ys[int64_t{y} * factor + j]);
                    for (int32_t i = 0; i < factor; ++i) {
                        const auto& p = in[xs[int64_t{x} * factor + i]];
                        b += p.b;
                        g += p.g;
                        r += p.r;
                        a += p.a;
                    }
                }
                using Channel = decltype(out[x].b);
                // The channel type comes from the target pixel, which lets one template serve both
                // depths. The average is rounded down, and the values are listed in the order b,
                // g, r, a, which the pixel's fields must match.
                out[x] = {static_cast<Channel>(b / area), static_cast<Channel>(g / area),
                          static_cast<Channel>(r / area), static_cast<Channel>(a / area)};
            }
        }
    });
}

struct Rect {
    int32_t left, top, right, bottom;
};

Rect SourceRect(int32_t width, int32_t height, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Only left and right are compared; when they are equal, top and bottom are ignored too.
    if (left == right) return {0, 0, width, height};
    return {left, top, right, bottom};
}

// Index and 8-bit fraction of each new position along one axis.
struct Axis {
    std::vector<int32_t> index;
    std::vector<int32_t> fraction;
};

// Maps the first new sample to the first source sample and the last to the last. Going from 3 to 5
// samples gives indices 0, 0, 1, 1, 2 with fractions 0, 128, 0, 128, 0.
Axis BilinearAxis(int32_t sourceExtent, int32_t newExtent)
{
    Axis axis;
    axis.index.assign(newExtent, 0);
    axis.fraction.assign(newExtent, 0);
    if (newExtent < 2) return axis;  // one new sample: the first source sample
    const int64_t span = sourceExtent - 1;
    for (int32_t i = 0; i < newExtent; ++i) {
        axis.index[i] = static_cast<int32_t>(i * span / (newExtent - 1));
        // The position in 1/256 steps; the mask drops the whole samples already held in index.
        axis.fraction[i] = static_cast<int32_t>((i * span * 256 / (newExtent - 1)) & 255);
    }
    return axis;
}

}  // namespace

int ResampleImageBGRA8(const ImageBGRA8& source, ImageBGRA8& target, int32_t newWidth,
                       int32_t newHeight, int32_t factor, int32_t left, int32_t top,
                       int32_t right, int32_t bottom)
{
    if (!source.HasPixels()) return 0;
    newWidth = std::max(newWidth, 1);
    newHeight = std::max(newHeight, 1);
    // At equal size the rectangle and factor play no part.
    if (source.width == newWidth && source.height == newHeight) return CopyImageBGRA8(target, &source);
    if (!CreateImageBGRA8(target, newWidth, newHeight)) return 0;
    const Rect rect = SourceRect(source.width, source.height, left, top, right, bottom);
    // A factor of 0 or less becomes 1, which avoids a division by a zero area.
    BoxSample(source, target, std::max(factor, 1), rect.left, rect.top, rect.right, rect.bottom);
    return 1;
}

int ResampleImageBGRA16(const ImageBGRA16& source, ImageBGRA8& target, int32_t newWidth,
                        int32_t newHeight, int32_t factor, int32_t left, int32_t top,
                        int32_t right, int32_t bottom)
{
    if (!source.HasPixels()) return 0;
    newWidth = std::max(newWidth, 1);
    newHeight = std::max(newHeight, 1);
    if (source.width == newWidth && source.height == newHeight) return ConvertImageToBGRA8New(target, source);
    // Averaging happens on the 16-bit values, so rounding to 8 bits comes only once, in the final
    // conversion. The intermediate picture belongs to the local holder.
    ScopedImage<ImageBGRA16> sampled;
    if (!CreateImageBGRA16(*sampled, newWidth, newHeight)) return 0;
    const Rect rect = SourceRect(source.width, source.height, left, top, right, bottom);
    BoxSample(source, *sampled, std::max(factor, 1), rect.left, rect.top, rect.right, rect.bottom);
    return ConvertImageToBGRA8New(target, *sampled);
}

// The stride is separate from sourceWidth so that a narrower part of wider rows can be read. The
// target must already hold newHeight packed rows.
void ResizeBytesBilinear(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                         int64_t sourceStride, uint8_t* target, int32_t newWidth,
                         int32_t newHeight, int channels)
{
    const Axis xAxis = BilinearAxis(sourceWidth, newWidth);
    const Axis yAxis = BilinearAxis(sourceHeight, newHeight);
    const int64_t targetStride = int64_t{newWidth} * channels;
    platform::ParallelForRows(newHeight, MinRows(newWidth), [&](int32_t begin, int32_t end) {
        for (int32_t j = begin; j < end; ++j) {
            const int32_t fy = yAxis.fraction[j];
            const uint8_t* row0 = source + yAxis.index[j] * sourceStride;
            uint8_t* out = target + j * targetStride;
            // BilinearAxis gives the last row a fraction of 0, so a row below it would have no
            // weight.
            if (j == newHeight - 1) {
                // The last row: the row below counts as zero.
                for (int32_t i = 0; i < newWidth; ++i) {
                    const int32_t fx = xAxis.fraction[i];
                    const int32_t x0 = xAxis.index[i];
                    const int32_t x1 = std::min(x0 + 1, sourceWidth - 1);
                    for (int c = 0; c < channels; ++c) {
                        const int32_t p00 = row0[x0 * channels + c];
                        const int32_t p10 = row0[x1 * channels + c];
                        out[i * channels + c] = static_cast<uint8_t>(((p00 * (255 - fx) + p10 * fx) * (255 - fy)) >> 16);
                    }
                }
                continue;
            }
            // The clamp matters when the source is one row high: both rows are then the same one.
            const int32_t y1 = std::min(yAxis.index[j] + 1, sourceHeight - 1);
            const uint8_t* row1 = source + y1 * sourceStride;
            for (int32_t i = 0; i < newWidth; ++i) {
                const int32_t fx = xAxis.fraction[i];
                const int32_t x0 = xAxis.index[i];
                // Where x0 is the last column its fraction is 0, so the
                // clamped neighbour only avoids the read.
                const int32_t x1 = std::min(x0 + 1, sourceWidth - 1);
                for (int c = 0; c < channels; ++c) {
                    const int32_t p00 = row0[x0 * channels + c];
                    const int32_t p10 = row0[x1 * channels + c];
                    const int32_t p01 = row1[x0 * channels + c];
                    const int32_t p11 = row1[x1 * channels + c];
                    // Each half is cut down separately. For a flat 255 with fx 0 and fy 64, top is
                    // 65025 x 191 >> 16 = 189 and bottom 65025 x 64 >> 16 = 63, giving 252. The
                    // sum cannot pass 253, so it fits a byte.
                    const int32_t top = ((p00 * (255 - fx) + p10 * fx) * (255 - fy)) >> 16;
                    const int32_t bottom = ((p01 * (255 - fx) + p11 * fx) * fy) >> 16;
                    out[i * channels + c] = static_cast<uint8_t>(top + bottom);
                }
            }
        }
    });
}

int ResizeImageBGRA8Bilinear(const ImageBGRA8& source, ImageBGRA8& target, int32_t newWidth,
                             int32_t newHeight, int32_t sourceWidth, int32_t sourceHeight)
{
    if (!source.HasPixels() || !target.HasPixels() || target.width != newWidth ||
        target.height != newHeight) {
        return 0;
    }
    // A negative or too large extent means the full one, which keeps reads inside the source.
    if (sourceWidth < 0 || sourceWidth > source.width) sourceWidth = source.width;
    if (sourceHeight < 0 || sourceHeight > source.height) sourceHeight = source.height;
    if (sourceWidth == 0 || sourceHeight == 0) return 0;
    // The stride uses the full picture width even when only its left part is resized; otherwise
    // rows would start at the wrong pixel.
    ResizeBytesBilinear(source.data, sourceWidth, sourceHeight, int64_t{source.width} * 4,
                        target.data, newWidth, newHeight, 4);
    return 1;
}

int RotateImageBGRA8QuarterTurn(ImageBGRA8& target, const ImageBGRA8& source)
{
    if (!source.HasPixels()) return 0;
    if (!CreateImageBGRA8(target, source.height, source.width)) return 0;
    platform::ParallelForRows(target.height, MinRows(target.width), [&](int32_t begin, int32_t end) {
        for (int32_t r = begin; r < end; ++r) {
            Pixel8* out = target.Row(r);
            // Target row r is source column r read from the bottom up. A 3 x 2 source gives a 2 x
            // 3 target whose first pixel is source column 0, row 1, and whose last is column 2,
            // row 0.
            for (int32_t c = 0; c < target.width; ++c) out[c] = source.Row(source.height - 1 - c)[r];
        }
    });
    return 1;
}
