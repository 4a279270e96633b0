/*
 * Run checks the parameter block, builds five 65536-entry tables, a grain look-up and a seed, then
 * hands the picture to the strip machinery, which calls back into ProcessStrip. Each strip goes
 * through the colour tables first, then the optional sharpening, then the optional grain. The
 * tables live only for the length of a run, and m_tablesBuilt tells ProcessStrip whether they may
 * be read. During an in-place run m_source points to a temporary copy and has to be set back
 * before Run returns.
 */
#include "algorithms/FilmAdjust.h"

#include "algorithms/ParallelRows.h"
#include "algorithms/Rand15.h"
#include "algorithms/ToneTables.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Must cover the reach of the sharpening diamond, which reads two rows above and two below. The
// grain needs no margin, since its noise is made within the strip.
constexpr int32_t kMargin = 2;

inline uint16_t Clamp16(int32_t v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); }

// One row through the three channel tables and, with the boost, through the
// two chroma tables of Y/Cb/Cr. The conversions are those of ImageToYCbCr16
// and YCbCr16ToImage, fused so a strip is read and written once.
void MapRow(const Pixel16* in, Pixel16* out, int32_t width, const uint16_t* t, bool boost)
{
    // The five tables lie end to end in the order BuildTables fills them: red first, although a
    // pixel stores blue first.
    const uint16_t* t0 = t;
    const uint16_t* t1 = t + kToneLutSize;
    const uint16_t* t2 = t + 2 * kToneLutSize;
    const uint16_t* t3 = t + 3 * kToneLutSize;
    const uint16_t* t4 = t + 4 * kToneLutSize;
    for (int32_t x = 0; x < width; ++x) {
        const int32_t b = t2[in[x].b], g = t1[in[x].g], r = t0[in[x].r];
        if (!boost) {
            out[x] = Pixel16{static_cast<uint16_t>(b), static_cast<uint16_t>(g), static_cast<uint16_t>(r), in[x].a};
            continue;
        }
        // The weights add up to 1024, so a grey pixel keeps its value: r = g = b = 1000 gives y =
        // 1000 and looks up both chroma tables at their middle, 32768.
        const int32_t y = (306 * r + 601 * g + 117 * b) >> 10;
        // The clamp keeps the index inside the table. Pure blue at 65535 gives y = 7487 and an
        // index of 65590, which is past the end.
        const int32_t cb = t3[Clamp16((((b - y) * 579) >> 10) + 32768)];
        const int32_t cr = t4[Clamp16((((r - y) * 730) >> 10) + 32768)];
        out[x].r = Clamp16(y + ((1437 * cr - 1437 * 32768) >> 10));
        out[x].g = Clamp16(y - ((731 * cr + 352 * cb - 1083 * 32768) >> 10));
        out[x].b = Clamp16(y + ((1812 * cb - 1812 * 32768) >> 10));
        out[x].a = in[x].a;
    }
}

// 5 x 5 diamond, divisor 20: 0 0 1 0 0 / 0 1 2 1 0 / 1 2 4 2 1 / 0 1 2 1 0 /
// 0 0 1 0 0, then the unsharp step O + (O - blurred) x s / 30. Samples from
// first to end (all four channels; the caller puts alpha back) whose whole
// window lies inside the row: a flat loop the compiler vectorises.
__attribute__((target_clones("avx2", "default"))) void SharpenSamples(const uint16_t* r0, const uint16_t* r1,
                                                                       const uint16_t* r2, const uint16_t* r3,
                                                                       const uint16_t* r4, uint16_t* out,
                                                                       int64_t first, int64_t end, int32_t s)
{
    for (int64_t i = first; i < end; ++i) {
        // Samples are interleaved, so i - 4 and i + 4 are the same channel one pixel away and i -
        // 8 and i + 8 two pixels away. The sum is at most 20 x 65535 and fits in 32 bits.
        const int32_t sum = r0[i] + r1[i - 4] + 2 * r1[i] + r1[i + 4] + r2[i - 8] + 2 * r2[i - 4] + 4 * r2[i] +
                            2 * r2[i + 4] + r2[i + 8] + r3[i - 4] + 2 * r3[i] + r3[i + 4] + r4[i];
        const int32_t orig = r2[i];
        // With a sample of 1000 and a blurred value of 900, s = 30 gives 1100 and s = -30 gives
        // 900, the blur itself. Negative strengths therefore soften.
        const int32_t v = orig + (orig - sum / 20) * s / 30;
        out[i] = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
    }
}

