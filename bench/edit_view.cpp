// The edit page's speed on big photos. Composition is bounded by the view,
// not the photo: a zoom step, a scroll step and a full redraw of a full-HD
// view over a 6000 x 4000 three-layer document (one frame has 50 ms).
// Opening a 24 MP JPEG into an edit page up to its first frame, against
// `djpeg` of the same file in the same run. A tab switch of a 24 MP
// one-layer document (swap-out, swap-in) against a plain write and read of
// the same bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchUi.h"
#include "BenchSupport.h"
#include "core/BVDoc.h"
#include "core/JpegCodec.h"
#include "editor/EditPage.h"
#include "editor/EditView.h"
#include "platform/Utf.h"

namespace {

constexpr int32_t kDocWidth = 6000, kDocHeight = 4000;

void FillLayer(ImageBGRA16& image, uint16_t alpha, uint32_t seed)
{
    for (int32_t y = 0; y < image.height; ++y) {
        Pixel16* row = image.Row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = Pixel16{static_cast<uint16_t>(x * 10), static_cast<uint16_t>(y * 15),
                             static_cast<uint16_t>(seed >> 16), alpha};
        }
    }
}

// A full-HD edit view (picture area 1920 x 1040) over a three-layer document.
struct ViewFixture {
    ViewFixture()
    {
        ScopedImage<ImageBGRA16> image;
        CreateImageBGRA16(*image, kDocWidth, kDocHeight);
        FillLayer(*image, 0xFFFF, 1);
        doc.AddLayerFromImage(*image, u"bottom", -1);
        FillLayer(*image, 0x8000, 2);
        doc.AddLayerFromImage(*image, u"half", -1);
        FillLayer(*image, 0xC000, 3);
        doc.AddLayerFromImage(*image, u"upper", -1);
        doc.m_layers.back()->m_blendMode = 6;  // one layer through a blend formula
        view.Create(nullptr, nullptr, 1, 0, 0, 100, 100, 1);
        view.SetDocument(&doc);
        view.SetRect(0, 0, 1920, 1080);
        view.ZoomToFit();
    }
    ~ViewFixture() { view.Release(1); }
    CBVDoc doc;
    CSEditView view;
};

ViewFixture& TheView()
{
    static ViewFixture* fixture = new ViewFixture;
    return *fixture;
}

