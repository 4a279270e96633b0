/*
 * Each strip is one row of 256 x 256 blocks that start 192 columns apart, the first one 32 columns
 * left of the picture. ProcessStrip encodes a block's samples to the 0..255 sRGB scale, transforms
 * them, lets DampPeaks cut the coefficients that stand out against BandProfile's averages,
 * transforms back and writes the decoded result. Blocks are read from a work copy and written to
 * the output, and in the 64 columns two neighbours share, the later block's values stand.
 */
#include "algorithms/Descreen.h"

#include "core/ColorConvert.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kLog2Side = 8;
constexpr int32_t kSide = 1 << kLog2Side;
constexpr int32_t kMargin = 32;
constexpr int32_t kStep = kSide - 2 * kMargin;
constexpr int32_t kBands = kSide;

uint16_t DecodeSample(double v)
{
    // Rounds to the nearest code, then clamps before the cast, since damped blocks can come back
    // outside 0..255.
    double t = std::trunc(v + 0.5);
    if (!(t >= 0.0)) t = 0.0;  // also NaN
    if (t > 255.0) t = 255.0;
    return SrgbDecodeTable[static_cast<size_t>(t)];
}

}  // namespace

int32_t FoldColumn(int32_t c, int32_t width)
{
    if (width <= 1) return 0;
    // One trip there and back: width 5 has period 8, so column -1 becomes 7 and then 1, and column
    // 5 becomes 3.
    const int64_t period = 2 * static_cast<int64_t>(width) - 2;
    int64_t m = static_cast<int64_t>(c) % period;
    if (m < 0) m += period;
    if (m >= width) m = period - m;
    return static_cast<int32_t>(m);
}

int32_t CDescreen::BandCutoff(int32_t patternSize)
{
    switch (patternSize) {
    case 0: return 85;
    case 1: return 51;
    case 2: return 21;
    default: return 256;
    }
}

void CDescreen::BandProfile(const FrequencyBuffer& block, double* profile)
{
    double sum[kBands] = {};
    int32_t count[kBands] = {};
    const double* c = block.data;
    for (int32_t i = 0; i < kSide; ++i) {
        for (int32_t j = 0; j < kSide; ++j) {
            const int32_t r = (i + j) / 2;
            sum[r] += std::fabs(c[i * kSide + j]);
            ++count[r];
        }
    }
    double mean[kBands];
    for (int32_t r = 0; r < kBands; ++r) mean[r] = sum[r] / count[r];
    std::fill(sum, sum + kBands, 0.0);
    std::fill(count, count + kBands, 0);
    for (int32_t i = 0; i < kSide; ++i) {
        for (int32_t j = 0; j < kSide; ++j) {
            const int32_t r = (i + j) / 2;
            const double a = std::fabs(c[i * kSide + j]);
            // Keeps the peaks out of the reference: 99 values of 1 and one of 101 have a mean of
            // 2, so 101 is dropped and the profile is 1. In a band of zeros nothing is below 0,
            // and the count stays 0.
            if (a < 4.0 * mean[r]) {
                sum[r] += a;
                ++count[r];
            }
        }
    }
    for (int32_t r = 0; r < kBands; ++r) profile[r] = count[r] ? sum[r] / count[r] : 0.0;
}

void CDescreen::DampPeaks(FrequencyBuffer& block, int32_t cutoff, int32_t strength)
{
    if (!block.data || block.side != kSide) return;
    double profile[kBands];
    BandProfile(block, profile);
    const double d = static_cast<double>(strength);
    // Strength 50 gives f = 2.25, g = 4.05 and l = 5: a coefficient 3 times its profile is divided
    // by 4.75, one above 4.05 times is zeroed. At strength 0 the division changes nothing, but
    // coefficients above 6.3 times are still zeroed.
    const double f = (100.0 - d) / 40.0 + 1.0;
    const double g = 1.8 * f;
    const double l = d / 10.0;
    double* c = block.data;
    for (int32_t i = 0; i < kSide; ++i) {
        for (int32_t j = 0; j < kSide; ++j) {
            const int32_t r = (i + j) / 2;
            if (r <= cutoff) continue;
            const double a = std::fabs(c[i * kSide + j]);
            // A zero profile means a band of zeros: nothing to damp.
            if (profile[r] <= 0.0 || a < profile[r]) continue;
            const double h = a / profile[r];
            if (h > g) {
                c[i * kSide + j] = 0.0;
            } else if (h > f) {
                c[i * kSide + j] /= l * (h - f) + 1.0;
            }
        }
    }
}

