// Gaussian blur, sharpen and disc dilate/erode on a synthetic 6000 x 4000
// picture and a full-frame mask made in process.
//
//   bench_blur [benchmark flags]
//   bench_blur --dump=DIR   writes DIR/picture.raw (B, G, R, A u16 rows),
//       DIR/mask.raw (u8 rows) and our dilate and erode of the mask by 32
//       (DIR/ours_dilate.raw, DIR/ours_erode.raw) for scripts/compare_blur.sh,
//       then ends.
#include "BenchSupport.h"
#include "BenchPicture.h"
#include "algorithms/Algorithm.h"
#include "algorithms/ChannelOP.h"
#include "algorithms/GaussBlur.h"
#include "algorithms/Sharpen.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = kBenchWidth;
constexpr int32_t kHeight = kBenchHeight;

const ImageBGRA16& Picture()
{
    return BenchPicture();
}

// Blobs and soft edges over the whole frame: about half the pixels are 0,
// a third 255 and the rest in between, so the work map covers the frame.
const Gray8& Mask()
{
    static Gray8 mask = [] {
        Gray8 plane{};
        CreateGray8(plane, kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = plane.Row(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                const int32_t cx = x % 200 - 100;
                const int32_t cy = y % 160 - 80;
                const int32_t d = cx * cx + cy * cy;
                row[x] = d < 3000 ? 255 : d < 4500 ? static_cast<uint8_t>((4500 - d) * 255 / 1500) : 0;
            }
        }
        return plane;
    }();
    return mask;
}

void GaussBlur16(benchmark::State& state, double sigma)
{
    const ImageBGRA16& src = Picture();
    ScopedImage<ImageBGRA16> dst;
    CGaussBlur blur;
    for (auto _ : state) {
        blur.BlurImage(src, *dst, sigma);
        benchmark::DoNotOptimize(dst->data);
    }
    state.SetItemsProcessed(state.iterations() * src.pixelCount);
}
BENCHMARK_CAPTURE(GaussBlur16, sigma_2_5, 2.5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GaussBlur16, sigma_1_0, 1.0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GaussBlur16, sigma_20, 20.0)->Unit(benchmark::kMillisecond)->UseRealTime();

void GaussBlurGray8(benchmark::State& state, double sigma)
{
    ScopedImage<Gray8> dst;
    CGaussBlur blur;
    for (auto _ : state) {
        blur.BlurGray8(Mask(), *dst, sigma);
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK_CAPTURE(GaussBlurGray8, sigma_2_5, 2.5)->Unit(benchmark::kMillisecond)->UseRealTime();
// The selection's feather by radius 64 blurs the mask with sigma 32.
BENCHMARK_CAPTURE(GaussBlurGray8, sigma_32, 32.0)->Unit(benchmark::kMillisecond)->UseRealTime();

void Morphology(benchmark::State& state, bool dilate)
{
    const int32_t r = static_cast<int32_t>(state.range(0));
    ScopedImage<Gray8> dst;
    CChannelOP op;
    for (auto _ : state) {
        if (dilate) {
            op.Dilate(Mask(), *dst, r);
        } else {
            op.Erode(Mask(), *dst, r, false);
        }
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK_CAPTURE(Morphology, dilate, true)->Arg(2)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Morphology, erode, false)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// Strips over the help threads.
void Sharpen(benchmark::State& state)
{
    std::vector<uint16_t> table(65536);
    for (int i = 0; i < 65536; ++i) table[i] = static_cast<uint16_t>(i);
    const SharpenParams block{32, 0, 0, 2.5, 100, table.data()};
    ImageBGRA16& src = const_cast<ImageBGRA16&>(Picture());
    ScopedImage<ImageBGRA16> dst;
    for (auto _ : state) {
        CSharpen sharpen;
        sharpen.SetImages(&src, dst.get(), &block);
        sharpen.Run();
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK(Sharpen)->Unit(benchmark::kMillisecond)->UseRealTime();

bool WriteRaw(const std::string& path, const void* data, int64_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    return std::fclose(f) == 0 && ok;
}

int Dump(const std::string& dir)
{
    const ImageBGRA16& picture = Picture();
    const Gray8& mask = Mask();
    ScopedImage<Gray8> grown, shrunk;
    CChannelOP op;
    if (!op.Dilate(mask, *grown, 32) || !op.Erode(mask, *shrunk, 32, false)) return 1;
    const bool ok = WriteRaw(dir + "/picture.raw", picture.data, picture.byteSize) &&
                    WriteRaw(dir + "/mask.raw", mask.data, mask.byteSize) &&
                    WriteRaw(dir + "/ours_dilate.raw", grown->data, grown->byteSize) &&
                    WriteRaw(dir + "/ours_erode.raw", shrunk->data, shrunk->byteSize);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--dump=", 7) == 0) return Dump(argv[i] + 7);
    }
    return RunBenchmarksWithAlgorithmThread(argc, argv);
}
