/*
 * Removes colour fringes along one of two paths that Run picks from the method field. With method
 * 0, BuildFringeMask leaves two things for the strips, the mask in m_mask and the destination as
 * an HSL picture; ProcessStrip then lowers the saturation by the mask and converts back to RGB, so
 * the strips must not start before that stage has finished. Otherwise ShiftColourChannels
 * resamples red and blue from the source into a destination that already holds a copy, and
 * DesaturateEdges greys the destination along the edges of the source.
 */
#include "algorithms/PurpleFringe.h"

#include "algorithms/ChannelOP.h"
#include "algorithms/ParallelRows.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Edge strength of an 8-bit plane: the larger of the horizontal and vertical
// 3x3 differences, divided by `divide` and truncated, at most 255; 0 on the
// border.
void EdgePlane(const Gray8& L, Gray8& E, double divide)
{
    // The loops leave the outermost rows and columns unwritten, so the caller has to zero E first.
    const int32_t w = L.width, h = L.height;
    for (int32_t y = 1; y <= h - 2; ++y) {
        const uint8_t* up = L.Row(y - 1);
        const uint8_t* mid = L.Row(y);
        const uint8_t* down = L.Row(y + 1);
        uint8_t* out = E.Row(y);
        for (int32_t x = 1; x <= w - 2; ++x) {
            const int32_t H = (up[x - 1] + mid[x - 1] + down[x - 1]) - (up[x + 1] + mid[x + 1] + down[x + 1]);
            const int32_t V = (up[x - 1] + up[x] + up[x + 1]) - (down[x - 1] + down[x] + down[x + 1]);
            const int32_t m = std::max(std::abs(H), std::abs(V));
            // The raw difference can reach 3 * 255 = 765; with a divisor of 2.5 a difference of
            // 500 gives 200 and one of 2 gives 0.
            const int32_t e = divide == 1.0 ? m : static_cast<int32_t>(m / divide);
            out[x] = static_cast<uint8_t>(std::min(e, 255));
        }
    }
}

int32_t HueDistance(int32_t a, int32_t b)
{
    // Hues lie on a circle of 65536 units, so 1000 and 65000 are 1536 apart, not 64000.
    const int32_t d = std::abs(a - b);
    return std::min(d, 65536 - d);
}

}  // namespace

CPurpleFringe::CPurpleFringe() { m_block.size = sizeof(PurpleFringeParams); }

CPurpleFringe::~CPurpleFringe() { FreeGray8(m_mask); }

void CPurpleFringe::BuildHueTable(uint16_t fringeHue, uint8_t* table)
{
    const int32_t hf = fringeHue;
    const int32_t ho = (hf + 32768) % 65536;
    for (int32_t i = 0; i < 65536; ++i) {
        const int32_t f = std::min(HueDistance(hf, i), HueDistance(ho, i));
        // A hue 6000 units away gets 2000 * 255 / 4000 = 127. At exactly 4000 the slope still
        // gives 255, so it joins the flat part without a step.
        table[i] = f < 4000 ? 255 : f > 7999 ? 0 : static_cast<uint8_t>((8000 - f) * 255 / 4000);
    }
}

int CPurpleFringe::BuildFringeMask()
{
    const ImageBGRA16& src = *m_source;
    const int32_t w = src.width, h = src.height;
    ScopedImage<Gray8> L, E;
    if (!ImageToLumaGray8(*L, src) || !CreateGray8(*E, w, h)) return 0;
    std::fill(E->data, E->data + E->byteSize, uint8_t{0});
    FreeGray8(m_mask);
    if (!CreateGray8(m_mask, w, h)) return 0;
    std::fill(m_mask.data, m_mask.data + m_mask.byteSize, uint8_t{0});
    EdgePlane(*L, *E, 1.0);
    SetProgress(5);
    // A cancel returns 1 like a success; m_mask exists by now but is still zero throughout.
    if (IsCancelled()) return 1;

    {
        CChannelOP op;
        ScopedImage<Gray8> grown;
        // The edges are widened into the second plane and blurred back into E, so the mask reaches
        // past the edge pixels and fades out.
        if (!op.Dilate(*E, *grown, 2)) return 0;
        SetProgress(10);
        if (!op.BlurMask(*E, 2.0, *grown)) return 0;
        SetProgress(15);
    }
    if (IsCancelled()) return 1;

    Pixel16 fringe{m_block.fringeB, m_block.fringeG, m_block.fringeR, m_block.fringeA};
    RgbToHsl16(&fringe, 1);
    std::vector<uint8_t> table(65536);
    BuildHueTable(fringe.r, table.data());

    if (m_destination != m_source && !CopyImageBGRA16(*m_destination, m_source)) return 0;
    // Hue now sits in r, saturation in g and lightness in b. An in-place run overwrites the source
    // here too, which is why the luma was taken first.
    RgbToHsl16(m_destination->Pixels(), m_destination->pixelCount);
    SetProgress(20);
    if (IsCancelled()) return 1;

    for (int32_t y = 0; y < h; ++y) {
        const Pixel16* hsl = m_destination->Row(y);
        const uint8_t* e = E->Row(y);
        uint8_t* mask = m_mask.Row(y);
        // Both factors must be high to give a strong mask: edge 200 with hue closeness 127 gives
        // 99.
        for (int32_t x = 0; x < w; ++x) mask[x] = static_cast<uint8_t>(e[x] * table[hsl[x].r] / 255);
    }
    return 1;
}

