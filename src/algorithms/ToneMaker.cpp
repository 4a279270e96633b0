/*
 * Mixes each pixel toward a weighted monochrome value and then tints it through one 65536-entry
 * table per channel. Run validates the block, builds the tables into m_tables, gives the
 * destination the source's size where needed and starts the strips; ProcessStrip reads the tables,
 * which are released when the run ends. The tables blend three zone colours over brightness ranges
 * that overlap, so tints fade into each other.
 */
#include "algorithms/ToneMaker.h"

#include "algorithms/ParallelRows.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int32_t kTableSize = 65536;

// Zone weight for index i: 256 on the flat part, ramps in between.
struct Zones {
    // Table indexes of four brightness steps, which must ascend or the ramps would divide by zero
    // or run backwards. Neighbouring ramps overlap, and the weights of two zones need not add up
    // to 256.
    int32_t s64, s120, s160, s192;
    int32_t Shadow(int32_t i) const
    {
        if (i < s64) return 256;
        const int32_t end = s120 + 700;
        if (i < end) return 256 - ((i - s64) * 256) / (end - s64);
        return 0;
    }
    int32_t Midtone(int32_t i) const
    {
        if (i < s64 - 700) return 0;
        if (i < s120) return ((i - s64 + 700) * 256) / (s120 - s64 + 700);
        if (i < s160) return 256;
        const int32_t end = s192 + 4000;
        if (i < end) return 256 - ((i - s160) * 256) / (end - s160);
        return 0;
    }
    int32_t Highlight(int32_t i) const
    {
        if (i < s160 - 4000) return 0;
        if (i < s192) return ((i - s160 + 4000) * 256) / (s192 - s160 + 4000);
        return 256;
    }
};

// Per channel (red, green, blue) gain of a zone colour; none for black.
bool ZoneGains(const ToneColor& c, double gains[3])
{
    // Dividing by the colour's own luma keeps its hue and drops its brightness: any grey, light or
    // dark, gives gains of 1 and leaves the tones unchanged. The integer division makes nearly
    // black colours, such as red 3 alone, count as black too.
    const int32_t luma = (3 * c.red + 6 * c.green + c.blue) / 10;
    if (luma == 0) return false;
    gains[0] = static_cast<double>(c.red) / luma;
    gains[1] = static_cast<double>(c.green) / luma;
    gains[2] = static_cast<double>(c.blue) / luma;
    return true;
}

}  // namespace

int32_t ScaleWithKnee(int32_t v, double g)
{
    const int32_t r = static_cast<int32_t>(v * g);
    if (g < 1) return r;
    // From here on plain scaling would exceed half the range. With g = 2, k is 16384; v = 40960
    // gives r = 81920 and e = 128, so the result is 61440 instead of a clipped value. At v =
    // 65535, e is 0 and white stays white. A gain of at least 1 keeps k at 32768 or less, so the
    // divisor is never zero.
    const int32_t k = static_cast<int32_t>(65536 / (2 * g));
    if (v < k) return r;
    const int64_t e = (int64_t{65536 - v} * 256) / (65536 - k);
    return static_cast<int32_t>(std::min<int64_t>((e * r + (256 - e) * v) >> 8, 65535));
}

bool CToneMaker::IsValidBlock(const ToneMakerParams& b)
{
    // The weights may be negative and need not add up to 100. The zone colours are not checked,
    // since any 16-bit value works.
    return InRange(b.weightRed, -1000, 1000) && InRange(b.weightGreen, -1000, 1000) &&
           InRange(b.weightBlue, -1000, 1000) && InRange(b.monochrome, 0, 100) && InRange(b.toning, 0, 100);
}

