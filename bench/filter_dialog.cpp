// A filter dialog's own work per run on a 6000 x 4000 layer, apart from the
// algorithm: the hand-over to the algorithm thread and back, the blend with
// the before image at an opacity, the selection mask, and the copy of the
// layer that opening the dialog and Apply make.
#include "algorithms/Algorithm.h"
#include "app/FilterBlend.h"
#include "core/BlendModes.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

void Fill(ImageBGRA16& image, uint32_t seed)
{
    if (!CreateImageBGRA16(image, kWidth, kHeight)) return;
    Pixel16* p = image.Pixels();
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        const auto v = static_cast<uint16_t>((i + seed) * 2654435761u >> 16);
        p[i] = Pixel16{v, static_cast<uint16_t>(v ^ 0x5555), static_cast<uint16_t>(v * 3), 65535};
    }
}

// A selection with every kind of value: inside, outside and soft edges.
void FillSelection(Gray8& mask)
{
    if (!CreateGray8(mask, kWidth, kHeight)) return;
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = mask.Row(y);
        for (int32_t x = 0; x < kWidth; ++x) row[x] = static_cast<uint8_t>(x < 2000 ? 0 : x < 2255 ? x - 2000 : 255);
    }
}

struct Images {
    Images()
    {
        Fill(before, 1);
        Fill(result, 7);
        Fill(live, 7);
        FillSelection(mask);
    }
    ~Images()
    {
        FreeImageBuffer(before);
        FreeImageBuffer(result);
        FreeImageBuffer(live);
        FreeGray8(mask);
    }
    // The algorithm's output lands in the layer again before each pass.
    void Reset() { std::memcpy(live.data, result.data, static_cast<size_t>(live.byteSize)); }
    ImageBGRA16 before{}, result{}, live{};
    Gray8 mask{};
};

Images& Shared()
{
    static Images images;
    return images;
}

// Blend at an opacity and mask by the selection: what follows every run.
void BM_BlendAndMask(benchmark::State& state, uint8_t mode)
{
    UseHelpThreads(state, state.range(0));
    Images& im = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        im.Reset();
        state.ResumeTiming();
        FinishResultPixels(im.live, im.before, mode, 60, &im.mask, 0, 0);
        benchmark::DoNotOptimize(im.live.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

// The copy of the layer into the before image (opening, Apply): a plain
// copy of 192 MB, also the yardstick of the passes above on a loaded machine.
void BM_BeforeCopy(benchmark::State& state)
{
    Images& im = Shared();
    ImageBGRA16 copy{};
    CopyImageBGRA16(copy, &im.live);  // the block exists before timing starts
    for (auto _ : state) {
        CopyImageBGRA16(copy, &im.live);
        benchmark::DoNotOptimize(copy.data);
    }
    FreeImageBuffer(copy);
}

class CNothing : public CAlgorithm {
public:
    int Run() override { return 1; }
};

// The hand-over of a run and the thread's return to idle.
void BM_HandOver(benchmark::State& state)
{
    CAlgorithmThread::Get().Start(0);
    CNothing nothing;
    Images& im = Shared();
    for (auto _ : state) {
        RunAlgorithmAsync(&nothing, &im.before, &im.live, nullptr, 0);
        CAlgorithmThread::Get().WaitUntilIdle();
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_BlendAndMask, normal, uint8_t{kBlendNormal})
    ->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_BlendAndMask, softlight, uint8_t{kBlendSoftLight})
    ->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BeforeCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HandOver)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunBenchmarksWithAlgorithmThread(argc, argv);
}
