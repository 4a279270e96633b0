/*
 * Turns a drag into an ellipse, both as an outline of points for the overlay and as an
 * anti-aliased mask for the selection. DrawShape keeps the bounding rectangle in m_ellipse, and
 * BuildShapeMask later computes the mask from that rectangle, not from the rounded outline points.
 */
#include "editor/RoundSelTool.h"

#include <algorithm>
#include <cmath>

#include "core/BVDoc.h"

int32_t BuildEllipseMask(Gray8& out, int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                         int32_t bottom)
{
    const int32_t w = right - left;
    const int32_t h = bottom - top;
    if (w <= 0 || h <= 0) return 0;
    if (!CreateGray8(out, width, height)) return 0;
    std::fill_n(out.data, out.byteSize, uint8_t{0});
    const double dw = w;
    const double dh = h;
    // The clipped bounds include the column at right and the row at bottom: there the sample with
    // s = -1 lies at 1 - 1 / w, still inside.
    const int32_t x0 = std::max(left, 0), x1 = std::min(right, width - 1);
    const int32_t y0 = std::max(top, 0), y1 = std::min(bottom, height - 1);
    // The column terms are the same on every row.
    std::vector<double> us(static_cast<size_t>(std::max(0, x1 - x0 + 1)) * 3);
    for (int32_t j = x0; j <= x1; ++j) {
        for (int s = -1; s <= 1; ++s) {
            us[static_cast<size_t>(j - x0) * 3 + static_cast<size_t>(s + 1)] = 2.0 * (j - left) / dw - 1.0 + s / dw;
        }
    }
    // A pixel whose nine samples all lie clearly inside (or outside) takes
    // 255 (or 0) without the square roots: the sums of the extreme squares
    // bound every sample's, and the margin is far above their rounding.
    constexpr double kMargin = 1e-9;
    // The three samples ascend, so the largest square sits at an end. The smallest does too,
    // unless the range spans zero: -0.1, 0, 0.1 gives low 0 and high 0.01.
    auto extremes = [](const double* three, double& low, double& high) {
        const double a = three[0] * three[0], c = three[2] * three[2];
        high = std::max(a, c);
        low = three[0] <= 0 && three[2] >= 0 ? 0.0 : std::min(a, c);
    };
    for (int32_t i = y0; i <= y1; ++i) {
        double v[3];
        double vv[3];
        for (int t = -1; t <= 1; ++t) {
            v[t + 1] = 2.0 * (i - top) / dh - 1.0 + t / dh;
            vv[t + 1] = v[t + 1] * v[t + 1];
        }
        double vLow = 0, vHigh = 0;
        extremes(v, vLow, vHigh);
        uint8_t* row = out.Row(i);
        for (int32_t j = x0; j <= x1; ++j) {
            const double* u = &us[static_cast<size_t>(j - x0) * 3];
            double uLow = 0, uHigh = 0;
            extremes(u, uLow, uHigh);
            if (uHigh + vHigh <= 1.0 - kMargin) {
                row[j] = 255;
                continue;
            }
            // The plane was cleared above, so a skipped pixel stays 0.
            if (uLow + vLow > 1.0 + kMargin) continue;
            int32_t count = 0;
            for (int s = 0; s < 3; ++s) {
                const double uu = u[s] * u[s];
                for (int t = 0; t < 3; ++t) {
                    if (std::sqrt(uu + vv[t]) <= 1.0) ++count;
                }
            }
            // In a 10 x 10 rectangle, the pixel in column left and row top + 5 has u = -1.1, -1,
            // -0.9 and v = -0.1, 0, 0.1. Four samples count, which gives 4 * 255 / 9 = 113.
            row[j] = static_cast<uint8_t>(count * 255 / 9);
        }
    }
    return 1;
}

int32_t CRoundSelTool::BuildShapeMask(Gray8& out)
{
    // Only the outline is dropped here; m_ellipse belongs to this class and still holds the
    // rectangle the mask needs.
    ClearShape();
    MarkOverlayDirty();
    const CBVDoc* doc = Document();
    if (doc == nullptr) return 0;
    return BuildEllipseMask(out, doc->m_width, doc->m_height, m_ellipse.left, m_ellipse.top, m_ellipse.right,
                            m_ellipse.bottom);
}

void CRoundSelTool::DrawShape(SpritePoint p)
{
    p = ConstrainSquare(p);
    std::lock_guard<std::mutex> guard(m_shapeLock);
    m_points.clear();
    m_current = p;
    if (p.x == m_anchor.x && p.y == m_anchor.y) {
        // A drag back to the anchor stores an empty rectangle, for which BuildEllipseMask returns
        // 0.
        m_ellipse = {m_anchor.x, m_anchor.y, p.x, p.y};
        MarkOverlayDirty();
        return;
    }
    const int32_t left = std::min(p.x, m_anchor.x), right = std::max(p.x, m_anchor.x);
    const int32_t top = std::min(p.y, m_anchor.y), bottom = std::max(p.y, m_anchor.y);
    if (right == left || bottom == top) {
        MarkOverlayDirty();
        return;
    }
    m_ellipse = {left, top, right, bottom};
    const int32_t n = (right - left) + (bottom - top) + 2;
    m_points.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double a = i * 6.2831853 / n;
        // The added 1, halved, rounds to the nearest pixel: for left 0 and right 10 the cosines 1
        // and -1 give 10.5 and 0.5, cut to 10 and 0.
        m_points.push_back({static_cast<int32_t>(((std::cos(a) + 1) * (right - left) + 1) * 0.5 + left),
                            static_cast<int32_t>(((std::sin(a) + 1) * (bottom - top) + 1) * 0.5 + top)});
    }
    // DrawShape put the pointer position here; the first outline point replaces it, as the pointer
    // is not on the ellipse.
    m_current = m_points.front();
    MarkOverlayDirty();
}
