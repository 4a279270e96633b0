// One chroma-key run (the work of one slider move on the chroma-key page) on
// a synthetic blue-screen photo: a noisy backdrop and a soft-edged subject.
// Arguments: width, height, all options (0: the page's defaults, edge refine
// only; 1: feather and remove reflection too), help threads (0: the run on
// one thread, as without the algorithm thread's helpers).
#include "BenchSupport.h"
#include "algorithms/Algorithm.h"
#include "core/ColorConvert.h"
#include "matting/Chromakey.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

namespace {

// Paints each size once and keeps it for the process, so rows of the same size share one photo.
// The returned reference stays valid when other sizes are added, because std::map does not move
// its elements.
const ImageBGRA16& Photo(int32_t width, int32_t height)
{
    static std::map<std::pair<int32_t, int32_t>, ImageBGRA16> photos;
    ImageBGRA16& image = photos[{width, height}];
    if (image.HasPixels()) return image;
    CreateImageBGRA16(image, width, height);
    // The fixed seed restarts for every size, which makes the photo identical from run to run.
    uint32_t seed = 99;
    const double cx = width * 0.5, cy = height * 0.45, radius = std::min(width, height) * 0.3;
    const Pixel16 skin = ConvertPixelFromSrgb(Pixel8{140, 170, 220, 255});
    for (int32_t y = 0; y < height; ++y) {
        Pixel16* row = image.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top three bits give 0 to 7, so n is -4 to 3. The backdrop channels then stay
            // within 196 to 203, 36 to 43 and 17 to 24, and the casts to 8 bits cannot wrap.
            const int32_t n = static_cast<int32_t>(seed >> 29) - 4;
            const Pixel16 back = ConvertPixelFromSrgb(Pixel8{static_cast<uint8_t>(200 + n),
                                                             static_cast<uint8_t>(40 + n),
                                                             static_cast<uint8_t>(20 - n), 255});
            // The subject's share of the pixel, falling from 1 to 0 over four pixels across the
            // circle: 1 from two pixels inside, 0.5 on the circle, 0.25 one pixel outside, 0 from
            // two pixels outside.
            const double cover =
                std::clamp((radius - std::hypot(x + 0.5 - cx, y + 0.5 - cy)) / 4.0 + 0.5, 0.0, 1.0);
            const auto mix = [&](uint16_t f, uint16_t b) {
                return static_cast<uint16_t>(cover * f + (1 - cover) * b);
            };
            row[x] = Pixel16{mix(skin.b, back.b), mix(skin.g, back.g), mix(skin.r, back.r), 65535};
        }
    }
    return image;
}

void BM_Chromakey(benchmark::State& state)
{
    const int32_t width = static_cast<int32_t>(state.range(0));
    const int32_t height = static_cast<int32_t>(state.range(1));
    // Set anew for each argument row, before the timed loop, as the previous row may have left
    // another thread count.
    UseHelpThreads(state, state.range(3));
    ImageBGRA16& source = const_cast<ImageBGRA16&>(Photo(width, height));
    ScopedImage<ImageBGRA16> result;
    ChromakeyParams params;
    InitChromakeyParams(params);
    // The backdrop colour of Photo without its noise; change both together, or the key no longer
    // matches the backdrop.
    params.keyColors[0] = ConvertPixelFromSrgb(Pixel8{200, 40, 20, 255});
    params.keyCount = 1;
    if (state.range(2)) {
        params.feather = 1;
        params.removeReflection = 1;
    }
    CChromakey key;
    // Set once: every iteration repeats Run on the same object, images and parameters, which
    // therefore must outlive the loop.
    key.SetImages(&source, result.get(), &params);
    for (auto _ : state) {
        if (key.Run() != 1) state.SkipWithError("run failed");
        benchmark::ClobberMemory();
    }
    state.counters["megapixels"] = static_cast<double>(source.pixelCount) / 1e6;
}

}  // namespace

// The values follow the order of ArgNames, read as range(0) to range(3). Each size runs without
// helpers, with 8, and with 8 and all options, so neighbouring rows differ in one setting.
BENCHMARK(BM_Chromakey)
    ->ArgNames({"w", "h", "all", "help"})
    ->Args({1732, 1155, 0, 0})
    ->Args({1732, 1155, 0, 8})
    ->Args({1732, 1155, 1, 8})
    ->Args({6000, 4000, 0, 0})
    ->Args({6000, 4000, 0, 8})
    ->Args({6000, 4000, 1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Ends the thread that a row with helpers leaves running.
    CAlgorithmThread::Get().Stop();
    return 0;
}
