/*
 * Run turns the reference exposure into a plane of smoothed brightness, looks up two cumulative
 * weights per pixel in tables built from the slope and slider weights, and averages the aligned
 * shots with them. The tables and m_weights must be complete before the parallel rows start, since
 * those only read them. The destination begins as a copy of the source, which shows through
 * wherever no shot contributes. The automatic contrast stretch runs last, over the merged picture.
 */
#include "algorithms/HDRMerge.h"

#include "algorithms/AutoLevel.h"
#include "algorithms/GaussBlur.h"
#include "algorithms/ParallelRows.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <cmath>

// The tables hold the boundaries that divide 256 among the shots: shot0 gets lut1, shot2 gets 256
// - lut2 and the middle shot the gap. With slope 100 and outer weights of 64, mid brightness 32768
// gives 64, 128, 64; brightness 49152 adds 81 to both, giving 145, 110, 1 after clamping.
void CHDRMerge::BuildWeightTables(int32_t slope, int32_t weight0, int32_t weight2, uint8_t* lut1,
                                  uint8_t* lut2)
{
    for (int32_t i = 0; i < 65536; ++i) {
        const int32_t v = i - 32768;
        const int64_t t = static_cast<int64_t>(std::trunc(slope / 20000.0 * v));
        lut1[i] = static_cast<uint8_t>(std::clamp<int64_t>(t + weight0, 0, 255));
        lut2[i] = static_cast<uint8_t>(std::clamp<int64_t>(t - weight2 + 256, 0, 255));
    }
}

int CHDRMerge::BuildWeightPlane()
{
    const ImageBGRA16& ref = *m_block.weightImage;
    ScopedImage<Gray8> grey;
    if (!CreateGray8(*grey, ref.width, ref.height)) return 0;
    for (int32_t y = 0; y < ref.height; ++y) {
        const Pixel16* in = ref.Row(y);
        uint8_t* out = grey->Row(y);
        // The blur works on 8-bit sRGB values; the last loop decodes them to the 16-bit scale that
        // indexes the weight tables.
        for (int32_t x = 0; x < ref.width; ++x) out[x] = SrgbEncodeTable[Luminance16(in[x])];
    }
    if (m_block.blurRadius > 0) {
        ScopedImage<Gray8> blurred;
        CGaussBlur blur;
        if (!blur.BlurGray8(*grey, *blurred, m_block.blurRadius)) return 0;
        if (!CopyGray8(*grey, *blurred)) return 0;
    }
    // An earlier Run may have left a plane here, so it is released before the new one is created.
    FreeImageBuffer(*m_weights);
    if (!CreateGray16(*m_weights, ref.width, ref.height)) return 0;
    for (int32_t y = 0; y < ref.height; ++y) {
        const uint8_t* in = grey->Row(y);
        uint16_t* out = m_weights->Row(y);
        for (int32_t x = 0; x < ref.width; ++x) out[x] = SrgbDecodeTable[in[x]];
    }
    return 1;
}

int CHDRMerge::Run()
{
    if (!m_params || !m_source || !m_destination || !m_source->HasPixels()) return 0;
    // The block has no size field, so m_params must point to a complete HdrMergeParams. Only the
    // image pointers are copied; the shots must stay alive until Run returns.
    m_block = *static_cast<const HdrMergeParams*>(m_params);
    const bool three = m_block.shotCount == 3;
    if (!m_block.shot0 || !m_block.shot2 || (three && !m_block.shot1) || !m_block.weightImage ||
        !m_block.weightImage->HasPixels()) {
        return 0;
    }
    // Slider weights are 0..256; anything else is not from the dialog.
    if (!InRange(m_block.weight0, 0, 256) || !InRange(m_block.weight2, 0, 256) ||
        !InRange(m_block.slope, -1000000, 1000000)) {
        return 0;
    }

    m_lut1.assign(65536, 0);
    m_lut2.assign(65536, 0);
    BuildWeightTables(m_block.slope, m_block.weight0, m_block.weight2, m_lut1.data(), m_lut2.data());
    if (m_destination != m_source && !CopyImageBGRA16(*m_destination, m_source)) return 0;
    if (!BuildWeightPlane()) return 0;

    ImageBGRA16& out = *m_destination;
    const Gray16& weights = *m_weights;
    // The weight plane has the reference's size, which may differ from the output's. Pixels
    // outside the overlap keep the source copy.
    const int32_t rows = std::min(out.height, weights.height);
    const int32_t columns = std::min(out.width, weights.width);
    const ImageBGRA16* shots[3] = {m_block.shot0, three ? m_block.shot1 : nullptr, m_block.shot2};
    const ShotTransform* transforms[3] = {&m_block.transform0, &m_block.transform1,
                                          &m_block.transform2};

    auto mergeRows = [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            Pixel16* row = out.Row(y);
            const uint16_t* wrow = weights.Row(y);
            for (int32_t x = 0; x < columns; ++x) {
                const uint32_t l1 = m_lut1[wrow[x]];
                const uint32_t l2 = m_lut2[wrow[x]];
                // The middle shot takes what the outer two leave; never a
                // negative share.
                const uint32_t w[3] = {l1, l2 > l1 ? l2 - l1 : 0, 256 - l2};
                uint64_t sb = 0, sg = 0, sr = 0, s = 0;
                for (int k = 0; k < 3; ++k) {
                    Pixel16 p;
                    // A skipped shot adds nothing to s either, so dividing by s shares its weight
                    // among the rest. With two shots, 64, 128, 64 thus becomes an even mix.
                    if (!shots[k] || !SampleAffine16(*shots[k], x, y, p, *transforms[k])) continue;
                    sb += uint64_t{w[k]} * p.b;
                    sg += uint64_t{w[k]} * p.g;
                    sr += uint64_t{w[k]} * p.r;
                    s += w[k];
                }
                if (s == 0) continue;
                row[x].b = static_cast<uint16_t>(sb / s);
                row[x].g = static_cast<uint16_t>(sg / s);
                row[x].r = static_cast<uint16_t>(sr / s);
            }
        }
    };
    // Blocks of 200 rows let progress be reported between parallel runs, outside the worker rows.
    for (int32_t y = 0; y < rows; y += 200) {
        SetProgress(static_cast<int32_t>(100LL * y / out.height));
        RunRowsInParallel(std::min(200, rows - y), 8,
                          [&](int32_t first, int32_t end) { mergeRows(y + first, y + end); });
    }

    ScopedImage<ImageBGRA16> stretched;
    // A zero result here leaves the merge unstretched, and Run still succeeds.
    if (AutoContrastLuma(&out, *stretched, 1)) {
        if (!CopyImageBGRA16(out, stretched.get())) return 0;
    }
    return 1;
}
