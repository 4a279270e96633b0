/*
 * Run checks the block, builds the levels table and runs the strips with a margin that grows with
 * the blur radius. ProcessStrip puts a copy of the source strip through the table, blurs that copy
 * and combines the blur with the untouched source, overwriting the copy. The table and
 * m_singleStrip must be set before the strips start, since each strip reads them.
 */
#include "algorithms/DiffuseGlow.h"

#include <algorithm>

#include "algorithms/GaussBlur.h"
#include "algorithms/ParallelRows.h"

void CDiffuseFilter::BuildLevels(const DiffuseParams& block, std::vector<uint16_t>& table)
{
    // 64-bit: the slider values come from stored blocks and are not bounded.
    const int64_t h = block.highlight;
    const int64_t s = block.shadow;
    // In mode 1 a highlight of 50 gives 50000 and 58500, so only bright samples pass into the
    // glow.
    const int64_t lo = block.mode == 1 ? 55000 - 100 * h : 30 * s;
    const int64_t hi = block.mode == 1 ? 60000 - 30 * h : 65535 - 200 * h;
    table.resize(65536);
    for (int64_t i = 0; i < 65536; ++i) {
        // The order of the tests covers hi at or below lo: each i then meets one of the first two,
        // and the division is reached only with hi above lo.
        if (i < lo)
            table[i] = 0;
        else if (i >= hi)
            table[i] = 65535;
        else
            table[i] = static_cast<uint16_t>(static_cast<double>(i - lo) * 65535.0 / static_cast<double>(hi - lo));
    }
}

int CDiffuseFilter::Run()
{
    if (!CopyParamBlock(m_block, m_params)) return 0;
    if (m_block.mode > 1 || !FiniteInRange(m_block.radius, 0.0, CGaussBlur::kMaxSigma)) return 0;
    int32_t n = 1;
    double effective = 0.0;
    if (!CGaussBlur::PlanReduction(m_block.radius, n, effective)) return 0;
    BuildLevels(m_block, m_levels);
    const int32_t margin = static_cast<int32_t>(4.0 * m_block.radius + 1.0 - n);
    if (!PlanStrips(0, margin)) return 0;
    m_singleStrip = PlanSnapshot().size() == 1;
    const int ok = RunStrips();
    SetProgress(100);
    return ok;
}

int CDiffuseFilter::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip || m_levels.size() != 65536) return 0;
    const ImageBGRA16& src = *strip.sourceStrip;
    ImageBGRA16& out = *strip.outputStrip;
    if (!CopyImageBGRA16(out, &src)) return 0;
    const uint16_t* levels = m_levels.data();
    RunRowsInParallel(out.height, 64, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            uint16_t* q = &out.Row(y)[0].b;
            for (int64_t i = 0; i < int64_t{out.width} * 4; i += 4)
                for (int ch = 0; ch < 3; ++ch) q[i + ch] = levels[q[i + ch]];
        }
    });
    // Fixed steps are reported only when one strip is the whole job; with several, each would send
    // its own 10 and 70.
    if (m_singleStrip) SetProgress(10);

    // The blur has no parent: its own progress goes out as it comes.
    ScopedImage<ImageBGRA16> blurred;
    CGaussBlur blur;
    if (!blur.BlurImage(out, *blurred, m_block.radius)) return 0;
    if (m_singleStrip) SetProgress(70);

    const int64_t a = m_block.amount;
    const bool glow = m_block.mode == 1;
    RunRowsInParallel(src.height, 64, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            const uint16_t* o = &src.Row(y)[0].b;
            const uint16_t* b = &blurred->Row(y)[0].b;
            uint16_t* q = &out.Row(y)[0].b;
            for (int64_t i = 0; i < int64_t{src.width} * 4; i += 4) {
                for (int ch = 0; ch < 3; ++ch) {
                    // With amount 50, source 40000 and blur 20000, the glow gives 50000 and the
                    // mix 30000. A bright glow or an amount outside 0..100 can push v past 16
                    // bits, hence the clamp.
                    const int64_t v = glow ? o[i + ch] + a * b[i + ch] / 100
                                           : (b[i + ch] * a + o[i + ch] * (100 - a)) / 100;
                    q[i + ch] = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
                }
            }
        }
    });
    return 1;
}