// One output row of the sharpening; the edge pixels repeat outward.
void SharpenRow(const ImageBGRA16& o, int32_t y, Pixel16* out, int32_t s)
{
    const int32_t w = o.width;
    const int32_t h = o.height;
    const uint16_t* r[5];
    // Row numbers are clamped, so output row 0 reads rows 0, 0, 0, 1 and 2. The pointers treat a
    // row as a flat run of samples starting at blue.
    for (int32_t k = 0; k < 5; ++k) r[k] = &o.Row(std::clamp(y + k - 2, 0, h - 1))[0].b;
    auto at = [w](int32_t x) { return static_cast<int64_t>(std::clamp(x, 0, w - 1)) * 4; };
    auto pixel = [&](int32_t x) {
        const int64_t xm2 = at(x - 2), xm1 = at(x - 1), x0 = at(x), xp1 = at(x + 1), xp2 = at(x + 2);
        for (int c = 0; c < 3; ++c) {
            const int32_t sum = r[0][x0 + c] + r[1][xm1 + c] + 2 * r[1][x0 + c] + r[1][xp1 + c] + r[2][xm2 + c] +
                                2 * r[2][xm1 + c] + 4 * r[2][x0 + c] + 2 * r[2][xp1 + c] + r[2][xp2 + c] +
                                r[3][xm1 + c] + 2 * r[3][x0 + c] + r[3][xp1 + c] + r[4][x0 + c];
            const int32_t orig = r[2][x0 + c];
            (&out[x].b)[c] = Clamp16(orig + (orig - sum / 20) * s / 30);
        }
        out[x].a = r[2][x0 + 3];
    };
    // Two pixels at either end go through the clamping path. For a width of 3, inner0 and inner1
    // are both 2, so the flat loop is skipped and no pixel is done twice or missed.
    const int32_t inner0 = std::min(2, w);
    const int32_t inner1 = std::max(inner0, w - 2);
    for (int32_t x = 0; x < inner0; ++x) pixel(x);
    if (inner1 > inner0) {
        SharpenSamples(r[0], r[1], r[2], r[3], r[4], &out[0].b, int64_t{inner0} * 4, int64_t{inner1} * 4, s);
        for (int32_t x = inner0; x < inner1; ++x) out[x].a = r[2][int64_t{x} * 4 + 3];
    }
    for (int32_t x = inner1; x < w; ++x) pixel(x);
}

// The grain of one row: n from the 3 x 3 noise neighbourhood, weighted by
// the pixel's luma, added to R, G and B alike.
__attribute__((target_clones("avx2", "default"))) void GrainRow(const uint8_t* up, const uint8_t* mid,
                                                                 const uint8_t* down, Pixel16* row, int32_t w)
{
    // The first and last columns get no grain, because the 3 x 3 window would leave the row there.
    for (int32_t x = 1; x < w - 1; ++x) {
        // The weights add up to 20, so noise that is 128 everywhere gives a grain of 0 and leaves
        // the pixel alone.
        const int32_t sum = 12 * mid[x] + up[x - 1] + up[x] + up[x + 1] + mid[x - 1] + mid[x + 1] + down[x - 1] +
                            down[x] + down[x + 1];
        const int32_t grain = sum / 20 - 128;
        Pixel16& p = row[x];
        const int32_t luma = (3 * p.r + 6 * p.g + p.b) / 10;
        // Grain is about twice as strong in black as in white: a grain of 10 adds 2570 at luma 0
        // but 1285 at luma 65535.
        const int32_t delta = grain * (65535 - luma / 2) / 255;
        const int32_t r = p.r + delta, g = p.g + delta, b = p.b + delta;
        p.r = static_cast<uint16_t>(r < 0 ? 0 : r > 65535 ? 65535 : r);
        p.g = static_cast<uint16_t>(g < 0 ? 0 : g > 65535 ? 65535 : g);
        p.b = static_cast<uint16_t>(b < 0 ? 0 : b > 65535 ? 65535 : b);
    }
}

}  // namespace

