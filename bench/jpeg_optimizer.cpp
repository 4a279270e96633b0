// Meeting a size target on a 6000 x 4000 photo with the JPEG optimiser: the
// quality search and the rescale, with the number of trial encodes, against
// one plain optimiser encode and a plain `cjpeg -quality 92 -optimize
// -dct fast` of the same picture (read from a PPM) in the same run.
#include "BenchSupport.h"
#include "output/JpegOptimize.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>


namespace {

// Builds one synthetic picture, in memory and as a PPM file, and times encodes of it. TheFixture()
// makes both at its first call, ahead of the timed loops, and deletes the files at exit. Four
// benchmarks go through RunOptimizer and differ only in target mode, target size and adaptive
// table; the fifth runs cjpeg on the PPM. Both sides ask for quality 92, so the plain encodes can
// be compared.
constexpr int32_t kWidth = 6000, kHeight = 4000;

struct Fixture {
    std::string folder, ppm, cjpegOut;
    ScopedImage<ImageBGRA8> photo;

    Fixture()
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array,
        // not a pointer to a literal.
        char pattern[] = "/tmp/brevant-bench-jpegopt-XXXXXX";
        folder = ::mkdtemp(pattern);
        ppm = folder + "/photo.ppm";
        cjpegOut = folder + "/cjpeg.jpg";
        CreateImageBGRA8(*photo, kWidth, kHeight);
        // The waves are worked out once per column and row, 10000 calls in all, so the pixel loop
        // only multiplies.
        std::vector<double> sx(kWidth), cy(kHeight);
        for (int32_t x = 0; x < kWidth; ++x) sx[x] = 20 * std::sin(x * 0.021);
        for (int32_t y = 0; y < kHeight; ++y) cy[y] = std::cos(y * 0.017);
        uint32_t seed = 7;
        std::string bytes = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        bytes.reserve(bytes.size() + size_t{kWidth} * kHeight * 3);
        for (int32_t y = 0; y < kHeight; ++y) {
            Pixel8* row = photo->Row(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>(seed >> 28) - 8;
                // The wave adds -20 to 20, the noise -8 to 7, and every third diagonal of 400 x
                // 300 tiles gets 30 more: tile (1, 2) does, tile (1, 1) does not.
                const int t = static_cast<int>(sx[x] * cy[y]) + noise + (((x / 400 + y / 300) % 3 == 0) ? 30 : 0);
                // In the bottom row the first channel starts from 60 + 149 = 209, so t = 50 gives
                // 259, which a bare cast would wrap to 3.
                auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
                row[x] = Pixel8{clamp(60 + y * 150 / kHeight + t), clamp(90 + x * 120 / kWidth + t),
                                clamp(200 - y * 120 / kHeight + t), 255};
                // PPM wants red, green, blue, the reverse of the order in Pixel8.
                bytes += static_cast<char>(row[x].r);
                bytes += static_cast<char>(row[x].g);
                bytes += static_cast<char>(row[x].b);
            }
        }
        if (FILE* f = std::fopen(ppm.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~Fixture()
    {
        // rmdir takes only an empty folder, so the files go first. If cjpeg never ran, its remove
        // just fails.
        std::remove(ppm.c_str());
        std::remove(cjpegOut.c_str());
        ::rmdir(folder.c_str());
    }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void RunOptimizer(benchmark::State& state, uint8_t targetMode, int32_t targetKB, uint8_t adaptive)
{
    Fixture& f = TheFixture();
    ScopedImage<ImageBGRA8> work;
    JpegOptimizeParams p;
    p.quality = 92;
    p.source = f.photo.get();
    p.work = work.get();
    p.outputFlags = kJpegOutputComputeOnly;
    p.targetMode = targetMode;
    p.targetKB = targetKB;
    p.adaptiveTable = adaptive;
    CJpegOptimize optimizer;
    for (auto _ : state) {
        optimizer.m_params = &p;
        if (optimizer.Run() != 1) state.SkipWithError("optimiser failed");
    }
    // Read after the loop, so the counters describe the last run alone.
    state.counters["encodes"] = optimizer.m_encodeCount;
    state.counters["KB"] = optimizer.m_lastSize / 1024.0;
    state.counters["quality"] = optimizer.m_foundQuality;
    state.counters["width"] = work->width;
}

void BM_PlainEncode(benchmark::State& state) { RunOptimizer(state, kJpegTargetNone, 0, 0); }
void BM_AdaptiveEncode(benchmark::State& state) { RunOptimizer(state, kJpegTargetNone, 0, 1); }
void BM_TargetQualitySearch(benchmark::State& state) { RunOptimizer(state, kJpegTargetQuality, 1500, 0); }
void BM_TargetRescale(benchmark::State& state) { RunOptimizer(state, kJpegTargetRescale, 1500, 0); }

void BM_CjpegEncode(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        if (RunTool({"cjpeg", "-quality", "92", "-optimize", "-dct", "fast", "-outfile", f.cjpegOut, f.ppm}) != 0) {
            state.SkipWithError("cjpeg failed");
        }
    }
}

// cjpeg works in a child process whose CPU time is not counted here, so compare the wall times.
BENCHMARK(BM_CjpegEncode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainEncode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AdaptiveEncode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TargetQualitySearch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TargetRescale)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
