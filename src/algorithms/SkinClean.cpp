/*
 * Smooths, brightens and tints the parts of a picture whose colour is near a reference. Run takes
 * the steps in a fixed order, and they communicate through members: the mask is built from the
 * source into m_mask, the brightened and tinted picture goes to m_work, and its smoothed form goes
 * to the destination. BlendByMask then mixes the destination with m_work, and grain is added last.
 * The source is not read after BrightenAndTint. A cancelled step may return 1 with its output
 * unfinished, so Run tests for cancellation between steps.
 */
#include "algorithms/SkinClean.h"

#include "algorithms/ChannelOP.h"
#include "algorithms/FilmAdjust.h"
#include "algorithms/NoiseReduction.h"
#include "algorithms/ParallelRows.h"
#include "algorithms/Rand15.h"
#include "algorithms/ToneTables.h"
#include "core/ColorConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

bool ValidBlock(const SkinCleanParams& b)
{
    // The tint's tables stay meaningful (gains >= 0, knee within the range)
    // up to 400 either way; the exposure is the film adjustment's own range.
    return InRange(b.radius, 0, 1000) && InRange(b.strength, 0, 100) &&
           InRange(b.exposure, -100, 100) && InRange(b.tint, -400, 400);
}

}  // namespace

int CSkinClean::Run()
{
    // The parameters are checked in a local copy, so m_block keeps its former values when the
    // block is rejected.
    SkinCleanParams block{};
    if (!CopyParamBlock(block, m_params) || !ValidBlock(block)) return 0;
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;

    if (!BuildSkinMask()) return 0;
    if (IsCancelled()) return 1;
    if (!BrightenAndTint()) return 0;
    if (IsCancelled()) return 1;
    SetProgress(30);

    // At strength 0 the destination must still be filled, because BlendByMask takes its size from
    // it; the else branch copies m_work there.
    if (m_block.strength != 0) {
        if (m_block.method != 0) {
            // The luminance pass is what smooths the skin; patch mode 1 is the
            // noise dialog's own default.
            NoiseReductionParams nrBlock{};
            nrBlock.size = sizeof(NoiseReductionParams);
            nrBlock.strength = 90;
            nrBlock.chroma = 0;
            nrBlock.luminanceOff = 0;
            nrBlock.patchMode = 1;
            CNoiseReduction nr;
            nr.SetImages(m_work.get(), m_destination, &nrBlock);
            nr.SetParent(this, 30, 90);
            if (!nr.Run()) return 0;
        } else {
            // MaskedGaussian reads m_weights and m_halfWidth, so they have to be set first.
            BuildWeights(m_block.radius);
            if (!MaskedGaussian()) return 0;
        }
        if (IsCancelled()) return 1;
    } else if (!CopyImageBGRA16(*m_destination, m_work.get())) {
        return 0;
    }
    BlendByMask();
    if (m_block.grain) return AddGrain(CRand15::ClockSeed());
    return 1;
}

void CSkinClean::BuildHueTable(uint8_t* table, int32_t hue)
{
    for (int32_t g = 0; g < 65536; ++g) {
        // Hue is circular, so the shortest of the direct distance and the two ways round the end
        // counts. For hue 1000 and g = 65000 the direct distance is 64000, but the way round is
        // 1000 + 65535 - 65000 = 1535, which still gives 255.
        const int32_t v = std::min({std::abs(g - hue), std::abs(g - hue + 65536), std::abs(hue + 65535 - g)});
        // Full up to a distance of 2000, then a linear fall to 0 at 5000: a distance of 3500 gives
        // 255 - 127 = 128.
        table[g] = v < 2000 ? 255 : v < 5000 ? static_cast<uint8_t>(255 - (v - 2000) * 255 / 3000) : 0;
    }
}

void CSkinClean::BuildRampTable(uint8_t* table, int32_t reference, double scale, double offset)
{
    const int32_t half = (reference + 65535) / 2;
    for (int32_t g = 0; g < 65536; ++g) {
        // A reference of 0 never enters this branch, so the division is always by a positive
        // number. With reference 20000, scale 2 and offset 0.3, g = 10000 gives 0.7 and the entry
        // 178; the ramp is full from about g = 13000.
        if (g < reference) {
            const double v = std::clamp(scale * g / reference - offset, 0.0, 1.0);
            table[g] = static_cast<uint8_t>(std::trunc(v * 255));
        } else if (g < half || half >= 65535) {
            // A reference at full saturation or lightness leaves no falling
            // part: everything above it counts fully.
            table[g] = 255;
        } else {
            table[g] = static_cast<uint8_t>(255 - static_cast<int64_t>(g - half) * 255 / (65535 - half));
        }
    }
}

