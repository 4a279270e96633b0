// Free rotation, barrel correction, mesh warp, four-corner transform and
// content-aware scaling on synthetic pictures made in process: 6000 x 4000
// for the row-parallel warps, 2000 x 1500 for the comparisons with the
// reference tool (scripts/compare_warp.sh).
//
//   bench_warp [benchmark flags]
//   bench_warp --dump=DIR   writes DIR/picture.raw (2000 x 1500, B, G, R, A
//       u16 rows, little-endian), then ends.
#include "BenchPicture.h"
#include "BenchSupport.h"
#include "algorithms/Algorithm.h"
#include "algorithms/ContentAwareScale.h"
#include "algorithms/FreeRotate.h"
#include "algorithms/MeshTransform.h"
#include "algorithms/ShapeTransform.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t kCompareWidth = 2000;
constexpr int32_t kCompareHeight = 1500;

// Gradients, noise and a grid of soft discs, so that seams have something
// to avoid; opaque.
const ImageBGRA16& Picture(int32_t width, int32_t height)
{
    static std::map<int64_t, ImageBGRA16> pictures;
    const int64_t key = int64_t{width} << 32 | height;
    auto found = pictures.find(key);
    if (found != pictures.end()) return found->second;
    ImageBGRA16 image{};
    CreateImageBGRA16(image, width, height);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < height; ++y) {
        Pixel16* row = image.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t base = static_cast<uint32_t>((x * 7 + y * 5) % 50000);
            const uint16_t noise = static_cast<uint16_t>(seed >> 21);
            const int32_t cx = x % 300 - 150;
            const int32_t cy = y % 250 - 125;
            const uint32_t disc = cx * cx + cy * cy < 60 * 60 ? 12000 : 0;
            row[x] = Pixel16{static_cast<uint16_t>(base + noise), static_cast<uint16_t>(50000 - base + noise + disc),
                             static_cast<uint16_t>((base * 3) % 50000 + disc), 65535};
        }
    }
    return pictures.emplace(key, image).first->second;
}

ImageBGRA16* Big() { return const_cast<ImageBGRA16*>(&Picture(6000, 4000)); }
ImageBGRA16* Compare() { return const_cast<ImageBGRA16*>(&Picture(kCompareWidth, kCompareHeight)); }