void BM_ViewFullRedraw(benchmark::State& state)
{
    ViewFixture& f = TheView();
    f.view.SetZoomKeepCentre(static_cast<double>(state.range(0)) / 100);
    for (auto _ : state) {
        f.view.RenderImage();
        f.view.MarkDirty();
        f.view.Draw(1);
    }
}
BENCHMARK(BM_ViewFullRedraw)->Arg(32)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewZoomStep(benchmark::State& state)
{
    ViewFixture& f = TheView();
    f.view.ZoomToFit();
    bool in = true;
    for (auto _ : state) {
        if (f.view.Zoom() >= 4) in = false;
        if (f.view.Zoom() <= 0.25) in = true;
        f.view.ZoomStep(in, 3000, 2000);
        f.view.Draw(1);
    }
}
BENCHMARK(BM_ViewZoomStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewScrollStep(benchmark::State& state)
{
    ViewFixture& f = TheView();
    f.view.SetZoomKeepCentre(static_cast<double>(state.range(0)) / 100);
    int32_t step = 64;
    for (auto _ : state) {
        const SpriteRect v = f.view.VisibleRect();
        if (v.right + step > kDocWidth || v.left + step < 0) step = -step;
        f.view.SetScroll(v.left + step, v.top);
        f.view.Draw(1);
    }
}
BENCHMARK(BM_ViewScrollStep)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 24 MP JPEG in a private folder.
struct PhotoFixture {
    std::string folder, jpeg;
    PhotoFixture()
    {
        char pattern[] = "/tmp/brevant-bench-edit-XXXXXX";
        folder = ::mkdtemp(pattern);
        jpeg = folder + "/photo.jpg";
        ScopedImage<ImageBGRA8> image;
        CreateImageBGRA8(*image, kDocWidth, kDocHeight);
        uint32_t seed = 7;
        for (int32_t y = 0; y < kDocHeight; ++y) {
            for (int32_t x = 0; x < kDocWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const uint8_t noise = static_cast<uint8_t>(seed >> 29);
                image->Row(y)[x] = Pixel8{static_cast<uint8_t>(60 + y * 150 / kDocHeight + noise),
                                          static_cast<uint8_t>(90 + x * 120 / kDocWidth + noise),
                                          static_cast<uint8_t>(200 - y * 120 / kDocHeight + noise), 255};
            }
        }
        SaveImageAsJpeg(*image, jpeg, nullptr, 90);
        ::setenv("BREVANT_TMP", (folder + "/tmp").c_str(), 1);
    }
};

PhotoFixture& ThePhoto()
{
    static PhotoFixture* fixture = new PhotoFixture;
    return *fixture;
}

void BM_OpenIntoPageFirstFrame(benchmark::State& state)
{
    PhotoFixture& p = ThePhoto();
    const std::u16string path = platform::ToUtf16(p.jpeg);
    for (auto _ : state) {
        CSEditPage page(u"photo.jpg");
        if (!page.m_doc.OpenImage(path)) state.SkipWithError("open failed");
        if (!page.Create(nullptr, nullptr, 1000, 0, 0, 1920, 1080, 1)) state.SkipWithError("page failed");
        page.View().Draw(1);
        page.Release(1);
    }
}
BENCHMARK(BM_OpenIntoPageFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The file's decoding into the document alone, to tell the page's share.
void BM_OpenImageOnly(benchmark::State& state)
{
    PhotoFixture& p = ThePhoto();
    const std::u16string path = platform::ToUtf16(p.jpeg);
    for (auto _ : state) {
        CBVDoc doc;
        if (!doc.OpenImage(path)) state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_OpenImageOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_Djpeg(benchmark::State& state)
{
    PhotoFixture& p = ThePhoto();
    for (auto _ : state)
        if (RunTool({"djpeg", "-outfile", "/dev/null", p.jpeg}) != 0) state.SkipWithError("djpeg failed");
}
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// A 24 MP one-layer page, created and shown.
struct SwapFixture {
    SwapFixture() : page(u"photo.jpg")
    {
        ThePhoto();
        page.m_doc.OpenImage(platform::ToUtf16(ThePhoto().jpeg));
        page.Create(nullptr, nullptr, 1000, 0, 0, 1920, 1080, 1);
    }
    ~SwapFixture() { page.Release(1); }
    CSEditPage page;
};

void BM_TabSwitchSwapOutIn(benchmark::State& state)
{
    SwapFixture f;
    for (auto _ : state) {
        f.page.SwapOut();
        if (!f.page.IsSwappedOut() || !f.page.SwapIn()) state.SkipWithError("swap failed");
    }
}
BENCHMARK(BM_TabSwitchSwapOutIn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same bytes written to a file and read back into a fresh block.
void BM_PlainWriteRead(benchmark::State& state)
{
    SwapFixture f;
    const ImageBGRA16& pixels = f.page.m_doc.m_layers.front()->m_pixels;
    const std::string path = ThePhoto().folder + "/plain.raw";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::write(fd, pixels.data, static_cast<size_t>(pixels.byteSize)) != pixels.byteSize) state.SkipWithError("write");
        ::close(fd);
        std::vector<uint8_t> back(static_cast<size_t>(pixels.byteSize));
        const int in = ::open(path.c_str(), O_RDONLY);
        if (::read(in, back.data(), back.size()) != static_cast<ssize_t>(back.size())) state.SkipWithError("read");
        ::close(in);
        benchmark::DoNotOptimize(back.data());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_PlainWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksWithUi(argc, argv); }