// Some limits carry the later arithmetic: a colour boost below -50 would make the chroma contrast
// factor negative, and the grain limit keeps 128 plus or minus the noise step within a byte.
bool CAFilmAdjust::IsValidBlock(const FilmAdjustParams& b)
{
    return InRange(b.exposure, -100, 100) && InRange(b.dynamicRange, -150, 150) &&
           InRange(b.temperature, -1500, 1500) && InRange(b.colorBoost, -50, 50) && InRange(b.grain, 0, 100) &&
           InRange(b.sharpness, -50, 50);
}

// Every table starts as the identity and is then worked on in place, temperature before exposure
// before contrast. The order matters, because each step works on what the one before left.
void CAFilmAdjust::BuildTables(const FilmAdjustParams& block, uint16_t* tables)
{
    uint16_t* t[kTableCount];
    for (int32_t i = 0; i < kTableCount; ++i) {
        t[i] = tables + int64_t{i} * kToneLutSize;
        BuildToneLut(t[i], kToneFromIdentity, 0, 0);
    }
    // A temperature of 400 gives k = 1100, so one channel is scaled by about 0.909 and the other
    // by 1.1. Green is untouched, and 0 gives a gain of 1 for both.
    const int32_t k = std::abs(block.temperature) / 4 + 1000;
    uint16_t* lowered = block.temperature > 0 ? t[0] : t[2];
    uint16_t* raised = block.temperature > 0 ? t[2] : t[0];
    BuildToneLut(lowered, kToneGain, 1000.0 / k, 40000);
    BuildToneLut(raised, kToneGain, k / 1000.0, 40000);

    // Ten units multiply by 2.69, minus ten divide by it, and 0 gives a gain of 1.
    const double exposure = std::pow(2.69, block.exposure / 10.0);
    // The sign is turned round, so a negative range gives a contrast factor above 1. That side is
    // halved: -150 gives 2.69 to the power 0.5, about 1.64, while 150 gives about 0.37.
    double x = -block.dynamicRange / 150.0;
    if (x > 0) x /= 2;
    const double contrast = std::pow(2.69, x);
    const double knee = block.dynamicRange <= 0 ? 5000 : 20000;
    for (int32_t i = 2; i >= 0; --i) {
        BuildToneLut(t[i], kToneGain, exposure, 50000);
        BuildToneLut(t[i], kToneContrast, contrast, knee);
    }

    const int32_t c = block.colorBoost;
    for (int32_t i = 3; i <= 4; ++i) {
        // A boost of -25 gives a factor of 0.5 and -50 gives 0. At 0 these two tables are not read
        // at all, since MapRow leaves out the chroma step.
        if (c < 0) {
            BuildToneLut(t[i], kToneContrast, (c + 50) / 50.0, 1000);
        } else {
            BuildToneLut(t[i], kToneSineContrast, -(c / 400.0), 0);
        }
    }
}

int CAFilmAdjust::Run()
{
    FilmAdjustParams block{};
    // The block is checked in a local copy, so a rejected one leaves m_block as it was.
    if (!CopyParamBlock(block, m_params) || !IsValidBlock(block)) return 0;
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;

    const FilmAdjustParams& b = m_block;
    if (b.exposure == 0 && b.dynamicRange == 0 && b.temperature == 0 && b.colorBoost == 0 && b.grain == 0 &&
        b.sharpness == 0) {
        SetProgress(100);
        if (m_source == m_destination) return 1;
        return CopyImageBGRA16(*m_destination, m_source);
    }

    m_tables.reset(new (std::nothrow) uint16_t[size_t{kTableCount} * kToneLutSize]);
    if (!m_tables) return 0;
    BuildTables(m_block, m_tables.get());
    // trunc(sqrt(r mod 2g)) for every value r the generator gives, so the
    // noise costs one look-up per pixel.
    m_grainRoot.assign(32768, 0);
    // With a grain of 50 the remainder runs from 0 to 99 and the root from 0 to 9; the largest
    // grain, 100, reaches 14.
    if (m_block.grain > 0) {
        for (int32_t r = 0; r < 32768; ++r) {
            m_grainRoot[static_cast<size_t>(r)] =
                static_cast<uint8_t>(std::sqrt(static_cast<double>(r % (2 * m_block.grain))));
        }
    }
    m_grainSeed = CRand15::ClockSeed();
    m_tablesBuilt = true;

    // Strips read margin rows of their neighbours: an in-place run works from
    // a copy so no strip reads rows another has already written.
    ImageBGRA16* source = m_source;
    // Declared at this level because m_source may point to it until the strips have finished.
    ScopedImage<ImageBGRA16> original;
    int ok = 0;
    // Buffers are compared, not image objects, so two images sharing one buffer also count as in
    // place. If the copy fails the buffers are still the same, the next block is skipped and the
    // result stays 0.
    if (m_source->data == m_destination->data) {
        if (CopyImageBGRA16(*original, m_source)) m_source = original.get();
    }
    if (m_source->data != m_destination->data) {
        if ((m_destination->width != m_source->width || m_destination->height != m_source->height) &&
            !CreateImageBGRA16(*m_destination, m_source->width, m_source->height)) {
            m_source = source;
            m_tablesBuilt = false;
            m_tables.reset();
            return 0;
        }
        if (PlanStrips(0, kMargin)) ok = RunStrips();
    }
    // Has to happen before the temporary copy is released on return, or m_source would be left
    // dangling.
    m_source = source;
    m_tablesBuilt = false;
    m_tables.reset();
    return ok;
}

