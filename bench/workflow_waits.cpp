// The waits of the central workflows as a user feels them, on a 24 MP photo
// (6000 x 4000) beside a 2 MP one (1732 x 1155), through the same classes the
// program runs for each step:
// - opening a JPEG into an edit page: decode, the page and its swap file, the
//   history's first snapshot, the first frame of a 1280 x 800 window;
// - one chroma-key rerun after a setting changed: the key, the mask-level
//   curve, the mask history's restart;
// - one preview of each adjustment dialog of the editing workflow
//   (brightness/contrast, colour adjustment, colour mixer): the algorithm
//   over the whole layer, then the view recomposed and drawn;
// - a dialog's OK: the history step (a whole-layer snapshot);
// - saving as a project;
// - saving as an optimised JPEG: the JPEG dialog's opening (flattening and
//   the detail test), its preview encode, and the save itself (encode into
//   a temporary, metadata, rename), with the dialog's default settings.
// Arguments: width, height.
#include "BenchSupport.h"
#include "BenchUi.h"
#include "algorithms/BrightnessContrast.h"
#include "algorithms/ColorAdjust.h"
#include "algorithms/ColorMixer.h"
#include "core/BVDoc.h"
#include "core/ColorConvert.h"
#include "core/HistoryStore.h"
#include "core/JpegCodec.h"
#include "core/ProjectFile.h"
#include "editor/EditPage.h"
#include "editor/EditView.h"
#include "matting/BlueMaskParamPage.h"
#include "matting/Chromakey.h"
#include "matting/MaskHistory.h"
#include "output/JpegOptimize.h"
#include "output/SaveOperations.h"
#include "platform/Utf.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

constexpr int32_t kWindowWidth = 1280, kWindowHeight = 800;

// A private folder with one JPEG photo of each size: a blue backdrop with
// a little noise and a soft-edged warm subject, as on the matting page.
struct Photos {
    std::string folder;
    std::map<std::pair<int32_t, int32_t>, std::string> jpegs;

    Photos()
    {
        char pattern[] = "/tmp/brevant-bench-workflow-XXXXXX";
        folder = ::mkdtemp(pattern);
        ::setenv("BREVANT_TMP", (folder + "/tmp").c_str(), 1);
    }

    const std::string& Jpeg(int32_t width, int32_t height)
    {
        std::string& path = jpegs[{width, height}];
        if (!path.empty()) return path;
        path = folder + "/photo" + std::to_string(width) + ".jpg";
        ScopedImage<ImageBGRA8> image;
        CreateImageBGRA8(*image, width, height);
        uint32_t seed = 7;
        const double cx = width * 0.5, cy = height * 0.45, radius = std::min(width, height) * 0.3;
        for (int32_t y = 0; y < height; ++y) {
            Pixel8* row = image->Row(y);
            for (int32_t x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int n = static_cast<int>(seed >> 29) - 4;
                const double c = std::clamp((radius - std::hypot(x + 0.5 - cx, y + 0.5 - cy)) / 4.0 + 0.5, 0.0, 1.0);
                const auto mix = [c, n](int f, int b) {
                    return static_cast<uint8_t>(std::clamp(static_cast<int>(c * f + (1 - c) * b) + n, 0, 255));
                };
                row[x] = Pixel8{mix(140, 200), mix(170, 40), mix(220, 20), 255};
            }
        }
        SaveImageAsJpeg(*image, path, nullptr, 90);
        return path;
    }
};

Photos& ThePhotos()
{
    static Photos* photos = new Photos;
    return *photos;
}

int32_t Width(const benchmark::State& state) { return static_cast<int32_t>(state.range(0)); }
int32_t Height(const benchmark::State& state) { return static_cast<int32_t>(state.range(1)); }

// An edit page of the photo in a window-sized view, as after opening.
struct OpenPage {
    CSEditPage page{u"photo.jpg"};
    bool ok = false;

