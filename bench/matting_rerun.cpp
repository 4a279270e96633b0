// One rerun of the chroma-key page as the page does it after a setting
// changed: the chroma key on the page's source copy, then the mask-level
// curve (thumbnail, histograms, table over the alpha) and the mask history's
// restart from the new result (a whole snapshot into the swap file).
// Arguments: width, height.
#include "BenchSupport.h"
#include "BenchUi.h"
#include "core/ColorConvert.h"
#include "matting/BlueMaskParamPage.h"
#include "matting/Chromakey.h"
#include "matting/MaskHistory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void MakePhoto(ImageBGRA16& image, int32_t width, int32_t height)
{
    CreateImageBGRA16(image, width, height);
    const Pixel16 back = ConvertPixelFromSrgb(Pixel8{200, 40, 20, 255});
    const Pixel16 skin = ConvertPixelFromSrgb(Pixel8{140, 170, 220, 255});
    const double cx = width * 0.5, cy = height * 0.45, radius = std::min(width, height) * 0.3;
    for (int32_t y = 0; y < height; ++y) {
        Pixel16* row = image.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            const double c = std::clamp((radius - std::hypot(x + 0.5 - cx, y + 0.5 - cy)) / 4.0 + 0.5, 0.0, 1.0);
            auto mix = [c](uint16_t f, uint16_t b) { return static_cast<uint16_t>(c * f + (1 - c) * b); };
            row[x] = Pixel16{mix(skin.b, back.b), mix(skin.g, back.g), mix(skin.r, back.r), 65535};
        }
    }
}

void BM_MattingRerun(benchmark::State& state)
{
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    MaskWorkData work;
    MakePhoto(work.m_source, width, height);
    CopyImageBGRA16(work.m_result, &work.m_source);
    MaskHistory history;
    if (!CreateMaskHistory(history, &work)) {
        state.SkipWithError("no swap file");
        return;
    }
    ChromakeyParams params;
    CBlueMaskParamPage levels;
    InitRedKeyRerun(params, levels);
    CChromakey key;
    key.SetImages(&work.m_source, &work.m_result, &params);
    for (auto _ : state) {
        if (key.Run() != 1) state.SkipWithError("run failed");
        levels.ApplyMaskLevelCurve(work.m_result);
        if (!AddMaskHistory(history, kMaskReset, nullptr)) state.SkipWithError("no snapshot");
        benchmark::ClobberMemory();
    }
    FreeMaskHistory(history);
    state.counters["megapixels"] = static_cast<double>(work.m_source.pixelCount) / 1e6;
}

}  // namespace

BENCHMARK(BM_MattingRerun)
    ->ArgNames({"w", "h"})
    ->Args({1732, 1155})
    ->Args({6000, 4000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

int main(int argc, char** argv)
{
    return RunBenchmarksWithAlgorithmThread(argc, argv);
}