int CDescreen::Run()
{
    if (!CopyParamBlock(m_block, m_params)) return 0;
    m_block.size = 16;
    // Outside 0..100 the damping divisor can reach zero or turn negative.
    if (!InRange(m_block.strength, 0, 100)) return 0;
    if (!m_source || !m_source->HasPixels() || !m_destination) return 0;
    if (!PlanStrips(kSide, kMargin)) return 0;
    return RunStrips();
}

int CDescreen::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip || !strip.sourceStrip->HasPixels()) return 0;
    const ImageBGRA16& source = *strip.sourceStrip;
    ImageBGRA16& output = *strip.outputStrip;
    const int32_t width = source.width;
    const int32_t rows = source.height;
    const bool lumaOnly = m_block.lumaOnly != 0;
    const int32_t cutoff = BandCutoff(m_block.patternSize);

    // Blocks read an unchanged copy: the columns two blocks share must not be
    // read back after the first block has rewritten them.
    ScopedImage<ImageBGRA16> work;
    if (!CopyImageBGRA16(*work, &source)) return 0;
    if (lumaOnly) ImageToYCbCr16(*work);
    // Carries over what the blocks don't write: alpha and, in luma mode, Cb and Cr.
    if (!CopyImageBGRA16(output, work.get())) return 0;

    const int channelCount = lumaOnly ? 1 : 3;
    ScopedFrequencyBuffer blocks[3];
    for (int k = 0; k < channelCount; ++k) {
        if (!AllocFrequencyBuffer(*blocks[k], kLog2Side)) return 0;
    }
    // Slot 2 (R, or Y after the conversion) first, then G and B.
    auto slot = [](Pixel16& p, int k) -> uint16_t& { return k == 0 ? p.r : (k == 1 ? p.g : p.b); };

    std::vector<int32_t> columns(kSide);
    const int32_t blockCount = (width + kStep - 1) / kStep;
    const int32_t fillRows = std::min(rows, kSide);
    for (int32_t b = 0, x0 = -kMargin; b < blockCount; ++b, x0 += kStep) {
        for (int32_t j = 0; j < kSide; ++j) columns[j] = FoldColumn(x0 + j, width);
        for (int32_t i = 0; i < kSide; ++i) {
            // A strip shorter than a block repeats its last row to fill it.
            Pixel16* row = work->Row(std::min(i, rows - 1));
            for (int k = 0; k < channelCount; ++k) {
                double* cell = blocks[k]->data + i * kSide;
                for (int32_t j = 0; j < kSide; ++j) cell[j] = SrgbEncodeTable[slot(row[columns[j]], k)];
            }
        }
        for (int k = 0; k < channelCount; ++k) {
            FrequencyBufferDct2D(*blocks[k], 1);
            DampPeaks(*blocks[k], cutoff, m_block.strength);
            FrequencyBufferDct2D(*blocks[k], 0);
        }
        // Only cells inside the picture are written: the first block starts at -32, so its j0 is
        // 32.
        const int32_t j0 = std::max(0, -x0);
        const int32_t j1 = std::min(kSide, width - x0);
        for (int32_t i = 0; i < fillRows; ++i) {
            Pixel16* row = output.Row(i);
            for (int k = 0; k < channelCount; ++k) {
                const double* cell = blocks[k]->data + i * kSide;
                for (int32_t j = j0; j < j1; ++j) slot(row[x0 + j], k) = DecodeSample(cell[j]);
            }
        }
    }
    // Waits until the last block is written, because output holds Y, Cb and Cr up to here.
    if (lumaOnly) YCbCr16ToImage(output);
    return 1;
}
