// JPEG decode and encode of a 6000 x 4000 photo, ours against the reference
// tools (djpeg, cjpeg) on the same file and the same pixels, in the same run.
// The tools run as processes writing to /dev/null; their start-up is a few
// milliseconds of a run of hundreds.
#include "BenchSupport.h"
#include "core/JpegCodec.h"
#include "platform/File.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>


namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

// A photo-like picture: smooth light, textured areas and fine noise, so the
// entropy coder has real work.
struct Fixture {
    ScopedImage<ImageBGRA8> image;
    std::string folder, jpeg, ppm;

    Fixture()
    {
        char pattern[] = "/tmp/brevant-bench-jpeg-XXXXXX";
        folder = ::mkdtemp(pattern);
        jpeg = folder + "/photo.jpg";
        ppm = folder + "/photo.ppm";
        CreateImageBGRA8(*image, kWidth, kHeight);
        uint32_t seed = 1;
        std::string pnm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        pnm.reserve(pnm.size() + size_t{kWidth} * kHeight * 3);
        for (int32_t y = 0; y < kHeight; ++y) {
            Pixel8* row = image->Row(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = static_cast<int>(seed >> 28) - 8;
                const int texture = ((x * 7 + y * 3) % 23 < 5 && (y / 300) % 2) ? 40 : 0;
                auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
                row[x] = Pixel8{clamp(60 + y * 150 / kHeight + noise + texture),
                                clamp(90 + x * 120 / kWidth + noise),
                                clamp(200 - y * 120 / kHeight + texture + noise), 255};
                pnm.push_back(static_cast<char>(row[x].r));
                pnm.push_back(static_cast<char>(row[x].g));
                pnm.push_back(static_cast<char>(row[x].b));
            }
        }
        platform::WriteFileAtomic(ppm, pnm.data(), pnm.size());
        SaveImageAsJpeg(*image, jpeg, nullptr, 95);
    }
    ~Fixture()
    {
        std::remove(jpeg.c_str());
        std::remove(ppm.c_str());
        std::remove((folder + "/out.jpg").c_str());
        ::rmdir(folder.c_str());
    }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_DecodeOurs(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        ScopedImage<ImageBGRA8> out;
        if (!DecodeJpegFile(f.jpeg, *out)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out->data);
    }
}

// What part of our decode is the output picture itself: a fresh 96 MB block
// touched once (djpeg writes its rows to /dev/null and keeps none).
void BM_OutputBlockOnly(benchmark::State& state)
{
    for (auto _ : state) {
        ScopedImage<ImageBGRA8> out;
        CreateImageBGRA8(*out, kWidth, kHeight);
        std::memset(out->data, 0, static_cast<size_t>(out->byteSize));
        benchmark::DoNotOptimize(out->data);
    }
}

void BM_DecodeDjpeg(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state)
        if (RunTool({"djpeg", "-outfile", "/dev/null", f.jpeg}) != 0) state.SkipWithError("djpeg failed");
}

void BM_DcOnlyOurs(benchmark::State& state)
{
    Fixture& f = TheFixture();
    std::string bytes;
    platform::ReadWholeFile(f.jpeg, bytes);
    for (auto _ : state) {
        ScopedImage<ImageBGRA8> out;
        if (!JpegDecodeDcOnly(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), *out))
            state.SkipWithError("decode failed");
    }
}

void BM_DcOnlyDjpeg(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state)
        if (RunTool({"djpeg", "-scale", "1/8", "-outfile", "/dev/null", f.jpeg}) != 0)
            state.SkipWithError("djpeg failed");
}

// Quality 95 with 4:2:0, optimised Huffman tables, fast integer DCT: the
// file the reference writes with the same options is byte for byte ours
// after the JFIF header.
void BM_EncodeOursToMemory(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state) {
        unsigned char* block = nullptr;
        size_t size = 0;
        if (!EncodeJpegToMemory(&block, *f.image, nullptr, &size, 95)) state.SkipWithError("encode failed");
        std::free(block);
    }
}

// The save as users get it: written beside the target, synced, renamed.
void BM_EncodeOursToFile(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const std::string out = f.folder + "/out.jpg";
    for (auto _ : state)
        if (!SaveImageAsJpeg(*f.image, out, nullptr, 95)) state.SkipWithError("save failed");
}

void BM_EncodeCjpeg(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const std::string out = f.folder + "/out.jpg";
    for (auto _ : state)
        if (RunTool({"cjpeg", "-quality", "95", "-optimize", "-dct", "fast", "-outfile", out, f.ppm}) != 0)
            state.SkipWithError("cjpeg failed");
}

}  // namespace

BENCHMARK(BM_DecodeOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OutputBlockOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DecodeDjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DcOnlyOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DcOnlyDjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_EncodeOursToMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EncodeOursToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EncodeCjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
