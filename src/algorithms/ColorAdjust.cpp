/*
 * Changes colours through three lookup tables, either on B, G and R or on hue, saturation and
 * lightness, and can limit the change to a range of hues. Run checks the block, copies the source
 * unless it is the destination, fills the tables and starts the strips; ProcessStrip only reads
 * the tables, so rows can be worked in parallel. A missing weight table is the sign that no hue
 * range applies, so Run releases it once the strips are done and a later run without a range does
 * not find it.
 */
#include "algorithms/ColorAdjust.h"

#include "algorithms/ParallelRows.h"
#include "algorithms/ToneTables.h"
#include "algorithms/WhiteBalance.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <new>
#include <vector>

void BuildHueRangeWeights(uint8_t* table, int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t shift)
{
    for (int64_t i = 0; i < 65536; ++i) {
        const int64_t h = (i + shift) % 65536;
        int64_t w = 0;
        if (h < p0) {
            w = 0;
        } else if (h < p1) {
            // This branch is only reached with p0 <= h < p1, so the divisor is at least 1. On a
            // ramp from 1000 to 2000, a hue of 1500 gets 500 * 255 / 1000 = 127.
            w = (h - p0) * 255 / (p1 - p0);
        } else if (h < p2) {
            w = 255;
        } else if (h < p3) {
            w = 255 - (h - p2) * 255 / (p3 - p2);
        }
        table[i] = static_cast<uint8_t>(w);
    }
}

bool CColorAdjust::IsValidBlock(const ColorAdjustParams& b)
{
    for (int32_t v : {b.red, b.green, b.blue, b.hue, b.saturation, b.lightness}) {
        if (!InRange(v, -100, 100)) return false;
    }
    // The points are not looked at while the range is off, so values left in them cannot reject
    // the block. With the range on, p1 and p2 need no bounds of their own, as the order holds them
    // between p0 and p3.
    if (!b.hueRangeOn) return true;
    return InRange(b.p0, 0, 65535) && InRange(b.p3, 0, 65535) && b.p0 <= b.p1 && b.p1 <= b.p2 &&
           b.p2 <= b.p3 && InRange(b.shift, -65535, 65535);
}

int CColorAdjust::Run()
{
    ColorAdjustParams block{};
    if (!CopyParamBlock(block, m_params) || !IsValidBlock(block)) return 0;
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;
    if (m_source != m_destination && !CopyImageBGRA16(*m_destination, m_source)) return 0;

    const ColorAdjustParams& b = m_block;
    const bool rgb = b.mode != 0;
    if (rgb && b.red == 0 && b.green == 0 && b.blue == 0) return 1;
    if (!rgb && b.hue == 0 && b.saturation == 0 && b.lightness == 0) return 1;

    m_tables.reset(new (std::nothrow) uint16_t[3 * kToneLutSize]);
    if (!m_tables) return 0;
    uint16_t* t0 = m_tables.get();
    uint16_t* t1 = t0 + kToneLutSize;
    uint16_t* t2 = t1 + kToneLutSize;
    if (rgb) {
        // 32768 + 256 per step: 7168 to 58368.
        const WhiteBalanceParams reference{static_cast<uint16_t>((128 + b.blue) * 256),
                                           static_cast<uint16_t>((128 + b.green) * 256),
                                           static_cast<uint16_t>((128 + b.red) * 256), kWhiteBalanceGiven};
        CWhiteBalance::BuildBalanceTables(reference, false, t0, t1, t2);
    } else {
        const int32_t turn = b.hue * 32768 / 100;
        // The cast wraps the hue round the circle: a setting of 25 turns by 8192, so 60000 becomes
        // 68192 - 65536 = 2656.
        for (int32_t i = 0; i < kToneLutSize; ++i) t0[i] = static_cast<uint16_t>(i + turn);
        BuildToneLut(t1, kToneFromIdentity, 0, 0);
        // A setting of 50 doubles the saturation, while -100 gives a gain of 0 in the other
        // branch.
        if (b.saturation > 0) {
            BuildToneLut(t1, kToneGain, 1 + b.saturation / 50.0, 5000);
        } else {
            BuildToneLut(t1, kToneGain, 1 + b.saturation / 100.0, 0);
        }
        BuildToneLut(t2, kToneFromIdentity, 0, 0);
        if (b.lightness > 0) {
            BuildToneLut(t2, kToneGain, 1 + b.lightness / 100.0, 20000);
        } else {
            BuildToneLut(t2, kToneGain, 1 + b.lightness / 150.0, 0);
        }
    }
    if (b.hueRangeOn) {
        m_hueWeights.reset(new (std::nothrow) uint8_t[65536]);
        if (!m_hueWeights) {
            m_tables.reset();
            return 0;
        }
        BuildHueRangeWeights(m_hueWeights.get(), b.p0, b.p1, b.p2, b.p3, b.shift);
    }
    int ok = 0;
    if (PlanStrips(0, 0)) ok = RunStrips();
    m_tables.reset();
    m_hueWeights.reset();
    return ok;
}

