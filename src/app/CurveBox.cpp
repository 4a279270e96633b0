/*
 * Edits a tone curve: control points in 16-bit values are turned into a lookup table with one
 * output per 16-bit input. The mouse handlers add, move and remove points and then call
 * BuildCurveTable, which refills the table and marks the box dirty; the next Draw paints the
 * histogram, the curves and the handles. Draw also stores the plot rectangle and the handle
 * rectangles that the mouse handlers test against, so hit testing follows the last painted state.
 * The parent is told with kSmCurveEdited when a drag ends. Two free functions at the end fill the
 * histograms and average a disc of image pixels.
 */
#include "app/CurveBox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "core/ColorConvert.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr uint32_t kFrameColour = 0xFFC8C8C8;
constexpr uint32_t kGridColour = 0xFF808080;
constexpr uint32_t kCurveColour = 0xFFE6E6E6;
// Points keep this distance in x from their neighbours.
constexpr int32_t kPointGap = 100;

double SrgbEncodeUnit(double b)
{
    return b < 0.0031308 ? 12.92 * b : 1.055 * std::pow(b, 1 / 2.4) - 0.055;
}

double SrgbDecodeUnit(double e)
{
    // The threshold is the encoded form of the one in SrgbEncodeUnit, 12.92 * 0.0031308 = 0.04045,
    // so both functions change branch at the same point. Negative input takes the linear branch
    // and does not reach pow.
    return e < 0.0404499 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}

// dy / dx, or 0 for points that share an x.
double Slope(double y1, double y0, double x1, double x0)
{
    return x1 != x0 ? (y1 - y0) / (x1 - x0) : 0.0;
}

// The slopes of the smooth curve through (x, y): centred differences inside,
// a three-point estimate at the two ends.
std::vector<double> HermiteSlopes(const std::vector<double>& x, const std::vector<double>& y)
{
    const size_t n = x.size();
    std::vector<double> s(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) s[i] = Slope(y[i + 1], y[i - 1], x[i + 1], x[i - 1]);
    // The ends read three points, so callers must pass at least three. For (0,0), (1,1), (2,4) the
    // inner slope is 4 / 2 = 2, the first 1.5 * 1 - 0.5 * 2 = 0.5 and the last 1.5 * 3 - 0.5 * 2 =
    // 3.5.
    s[0] = 1.5 * Slope(y[1], y[0], x[1], x[0]) - 0.5 * Slope(y[2], y[0], x[2], x[0]);
    s[n - 1] = 1.5 * Slope(y[n - 1], y[n - 2], x[n - 1], x[n - 2]) - 0.5 * Slope(y[n - 1], y[n - 3], x[n - 1], x[n - 3]);
    return s;
}

// Cubic through (x0, y0) and (x1, y1) with slopes s0 and s1 at those ends; x0 and x1 must differ.
// Halfway along, the two heights weigh 0.5 each and the slopes add (s0 - s1) * (x1 - x0) / 8.
double Hermite(double v, double x0, double y0, double s0, double x1, double y1, double s1)
{
    const double t = (v - x0) / (x1 - x0);
    return y0 * (1 + 2 * t) * (1 - t) * (1 - t) + s0 * (v - x0) * (1 - t) * (1 - t) + y1 * t * t * (3 - 2 * t) +
           s1 * (v - x1) * t * t;
}

void PutPixel(ImageBGRA8& surface, int32_t x, int32_t y, uint32_t argb)
{
    // Clipping is done per pixel, so the span and handle drawing may run over the edge of the
    // surface without checks of their own.
    if (x < 0 || y < 0 || x >= surface.width || y >= surface.height) return;
    surface.Row(y)[x] = Pixel8{static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                               static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 24)};
}

void VerticalSpan(ImageBGRA8& surface, int32_t x, int32_t y0, int32_t y1, uint32_t argb, bool dashed = false)
{
    if (y0 > y1) std::swap(y0, y1);
    for (int32_t y = y0; y <= y1; ++y) {
        // Dashes are three pixels on and three off, counted from the surface's origin and not from
        // the start of the span: rows 0 to 2 are drawn, 3 to 5 skipped.
        if (!dashed || (y / 3) % 2 == 0) PutPixel(surface, x, y, argb);
    }
}

