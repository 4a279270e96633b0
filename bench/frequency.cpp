// Descreen and camera-shake deblur on a synthetic 6000 x 4000 picture made in
// process, and the single block transforms they are built from.
//
//   bench_frequency [benchmark flags]
#include "BenchSupport.h"
#include "algorithms/Algorithm.h"
#include "algorithms/AntiShakeBlur.h"
#include "algorithms/Descreen.h"
#include "algorithms/FrequencyTransform.h"
#include "core/ColorConvert.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// A printed-looking picture: soft gradients under a halftone-like screen
// (period 5 pixels), with small bright points every 66 pixels so the shake
// deblur finds a kernel and runs to the end.
const ImageBGRA16& Picture()
{
    static ImageBGRA16 picture = [] {
        ImageBGRA16 image{};
        CreateImageBGRA16(image, kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y) {
            Pixel16* row = image.Row(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool point = std::abs(x % 66 - 36) <= 1 && std::abs(y % 66 - 36) <= 1;
                const double screen = 12.0 * std::cos(x * 1.2566) * std::cos(y * 1.2566);
                const double base = 60.0 + 40.0 * x / kWidth + 30.0 * y / kHeight + screen;
                const double v = point ? 235.0 : base;
                const auto enc = [](double e) {
                    return SrgbDecodeTable[static_cast<size_t>(std::lround(std::fmin(std::fmax(e, 0.0), 255.0)))];
                };
                row[x] = Pixel16{enc(v * 0.95), enc(v), enc(v * 1.05), 65535};
            }
        }
        return image;
    }();
    return picture;
}

void Descreen(benchmark::State& state, int32_t lumaOnly)
{
    ImageBGRA16& src = const_cast<ImageBGRA16&>(Picture());
    ScopedImage<ImageBGRA16> dst;
    DescreenParams params{16, 0, 1, 50, lumaOnly};
    for (auto _ : state) {
        CDescreen descreen;
        descreen.SetImages(&src, dst.get(), &params);
        if (!descreen.Run()) state.SkipWithError("descreen failed");
        benchmark::DoNotOptimize(dst->data);
    }
    state.SetItemsProcessed(state.iterations() * src.pixelCount);
}
BENCHMARK_CAPTURE(Descreen, luminance_only, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Descreen, each_channel, 0)->Unit(benchmark::kMillisecond)->UseRealTime();

void AntiShakeBlur(benchmark::State& state)
{
    ImageBGRA16& src = const_cast<ImageBGRA16&>(Picture());
    ScopedImage<ImageBGRA16> dst;
    for (auto _ : state) {
        CAntiShakeBlur deblur;
        deblur.SetImages(&src, dst.get(), nullptr);
        if (!deblur.Run()) state.SkipWithError("shake deblur failed");
        benchmark::DoNotOptimize(dst->data);
    }
    state.SetItemsProcessed(state.iterations() * src.pixelCount);
}
BENCHMARK(AntiShakeBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

// One 256 block through the cosine transform and back (what descreen does
// per block and channel, less the damping), on one thread.
void Dct2DRoundTrip256(benchmark::State& state)
{
    FrequencyBuffer block;
    AllocFrequencyBuffer(block, 8);
    for (int i = 0; i < 256 * 256; ++i) block.data[i] = (i * 37) % 255;
    for (auto _ : state) {
        FrequencyBufferDct2D(block, 1);
        FrequencyBufferDct2D(block, 0);
        benchmark::DoNotOptimize(block.data);
    }
    FreeFrequencyBuffer(block);
}
BENCHMARK(Dct2DRoundTrip256)->Unit(benchmark::kMicrosecond);

// One 128 block through the Fourier transform and back (the shake deblur's
// per-block work), on one thread.
void Fft2DRoundTrip128(benchmark::State& state)
{
    FrequencyBuffer block;
    AllocFrequencyBuffer(block, 7);
    for (int i = 0; i < 128 * 128; ++i) block.data[i] = (i * 37) % 255;
    std::vector<ComplexValue> spectrum(128 * 128);
    for (auto _ : state) {
        FrequencyBufferFft2D(block, spectrum.data());
        FrequencyBufferInverseFft2D(block, spectrum.data());
        benchmark::DoNotOptimize(block.data);
    }
    FreeFrequencyBuffer(block);
}
BENCHMARK(Fft2DRoundTrip128)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithAlgorithmThread(argc, argv);
}
