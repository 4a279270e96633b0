// Tab page switch: one frame of the cube transition over the page area of a
// full-HD main window (the render thread draws six of them, one every 50 ms).
#include <benchmark/benchmark.h>

#include "core/PixelBuffers.h"
#include "ui/TabSwitchAnimation.h"

namespace {

void Fill(ImageBGRA8& img, uint8_t seed)
{
    for (int64_t i = 0; i < img.byteSize; ++i) img.data[i] = static_cast<uint8_t>(i * 31 + seed);
}

void BM_CubeSwitchFrameFullHd(benchmark::State& state)
{
    // The main frame fills 1920 x 1080; its page area is 20 narrower and 44 lower.
    const int32_t w = 1900, h = 1036;
    ScopedImage<ImageBGRA8> surface, first, second;
    CreateImageBGRA8(*surface, 1920, 1080);
    CreateImageBGRA8(*first, w, h);
    CreateImageBGRA8(*second, w, h);
    Fill(*first, 1);
    Fill(*second, 2);
    const platform::WinRect area{10, 34, 10 + w, 34 + h};
    const int32_t progress = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        DrawCubeSwitchFrame(*surface, *first, *second, area, progress, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_CubeSwitchFrameFullHd)->Arg(64)->Arg(160)->Arg(224)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
