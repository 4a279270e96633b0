// Lens blur with one diameter (20 and 64) and with a tunnel depth map over a
// 3000 x 2000 picture, the aperture a full disc, and starlight on the same
// picture.
//
//   bench_lens [benchmark flags]
//   bench_lens --dump=DIR   writes DIR/picture.raw (B, G, R, A u16 rows), our
//       kernels DIR/kernel_D.raw (D x D bytes) and our blurs with boost 0
//       DIR/ours_D.raw for D = 20 and 64, for scripts/compare_lens.sh, then ends.
#include "BenchSupport.h"
#include "algorithms/Algorithm.h"
#include "algorithms/LensBlur.h"
#include "algorithms/Starlight.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Times the lens blur and starlight filters on one generated picture, or writes that picture with
// its blurs and kernels to disk. Picture() and Disc() keep what they build at the first call,
// since the benchmark library may call a function several times while it settles the iteration
// count. Each pass makes a new filter object, hands it source, target and parameters through
// SetImages, then calls Run. The source is shared through a const_cast, so a filter that wrote to
// it would change the input of later runs.
constexpr int32_t kWidth = 3000;
constexpr int32_t kHeight = 2000;

// A smooth gradient with noise and a grid of small bright spots, opaque.
const ImageBGRA16& Picture()
{
    static ImageBGRA16 picture = [] {
        ImageBGRA16 image{};
        CreateImageBGRA16(image, kWidth, kHeight);
        uint32_t seed = 4321;
        for (int32_t y = 0; y < kHeight; ++y) {
            Pixel16* row = image.Row(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // At this size the sum ends at 2999 * 7 + 1999 * 5 = 30988, so the remainder
                // changes nothing; the tripled value below does wrap, which gives the third
                // channel hard edges. With noise of 0 to 1023 no channel passes 41023, so 16 bits
                // are enough.
                const uint32_t base = static_cast<uint32_t>((x * 7 + y * 5) % 40000);
                const uint16_t noise = static_cast<uint16_t>(seed >> 22);
                row[x] = Pixel16{static_cast<uint16_t>(base + noise), static_cast<uint16_t>(40000 - base + noise),
                                 static_cast<uint16_t>((base * 3) % 40000 + noise), 65535};
                if (x % 150 < 3 && y % 120 < 3) row[x] = Pixel16{60000, 62000, 65000, 65535};
            }
        }
        return image;
    }();
    return picture;
}

const Gray8& Disc()
{
    static Gray8 shape = [] {
        Gray8 plane{};
        CreateGray8(plane, 128, 128);
        // The centre is (64, 64) and the radius 63, so the disc spans 1 to 127 and row 0 and
        // column 0 stay empty.
        for (int32_t y = 0; y < 128; ++y)
            for (int32_t x = 0; x < 128; ++x)
                plane.Row(y)[x] = (x - 64) * (x - 64) + (y - 64) * (y - 64) <= 63 * 63 ? 255 : 0;
        return plane;
    }();
    return shape;
}

