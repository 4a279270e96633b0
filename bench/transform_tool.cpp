// The transform and crop tools on a 6000 x 4000 document in a full-HD view
// at the fitting zoom:
// - one preview frame of the transform tool (the frame's corner moved, the
//   coarse render and the layer's new pixels), one frame has 50 ms;
// - the final render of the same frame turned into a perspective (step 1),
//   against OpenCV's warpPerspective (16-bit BGRA, bilinear) of the same
//   size timed by python3-opencv in the same run;
// - the crop tool's nearest-allowed-position search on a fast diagonal drag
//   of a turned frame into the document's corner, against the plain walk
//   over every candidate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "BenchSupport.h"
#include "algorithms/ShapeTransform.h"
#include "core/BVDoc.h"
#include "editor/CropTool.h"
#include "editor/EditView.h"
#include "editor/TransTool.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

void Fill(ImageBGRA16& image, uint32_t seed)
{
    for (int32_t y = 0; y < image.height; ++y) {
        Pixel16* row = image.Row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = Pixel16{static_cast<uint16_t>(x * 10), static_cast<uint16_t>(y * 15),
                             static_cast<uint16_t>(seed >> 16), 0xFFFF};
        }
    }
}

// A photo with an upper layer of its full size, in a full-HD view.
struct Fixture {
    explicit Fixture(int layers)
    {
        ScopedImage<ImageBGRA16> image;
        CreateImageBGRA16(*image, kWidth, kHeight);
        Fill(*image, 1);
        for (int i = 0; i < layers; ++i) doc.AddLayerFromImage(*image, u"layer", -1);
        view.Create(nullptr, nullptr, 1, 0, 0, 100, 100, 1);
        view.SetDocument(&doc);
        view.SetRect(0, 0, 1920, 1080);
        view.ZoomToFit();
    }
    ~Fixture() { view.Release(1); }
    CBVDoc doc;
    CSEditView view;
};

