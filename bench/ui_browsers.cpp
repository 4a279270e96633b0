// Browsing speed: a 20,000-item thumbnail list laid out and scrolled (only
// cells on screen are scaled and drawn), and pan and zoom of a 6000 x 4000
// picture in a full-HD picture view (one frame each; the budget is 50 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "BenchUi.h"
#include "core/PixelBuffers.h"
#include "platform/Utf.h"
#include "ui/ListSprite.h"
#include "ui/PictureView.h"

namespace {

// Casting to uint8_t wraps each channel every 256 pixels, so x = 300, y = 5 gives 44, 5 and 41
// (300 ^ 5 = 297); the fourth byte stays 255.
void Fill(ImageBGRA8& img)
{
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x)
            img.Row(y)[x] = Pixel8{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y), 255};
}

struct ListFixture {
    ListFixture()
    {
        ScopedImage<ImageBGRA8> img;
        CreateImageBGRA8(*img, 320, 240);
        Fill(*img);
        list.Create(nullptr, nullptr, 1, 0, 0, 1200, 900, 1);
        for (int i = 0; i < 20000; ++i) list.AddItem(u"IMG_" + platform::ToUtf16(std::to_string(i)) + u".jpg", &*img);
        list.m_itemMotion = 0;
        list.SetRect(0, 0, 1200, 900);
    }
    ~ListFixture() { list.Release(1); }
    CListSprite list;
};

void BM_ListLayout20000(benchmark::State& state)
{
    ListFixture f;
    int mode = 0;
    for (auto _ : state) {
        // Modes cycle through 2, 3 and 4, so two calls in a row never ask for the same one.
        f.list.SetViewMode(2 + (mode++ % 3));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ListLayout20000)->Unit(benchmark::kMillisecond);

void BM_ListScrollFrame20000(benchmark::State& state)
{
    ListFixture f;
    // The first frame is drawn before the timed loop and uses tick 1, which is why tick starts at
    // 2.
    f.list.Draw(1);
    int32_t y = 0;
    uint32_t tick = 2;
    for (auto _ : state) {
        // The modulo keeps a full 900-pixel page below y and needs content taller than 900, or the
        // divisor would reach zero. With a content height of 10000, 8970 + 390 wraps to 260.
        y = (y + 390) % (f.list.m_contentHeight - 900);
        f.list.m_scrollY = y;
        // The scroll position is written straight into the field, so the list is marked dirty by
        // hand before drawing.
        f.list.MarkDirty();
        f.list.Draw(tick++);
    }
}
BENCHMARK(BM_ListScrollFrame20000)->Unit(benchmark::kMillisecond);

struct PictureFixture {
    PictureFixture()
    {
        CreateImageBGRA8(*picture, 6000, 4000);
        Fill(*picture);
        view.Create(nullptr, nullptr, 1, 0, 0, 1920, 1080, 1);
        view.SetRect(0, 0, 1920, 1080);
        view.SetImage(&*picture, u"large");
        view.Draw(1);
    }
    ~PictureFixture() { view.Release(0); }
    // Declared before the view, which is given a pointer to it, so that it is destroyed after the
    // view.
    ScopedImage<ImageBGRA8> picture;
    CSPicView view;
};

void BM_PictureFitFrame24MP(benchmark::State& state)
{
    PictureFixture f;
    for (auto _ : state) {
        f.view.SetOrigin(0, 0);
        f.view.Draw(2);
    }
}
BENCHMARK(BM_PictureFitFrame24MP)->Unit(benchmark::kMillisecond);

void BM_PicturePanFrame24MP(benchmark::State& state)
{
    PictureFixture f;
    // The argument is a percentage; dividing by 100.0 keeps the fraction, so 25 becomes 0.25
    // instead of 0.
    f.view.SetZoom(state.range(0) / 100.0);
    int32_t x = 0;
    for (auto _ : state) {
        // 97 shares no factor with 3000, so x takes 3000 different values before repeating; 2910
        // is followed by 7.
        x = (x + 97) % 3000;
        f.view.SetOrigin(x, x / 2);
        f.view.Draw(2);
    }
}
BENCHMARK(BM_PicturePanFrame24MP)->Arg(25)->Arg(50)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_PictureZoomStepFrame24MP(benchmark::State& state)
{
    PictureFixture f;
    bool in = true;
    for (auto _ : state) {
        // The direction flips only at the ends, so the zoom sweeps up and down and the average
        // covers steps both ways.
        if (f.view.m_zoom >= 4) in = false;
        if (f.view.m_zoom <= 0.25) in = true;
        f.view.StepZoom(in, 3000, 2000);
        f.view.Draw(2);
    }
}
BENCHMARK(BM_PictureZoomStepFrame24MP)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksWithUi(argc, argv); }