void HorizontalSpan(ImageBGRA8& surface, int32_t y, int32_t x0, int32_t x1, uint32_t argb, bool dashed = false)
{
    if (x0 > x1) std::swap(x0, x1);
    for (int32_t x = x0; x <= x1; ++x) {
        if (!dashed || (x / 3) % 2 == 0) PutPixel(surface, x, y, argb);
    }
}

uint32_t Grey(int32_t level)
{
    const auto g = static_cast<uint32_t>(std::clamp(level, 0, 255));
    return 0xFF000000u | g << 16 | g << 8 | g;
}

}  // namespace

CCurveBox::CCurveBox() : m_histograms(4), m_table(kCurveTableSize, 0)
{
    m_inputFlags = 3;
    for (auto& h : m_histograms) h.fill(0);
    // There are no points yet, so this leaves the table at zero. The 0 skips the lock and the
    // redraw.
    BuildCurveTable(this, 0);
}

CCurveBox::~CCurveBox() = default;

void CCurveBox::SetModes(int32_t valueMode, int32_t rangeMode)
{
    m_valueMode = valueMode;
    m_rangeMode = rangeMode;
    // The stored range is reset with the modes, so a caller that wants a narrower one for range
    // mode 3 has to set it after this call. The points need no conversion, as they are kept in
    // 16-bit values in every mode.
    m_rangeLow = 0;
    m_rangeHigh = 65535;
    BuildCurveTable(this, 1);
}

// Rebuilds the table from the points, which must be in ascending order of x. A nonzero
// lockAndRedraw takes m_lock here and marks the box dirty afterwards; with 0 the locking is the
// caller's concern. Fewer than two points give a table of zeros and no redraw.
void CCurveBox::BuildCurveTable(CCurveBox* box, int32_t lockAndRedraw)
{
    if (box == nullptr) return;
    if (lockAndRedraw) box->m_lock.Lock();
    std::vector<uint16_t>& table = box->m_table;
    table.assign(kCurveTableSize, 0);
    std::vector<CurvePoint>& points = box->m_points;
    const size_t n = points.size();
    if (n >= 2) {
        const CurvePoint& last = points.back();
        // Inputs from the last point upwards hold its height. The segment loop further down stops
        // short of that point and relies on this fill; inputs below the first point keep the zeros
        // from assign.
        for (int32_t v = std::clamp(last.x, 0, 65535); v < kCurveTableSize; ++v) {
            table[static_cast<size_t>(v)] = static_cast<uint16_t>(std::clamp(last.y, 0, 65535));
        }
        if (box->m_valueMode == 1) {
            BuildCurveTable8(*box);
        } else {
            std::vector<double> x(n), y(n);
            for (size_t i = 0; i < n; ++i) {
                x[i] = points[i].x;
                y[i] = points[i].y;
            }
            // Two points are too few for the end estimates in HermiteSlopes, so such a curve is
            // drawn straight even when smoothing is on.
            const bool smooth = box->m_smooth && n > 2;
            std::vector<double> s;
            if (smooth) {
                s = HermiteSlopes(x, y);
                for (size_t i = 0; i < n; ++i) points[i].slope = s[i];
            }
            for (size_t i = 0; i + 1 < n; ++i) {
                const int32_t from = std::max(points[i].x, 0);
                const int32_t to = std::min(points[i + 1].x, kCurveTableSize);
                // The upper end is left out because it belongs to the next segment. Two points
                // with the same x make this loop empty, which also keeps the divisions below from
                // dividing by zero.
                for (int32_t v = from; v < to; ++v) {
                    double value = 0;
                    if (smooth) {
                        value = Hermite(v, x[i], y[i], s[i], x[i + 1], y[i + 1], s[i + 1]);
                        // The half is added after clamping and rounds when the cast truncates: the
                        // largest result, 65535.5, still becomes 65535.
                        value = std::clamp(value, 0.0, 65535.0) + 0.5;
                    } else {
                        const double m = (v - x[i]) / (x[i + 1] - x[i]);
                        value = std::clamp(y[i] * (1 - m) + y[i + 1] * m + 0.5, 0.0, 65535.0);
                    }
                    table[static_cast<size_t>(v)] = static_cast<uint16_t>(value);
                }
            }
        }
    }
    if (lockAndRedraw) {
        box->m_lock.Unlock();
        if (n >= 2) box->MarkDirty();
    }
}

