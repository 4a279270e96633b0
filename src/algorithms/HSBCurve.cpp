/*
 * Each strip is converted to HSL in place, adjusted through three tables looked up by hue, and
 * converted back. The tables lie one after another in the parameter block, kToneLutSize entries
 * each; m_tables points into that block, which must outlive RunStrips.
 */
#include "algorithms/HSBCurve.h"

#include "algorithms/ParallelRows.h"
#include "algorithms/ToneTables.h"
#include "core/ColorConvert.h"

#include <algorithm>

int CHSBCurve::Run()
{
    m_tables = static_cast<const uint16_t*>(m_params);
    if (!m_tables) return 0;
    if (!PlanStrips(0, 0)) return 0;
    return RunStrips();
}

int CHSBCurve::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip || !m_tables) return 0;
    ImageBGRA16& output = *strip.outputStrip;
    if (strip.sourceStrip != &output && !CopyImageBGRA16(output, strip.sourceStrip)) return 0;
    const uint16_t* hueTable = m_tables;
    const uint16_t* saturationTable = m_tables + kToneLutSize;
    const uint16_t* lightnessTable = m_tables + 2 * kToneLutSize;
    RunRowsInParallel(output.height, 16, [&](int32_t first, int32_t end) {
        Pixel16* row = output.Row(first);
        // The band is handled as one run of pixels, which relies on rows following each other
        // without padding.
        const int64_t count = int64_t{end - first} * output.width;
        RgbToHsl16(row, count);
        for (int64_t i = 0; i < count; ++i) {
            Pixel16& p = row[i];
            const uint16_t hue = p.r;  // every table is read at the original hue
            int64_t s = p.g;
            const int64_t l = p.b;
            const int64_t h = hueTable[hue];
            // 32768 means no shift, and hue wraps round: hue 60000 with entry 40000 moves by 7232
            // to 1696.
            if (h != 32768) p.r = static_cast<uint16_t>((hue + h + 32768) % 65536);
            // Entries become whole percentages, 32768 being 100 and 49152 being 150.
            const int64_t ps = int64_t{saturationTable[hue]} * 100 / 32768;
            if (ps != 100) {
                s = std::min<int64_t>(s * ps / 100, 65535);
                p.g = static_cast<uint16_t>(s);
            }
            const int64_t pb = int64_t{lightnessTable[hue]} * 100 / 32768;
            if (pb != 100) {
                const int64_t g = std::min<int64_t>(l * pb / 100, 65535);
                // The lightness change fades out towards grey, judged by the already adjusted
                // saturation: none up to 5000, about half at 25000.
                const int64_t f = std::clamp<int64_t>((s - 5000) * 256 / 40000, 0, 255);
                p.b = static_cast<uint16_t>(l + (g - l) * f / 255);
            }
        }
        HslToRgb16(row, count);
    });
    return 1;
}

int CHSBCurve::PrepareStrip(StripJob& strip, ImageBGRA16&, ImageBGRA16&)
{
    return PrepareStripInPlace(strip);
}