    explicit OpenPage(const std::string& jpeg)
    {
        ok = page.m_doc.OpenImage(platform::ToUtf16(jpeg)) &&
             page.Create(nullptr, nullptr, 1000, 0, 0, kWindowWidth, kWindowHeight, 1) &&
             HistoryAddStep(page.m_history, 255, 0, u"hisopen", 0, 0, nullptr, 0);
        page.View().Draw(1);
    }
    ~OpenPage() { page.Release(1); }
};

void BM_OpenPhoto(benchmark::State& state)
{
    const std::string& jpeg = ThePhotos().Jpeg(Width(state), Height(state));
    for (auto _ : state) {
        OpenPage open(jpeg);
        if (!open.ok) state.SkipWithError("open failed");
    }
}

void BM_ChromaKeyRerun(benchmark::State& state)
{
    CBVDoc doc;
    if (!doc.OpenImage(platform::ToUtf16(ThePhotos().Jpeg(Width(state), Height(state))))) {
        state.SkipWithError("open failed");
        return;
    }
    MaskWorkData work;
    CopyImageBGRA16(work.m_source, &doc.GetLayer(0)->m_pixels);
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
    uint16_t step = 0;
    for (auto _ : state) {
        params.sensitivity = static_cast<uint16_t>(50 + step++ % 8);  // a slider step
        if (key.Run() != 1) state.SkipWithError("run failed");
        levels.ApplyMaskLevelCurve(work.m_result);
        if (!AddMaskHistory(history, kMaskReset, nullptr)) state.SkipWithError("no snapshot");
    }
    FreeMaskHistory(history);
}

// One preview of a dialog: the algorithm from the layer as it was when the
// dialog opened into the live layer, then the view recomposed and drawn.
void Preview(benchmark::State& state, CAlgorithm& algorithm, const void* params)
{
    OpenPage open(ThePhotos().Jpeg(Width(state), Height(state)));
    if (!open.ok) {
        state.SkipWithError("open failed");
        return;
    }
    ImageBGRA16& live = open.page.m_doc.GetLayer(0)->m_pixels;
    ScopedImage<ImageBGRA16> before;
    CopyImageBGRA16(*before, &live);
    algorithm.SetImages(before.get(), &live, params);
    for (auto _ : state) {
        if (algorithm.Run() != 1) state.SkipWithError("run failed");
        open.page.View().RenderImage();
        open.page.View().MarkDirty();
        open.page.View().Draw(1);
    }
}

void BM_PreviewBrightnessContrast(benchmark::State& state)
{
    BrightnessContrastParams p{};
    p.size = sizeof p;
    p.brightness = 12;
    p.contrast = 5;
    CBrightnessContrast algorithm;
    Preview(state, algorithm, &p);
}

void BM_PreviewColorAdjust(benchmark::State& state)
{
    ColorAdjustParams p{};
    p.size = sizeof p;
    p.hue = 10;
    p.saturation = 20;
    CColorAdjust algorithm;
    Preview(state, algorithm, &p);
}

void BM_PreviewColorMixer(benchmark::State& state)
{
    ColorMixerParams p{};
    p.size = sizeof p;
    p.redOut = ColorMixerRow{110, 0, 0, 0};
    p.greenOut = ColorMixerRow{0, 100, 0, 0};
    p.blueOut = ColorMixerRow{0, 0, 100, 0};
    p.lumaOut = ColorMixerRow{30, 59, 11, 0};
    CColorMixer algorithm;
    Preview(state, algorithm, &p);
}

void BM_DialogOkHistoryStep(benchmark::State& state)
{
    OpenPage open(ThePhotos().Jpeg(Width(state), Height(state)));
    if (!open.ok) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        if (!HistoryAddStep(open.page.m_history, kHistoryLayer, -1, u"hisBricon", 0, 0, nullptr, 0)) {
            state.SkipWithError("no step");
        }
    }
}

void BM_SaveProject(benchmark::State& state)
{
    OpenPage open(ThePhotos().Jpeg(Width(state), Height(state)));
    const std::string path = ThePhotos().folder + "/saved.bvdoc";
    for (auto _ : state) {
        if (SaveProjectFile(path, open.page.m_doc, nullptr) != 1) state.SkipWithError("save failed");
    }
    std::remove(path.c_str());
}