int CSkinClean::BuildSkinMask()
{
    const ImageBGRA16& src = *m_source;
    Pixel16 ref{m_block.skinB, m_block.skinG, m_block.skinR, m_block.skinA};
    // The conversion works in place and leaves hue in r, saturation in g and lightness in b, which
    // is why the tables below are paired with those fields.
    RgbToHsl16(&ref, 1);
    std::vector<uint8_t> hueT(65536), satT(65536), lightT(65536);
    BuildHueTable(hueT.data(), ref.r);
    BuildRampTable(satT.data(), ref.g, 2.0, 0.3);
    BuildRampTable(lightT.data(), ref.b, 2.5, 0.2);

    if (!CreateGray8(*m_mask, src.width, src.height)) return 0;
    Gray8& mask = *m_mask;
    const int32_t width = src.width;
    RunRowsInParallel(src.height, 16, [&](int32_t first, int32_t end) {
        // The source must stay unchanged, so each row is converted in a buffer. The buffer belongs
        // to one call of the lambda and is not shared between threads.
        std::vector<Pixel16> row(static_cast<size_t>(width));
        for (int32_t y = first; y < end; ++y) {
            std::copy(src.Row(y), src.Row(y) + width, row.begin());
            RgbToHsl16(row.data(), width);
            uint8_t* out = mask.Row(y);
            for (int32_t x = 0; x < width; ++x) {
                const Pixel16& p = row[size_t(x)];
                // The product of three bytes is at most 16581375 and fits 32 bits; dividing by 255
                // x 255 brings it back to 0..255. One low factor is enough to pull the result
                // down: 255, 128 and 255 give 128.
                const uint32_t m = uint32_t{lightT[p.b]} * satT[p.g] * hueT[p.r] / 65025;
                out[x] = m < 8 ? 0 : static_cast<uint8_t>(m);
            }
        }
    });
    SetProgress(1);
    if (IsCancelled()) return 1;

    // The radius grows with the picture: a short side of 3000 gives 6, and anything under 1500
    // gives the minimum of 2.
    const int32_t r = std::max(std::min(src.width, src.height) / 500, 2);
    ScopedImage<Gray8> eroded;
    if (!CopyGray8(*eroded, mask)) return 0;
    CChannelOP op;
    if (!op.Erode(mask, *eroded, r, false)) return 0;
    if (IsCancelled()) return 1;
    SetProgress(5);
    // The blur reads the eroded copy and writes the final mask, with half the erosion radius so
    // that the soft edge does not spread far past the area.
    return op.BlurMask(mask, r * 0.5, *eroded);
}

int CSkinClean::BrightenAndTint()
{
    const ImageBGRA16& src = *m_source;
    FilmAdjustParams film{};
    film.size = sizeof(FilmAdjustParams);
    film.exposure = m_block.exposure;
    CAFilmAdjust adjust;
    adjust.SetImages(m_source, m_work.get(), &film);
    adjust.SetParent(this, 5, 30);
    if (!adjust.Run()) return 0;
    // The loops below index m_work by the source's rows and width, so a result with a different
    // pixel count cannot be used.
    if (!m_work->HasPixels() || m_work->pixelCount != src.pixelCount) return 0;

    const double w = m_block.tint;
    std::vector<uint16_t> blue(kToneLutSize), greenRed(kToneLutSize);
    // Blue is moved one way and green and red the other, half as far: a tint of 100 gives gains of
    // 1.25 and 0.875, and 0 gives 1 for both.
    BuildToneLut(blue.data(), kToneFromIdentity | kToneGain, w / 400 + 1, w * 100);
    BuildToneLut(greenRed.data(), kToneFromIdentity | kToneGain, 1 - w / 800, 0);

    ScopedImage<Gray8> feather;
    CChannelOP op;
    // This is a separate, usually wider softening of the mask, 16 for a short side of 3000. It
    // goes to its own plane because m_mask is still needed by the later steps.
    if (!op.BlurMask(*feather, std::min(src.width, src.height) / 200 + 1, *m_mask)) return 0;
    ImageBGRA16& work = *m_work;
    const int32_t width = src.width;
    RunRowsInParallel(src.height, 16, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            Pixel16* out = work.Row(y);
            const Pixel16* in = src.Row(y);
            const uint8_t* f = feather->Row(y);
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t g = f[x];
                // Where the feather is 0 the source pixel returns, which also undoes the exposure
                // change there.
                if (!g) {
                    out[x] = in[x];
                    continue;
                }
                const uint32_t b = blue[out[x].b], gg = greenRed[out[x].g], r = greenRed[out[x].r];
                // A feather of 51 is one fifth: a toned value of 30000 over a source of 20000
                // gives 22000. The sum stays below 255 x 65535 and fits 32 bits.
                out[x].b = uint16_t((g * b + (255 - g) * in[x].b) / 255);
                out[x].g = uint16_t((g * gg + (255 - g) * in[x].g) / 255);
                out[x].r = uint16_t((g * r + (255 - g) * in[x].r) / 255);
                out[x].a = in[x].a;
            }
        }
    });
    return 1;
}