void LensBlur(benchmark::State& state)
{
    ImageBGRA16& src = const_cast<ImageBGRA16&>(Picture());
    ScopedImage<ImageBGRA16> dst;
    // The null depth map means one diameter for the whole picture. The block takes a radius, so 20
    // goes in as 10.0; the last field is the boost, which Dump sets to 0.
    const LensBlurParams block{nullptr, &Disc(), static_cast<double>(state.range(0)) / 2.0, 0.0, 30};
    for (auto _ : state) {
        CLensBlur lens;
        lens.SetImages(&src, dst.get(), &block);
        if (!lens.Run()) state.SkipWithError("run failed");
        benchmark::DoNotOptimize(dst->data);
    }
    state.SetItemsProcessed(state.iterations() * src.pixelCount);
}
BENCHMARK(LensBlur)->ArgName("diameter")->Arg(20)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tunnel depth map: sharp in the middle, diameter 64 at the corners.
void LensBlurDepthMap(benchmark::State& state)
{
    ImageBGRA16& src = const_cast<ImageBGRA16&>(Picture());
    static Gray8 depth = [] {
        Gray8 plane{};
        CreateGray8(plane, kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // dx and dy run from -1 to just under 1. The corner (0, 0) gives 45 * 2 = 90,
                // capped to 64; the middle of the left edge gives 45.
                const double dx = (x - kWidth / 2) / (kWidth / 2.0), dy = (y - kHeight / 2) / (kHeight / 2.0);
                plane.Row(y)[x] = static_cast<uint8_t>(std::min(64.0, 45.0 * (dx * dx + dy * dy)));
            }
        return plane;
    }();
    ScopedImage<ImageBGRA16> dst;
    const LensBlurParams block{&depth, &Disc(), 32.0, 0.0, 30};
    for (auto _ : state) {
        CLensBlur lens;
        lens.SetImages(&src, dst.get(), &block);
        if (!lens.Run()) state.SkipWithError("run failed");
    }
    state.SetItemsProcessed(state.iterations() * src.pixelCount);
}
BENCHMARK(LensBlurDepthMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void Starlight(benchmark::State& state)
{
    ImageBGRA16& src = const_cast<ImageBGRA16&>(Picture());
    ScopedImage<ImageBGRA16> dst;
    static Gray8 cross = [] {
        Gray8 plane{};
        CreateGray8(plane, 128, 128);
        // Two bars seven pixels wide, 61 to 67, centred on 64 like the disc.
        for (int32_t y = 0; y < 128; ++y)
            for (int32_t x = 0; x < 128; ++x) plane.Row(y)[x] = (x > 60 && x < 68) || (y > 60 && y < 68) ? 255 : 0;
        return plane;
    }();
    const StarlightParams block{32, 50, 50, 0.0, 1, &cross};
    for (auto _ : state) {
        CStarlight star;
        star.SetImages(&src, dst.get(), &block);
        if (!star.Run()) state.SkipWithError("run failed");
    }
    state.SetItemsProcessed(state.iterations() * src.pixelCount);
}
BENCHMARK(Starlight)->Unit(benchmark::kMillisecond)->UseRealTime();

bool WriteRaw(const std::string& path, const void* data, int64_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    // fclose stands first so that the file is closed after a failed write too; its result counts
    // because it flushes the last buffered bytes.
    return std::fclose(f) == 0 && ok;
}

int Dump(const std::string& dir)
{
    ImageBGRA16& src = const_cast<ImageBGRA16&>(Picture());
    if (!WriteRaw(dir + "/picture.raw", src.data, src.byteSize)) return 1;
    for (int32_t d : {20, 64}) {
        const LensBlurParams block{nullptr, &Disc(), d / 2.0, 0.0, 0};
        ScopedImage<ImageBGRA16> dst;
        CLensBlur lens;
        lens.SetImages(&src, dst.get(), &block);
        if (!lens.Run()) return 1;
        // The kernel is read from the object that has just run and stored row by row: for d = 20,
        // entry (2, 3) is byte 43.
        std::vector<uint8_t> kernel(static_cast<size_t>(d) * d);
        for (int32_t r = 0; r < d; ++r)
            for (int32_t c = 0; c < d; ++c) kernel[static_cast<size_t>(r) * d + c] = lens.KernelEntry(d, r, c);
        const std::string tag = std::to_string(d);
        if (!WriteRaw(dir + "/kernel_" + tag + ".raw", kernel.data(), static_cast<int64_t>(kernel.size())) ||
            !WriteRaw(dir + "/ours_" + tag + ".raw", dst->data, dst->byteSize))
            return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // The 7 skips the prefix, so --dump=out gives out. The folder must exist already, as fopen
        // does not make it.
        if (std::strncmp(argv[i], "--dump=", 7) == 0) return Dump(argv[i] + 7);
    }
    return RunBenchmarksWithAlgorithmThread(argc, argv);
}
