/*
 * Run renders the whole source twice, the first result into m_firstRender and the second straight
 * into the destination, then has row strips blend the two. ProcessStrip finds the second render in
 * its output strip and overwrites it pixel by pixel, while m_firstRender and the source are only
 * read. Both renders, m_block and m_halfDiagonal must therefore be ready before RunStrips starts.
 */
#include "algorithms/GradientFilter.h"

#include "algorithms/FilmAdjust.h"
#include "algorithms/ParallelRows.h"

#include <algorithm>
#include <cmath>

// Nothing here requires end to exceed start; ProcessStrip copes with either order. An end above
// 100 lies beyond the gradient line, so the second render never takes over fully.
bool CGradientFilter::IsValidBlock(const GradientParams& b)
{
    // The exposure is read only by the exposure mode.
    if (b.mode != 0 && !FiniteInRange(b.exposure, -1.0, 1.0)) return false;
    return InRange(b.strength, 0, 100) && InRange(b.angle, -360, 720) && InRange(b.start, 0, 100) &&
           InRange(b.end, 0, 200);
}

int CGradientFilter::Run()
{
    GradientParams block{};
    if (!CopyParamBlock(block, m_params) || !IsValidBlock(block)) return 0;
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;
    // The second render goes into the destination, which must not be the
    // source the blend still reads.
    ImageBGRA16* source = m_source;
    ScopedImage<ImageBGRA16> original;
    if (m_source->data == m_destination->data) {
        if (!CopyImageBGRA16(*original, m_source)) return 0;
        // From here on failures only clear ok instead of returning, so that the redirected
        // m_source is put back at the end.
        m_source = original.get();
    }
    int ok = 1;
    if (m_block.mode != 0) {
        FilmAdjustParams film{};
        film.size = sizeof(FilmAdjustParams);
        CAFilmAdjust render;
        render.SetParent(this, 0, 10);
        // Ten units make one step, and the cast drops fractions: an offset of 0.5 renders at -5
        // here and at 15 in the second pass.
        film.exposure = static_cast<int32_t>((m_block.exposure - 1) * 10);
        render.SetImages(m_source, &m_firstRender, &film);
        ok = render.Run();
        if (ok) {
            render.SetParent(this, 10, 20);
            film.exposure = static_cast<int32_t>((m_block.exposure + 1) * 10);
            render.SetImages(m_source, m_destination, &film);
            ok = render.Run();
        }
    } else {
        ToneMakerParams tone{};
        tone.size = sizeof(ToneMakerParams);
        tone.weightRed = 33;
        tone.weightGreen = 33;
        tone.weightBlue = 34;
        tone.monochrome = 0;
        tone.toning = 50;
        // One colour fills all three tone fields, and only that colour changes between the two
        // renders.
        tone.shadow = tone.midtone = tone.highlight = m_block.from;
        CToneMaker render;
        render.SetParent(this, 0, 10);
        render.SetImages(m_source, &m_firstRender, &tone);
        ok = render.Run();
        if (ok) {
            tone.shadow = tone.midtone = tone.highlight = m_block.to;
            render.SetParent(this, 10, 20);
            render.SetImages(m_source, m_destination, &tone);
            ok = render.Run();
        }
    }
    if (ok) {
        const double h = m_source->height, w = m_source->width;
        // Half the diagonal is the distance from centre to corner, 250 for a 400 x 300 picture.
        // Dividing by it keeps the projection within -1..1 at every angle.
        m_halfDiagonal = std::sqrt((h / 2) * (h / 2) + (w / 2) * (w / 2));
        // The renders reported 0..20; the blend strips fill the rest.
        PushProgressRange(20, 100);
        ok = PlanStrips(0, 0) ? RunStrips() : 0;
        PopProgressRange();
    }
    // The copy in original ends with this call, so m_source must not keep pointing at it.
    m_source = source;
    return ok;
}

int CGradientFilter::PrepareStrip(StripJob& strip, ImageBGRA16&, ImageBGRA16&)
{
    // The output strip has to arrive holding the second render, so strips work in place and the
    // two buffers go unused.
    return PrepareStripInPlace(strip);
}

int CGradientFilter::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip || !m_firstRender.HasPixels()) return 0;
    const ImageBGRA16& src = *strip.sourceStrip;
    ImageBGRA16& out = *strip.outputStrip;  // holds the second render
    const ImageBGRA16& first = m_firstRender;
    if (out.width != src.width || out.height != src.height || first.width != src.width) return 0;
    // Strips given as views of the images (or the images themselves) start
    // at their first output row.
    const int32_t top = strip.firstOutputRow;
    // m_firstRender spans the full height and is indexed by picture row, whereas the strips count
    // from their own first row.
    if (top + src.height > first.height) return 0;

    const double w = m_source->width, h = m_source->height;
    const double radius = m_halfDiagonal;
    const double theta = m_block.angle * 3.14159265359 / 180;
    const double cosT = std::cos(theta), sinT = std::sin(theta);
    // Percentages become thousandths of the gradient line, the unit of v below.
    const int32_t lo = 10 * m_block.start, hi = 10 * m_block.end;
    const int32_t f = m_block.strength;
    RunRowsInParallel(src.height, 16, [&](int32_t y0, int32_t y1) {
        for (int32_t yy = y0; yy < y1; ++yy) {
            const int32_t y = top + yy;
            const Pixel16* s = src.Row(yy);
            const Pixel16* a = first.Row(y);
            Pixel16* o = out.Row(yy);
            const double t = std::clamp((y - h / 2) / radius, -1.0, 1.0);
            for (int32_t x = 0; x < src.width; ++x) {
                const double u = std::clamp((x - w / 2) / radius, -1.0, 1.0);
                // At angle 0 in a 400 x 300 picture, row 0 gives t = -0.6 and position 200, so a
                // landscape picture does not use the whole 0..1000 line.
                const double pos = (t * cosT + u * sinT + 1) * 500;
                const int32_t v = static_cast<int32_t>(std::clamp(pos, 0.0, 1000.0));
                int32_t wt = 0;
                // Testing hi first makes an end at or before the start a hard edge, and the
                // division is reached only when hi exceeds lo. With lo 200 and hi 800, v = 500
                // gives 127.
                if (v > hi) {
                    wt = 255;
                } else if (v > lo) {
                    wt = (v - lo) * 255 / (hi - lo);
                }
                uint16_t* oc = &o[x].b;
                const uint16_t* ac = &a[x].b;
                const uint16_t* sc = &s[x].b;
                for (int c = 0; c < 3; ++c) {
                    // Weight 0 is purely the first render, 255 purely the second. The old oc[c] is
                    // read before the result replaces it; the fourth channel stays as the second
                    // render left it.
                    const int32_t blend = (wt * oc[c] + (255 - wt) * ac[c]) / 255;
                    oc[c] = static_cast<uint16_t>((sc[c] * (100 - f) + blend * f) / 100);
                }
            }
        }
    });
    return 1;
}
