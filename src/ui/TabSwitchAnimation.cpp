/*
 * Draws the frames of a tab switch and provides the wait between them. DrawCubeSwitchFrame shows
 * two snapshots as the adjoining faces of a turning cube, while DrawDimmedSnapshot darkens a
 * single one. Both need snapshots of exactly the area's size and an area wholly inside dst, and
 * otherwise draw nothing. The wait step is replaceable and is the only shared state.
 */
#include "ui/TabSwitchAnimation.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "ui/RenderWindow.h"

namespace {

std::mutex g_waitStepLock;
TabSwitchWaitStep g_waitStep;  // g_waitStepLock

struct FaceColumn {
    int32_t height;
    int32_t sourceX;
};

}  // namespace

void DrawCubeSwitchFrame(ImageBGRA8& dst, const ImageBGRA8& first, const ImageBGRA8& second,
                         const platform::WinRect& area, int32_t progress, int32_t direction)
{
    const int32_t W = area.right - area.left;
    const int32_t H = area.bottom - area.top;
    if (W <= 0 || H <= 0 || !dst.HasPixels() || !first.HasPixels() || !second.HasPixels()) return;
    if (first.width != W || first.height != H || second.width != W || second.height != H) return;
    if (area.left < 0 || area.top < 0 || area.right > dst.width || area.bottom > dst.height) return;
    const int32_t advance = static_cast<int32_t>((int64_t{progress} * W) >> 8);
    // The first image gets the left n columns, the second the right s. With W 800 and progress 64,
    // advance is 200: direction 0 gives n 600 and s 200, any other direction the reverse. At
    // either end of the turn one face has no width and dst is left untouched.
    const int32_t s = direction == 0 ? advance : W - advance;
    const int32_t n = W - s;
    if (n <= 0 || s <= 0) return;

    // Heights of the outer edges; the shared edge has full height H. With W 800, H 600 and n 600,
    // c is 466 and d is 200.
    const int32_t c = static_cast<int32_t>((int64_t{n} + 100) * H / (W + 100));
    const int32_t d = static_cast<int32_t>((int64_t{s} + 100) * H / (W + 100));
    // Exponents that bend the column mapping for perspective: the source's middle column lands at
    // t = c / (c + H) on the left face and v = H / (d + H) on the right, nearer the shorter outer
    // edge in both.
    const double A = std::log(0.5) / std::log(static_cast<double>(c) / (c + H));
    const double B = std::log(0.5) / std::log(static_cast<double>(H) / (d + H));
    // Grey level mixed half and half into a face, from 8 to 72, higher the shorter its outer edge;
    // the sum halved stays within a byte.
    const int32_t kA = std::abs(64 - (64 * c) / H) + 8;
    const int32_t kB = std::abs(64 - (64 * d) / H) + 8;

    // Column heights and source columns depend on the column only.
    std::vector<FaceColumn> columns(static_cast<size_t>(W));
    for (int32_t i = 0; i < W; ++i) {
        double h, x;
        if (i < n) {
            const double t = static_cast<double>(i) / n;
            h = (1 - t) * c + t * H;
            x = W * std::pow(t, A);
        } else {
            const double v = static_cast<double>(i - n) / s;
            h = (1 - v) * H + v * d;
            x = W * std::pow(v, B);
        }
        columns[static_cast<size_t>(i)] = FaceColumn{static_cast<int32_t>(h), static_cast<int32_t>(x)};
    }
    const int32_t middle = (area.top + area.bottom) / 2;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const int64_t dy = int64_t{y - middle} * H;
        Pixel8* out = dst.Row(y) + area.left;
        for (int32_t i = 0; i < W; ++i) {
            const FaceColumn& col = columns[static_cast<size_t>(i)];
            const bool left = i < n;
            Pixel8 p{0, 0, 0, 255};
            if (col.height > 0) {
                // Stretches the full source height over the column: with H 600 and a column height
                // of 300, 75 rows below the middle reads source row 450. Rows past the column fall
                // outside the source and stay black.
                const int64_t sy = dy / col.height + H / 2;
                if (col.sourceX > 0 && col.sourceX < W && sy > 0 && sy < H) {
                    const Pixel8 src = (left ? first : second).Row(static_cast<int32_t>(sy))[col.sourceX];
                    const int32_t k = left ? kA : kB;
                    p.b = static_cast<uint8_t>((src.b + k) / 2);
                    p.g = static_cast<uint8_t>((src.g + k) / 2);
                    p.r = static_cast<uint8_t>((src.r + k) / 2);
                }
            }
            out[i] = p;
        }
    }
}

void DrawDimmedSnapshot(ImageBGRA8& dst, const ImageBGRA8& snapshot, const platform::WinRect& area,
                        int32_t level)
{
    const int32_t W = area.right - area.left;
    const int32_t H = area.bottom - area.top;
    if (W <= 0 || H <= 0 || !dst.HasPixels() || !snapshot.HasPixels()) return;
    if (snapshot.width != W || snapshot.height != H) return;
    if (area.left < 0 || area.top < 0 || area.right > dst.width || area.bottom > dst.height) return;
    for (int32_t y = 0; y < H; ++y) {
        const Pixel8* src = snapshot.Row(y);
        Pixel8* out = dst.Row(area.top + y) + area.left;
        for (int32_t x = 0; x < W; ++x) {
            // Level 256 keeps the colours and 0 gives black; 200 at level 128 becomes 100. Above
            // 256 bright channels would wrap in the cast.
            out[x] = Pixel8{static_cast<uint8_t>(src[x].b * level / 256),
                            static_cast<uint8_t>(src[x].g * level / 256),
                            static_cast<uint8_t>(src[x].r * level / 256), 255};
        }
    }
}

void SetTabSwitchWaitStep(TabSwitchWaitStep step)
{
    std::lock_guard<std::mutex> guard(g_waitStepLock);
    g_waitStep = std::move(step);
}

void RunTabSwitchWaitStep(CRenderWindow& window, uint32_t ms)
{
    TabSwitchWaitStep step;
    {
        // The step is copied and then called without the lock, so a long wait does not block
        // SetTabSwitchWaitStep and the step may call it itself.
        std::lock_guard<std::mutex> guard(g_waitStepLock);
        step = g_waitStep;
    }
    if (step) {
        step(window, ms);
    } else {
        window.Platform().WaitPresenting(ms);
    }
}