void Rotate(benchmark::State& state)
{
    RotateParams block{};
    block.size = sizeof(block);
    block.angle = 0.3;
    ScopedImage<ImageBGRA16> dst;
    for (auto _ : state) {
        CRotate rotate;
        rotate.SetImages(Big(), dst.get(), &block);
        rotate.Run();
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK(Rotate)->Unit(benchmark::kMillisecond)->UseRealTime();

void Barrel(benchmark::State& state)
{
    BarrelParams block{};
    block.size = sizeof(block);
    block.strength = -0.4;
    ScopedImage<ImageBGRA16> dst;
    for (auto _ : state) {
        CBarrelDistort barrel;
        barrel.SetImages(Big(), dst.get(), &block);
        barrel.Run();
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK(Barrel)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every node of a 40-pixel grid displaced: the worst case of a stroke.
void MeshWarp(benchmark::State& state)
{
    const int32_t cell = 40;
    const int32_t columns = 6000 / cell + 1;
    const int32_t rows = 4000 / cell + 1;
    std::vector<MeshNode> nodes(size_t(columns) * rows);
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i] = MeshNode{double(i % 7) - 3.25, double(i % 5) - 1.5};
    CMeshTransform mesh;
    mesh.SetMesh(cell, columns, nodes.data(), rows);
    ScopedImage<ImageBGRA16> dst;
    for (auto _ : state) {
        mesh.SetImages(Big(), dst.get(), nullptr);
        mesh.Run();
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK(MeshWarp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same corners as the reference tool's -distort Perspective in
// scripts/compare_warp.sh (source corners to these points).
ShapeTransformParams PerspectiveBlock(int32_t w, int32_t h, uint8_t step)
{
    ShapeTransformParams p{};
    p.size = sizeof(p);
    p.ax = w / 20, p.ay = 0;
    p.bx = w - 1, p.by = h / 25;
    p.cx = 0, p.cy = h - 1;
    p.dx = w - 1 - w / 30, p.dy = h - 1 - h / 20;
    p.width = w;
    p.height = h;
    p.step = step;
    return p;
}

void Perspective(benchmark::State& state)
{
    const uint8_t step = static_cast<uint8_t>(state.range(0));
    const ShapeTransformParams block = PerspectiveBlock(kCompareWidth, kCompareHeight, step);
    ScopedImage<ImageBGRA16> dst;
    CShapeTransform shape;
    for (auto _ : state) {
        shape.Transform(&block, *dst, *Compare());
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK(Perspective)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The dialog's analysis (every seam down to nothing) and one assembly to
// 80% of the width, which is what the reference tool's one run does.
void ContentAwareAnalyseAndNarrow(benchmark::State& state, int32_t width, int32_t height)
{
    ImageBGRA16* src = const_cast<ImageBGRA16*>(&Picture(width, height));
    ScopedImage<ImageBGRA16> dst;
    const ContentAwareScaleParams analyse{sizeof(ContentAwareScaleParams), 0, 0, 1, nullptr, 0};
    const ContentAwareScaleParams narrow{sizeof(ContentAwareScaleParams), width * 4 / 5, height, 0, nullptr, 0};
    for (auto _ : state) {
        CContentAwareScale car;
        car.SetImages(src, dst.get(), &analyse);
        car.Run();
        car.SetImages(src, dst.get(), &narrow);
        car.Run();
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK_CAPTURE(ContentAwareAnalyseAndNarrow, compare, kCompareWidth, kCompareHeight)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ContentAwareAnalyseAndNarrow, six_megapixels, 3000, 2000)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The incremental cost update against the full pass it replaces.
void ContentAwareAnalysis(benchmark::State& state)
{
    const bool full = state.range(0) != 0;
    ScopedImage<ImageBGRA16> dst;
    const ContentAwareScaleParams analyse{sizeof(ContentAwareScaleParams), 0, 0, 1, nullptr, 0};
    for (auto _ : state) {
        CContentAwareScale car;
        car.m_fullCostPass = full;
        car.SetImages(Compare(), dst.get(), &analyse);
        car.Run();
    }
}
BENCHMARK(ContentAwareAnalysis)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The dialog's analysis alone (every seam down to nothing, both directions)
// at 6 and 24 megapixels, on the noisy picture with discs and on the smooth
// gradient the filter benchmarks share (its top-left part for 6 MP), where
// few edges let the cost changes of a seam reach further. The argument is
// the number of help threads (0: none).
const ImageBGRA16& Smooth(int32_t width, int32_t height)
{
    static std::map<int64_t, ImageBGRA16> parts;
    const int64_t key = int64_t{width} << 32 | height;
    auto found = parts.find(key);
    if (found != parts.end()) return found->second;
    ImageBGRA16 image{};
    CreateImageBGRA16(image, width, height);
    for (int32_t y = 0; y < height; ++y) std::memcpy(image.Row(y), BenchPicture().Row(y), size_t(width) * sizeof(Pixel16));
    return parts.emplace(key, image).first->second;
}

void ContentAwareDialogAnalysis(benchmark::State& state, bool smooth, int32_t width, int32_t height)
{
    ImageBGRA16* src = const_cast<ImageBGRA16*>(smooth ? &Smooth(width, height) : &Picture(width, height));
    CAlgorithmThread::Get().Stop();
    UseHelpThreads(state, state.range(0));
    ScopedImage<ImageBGRA16> dst;
    const ContentAwareScaleParams analyse{sizeof(ContentAwareScaleParams), 0, 0, 1, nullptr, 0};
    for (auto _ : state) {
        CContentAwareScale car;
        car.SetImages(src, dst.get(), &analyse);
        car.Run();
    }
    CAlgorithmThread::Get().Stop();
    CAlgorithmThread::Get().Start(0);
}
BENCHMARK_CAPTURE(ContentAwareDialogAnalysis, noisy_6mp, false, 3000, 2000)
    ->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(ContentAwareDialogAnalysis, smooth_6mp, true, 3000, 2000)
    ->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(ContentAwareDialogAnalysis, noisy_24mp, false, 6000, 4000)
    ->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(ContentAwareDialogAnalysis, smooth_24mp, true, 6000, 4000)
    ->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void ContentAwareAssembly(benchmark::State& state)
{
    ScopedImage<ImageBGRA16> dst;
    const ContentAwareScaleParams analyse{sizeof(ContentAwareScaleParams), 0, 0, 1, nullptr, 0};
    const ContentAwareScaleParams narrow{sizeof(ContentAwareScaleParams), kCompareWidth / 2, kCompareHeight, 0,
                                         nullptr, 0};
    CContentAwareScale car;
    car.SetImages(Compare(), dst.get(), &analyse);
    car.Run();
    for (auto _ : state) {
        car.SetImages(Compare(), dst.get(), &narrow);
        car.Run();
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK(ContentAwareAssembly)->Unit(benchmark::kMillisecond)->UseRealTime();

int Dump(const std::string& dir)
{
    const ImageBGRA16& picture = *Compare();
    FILE* f = std::fopen((dir + "/picture.raw").c_str(), "wb");
    if (!f) return 1;
    const size_t size = static_cast<size_t>(picture.byteSize);
    const bool ok = std::fwrite(picture.data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--dump=", 7) == 0) return Dump(argv[i] + 7);
    }
    return RunBenchmarksWithAlgorithmThread(argc, argv);
}
