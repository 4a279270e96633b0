// The 3D photo maker's search for the offset of a 24-megapixel stereo pair
// (6000 x 4000, the right picture's content moved by (12, -3)): the window of
// 60 x 60 pixels around the centre looked for within 375 pixels, on the
// caller's thread alone and with the rows shared by the help threads,
// against OpenCV's matchTemplate (TM_SQDIFF) of the same window over the
// same searched part, timed by python3-opencv in the same run. The reference
// also reports the offset it found, which must be the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "BenchSupport.h"
#include "output/StereoAlign.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000, kShiftX = 12, kShiftY = -3;

Pixel8 Texture(int32_t x, int32_t y)
{
    uint32_t h = (static_cast<uint32_t>(x / 3) * 73856093u) ^ (static_cast<uint32_t>(y / 3) * 19349663u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    const auto ramp = static_cast<uint8_t>((x + y) / 40);
    return Pixel8{static_cast<uint8_t>((h & 63) + ramp), static_cast<uint8_t>(((h >> 8) & 63) + ramp),
                  static_cast<uint8_t>(((h >> 16) & 63) + ramp), 255};
}

struct Pair {
    ImageBGRA8 left{}, right{};
    StereoRect window;
    int32_t half = 0;
    Pair()
    {
        CreateImageBGRA8(left, kWidth, kHeight);
        CreateImageBGRA8(right, kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                left.Row(y)[x] = Texture(x, y);
                right.Row(y)[x] = Texture(x - kShiftX, y - kShiftY);
            }
        }
        half = StereoHalfSize(kWidth, kHeight);
        window = StereoSearchWindow(kWidth / 2, kHeight / 2, half, kWidth, kHeight);
    }
};

const Pair& ThePair()
{
    static const Pair* pair = new Pair();
    return *pair;
}

void StereoSearch(benchmark::State& state)
{
    const Pair& p = ThePair();
    UseHelpThreads(state, state.range(0));
    int32_t dx = 0, dy = 0;
    for (auto _ : state) {
        dx = dy = 0;
        StereoAutoAlign(p.left, p.right, p.window, p.half, dx, dy);
    }
    if (dx != kShiftX || dy != kShiftY) state.SkipWithError("wrong offset");
    state.counters["dx"] = dx;
    state.counters["dy"] = dy;
}
BENCHMARK(StereoSearch)->Name("StereoAutoAlign_6000x4000")->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(3);

// Writes the window and the searched part of the right picture (B, G, R
// bytes) for the reference; the searched part's corner in x0, y0.
bool WriteSearchFiles(const std::string& tmpl, const std::string& area, int32_t& x0, int32_t& y0, int32_t& aw,
                      int32_t& ah)
{
    const Pair& p = ThePair();
    const int32_t r = std::max(kWidth, kHeight) / 16, ww = p.window.Width(), wh = p.window.Height();
    x0 = std::max(0, p.window.left - r);
    y0 = std::max(0, p.window.top - r);
    const int32_t x1 = std::min(p.window.left + r, kWidth - ww), y1 = std::min(p.window.top + r, kHeight - wh);
    aw = x1 - x0 - 1 + ww;  // candidates x0 .. x1 - 1, as in the search
    ah = y1 - y0 - 1 + wh;
    auto write = [](const std::string& path, const ImageBGRA8& image, int32_t l, int32_t t, int32_t w, int32_t h) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return false;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const Pixel8 q = image.Row(t + y)[l + x];
                const uint8_t bgr[3] = {q.b, q.g, q.r};
                std::fwrite(bgr, 1, 3, f);
            }
        }
        return std::fclose(f) == 0;
    };
    return write(tmpl, p.left, p.window.left, p.window.top, ww, wh) && write(area, p.right, x0, y0, aw, ah);
}

void OpenCvMatchTemplate(benchmark::State& state)
{
    const std::string dir = "/tmp/bench_stereo_" + std::to_string(::getpid());
    const std::string tmpl = dir + "_t.raw", area = dir + "_a.raw";
    int32_t x0 = 0, y0 = 0, aw = 0, ah = 0;
    if (!WriteSearchFiles(tmpl, area, x0, y0, aw, ah)) {
        state.SkipWithError("cannot write the search files");
        return;
    }
    const Pair& p = ThePair();
    const std::string script =
        "/usr/bin/python3 -c \"import time, numpy as np, cv2\n"
        "t = np.fromfile('" + tmpl + "', np.uint8).reshape(" + std::to_string(p.window.Height()) + ", " +
        std::to_string(p.window.Width()) + ", 3)\n"
        "a = np.fromfile('" + area + "', np.uint8).reshape(" + std::to_string(ah) + ", " + std::to_string(aw) +
        ", 3)\n"
        "best = 1e9\n"
        "for i in range(3):\n"
        "    s = time.perf_counter(); m = cv2.matchTemplate(a, t, cv2.TM_SQDIFF); loc = cv2.minMaxLoc(m)[2]\n"
        "    best = min(best, time.perf_counter() - s)\n"
        "print(best, loc[0], loc[1])\" 2>/dev/null";
    for (auto _ : state) {
        FILE* pipe = popen(script.c_str(), "r");
        double seconds = -1;
        int x = 0, y = 0;
        if (pipe) {
            if (std::fscanf(pipe, "%lf %d %d", &seconds, &x, &y) != 3) seconds = -1;
            pclose(pipe);
        }
        if (seconds < 0) {
            state.SkipWithError("python3-opencv is not available");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["dx"] = x0 + x - p.window.left;
        state.counters["dy"] = y0 + y - p.window.top;
    }
    std::remove(tmpl.c_str());
    std::remove(area.c_str());
}
BENCHMARK(OpenCvMatchTemplate)
    ->Name("Reference/OpenCV_matchTemplate_SQDIFF_6000x4000")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksWithAlgorithmThread(argc, argv); }
