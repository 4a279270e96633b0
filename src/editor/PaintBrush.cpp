/*
 * Turns brush settings into a square coverage mask, pictures that mask for buttons and the cursor,
 * and lays it along stroke segments in a plane. The mask depends on size and softness alone;
 * opacity is applied when the mask is drawn or laid, so a change of opacity needs no new mask.
 * StrokePlaneSegment expects a mask that is already built and picks one of two methods by its
 * width. Both raise a plane value to a maximum instead of adding to it, so overlapping segments do
 * not build up past the opacity.
 */
#include "editor/PaintBrush.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "algorithms/GaussBlur.h"
#include "core/ImageResample.h"
#include "ui/DrawPrimitives.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

void DestroyBrush(PaintBrush& brush)
{
    // The mask is reset as well as freed, so a later GetBrushMask finds it missing and builds it
    // anew.
    FreeImageBuffer(*brush.stamp);
    FreeGray8(*brush.mask);
    *brush.mask = Gray8{};
}

int32_t BrushMaskSide(int32_t size, int32_t softness)
{
    // Must stay in step with the same formula in BuildBrushMask. Size 6 with softness 40 gives d =
    // 1.5 x 6 = 9 and a side of 10; softness 100 widens d to 2.25 times the size.
    const double d = (softness * 0.0125 + 1) * size;
    return static_cast<int32_t>(d + 1.0);
}

// Draws a hard disc with a rim one pixel wide, blurs it when there is softness, then bends the low
// values down. For size 6 and softness 40 the side is 10, the centre 4.5, the radius 3 and the
// blur 0.6.
void BuildBrushMask(PaintBrush& brush)
{
    const int32_t s = brush.size;
    const int32_t f = brush.softness;
    const double d = (f * 0.0125 + 1) * s;
    const int32_t n = static_cast<int32_t>(d + 1.0);
    const double c = d * 0.5;
    const double r = s * 0.5;
    const double blur = s * f * 0.0025;

    Gray8& mask = *brush.mask;
    ScopedImage<Gray8> disc;
    // A failed allocation drops the mask altogether, so HasPixels is what tells callers whether
    // there is a brush.
    if (n < 1 || !CreateGray8(mask, n, n) || !CreateGray8(*disc, n, n)) {
        FreeGray8(mask);
        mask = Gray8{};
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* row = disc->Row(i);
        for (int32_t j = 0; j < n; ++j) {
            const double dist = std::sqrt((j - c) * (j - c) + (i - c) * (i - c));
            if (dist > r + 0.5) {
                row[j] = 0;
            } else if (dist > r - 0.5) {
                // Coverage falls in a straight line across the one-pixel rim. At exactly the
                // radius the term is 127, which leaves 128.
                row[j] = static_cast<uint8_t>(255 - static_cast<int32_t>((dist - r + 0.5) * 255));
            } else {
                row[j] = 255;
            }
        }
    }
    if (f > 0) {
        CGaussBlur blurrer;
        // If the blur fails, the brush falls back to the hard disc instead of having no mask.
        if (!blurrer.BlurGray8(*disc, mask, blur)) CopyGray8(mask, *disc);
    } else {
        CopyGray8(mask, *disc);
    }
    // The faint outer part of the blurred rim is darkened.
    for (int64_t k = 0; k < mask.byteSize; ++k) {
        const int32_t v = mask.data[k];
        // Values from 128 up stay as they are, and the curve meets them without a step: 127 stays
        // 127, 64 becomes 96 x 64 / 128 = 48, and 16 becomes 3.
        if (v < 128) {
            const int32_t e = 128 - v;
            mask.data[k] = static_cast<uint8_t>((128 - e * e / 128) * v / 128);
        }
    }
}

namespace {

Pixel8 StampPixel(uint8_t m, int32_t opacity)
{
    // The square root lifts faint coverage so a soft rim shows in a small picture: 64 becomes 127.
    // The added 10 keeps weak brushes visible, so full coverage at opacity 1 still gets alpha 25.
    const auto base = static_cast<int32_t>(std::sqrt(m / 255.0) * 255);
    return Pixel8{240, 240, 240, static_cast<uint8_t>(std::clamp(base * (opacity + 10) / 110, 0, 255))};
}

// Overwrites target pixels instead of blending, and skips those outside the target, so the offsets
// may be negative.
void DrawMaskAt(ImageBGRA8& target, const Gray8& mask, int32_t ox, int32_t oy, int32_t opacity)
{
    for (int32_t i = 0; i < mask.height; ++i) {
        const int32_t y = oy + i;
        if (y < 0 || y >= target.height) continue;
        for (int32_t j = 0; j < mask.width; ++j) {
            const int32_t x = ox + j;
            if (x >= 0 && x < target.width) target.Row(y)[x] = StampPixel(mask.Row(i)[j], opacity);
        }
    }
}

}  // namespace

