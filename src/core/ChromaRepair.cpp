/*
 * Works in two parallel passes over 2 x 2 cells: the first only reads and counts cells whose Cb
 * varies, the second rewrites chroma if that count is low enough. Both passes use the same cell
 * grid, which stops early enough for the second to read two columns and two rows ahead. Chroma is
 * computed on the fly through ToYcc and FromYcc, so the image stays in BGRA throughout.
 */
#include "core/ChromaRepair.h"

#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

// 8-bit Y/Cb/Cr with the weights of ImageToYCbCr8 and YCbCr8ToImage.
struct Ycc {
    int32_t y, cb, cr;
};

Ycc ToYcc(const Pixel8& p)
{
    const int32_t y = (306 * p.r + 601 * p.g + 117 * p.b) >> 10;
    const int32_t cb = std::clamp((((p.b - y) * 579) >> 10) + 128, 0, 255);
    const int32_t cr = std::clamp((((p.r - y) * 730) >> 10) + 128, 0, 255);
    return {y, cb, cr};
}

Pixel8 FromYcc(int32_t y, int32_t cb, int32_t cr, uint8_t alpha)
{
    // 183936 is 1437 * 128 and 93568 is 731 * 128, so neutral chroma of 128 gives r = g = b = y.
    const int32_t r = y + ((1437 * cr - 183936) >> 10);
    const int32_t g = y - ((731 * cr + 352 * (cb - 128) - 93568) >> 10);
    const int32_t b = y + (((cb - 128) * 1812) >> 10);
    return {static_cast<uint8_t>(std::clamp(b, 0, 255)), static_cast<uint8_t>(std::clamp(g, 0, 255)),
            static_cast<uint8_t>(std::clamp(r, 0, 255)), alpha};
}

// Gives the pixel the chroma (cb, cr), keeping its own luma.
void SetChroma(Pixel8& p, int32_t cb, int32_t cr) { p = FromYcc(ToYcc(p).y, cb, cr, p.a); }

int32_t MinRows(int32_t width) { return std::max<int32_t>(2, 32768 / std::max<int32_t>(1, width)); }

}  // namespace

void SmoothPixelDoubledImage(ImageBGRA8& image)
{
    if (!image.HasPixels()) return;
    const int32_t width = image.width;
    const int32_t height = image.height;
    // Cells start at even x <= width - 3 and even y <= height - 3.
    const int32_t cellRows = height >= 3 ? (height - 3) / 2 + 1 : 0;
    // Width 7 gives 3 cells at x = 0, 2 and 4, the last one reading column 6; a width below 3
    // gives none.
    const int32_t cellColumns = width >= 3 ? (width - 3) / 2 + 1 : 0;

    std::atomic<int64_t> differing{0};
    platform::ParallelForRows(cellRows, MinRows(width), [&](int32_t begin, int32_t end) {
        int64_t count = 0;
        for (int32_t cell = begin; cell < end; ++cell) {
            const Pixel8* row = image.Row(2 * cell);
            const Pixel8* below = image.Row(2 * cell + 1);
            for (int32_t x = 0; x < 2 * cellColumns; x += 2) {
                const int32_t cb = ToYcc(row[x]).cb;
                if (std::abs(cb - ToYcc(row[x + 1]).cb) > 2 || std::abs(cb - ToYcc(below[x]).cb) > 2) ++count;
            }
        }
        // Added once per block of rows, so the threads do not contend for the counter at each
        // cell.
        differing += count;
    });
    // Integer division: a pixelCount below 10 gives a limit of 0, so such tiny images return here
    // even with no differing cell.
    if (differing.load() >= image.pixelCount / 10) return;

    // The four corners of a cell are never written, so cells do not depend on
    // one another.
    platform::ParallelForRows(cellRows, MinRows(width), [&](int32_t begin, int32_t end) {
        for (int32_t cell = begin; cell < end; ++cell) {
            const int32_t y = 2 * cell;
            Pixel8* row0 = image.Row(y);
            Pixel8* row1 = image.Row(y + 1);
            const Pixel8* row2 = image.Row(y + 2);
            for (int32_t x = 0; x < 2 * cellColumns; x += 2) {
                const Ycc a = ToYcc(row0[x]);
                const Ycc b = ToYcc(row0[x + 2]);
                const Ycc c = ToYcc(row2[x]);
                const Ycc d = ToYcc(row2[x + 2]);
                SetChroma(row0[x + 1], (a.cb + b.cb) >> 1, (a.cr + b.cr) >> 1);
                SetChroma(row1[x], (a.cb + c.cb) >> 1, (a.cr + c.cr) >> 1);
                // The centre pixel lies between four corners, hence the sum of four and a shift by
                // 2.
                SetChroma(row1[x + 1], (a.cb + b.cb + c.cb + d.cb) >> 2, (a.cr + b.cr + c.cr + d.cr) >> 2);
            }
        }
    });
}