// Builds the table in sRGB levels: the points are encoded to 0..255, the curve is laid through 256
// levels in L, and L is then spread over the 16-bit inputs. It needs at least two points and takes
// no lock, so BuildCurveTable calls it with the lock already settled.
void CCurveBox::BuildCurveTable8(CCurveBox& box)
{
    const std::vector<CurvePoint>& points = box.m_points;
    const size_t n = points.size();
    std::vector<double> X(n), Y(n);
    for (size_t i = 0; i < n; ++i) {
        X[i] = SrgbEncodeTable[static_cast<size_t>(std::clamp(points[i].x, 0, 65535))];
        Y[i] = SrgbEncodeTable[static_cast<size_t>(std::clamp(points[i].y, 0, 65535))];
    }
    std::array<double, 256> L{};
    if (box.m_smooth && n > 2) {
        const std::vector<double> s = HermiteSlopes(X, Y);
        size_t i = 0;
        for (int32_t v = 0; v < 256; ++v) {
            // Levels below the first point keep the zero that L starts with.
            if (v < X[0]) continue;
            if (i + 1 < n) {
                if (v < X[i + 1]) {
                    L[static_cast<size_t>(v)] = Hermite(v, X[i], Y[i], s[i], X[i + 1], Y[i + 1], s[i + 1]);
                } else {
                    // On reaching the next point its own height is taken unchanged, and the
                    // following level continues in the next segment.
                    L[static_cast<size_t>(v)] = Y[i + 1];
                    ++i;
                }
            } else {
                L[static_cast<size_t>(v)] = Y[i];
            }
        }
    } else {
        // This fill comes first, because the segment loop includes its upper end and so puts the
        // last point's real height back over the 255 at that level.
        for (int32_t v = static_cast<int32_t>(X[n - 1]); v < 256; ++v) L[static_cast<size_t>(v)] = 255;
        for (size_t i = 0; i + 1 < n; ++i) {
            const auto from = static_cast<int32_t>(X[i]);
            const auto to = static_cast<int32_t>(X[i + 1]);
            if (to == from) {
                // Two points on one level: the later one wins, no division.
                L[static_cast<size_t>(from)] = Y[i + 1];
                continue;
            }
            for (int32_t v = from; v <= to; ++v) {
                const double f = (v - X[i]) / (X[i + 1] - X[i]);
                L[static_cast<size_t>(v)] = Y[i] * (1 - f) + Y[i + 1] * f;
            }
        }
    }
    for (int32_t u = 0; u < kCurveTableSize; ++u) {
        const double b = SrgbEncodeUnit(u / 65535.0);
        const double p = b * 256;
        // An encoding of exactly 1 would reach level 256.
        const int32_t c = std::min(static_cast<int32_t>(p), 255);
        // Blends the two nearest levels so that 16-bit inputs between them do not form steps. With
        // p = 128.5, c is 128 and d is half of L[128] plus half of L[129].
        const double d = c <= 254 ? (1 - (p - c)) * L[static_cast<size_t>(c)] + (p - c) * L[static_cast<size_t>(c + 1)]
                                  : L[static_cast<size_t>(c)];
        const double e = d / 255;
        const double value = SrgbDecodeUnit(e) * 65535 + 0.5;
        // The smooth curve can overshoot, and L is not clamped, so this is where results below 0
        // or above 65535 are cut off.
        box.m_table[static_cast<size_t>(u)] = static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0));
    }
}

// The value span of the plot, used for both axes: 8-bit levels in mode 1, the stored range in mode
// 3, otherwise the full 16 bits.
void CCurveBox::Range(int32_t& lo, int32_t& hi) const
{
    if (m_rangeMode == 1) {
        lo = 0;
        hi = 255;
    } else if (m_rangeMode == 3) {
        lo = m_rangeLow;
        hi = m_rangeHigh;
    } else {
        lo = 0;
        hi = 65535;
    }
}

