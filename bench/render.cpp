// A full recomposition of the render window: every tile composed from the
// sprites and copied to the device frame, at display scale 1 and 2. A frame
// has 50 ms; a full redraw happens on resize, activation and every 200th frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/HeadlessWindow.h"
#include "ui/RenderWindow.h"

namespace {

class CBenchWindow : public CRenderWindow {
public:
    using CRenderWindow::CRenderWindow;
    int32_t LoadResources() override { return 1; }
    // Only the benchmark's own sprites are composed.
    int32_t CreateMemberSprites() override { return 1; }
};

void FillSurface(CSprite& s, uint8_t alpha, uint8_t seed)
{
    for (int32_t y = 0; y < s.m_surface.height; ++y) {
        Pixel8* row = s.m_surface.Row(y);
        for (int32_t x = 0; x < s.m_surface.width; ++x) {
            row[x] = Pixel8{static_cast<uint8_t>(x + seed), static_cast<uint8_t>(y), seed, alpha};
        }
    }
}

// clientW x clientH device pixels at the given scale: an opaque page under
// a dozen half-transparent panels with children.
void FullRecomposition(benchmark::State& state, int32_t clientW, int32_t clientH, double scale)
{
    platform::SetScaleOverride(scale);
    platform::CHeadlessWindow host;
    host.SetUsableBounds(platform::WinRect{0, 0, clientW, clientH});
    host.Create(u"bench", clientW, clientH);
    auto window = std::make_unique<CBenchWindow>(host);
    if (!window->Create(false)) {
        state.SkipWithError("window");
        return;
    }
    host.PumpPending();
    window->RenderFrame(1);
    const int32_t lw = window->LogicalWidth(), lh = window->LogicalHeight();
    std::vector<std::unique_ptr<CMessageSprite>> sprites;
    auto add = [&](CSprite* parent, int32_t l, int32_t t, int32_t w, int32_t h, uint8_t alpha, int32_t layer) {
        auto s = std::make_unique<CMessageSprite>();
        s->Create(window.get(), parent, 0, l, t, l + w, t + h, layer);
        FillSurface(*s, alpha, static_cast<uint8_t>(sprites.size() * 37));
        if (parent) parent->AddChild(s.get());
        else window->AddTopLevelSprite(s.get());
        CSprite* raw = s.get();
        sprites.push_back(std::move(s));
        return raw;
    };
    add(nullptr, 0, 0, lw, lh, 255, 0);
    for (int i = 0; i < 12; ++i) {
        CSprite* panel = add(nullptr, (i % 4) * lw / 4, (i / 4) * lh / 3, lw / 4, lh / 3, 160, 2);
        panel->m_opacity = 200;
        add(panel, 10, 10, lw / 8, lh / 8, 255, 0);
    }
    uint32_t tick = 2;
    for (auto _ : state) {
        window->MarkAllDirty();
        window->RenderFrame(tick++);
    }
    state.counters["logical_px"] = static_cast<double>(lw) * lh;
    sprites.clear();
    window.reset();
    platform::SetScaleOverride(0);
}

}  // namespace

BENCHMARK_CAPTURE(FullRecomposition, s1_1920x1080, 1920, 1080, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullRecomposition, s2_1920x1080, 1920, 1080, 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullRecomposition, s1_5_1920x1080, 1920, 1080, 1.5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullRecomposition, s2_3840x2160, 3840, 2160, 2.0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