void CAFilmAdjust::MapRows(const ImageBGRA16& source, ImageBGRA16& target) const
{
    const bool boost = m_block.colorBoost != 0;
    const uint16_t* tables = m_tables.get();
    // The tables are only read and each call writes just its own rows, so row ranges can run side
    // by side.
    RunRowsInParallel(source.height, 16, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) MapRow(source.Row(y), target.Row(y), source.width, tables, boost);
    });
}

// The two images must be different: a row needs unsharpened neighbours up to two rows away, which
// writing in place would already have changed.
void CAFilmAdjust::SharpenRows(const ImageBGRA16& mapped, ImageBGRA16& target) const
{
    const int32_t s = m_block.sharpness;
    RunRowsInParallel(mapped.height, 16, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) SharpenRow(mapped, y, target.Row(y), s);
    });
}

int CAFilmAdjust::AddGrain(ImageBGRA16& image, uint32_t seed) const
{
    const int32_t w = image.width;
    const int32_t h = image.height;
    ScopedImage<Gray8> noise;
    if (!CreateGray8(*noise, w, h)) return 0;
    CRand15 rng(seed);
    const uint8_t* root = m_grainRoot.data();
    uint8_t* n = noise->data;
    // Filled in one sequence because every draw depends on the last. Each pixel takes two draws,
    // one for the size of the step and one for its sign, so the pattern depends on the seed and
    // not on thread timing.
    for (int64_t i = 0; i < int64_t{w} * h; ++i) {
        const int32_t m = root[rng.Next()];
        n[i] = static_cast<uint8_t>((rng.Next() & 1) ? 128 + m : 128 - m);
    }
    // Ranges count from 0 but stand for rows 1 to h - 2, hence the + 1. The strip's first and last
    // rows stay without grain, as they lack a noise row on one side.
    RunRowsInParallel(h - 2, 16, [&](int32_t first, int32_t end) {
        for (int32_t y = first + 1; y < end + 1; ++y) {
            GrainRow(noise->Row(y - 1), noise->Row(y), noise->Row(y + 1), image.Row(y), w);
        }
    });
    return 1;
}

int CAFilmAdjust::ProcessStrip(StripJob& strip)
{
    if (!m_tablesBuilt) return 1;
    if (!strip.sourceStrip || !strip.outputStrip) return 0;
    const ImageBGRA16& src = *strip.sourceStrip;
    ImageBGRA16& out = *strip.outputStrip;
    if (out.width != src.width || out.height != src.height || !out.HasPixels()) return 0;

    // Sharpening needs the whole mapped strip, margins included, before it starts, so it gets a
    // working image. Without it the mapped rows go straight to the output.
    if (m_block.sharpness != 0) {
        ScopedImage<ImageBGRA16> mapped;
        if (!CreateImageBGRA16(*mapped, src.width, src.height)) return 0;
        MapRows(src, *mapped);
        SharpenRows(*mapped, out);
    } else {
        MapRows(src, out);
    }
    // Grain comes last, so the sharpening does not amplify it.
    if (m_block.grain != 0) {
        // Seeded by the strip's place, so strips never repeat one another's
        // pattern and the plan's order of work does not matter.
        if (!AddGrain(out, CRand15::Derive(m_grainSeed, static_cast<uint32_t>(strip.firstOutputRow)))) return 0;
    }
    return 1;
}
