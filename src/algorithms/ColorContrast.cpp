/*
 * Strengthens or weakens local contrast in saturation, leaving the hue and lightness values as
 * converted. Each strip is turned into HSL and blurred to get the surroundings, and each pixel's
 * saturation is moved away from or towards the blurred value before the strip is converted back.
 * Run fixes one sigma from the size of the whole picture, so strips are all blurred alike.
 */
#include "algorithms/ColorContrast.h"

#include "algorithms/GaussBlur.h"
#include "algorithms/ParallelRows.h"
#include "core/ColorConvert.h"

#include <algorithm>

namespace {

void ConvertRows(ImageBGRA16& image, bool toHsl)
{
    RunRowsInParallel(image.height, 16, [&](int32_t y0, int32_t y1) {
        Pixel16* first = image.Row(y0);
        // Rows y0 to y1 - 1 are converted as one run of pixels, which relies on the rows lying in
        // memory without a gap.
        const int64_t count = int64_t{y1 - y0} * image.width;
        if (toHsl) {
            RgbToHsl16(first, count);
        } else {
            HslToRgb16(first, count);
        }
    });
}

}  // namespace

int CColorContrast::Run()
{
    ColorContrastParams block{};
    if (!CopyParamBlock(block, m_params) || !InRange(block.strength, -kMaxStrength, kMaxStrength)) return 0;
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;
    if (m_block.strength == 0) {
        if (m_source == m_destination) return 1;
        return CopyImageBGRA16(*m_destination, m_source);
    }
    m_sigma = std::min(m_source->width, m_source->height) / 50.0;
    int32_t n = 1;
    double effective = 0;
    if (!CGaussBlur::PlanReduction(m_sigma, n, effective)) return 0;
    const int32_t margin = std::max(static_cast<int32_t>(4 * m_sigma + 1 - n), 0);
    // The strips read margin rows around their own: an in-place run works
    // from a copy so none reads rows another has written.
    ImageBGRA16* source = m_source;
    ScopedImage<ImageBGRA16> original;
    if (m_source->data == m_destination->data) {
        if (!CopyImageBGRA16(*original, m_source)) return 0;
        m_source = original.get();
    }
    int ok = 0;
    if (PlanStrips(0, margin)) ok = RunStrips();
    // The copy dies with this function, so the member must not keep pointing at it.
    m_source = source;
    return ok;
}

int CColorContrast::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip) return 0;
    const bool single = strip.sourceStrip == m_source;
    ImageBGRA16& out = *strip.outputStrip;
    if (!CopyImageBGRA16(out, strip.sourceStrip)) return 0;
    if (single) SetProgress(1);
    ConvertRows(out, true);
    if (single) SetProgress(5);

    ScopedImage<ImageBGRA16> blurred;
    CGaussBlur blur;
    // Only a single strip shows the blur's steps; strips of a split run
    // report through their count.
    blur.SetParent(this, single ? 5 : 0, single ? 80 : 0);
    if (!blur.BlurImage(out, *blurred, m_sigma)) return 0;
    if (single) SetProgress(80);

    const int64_t k = m_block.strength;
    RunRowsInParallel(out.height, 16, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            Pixel16* row = out.Row(y);
            const Pixel16* around = blurred->Row(y);
            for (int32_t x = 0; x < out.width; ++x) {
                const int64_t s = row[x].g;
                // The weight falls from k at saturation 0 to about k / 2 at full saturation. With
                // k = 100, s = 32768 and surroundings of 30000, w is (100 + 50) / 2 = 75 and the
                // saturation rises by 2768 * 75 / 100 = 2076. A negative k pulls it towards the
                // surroundings instead.
                const int64_t w = (k + (((65536 - s) * k) >> 16)) / 2;
                const int64_t v = s + (s - around[x].g) * w / 100;
                row[x].g = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
            }
        }
    });
    if (single) SetProgress(95);
    ConvertRows(out, false);
    if (single) SetProgress(100);
    return 1;
}
