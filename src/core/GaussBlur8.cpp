/*
 * Blurs a four-channel 8-bit image in two passes, along the rows and then along the columns, both
 * through BlurLine with one integer kernel. The row pass reads the source and writes the target;
 * the column pass reads and rewrites the target, so it must come second. Each row or column is
 * handled by a single task.
 */
#include "core/GaussBlur8.h"

#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Symmetric weights for offsets 0..T-1, out of 2048.
std::vector<int32_t> BuildKernel(int32_t sigma)
{
    std::vector<int32_t> raw;
    for (int32_t i = 0; i < 16; ++i) {
        const double exponent = -static_cast<double>(i * i) / (2.0 * sigma * sigma);
        const int32_t w = static_cast<int32_t>(std::trunc(std::pow(2.7188282, exponent) * 1024));
        if (w == 0) break;
        raw.push_back(w);
    }
    // The weight at offset 0 is 1024 for each sigma from 1 up, so raw is never empty. Sigma 1
    // gives 1024, 621, 138, 11 with a total of 2564, scaled to 817, 496, 110, 8. Scaling rounds
    // down, so a full window never weighs more than 2048.
    int32_t total = raw[0];
    for (size_t i = 1; i < raw.size(); ++i) total += 2 * raw[i];
    std::vector<int32_t> kernel(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) kernel[i] = raw[i] * 2048 / total;
    return kernel;
}

// One output line from count pixels of 4 channels, spaced by inStep bytes in
// and outStep bytes out:
// offsets -(radius - 1)..radius - 1; where the edge cuts the window the sum is
// divided by the weights used, elsewhere shifted by 11.
void BlurLine(const uint8_t* in, int64_t inStep, uint8_t* out, int64_t outStep, int32_t count,
              const std::vector<int32_t>& kernel, int32_t radius)
{
    const int32_t reach = radius - 1;
    const int32_t taps = static_cast<int32_t>(kernel.size());
    for (int32_t x = 0; x < count; ++x) {
        const int32_t from = std::max(-reach, -x);
        const int32_t to = std::min(reach, count - 1 - x);
        const bool cut = from != -reach || to != reach;
        int32_t sum[4] = {0, 0, 0, 0};
        int32_t weights = 0;
        for (int32_t o = from; o <= to; ++o) {
            const int32_t distance = o < 0 ? -o : o;
            // The window can be wider than the kernel, which has at most 16 weights; pixels beyond
            // it count for nothing.
            if (distance >= taps) continue;
            const int32_t w = kernel[distance];
            const uint8_t* p = in + (x + o) * inStep;
            for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
            weights += w;
        }
        uint8_t* q = out + x * outStep;
        for (int c = 0; c < 4; ++c) {
            const int32_t v = cut ? (weights > 0 ? sum[c] / weights : 0) : sum[c] >> 11;
            q[c] = static_cast<uint8_t>(std::min(255, v));
        }
    }
}

}  // namespace

int GaussBlurImageBGRA8(const ImageBGRA8& source, ImageBGRA8& target, int32_t sigma)
{
    if (!CopyImageBGRA8(target, &source)) return 0;
    if (sigma < 1) return 1;
    const std::vector<int32_t> kernel = BuildKernel(sigma);
    const int32_t taps = static_cast<int32_t>(kernel.size());
    const int32_t width = target.width;
    const int32_t height = target.height;

    // Gives a task at least roughly 16384 pixels: 16 rows at a width of 1000, one row when the
    // width is above 16384.
    platform::ParallelForRows(height, std::max(1, 16384 / width), [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            BlurLine(reinterpret_cast<const uint8_t*>(source.Row(y)), 4,
                     reinterpret_cast<uint8_t*>(target.Row(y)), 4, width, kernel, sigma);
        }
    });
    // Columns in place through a buffer of one column.
    platform::ParallelForRows(width, std::max(1, 16384 / height), [&](int32_t begin, int32_t end) {
        std::vector<uint8_t> column(static_cast<size_t>(height) * 4);
        const int64_t stride = int64_t{width} * 4;
        for (int32_t x = begin; x < end; ++x) {
            uint8_t* top = target.data + int64_t{x} * 4;
            // BlurLine writes into the column it blurs; without this copy it would read pixels
            // above that are already blurred.
            for (int32_t y = 0; y < height; ++y) std::copy_n(top + y * stride, 4, &column[y * 4]);
            BlurLine(column.data(), 4, top, stride, height, kernel, taps);
        }
    });
    return 1;
}
