/*
 * Rewrites the destination's colours pixel by pixel as integer percent sums, leaving alpha as it
 * was. Run validates its parameter block first, then brings the source pixels into the destination
 * and works there in parallel row ranges. Mix computes each output value, either one per colour
 * channel or a single new luma that is recombined with the pixel's own chroma.
 */
#include "algorithms/ColorMixer.h"

#include "algorithms/ParallelRows.h"

#include <algorithm>
#include <vector>

uint16_t CColorMixer::Mix(const ColorMixerRow& row, int64_t r, int64_t g, int64_t b)
{
    // The two divisions truncate separately: constant 50 gives 32767, and red 100 with r = 1000
    // adds 1000, so the result is 33767.
    const int64_t v = int64_t{row.constant} * 65535 / 100 + (row.red * r + row.green * g + row.blue * b) / 100;
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

int CColorMixer::Run()
{
    ColorMixerParams block{};
    if (!CopyParamBlock(block, m_params)) return 0;
    // All four rows must be in range, even those the chosen mode does not use.
    for (const ColorMixerRow* row : {&block.redOut, &block.greenOut, &block.blueOut, &block.lumaOut}) {
        for (int32_t v : {row->red, row->green, row->blue, row->constant}) {
            if (!InRange(v, -kMaxPercent, kMaxPercent)) return 0;
        }
    }
    // Stored only after the checks, so a refused block leaves the earlier settings in place.
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;
    if (m_source != m_destination && !CopyImageBGRA16(*m_destination, m_source)) return 0;

    // Each row reads its source values before writing, so the run also works
    // in place; the destination already holds them after the copy.
    const ImageBGRA16& image = *m_destination;
    const bool luma = m_block.mode != 0;
    RunRowsInParallel(image.height, 16, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            Pixel16* row = image.Row(y);
            for (int32_t x = 0; x < image.width; ++x) {
                Pixel16& p = row[x];
                const int64_t r = p.r, g = p.g, b = p.b;
                if (!luma) {
                    p.r = Mix(m_block.redOut, r, g, b);
                    p.g = Mix(m_block.greenOut, r, g, b);
                    p.b = Mix(m_block.blueOut, r, g, b);
                    continue;
                }
                // The forward and backward transforms of ImageToYCbCr16 and
                // YCbCr16ToImage with Y replaced in between.
                const int32_t yv = (306 * p.r + 601 * p.g + 117 * p.b) >> 10;
                // The luma weights add up to 1024, so a grey pixel has yv equal to its value, both
                // chroma values at 32768 and all outputs equal to ny.
                const int32_t cb = std::clamp(((int32_t{p.b} - yv) * 579 >> 10) + 32768, 0, 65535);
                const int32_t cr = std::clamp(((int32_t{p.r} - yv) * 730 >> 10) + 32768, 0, 65535);
                const int32_t ny = Mix(m_block.lumaOut, r, g, b);
                p.r = static_cast<uint16_t>(std::clamp(ny + ((1437 * cr - 1437 * 32768) >> 10), 0, 65535));
                // 1083 is 731 + 352, so one offset centres both chroma terms.
                p.g = static_cast<uint16_t>(
                    std::clamp(ny - ((731 * cr + 352 * cb - 1083 * 32768) >> 10), 0, 65535));
                p.b = static_cast<uint16_t>(std::clamp(ny + ((1812 * cb - 1812 * 32768) >> 10), 0, 65535));
            }
        }
    });
    SetProgress(100);
    return 1;
}