void CSkinClean::BuildWeights(int32_t radius)
{
    m_halfWidth = kMaxHalfWidth;
    // A radius of 0 would divide by zero: no spread, the pixel alone.
    if (radius <= 0) {
        m_weights[0] = 255;
        m_halfWidth = 1;
        return;
    }
    const double a = radius;
    for (int32_t i = 0; i < kMaxHalfWidth; ++i) {
        // The table ends at the first weight that truncates to 0. For radius 10 the weight is 1 at
        // distance 33 and 0 at 34, so m_halfWidth becomes 34. From radius 39 on no entry reaches 0
        // and the Gaussian is cut off at kMaxHalfWidth.
        const int32_t w = static_cast<int32_t>(std::trunc(std::pow(2.7188282, -(i * i) / (2 * a * a)) * 255));
        if (w == 0) {
            m_halfWidth = i;
            return;
        }
        m_weights[i] = w;
    }
}

namespace {

// One line of the masked Gaussian: count pixels step apart from in to out,
// mask values step apart likewise.
void SmoothLine(const Pixel16* in, Pixel16* out, const uint8_t* mask, int64_t step, int64_t maskStep,
                int32_t count, const int32_t* weights, int32_t halfWidth)
{
    for (int32_t i = 0; i < count; ++i) {
        const Pixel16& self = in[i * step];
        if (!mask[i * maskStep]) {
            out[i * step] = self;
            continue;
        }
        uint64_t sb = 0, sg = 0, sr = 0, sw = 0;
        // The window reaches halfWidth - 1 pixels either way, which keeps the weight index inside
        // the filled part of the table, and is cut at the ends of the line.
        const int32_t j0 = std::max(0, i - halfWidth + 1);
        const int32_t j1 = std::min(count - 1, i + halfWidth - 1);
        for (int32_t j = j0; j <= j1; ++j) {
            // Scaling by the neighbour's mask keeps colours from outside the area from bleeding
            // in: a weight of 200 under a mask of 128 counts as 100. Dividing by the sum of the
            // weights makes up for what is left out.
            const uint32_t w = static_cast<uint32_t>(weights[std::abs(j - i)]) * mask[j * maskStep] / 255;
            const Pixel16& p = in[j * step];
            sb += uint64_t{w} * p.b;
            sg += uint64_t{w} * p.g;
            sr += uint64_t{w} * p.r;
            sw += w;
        }
        // The centre weighs its own mask value (at least 1).
        out[i * step] = Pixel16{uint16_t(sb / sw), uint16_t(sg / sw), uint16_t(sr / sw), self.a};
    }
}

}  // namespace