int32_t CCurveBox::ColumnToValue(int32_t x) const
{
    int32_t lo = 0, hi = 0;
    Range(lo, hi);
    // These two tests also protect the division: while the plot has no width, as before the first
    // Draw has sized it, one of them returns. In a plot 255 columns wide over the full range, the
    // second column gives 1 * 65535 / 255 = 257.
    if (x < m_plot.left) return lo;
    if (x >= m_plot.right) return hi;
    return lo + static_cast<int32_t>(int64_t{x - m_plot.left} * (hi - lo) / (m_plot.right - m_plot.left));
}

int32_t CCurveBox::RowToValue(int32_t y) const
{
    int32_t lo = 0, hi = 0;
    Range(lo, hi);
    if (y < m_plot.top) return hi;
    if (y >= m_plot.bottom) return lo;
    // Rows count downwards while values grow upwards, hence the distance from the bottom; the top
    // row gives exactly hi.
    return lo + static_cast<int32_t>(int64_t{m_plot.bottom - y} * (hi - lo) / (m_plot.bottom - m_plot.top));
}

void CCurveBox::PointerValues(int32_t x, int32_t y, int32_t& X, int32_t& Y) const
{
    X = ColumnToValue(x);
    Y = RowToValue(y);
    // In value mode 1 the axes are in levels, and these are decoded here so that the callers work
    // in 16-bit values.
    if (m_valueMode == 1) {
        X = SrgbDecodeTable[static_cast<size_t>(std::clamp(X, 0, 255))];
        Y = SrgbDecodeTable[static_cast<size_t>(std::clamp(Y, 0, 255))];
    }
}

int32_t CCurveBox::MovePoint(int32_t index, int32_t x, int32_t y)
{
    if (index < 0 || static_cast<size_t>(index) >= m_points.size()) return 0;
    const auto i = static_cast<size_t>(index);
    const int32_t low = i == 0 ? 0 : m_points[i - 1].x + kPointGap;
    const int32_t high = i + 1 == m_points.size() ? 65535 : m_points[i + 1].x - kPointGap;
    int32_t X = 0, Y = 0;
    PointerValues(x, y, X, Y);
    // Keeps the point between its neighbours: with those at 1000 and 5000, x may run from 1100 to
    // 4900. Neighbours less than 200 apart make low exceed high, which std::clamp does not allow;
    // this form then yields high.
    X = std::min(std::max(X, low), high);
    Y = std::clamp(Y, 0, 65535);
    CurvePoint& p = m_points[i];
    switch (p.kind) {
    case kCurvePointFixed:
        return 0;
    case kCurvePointX:
        p.x = X;
        break;
    case kCurvePointY:
        p.y = Y;
        break;
    case kCurvePointEnd:
        // An end point slides along two edges of the plot. The first one uses the bottom and the
        // left: (3000, 1000) becomes (3000, 0) and (1000, 3000) becomes (0, 3000). The last one
        // uses the top and the right in the same way.
        if (i == 0) {
            if (X > Y) {
                p.x = X;
                p.y = 0;
            } else {
                p.x = 0;
                p.y = Y;
            }
        } else if (X < Y) {
            p.x = X;
            p.y = 65535;
        } else {
            p.x = 65535;
            p.y = Y;
        }
        break;
    default:
        p.x = X;
        p.y = Y;
        break;
    }
    BuildCurveTable(this, 1);
    return 1;
}

