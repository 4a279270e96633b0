// Selection commits and the colour range preview on the 6000 x 4000 picture:
//   Selection/ellipse        the ellipse mask of a 5000 x 3200 drag (its box only)
//   Selection/ellipse_every  the same rule evaluated at every document pixel
//   Selection/freehand_2000  a 2,000-point freehand outline through the polygon fill
//   ColorRange/preview       red band + midtones + edges mask, then the preview picture
//   bench_selection --dump=DIR   writes DIR/picture.raw (B, G, R, A u16 rows) and
//                                DIR/outline.txt (x y per line) for the OpenCV
//                                comparison (scripts/compare_selection_opencv.sh)
// Each commit is single-threaded on the UI thread, as in the program.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchPicture.h"
#include "core/BVDoc.h"
#include "editor/ColorRangeMask.h"
#include "editor/RoundSelTool.h"
#include "editor/SelColorDlg.h"
#include "matting/SelectionShapeFill.h"

namespace {

// Left, top, right and bottom in document pixels: 5000 wide and 3200 high, so the whole ellipse
// lies inside the 6000 x 4000 picture.
constexpr int32_t kEllipse[4] = {500, 400, 5500, 3600};

std::vector<SpritePoint> FreehandOutline()
{
    std::vector<SpritePoint> points;
    // The radius swings between 1200 and 1800 seven times round the centre (3000, 2000), so x
    // stays within 1200 to 4800 and y within 200 to 3800, inside the picture.
    for (int k = 0; k < 2000; ++k) {
        const double a = k * 2 * M_PI / 2000;
        const double r = 1500 + 300 * std::sin(7 * a);
        points.push_back({static_cast<int32_t>(3000 + r * std::cos(a)), static_cast<int32_t>(2000 + r * std::sin(a))});
    }
    // Repeating the first point closes the outline; the vector holds 2001 entries.
    points.push_back(points.front());
    return points;
}

// The rule literally, at every pixel of the document.
void EllipseEveryPixel(Gray8& out)
{
    const double w = kEllipse[2] - kEllipse[0], h = kEllipse[3] - kEllipse[1];
    for (int32_t i = 0; i < out.height; ++i) {
        uint8_t* row = out.Row(i);
        for (int32_t j = 0; j < out.width; ++j) {
            int32_t count = 0;
            for (int s = -1; s <= 1; ++s) {
                // Maps the box to -1 .. 1: column 500 gives -1 and column 3000 gives 0 when s is
                // 0. A whole pixel is 2 / w here, so s / w moves the sample by half a pixel.
                const double u = 2.0 * (j - kEllipse[0]) / w - 1.0 + s / w;
                for (int t = -1; t <= 1; ++t) {
                    const double v = 2.0 * (i - kEllipse[1]) / h - 1.0 + t / h;
                    if (std::sqrt(u * u + v * v) <= 1.0) ++count;
                }
            }
            // The nine samples become coverage, rounded down: 9 inside gives 255, 5 gives 141, 0
            // gives 0. Outside pixels are written too, so the plane needs no clearing between
            // passes.
            row[j] = static_cast<uint8_t>(count * 255 / 9);
        }
    }
}

void Ellipse(benchmark::State& state)
{
    ScopedImage<Gray8> plane;
    for (auto _ : state) {
        BuildEllipseMask(*plane, kBenchWidth, kBenchHeight, kEllipse[0], kEllipse[1], kEllipse[2], kEllipse[3]);
        benchmark::DoNotOptimize(plane->data);
    }
}

void EllipseEvery(benchmark::State& state)
{
    ScopedImage<Gray8> plane;
    CreateGray8(*plane, kBenchWidth, kBenchHeight);
    for (auto _ : state) {
        EllipseEveryPixel(*plane);
        benchmark::DoNotOptimize(plane->data);
    }
    ScopedImage<Gray8> box;
    BuildEllipseMask(*box, kBenchWidth, kBenchHeight, kEllipse[0], kEllipse[1], kEllipse[2], kEllipse[3]);
    // Compared after the loop, so the check stays out of the measured time. A single differing
    // byte turns the run into an error.
    if (std::memcmp(box->data, plane->data, static_cast<size_t>(box->byteSize)) != 0) {
        state.SkipWithError("the box-only ellipse differs from the every-pixel one");
    }
}

void Freehand(benchmark::State& state)
{
    const std::vector<SpritePoint> outline = FreehandOutline();
    ScopedImage<Gray8> plane;
    CreateGray8(*plane, kBenchWidth, kBenchHeight);
    for (auto _ : state) {
        // Clearing is part of the measured time. Without it, later passes would start from the
        // mask of the pass before.
        std::fill_n(plane->data, plane->byteSize, uint8_t{0});
        FillSelectionOutline(outline, *plane);
        benchmark::DoNotOptimize(plane->data);
    }
}

void ColorRangePreview(benchmark::State& state)
{
    CBVDoc doc;
    doc.AddLayerFromImage(BenchPicture(), u"picture", -1);
    ColorRangeSettings settings;
    settings.hue = settings.midtone = settings.edge = 1;
    const ColorRangePreset& red = kColorRangePresets[0];
    std::copy(std::begin(red.band), std::end(red.band), settings.band);
    settings.shift = red.shift;
    ScopedImage<Gray8> mask;
    // A plain image, not a ScopedImage like the mask, so it is freed by hand once the loop is
    // over.
    ImageBGRA8 preview{};
    for (auto _ : state) {
        BuildColorRangeMask(doc, settings, *mask);
        BuildColorRangePreview(doc, *mask, kColorRangePreviewTransparent, preview);
        benchmark::DoNotOptimize(preview.data);
    }
    FreeImageBuffer(preview);
}

// The folder must already exist, since ofstream creates files but no directories.
int Dump(const std::string& dir)
{
    const ImageBGRA16& picture = BenchPicture();
    std::ofstream(dir + "/picture.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data), static_cast<std::streamsize>(picture.byteSize));
    std::ofstream outline(dir + "/outline.txt");
    for (const SpritePoint& p : FreehandOutline()) outline << p.x << ' ' << p.y << '\n';
    return outline ? 0 : 1;
}

}  // namespace

BENCHMARK(Ellipse)->Name("Selection/ellipse")->Unit(benchmark::kMillisecond)->UseRealTime();
// Fixed at two passes because each one takes nine square roots for 24 million pixels.
BENCHMARK(EllipseEvery)->Name("Selection/ellipse_every")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Freehand)->Name("Selection/freehand_2000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ColorRangePreview)->Name("ColorRange/preview")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Handled before the benchmark library reads the arguments, so a dump runs no benchmark.
        // The rfind from position 0 is a prefix test, and 7 is the prefix length: --dump=out gives
        // out.
        if (arg.rfind("--dump=", 0) == 0) return Dump(arg.substr(7));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