int CColorAdjust::PrepareStrip(StripJob& strip, ImageBGRA16&, ImageBGRA16&)
{
    // Pixel to pixel: strips are worked where they lie in the destination.
    return PrepareStripInPlace(strip);
}

int CColorAdjust::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip || !m_tables) return 0;
    const ImageBGRA16& src = *strip.sourceStrip;
    ImageBGRA16& out = *strip.outputStrip;
    if (out.width != src.width || out.height != src.height) return 0;
    const bool rgb = m_block.mode != 0;
    const uint16_t* t0 = m_tables.get();
    const uint16_t* t1 = t0 + kToneLutSize;
    const uint16_t* t2 = t1 + kToneLutSize;
    const uint8_t* weights = m_hueWeights.get();
    const int32_t width = src.width;

    RunRowsInParallel(src.height, 16, [&](int32_t y0, int32_t y1) {
        // The source row is kept aside: in an in-place run the output row
        // is the source row, and the hue range blends with the original.
        std::vector<Pixel16> original(static_cast<size_t>(width));
        std::vector<Pixel16> hsl(static_cast<size_t>(width));
        for (int32_t y = y0; y < y1; ++y) {
            std::copy_n(src.Row(y), width, original.data());
            Pixel16* row = out.Row(y);
            // An RGB balance needs the HSL row only to look up the weight of each pixel's hue.
            if (weights || !rgb) {
                std::copy_n(original.data(), width, hsl.data());
                RgbToHsl16(hsl.data(), width);
            }
            if (rgb) {
                for (int32_t x = 0; x < width; ++x) {
                    const Pixel16& p = original[static_cast<size_t>(x)];
                    row[x] = Pixel16{t0[p.b], t1[p.g], t2[p.r], p.a};
                }
            } else {
                for (int32_t x = 0; x < width; ++x) {
                    const Pixel16& p = hsl[static_cast<size_t>(x)];
                    // HSL pixels carry hue in r, saturation in g and lightness in b, so the first
                    // table goes to r here but to b in the RGB branch.
                    row[x] = Pixel16{t2[p.b], t1[p.g], t0[p.r], p.a};
                }
                HslToRgb16(row, width);
            }
            if (!weights) continue;
            for (int32_t x = 0; x < width; ++x) {
                const Pixel16& s = original[static_cast<size_t>(x)];
                // The hue before the change decides, so a pixel turned into or out of the range is
                // still judged by its original colour.
                const int32_t c = weights[hsl[static_cast<size_t>(x)].r];
                Pixel16& o = row[x];
                if (c == 0) {
                    o = s;
                    continue;
                }
                // Weak colours get less of the change: at full weight a saturation of 10000 gives
                // 255 * 10000 / 20000 = 127, about half, and a saturation of 0 gives 0 and
                // restores the original colour.
                const int32_t d = std::min(c * hsl[static_cast<size_t>(x)].g / 20000, 255);
                o.r = static_cast<uint16_t>((d * o.r + (255 - d) * s.r) / 255);
                o.g = static_cast<uint16_t>((d * o.g + (255 - d) * s.g) / 255);
                o.b = static_cast<uint16_t>((d * o.b + (255 - d) * s.b) / 255);
            }
        }
    });
    return 1;
}