void CCurveBox::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    if (m_dragging) {
        // m_hover is not recomputed during a drag, so the grabbed point stays the same even when
        // the pointer leaves its handle or passes over another.
        if (m_hover >= 0 && static_cast<size_t>(m_hover) < m_points.size()) MovePoint(m_hover, x, y);
        return;
    }
    int32_t X = 0, Y = 0;
    PointerValues(x, y, X, Y);
    // m_hover holds a point's index, -1 for nothing, or -2 when the pointer is on the curve where
    // a new point could go.
    m_hover = -1;
    // The margin of 5 pixels keeps handles that stick out over the plot's edge within reach.
    if (x >= m_plot.left - 5 && x < m_plot.right + 5 && y >= m_plot.top - 5 && y < m_plot.bottom + 5) {
        for (size_t i = 0; i < m_points.size(); ++i) {
            const int32_t* h = m_points[i].handle;
            if (x >= h[0] - 4 && x < h[2] + 4 && y >= h[1] - 4 && y < h[3] + 4) {
                m_hover = static_cast<int32_t>(i);
                break;
            }
        }
        if (m_hover == -1 && m_points.size() < static_cast<size_t>(kCurveMaxPoints)) {
            // The distance is measured in 16-bit values, and dark levels lie close together there.
            // Near black, 400 spans about 18 levels, while 2000 would span about 49 and catch the
            // pointer far from the curve.
            const int32_t tolerance = m_valueMode == 1 && X < 30000 ? 400 : 2000;
            if (std::abs(Y - m_table[static_cast<size_t>(std::clamp(X, 0, 65535))]) < tolerance) m_hover = -2;
        }
    }
    OnSetCursor(x, y);
    CMessageSprite::OnMouseMove(x, y, flags);
}

int32_t CCurveBox::OnSetCursor(int32_t, int32_t)
{
    if (m_window == nullptr) return 0;
    platform::CursorKind kind = platform::CursorKind::Arrow;
    if (m_hover == -2) kind = platform::CursorKind::Cross;
    if (m_hover >= 0) kind = platform::CursorKind::SizeAll;
    m_window->Platform().SetCursor(static_cast<int32_t>(kind));
    return 1;
}

void CCurveBox::OnLButtonDown(int32_t x, int32_t y, uint32_t)
{
    if (m_dragging) return;
    if (m_hover >= 0 && static_cast<size_t>(m_hover) < m_points.size()) {
        m_dragging = 1;
        if (m_window) m_window->SetSpriteCapture(this);
    } else if (m_hover == -2) {
        // A press on the curve adds nothing yet; the position is kept so that the release can tell
        // a click from a movement.
        m_press = {x, y};
    }
}

void CCurveBox::OnLButtonUp(int32_t x, int32_t y, uint32_t)
{
    if (m_dragging) {
        // Cleared before the capture is released: should the release lead to OnCaptureLost, that
        // finds no drag and does not post the edit a second time.
        m_dragging = 0;
        if (m_window) m_window->ReleaseSpriteCapture(this);
        PostSpriteMessage(dynamic_cast<CMessageSprite*>(m_parent), kSmCurveEdited, 0, 0, this);
        return;
    }
    if (std::abs(x - m_press.x) > 3 || std::abs(y - m_press.y) > 3) return;
    if (m_points.size() >= static_cast<size_t>(kCurveMaxPoints)) return;
    size_t at = m_points.size();
    // The new point goes before the first one whose handle ends at or right of the pointer, which
    // keeps the list in order of x. With no handle there, nothing is added.
    for (size_t i = 0; i < m_points.size(); ++i) {
        if (m_points[i].handle[2] >= x) {
            at = i;
            break;
        }
    }
    if (at == m_points.size()) return;
    int32_t X = ColumnToValue(x);
    if (m_valueMode == 1) X = SrgbDecodeTable[static_cast<size_t>(std::clamp(X, 0, 255))];
    CurvePoint point;
    point.x = std::clamp(X, 0, 65535);
    // The height comes from the current table and not from the pointer, so the new point lies on
    // the curve as it stands.
    point.y = m_table[static_cast<size_t>(point.x)];
    point.kind = kCurvePointFree;
    point.slope = 1.0;
    {
        platform::CSingleLock guard(m_lock);
        m_points.insert(m_points.begin() + static_cast<std::ptrdiff_t>(at), point);
    }
    BuildCurveTable(this, 1);
}

void CCurveBox::OnRButtonDown(int32_t, int32_t, uint32_t)
{
    // The first point cannot be removed whatever its kind, nor can an end point, so the curve
    // keeps its start.
    if (m_hover < 1 || static_cast<size_t>(m_hover) >= m_points.size()) return;
    if (m_points[static_cast<size_t>(m_hover)].kind == kCurvePointEnd) return;
    {
        platform::CSingleLock guard(m_lock);
        m_points.erase(m_points.begin() + m_hover);
    }
    // After the erase the old index would name the following point, and a second click would
    // remove that one.
    m_hover = -1;
    BuildCurveTable(this, 1);
}

