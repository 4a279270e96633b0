/*
 * Turns a picture by an angle in radians, or bends it radially about its centre. Both Run methods
 * walk over the destination pixels, work out the source position each one comes from and blend the
 * four pixels around it, so the result has no holes. Positions outside the source read as
 * transparent, and AutoCropToOpaque relies on that alpha when it looks for a centred rectangle to
 * keep. When source and destination are the same image, the pixels are read from a copy held until
 * the run ends.
 */
#include "algorithms/FreeRotate.h"

#include "algorithms/ParallelRows.h"

#include <algorithm>
#include <cmath>

namespace {

// In radians, the largest angle accepted in either direction.
constexpr double kTwoTurns = 4.0 * 3.14159265358979323846;

inline Pixel16 SourcePixel(const ImageBGRA16& source, int32_t x, int32_t y, bool forceOpaque)
{
    // Outside pixels keep alpha 0 even with forceOpaque, which is what lets the crop tell them
    // from the picture.
    if (x < 0 || y < 0 || x >= source.width || y >= source.height) return Pixel16{0, 0, 0, 0};
    Pixel16 p = source.Row(y)[x];
    if (forceOpaque) p.a = 65535;
    return p;
}

// e counts in 256ths: near = 1000, far = 2000 and e = 64 give 1250.
inline uint16_t Blend(uint32_t far, uint32_t near, int32_t e)
{
    return static_cast<uint16_t>((near * (256 - e) + far * e) >> 8);
}

// The neighbour column steps away from zero, so a position left of the
// picture blends its first column with the transparent outside. The same
// arithmetic as three InterpolatePixelPair calls, with the fractions'
// weights taken once.
Pixel16 SampleBilinear(const ImageBGRA16& source, double u, double v, bool forceOpaque)
{
    // The cast cuts towards zero. For u = -0.25 this gives column 0, neighbour -1 and weight 64,
    // so a quarter of the result comes from outside. At exactly 0 the neighbour is also -1, but
    // its weight is 0.
    const int32_t iu = static_cast<int32_t>(u);
    const int32_t iv = static_cast<int32_t>(v);
    const int32_t iu2 = u > 0 ? iu + 1 : iu - 1;
    const int32_t iv2 = v > 0 ? iv + 1 : iv - 1;
    const int32_t eu = static_cast<int32_t>(std::fabs(u - iu) * 256);
    const int32_t ev = static_cast<int32_t>(std::fabs(v - iv) * 256);
    Pixel16 p00, p10, p01, p11;  // (iu, iv), (iu2, iv), (iu, iv2), (iu2, iv2)
    // One test for all four pixels, so row pointers are taken only for rows that exist. Positions
    // on or over the border go through the checked path instead.
    const bool inside = iu >= 0 && iv >= 0 && iu2 >= 0 && iv2 >= 0 && iu < source.width && iu2 < source.width &&
                        iv < source.height && iv2 < source.height;
    if (inside) {
        const Pixel16* row = source.Row(iv);
        const Pixel16* row2 = source.Row(iv2);
        p00 = row[iu], p10 = row[iu2], p01 = row2[iu], p11 = row2[iu2];
        if (forceOpaque) p00.a = p10.a = p01.a = p11.a = 65535;
    } else {
        p00 = SourcePixel(source, iu, iv, forceOpaque);
        p10 = SourcePixel(source, iu2, iv, forceOpaque);
        p01 = SourcePixel(source, iu, iv2, forceOpaque);
        p11 = SourcePixel(source, iu2, iv2, forceOpaque);
    }
    auto channel = [&](uint16_t Pixel16::*c) {
        const uint16_t top = Blend(p10.*c, p00.*c, eu);
        const uint16_t bottom = Blend(p11.*c, p01.*c, eu);
        return Blend(bottom, top, ev);
    };
    return Pixel16{channel(&Pixel16::b), channel(&Pixel16::g), channel(&Pixel16::r), channel(&Pixel16::a)};
}

// A source that is also the destination is read from a copy.
const ImageBGRA16* ReadableSource(const CAlgorithm& algorithm, ScopedImage<ImageBGRA16>& copy)
{
    // The returned pointer may refer to the caller's copy, so that copy must outlive all reading.
    if (algorithm.m_source != algorithm.m_destination) return algorithm.m_source;
    if (!CopyImageBGRA16(*copy, algorithm.m_source)) return nullptr;
    return copy.get();
}

}  // namespace