int CPurpleFringe::PrepareStrip(StripJob& strip, ImageBGRA16&, ImageBGRA16&)
{
    // The destination already holds the HSL picture the strips work on, so
    // they work on its rows where they lie.
    return PrepareStripInPlace(strip);
}

int CPurpleFringe::ProcessStrip(StripJob& strip)
{
    if (m_block.method != 0) return 1;
    if (!strip.outputStrip || !m_mask.HasPixels()) return 0;
    ImageBGRA16& image = *strip.outputStrip;
    if (image.width != m_mask.width) return 0;
    for (int32_t y = strip.firstOutputRow; y < strip.endOutputRow; ++y) {
        // The strip's image starts at firstSourceRow, while the mask covers the whole picture and
        // is indexed by the picture row.
        Pixel16* row = image.Row(y - strip.firstSourceRow);
        const uint8_t* mask = m_mask.Row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            // Mask 255 removes the saturation entirely; mask 99 turns 40000 into 40000 * 156 / 255
            // = 24470.
            row[x].g = static_cast<uint16_t>(uint32_t{row[x].g} * (255u - mask[x]) / 255u);
        }
        HslToRgb16(row, image.width);
    }
    return 1;
}

// Works backwards: for each destination pixel it computes where in the source to read the channel,
// on the line through the centre, and interpolates there. Green keeps its copied values. In a 4000
// x 3000 picture (D = 5000) a shift of 20 gives k = 0.002; at (1000, 1500) u is -0.2 and p about
// 0.381, so X is about 999.24, slightly further out.
void CPurpleFringe::ShiftColourChannels()
{
    const ImageBGRA16& src = *m_source;
    ImageBGRA16& dst = *m_destination;
    const int32_t w = src.width, h = src.height;
    const double cx = w / 2, cy = h / 2;
    const double D = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
    const double kR = m_block.redShift / 10000.0;
    const double kB = m_block.blueShift / 10000.0;
    if (kR == 0 && kB == 0) return;

    auto limit = [](int32_t v, int32_t n) { return std::clamp(v, 0, n - 1); };
    auto axis = [&](double X, int32_t n, int32_t& i0, int32_t& i1, uint32_t& f) {
        // The cast truncates toward zero, so for a negative X the second neighbour is t - 1.
        // Positions outside the picture are clamped and repeat the border pixel.
        const int32_t t = static_cast<int32_t>(X);
        f = static_cast<uint32_t>(std::fabs(X - t) * 256);
        i0 = limit(t, n);
        i1 = limit(X < 0 ? t - 1 : t + 1, n);
    };
    // channel: 2 red, 0 blue. Returns false when stopped by a cancel.
    auto shiftRow = [&](double k, int channel, int32_t y) {
        Pixel16* out = dst.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            const double u = (x - cx) / D, v = (y - cy) / D;
            const double p = std::pow(std::sqrt(u * u + v * v), 0.6);
            const double X = cx + D * u * (1 + k * p);
            const double Y = cy + D * v * (1 + k * p);
            int32_t x0, x1, y0, y1;
            uint32_t fx, fy;
            axis(X, w, x0, x1, fx);
            axis(Y, h, y0, y1, fy);
            auto at = [&](int32_t xx, int32_t yy) -> uint32_t {
                const uint16_t* px = src.data + (int64_t{yy} * w + xx) * 4;
                return px[channel];
            };
            const uint32_t r00 = at(x0, y0), r10 = at(x1, y0), r01 = at(x0, y1), r11 = at(x1, y1);
            // The weights add up to 256 in each direction, so 16-bit samples stay within 32 bits.
            // With fx = 64, samples 1000 and 2000 give 1250.
            const uint32_t value = ((((fx * r11 + (256 - fx) * r01) >> 8) * fy) +
                                    (((fx * r10 + (256 - fx) * r00) >> 8) * (256 - fy))) >> 8;
            reinterpret_cast<uint16_t*>(out + x)[channel] = static_cast<uint16_t>(value);
        }
    };
    // channel: 2 red, 0 blue. Returns false when stopped by a cancel. Each
    // row is independent, so the 200-row blocks between the checks are
    // shared by the help threads.
    auto pass = [&](double k, int channel, int32_t base) {
        for (int32_t y = 0; y < h; y += 200) {
            if (IsCancelled()) return false;
            // Red reports 0 to 40 and blue 40 to 80, which leaves the rest to DesaturateEdges.
            SetProgress(static_cast<int32_t>(40LL * y / h + base));
            RunRowsInParallel(std::min(200, h - y), 8, [&](int32_t first, int32_t end) {
                for (int32_t row = y + first; row < y + end; ++row) shiftRow(k, channel, row);
            });
        }
        return true;
    };
    if (kR != 0 && !pass(kR, 2, 0)) return;
    if (kB != 0) pass(kB, 0, 40);
}