void GetBrushMask(PaintBrush& brush, int32_t side)
{
    side = std::max(side, 1);
    ImageBGRA8& stamp = *brush.stamp;
    // An existing mask is reused as it is. After a change of size or softness, BuildBrushMask has
    // to run first or the stamp shows the old brush.
    if (!brush.mask->HasPixels()) BuildBrushMask(brush);
    if (!brush.mask->HasPixels()) {
        if (CreateImageBGRA8(stamp, 1, 1)) stamp.Pixels()[0] = Pixel8{0, 0, 0, 0};
        return;
    }
    const Gray8& mask = *brush.mask;
    const int32_t n = mask.width;
    if (n <= side) {
        if (!CreateImageBGRA8(stamp, side, side)) return;
        // The mask covers just the middle of the stamp, so the border has to be cleared
        // separately.
        std::fill(stamp.data, stamp.data + stamp.byteSize, uint8_t{0});
        DrawMaskAt(stamp, mask, (side - n) / 2, (side - n) / 2, brush.opacity);
        return;
    }
    ScopedImage<ImageBGRA8> full;
    // Giving up here leaves the previous stamp in place.
    if (!CreateImageBGRA8(*full, n, n)) return;
    DrawMaskAt(*full, mask, 0, 0, brush.opacity);
    if (!ResampleImageBGRA8(*full, stamp, side, side, 2, 0, 0, 0, 0)) return;
    // The reduced picture says how large the brush really is.
    DrawKit& kit = GetUIResources().kit;
    ScopedImage<ImageBGRA8> label;
    int cut = 0;
    const std::string digits = std::to_string(brush.size);
    const std::u16string text(digits.begin(), digits.end());
    if (RenderText(kit, text, *label, nullptr, 10, 0, cut) && label->HasPixels()) {
        DrawTextMask(stamp, *label, 0, 0, 0xC0C0C0);
    }
}

LayerRect UnionRect(const LayerRect& a, const LayerRect& b)
{
    // Without these tests an all-zero rectangle would pull the union to the origin: joined with
    // (50, 50, 60, 60) it would give (0, 0, 60, 60).
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return LayerRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom)};
}

namespace {

// Works out each pixel's distance to the segment and looks its coverage up along one radius of the
// mask, which treats the brush as round. The mask must be narrower than kBrushStampMethodSide,
// because the profile array is sized by it.
LayerRect ProfileSegment(Gray8& plane, const Gray8& mask, int32_t opacity, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1)
{
    const int32_t n = mask.width;
    const int32_t h1 = n / 2;
    const int32_t h2 = n - h1;
    // The segment's box grown by half a mask on each side, plus one for the exclusive edges, and
    // clipped to the plane.
    LayerRect seg{std::max(std::min(x0, x1) - h1, 0), std::max(std::min(y0, y1) - h1, 0),
                  std::min(std::max(x0, x1) + h2 + 1, plane.width), std::min(std::max(y0, y1) + h2 + 1, plane.height)};
    if (seg.IsEmpty()) return LayerRect{0, 0, 0, 0};

    // The mask's middle row from the centre outward, padded with zeros.
    uint8_t profile[kBrushStampMethodSide + 2]{};
    const uint8_t* middle = mask.Row(n / 2);
    for (int32_t k = 0; k < h2; ++k) profile[k] = middle[h1 + k];

    const double dx = x1 - x0, dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    const double len = std::sqrt(len2);
    for (int32_t i = seg.top; i < seg.bottom; ++i) {
        uint8_t* row = plane.Row(i);
        const double ay = i - y0, ty = i - y1;
        for (int32_t j = seg.left; j < seg.right; ++j) {
            // Full coverage cannot rise further, so the square root is saved.
            if (row[j] == 255) continue;
            const double a = ay * ay + (j - x0) * double(j - x0);
            const double t = ty * ty + (j - x1) * double(j - x1);
            // By the law of cosines u is twice the length times the distance along the segment.
            // For (0, 0)-(10, 0) and pixel (3, 4), a = 25, t = 65 and u = 60, so along is 3 and
            // the distance 4.
            const double u = len2 + a - t;
            double dist;
            // True when the foot of the perpendicular falls between the ends. A segment of length
            // zero gives u = 0 and fails the test, which keeps the division by len out of reach.
            if (u > 0 && len2 + t - a > 0) {
                const double along = u / (2 * len);
                // Rounding can push the difference slightly below zero for pixels on the line.
                dist = std::sqrt(std::max(0.0, a - along * along));
            } else {
                dist = u < 0 ? std::sqrt(a) : std::sqrt(t);
            }
            const auto k = std::max(static_cast<int32_t>(dist), 0);
            // Keeps k + 1 inside the profile; the zeros behind the last mask value let the edge
            // fade out.
            if (k > h2 + 1) continue;
            const double frac = dist - k;
            const auto shade = static_cast<int32_t>(profile[k] * (1 - frac) + profile[k + 1] * frac + 0.5);
            const int32_t value = shade * opacity / 100;
            if (value > row[j]) row[j] = static_cast<uint8_t>(value);
        }
    }
    return seg;
}

}  // namespace

