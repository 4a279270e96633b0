/*
 * Adds star-shaped glints to the bright points of a picture. FindStars looks for them in a reduced
 * preview and leaves their full-size positions and brightnesses in m_stars. BuildStarKernel turns
 * the shape into a small colour stamp, and Stamp adds it to a cleared layer around each star. Run
 * finally adds the layer, scaled by the amount, to the source and writes the destination only
 * then, so both may be the same image.
 */
#include "algorithms/Starlight.h"

#include "algorithms/GaussBlur.h"
#include "algorithms/ImageSize.h"
#include "algorithms/LensBlur.h"
#include "algorithms/Rand15.h"
#include "core/ImageCodec.h"
#include "core/ImageResample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int32_t Luma(const Pixel16& p)
{
    return (3 * int32_t{p.r} + 6 * int32_t{p.g} + int32_t{p.b}) / 10;
}

}  // namespace

void CStarlight::PreviewSize(int32_t width, int32_t height, int32_t& previewWidth, int32_t& previewHeight)
{
    const uint64_t longSide = static_cast<uint64_t>(std::max(width, height));
    const uint64_t shortSide = static_cast<uint64_t>(std::min(width, height));
    // The long side becomes kPreviewSide even for a smaller picture, and the short side follows in
    // proportion. The minimum of 1 keeps very narrow pictures from losing a dimension.
    const int32_t other = longSide ? std::max<int32_t>(1, static_cast<int32_t>(shortSide * kPreviewSide / longSide)) : 1;
    previewWidth = width >= height ? kPreviewSide : other;
    previewHeight = width >= height ? other : kPreviewSide;
}

void CStarlight::SpotPlane(const ImageBGRA16& preview, const ImageBGRA16& blurred, Gray8& plane)
{
    CRand15& rng = CRand15::ForThread();
    for (int32_t y = 0; y < preview.height; ++y) {
        const Pixel16* p = preview.Row(y);
        const Pixel16* b = blurred.Row(y);
        uint8_t* out = plane.Row(y);
        for (int32_t x = 0; x < preview.width; ++x) {
            const int32_t l = Luma(p[x]);
            // A spot must be bright in itself and stand out from its blurred surroundings. A luma
            // of 56000 over 30000 gives d = 160 and e = 200, so v = 125; a luma of 40000 or less,
            // or a lead under 10100, gives 0.
            const int32_t d = std::clamp((l - Luma(b[x]) - 10000) / 100, 0, 255);
            const int32_t e = l <= 40000 ? 0 : std::clamp((l - 40000) / 80, 0, 255);
            int32_t v = e * d / 255;
            // The random 0..15 makes equal neighbours less likely to tie in KeepLocalMaxima; zeros
            // stay zero and draw no number.
            if (v) v = std::min(v + rng.Next() % 16, 255);
            out[x] = static_cast<uint8_t>(v);
        }
    }
}

// Clears every value beaten within k pixels and works in place, so the scan order is part of the
// result. With k = 1 the row 9, 8, 7 becomes 9, 0, 7: the 8 is already cleared when the 7 is
// tested. Working on a copy or splitting the rows over threads would change which stars remain.
void CStarlight::KeepLocalMaxima(Gray8& plane, int32_t k)
{
    const int32_t w = plane.width;
    const int32_t h = plane.height;
    k = std::max(k, 0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t v = plane.Row(y)[x];
            // A zero stays zero whatever the window holds.
            if (!v) continue;
            // The window's maximum, the last in row order among equals, is
            // this pixel unless some value is larger, or equal and later.
            bool kept = true;
            const int32_t y0 = std::max(0, y - k), y1 = std::min(h - 1, y + k);
            const int32_t x0 = std::max(0, x - k), x1 = std::min(w - 1, x + k);
            for (int32_t wy = y0; wy <= y1 && kept; ++wy) {
                const uint8_t* row = plane.Row(wy);
                for (int32_t wx = x0; wx <= x1; ++wx) {
                    const bool later = wy > y || (wy == y && wx > x);
                    if (row[wx] > v || (row[wx] == v && later)) {
                        kept = false;
                        break;
                    }
                }
            }
            if (!kept) plane.Row(y)[x] = 0;
        }
    }
}

