// One pointer move of a mask brush stroke on a 24-megapixel matting result:
// the brush stamped along the move into the stroke plane and the tool's
// pixels recomputed, for the paint tool, the re-matte tool with six samples
// of each kind (36 pairs per new pixel), and the feather tool (which mixes
// over the whole stroke rectangle; its stroke starts again every 40 moves).
// Also the press that starts a stroke. The moves walk a zigzag over the image, 20 pixels each, with a 100-pixel
// brush (softness 50, opacity 100).
#include "BenchSupport.h"
#include "matting/MaskFeatherTool.h"
#include "matting/MaskFreePaint.h"
#include "matting/MaskReMatte.h"
#include "matting/MaskWorkData.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr int32_t kStep = 20;

MaskWorkData& Work()
{
    static MaskWorkData* work = [] {
        auto* w = new MaskWorkData;
        CreateImageBGRA16(w->m_source, kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y) {
            Pixel16* row = w->m_source.Row(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                const auto t = static_cast<uint16_t>(x * 65535 / kWidth);
                row[x] = Pixel16{static_cast<uint16_t>(65535 - t), 20000, t, 65535};
            }
        }
        CopyImageBGRA16(w->m_result, &w->m_source);
        return w;
    }();
    return *work;
}

// The point of move k on a zigzag inside the image.
MaskPoint Walk(int64_t k)
{
    const int64_t perRow = (kWidth - 400) / kStep;
    const int64_t row = (k / perRow) % ((kHeight - 400) / 150);
    const int64_t col = k % perRow;
    const int64_t x = row % 2 == 0 ? 200 + col * kStep : kWidth - 200 - col * kStep;
    return MaskPoint{static_cast<int32_t>(x), static_cast<int32_t>(200 + row * 150)};
}

void Stroke(benchmark::State& state, CMaskPaintTool& tool, int64_t restartEvery)
{
    tool.m_work = &Work();
    // The base's activation: settings, brush and stroke plane (the re-matte
    // tool's full mask is made by the caller, as the page would).
    if (!tool.CMaskPaintTool::Activate()) {
        state.SkipWithError("no stroke plane");
        return;
    }
    tool.m_brush.size = 100;
    tool.m_brush.softness = 50;
    tool.m_brush.opacity = 100;
    BuildBrushMask(tool.m_brush);
    int64_t k = 0;
    MaskPoint last = Walk(0);
    for (auto _ : state) {
        if (restartEvery > 0 && k % restartEvery == 0) {
            state.PauseTiming();
            if (tool.Stroking()) tool.EndStroke();
            if (!tool.BeginStroke()) state.SkipWithError("no start copy");
            last = Walk(k);
            state.ResumeTiming();
        }
        const MaskPoint next = Walk(++k);
        tool.StrokeTo(last, next);
        last = next;
        benchmark::ClobberMemory();
    }
    if (tool.Stroking()) tool.EndStroke();
    state.counters["brush_side"] = tool.m_brush.mask->width;
}

void BM_MaskPaintMove(benchmark::State& state)
{
    CMaskFreePaint tool;
    Stroke(state, tool, 400);
}

void BM_MaskReMatteMove(benchmark::State& state)
{
    CMaskReMatte tool;
    tool.m_work = &Work();
    CreateGray8(*tool.m_fullMask, kWidth, kHeight);
    std::fill_n(tool.m_fullMask->data, tool.m_fullMask->byteSize, uint8_t{255});
    for (int i = 0; i < kReMatteMaxSwatches; ++i) {
        const auto v = static_cast<uint16_t>(i * 10000);
        tool.m_fore.push_back(Pixel16{v, 20000, static_cast<uint16_t>(65535 - v), 65535});
        tool.m_back.push_back(Pixel16{static_cast<uint16_t>(65535 - v), 20000, v, 65535});
    }
    Stroke(state, tool, 400);
}

void BM_MaskFeatherMove(benchmark::State& state)
{
    CMaskFeatherTool tool;
    Stroke(state, tool, 40);
}

// The press: the stroke-start copy of the result and the plane cleared
// where the last stroke reached.
void BM_MaskStrokeStart(benchmark::State& state)
{
    CMaskFreePaint tool;
    tool.m_work = &Work();
    if (!tool.CMaskPaintTool::Activate()) {
        state.SkipWithError("no stroke plane");
        return;
    }
    for (auto _ : state) {
        if (!tool.BeginStroke()) state.SkipWithError("no start copy");
        tool.StrokeTo(Walk(0), Walk(1));
        tool.EndStroke();
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_MaskStrokeStart)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MaskPaintMove)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_MaskReMatteMove)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_MaskFeatherMove)->Unit(benchmark::kMillisecond)->Iterations(300);

int main(int argc, char** argv)
{
    return RunBenchmarksWithAlgorithmThread(argc, argv);
}
