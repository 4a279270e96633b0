/*
 * Warps a picture through a displacement grid in two steps: SetMesh checks and stores the nodes,
 * then Run copies the source to the destination and recomputes the pixels of displaced cells. For
 * each such pixel Run interpolates a vector from the four corner nodes, adds it to the pixel's
 * position and lets Sample blend the four source pixels around that point. SetMesh has to succeed
 * before Run, which otherwise returns 0. Cell rows are shared among threads, which read the mesh
 * and source and write separate destination rows.
 */
#include "algorithms/MeshTransform.h"

#include "algorithms/ParallelRows.h"

#include <algorithm>
#include <cmath>

namespace {

inline Pixel16 At(const ImageBGRA16& image, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return Pixel16{0, 0, 0, 0};
    return image.Row(y)[x];
}

inline uint16_t Mix(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy)
{
    // The weights add up to 256, so the largest product sum, 65535 * 256, fits in 32 bits. With
    // p00 = 1000, p10 = 2000 and fx = 64, upper is 1250.
    const uint32_t upper = (p10 * fx + p00 * (256 - fx)) >> 8;
    const uint32_t lower = (p11 * fx + p01 * (256 - fx)) >> 8;
    return static_cast<uint16_t>((lower * fy + upper * (256 - fy)) >> 8);
}

// The integer position is the floor, not the truncation: a position just
// left of or above the picture then has a fraction in 0..255 and blends the
// edge pixel with the transparent outside instead of wrapping around.
Pixel16 Sample(const ImageBGRA16& source, double x, double y)
{
    // Written as a negated range test so that a NaN position also ends here. It also keeps the
    // casts to int32_t below in range.
    if (!(x > -2.0 && y > -2.0 && x < source.width + 1.0 && y < source.height + 1.0)) {
        return Pixel16{0, 0, 0, 0};
    }
    const double fxs = std::floor(x);
    const double fys = std::floor(y);
    const int32_t xs = static_cast<int32_t>(fxs);
    const int32_t ys = static_cast<int32_t>(fys);
    const uint32_t fx = static_cast<uint32_t>((x - fxs) * 256);
    const uint32_t fy = static_cast<uint32_t>((y - fys) * 256);
    const Pixel16 a = At(source, xs, ys);
    const Pixel16 b = At(source, xs + 1, ys);
    const Pixel16 c = At(source, xs, ys + 1);
    const Pixel16 d = At(source, xs + 1, ys + 1);
    return Pixel16{Mix(a.b, b.b, c.b, d.b, fx, fy), Mix(a.g, b.g, c.g, d.g, fx, fy),
                   Mix(a.r, b.r, c.r, d.r, fx, fy), Mix(a.a, b.a, c.a, d.a, fx, fy)};
}

bool IsZero(const MeshNode& n) { return n.dx == 0.0 && n.dy == 0.0; }

}  // namespace

void CMeshTransform::SetMesh(int32_t cellSize, int32_t columns, const MeshNode* nodes, int32_t rows)
{
    m_nodes.clear();
    // The old mesh goes before the arguments are checked, so a rejected call leaves no mesh rather
    // than the previous one.
    m_cellSize = m_columns = m_rows = 0;
    if (!nodes || cellSize < 1 || columns < 1 || rows < 1) return;
    const int64_t count = int64_t{columns} * rows;
    if (count > kMaxImagePixels) return;
    try {
        m_nodes.assign(nodes, nodes + count);
    } catch (...) {
        m_nodes.clear();
        return;
    }
    // Set after the copy succeeded: non-empty nodes imply that these sizes match them, which Run's
    // indexing relies on.
    m_cellSize = cellSize;
    m_columns = columns;
    m_rows = rows;
}

int CMeshTransform::Run()
{
    if (m_nodes.empty() || !m_source || !m_destination || !m_source->HasPixels()) return 0;
    // The work copy: the destination itself, unless it is the source.
    ScopedImage<ImageBGRA16> sourceCopy;
    const ImageBGRA16* source = m_source;
    // Sampling must read unwarped pixels, so an in-place run needs a separate copy of the source.
    if (m_source == m_destination) {
        if (!CopyImageBGRA16(*sourceCopy, m_source)) return 0;
        source = sourceCopy.get();
    } else if (!CopyImageBGRA16(*m_destination, m_source)) {
        return 0;
    }
    const ImageBGRA16& src = *source;
    ImageBGRA16& dst = *m_destination;
    const int64_t s = m_cellSize;
    const double sd = static_cast<double>(m_cellSize);
    auto node = [&](int32_t c, int32_t r) -> const MeshNode& { return m_nodes[size_t(int64_t{r} * m_columns + c)]; };

    // Cell rows cover disjoint pixel rows, so they run side by side.
    RunRowsInParallel(m_rows - 1, 1, [&](int32_t firstRow, int32_t endRow) {
        for (int32_t r = firstRow; r < endRow; ++r) {
            const int64_t y0 = r * s;
            if (y0 >= dst.height) break;
            for (int32_t c = 0; c + 1 < m_columns; ++c) {
                const int64_t x0 = c * s;
                if (x0 >= dst.width) break;
                const MeshNode& d00 = node(c, r);
                const MeshNode& d10 = node(c + 1, r);
                const MeshNode& d01 = node(c, r + 1);
                const MeshNode& d11 = node(c + 1, r + 1);
                if (IsZero(d00) && IsZero(d10) && IsZero(d01) && IsZero(d11)) continue;
                // Cells at the lower and right border are cut to the picture: with s = 32 and
                // height 100, the row at y0 = 96 has 4 lines.
                const int64_t jEnd = std::min<int64_t>(s, dst.height - y0);
                const int64_t iEnd = std::min<int64_t>(s, dst.width - x0);
                for (int64_t j = 0; j < jEnd; ++j) {
                    Pixel16* row = dst.Row(static_cast<int32_t>(y0 + j));
                    const double jd = static_cast<double>(j);
                    for (int64_t i = 0; i < iEnd; ++i) {
                        const double id = static_cast<double>(i);
                        // Linear along the top edge: with sd = 10, id = 3, d00.dx = 0 and d10.dx =
                        // 10, topX is 3.
                        const double topX = (d10.dx * id + d00.dx * (sd - id)) / sd;
                        const double topY = (d10.dy * id + d00.dy * (sd - id)) / sd;
                        const double bottomX = (d11.dx * id + d01.dx * (sd - id)) / sd;
                        const double bottomY = (d11.dy * id + d01.dy * (sd - id)) / sd;
                        const double dx = (topX * (sd - jd) + bottomX * jd) / sd;
                        const double dy = (topY * (sd - jd) + bottomY * jd) / sd;
                        const double sx = static_cast<double>(x0 + i) + dx;
                        const double sy = static_cast<double>(y0 + j) + dy;
                        row[x0 + i] = Sample(src, sx, sy);
                    }
                }
            }
        }
    });
    return 1;
}