int CPurpleFringe::DesaturateEdges()
{
    const int32_t w = m_source->width, h = m_source->height;
    ScopedImage<Gray8> L, E;
    if (!ImageToLumaGray8(*L, *m_source) || !CreateGray8(*E, w, h)) return 0;
    std::fill(E->data, E->data + E->byteSize, uint8_t{0});
    EdgePlane(*L, *E, 2.5);
    SetProgress(90);
    for (int32_t y = 0; y < h; ++y) {
        Pixel16* row = m_destination->Row(y);
        const uint8_t* e = E->Row(y);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t o = e[x];
            if (o == 0) continue;
            Pixel16& p = row[x];
            // The grey value is taken before the channels are overwritten. With grey 20000 and
            // edge 200, a red of 30000 becomes 22156.
            const uint32_t g = Luminance16(p);
            p.r = static_cast<uint16_t>((g * o + uint32_t{p.r} * (255 - o)) / 255);
            p.g = static_cast<uint16_t>((g * o + uint32_t{p.g} * (255 - o)) / 255);
            p.b = static_cast<uint16_t>((g * o + uint32_t{p.b} * (255 - o)) / 255);
        }
    }
    SetProgress(100);
    return 1;
}

int CPurpleFringe::Run()
{
    PurpleFringeParams block{};
    if (!CopyParamBlock(block, m_params)) return 0;
    block.size = sizeof(PurpleFringeParams);
    if (!InRange(block.redShift, -kMaxShift, kMaxShift) || !InRange(block.blueShift, -kMaxShift, kMaxShift)) {
        return 0;
    }
    // Stored only after the range checks, so a rejected block leaves the previous one in place.
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;

    if (m_block.method == 0) {
        if (!BuildFringeMask()) return 0;
        // A cancel inside BuildFringeMask can come before the destination copy is made, so its
        // success alone does not prove that there are pixels.
        if (!m_destination->HasPixels() || !m_mask.HasPixels()) return 0;
        SetProgress(30);
        if (!PlanStrips(0, 0)) return 0;
        PushProgressRange(30, 100);
        const int ok = RunStrips();
        PopProgressRange();
        return ok;
    }
    // The shift reads the untouched source: an in-place run works from a copy.
    ScopedImage<ImageBGRA16> original;
    // m_source may point at the local copy during the two steps below; it has to be put back
    // before that copy is destroyed on return.
    ImageBGRA16* const caller = m_source;
    if (m_destination == m_source) {
        if (!CopyImageBGRA16(*original, m_source)) return 0;
        m_source = original.get();
    } else if (!CopyImageBGRA16(*m_destination, m_source)) {
        return 0;
    }
    ShiftColourChannels();
    DesaturateEdges();
    m_source = caller;
    return 1;
}