// The fraction is the weight of a, not of b: with a = 1000, b = 2000 and 0.25 the result is 1750.
// It has to lie between 0 and 1.
Pixel16 InterpolatePixelPair(const Pixel16& a, const Pixel16& b, double fraction)
{
    const int32_t e = static_cast<int32_t>(fraction * 256);
    const int32_t f = 256 - e;
    return Pixel16{static_cast<uint16_t>((b.b * f + a.b * e) >> 8), static_cast<uint16_t>((b.g * f + a.g * e) >> 8),
                   static_cast<uint16_t>((b.r * f + a.r * e) >> 8), static_cast<uint16_t>((b.a * f + a.a * e) >> 8)};
}

// Halves the search interval for the size of a centred rectangle with the picture's proportions,
// shrinking it while a corner is fully transparent. For 4000 x 3000 the diagonal is 5000, so the
// first try, 2500, is already the whole picture, and the search ends after 13 tries.
int AutoCropToOpaque(CAlgorithm& algorithm)
{
    ImageBGRA16* image = algorithm.m_destination;
    if (!image || !image->HasPixels()) return 0;
    const int32_t w = image->width;
    const int32_t h = image->height;
    const double diag = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
    const int32_t cx = w / 2;
    const int32_t cy = h / 2;
    // x1 and y1 are exclusive ends and can equal the width or height, so they are pulled back to
    // the last pixel.
    auto alphaAt = [&](int32_t x, int32_t y) {
        return image->Row(std::min(y, h - 1))[std::min(x, w - 1)].a;
    };
    double lo = 0.0;
    double hi = diag;
    int32_t x0 = 0, x1 = w, y0 = 0, y1 = h;
    while (hi - lo > 1.0) {
        const double mid = (lo + hi) / 2;
        const double a = w * mid / diag;
        const double b = h * mid / diag;
        x0 = std::max(static_cast<int32_t>(cx - a + 0.5), 0);
        x1 = std::min(static_cast<int32_t>(cx + a + 0.5), w);
        y0 = std::max(static_cast<int32_t>(cy - b + 0.5), 0);
        y1 = std::min(static_cast<int32_t>(cy + b + 0.5), h);
        // Only the four corners are looked at, and an alpha of just above 0 already counts as
        // picture.
        if (alphaAt(x0, y0) == 0 || alphaAt(x1, y0) == 0 || alphaAt(x0, y1) == 0 || alphaAt(x1, y1) == 0) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    // A transparent centre leaves no rectangle: the picture stays whole
    // rather than becoming empty.
    if (x1 <= x0 || y1 <= y0) return 1;
    // Nothing to cut, so no new buffer is needed.
    if (x0 == 0 && y0 == 0 && x1 == w && y1 == h) return 1;
    ScopedImage<ImageBGRA16> cropped;
    // A failure here leaves the uncropped picture as it was.
    if (!CreateImageBGRA16(*cropped, x1 - x0, y1 - y0)) return 0;
    for (int32_t y = y0; y < y1; ++y) {
        std::copy_n(image->Row(y) + x0, x1 - x0, cropped->Row(y - y0));
    }
    // The old buffer is freed, the image takes over the cropped one, and the scoped holder is
    // emptied so that it does not free the same buffer on leaving.
    FreeImageBuffer(*image);
    *image = *cropped;
    *cropped = ImageBGRA16{};
    return 1;
}

int CRotate::Run()
{
    RotateParams block = m_block;
    if (!CopyParamBlock(block, m_params)) return 0;
    if (!FiniteInRange(block.angle, -kTwoTurns, kTwoTurns)) return 0;
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;

    // No sampling takes place for angle 0, so the source's own alpha is kept and autoCrop has no
    // effect.
    if (m_block.angle == 0.0) {
        SetProgress(100);
        if (m_source == m_destination) return 1;
        return CopyImageBGRA16(*m_destination, m_source);
    }
    ScopedImage<ImageBGRA16> sourceCopy;
    // Must come before the destination is created anew, because in an in-place run that replaces
    // the very pixels to be read.
    const ImageBGRA16* source = ReadableSource(*this, sourceCopy);
    if (!source) return 0;

    const double w = source->width;
    const double h = source->height;
    m_sin = std::sin(m_block.angle);
    m_cos = std::cos(m_block.angle);
    // The size of the box around the turned picture: 400 x 200 turned by 30 degrees gives 446 x
    // 373.
    const double dw = std::trunc(std::fabs(m_cos * w) + std::fabs(m_sin * h));
    const double dh = std::trunc(std::fabs(m_cos * h) + std::fabs(m_sin * w));
    // Checked before the values are narrowed to 32 bits for the allocation.
    if (dw < 1 || dh < 1 || !IsSaneImageSize(static_cast<int64_t>(dw), static_cast<int64_t>(dh))) return 0;
    if (!CreateImageBGRA16(*m_destination, static_cast<int32_t>(dw), static_cast<int32_t>(dh))) return 0;
    m_sourceCentreX = static_cast<uint32_t>(source->width) / 2;
    m_sourceCentreY = static_cast<uint32_t>(source->height) / 2;
    m_destCentreX = m_destination->width / 2;
    m_destCentreY = m_destination->height / 2;

    SetProgress(5);
    const ImageBGRA16& src = *source;
    ImageBGRA16& dst = *m_destination;
    const double s = m_sin;
    const double c = m_cos;
    const double cxs = m_sourceCentreX;
    const double cys = m_sourceCentreY;
    const int32_t cxd = m_destCentreX;
    const int32_t cyd = m_destCentreY;
    RunRowsInParallel(dst.height, 16, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
            Pixel16* row = dst.Row(y);
            const double dy = y - cyd;
            for (int32_t x = 0; x < dst.width; ++x) {
                const double dx = x - cxd;
                // The inverse turn about the two centres. At a quarter turn s = 1 and c = 0, so
                // the pixel one to the right of the destination centre reads the source row cys -
                // 1.
                const double u = cxs + c * dx + s * dy;
                const double v = cys - s * dx + c * dy;
                // Source pixels are taken as opaque, so alpha drops only where the outside is
                // blended in, and the crop follows the turned outline and not the source's own
                // transparency.
                row[x] = SampleBilinear(src, u, v, true);
            }
        }
    });
    SetProgress(90);
    if (m_block.autoCrop && !AutoCropToOpaque(*this)) return 0;
    SetProgress(100);
    return 1;
}