int CSkinClean::MaskedGaussian()
{
    const ImageBGRA16& work = *m_work;
    const int32_t width = work.width;
    const int32_t height = work.height;
    // Rows are smoothed into temp and columns from temp into the destination. Neither pass can run
    // in place, since each pixel reads neighbours that would already be changed, and m_work must
    // survive for BlendByMask.
    ScopedImage<ImageBGRA16> temp;
    if (!CreateImageBGRA16(*temp, width, height)) return 0;
    if (!CreateImageBGRA16(*m_destination, width, height)) return 0;
    const Gray8& mask = *m_mask;
    constexpr int32_t kBand = 200;
    // The bands do not affect the result; they give a point every 200 lines at which to stop and
    // to report progress.
    for (int32_t band = 0; band < height; band += kBand) {
        if (IsCancelled()) return 1;
        SetProgress(30 + 30 * band / height);
        RunRowsInParallel(std::min(kBand, height - band), 8, [&](int32_t first, int32_t end) {
            for (int32_t y = band + first; y < band + end; ++y) {
                SmoothLine(work.Row(y), temp->Row(y), mask.Row(y), 1, 1, width, m_weights, m_halfWidth);
            }
        });
    }
    SetProgress(60);
    ImageBGRA16& dst = *m_destination;
    for (int32_t band = 0; band < width; band += kBand) {
        if (IsCancelled()) return 1;
        SetProgress(60 + 40 * band / width);
        RunRowsInParallel(std::min(kBand, width - band), 8, [&](int32_t first, int32_t end) {
            for (int32_t x = band + first; x < band + end; ++x) {
                // A column is walked from row 0 in steps of width, for the pixels and the mask
                // alike, so this pass relies on rows lying back to back without padding.
                SmoothLine(temp->Row(0) + x, dst.Row(0) + x, mask.Row(0) + x, width, width, height, m_weights,
                           m_halfWidth);
            }
        });
    }
    return 1;
}

void CSkinClean::BlendByMask()
{
    ImageBGRA16& dst = *m_destination;
    const ImageBGRA16& work = *m_work;
    const Gray8& mask = *m_mask;
    const int32_t width = dst.width;
    const uint32_t strength = static_cast<uint32_t>(m_block.strength);
    RunRowsInParallel(dst.height, 16, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            Pixel16* d = dst.Row(y);
            const Pixel16* w = work.Row(y);
            const uint8_t* m = mask.Row(y);
            for (int32_t x = 0; x < width; ++x) {
                // Strength scales the mask: a mask of 255 at strength 60 gives 153, a 60 percent
                // share of the smoothed pixel. With strength at most 100 the share cannot exceed
                // 255, so 255 - a does not wrap.
                const uint32_t a = m[x] * strength / 100;
                if (!a) {
                    d[x] = w[x];
                    continue;
                }
                d[x] = Pixel16{uint16_t((a * d[x].b + (255 - a) * w[x].b) / 255),
                               uint16_t((a * d[x].g + (255 - a) * w[x].g) / 255),
                               uint16_t((a * d[x].r + (255 - a) * w[x].r) / 255), w[x].a};
            }
        }
    });
}

int CSkinClean::AddGrain(uint32_t seed)
{
    ImageBGRA16& dst = *m_destination;
    ScopedImage<Gray8> grain;
    if (!CreateGray8(*grain, dst.width, dst.height)) return 0;
    CRand15 rng(seed);
    for (int64_t i = 0; i < grain->byteSize; ++i) {
        const int32_t r = rng.Next();
        for (int32_t k = 0; k < r % 4; ++k) rng.Next();
        int32_t n = rng.Next() % 256 - 128;
        // Dark grain is made weaker than light, and the squaring below gathers values around 128.
        // A draw of 64 gives f = 31 and stores 159; a draw of -64 shrinks to -42, gives f = 13 and
        // stores 115.
        if (n < 0) n = n * 2 / 3;
        const double q = std::abs(n) / 128.0;
        const int32_t f = static_cast<int32_t>(std::trunc(q * q * 127));
        grain->data[i] = static_cast<uint8_t>(n >= 0 ? 128 + f : 128 - f);
    }
    SetProgress(92);
    ScopedImage<Gray8> soft;
    CChannelOP op;
    if (!op.BlurMask(*soft, 0.6, *grain)) return 0;
    SetProgress(99);
    const Gray8& mask = *m_mask;
    const int32_t width = dst.width;
    RunRowsInParallel(dst.height, 16, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            Pixel16* d = dst.Row(y);
            const uint8_t* m = mask.Row(y);
            const uint8_t* g = soft->Row(y);
            for (int32_t x = 0; x < width; ++x) {
                // 128 is neutral, and a mask of 0 leaves the pixel as it is. Under a full mask a
                // grain value of 159 adds 31 x 30 = 930 to red and green and half of that, 465, to
                // blue.
                const int32_t e = m[x] * (g[x] - 128) * 30;
                d[x].r = static_cast<uint16_t>(std::clamp(d[x].r + e / 255, 0, 65535));
                d[x].g = static_cast<uint16_t>(std::clamp(d[x].g + e / 255, 0, 65535));
                d[x].b = static_cast<uint16_t>(std::clamp(d[x].b + e / 510, 0, 65535));
            }
        }
    });
    return 1;
}
