// One in/out matting run (the work of the create button on the in/out page)
// on a synthetic photo: a striped subject on a textured background, marked
// by an ellipse well inside it and one well around it, so that about a
// quarter of the picture is the unknown band. Arguments: width, height, help
// threads (0: the run on one thread).
#include "BenchSupport.h"
#include "algorithms/Algorithm.h"
#include "core/ColorConvert.h"
#include "matting/InOutMatting.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

struct MarkedPhoto {
    ScopedImage<ImageBGRA16> image;
    ScopedImage<Gray8> inside;
    ScopedImage<Gray8> outside;
};

void MakePhoto(MarkedPhoto& photo, int32_t width, int32_t height)
{
    CreateImageBGRA16(*photo.image, width, height);
    CreateGray8(*photo.inside, width, height);
    CreateGray8(*photo.outside, width, height);
    const double cx = width * 0.5, cy = height * 0.52, rx = width * 0.3, ry = height * 0.33;
    uint32_t seed = 7;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int32_t n = static_cast<int32_t>(seed >> 28) - 8;
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double cover = std::clamp((1 - r) * std::min(rx, ry) / 2 + 0.5, 0.0, 1.0);
            const auto u8 = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
            const Pixel16 f = ConvertPixelFromSrgb(
                Pixel8{u8(50 + n), u8(125 + 15 * std::sin(y / 4.0)), u8(205 + 25 * std::sin(x / 3.0)), 255});
            const Pixel16 b = ConvertPixelFromSrgb(
                Pixel8{u8(110 + n), u8(150 + 30 * std::sin((x + y) / 7.0)), u8(60 - n), 255});
            const auto mix = [&](uint16_t fc, uint16_t bc) {
                return static_cast<uint16_t>(cover * fc + (1 - cover) * bc + 0.5);
            };
            photo.image->Row(y)[x] = Pixel16{mix(f.b, b.b), mix(f.g, b.g), mix(f.r, b.r), 65535};
            photo.inside->Row(y)[x] = r < 0.8 ? 255 : 0;
            photo.outside->Row(y)[x] = r < 1.3 ? 255 : 0;
        }
    }
}

void BM_InOutMatting(benchmark::State& state)
{
    const int32_t width = static_cast<int32_t>(state.range(0));
    const int32_t height = static_cast<int32_t>(state.range(1));
    UseHelpThreads(state, state.range(2));
    MarkedPhoto photo;
    MakePhoto(photo, width, height);
    ScopedImage<ImageBGRA16> result;
    const InOutMattingParams params{sizeof(InOutMattingParams), 2, photo.inside.get(), photo.outside.get()};
    for (auto _ : state) {
        CopyImageBGRA16(*result, photo.image.get());
        CInOutMatting matting;
        matting.SetImages(photo.image.get(), result.get(), &params);
        if (matting.Run() != 1) state.SkipWithError("run failed");
        benchmark::ClobberMemory();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["megapixels"] = static_cast<double>(photo.image->pixelCount) / 1e6;
    // Process peak, the photo, its marks and the result included.
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK(BM_InOutMatting)
    ->ArgNames({"w", "h", "help"})
    ->Args({1732, 1155, 0})
    ->Args({1732, 1155, 4})
    ->Args({6000, 4000, 0})
    ->Args({6000, 4000, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CAlgorithmThread::Get().Stop();
    return 0;
}
