// Resizes of a synthetic 6000 x 4000 picture: nearest, bilinear and bicubic
// enlargement by 1.25 and shrinking by 0.5, the area and "best" shrink, and
// the exact 2x enlargement of a 1500 x 1000 cut.
//
//   bench_resize [benchmark flags]
//   bench_resize --dump=DIR   writes DIR/picture.raw (B, G, R, A u16 rows) for
//       scripts/compare_resize.sh (against vips) and
//       scripts/compare_resize_opencv.sh (against OpenCV, all processors
//       and one), then ends.
//   bench_resize --peak2x     runs one exact 2x enlargement of the whole
//       6000 x 4000 picture (strip by strip, each in column tiles over the
//       processors) and prints its time, its processor time and the
//       process's peak resident memory, then ends.
//   bench_resize --once=NAME  runs one resize (nearest_up, bilinear_down,
//       bicubic_up, ... as the benchmarks are named) of a 1500 x 1000 picture
//       made the same way, then ends: for instruction counts under
//       valgrind --tool=callgrind, before and after a change.
#include "algorithms/Algorithm.h"
#include "algorithms/Convolution.h"
#include "algorithms/Deconvolution.h"
#include "algorithms/ImageSize.h"
#include "platform/Memory.h"
#include "platform/Parallel.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// A diagonal gradient with noise and sharp-edged bands, opaque.
void MakePicture(ImageBGRA16& image, int32_t width, int32_t height)
{
    CreateImageBGRA16(image, width, height);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < height; ++y) {
        Pixel16* row = image.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t base = static_cast<uint32_t>((x * 7 + y * 5) % 60000);
            const uint16_t noise = static_cast<uint16_t>(seed >> 22);
            const uint16_t band = ((x / 37 + y / 53) & 1) ? 3000 : 0;
            row[x] = Pixel16{static_cast<uint16_t>(base + noise), static_cast<uint16_t>(60000 - base + noise),
                             static_cast<uint16_t>((base * 3) % 60000 + noise + band), 65535};
        }
    }
}

const ImageBGRA16& Picture()
{
    static ImageBGRA16 picture = [] {
        ImageBGRA16 image{};
        MakePicture(image, kWidth, kHeight);
        return image;
    }();
    return picture;
}

const ImageBGRA16& Cut()
{
    static ImageBGRA16 cut = [] {
        ImageBGRA16 image{};
        CreateImageBGRA16(image, 1500, 1000);
        for (int32_t y = 0; y < 1000; ++y) std::memcpy(image.Row(y), Picture().Row(y), 1500 * sizeof(Pixel16));
        return image;
    }();
    return cut;
}

struct Threads {
    Threads() { CAlgorithmThread::Get().Start(0); }
    ~Threads() { CAlgorithmThread::Get().Stop(); }
};

void Resize(benchmark::State& state, int32_t method, double scale)
{
    const ImageBGRA16& src = Picture();
    ScopedImage<ImageBGRA16> dst;
    CImageSize sizer;
    sizer.m_block.method = method;
    sizer.m_block.detail = 75;
    sizer.m_block.sharpen = 35;
    const int32_t w = static_cast<int32_t>(kWidth * scale);
    const int32_t h = static_cast<int32_t>(kHeight * scale);
    for (auto _ : state) {
        if (!CImageSize::ResizeByMethod(sizer, src, *dst, w, h)) state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(dst->data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{w} * h);
}
BENCHMARK_CAPTURE(Resize, nearest_up, kResizeNearest, 1.25)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Resize, bilinear_up, kResizeBilinear, 1.25)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Resize, bicubic_up, kResizeBicubic, 1.25)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Resize, nearest_down, kResizeNearest, 0.5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Resize, bilinear_down, kResizeBilinear, 0.5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Resize, bicubic_down, kResizeBicubic, 0.5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Resize, best_down, kResizeBest, 0.5)->Unit(benchmark::kMillisecond)->UseRealTime();