int CStarlight::FindStars(const ImageBGRA16& preview, int32_t fullWidth, int32_t fullHeight)
{
    m_stars.clear();
    ScopedImage<ImageBGRA16> blurred;
    // No parent: the blur's own progress goes out as it comes.
    CGaussBlur blur;
    if (!blur.BlurImage(preview, *blurred, 4.0)) return 0;
    ScopedImage<Gray8> plane;
    if (!CreateGray8(*plane, preview.width, preview.height)) return 0;
    SpotPlane(preview, *blurred, *plane);
    // A higher highlight narrows the window and lets more stars through: 0 gives a reach of 30
    // pixels, 100 gives 5.
    KeepLocalMaxima(*plane, (100 - m_block.highlight) / 4 + 5);
    for (int32_t y = 0; y < preview.height; ++y) {
        const uint8_t* row = plane->Row(y);
        for (int32_t x = 0; x < preview.width; ++x) {
            if (!row[x]) continue;
            // Positions are scaled in 64 bits and rounded down, so they stay inside the full-size
            // picture.
            m_stars.push_back(StarPoint{static_cast<uint32_t>(int64_t{x} * fullWidth / preview.width),
                                        static_cast<uint32_t>(int64_t{y} * fullHeight / preview.height),
                                        row[x]});
        }
    }
    return 1;
}

int CStarlight::BuildStarKernel(const Gray8& shape, double rotation, int32_t size, bool colourful,
                                ImageBGRA8& kernel)
{
    ScopedImage<Gray8> rotated;
    if (!CLensBlur::RotateShape(shape, rotation, *rotated)) return 0;
    ScopedImage<ImageBGRA8> grey;
    if (!CreateImageBGRA8(*grey, rotated->width, rotated->height)) return 0;
    for (int32_t y = 0; y < rotated->height; ++y)
        for (int32_t x = 0; x < rotated->width; ++x) {
            const uint8_t v = rotated->Row(y)[x];
            grey->Row(y)[x] = Pixel8{v, v, v, 255};
        }
    // The odd side gives the kernel a true centre pixel at index size, on which Stamp relies.
    const int32_t side = 2 * size + 1;
    if (!ResampleImageBGRA8(*grey, kernel, side, side, 3, 0, 0, 0, 0)) return 0;
    // Stamp indexes the kernel up to 2 * size in both directions without a check of its own.
    if (kernel.width != side || kernel.height != side) return 0;
    if (!colourful) return 1;
    const double reach = std::max(size, 1);
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            uint8_t* px = &kernel.Row(y)[x].b;
            RgbToHslPixel8(px);  // bytes become L, S, H
            const double dist = std::sqrt(double((x - size) * (x - size) + (y - size) * (y - size)));
            // The hue grows with the distance from the centre and wraps in the byte: halfway out
            // it is 200, at the full reach 400 - 256 = 144, so the colours run round more than
            // once.
            px[2] = static_cast<uint8_t>(static_cast<int32_t>(dist / reach * 400));
            px[1] = 255;
            // At full lightness the colour would be white whatever its hue; two thirds turns 255
            // into 170 and lets the hue show.
            px[0] = static_cast<uint8_t>(px[0] * 2 / 3);
            HslToRgbPixel8(px);
        }
    }
    return 1;
}

void CStarlight::Stamp(const ImageBGRA16& source, ImageBGRA16& layer, const ImageBGRA8& kernel, int32_t size,
                       int32_t cx, int32_t cy, int32_t a)
{
    // Run also stamps at the neighbours of a star, which may lie just outside the picture, and
    // with quarters of a brightness that can come to 0.
    if (a == 0 || cx < 0 || cy < 0 || cx >= source.width || cy >= source.height) return;
    const Pixel16 s = source.Row(cy)[cx];
    // The area is clipped to the picture, and the kernel index is taken from the centre, so a star
    // at the border shows only the part that fits.
    const int32_t y0 = std::max(0, cy - size), y1 = std::min(source.height - 1, cy + size);
    const int32_t x0 = std::max(0, cx - size), x1 = std::min(source.width - 1, cx + size);
    for (int32_t y = y0; y <= y1; ++y) {
        const Pixel8* k = kernel.Row(y - cy + size);
        Pixel16* out = layer.Row(y);
        for (int32_t x = x0; x <= x1; ++x) {
            const Pixel8 kp = k[x - cx + size];
            const int64_t hG = int64_t{a} * kp.g / 100;
            const int64_t lB = int64_t{a} * kp.b / 100;
            const int64_t mR = int64_t{a} * kp.r / 100;
            if (hG + lB + mR == 0) continue;
            Pixel16& o = out[x];
            // The glint takes the colour of the star's centre in the source, not of the pixel it
            // covers. With a = 100 and a kernel value of 255, a centre of 60000 adds 510.
            // Overlapping stamps add up to the limit of 65535.
            o.r = static_cast<uint16_t>(std::clamp<int64_t>(o.r + s.r * mR / 30000, 0, 65535));
            o.g = static_cast<uint16_t>(std::clamp<int64_t>(o.g + s.g * hG / 30000, 0, 65535));
            o.b = static_cast<uint16_t>(std::clamp<int64_t>(o.b + s.b * lB / 30000, 0, 65535));
        }
    }
}

