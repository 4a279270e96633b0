/*
 * Draws frames, images, text, lines and fills straight into BGRA pixel buffers. Images and text
 * masks share one path: CoveredRect clips them, then each pixel is mixed through the blend tables.
 * Larger shapes are built from smaller calls: digits from DrawTextMask, the rectangle frame from
 * AlphaBlendImage, line rectangles and ellipses from DrawLineTo. DrawLineTo starts at the pen kept
 * in the DrawKit and leaves it at its end point, so the pen must be placed before the first
 * segment.
 */
#include "ui/DrawPrimitives.h"

#include <algorithm>
#include <cmath>

#include "ui/BlendTables.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Colours are packed as 0xRRGGBB: 0x102030 has red 0x10, green 0x20 and blue 0x30.
uint8_t ChannelB(uint32_t c) { return static_cast<uint8_t>(c & 0xFF); }
uint8_t ChannelG(uint32_t c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
uint8_t ChannelR(uint32_t c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

// The rectangle of dst that a w x h image at (x, y) covers, cut by the clip.
bool CoveredRect(const ImageBGRA8& dst, int32_t x, int32_t y, int32_t w, int32_t h,
                 int32_t clipLeft, int32_t clipTop, int32_t clipRight, int32_t clipBottom,
                 int32_t& l, int32_t& t, int32_t& r, int32_t& b)
{
    l = std::max(x, 0);
    t = std::max(y, 0);
    // Summed in 64 bits, as a position near the int32_t limit would overflow. An image 20 wide at
    // x = -5 covers columns 0 to 14, and the caller then starts reading at source column l - x =
    // 5.
    r = static_cast<int32_t>(std::min<int64_t>(int64_t{x} + w, dst.width));
    b = static_cast<int32_t>(std::min<int64_t>(int64_t{y} + h, dst.height));
    // Equal left and right clip edges mean no clipping at all, not an empty clip.
    if (clipLeft != clipRight) {
        l = std::max(l, clipLeft);
        t = std::max(t, clipTop);
        r = std::min(r, clipRight);
        b = std::min(b, clipBottom);
    }
    return l < r && t < b;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Source over a pixel whose alpha grows, at weight k (1..255). Over an opaque
// pixel this is the tables' rule exactly. Over a translucent one the tables
// would scale the straight colour by k and the composition would scale it
// again by the new alpha (a face on a transparent panel all but vanishes),
// so each colour is weighted by its share of the new alpha instead.
void BlendOver(const BlendTables& T, Pixel8& d, uint8_t sb, uint8_t sg, uint8_t sr, int k)
{
    if (d.a == 255) {
        d.b = static_cast<uint8_t>(T.t1[k][sb] + T.t2[k][d.b]);
        d.g = static_cast<uint8_t>(T.t1[k][sg] + T.t2[k][d.g]);
        d.r = static_cast<uint8_t>(T.t1[k][sr] + T.t2[k][d.r]);
        return;  // T2[k][255] + T1[k][255] is 255: the alpha stays
    }
    const int kept = T.t2[k][d.a];
    // k is at least 1, so the division by a is defined; a / 2 rounds to the nearest value. When
    // nothing of the old pixel is kept, mix returns the source colour unchanged.
    const int a = k + kept;  // T1[k][255] is k
    auto mix = [&](uint8_t src, uint8_t dst) { return static_cast<uint8_t>((src * k + dst * kept + a / 2) / a); };
    d.b = mix(sb, d.b);
    d.g = mix(sg, d.g);
    d.r = mix(sr, d.r);
    d.a = static_cast<uint8_t>(a);
}

}  // namespace

// Fills dst by copying: the corners keep their size and the edges and centre repeat a tile. Pixels
// are replaced, alpha included, not blended.
int DrawNineGrid(ImageBGRA8& dst, const ImageBGRA8& src, int32_t cornerWidth,
                 int32_t cornerHeight)
{
    if (!dst.HasPixels() || !src.HasPixels()) {
        return 0;
    }
    const int32_t W = src.width, H = src.height, w = dst.width, h = dst.height;
    // e and f are the tile sizes, a and b the left and top borders, R and B what remains at the
    // right and bottom. A skin 100 wide with cornerWidth 0 gives e = 35, a = 32 and R = 33. On a
    // target 200 wide, columns 0 to 31 are copied, 167 to 199 come from 67 to 99, and those
    // between cycle through 32 to 66.
    const int32_t e = std::max((W - cornerWidth - 30) / 2, 10);
    const int32_t f = std::max((H - cornerHeight - 30) / 2, 10);
    const int32_t a = cornerWidth == 0 ? (W - e) / 2 : cornerWidth;
    const int32_t b = cornerHeight == 0 ? (H - f) / 2 : cornerHeight;
    const int32_t R = W - a - e;
    const int32_t B = H - b - f;
    // Skins smaller than their tiles would index outside: clamp every source
    // coordinate into the image.
    std::vector<int32_t> columns(static_cast<size_t>(w));
    // The column map is the same for each row, so it is worked out once. In a target too narrow
    // for both borders the left one wins, as it is tested first.
    for (int32_t j = 0; j < w; ++j) {
        int32_t s;
        if (j < a) {
            s = j;
        } else if (j >= w - R) {
            s = W - w + j;
        } else {
            s = a + (j - a) % e;
        }
        columns[static_cast<size_t>(j)] = Clamp(s, 0, W - 1);
    }
    for (int32_t i = 0; i < h; ++i) {
        int32_t s;
        if (i < b) {
            s = i;
        } else if (i >= h - B) {
            s = H - h + i;
        } else {
            s = b + (i - b) % f;
        }
        const Pixel8* from = src.Row(Clamp(s, 0, H - 1));
        Pixel8* to = dst.Row(i);
        for (int32_t j = 0; j < w; ++j) {
            to[j] = from[columns[static_cast<size_t>(j)]];
        }
    }
    return 1;
}

void AlphaBlendImage(ImageBGRA8& dst, const ImageBGRA8& src, int32_t x, int32_t y,
                     bool accumulateAlpha, int32_t opacity, int32_t clipLeft, int32_t clipTop,
                     int32_t clipRight, int32_t clipBottom)
{
    if (!dst.HasPixels() || !src.HasPixels()) {
        return;
    }
    int32_t l, t, r, b;
    if (!CoveredRect(dst, x, y, src.width, src.height, clipLeft, clipTop, clipRight, clipBottom,
                     l, t, r, b)) {
        return;
    }
    const BlendTables& T = BlendTablesOrBuild();
    opacity = Clamp(opacity, 0, 256);
    for (int32_t row = t; row < b; ++row) {
        const Pixel8* s = src.Row(row - y) + (l - x);
        Pixel8* d = dst.Row(row) + l;
        for (int32_t col = l; col < r; ++col, ++s, ++d) {
            // The shift by 8 makes 256 the full opacity: alpha 200 stays 200. An opacity of 255
            // would turn alpha 255 into 254.
            const int k = (opacity * s->a) >> 8;
            if (k == 0) {
                continue;
            }
            if (accumulateAlpha) {
                BlendOver(T, *d, s->b, s->g, s->r, k);
                continue;
            }
            // Without accumulateAlpha only the colours change and the target keeps its alpha.
            d->b = static_cast<uint8_t>(T.t1[k][s->b] + T.t2[k][d->b]);
            d->g = static_cast<uint8_t>(T.t1[k][s->g] + T.t2[k][d->g]);
            d->r = static_cast<uint8_t>(T.t1[k][s->r] + T.t2[k][d->r]);
        }
    }
}

void DrawTextMask(ImageBGRA8& dst, const ImageBGRA8& mask, int32_t x, int32_t y, uint32_t colour,
                  int32_t clipLeft, int32_t clipTop, int32_t clipRight, int32_t clipBottom)
{
    if (!dst.HasPixels() || !mask.HasPixels()) {
        return;
    }
    int32_t l, t, r, b;
    if (!CoveredRect(dst, x, y, mask.width, mask.height, clipLeft, clipTop, clipRight, clipBottom,
                     l, t, r, b)) {
        return;
    }
    const BlendTables& T = BlendTablesOrBuild();
    const uint8_t cb = ChannelB(colour), cg = ChannelG(colour), cr = ChannelR(colour);
    for (int32_t row = t; row < b; ++row) {
        const Pixel8* m = mask.Row(row - y) + (l - x);
        Pixel8* d = dst.Row(row) + l;
        for (int32_t col = l; col < r; ++col, ++m, ++d) {
            // The red channel of the mask is the coverage; its other channels are ignored. Zero is
            // skipped because BlendOver needs a weight of at least 1.
            const int w = m->r;
            if (w == 0) {
                continue;
            }
            BlendOver(T, *d, cb, cg, cr, w);
        }
    }
}

void DrawDigits(std::u16string_view text, const DrawKit& kit, ImageBGRA8& dst, int32_t x,
                int32_t y, uint32_t colour, bool large)
{
    const ImageList& cells = large ? kit.largeDigits : kit.smallDigits;
    const int32_t step = large ? 20 : 5;
    for (char16_t c : text) {
        int cell;
        if (c >= u'0' && c <= u'9') {
            cell = c - u'0';
        } else if (c == u'+') {
            cell = 10;
        } else {
            // Other characters take no room: "1 2" is drawn like "12".
            continue;
        }
        if (cell < cells.Count()) {
            DrawTextMask(dst, cells[cell], x, y, colour);
        }
        // Advances even when the cell is missing, so the following digits keep their places.
        x += step;
    }
}

// Draws vertical lines in both directions but horizontal ones only from left to right; a slanted
// line draws nothing. Colour A stands at the start and B at the end, or with symmetric A in the
// middle and B at both ends. Pixels are overwritten and made opaque.
void DrawGradientLine(ImageBGRA8& dst, uint32_t colourA, uint32_t colourB, bool symmetric,
                      int32_t x0, int32_t y0, int32_t x1, int32_t y1, double exponent)
{
    if (!dst.HasPixels() || (x0 == x1 && y0 == y1) || x0 < 0 || x1 < 0) {
        return;
    }
    if (x0 >= dst.width || y0 < 0 || y0 >= dst.height) {
        return;  // the start point must be inside the image
    }
    const int ca[3] = {ChannelB(colourA), ChannelG(colourA), ChannelR(colourA)};
    const int cb[3] = {ChannelB(colourB), ChannelG(colourB), ChannelR(colourB)};
    auto paint = [&](Pixel8& px, int32_t p, int32_t first, int32_t middle, int32_t length) {
        // Half the length as a real: a two-pixel line must not divide by zero.
        double q = symmetric ? std::abs(p - middle) / (length / 2.0)
                             : std::abs(p - first) / static_cast<double>(length);
        double tw = 256.0 * std::pow(q, exponent);
        // With exponent 1, the middle of a plain line has q = 0.5 and t = 128, so a channel going
        // from 0 to 200 gets 100. The cap is needed for symmetric lines of odd length: from 0 to 3
        // the middle is 1, and q at the far end is 2 / 1.5.
        int t = tw >= 255.0 ? 255 : static_cast<int>(tw);
        px.b = static_cast<uint8_t>(ca[0] + (((cb[0] - ca[0]) * t) >> 8));
        px.g = static_cast<uint8_t>(ca[1] + (((cb[1] - ca[1]) * t) >> 8));
        px.r = static_cast<uint8_t>(ca[2] + (((cb[2] - ca[2]) * t) >> 8));
        px.a = 255;
    };
    if (x0 == x1) {
        const int32_t middle = (y0 + y1) / 2;
        const int32_t length = std::abs(y1 - y0);
        const int32_t step = y1 > y0 ? 1 : -1;
        for (int32_t y = y0;; y += step) {
            // The start lies inside and y moves one way, so nothing after the first row outside
            // can be visible.
            if (y < 0 || y >= dst.height) {
                break;
            }
            paint(dst.Row(y)[x0], y, y0, middle, length);
            if (y == y1) {
                break;
            }
        }
    } else if (y0 == y1 && x1 > x0) {
        const int32_t middle = (x0 + x1) / 2;
        const int32_t length = x1 - x0;
        Pixel8* row = dst.Row(y0);
        for (int32_t x = x0; x <= x1 && x < dst.width; ++x) {
            paint(row[x], x, x0, middle, length);
        }
    }
}

// The right and bottom edges are exclusive. The outline is drawn on a transparent image first, so
// that AlphaBlendImage does the clipping and the blending.
void DrawRectFrame(ImageBGRA8& dst, uint32_t colour, uint8_t alpha, int32_t left, int32_t top,
                   int32_t right, int32_t bottom)
{
    const int32_t w = right - left;
    const int32_t h = bottom - top;
    ScopedImage<ImageBGRA8> outline;
    if (w <= 0 || h <= 0 || !CreateImageBGRA8(*outline, w, h)) {
        return;
    }
    std::fill_n(outline->Pixels(), outline->pixelCount, Pixel8{0, 0, 0, 0});
    const Pixel8 ink{ChannelB(colour), ChannelG(colour), ChannelR(colour), alpha};
    // Both loops leave out the ends, so the four corner pixels stay transparent and the frame
    // looks slightly rounded.
    for (int32_t x = 1; x < w - 1; ++x) {
        outline->Row(0)[x] = ink;
        outline->Row(h - 1)[x] = ink;
    }
    for (int32_t y = 1; y < h - 1; ++y) {
        outline->Row(y)[0] = ink;
        outline->Row(y)[w - 1] = ink;
    }
    AlphaBlendImage(dst, *outline, left, top, true, 256);
}

void DrawLineTo(DrawKit& kit, ImageBGRA8& dst, uint32_t colour, int32_t widthTenths, bool dashed,
                int32_t opacity, int32_t x, int32_t y)
{
    const int32_t x0 = kit.penX, y0 = kit.penY;
    // Also keeps len below from being 0, which the distance is divided by.
    if (x0 == x && y0 == y) {
        return;
    }
    // Moved before the image is checked, so a chain of segments goes on from the right point even
    // when nothing can be drawn.
    kit.penX = x;
    kit.penY = y;
    if (!dst.HasPixels()) {
        return;
    }
    // 10 tenths are a line one pixel wide.
    const double w = widthTenths / 10.0;
    const double half = w / 2.0;
    const int32_t grow = static_cast<int32_t>((w + 1.0) / 2.0);
    const int32_t boxL = std::min(x0, x), boxR = std::max(x0, x);
    const int32_t boxT = std::min(y0, y), boxB = std::max(y0, y);
    const int32_t l = std::max(boxL - grow, 0), r = std::min(boxR + grow, dst.width - 1);
    const int32_t t = std::max(boxT - grow, 0), b = std::min(boxB + grow, dst.height - 1);
    const double dx = x - x0, dy = y - y0;
    const double len = std::sqrt(dx * dx + dy * dy);
    const int cc[3] = {ChannelB(colour), ChannelG(colour), ChannelR(colour)};
    opacity = Clamp(opacity, 0, 255);
    for (int32_t py = t; py <= b; ++py) {
        Pixel8* row = dst.Row(py);
        for (int32_t px = l; px <= r; ++px) {
            // Distance of the pixel from the endless line through both points, by the cross
            // product; the ends are dealt with below.
            const double d = std::abs(dy * (px - x0) - dx * (py - y0)) / len;
            if (d > half + 0.5) {
                continue;
            }
            // Gives a soft edge: at width 1, where half is 0.5, a distance of 0 yields 255, 0.5
            // yields 128 and 1 yields 0.
            int coverage = Clamp(static_cast<int32_t>(128.0 + 255.0 * (half - d)), 0, 255);
            // Beyond the box of the two end points only partly covered pixels remain. Full ones
            // would lengthen the line, so they are dropped, as are those past the top left and
            // bottom right corners.
            const bool outside = px < boxL || px > boxR || py < boxT || py > boxB;
            if ((px < boxL && py < boxT) || (px > boxR && py > boxB) ||
                (outside && coverage == 255)) {
                coverage = 0;
            }
            const int e = coverage * opacity / 255;
            if (e == 0) {
                continue;
            }
            int ink[3] = {cc[0], cc[1], cc[2]};
            if (dashed) {
                const double fromStart = std::sqrt(double(px - x0) * (px - x0) +
                                                   double(py - y0) * (py - y0));
                // The distance is counted in steps of 4 pixels, rounded: up to 2 pixels from the
                // start the line has its colour, from 2 to 6 it is black, from 6 to 10 coloured
                // again. The gaps are painted black, not left open.
                if (static_cast<int32_t>(fromStart / 4.0 + 0.5) % 2 == 1) {
                    ink[0] = ink[1] = ink[2] = 0;
                }
            }
            Pixel8& p = row[px];
            p.b = static_cast<uint8_t>(p.b + ((e * (ink[0] - p.b)) >> 8));
            p.g = static_cast<uint8_t>(p.g + ((e * (ink[1] - p.g)) >> 8));
            p.r = static_cast<uint8_t>(p.r + ((e * (ink[2] - p.r)) >> 8));
            p.a = static_cast<uint8_t>(p.a + (((255 - p.a) * e) >> 8));
        }
    }
}

void DrawRectLines(DrawKit& kit, bool dashed, ImageBGRA8& dst, uint32_t colour,
                   int32_t widthTenths, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Places the pen at the corner where the fourth segment ends, which closes the outline. The
    // lines run on right and bottom themselves, unlike in DrawRectFrame.
    kit.penX = left;
    kit.penY = top;
    DrawLineTo(kit, dst, colour, widthTenths, dashed, 255, right, top);
    DrawLineTo(kit, dst, colour, widthTenths, dashed, 255, right, bottom);
    DrawLineTo(kit, dst, colour, widthTenths, dashed, 255, left, bottom);
    DrawLineTo(kit, dst, colour, widthTenths, dashed, 255, left, top);
}

void DrawEllipse(DrawKit& kit, ImageBGRA8& dst, uint32_t colour, int32_t left, int32_t top,
                 int32_t right, int32_t bottom)
{
    if (left == right || top == bottom) {
        return;
    }
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    // The number of segments grows with the size: a box of 20 x 10 gives 34. Neighbouring points
    // that round to the same pixel do no harm, since DrawLineTo ignores them.
    const int32_t n = (bottom - top) + (right - left) + 4;
    for (int32_t i = 0; i <= n; ++i) {
        const double angle = 2.0 * kPi * i / n;
        const int32_t px =
            static_cast<int32_t>((std::cos(angle) + 1.0) * (right - left) / 2.0 + left + 0.5);
        const int32_t py =
            static_cast<int32_t>((std::sin(angle) + 1.0) * (bottom - top) / 2.0 + top + 0.5);
        // The first point, at the right end, only places the pen; i = n comes back to it and
        // closes the curve.
        if (i == 0) {
            kit.penX = px;
            kit.penY = py;
        } else {
            DrawLineTo(kit, dst, colour, 10, false, 255, px, py);
        }
    }
}

void BlendFillRect(ImageBGRA8& dst, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   uint32_t colour, int32_t opacity)
{
    if (!dst.HasPixels()) {
        return;
    }
    const int cc[3] = {ChannelB(colour), ChannelG(colour), ChannelR(colour)};
    const int32_t t = std::max(top, 0), b = std::min(bottom, dst.height);
    // The outermost columns, 0 and width - 1, are left out, while rows are limited only by the
    // image.
    const int32_t l = std::max(left, 1), r = std::min(right, dst.width - 1);
    for (int32_t y = t; y < b; ++y) {
        Pixel8* row = dst.Row(y);
        for (int32_t x = l; x < r; ++x) {
            Pixel8& p = row[x];
            // The weight below is scaled by the pixel's alpha, so a fully transparent pixel would
            // take no colour. At opacity 255 it is made opaque first; at lower opacities it stays
            // as it is.
            if (opacity == 255 && p.a == 0) {
                p.a = 255;
            }
            // Opacity 128 over alpha 128 gives a weight of 64. The opacity is not clamped here, so
            // callers must keep it within 0..255.
            const int g = opacity * p.a / 255;
            p.b = static_cast<uint8_t>(p.b + (cc[0] - p.b) * g / 255);
            p.g = static_cast<uint8_t>(p.g + (cc[1] - p.g) * g / 255);
            p.r = static_cast<uint8_t>(p.r + (cc[2] - p.r) * g / 255);
        }
    }
}