void Enlarge2xCut(benchmark::State& state)
{
    Threads threads;
    ScopedImage<ImageBGRA16> dst;
    CImageSize sizer;
    for (auto _ : state) {
        if (!CImageSize::Enlarge2x(sizer, Cut(), *dst)) state.SkipWithError("2x failed");
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK(Enlarge2xCut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BestUpCut(benchmark::State& state)
{
    ScopedImage<ImageBGRA16> dst;
    CImageSize sizer;
    sizer.m_block.clearEdge = 1;
    for (auto _ : state) {
        if (!CImageSize::ResizeBest(sizer, Cut(), *dst, 2250, 1500)) state.SkipWithError("best failed");
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK(BestUpCut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The anti-blur's plane convolution (5 x 5 binomial over 65) on one
// 6000 x 1200 plane, one thread: ours against the general integer one.
void AntiBlurConvolution(benchmark::State& state, bool exact)
{
    static const int32_t kKernel[25] = {0, 1, 2, 1, 0, 1, 4, 6, 4, 1, 2, 6, 9, 6, 2, 1, 4, 6, 4, 1, 0, 1, 2, 1, 0};
    const ConvKernel kernel{kKernel, 65, 5, 5, 2, 2};
    ScopedImage<Gray16> plane, out;
    ExtractChannelGray16(*plane, Picture(), 1);
    plane->height = 1200;
    plane->pixelCount = int64_t{kWidth} * 1200;
    plane->byteSize = plane->pixelCount * 2;
    CreateGray16(*out, kWidth, 1200);
    for (auto _ : state) {
        if (exact) {
            ConvolvePlaneExact(kernel, *plane, *out);
        } else {
            ConvolveGray16(kernel, *plane, *out);
        }
        benchmark::DoNotOptimize(out->data);
    }
    plane->height = kHeight;
    plane->pixelCount = int64_t{kWidth} * kHeight;
    plane->byteSize = plane->pixelCount * 2;
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * 1200);
}
BENCHMARK_CAPTURE(AntiBlurConvolution, single_precision, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AntiBlurConvolution, integer, false)->Unit(benchmark::kMillisecond);

int Dump(const std::string& dir)
{
    FILE* f = std::fopen((dir + "/picture.raw").c_str(), "wb");
    if (!f) return 1;
    const ImageBGRA16& p = Picture();
    const bool ok = std::fwrite(p.data, 1, static_cast<size_t>(p.byteSize), f) == static_cast<size_t>(p.byteSize);
    return std::fclose(f) == 0 && ok ? 0 : 1;
}

int Once(const std::string& name)
{
    struct Named { const char* name; int32_t method; double scale; } runs[] = {
        {"nearest_up", kResizeNearest, 1.25}, {"bilinear_up", kResizeBilinear, 1.25},
        {"bicubic_up", kResizeBicubic, 1.25}, {"nearest_down", kResizeNearest, 0.5},
        {"bilinear_down", kResizeBilinear, 0.5}, {"bicubic_down", kResizeBicubic, 0.5},
        {"best_down", kResizeBest, 0.5},
    };
    for (const Named& run : runs) {
        if (name != run.name) continue;
        ScopedImage<ImageBGRA16> src, dst;
        MakePicture(*src, 1500, 1000);
        CImageSize sizer;
        sizer.m_block.method = run.method;
        sizer.m_block.detail = 75;
        sizer.m_block.sharpen = 35;
        return CImageSize::ResizeByMethod(sizer, *src, *dst, static_cast<int32_t>(1500 * run.scale),
                                          static_cast<int32_t>(1000 * run.scale))
                   ? 0
                   : 1;
    }
    return 2;
}

int Peak2x()
{
    const ImageBGRA16& src = Picture();
    Threads threads;
    ScopedImage<ImageBGRA16> dst;
    CreateImageBGRA16(*dst, 2 * kWidth, 2 * kHeight);
    std::memset(dst->data, 0, static_cast<size_t>(dst->byteSize));  // resident before the run
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    CImageSize sizer;
    const auto start = std::chrono::steady_clock::now();
    const int ok = CImageSize::Enlarge2x(sizer, src, *dst);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Processor time as well: on a shared machine the wall time says more
    // about the neighbours than about the enlargement.
    auto cpu = [](const rusage& r) {
        return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
               static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    std::printf("2x of %dx%d: result %d, %.1f s on %d processors (%.1f s of processor time); peak resident %ld MB "
                "(source and result alone %ld MB, so strips at most %ld MB)\n",
                kWidth, kHeight, ok, seconds, platform::ProcessorCount(), cpu(after) - cpu(before),
                after.ru_maxrss / 1024, before.ru_maxrss / 1024, (after.ru_maxrss - before.ru_maxrss) / 1024);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    platform::KeepFreedMemoryForReuse();  // as the program does
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--dump=", 0) == 0) return Dump(arg.substr(7));
        if (arg == "--peak2x") return Peak2x();
        if (arg.rfind("--once=", 0) == 0) return Once(arg.substr(7));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
