// The stereo search as the 3D photo maker runs it (on the algorithm thread,
// candidate rows shared by eight help threads, sums cut short once they
// cannot win) against the plain search over every candidate: the same
// offset on odd sizes, flat and repeating pictures (many equal sums, where
// the first in scan order must win) and a wide picture sampled every second
// pixel; alpha plays no part.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "algorithms/AlgorithmTestSupport.h"
#include "output/StereoAlign.h"

namespace {

using Image = ScopedImage<ImageBGRA8>;

// The search written out as it is described, one candidate after another.
bool PlainSearch(const ImageBGRA8& left, const ImageBGRA8& right, const StereoRect& win, int32_t d, int32_t& dx,
                 int32_t& dy)
{
    const int32_t w = left.width, h = left.height;
    const int32_t r = std::max(w, h) / 16, s = std::max(1, d / 16);
    const int32_t ww = win.Width(), wh = win.Height();
    int64_t best = std::numeric_limits<int32_t>::max();
    bool found = false;
    for (int32_t cy = std::max(0, win.top - r); cy < std::min(win.top + r, h - wh); ++cy) {
        for (int32_t cx = std::max(0, win.left - r); cx < std::min(win.left + r, w - ww); ++cx) {
            int64_t sum = 0;
            for (int32_t k = 0; k < wh; k += s) {
                for (int32_t j = 0; j < ww; j += s) {
                    const Pixel8 a = left.Row(win.top + k)[win.left + j], b = right.Row(cy + k)[cx + j];
                    sum += std::abs(a.b - b.b) + std::abs(a.g - b.g) + std::abs(a.r - b.r);
                }
            }
            if (sum < best) {
                best = sum;
                dx = cx - win.left;
                dy = cy - win.top;
                found = true;
            }
        }
    }
    return found;
}

enum class Kind { kNoise, kFlat, kRepeating };

Pixel8 At(Kind kind, int32_t x, int32_t y, uint32_t seed)
{
    if (kind == Kind::kFlat) return Pixel8{90, 90, 90, 255};
    if (kind == Kind::kRepeating) {
        const auto v = static_cast<uint8_t>((x % 9) * 20 + (y % 7) * 5);
        return Pixel8{v, static_cast<uint8_t>(v / 2), 40, 255};
    }
    uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^ seed;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return Pixel8{static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16),
                  static_cast<uint8_t>(h >> 24)};  // alpha differs between the two and must not count
}

void MakePair(Image& left, Image& right, Kind kind, int32_t w, int32_t h, int32_t dx, int32_t dy)
{
    ASSERT_EQ(CreateImageBGRA8(*left, w, h), 1);
    ASSERT_EQ(CreateImageBGRA8(*right, w, h), 1);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            left->Row(y)[x] = At(kind, x, y, 7);
            right->Row(y)[x] = At(kind, x - dx, y - dy, 7);
            right->Row(y)[x].a = static_cast<uint8_t>(x * 31 + y);
        }
    }
}

int RunOnThread(const ImageBGRA8& left, const ImageBGRA8& right, const StereoRect& win, int32_t d, int32_t& dx,
                int32_t& dy)
{
    RecordingReceiver receiver;
    CStereoAlign align;
    StereoAlignParams params{&left, &right, win, d};
    if (RunAlgorithmAsync(&align, nullptr, nullptr, &params, 0) != 1 || !receiver.WaitForEnds(1)) return -1;
    if (align.m_found) {
        dx = align.m_dx;
        dy = align.m_dy;
    }
    return align.m_found;
}

}  // namespace

TEST(StereoAlign, HelpThreadsGiveThePlainSearchsAnswer)
{
    ScopedAlgorithmThread thread(8);
    struct Case {
        const char* name;
        Kind kind;
        int32_t w, h, shiftX, shiftY;
        int32_t atX, atY;  // the window's centre
    };
    const Case cases[] = {
        {"noise 257 x 131", Kind::kNoise, 257, 131, 5, -2, 128, 65},
        {"noise 1001 x 733, window near a corner", Kind::kNoise, 1001, 733, 13, 7, 20, 700},
        {"flat: every sum 0, the first candidate", Kind::kFlat, 403, 301, 0, 0, 201, 150},
        {"repeating: equal sums in many rows", Kind::kRepeating, 999, 601, 4, 3, 499, 300},
        {"wide 6401 x 151, every second pixel", Kind::kNoise, 6401, 151, -9, 5, 3200, 75},
    };
    for (const Case& c : cases) {
        Image left, right;
        MakePair(left, right, c.kind, c.w, c.h, c.shiftX, c.shiftY);
        const int32_t d = StereoHalfSize(c.w, c.h);
        const StereoRect win = StereoSearchWindow(c.atX, c.atY, d, c.w, c.h);
        int32_t wantX = 99, wantY = 99, gotX = 99, gotY = 99;
        const bool want = PlainSearch(*left, *right, win, d, wantX, wantY);
        EXPECT_EQ(RunOnThread(*left, *right, win, d, gotX, gotY), want ? 1 : 0) << c.name;
        EXPECT_EQ(gotX, wantX) << c.name;
        EXPECT_EQ(gotY, wantY) << c.name;
        if (c.kind == Kind::kNoise) {
            EXPECT_EQ(gotX, c.shiftX) << c.name;
            EXPECT_EQ(gotY, c.shiftY) << c.name;
        }
    }
}