void CCurveBox::OnCaptureLost()
{
    if (!m_dragging) return;
    m_dragging = 0;
    // The last mouse move has already been applied to the point, so a drag cut short keeps its
    // result and the parent hears of it as after a normal release.
    PostSpriteMessage(dynamic_cast<CMessageSprite*>(m_parent), kSmCurveEdited, 0, 0, this);
}

void CCurveBox::DrawHistogram()
{
    if (m_histogramSource == nullptr) return;
    const int32_t W = m_plot.right - m_plot.left;
    const int32_t H = m_plot.bottom - m_plot.top;
    if (W <= 0 || H <= 0) return;
    // The double remainder brings a negative channel into 0..3 as well: -1 becomes 3.
    const auto& counts = m_histograms[static_cast<size_t>(((m_channel % 4) + 4) % 4)];
    // A bar is full height once its bins hold ten times the average pixel count per column. For
    // 1,000,000 pixels over 250 columns the scale is 40,000, so a column with 20,000 reaches half
    // of H.
    const int64_t scale = m_histogramSource->pixelCount * 10 / W;
    // A source of fewer than W / 10 pixels has no scale: no bars.
    if (scale <= 0) return;
    int32_t previous = -1;
    for (int32_t i = 0; i < W; ++i) {
        const int32_t c = m_valueMode == 2 ? i * kCurveHistogramBins / W
                                           : SrgbDecodeTable[static_cast<size_t>(i * 255 / W)] / 16;
        // Starting after the last bin counted takes in the bins that lie between two columns.
        // Where neighbouring columns fall on the same bin, that would leave nothing to add, so up
        // to ten bins before it are summed again.
        int32_t from = previous + 1;
        if (c <= previous) from = std::max(c - 10, 0);
        int64_t sum = 0;
        for (int32_t b = from; b <= c && b < kCurveHistogramBins; ++b) sum += counts[static_cast<size_t>(b)];
        previous = std::max(previous, c);
        const auto height = static_cast<int32_t>(std::min<int64_t>(H, H * sum / scale));
        if (height > 0) VerticalSpan(m_surface, m_plot.left + i, m_plot.bottom - height, m_plot.bottom, m_histogramColour);
    }
}

void CCurveBox::DrawTable(const uint16_t* table, uint32_t colour)
{
    const int32_t W = m_plot.right - m_plot.left;
    const int32_t H = m_plot.bottom - m_plot.top;
    if (W <= 0 || H <= 0) return;
    if (m_valueMode == 1) {
        // In levels: a dashed anti-aliased line through every fifth level,
        // each at the output of the largest input that encodes to it.
        std::array<int32_t, 256> lastInput{};
        lastInput.fill(-1);
        for (int32_t u = 0; u < kCurveTableSize; ++u) lastInput[SrgbEncodeTable[static_cast<size_t>(u)]] = u;
        DrawKit& kit = GetUIResources().kit;
        // The pen position belongs to the shared kit, so the lock is held for the whole line;
        // other drawing that takes it cannot move the pen between two segments.
        std::lock_guard<std::recursive_mutex> guard(kit.lock);
        bool first = true;
        for (int32_t v = 0; v <= 255; v += 5) {
            const int32_t u = lastInput[static_cast<size_t>(v)];
            // Not every level need have an input that encodes to it; a level still at -1 is passed
            // over and the line runs on to the next.
            if (u < 0) continue;
            const int32_t level = SrgbEncodeTable[table[u]];
            const int32_t x = m_plot.left + v * W / 255;
            const int32_t y = m_plot.bottom - level * H / 255;
            if (first) {
                kit.penX = x;
                kit.penY = y;
                first = false;
            } else {
                DrawLineTo(kit, m_surface, colour, 15, true, 255, x, y);
            }
        }
        return;
    }
    int32_t previous = 0;
    for (int32_t k = m_plot.left; k < m_plot.right; ++k) {
        const int32_t v = std::clamp(ColumnToValue(k), 0, 65535);
        const int32_t height = m_plot.bottom - static_cast<int32_t>(int64_t{table[v]} * H / 65535);
        // The first column has no earlier height to join. The others are drawn as spans from the
        // previous height, so that a steep curve has no gaps.
        if (k == m_plot.left) {
            PutPixel(m_surface, k, height, colour);
        } else {
            VerticalSpan(m_surface, k, previous, height, colour);
        }
        previous = height;
    }
}

