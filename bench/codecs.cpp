// Decoding and encoding a 6000 x 4000 PNG and TIFF through the codec layer,
// next to the same work done by `vips copy` in the same run:
//   decode: file -> pixels (vips writes its own raw .v format, near-free);
//   encode: pixels -> file with the same settings as ours (PNG zlib level 3
//   with all row filters; TIFF LZW with the horizontal predictor).
// vips runs as a child process, so its rows include process start-up (a few
// milliseconds); ours include reading or writing the file.
#include "core/ImageCodec.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// Photo-like content: smooth shading with a fine texture, so the encoders
// find neither pure noise nor flat areas.
void MakePhoto(ImageBGRA8& image)
{
    CreateImageBGRA8(image, kWidth, kHeight);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < kHeight; ++y) {
        Pixel8* row = image.Row(y);
        for (int32_t x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 29);  // 0..7
            row[x] = Pixel8{static_cast<uint8_t>((x / 24 + y / 40 + noise) & 255),
                            static_cast<uint8_t>((x * y / 50000 + noise) & 255),
                            static_cast<uint8_t>((200 - y / 20 + noise) & 255), 255};
        }
    }
}

struct Files {
    std::string dir;
    std::string png, tif, raw;
    ScopedImage<ImageBGRA8> photo;

    Files()
    {
        dir = (std::filesystem::temp_directory_path() / "brevant-bench-codecs").string();
        std::filesystem::create_directories(dir);
        png = dir + "/photo.png";
        tif = dir + "/photo.tif";
        raw = dir + "/photo.v";
        MakePhoto(*photo);
        SaveImageFile(*photo, png, 0);
        SaveImageFile(*photo, tif, 0);
        Run("vips copy '" + png + "' '" + raw + "'");
    }
    ~Files()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static void Run(const std::string& command)
    {
        if (std::system(command.c_str()) != 0) std::abort();
    }
};

Files& Shared()
{
    static Files files;
    return files;
}

void BM_DecodePng(benchmark::State& state)
{
    Files& f = Shared();
    for (auto _ : state) {
        ScopedImage<ImageBGRA8> image;
        benchmark::DoNotOptimize(LoadImageFile(f.png, *image));
    }
}

void BM_DecodeTiff(benchmark::State& state)
{
    Files& f = Shared();
    for (auto _ : state) {
        ScopedImage<ImageBGRA8> image;
        benchmark::DoNotOptimize(LoadImageFile(f.tif, *image));
    }
}

void BM_EncodePng(benchmark::State& state)
{
    Files& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(SaveImageFile(*f.photo, f.dir + "/out.png", 0));
}

void BM_EncodeTiff(benchmark::State& state)
{
    Files& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(SaveImageFile(*f.photo, f.dir + "/out.tif", 0));
}

void BM_VipsDecodePng(benchmark::State& state)
{
    Files& f = Shared();
    for (auto _ : state) Files::Run("vips copy '" + f.png + "' '" + f.dir + "/vips.v'");
}

void BM_VipsDecodeTiff(benchmark::State& state)
{
    Files& f = Shared();
    for (auto _ : state) Files::Run("vips copy '" + f.tif + "' '" + f.dir + "/vips.v'");
}

void BM_VipsEncodePng(benchmark::State& state)
{
    Files& f = Shared();
    for (auto _ : state) Files::Run("vips copy '" + f.raw + "' '" + f.dir + "/vips.png[compression=3,filter=all]'");
}

void BM_VipsEncodeTiff(benchmark::State& state)
{
    Files& f = Shared();
    for (auto _ : state) {
        Files::Run("vips copy '" + f.raw + "' '" + f.dir + "/vips.tif[compression=lzw,predictor=horizontal]'");
    }
}

}  // namespace

BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_VipsDecodePng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_DecodeTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_VipsDecodeTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_VipsEncodePng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_EncodeTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_VipsEncodeTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

BENCHMARK_MAIN();
