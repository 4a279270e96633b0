#include "algorithms/ShapeTransform.h"

#include "algorithms/ParallelRows.h"
#include "core/GeometryHelpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kNoCrossing = 999999;

double Distance(double x0, double y0, double x1, double y1)
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

// The angle measure of the transform for a triangle with the sides p and q at
// the vertex and s opposite it. It takes the root of the cosine, so it is
// not the angle itself but grows with it; for an obtuse or degenerate corner
// it is NaN, which every caller treats as "not above 0".
double AngleMeasure(double p, double q, double s)
{
    return std::acos(std::sqrt((p * p + q * q - s * s) / (2 * p * q)));
}

struct Sum4 {
    uint32_t b = 0, g = 0, r = 0, a = 0;
    void Add(const Pixel16& p)
    {
        b += p.b;
        g += p.g;
        r += p.r;
        a += p.a;
    }
};

}  // namespace

EdgeLine LineThrough(double x0, double y0, double x1, double y1)
{
    return EdgeLine{y1 - y0, x0 - x1, x1 * y0 - x0 * y1};
}

IntPoint LineIntersection(const EdgeLine& first, const EdgeLine& second)
{
    const double det = first.a * second.b - first.b * second.a;
    if (std::fabs(det) < 0.0001 || std::fabs(first.a) < 0.0001) return IntPoint{kNoCrossing, kNoCrossing};
    const double x = std::floor((first.b * second.c - second.b * first.c) / det + 0.5);
    const double y = std::floor((second.a * first.c - first.a * second.c) / det + 0.5);
    if (!(std::fabs(x) < 2e9 && std::fabs(y) < 2e9)) return IntPoint{kNoCrossing, kNoCrossing};
    return IntPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

bool CShapeTransform::SetupPair(EdgePair& pair, const EdgeLine& first, const EdgeLine& second, double spanSide,
                                double ox, double oy, bool topBottom)
{
    const ShapeTransformParams& p = m_block;
    const double px = m_centre.x;
    const double py = m_centre.y;
    pair = EdgePair{};
    pair.vanish = LineIntersection(first, second);
    const double vx = pair.vanish.x;
    const double vy = pair.vanish.y;
    pair.vanishToA = Distance(vx, vy, p.ax, p.ay);
    pair.span = AngleMeasure(Distance(vx, vy, ox, oy), pair.vanishToA, spanSide);
    pair.converging = pair.vanish.x <= 100000 && pair.vanish.y <= 100000 && pair.span >= 0.05;
    double t = 0.0;
    if (pair.converging) {
        double f = AngleMeasure(Distance(vx, vy, px, py), pair.vanishToA, Distance(px, py, p.ax, p.ay));
        if (!(f > 0)) f = 0.01;
        t = f / pair.span;
    } else {
        const double d1 = topBottom ? SignedLineDistance(px, py, p.ax, p.ay, p.bx, p.by)
                                    : SignedLineDistance(px, py, p.cx, p.cy, p.ax, p.ay);
        const double d2 = topBottom ? SignedLineDistance(px, py, p.dx, p.dy, p.cx, p.cy)
                                    : SignedLineDistance(px, py, p.bx, p.by, p.dx, p.dy);
        if (d1 * d2 < 0) return false;
        t = d1 / (d1 + d2);
    }
    // The centre on an edge (or beyond the span) gives no usable bend: a
    // degenerate shape, refused like a crossing one.
    if (!(t > 0.0 && t < 1.0)) return false;
    pair.exponent = std::log(0.5) / std::log(t);
    return std::isfinite(pair.exponent);
}

int CShapeTransform::Setup()
{
    const ShapeTransformParams& p = m_block;
    m_top = LineThrough(p.ax, p.ay, p.bx, p.by);
    m_right = LineThrough(p.bx, p.by, p.dx, p.dy);
    m_bottom = LineThrough(p.dx, p.dy, p.cx, p.cy);
    m_left = LineThrough(p.cx, p.cy, p.ax, p.ay);
    m_edges[0] = DirectedEdge(p.ax, p.ay, p.bx, p.by);
    m_edges[1] = DirectedEdge(p.dx, p.dy, p.cx, p.cy);
    m_edges[2] = DirectedEdge(p.cx, p.cy, p.ax, p.ay);
    m_edges[3] = DirectedEdge(p.bx, p.by, p.dx, p.dy);
    m_centre = LineIntersection(LineThrough(p.ax, p.ay, p.dx, p.dy), LineThrough(p.bx, p.by, p.cx, p.cy));
    if (m_centre.x < 0 || m_centre.y < 0 || m_centre.x >= p.width || m_centre.y >= p.height) return 0;
    if (!SetupPair(m_vertical, m_top, m_bottom, Distance(p.ax, p.ay, p.cx, p.cy), p.cx, p.cy, true)) return 0;
    if (!SetupPair(m_horizontal, m_right, m_left, Distance(p.ax, p.ay, p.bx, p.by), p.bx, p.by, false)) return 0;
    return 1;
}

double CShapeTransform::Fraction(const EdgePair& pair, double x, double y, double dFirst, double dSecond) const
{
    double fraction;
    if (pair.converging) {
        const double vx = pair.vanish.x;
        const double vy = pair.vanish.y;
        fraction = AngleMeasure(Distance(x, y, vx, vy), pair.vanishToA, Distance(x, y, m_block.ax, m_block.ay)) /
                   pair.span;
    } else {
        fraction = dFirst / (dFirst + dSecond);
    }
    return fraction > 0 ? fraction : 0.0;
}

double CShapeTransform::Across(double x, double y, double dLeft, double dRight) const
{
    return std::pow(Fraction(m_horizontal, x, y, dLeft, dRight), m_horizontal.exponent) * m_sourceWidth;
}

double CShapeTransform::Down(double x, double y, double dTop, double dBottom) const
{
    return std::pow(Fraction(m_vertical, x, y, dTop, dBottom), m_vertical.exponent) * m_sourceHeight;
}

CShapeTransform::AxisSample CShapeTransform::SampleAcross(double x, double y) const
{
    const double dLeft = m_edges[2].Distance(x, y);
    const double dRight = m_edges[3].Distance(x, y);
    if (dLeft * dRight < 0) return AxisSample{};
    return AxisSample{Across(x, y, dLeft, dRight), true};
}

CShapeTransform::AxisSample CShapeTransform::SampleDown(double x, double y) const
{
    const double dTop = m_edges[0].Distance(x, y);
    const double dBottom = m_edges[1].Distance(x, y);
    if (dTop * dBottom < 0) return AxisSample{};
    return AxisSample{Down(x, y, dTop, dBottom), true};
}

bool CShapeTransform::MapToSource(double x, double y, double& u, double& v) const
{
    const double dTop = m_edges[0].Distance(x, y);
    const double dBottom = m_edges[1].Distance(x, y);
    const double dLeft = m_edges[2].Distance(x, y);
    const double dRight = m_edges[3].Distance(x, y);
    if (dTop * dBottom < 0 || dLeft * dRight < 0) return false;
    u = Across(x, y, dLeft, dRight);
    v = Down(x, y, dTop, dBottom);
    return true;
}

bool CShapeTransform::MapWith(double x, double y, const AxisSample* column, const AxisSample* row, double& u,
                              double& v) const
{
    if (column != nullptr && row != nullptr) {
        if (!column->inside || !row->inside) return false;
        u = column->at;
        v = row->at;
        return true;
    }
    if (column != nullptr) {
        if (!column->inside) return false;
        const double dTop = m_edges[0].Distance(x, y);
        const double dBottom = m_edges[1].Distance(x, y);
        if (dTop * dBottom < 0) return false;
        u = column->at;
        v = Down(x, y, dTop, dBottom);
        return true;
    }
    if (row != nullptr) {
        if (!row->inside) return false;
        const double dLeft = m_edges[2].Distance(x, y);
        const double dRight = m_edges[3].Distance(x, y);
        if (dLeft * dRight < 0) return false;
        u = Across(x, y, dLeft, dRight);
        v = row->at;
        return true;
    }
    return MapToSource(x, y, u, v);
}

int CShapeTransform::Run()
{
    if (!m_source || !m_destination) return 0;
    m_checkCancel = true;
    const int result = Transform(m_params, *m_destination, *m_source);
    m_checkCancel = false;
    return result;
}

int CShapeTransform::Transform(const void* params, ImageBGRA16& destination, const ImageBGRA16& source)
{
    ShapeTransformParams block = m_block;
    if (!CopyParamBlock(block, params)) return 0;
    m_block = block;
    if (!source.HasPixels() || m_block.step == 0) return 0;
    ScopedImage<ImageBGRA16> sourceCopy;
    const ImageBGRA16* readable = &source;
    if (&source == &destination) {
        if (!CopyImageBGRA16(*sourceCopy, &source)) return 0;
        readable = sourceCopy.get();
    }
    const ImageBGRA16& src = *readable;
    if (!CreateImageBGRA16(destination, m_block.width, m_block.height)) return 0;
    m_sourceWidth = src.width;
    m_sourceHeight = src.height;
    const bool usable = Setup() != 0;
    // A preview writes every pixel itself; only the final rendering leaves
    // the pixels outside the shape as they are cleared here.
    if (!usable || m_block.step < 2) std::fill_n(destination.Pixels(), destination.pixelCount, Pixel16{0, 0, 0, 0});
    if (!usable) return 0;

    const int32_t width = destination.width;
    const int32_t height = destination.height;
    const int32_t step = m_block.step;
    // Where the top and bottom edges both lie level and do not converge, the
    // vertical measure reads nothing of x: an edge's distance is then
    // (0 * (x - x0) + w) / length, which equals w / length for every x but
    // for the sign of a zero, and a zero's sign changes neither the inside
    // test (a zero product is never below 0) nor the fraction (a zero over
    // anything else is clamped to 0, anything else plus a zero is itself,
    // zero over zero is NaN and clamped to 0). So a row's source row, taken
    // once at x = 0, is every sample's of that row; likewise a column's
    // source column where the left and right edges both stand upright. A
    // plain scaling needs no per-sample mapping at all.
    const bool rowsOnly = m_edges[0].dy == 0 && m_edges[1].dy == 0 && !m_vertical.converging;
    const bool columnsOnly = m_edges[2].dx == 0 && m_edges[3].dx == 0 && !m_horizontal.converging;
    // Sample columns: the preview samples every step-th column, the final
    // rendering each column and the column a quarter further.
    std::vector<AxisSample> columns;
    if (columnsOnly) {
        if (step >= 2) {
            columns.resize(static_cast<size_t>((width + step - 1) / step));
            for (size_t i = 0; i < columns.size(); ++i) columns[i] = SampleAcross(static_cast<double>(i) * step, 0);
        } else {
            columns.resize(2 * static_cast<size_t>(width));
            for (int32_t x = 0; x < width; ++x) {
                columns[2 * static_cast<size_t>(x)] = SampleAcross(x, 0);
                columns[2 * static_cast<size_t>(x) + 1] = SampleAcross(x + 0.25, 0);
            }
        }
    }
    const AxisSample* const columnTable = columnsOnly ? columns.data() : nullptr;

    const int32_t sw = src.width;
    const int32_t sh = src.height;
    // A one-pixel-wide (or -high) source has no second column (row) to
    // blend: both samples are its only one.
    const int32_t lastPairX = std::max(sw - 2, 0);
    const int32_t lastPairY = std::max(sh - 2, 0);
    const int32_t stepX = sw > 1 ? 1 : 0;
    const int32_t stepY = sh > 1 ? 1 : 0;
    auto bilinear = [&](double x, double y, const AxisSample* column, const AxisSample* row, Sum4& sum) {
        double u, v;
        if (!MapWith(x, y, column, row, u, v)) return;
        const double tu = std::trunc(u);
        const double tv = std::trunc(v);
        const int32_t x0 = std::min(static_cast<int32_t>(tu), lastPairX);
        const int32_t y0 = std::min(static_cast<int32_t>(tv), lastPairY);
        const uint32_t fx = static_cast<uint32_t>((u - tu) * 256);
        const uint32_t fy = static_cast<uint32_t>((v - tv) * 256);
        const Pixel16* upperRow = src.Row(y0);
        const Pixel16* lowerRow = src.Row(y0 + stepY);
        const Pixel16& p00 = upperRow[x0];
        const Pixel16& p10 = upperRow[x0 + stepX];
        const Pixel16& p01 = lowerRow[x0];
        const Pixel16& p11 = lowerRow[x0 + stepX];
        auto mix = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
            const uint32_t upper = (a * (256 - fx) + b * fx) >> 8;
            const uint32_t lower = (c * (256 - fx) + d * fx) >> 8;
            return (upper * (256 - fy) + lower * fy) >> 8;
        };
        sum.b += mix(p00.b, p10.b, p01.b, p11.b);
        sum.g += mix(p00.g, p10.g, p01.g, p11.g);
        sum.r += mix(p00.r, p10.r, p01.r, p11.r);
        sum.a += mix(p00.a, p10.a, p01.a, p11.a);
    };
    auto nearest = [&](double x, double y, const AxisSample* column, const AxisSample* row) {
        double u, v;
        if (!MapWith(x, y, column, row, u, v)) return Pixel16{0, 0, 0, 0};
        const double nx = std::trunc(u + 0.5);
        const double ny = std::trunc(v + 0.5);
        if (!(nx >= 0 && ny >= 0 && nx < sw && ny < sh)) return Pixel16{0, 0, 0, 0};
        return src.Row(static_cast<int32_t>(ny))[static_cast<int32_t>(nx)];
    };

    if (step >= 2) {
        // Previews: each block row samples its top row once and copies it
        // down over the block.
        const int32_t blockRows = (height + step - 1) / step;
        RunRowsInParallel(blockRows, 4, [&](int32_t first, int32_t end) {
            for (int32_t b = first; b < end; ++b) {
                const int32_t y0 = b * step;
                Pixel16* row = destination.Row(y0);
                AxisSample rowSample;
                if (rowsOnly) rowSample = SampleDown(0, y0);
                const AxisSample* rowAt = rowsOnly ? &rowSample : nullptr;
                for (int32_t x = 0, i = 0; x < width; x += step, ++i) {
                    const AxisSample* column = columnTable != nullptr ? columnTable + i : nullptr;
                    std::fill_n(row + x, std::min(step, width - x), nearest(x, y0, column, rowAt));
                }
                for (int32_t y = y0 + 1; y < std::min(height, y0 + step); ++y) {
                    std::copy_n(row, width, destination.Row(y));
                }
            }
        });
        return 1;
    }
    // Rows run over the help threads in bands of whole hundreds, so progress
    // goes out after the bands at the hundredth rows they passed.
    constexpr int32_t kBand = 400;
    for (int32_t band = 0; band < height; band += kBand) {
        if (m_checkCancel && IsCancelled()) return 0;
        const int32_t bandEnd = std::min(height, band + kBand);
        RunRowsInParallel(bandEnd - band, 4, [&](int32_t first, int32_t end) {
            for (int32_t y = band + first; y < band + end; ++y) {
                Pixel16* row = destination.Row(y);
                AxisSample rowSamples[2];
                if (rowsOnly) rowSamples[0] = SampleDown(0, y), rowSamples[1] = SampleDown(0, y + 0.25);
                const AxisSample* upper = rowsOnly ? rowSamples : nullptr;
                const AxisSample* lower = rowsOnly ? rowSamples + 1 : nullptr;
                for (int32_t x = 0; x < width; ++x) {
                    const AxisSample* left = columnTable != nullptr ? columnTable + 2 * static_cast<size_t>(x) : nullptr;
                    const AxisSample* right = columnTable != nullptr ? left + 1 : nullptr;
                    Sum4 sum;
                    bilinear(x, y, left, upper, sum);
                    bilinear(x + 0.25, y, right, upper, sum);
                    bilinear(x, y + 0.25, left, lower, sum);
                    bilinear(x + 0.25, y + 0.25, right, lower, sum);
                    row[x] = Pixel16{static_cast<uint16_t>(sum.b >> 2), static_cast<uint16_t>(sum.g >> 2),
                                     static_cast<uint16_t>(sum.r >> 2), static_cast<uint16_t>(sum.a >> 2)};
                }
            }
        });
        const int32_t lastHundred = (bandEnd - 1) / 100 * 100;
        SetProgress(static_cast<int32_t>(100LL * lastHundred / height));
    }
    if (m_checkCancel && IsCancelled()) return 0;
    return 1;
}