LayerRect StampPlaneSegment(Gray8& plane, const Gray8& mask, int32_t opacity, int32_t x0, int32_t y0, int32_t x1,
                            int32_t y1)
{
    const int32_t n = mask.width;
    // One step per pixel of the longer axis. From (0, 0) to (4, 2) the centres are (0, 0), (1, 0),
    // (2, 1), (3, 1) and (4, 2).
    const int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    LayerRect touched{0, 0, 0, 0};
    int32_t lastX = INT32_MIN, lastY = INT32_MIN;
    for (int32_t k = 0; k <= steps; ++k) {
        // A single click has no steps, and the test avoids dividing by zero.
        const int32_t cx = steps == 0 ? x0 : x0 + (x1 - x0) * k / steps;
        const int32_t cy = steps == 0 ? y0 : y0 + (y1 - y0) * k / steps;
        if (cx < 0 || cy < 0 || cx >= plane.width || cy >= plane.height) continue;
        // The same centre again lays the same values.
        if (cx == lastX && cy == lastY) continue;
        lastX = cx;
        lastY = cy;
        const int32_t ox = cx - n / 2, oy = cy - n / 2;
        const LayerRect r{std::max(ox, 0), std::max(oy, 0), std::min(ox + n, plane.width),
                          std::min(oy + n, plane.height)};
        if (r.IsEmpty()) continue;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t* row = plane.Row(y);
            // Shifted so that the plane's own x indexes the mask row. It is valid just for x from
            // r.left up to r.right.
            const uint8_t* m = mask.Row(y - oy) - ox;
            for (int32_t x = r.left; x < r.right; ++x) {
                if (row[x] == 255) continue;
                const int32_t value = m[x] * opacity / 100;
                if (value > row[x]) row[x] = static_cast<uint8_t>(value);
            }
        }
        touched = UnionRect(touched, r);
    }
    return touched;
}

LayerRect StrokePlaneSegment(Gray8& plane, const PaintBrush& brush, int32_t x0, int32_t y0, int32_t x1,
                             int32_t y1, LayerRect& strokeRect, bool& stampMethod)
{
    const Gray8& mask = *brush.mask;
    if (!plane.HasPixels() || !mask.HasPixels()) return LayerRect{0, 0, 0, 0};
    if (mask.width < kBrushStampMethodSide) {
        const LayerRect seg = ProfileSegment(plane, mask, brush.opacity, x0, y0, x1, y1);
        strokeRect = UnionRect(strokeRect, seg);
        return seg;
    }
    // Set here but not cleared, so the caller has to start it at false.
    stampMethod = true;
    // The first wide segment seeds the stroke rectangle with its bare line, even if no stamp
    // reaches the plane. The result may therefore stick out of the plane, and users of strokeRect
    // must clip it.
    if (strokeRect.right == strokeRect.left) {
        strokeRect = LayerRect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
    }
    const LayerRect touched = StampPlaneSegment(plane, mask, brush.opacity, x0, y0, x1, y1);
    strokeRect = UnionRect(strokeRect, touched);
    return touched;
}

void BuildBrushCursorImage(const Gray8& mask, double zoom, ImageBGRA8& cursor)
{
    if (!mask.HasPixels()) return;
    ScopedImage<ImageBGRA8> full;
    if (!CreateImageBGRA8(*full, mask.width, mask.height)) return;
    for (int64_t i = 0; i < full->pixelCount; ++i) full->Pixels()[i] = Pixel8{255, 255, 255, mask.data[i]};
    if (zoom == 1.0) {
        CopyImageBGRA8(cursor, full.get());
        return;
    }
    // A small brush at low zoom would shrink to nothing: a 10-pixel mask at zoom 0.05 gives 0,
    // raised to 1.
    const auto k = std::max(1, static_cast<int32_t>(mask.width * zoom));
    ResampleImageBGRA8(*full, cursor, k, k, 2, 0, 0, 0, 0);
}

void DrawBrushCursor(ImageBGRA8& canvas, const ImageBGRA8& cursor, int32_t px, int32_t py, int32_t shade)
{
    if (!canvas.HasPixels()) return;
    // Cleared before the pointer test, so hiding the cursor also wipes the one drawn last.
    std::memset(canvas.data, 0, static_cast<size_t>(canvas.byteSize));
    if (!cursor.HasPixels() || px <= 0) return;
    const int32_t ox = px - cursor.width / 2, oy = py - cursor.height / 2;
    for (int32_t y = std::max(oy, 0); y < std::min(oy + cursor.height, canvas.height); ++y) {
        const Pixel8* src = cursor.Row(y - oy);
        Pixel8* dst = canvas.Row(y);
        for (int32_t x = std::max(ox, 0); x < std::min(ox + cursor.width, canvas.width); ++x) {
            // Full mask coverage with a shade of 64 gives alpha 63, and a shade of 32 gives 31.
            dst[x] = Pixel8{255, 255, 255, static_cast<uint8_t>((shade * src[x - ox].a) >> 8)};
        }
    }
}
