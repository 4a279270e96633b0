// Shot alignment of two 6000 x 4000 pictures, and the full-size passes of the
// HDR merge, haze removal, purple fringe removal and dynamic range
// enhancement on synthetic pictures made in process.
//
//   bench_light [benchmark flags]
//   bench_light --dump=DIR   writes DIR/base.raw and DIR/second.raw (the
//       alignment pair: 6000 x 4000, B, G, R, A bytes), then ends; the second
//       shot is the base moved 12 pixels right and 5 up.
//   (scripts/compare_light.sh times the reference aligner on that pair.)
#include "algorithms/Defog.h"
#include "algorithms/EnhanceDynamic.h"
#include "algorithms/HDRMerge.h"
#include "algorithms/PurpleFringe.h"
#include "algorithms/ShakeMap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Times shot alignment on a pair of generated byte pictures, and four other filters on 16-bit
// versions of the first one. Scene() gives a colour for any scene point from its coordinates
// alone, so the second shot is an exact shift of the first, with real content at the uncovered
// edges. Shots() builds the pair once, Exposure() derives three brightness levels from its base on
// demand, and Picture() is the middle level. With --dump the pair is written out and no benchmark
// runs.
constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr int32_t kShiftX = 12;
constexpr int32_t kShiftY = -5;