void CCurveBox::DrawHandles()
{
    const int32_t W = m_plot.right - m_plot.left;
    const int32_t H = m_plot.bottom - m_plot.top;
    for (CurvePoint& p : m_points) {
        int32_t cx = 0, cy = 0;
        if (m_valueMode == 1) {
            cx = m_plot.left + SrgbEncodeTable[static_cast<size_t>(std::clamp(p.x, 0, 65535))] * W / 255;
            cy = m_plot.bottom - SrgbEncodeTable[static_cast<size_t>(std::clamp(p.y, 0, 65535))] * H / 255;
        } else {
            cx = m_plot.left + static_cast<int32_t>(int64_t{p.x} * W / 65535);
            cy = m_plot.bottom - static_cast<int32_t>(int64_t{p.y} * H / 65535);
        }
        // Stored for the mouse handlers, which is why the points are walked by reference. The
        // painted square is 9 pixels wide, slightly smaller than this rectangle.
        p.handle[0] = cx - 5;
        p.handle[1] = cy - 5;
        p.handle[2] = cx + 5;
        p.handle[3] = cy + 5;
        const uint32_t edge = p.kind == kCurvePointEnd ? 0xFFFFFFFF : 0xFFE6E6E6;
        for (int32_t y = cy - 4; y <= cy + 4; ++y) {
            for (int32_t x = cx - 4; x <= cx + 4; ++x) {
                const bool border = std::abs(x - cx) == 4 || std::abs(y - cy) == 4;
                PutPixel(m_surface, x, y, border ? edge : (p.kind == kCurvePointEnd ? 0xFF808080 : 0xFF000000));
            }
        }
    }
}

int32_t CCurveBox::Draw(uint32_t)
{
    if (!m_dirty.load() || !m_surface.HasPixels()) return 0;
    const int32_t w = m_surface.width;
    const int32_t h = m_surface.height;
    for (int64_t i = 0; i < m_surface.pixelCount; ++i) m_surface.Pixels()[i] = Pixel8{0, 0, 0, 255};
    HorizontalSpan(m_surface, 5, 0, w - 6, kFrameColour);
    HorizontalSpan(m_surface, h - 1, 0, w - 6, kFrameColour);
    VerticalSpan(m_surface, 0, 5, h - 1, kFrameColour);
    VerticalSpan(m_surface, w - 6, 5, h - 1, kFrameColour);
    // Must be set before the ramps, the curves and the handles below, since RowToValue,
    // ColumnToValue and the drawing methods read it.
    m_plot = {12, 7, w - 8, h - 13};
    const int32_t W = m_plot.right - m_plot.left;
    const int32_t H = m_plot.bottom - m_plot.top;
    int32_t lo = 0, hi = 0;
    Range(lo, hi);
    for (int32_t y = 6; y <= h - 19; ++y) {
        const int32_t v = RowToValue(y);
        const int32_t level = m_rangeMode == 2 ? SrgbEncodeTable[static_cast<size_t>(std::clamp(v, 0, 65535))] : v;
        HorizontalSpan(m_surface, y, 1, 10, Grey(level));
    }
    for (int32_t x = 11; x <= w - 7; ++x) {
        const int32_t v = ColumnToValue(x);
        const int32_t level = m_valueMode == 2 ? SrgbEncodeTable[static_cast<size_t>(std::clamp(v, 0, 65535))] : v;
        VerticalSpan(m_surface, x, h - 11, h - 2, Grey(level));
    }
    if (W > 0 && H > 0) {
        VerticalSpan(m_surface, m_plot.left + W / 4, m_plot.top, m_plot.bottom, kGridColour, true);
        VerticalSpan(m_surface, (m_plot.left + m_plot.right) / 2, m_plot.top, m_plot.bottom, kGridColour);
        VerticalSpan(m_surface, m_plot.right - W / 4, m_plot.top, m_plot.bottom, kGridColour, true);
        HorizontalSpan(m_surface, m_plot.top + H / 4, m_plot.left, m_plot.right, kGridColour, true);
        HorizontalSpan(m_surface, (m_plot.top + m_plot.bottom) / 2, m_plot.left, m_plot.right, kGridColour);
        HorizontalSpan(m_surface, m_plot.bottom - H / 4, m_plot.left, m_plot.right, kGridColour, true);
        DrawHistogram();
        // The reference block is indexed by channel number from 0, so it must hold four tables,
        // channel 3 being the last. The two other channels are drawn first and the box's own table
        // last, so that the edited curve lies on top.
        if (m_referenceTables != nullptr && m_channel >= 1 && m_channel <= 3) {
            const uint16_t* t = m_referenceTables;
            const auto table = [t](int32_t c) { return t + static_cast<size_t>(c) * kCurveTableSize; };
            static constexpr uint32_t kOthers[3][2] = {
                {0xFF008000, 0xFF000080}, {0xFF800000, 0xFF0000C0}, {0xFF800000, 0xFF008000}};
            static constexpr int32_t kOtherChannels[3][2] = {{2, 3}, {1, 3}, {1, 2}};
            static constexpr uint32_t kOwn[3] = {0xFFF00000, 0xFF00F000, 0xFF4040FF};
            const int32_t c = m_channel - 1;
            DrawTable(table(kOtherChannels[c][0]), kOthers[c][0]);
            DrawTable(table(kOtherChannels[c][1]), kOthers[c][1]);
            DrawTable(m_table.data(), kOwn[c]);
        } else {
            DrawTable(m_table.data(), kCurveColour);
        }
        DrawHandles();
    }
    m_dirty = 0;
    Invalidate(0, 0, w, h);
    return 1;
}

