// 8-bit sRGB <-> working-space conversion of a 24-megapixel photo, split by
// rows over the processors.
#include "core/ColorConvert.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// Owns three buffers of equal size, allocated once and shared by the benchmarks, so no allocation
// of them is timed.
struct Photo {
    ImageBGRA8 eight{};
    ImageBGRA16 working{};
    ImageBGRA8 back{};
    Photo()
    {
        CreateImageBGRA8(eight, kWidth, kHeight);
        CreateImageBGRA16(working, kWidth, kHeight);
        CreateImageBGRA8(back, kWidth, kHeight);
        std::mt19937 random(1);
        auto* bytes = reinterpret_cast<uint32_t*>(eight.data);
        // Each 32-bit random value fills one whole pixel, alpha included; the fixed seed repeats
        // the same photo in every run.
        for (int64_t i = 0; i < eight.pixelCount; ++i) bytes[i] = static_cast<uint32_t>(random());
        // Fills the working image up front, so BM_ToBGRA8 has valid input even when a filter runs
        // it alone.
        ConvertImageFromSrgb(working, eight);
    }
    ~Photo()
    {
        FreeImageBuffer(eight);
        FreeImageBuffer(working);
        FreeImageBuffer(back);
    }
};

Photo& SharedPhoto()
{
    static Photo photo;
    return photo;
}

void SetCounters(benchmark::State& state, int64_t bytesPerPixel)
{
    // Only the 8-bit side is counted: 6000 * 4000 * 4 = 96 MB per iteration.
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * bytesPerPixel);
}

void BM_FromSrgb(benchmark::State& state)
{
    Photo& photo = SharedPhoto();
    for (auto _ : state) {
        ConvertImageFromSrgb(photo.working, photo.eight);
        // Makes the compiler treat the written pixels as observed, so the stores cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    SetCounters(state, 4);  // MB/s of 8-bit input
}

void BM_ToBGRA8(benchmark::State& state)
{
    Photo& photo = SharedPhoto();
    for (auto _ : state) {
        ConvertImageToBGRA8(photo.working, photo.back);
        benchmark::ClobberMemory();
    }
    SetCounters(state, 4);  // MB/s of 8-bit output
}

void BM_RoundTrip(benchmark::State& state)
{
    Photo& photo = SharedPhoto();
    for (auto _ : state) {
        ConvertImageFromSrgb(photo.working, photo.eight);
        ConvertImageToBGRA8(photo.working, photo.back);
        benchmark::ClobberMemory();
    }
    // The 96 MB count once although two conversions run: if each took 10 ms, this would show half
    // the rate of either alone.
    SetCounters(state, 4);
}

void BM_ToBGRA8Dithered(benchmark::State& state)
{
    Photo& photo = SharedPhoto();
    for (auto _ : state) {
        // The destination comes first here, while ConvertImageToBGRA8 takes the source first.
        ConvertImageToBGRA8Dithered(photo.back, photo.working);
        benchmark::ClobberMemory();
    }
    SetCounters(state, 4);
}

}  // namespace

BENCHMARK(BM_FromSrgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToBGRA8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToBGRA8Dithered)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
