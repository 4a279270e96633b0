// Clipboard translations of a 6000 x 4000 photo-like image: the bitmap block
// to the PNG another program reads (fast compression at this size) and back,
// and to a BMP file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/ClipboardTranslate.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// A bottom-up 32-bit bitmap block: smooth gradients with a little noise, opaque.
const std::vector<uint8_t>& PhotoDib()
{
    static const std::vector<uint8_t> dib = [] {
        std::vector<uint8_t> d = platform::NewDibBlock32(kWidth, kHeight);
        uint32_t seed = 12345;
        uint8_t* p = d.data() + 40;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x, p += 4) {
                seed = seed * 1664525u + 1013904223u;
                const uint32_t base = static_cast<uint32_t>((x * 7 + y * 5) % 230);
                const uint32_t noise = seed >> 29;
                p[0] = static_cast<uint8_t>(base + noise);
                p[1] = static_cast<uint8_t>(230 - base + noise);
                p[2] = static_cast<uint8_t>((base * 3) % 230 + noise);
                p[3] = 255;
            }
        }
        return d;
    }();
    return dib;
}

void BM_DibToPng(benchmark::State& state)
{
    std::vector<uint8_t> png;
    for (auto _ : state) {
        platform::DibToPng(PhotoDib(), png);
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_MB"] = static_cast<double>(png.size()) / 1e6;
}
BENCHMARK(BM_DibToPng)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PngToDib(benchmark::State& state)
{
    std::vector<uint8_t> png;
    platform::DibToPng(PhotoDib(), png);
    std::vector<uint8_t> dib;
    for (auto _ : state) {
        platform::PngToDib(png, dib);
        benchmark::DoNotOptimize(dib.data());
    }
}
BENCHMARK(BM_PngToDib)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DibToBmpFile(benchmark::State& state)
{
    std::vector<uint8_t> bmp;
    for (auto _ : state) {
        platform::DibToBmpFile(PhotoDib(), bmp);
        benchmark::DoNotOptimize(bmp.data());
    }
}
BENCHMARK(BM_DibToBmpFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
