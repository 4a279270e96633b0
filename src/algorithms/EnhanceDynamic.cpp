/*
 * Lightens shadows and darkens highlights of a 16-bit image by two strengths from 0 to 100. Run
 * checks the parameters, puts a copy of the source in the destination, and then picks one of two
 * methods. Method 0 maps the three colour channels through one global curve; method 1 blends
 * toward two tone tables, weighted per pixel by blurred brightness masks. The copy must come
 * first, since the curve works on the destination in place.
 */
#include "algorithms/EnhanceDynamic.h"

#include "algorithms/ChannelOP.h"
#include "algorithms/ParallelRows.h"
#include "algorithms/ToneTables.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <cmath>

CEnhanceDynamic::CEnhanceDynamic() { m_block.size = sizeof(EnhanceDynamicParams); }

// Cubic Hermite curve through five knots. With s = 100 the input 8000 maps to y1 = 18000, and with
// h = 100 the input 57355 maps to y3 = 47536. Input 32768 stays fixed, so the two strengths bend
// separate halves.
void CEnhanceDynamic::BuildCurve(uint16_t* table, int32_t s, int32_t h)
{
    const int32_t y1 = (8000 * s + 640000) / 80;
    const int32_t y3 = 65536 - (8000 * h + 640000) / 80;
    const double xs[5] = {0, 8000, 32768, 57355, 65535};
    const double ys[5] = {0, static_cast<double>(y1), 32768, static_cast<double>(y3), 65535};
    // Slopes at the knots. The outer ones are twice the slope of their end segment, so the
    // correction is steepest at black and white.
    const double ms[5] = {s != 0 ? 2.0 * y1 / 8000 : 1.0, 1.0, static_cast<double>(y3 - y1) / 49355, 1.0,
                          h != 0 ? 2.0 * (65535 - y3) / 8180 : 1.0};
    for (int k = 0; k < 4; ++k) {
        const double delta = xs[k + 1] - xs[k];
        // Both ends are inclusive, so inner knots are written twice, with the same value.
        for (int32_t x = static_cast<int32_t>(xs[k]); x <= static_cast<int32_t>(xs[k + 1]); ++x) {
            const double t = (x - xs[k]) / delta;
            const double u = 1 - t;
            const double value = (1 + 2 * t) * u * u * ys[k] + t * u * u * delta * ms[k] +
                                 t * t * (3 - 2 * t) * ys[k + 1] + t * t * (t - 1) * delta * ms[k + 1];
            table[x] = static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0));
        }
    }
}

// Full weight up to 5000, none from 15000, a linear fall between: 10000 gives 255 - 127 = 128.
uint8_t CEnhanceDynamic::ShadowWeight(int32_t i)
{
    if (i <= 4999) return 255;
    if (i >= 15000) return 0;
    return static_cast<uint8_t>(255 - ((i - 5000) * 255 + 512) / 10000);
}

uint8_t CEnhanceDynamic::HighlightWeight(int32_t i)
{
    if (i <= 24999) return 0;
    if (i >= 45000) return 255;
    return static_cast<uint8_t>(((i - 25000) * 255 + 512) / 20000);
}

int CEnhanceDynamic::EnhanceLocally()
{
    const int32_t s = m_block.shadow, hl = m_block.highlight;
    std::vector<uint16_t> shadowTable(kToneLutSize), highlightTable(kToneLutSize);
    BuildToneLut(shadowTable.data(), kToneFromIdentity, 0, 0);
    BuildToneLut(shadowTable.data(), kToneGain, s / 20.0, 50000);
    BuildToneLut(highlightTable.data(), kToneFromIdentity, 0, 0);
    // The gain falls from 1 at strength 0 to 0.2 at strength 100.
    BuildToneLut(highlightTable.data(), kToneGain, 25.0 / (hl + 25), 32768);

    const ImageBGRA16& src = *m_source;
    const int32_t w = src.width, h = src.height;
    ScopedImage<Gray8> shadowPlane, highlightPlane, shadowBlur, highlightBlur;
    if (!CreateGray8(*shadowPlane, w, h) || !CreateGray8(*highlightPlane, w, h)) return 0;
    for (int32_t y = 0; y < h; ++y) {
        const Pixel16* row = src.Row(y);
        uint8_t* ws = shadowPlane->Row(y);
        uint8_t* wh = highlightPlane->Row(y);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t l = Luminance16(row[x]);
            ws[x] = ShadowWeight(l);
            wh[x] = HighlightWeight(l);
        }
    }
    // The blur scales with the shorter side, so neighbouring pixels get similar weights and local
    // contrast survives.
    const double radius = std::min(w, h) / 15.0;
    CChannelOP op;
    if (!op.BlurMask(*shadowBlur, radius, *shadowPlane)) return 0;
    if (!op.BlurMask(*highlightBlur, radius, *highlightPlane)) return 0;

    // A shadow strength of 0 is neutral, as in the curve method: its gain of
    // 0 would pull the shadows to black.
    const bool useShadow = s != 0;
    // This may be the source itself. Both masks are finished by now, and each pixel is read before
    // it is written, so working in place is sound.
    ImageBGRA16& dst = *m_destination;
    RunRowsInParallel(h, 16, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            const Pixel16* in = src.Row(y);
            Pixel16* out = dst.Row(y);
            const uint8_t* as = shadowBlur->Row(y);
            const uint8_t* bs = highlightBlur->Row(y);
            for (int32_t x = 0; x < w; ++x) {
                const Pixel16 p = in[x];
                int32_t c[3] = {p.b, p.g, p.r};
                const uint16_t pc[3] = {p.b, p.g, p.r};
                const int32_t a = as[x], b = bs[x];
                for (int k = 0; k < 3; ++k) {
                    // Weight 255 gives the table value, 0 keeps the channel: 20000 toward 30000 at
                    // 51 gives 22000. The result stays between both, so the narrowing below loses
                    // nothing.
                    if (useShadow && a != 0) c[k] = c[k] + (shadowTable[pc[k]] - c[k]) * a / 255;
                    // Looks up the original value but blends onto the shadow result, so both
                    // corrections add up where the masks overlap.
                    if (b != 0) c[k] = c[k] + (highlightTable[pc[k]] - c[k]) * b / 255;
                }
                out[x].b = static_cast<uint16_t>(c[0]);
                out[x].g = static_cast<uint16_t>(c[1]);
                out[x].r = static_cast<uint16_t>(c[2]);
                out[x].a = p.a;
            }
        }
    });
    return 1;
}

int CEnhanceDynamic::Run()
{
    EnhanceDynamicParams block{};
    if (!CopyParamBlock(block, m_params)) return 0;
    block.size = sizeof(EnhanceDynamicParams);
    if (!InRange(block.shadow, 0, 100) || !InRange(block.highlight, 0, 100)) return 0;
    // Stored only after the range check, so a rejected block leaves the previous settings intact.
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;
    if (m_destination != m_source && !CopyImageBGRA16(*m_destination, m_source)) return 0;
    if (m_block.shadow == 0 && m_block.highlight == 0) return 1;

    if (m_block.method == 0) {
        m_table.assign(kToneLutSize, 0);
        BuildCurve(m_table.data(), m_block.shadow, m_block.highlight);
        return MapImageThroughLuts(*m_destination, *m_destination, m_table.data(), m_table.data(),
                                   m_table.data());
    }
    if (m_block.method == 1) return EnhanceLocally();
    // Any other method succeeds with the plain copy.
    return 1;
}