std::unique_ptr<uint16_t[]> CToneMaker::BuildLuts(const ToneMakerParams& block)
{
    std::unique_ptr<uint16_t[]> tables(new (std::nothrow) uint16_t[3 * kTableSize]);
    if (!tables) return tables;
    const Zones z{SrgbDecodeTable[64], SrgbDecodeTable[120], SrgbDecodeTable[160], SrgbDecodeTable[192]};
    double shadow[3], mid[3], high[3];
    const bool hasShadow = ZoneGains(block.shadow, shadow);
    const bool hasMid = ZoneGains(block.midtone, mid);
    const bool hasHigh = ZoneGains(block.highlight, high);
    for (int32_t c = 0; c < 3; ++c) {
        uint16_t* t = tables.get() + int64_t{c} * kTableSize;
        for (int32_t i = 0; i < kTableSize; ++i) {
            int32_t v = i;
            if (const int32_t ws = z.Shadow(i); ws != 0 && hasShadow) {
                v = i + ((ws * (ScaleWithKnee(i, shadow[c]) - i)) >> 8);
            }
            if (const int32_t wm = z.Midtone(i); wm != 0 && hasMid) {
                // The target is scaled from i, not from v, so gains do not multiply where zones
                // overlap. At weight 256 this zone replaces the earlier result entirely, which
                // makes the order shadow, midtone, highlight matter. With wm = 128, v = 10000 and
                // a target of 12000 the result is 11000.
                v = v + ((wm * (ScaleWithKnee(i, mid[c]) - v)) >> 8);
            }
            if (const int32_t wh = z.Highlight(i); wh != 0 && hasHigh) {
                v = v + ((wh * (ScaleWithKnee(i, high[c]) - v)) >> 8);
            }
            t[i] = static_cast<uint16_t>(std::clamp(v, 0, 65535));
        }
    }
    return tables;
}

int CToneMaker::Run()
{
    ToneMakerParams block{};
    if (!CopyParamBlock(block, m_params) || !IsValidBlock(block)) return 0;
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;
    if (m_block.monochrome == 0 && m_block.toning == 0) {
        if (m_source == m_destination) return 1;
        return CopyImageBGRA16(*m_destination, m_source);
    }
    m_tables = BuildLuts(m_block);
    if (!m_tables) return 0;
    // A destination of the right size is not copied into, because ProcessStrip writes all four
    // channels of each pixel.
    if (m_source != m_destination && (m_destination->width != m_source->width ||
                                      m_destination->height != m_source->height || !m_destination->HasPixels())) {
        if (!CopyImageBGRA16(*m_destination, m_source)) {
            m_tables.reset();
            return 0;
        }
    }
    int ok = 0;
    if (PlanStrips(0, 0)) ok = RunStrips();
    m_tables.reset();
    return ok;
}

int CToneMaker::PrepareStrip(StripJob& strip, ImageBGRA16&, ImageBGRA16&)
{
    // Each result depends on its own pixel alone, so no neighbouring rows are needed and the two
    // buffers stay unused.
    return PrepareStripInPlace(strip);
}

int CToneMaker::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip || !m_tables) return 0;
    const ImageBGRA16& src = *strip.sourceStrip;
    ImageBGRA16& out = *strip.outputStrip;
    if (out.width != src.width || out.height != src.height) return 0;
    const uint16_t* tr = m_tables.get();
    const uint16_t* tg = tr + kTableSize;
    const uint16_t* tb = tg + kTableSize;
    const int64_t d = m_block.monochrome;
    const int64_t t = m_block.toning;
    const int64_t wr = m_block.weightRed, wg = m_block.weightGreen, wb = m_block.weightBlue;
    // Weights summing past 100 can push a mixed value out of the tables.
    auto index = [](int64_t v) { return static_cast<size_t>(std::clamp<int64_t>(v, 0, 65535)); };
    // Only the table index is held in range; the untinted share uses v as it is, and the sum is
    // clamped last.
    auto tone = [&](const uint16_t* table, int64_t v) {
        return static_cast<uint16_t>(std::clamp<int64_t>((t * table[index(v)] + (100 - t) * v) / 100, 0, 65535));
    };
    RunRowsInParallel(src.height, 16, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            const Pixel16* in = src.Row(y);
            Pixel16* row = out.Row(y);
            for (int32_t x = 0; x < src.width; ++x) {
                // Copied before writing, so the result is right even when both strips share their
                // pixels.
                const Pixel16 p = in[x];
                // Keeps the factor d so that the next lines divide just once. With weights 30, 60,
                // 10, d = 50 and red 20000, green 10000, blue 0, the mix is 12000, m is 600000,
                // and the channels become 16000, 11000 and 6000.
                const int64_t m = d * ((p.r * wr + p.g * wg + p.b * wb) / 100);
                const int64_t r = (m + (100 - d) * p.r) / 100;
                const int64_t g = (m + (100 - d) * p.g) / 100;
                const int64_t b = (m + (100 - d) * p.b) / 100;
                row[x] = Pixel16{tone(tb, b), tone(tg, g), tone(tr, r), p.a};
            }
        }
    });
    return 1;
}