void TransformPreviewFrame(benchmark::State& state)
{
    Fixture f(2);
    CTransTool tool;
    tool.m_view = &f.view;
    if (!tool.Activate()) {
        state.SkipWithError("the tool did not start");
        return;
    }
    tool.SetMode(kTransModeKeepShape);
    // The first drag event makes the tool's preview buffer (and touches its
    // pages); the events timed are the ones after it, as while dragging.
    const auto firstStart = std::chrono::steady_clock::now();
    tool.SetCropFrame(0, 0, tool.m_corners[kCropTopLeft], CropPoint{kWidth - 390, kHeight - 290}, tool.m_angle);
    tool.OnFrameChanged();
    state.counters["first_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - firstStart).count();
    int32_t i = 0;
    for (auto _ : state) {
        // The bottom-right corner a few pixels further each pointer move.
        const CropPoint corner{kWidth - 400 + (i % 7) * 5, kHeight - 300 + (i % 5) * 5};
        ++i;
        tool.SetCropFrame(0, 0, tool.m_corners[kCropTopLeft], corner, tool.m_angle);
        tool.OnFrameChanged();
    }
    state.counters["step"] = tool.m_params.step;
    state.counters["zoom"] = f.view.Zoom();
    tool.RestoreLayer();
    tool.m_view = nullptr;
}
BENCHMARK(TransformPreviewFrame)->Name("TransformPreviewFrame_6000x4000")->Unit(benchmark::kMillisecond)->UseRealTime();

// The corners of a frame pulled into a perspective: the top edge narrowed.
ShapeTransformParams PerspectiveFrame()
{
    ShapeTransformParams p{};
    p.size = sizeof(p);
    p.ax = 600, p.ay = 0;
    p.bx = kWidth - 601, p.by = 0;
    p.cx = 0, p.cy = kHeight - 1;
    p.dx = kWidth - 1, p.dy = kHeight - 1;
    p.width = kWidth;
    p.height = kHeight;
    p.step = 1;
    return p;
}

void TransformFinalRender(benchmark::State& state)
{
    ScopedImage<ImageBGRA16> source, result;
    CreateImageBGRA16(*source, kWidth, kHeight);
    Fill(*source, 2);
    const ShapeTransformParams p = PerspectiveFrame();
    CShapeTransform transform;
    for (auto _ : state) benchmark::DoNotOptimize(transform.Transform(&p, *result, *source));
}
BENCHMARK(TransformFinalRender)->Name("TransformFinalRender_6000x4000")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The same source corners to the same destination corners through
// OpenCV's warpPerspective, 16-bit, four channels, bilinear.
void OpenCvWarpPerspective(benchmark::State& state)
{
    const char* script =
        "/usr/bin/python3 -c \""
        "import time, numpy as np, cv2\n"
        "rng = np.random.default_rng(1)\n"
        "img = rng.integers(0, 65535, (4000, 6000, 4), dtype=np.uint16)\n"
        "src = np.float32([[0, 0], [6000, 0], [0, 4000], [6000, 4000]])\n"
        "dst = np.float32([[600, 0], [5399, 0], [0, 3999], [5999, 3999]])\n"
        "m = cv2.getPerspectiveTransform(src, dst)\n"
        "best = 1e9\n"
        "for i in range(2):\n"
        "    t = time.perf_counter(); cv2.warpPerspective(img, m, (6000, 4000), flags=cv2.INTER_LINEAR)\n"
        "    best = min(best, time.perf_counter() - t)\n"
        "print(best)\" 2>/dev/null";
    for (auto _ : state) {
        FILE* pipe = popen(script, "r");
        double seconds = -1;
        if (pipe) {
            if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
            pclose(pipe);
        }
        if (seconds < 0) {
            state.SkipWithError("python3-opencv is not available");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(OpenCvWarpPerspective)
    ->Name("Reference/OpenCV_warpPerspective_6000x4000")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// A turned frame's inside dragged 600 document pixels a pointer move
// towards the document's top-left corner, where the frame stops at the
// border: state.range(0) 1 the bounded search, 0 the plain walk.
void CropFastDiagonalDrag(benchmark::State& state)
{
    static Fixture* f = new Fixture(1);
    CCropTool tool;
    tool.m_view = &f->view;
    tool.shiftDown = [] { return false; };
    const bool bounded = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        tool.Activate();
        tool.m_hotRegion = kCropNewFrame;
        tool.SetCropFrame(0, 0, {2000, 1500}, {4000, 2500}, 0.0);
        tool.m_framePresent = 1;
        tool.m_hotRegion = kCropOutside;
        tool.m_pressPoint = {5000, 2000};
        tool.m_pressAngle = 0.0;
        tool.DragHandle({5000, 2300});  // turned by about 0.3
        tool.m_angle = 0.29;
        tool.m_hotRegion = kCropInside;
        tool.m_pressPoint = {3000, 2000};
        std::copy(tool.m_corners, tool.m_corners + 4, tool.m_pressCorners);
        tool.m_pressRect[0] = tool.m_corners[kCropTopLeft].x;
        tool.m_pressRect[1] = tool.m_corners[kCropTopLeft].y;
        tool.m_pressRect[2] = tool.m_corners[kCropBottomRight].x;
        tool.m_pressRect[3] = tool.m_corners[kCropBottomRight].y;
        tool.m_lastSearchHandle = -1;
        state.ResumeTiming();
        CropPoint previous{3000, 2000};
        for (int step = 1; step <= 5; ++step) {
            const CropPoint next{3000 - 600 * step, 2000 - 400 * step};
            if (bounded) {
                tool.SearchNearest(previous, next);
            } else {
                tool.SearchNearestByWalk(previous, next);
            }
            previous = next;
        }
        benchmark::DoNotOptimize(tool.m_corners[0]);
    }
    state.counters["left"] = tool.m_corners[kCropTopLeft].x;
    tool.m_view = nullptr;
}
BENCHMARK(CropFastDiagonalDrag)->Name("CropFastDiagonalDrag_5moves/bounded")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CropFastDiagonalDrag)->Name("CropFastDiagonalDrag_5moves/walk")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksWithAlgorithmThread(argc, argv); }