uint32_t Hash(uint32_t x, uint32_t y)
{
    // Unsigned arithmetic wraps by definition, so the result is the same everywhere. The shifts
    // fold high bits into the low ones, which Scene() uses through & 15 and % 24.
    uint32_t h = x * 73856093u ^ y * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// Disks of random size, place and colour over a gradient with light noise;
// scene point (x, y).
Pixel8 Scene(int32_t x, int32_t y)
{
    // The offset keeps the coordinates positive: the shifted shot asks for x down to -12, and
    // division rounds toward zero, so without it the cells on both sides of 0 would merge.
    const int32_t X = x + 4096, Y = y + 4096;
    const uint32_t n = Hash(X, Y) & 15;
    // The largest values are 60 + 79 + 15 = 154, 174 and 95, so the casts to bytes below need no
    // clamp.
    int32_t b = 60 + (x / 50) % 80 + n, g = 70 + (y / 40) % 90 + n, r = 80 + n;
    // Each 24-pixel cell owns one disk, with its centre inside the cell and a radius of 3 to 10. A
    // disk can therefore reach only into neighbouring cells, and these nine are enough; a radius
    // above 24 would leave disks cut off.
    for (int32_t j = -1; j <= 1; ++j) {
        for (int32_t i = -1; i <= 1; ++i) {
            const int32_t cx = X / 24 + i, cy = Y / 24 + j;
            const uint32_t h = Hash(static_cast<uint32_t>(cx) + 7919u, static_cast<uint32_t>(cy) + 104729u);
            const int32_t px = cx * 24 + static_cast<int32_t>(h % 24);
            const int32_t py = cy * 24 + static_cast<int32_t>((h >> 5) % 24);
            const int32_t rad = 3 + static_cast<int32_t>((h >> 10) & 7);
            // No early exit: where disks overlap, the last cell in row order wins, and that order
            // is the same for every pixel, so overlaps have no seams at cell borders.
            if ((X - px) * (X - px) + (Y - py) * (Y - py) <= rad * rad) {
                b = (h >> 13) & 255;
                g = (h >> 21) & 255;
                r = 255 - b / 2;
            }
        }
    }
    return Pixel8{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 255};
}

void MakeShot(ImageBGRA8& image, int32_t shiftX, int32_t shiftY)
{
    CreateImageBGRA8(image, kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        Pixel8* row = image.Row(y);
        // The shift is subtracted because this asks which scene point lands here: pixel (112, 95)
        // of the second shot shows scene point (100, 100).
        for (int32_t x = 0; x < kWidth; ++x) row[x] = Scene(x - shiftX, y - shiftY);
    }
}

struct Pair {
    ImageBGRA8 base{}, second{};
    Pair()
    {
        MakeShot(base, 0, 0);
        MakeShot(second, kShiftX, kShiftY);
    }
};
Pair& Shots()
{
    static Pair pair;
    return pair;
}

// The base shot in the working format, darker, as is and brighter.
const ImageBGRA16& Exposure(int which)
{
    static ImageBGRA16 images[3]{};
    ImageBGRA16& image = images[which];
    // Each level is filled at its first use and then kept, so pointers to it stay valid in the
    // parameter blocks.
    if (!image.HasPixels()) {
        const ImageBGRA8& base = Shots().base;
        CreateImageBGRA16(image, kWidth, kHeight);
        // 255 * 256 = 65280 still fits 16 bits; a scale above 257 would wrap the brightest pixels.
        const uint32_t scale = which == 0 ? 128 : which == 1 ? 200 : 256;
        for (int64_t i = 0; i < image.pixelCount; ++i) {
            const Pixel8 p = base.Pixels()[i];
            image.Pixels()[i] = Pixel16{static_cast<uint16_t>(p.b * scale), static_cast<uint16_t>(p.g * scale),
                                        static_cast<uint16_t>(p.r * scale), 65535};
        }
    }
    return image;
}
ImageBGRA16* Picture() { return const_cast<ImageBGRA16*>(&Exposure(1)); }

void Align(benchmark::State& state)
{
    Pair& pair = Shots();
    ShakeMapParams block{&pair.base, &pair.second};
    for (auto _ : state) {
        CShakeMap map;
        map.SetImages(nullptr, nullptr, &block);
        if (!map.Run()) state.SkipWithError("alignment failed");
        benchmark::DoNotOptimize(map.m_transform);
        // Set again in every pass, so the report shows the values of the last one.
        state.counters["c"] = map.m_transform.c;
        state.counters["f"] = map.m_transform.f;
    }
}
BENCHMARK(Align)->Unit(benchmark::kMillisecond)->UseRealTime();

void HdrMerge(benchmark::State& state)
{
    HdrMergeParams block{};
    block.shotCount = 3;
    block.shot0 = &Exposure(0);
    block.shot1 = &Exposure(1);
    block.shot2 = &Exposure(2);
    block.weightImage = &Exposure(1);
    block.slope = 10000;
    // The three weights add up to 255: 84 + 87 + 84.
    block.weight0 = block.weight2 = 84;
    block.weight1 = 87;
    block.transform2.c = 0.5;
    block.blurRadius = 8;
    ScopedImage<ImageBGRA16> dst;
    for (auto _ : state) {
        CHDRMerge merge;
        merge.SetImages(Picture(), dst.get(), &block);
        merge.Run();
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK(HdrMerge)->Unit(benchmark::kMillisecond)->UseRealTime();

void Defog(benchmark::State& state)
{
    DefogParams block{sizeof(DefogParams), 0, 40, 50};
    ScopedImage<ImageBGRA16> dst;
    for (auto _ : state) {
        CDefog defog;
        defog.SetImages(Picture(), dst.get(), &block);
        defog.Run();
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK(Defog)->Unit(benchmark::kMillisecond)->UseRealTime();

void PurpleFringe(benchmark::State& state)
{
    // The benchmark argument goes into the third field, so the two registrations below time the
    // values 0 and 1.
    PurpleFringeParams block{sizeof(PurpleFringeParams), 0, static_cast<int32_t>(state.range(0)), 15, -20,
                             40000, 0, 0, 0};
    ScopedImage<ImageBGRA16> dst;
    for (auto _ : state) {
        CPurpleFringe fringe;
        fringe.SetImages(Picture(), dst.get(), &block);
        fringe.Run();
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK(PurpleFringe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void EnhanceDynamic(benchmark::State& state)
{
    EnhanceDynamicParams block{sizeof(EnhanceDynamicParams), 0, static_cast<int32_t>(state.range(0)), 50, 30};
    ScopedImage<ImageBGRA16> dst;
    for (auto _ : state) {
        CEnhanceDynamic enhance;
        enhance.SetImages(Picture(), dst.get(), &block);
        enhance.Run();
        benchmark::DoNotOptimize(dst->data);
    }
}
BENCHMARK(EnhanceDynamic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int Dump(const std::string& dir)
{
    Pair& pair = Shots();
    for (const auto& [name, image] : {std::pair{"base.raw", &pair.base}, std::pair{"second.raw", &pair.second}}) {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        if (!f) return 1;
        const size_t n = static_cast<size_t>(image->byteSize);
        const bool ok = std::fwrite(image->data, 1, n, f) == n;
        // fclose is tested first so that the file is closed even after a short write.
        if (std::fclose(f) != 0 || !ok) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        // This must come before the library's parsing, where ReportUnrecognizedArguments would
        // reject --dump and end the program with 1.
        if (std::strncmp(argv[i], "--dump=", 7) == 0) return Dump(argv[i] + 7);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