int CBarrelDistort::Run()
{
    BarrelParams block = m_block;
    if (!CopyParamBlock(block, m_params)) return 0;
    if (!FiniteInRange(block.strength, -1.0, 1.0)) return 0;
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;

    ScopedImage<ImageBGRA16> sourceCopy;
    const ImageBGRA16* source = ReadableSource(*this, sourceCopy);
    if (!source) return 0;
    // Gives the destination its size and buffer. At strength 0 this copy is already the result;
    // otherwise every pixel is overwritten below.
    if (m_source != m_destination && !CopyImageBGRA16(*m_destination, m_source)) return 0;
    if (m_block.strength == 0.0) return 1;

    const ImageBGRA16& src = *source;
    ImageBGRA16& dst = *m_destination;
    const int32_t w = src.width;
    const int32_t h = src.height;
    const double k = m_block.strength;
    const double diag = std::sqrt(static_cast<double>(h) * h + static_cast<double>(w) * w);
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    // Rescales to offset part of the bend. In the corners r2 is 0.25, so k = 0.5 gives 0.9 x 1.125
    // = 1.0125 and reads just outside the source, while k = -0.5 gives 1.1 x 0.875 = 0.9625 and
    // stays inside.
    const double t = 1 - k / 5;
    // Bands of rows run over the help threads; progress goes out between
    // bands, at the last tenth row each band passed.
    constexpr int32_t kBand = 200;
    for (int32_t band = 0; band < h; band += kBand) {
        const int32_t bandEnd = std::min(h, band + kBand);
        RunRowsInParallel(bandEnd - band, 8, [&](int32_t first, int32_t end) {
            for (int32_t y = band + first; y < band + end; ++y) {
                Pixel16* row = dst.Row(y);
                // Measured in diagonals, so a given strength bends pictures of any size alike.
                const double yn = (y - cy) / diag;
                for (int32_t x = 0; x < w; ++x) {
                    const double xn = (x - cx) / diag;
                    const double r2 = xn * xn + yn * yn;
                    const double u = cx + diag * t * (xn * k * r2 + xn);
                    const double v = cy + diag * t * (yn * k * r2 + yn);
                    // The source's alpha is kept here, so its own transparent areas can also
                    // shrink the crop.
                    row[x] = SampleBilinear(src, u, v, false);
                }
            }
        });
        // With 1000 rows the first band ends at row 199, giving 190 and a progress of 17. The
        // product is formed in 64 bits so that tall pictures do not overflow it.
        const int32_t lastTenth = (bandEnd - 1) / 10 * 10;
        SetProgress(static_cast<int32_t>(90LL * lastTenth / h));
    }
    if (m_block.autoCrop && !AutoCropToOpaque(*this)) return 0;
    SetProgress(100);
    return 1;
}