int CStarlight::Run()
{
    if (!m_params || !m_source || !m_source->HasPixels() || !m_destination) return 0;
    // Only the pointer to the shape is copied, so the caller's shape must stay alive until Run
    // ends.
    std::memcpy(static_cast<void*>(&m_block), m_params, sizeof m_block);
    const Gray8* shape = m_block.shape;
    if (!shape || !shape->HasPixels() || shape->width != 128 || shape->height != 128) return 0;
    if (!InRange(m_block.size, 1, 64) || !std::isfinite(m_block.rotation)) return 0;
    const ImageBGRA16& src = *m_source;

    int32_t pw = 0, ph = 0;
    PreviewSize(src.width, src.height, pw, ph);
    ScopedImage<ImageBGRA16> preview;
    {
        CImageSize sizer;
        if (!CImageSize::ResizeBilinear(sizer, src, *preview, pw, ph)) return 0;
    }
    SetProgress(5);
    if (!FindStars(*preview, src.width, src.height)) return 0;
    SetProgress(25);

    ScopedImage<ImageBGRA8> kernel;
    if (!BuildStarKernel(*shape, m_block.rotation, m_block.size, m_block.colourful != 0, *kernel)) return 0;
    ScopedImage<ImageBGRA16> layer;
    if (!CreateImageBGRA16(*layer, src.width, src.height)) return 0;
    // Stamp adds to what the layer holds, so it has to start at zero.
    std::memset(layer->data, 0, static_cast<size_t>(layer->byteSize));
    SetProgress(30);
    const size_t count = m_stars.size();
    for (size_t i = 0; i < count; ++i) {
        const StarPoint& s = m_stars[i];
        const int32_t x = static_cast<int32_t>(s.x), y = static_cast<int32_t>(s.y), v = s.brightness;
        Stamp(src, *layer, *kernel, m_block.size, x, y, v);
        // Weaker copies around the centre thicken the star: a brightness of 125 is stamped with 62
        // on the four sides and 31 on the four corners.
        for (auto [dx, dy] : {std::pair{-1, 0}, {0, -1}, {1, 0}, {0, 1}})
            Stamp(src, *layer, *kernel, m_block.size, x + dx, y + dy, v / 2);
        for (auto [dx, dy] : {std::pair{-1, -1}, {-1, 1}, {1, -1}, {1, 1}})
            Stamp(src, *layer, *kernel, m_block.size, x + dx, y + dy, v / 4);
        if (i % 10 == 0) SetProgress(static_cast<int32_t>(30 + 60 * static_cast<int64_t>(i) / static_cast<int64_t>(count)));
    }

    // The destination keeps its alpha; one of another shape becomes a copy
    // of the source first so that it has one.
    ImageBGRA16& dst = *m_destination;
    if (dst.data != src.data && (dst.width != src.width || dst.height != src.height || !dst.HasPixels())) {
        if (!CopyImageBGRA16(dst, &src)) return 0;
    }
    const int64_t amount = m_block.amount;
    for (int32_t y = 0; y < src.height; ++y) {
        const Pixel16* s = src.Row(y);
        const Pixel16* l = layer->Row(y);
        Pixel16* d = dst.Row(y);
        for (int32_t x = 0; x < src.width; ++x) {
            auto add = [&](uint16_t a, uint16_t b) {
                // An amount of 10 adds the layer as it is and 5 adds half, so a layer value of 510
                // becomes 255. The clamp works on 64 bits, before the value is narrowed.
                return static_cast<uint16_t>(std::clamp<int64_t>(a + amount * b / 10, 0, 65535));
            };
            d[x].b = add(s[x].b, l[x].b);
            d[x].g = add(s[x].g, l[x].g);
            d[x].r = add(s[x].r, l[x].r);
        }
    }
    SetProgress(100);
    return 1;
}