// Refills the four histograms from the source, or leaves them at zero when there is none. It does
// not mark the box dirty; the caller has to ask for the redraw.
void BuildChannelHistograms(CCurveBox* box)
{
    if (box == nullptr) return;
    for (auto& h : box->m_histograms) h.fill(0);
    const ImageBGRA16* source = box->m_histogramSource;
    if (source == nullptr || !source->HasPixels()) return;
    const Pixel16* p = source->Pixels();
    for (int64_t i = 0; i < source->pixelCount; ++i) {
        const uint32_t r = p[i].r, g = p[i].g, b = p[i].b;
        // Weighted brightness in tenths, 3 red, 6 green, 1 blue, so dividing by 160 is the
        // weighted mean divided by 16. White gives 655350 / 160 = 4095, the same top bin as 65535
        // / 16 for a single channel.
        ++box->m_histograms[0][(3 * r + 6 * g + b) / 160];
        ++box->m_histograms[1][r / 16];
        ++box->m_histograms[2][g / 16];
        ++box->m_histograms[3][b / 16];
    }
}

Pixel16 SampleAverageColor(const ImageBGRA16* image, int32_t r, int32_t x, int32_t y)
{
    uint64_t sum[4]{};
    int64_t count = 0;
    for (int32_t py = y - r; py < y + r; ++py) {
        for (int32_t px = x - r; px < x + r; ++px) {
            const double dx = px - x, dy = py - y;
            // Pixels at distance r or more are left out: r = 1 takes the centre alone, r = 2 the 3
            // by 3 block around it, and r = 0 nothing.
            if (std::sqrt(dx * dx + dy * dy) >= r) continue;
            // Counted before the bounds test, so a position outside the image weighs in as
            // transparent black and lowers the mean near the edges.
            ++count;
            if (image == nullptr || !image->HasPixels() || px < 0 || py < 0 || px >= image->width ||
                py >= image->height)
                continue;
            const Pixel16& p = image->Row(py)[px];
            sum[0] += p.b;
            sum[1] += p.g;
            sum[2] += p.r;
            sum[3] += p.a;
        }
    }
    // Covers an empty disc, which would otherwise divide by zero, and a mean alpha that rounds
    // down to 0, for which the colour is dropped too.
    if (count == 0 || sum[3] / static_cast<uint64_t>(count) == 0) return Pixel16{0, 0, 0, 0};
    const auto mean = [count](uint64_t s) { return static_cast<uint16_t>(s / static_cast<uint64_t>(count)); };
    return Pixel16{mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3])};
}
