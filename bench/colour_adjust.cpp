// Colour adjustments on a synthetic 6000 x 4000 picture made in process: the
// film adjustment with every control moved (the target is under half a second
// with the help threads), and the other colour steps at typical settings.
//
//   bench_colour_adjust [benchmark flags]
#include "algorithms/Algorithm.h"
#include "algorithms/ColorAdjust.h"
#include "algorithms/FilmAdjust.h"
#include "algorithms/GradientFilter.h"
#include "algorithms/Threshold.h"
#include "algorithms/ToneMaker.h"
#include "algorithms/WhiteBalance.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// The ramp in Picture relies on these sizes: x * 65535 peaks at 5999 * 65535 = 393,144,465, which
// fits an int32_t. A side much beyond 32,768 pixels would overflow it.
constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// A smooth diagonal gradient with a little noise and a colour cast, opaque.
const ImageBGRA16& Picture()
{
    // Built on the first call and kept until the process ends, so every benchmark reads the same
    // pixels.
    static ImageBGRA16 picture = [] {
        ImageBGRA16 image{};
        CreateImageBGRA16(image, kWidth, kHeight);
        uint32_t seed = 12345;
        for (int32_t y = 0; y < kHeight; ++y) {
            Pixel16* row = image.Row(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The top byte gives noise from -128 to 127. High bits are used because the low
                // bits of such a generator repeat after short periods.
                const int32_t noise = static_cast<int32_t>(seed >> 24) - 128;
                // Both ramps are averaged: x = 3000, y = 2000 gives (32767 + 32767) / 2 = 32767.
                const int32_t base = (x * 65535 / kWidth + y * 65535 / kHeight) / 2;
                auto channel = [&](int32_t offset) {
                    // Without the clamp the cast would wrap in the corners: at base 0 an offset of
                    // -3000 would become 62536 instead of 0.
                    return static_cast<uint16_t>(std::clamp(base + offset + noise, 0, 65535));
                };
                row[x] = Pixel16{channel(-3000), channel(0), channel(2500), 65535};
            }
        }
        return image;
    }();
    return picture;
}

// Help threads as the benchmark's argument (0: one per processor).
void Prepare(benchmark::State& state)
{
    // The algorithm thread is shared by the whole process, so it is restarted here with this
    // benchmark's own count, not the one left by the benchmark before.
    CAlgorithmThread::Get().Stop();
    CAlgorithmThread::Get().Start(static_cast<int32_t>(state.range(0)));
    // Reports the count in use, since an argument of 0 does not tell it.
    state.counters["help_threads"] = CAlgorithmThread::Get().HelpThreadCount();
    // The result is dropped on purpose: the call builds the picture before timing starts.
    Picture();
}

// The block is passed on by address, so it must outlive the loop; a temporary in the caller's
// argument list does, as it lives until the call returns.
template <class Algorithm, class Block>
void RunAlgorithm(benchmark::State& state, const Block& block)
{
    Prepare(state);
    // SetImages takes a mutable source, but this picture is shared: an algorithm that wrote to it
    // would change the input of later benchmarks.
    ImageBGRA16& source = const_cast<ImageBGRA16&>(Picture());
    ScopedImage<ImageBGRA16> destination;
    for (auto _ : state) {
        // A new object for each iteration keeps state from carrying over; its construction is part
        // of the measured time.
        Algorithm algorithm;
        algorithm.SetImages(&source, destination.get(), &block);
        if (!algorithm.Run()) state.SkipWithError("run failed");
    }
    state.SetItemsProcessed(state.iterations() * source.pixelCount);
}

void BM_FilmAllControls(benchmark::State& state)
{
    RunAlgorithm<CAFilmAdjust>(state, FilmAdjustParams{28, 0, 5, -30, 800, 30, 40, 25});
}

void BM_FilmTablesOnly(benchmark::State& state)
{
    // Only the last three values differ from BM_FilmAllControls (0, 0, 0 against 30, 40, 25), so
    // the gap between the two timings is what those three cost.
    RunAlgorithm<CAFilmAdjust>(state, FilmAdjustParams{28, 0, 5, -30, 800, 0, 0, 0});
}

void BM_ColorAdjustHsl(benchmark::State& state)
{
    ColorAdjustParams block{};
    block.size = sizeof(block);
    block.hue = 20;
    block.saturation = 30;
    block.lightness = -10;
    RunAlgorithm<CColorAdjust>(state, block);
}

void BM_ToneMaker(benchmark::State& state)
{
    RunAlgorithm<CToneMaker>(state, ToneMakerParams{48, 0, 30, 60, 10, 50, 60, {4000, 9000, 14000, 0},
                                                    {20000, 19000, 16000, 0}, {50000, 52000, 58000, 0}});
}

void BM_GradientExposure(benchmark::State& state)
{
    RunAlgorithm<CGradientFilter>(state, GradientParams{48, 0, 1, 0.3, {}, {}, 60, 30, 20, 70});
}

void BM_WhiteBalanceAuto(benchmark::State& state)
{
    RunAlgorithm<CWhiteBalance>(state, WhiteBalanceParams{0, 0, 0, kWhiteBalanceAuto});
}

void BM_ThresholdAdaptive(benchmark::State& state)
{
    RunAlgorithm<CThreshold>(state, ThresholdParams{20, 0, kThresholdAdaptive, 30, 10, 5});
}

}  // namespace

// Arguments 0 and 1 compare one help thread per processor with a single one. Real time is needed
// because the calling thread's CPU time leaves out work done on other threads.
BENCHMARK(BM_FilmAllControls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilmTablesOnly)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorAdjustHsl)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToneMaker)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GradientExposure)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WhiteBalanceAuto)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThresholdAdaptive)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The last Prepare leaves the thread running, so it is stopped before static objects are
    // destroyed.
    CAlgorithmThread::Get().Stop();
    return 0;
}