// The JPEG dialog's block with its default settings.
JpegOptimizeParams DefaultJpegBlock(const ImageBGRA8& image, ImageBGRA8& work)
{
    JpegOptimizeParams block{};
    block.formatMark = 2;
    block.quality = 90;
    block.chromaMode = CJpegOptimize::IsDetailedImage(image) ? kJpegChromaFull : kJpegChromaSubsampled;
    block.metadataMode = 2;
    block.resizeLimit = 1024;
    block.targetKB = 200;
    block.source = const_cast<ImageBGRA8*>(&image);
    block.work = &work;
    block.third = const_cast<ImageBGRA8*>(&image);
    return block;
}

void BM_JpegDialogOpen(benchmark::State& state)
{
    OpenPage open(ThePhotos().Jpeg(Width(state), Height(state)));
    for (auto _ : state) {
        ScopedImage<ImageBGRA8> flat;
        if (!FlattenDocumentTo8(open.page.m_doc, *flat)) state.SkipWithError("flatten failed");
        benchmark::DoNotOptimize(CJpegOptimize::IsDetailedImage(*flat));
    }
}

void BM_JpegDialogPreview(benchmark::State& state)
{
    OpenPage open(ThePhotos().Jpeg(Width(state), Height(state)));
    ScopedImage<ImageBGRA8> flat, work;
    FlattenDocumentTo8(open.page.m_doc, *flat);
    JpegOptimizeParams block = DefaultJpegBlock(*flat, *work);
    block.outputFlags = kJpegOutputWrite | kJpegOutputComputeOnly;
    CJpegOptimize optimiser;
    optimiser.SetImages(nullptr, nullptr, &block);
    for (auto _ : state) {
        if (optimiser.Run() != kJpegOptimizeDone) state.SkipWithError("preview failed");
    }
}

void BM_SaveJpeg(benchmark::State& state)
{
    OpenPage open(ThePhotos().Jpeg(Width(state), Height(state)));
    ScopedImage<ImageBGRA8> flat, work;
    FlattenDocumentTo8(open.page.m_doc, *flat);
    const std::u16string target = platform::ToUtf16(ThePhotos().folder + "/saved.jpg");
    CJpegOptimize optimiser;
    for (auto _ : state) {
        JpegOptimizeParams block = DefaultJpegBlock(*flat, *work);
        block.outputFlags = kJpegOutputWrite;
        const std::u16string temporary = JpegTemporaryFor(target);
        SetJpegOutputPath(block, temporary);
        optimiser.SetImages(nullptr, nullptr, &block);
        if (optimiser.Run() != kJpegOptimizeDone ||
            FinishJpegSave(temporary, target, block.metadataMode, nullptr) != kSaveDone) {
            state.SkipWithError("save failed");
        }
    }
    std::remove(platform::ToUtf8(target).c_str());
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h"})->Args({1732, 1155})->Args({6000, 4000});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_OpenPhoto)->Apply(Sizes);
BENCHMARK(BM_ChromaKeyRerun)->Apply(Sizes);
BENCHMARK(BM_PreviewBrightnessContrast)->Apply(Sizes);
BENCHMARK(BM_PreviewColorAdjust)->Apply(Sizes);
BENCHMARK(BM_PreviewColorMixer)->Apply(Sizes);
BENCHMARK(BM_DialogOkHistoryStep)->Apply(Sizes);
BENCHMARK(BM_SaveProject)->Apply(Sizes);
BENCHMARK(BM_JpegDialogOpen)->Apply(Sizes);
BENCHMARK(BM_JpegDialogPreview)->Apply(Sizes);
BENCHMARK(BM_SaveJpeg)->Apply(Sizes);

int main(int argc, char** argv)
{
    // As in the program: the algorithm thread and its help threads run.
    CAlgorithmThread::Get().Start(0);
    const int result = RunBenchmarksWithUi(argc, argv);
    CAlgorithmThread::Get().Stop();
    return result;
}
