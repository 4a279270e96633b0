// A brush stroke on a 6000 x 4000 photo in an edit page shown full-HD at fit
// zoom, through the free paint tool as the pointer drives it:
//   PaintStrokeMove/<size>/<zoom %, 0 fit>   one pointer move of the held button (the stroke
//                             plane, the layer pixels of the touched
//                             rectangle), the view's recomposition and
//                             its next frame
// A pointer move has one frame (50 ms). The move covers 24 view pixels,
// about 90 photo pixels at fit zoom: a quick stroke.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "BenchUi.h"
#include "core/BVDoc.h"
#include "editor/EditPage.h"
#include "editor/EditView.h"
#include "editor/FreePaintTool.h"
#include "platform/Utf.h"

namespace {

constexpr int32_t kDocWidth = 6000, kDocHeight = 4000;

struct StrokeFixture {
    StrokeFixture() : page(u"photo.jpg")
    {
        ScopedImage<ImageBGRA16> image;
        CreateImageBGRA16(*image, kDocWidth, kDocHeight);
        uint32_t seed = 5;
        for (int32_t y = 0; y < kDocHeight; ++y) {
            Pixel16* row = image->Row(y);
            for (int32_t x = 0; x < kDocWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = Pixel16{static_cast<uint16_t>(x * 10), static_cast<uint16_t>(y * 15),
                                 static_cast<uint16_t>(seed >> 16), 0xFFFF};
            }
        }
        page.m_doc.AddLayerFromImage(*image, u"photo", -1);
        page.Create(nullptr, nullptr, 1000, 0, 0, 1920, 1080, 1);
        page.View().ZoomToFit();
        CreateImageBGRA8(*frame, 24, 24);
        tool.Init(16, frame.get(), u"paint");
        page.SetActiveTool(&tool);
    }
    ~StrokeFixture()
    {
        page.SetActiveTool(nullptr);
        page.Release(1);
    }
    CSEditPage page;
    ScopedImage<ImageBGRA8> frame;
    CFreePaintTool tool;
};

void BM_PaintStrokeMove(benchmark::State& state)
{
    StrokeFixture f;
    if (state.range(1) > 0) f.page.View().SetZoomKeepCentre(static_cast<double>(state.range(1)) / 100);
    f.tool.m_brush.size = static_cast<int32_t>(state.range(0));
    f.tool.m_brush.softness = 50;
    f.tool.m_brush.opacity = 100;
    BuildBrushMask(f.tool.m_brush);
    const SpriteRect seen = f.page.View().VisibleRect();
    const int32_t midY = (seen.top + seen.bottom) / 2;
    const SpritePoint a = ToolImageToView(f.tool, seen.left + 300, midY);
    const SpritePoint b = ToolImageToView(f.tool, seen.right - 300, midY);
    f.tool.OnMouseMove(0, a.x - 1, a.y, a.x, a.y);
    f.tool.OnButtonDown(1, a.x, a.y, 0);
    f.page.View().Draw(1);
    int32_t x = a.x, step = 24, moves = 0;
    for (auto _ : state) {
        if (x + step > b.x || x + step < a.x) step = -step;
        f.tool.OnMouseMove(1, x, a.y, x + step, a.y);
        x += step;
        // What the view does on the tool's change notice: recompose, draw.
        f.page.View().RenderImage();
        f.page.View().Draw(1);
        ++moves;
    }
    f.tool.OnButtonUp(1, x, a.y, 0);
    state.counters["zoom"] = f.page.View().Zoom();
    state.counters["moves"] = moves;
}
BENCHMARK(BM_PaintStrokeMove)->Args({100, 0})->Args({200, 0})->Args({500, 0})->Args({200, 100})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/brevant-bench-paint-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    ::setenv("BREVANT_TMP", (folder + "/tmp").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    return RunBenchmarksWithUi(argc, argv);
}
