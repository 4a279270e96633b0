// Opening a 6000 x 4000 JPEG into a document (decode, chroma repair, the
// conversion into the 16-bit working space) and a quarter turn of that
// document, against `vips copy photo.jpg x.v` (decode and write its own
// uncompressed format) on the same file in the same run.
#include "BenchSupport.h"
#include "core/BVDoc.h"
#include "core/DocGeometry.h"
#include "core/JpegCodec.h"
#include "platform/Utf.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>


namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

// Owns the temporary folder and the JPEG that all benchmarks here read. The destructor deletes
// files by name and rmdir removes only an empty folder, so a benchmark that writes another file
// there has to delete it itself, as BM_VipsRotate does.
struct Fixture {
    std::string folder, jpeg, vipsOut;

    Fixture()
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/brevant-bench-open-XXXXXX";
        folder = ::mkdtemp(pattern);
        jpeg = folder + "/photo.jpg";
        vipsOut = folder + "/x.v";
        ScopedImage<ImageBGRA8> image;
        CreateImageBGRA8(*image, kWidth, kHeight);
        uint32_t seed = 7;
        for (int32_t y = 0; y < kHeight; ++y) {
            Pixel8* row = image->Row(y);
            for (int32_t x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The top 4 bits, 0 to 15, become noise from -8 to 7.
                const int noise = static_cast<int>(seed >> 28) - 8;
                auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
                // With these sizes the channels span 52 to 216, 82 to 216 and 73 to 207, so clamp
                // only matters if the gradients or the noise are changed.
                row[x] = Pixel8{clamp(60 + y * 150 / kHeight + noise), clamp(90 + x * 120 / kWidth + noise),
                                clamp(200 - y * 120 / kHeight + noise), 255};
            }
        }
        SaveImageAsJpeg(*image, jpeg, nullptr, 90);
    }
    ~Fixture()
    {
        std::remove(jpeg.c_str());
        std::remove(vipsOut.c_str());
        ::rmdir(folder.c_str());
    }
};

// Built on first use; the benchmarks call it ahead of their loops, so making the JPEG is not
// timed.
Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_OpenImage(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const std::u16string path = platform::ToUtf16(f.jpeg);
    // The document is made and destroyed inside the loop, so its release is part of the measured
    // time.
    for (auto _ : state) {
        CBVDoc doc;
        if (!doc.OpenImage(path)) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(doc.GetLayer(0));
    }
}

void BM_VipsCopy(benchmark::State& state)
{
    Fixture& f = TheFixture();
    for (auto _ : state)
        if (RunTool({"vips", "copy", f.jpeg, f.vipsOut}) != 0) state.SkipWithError("vips failed");
}

void BM_RotateDocumentRight(benchmark::State& state)
{
    Fixture& f = TheFixture();
    CBVDoc doc;
    if (!doc.OpenImage(platform::ToUtf16(f.jpeg))) {
        state.SkipWithError("open failed");
        return;
    }
    // Each pass turns the result of the last one, so the document alternates between 6000 x 4000
    // and 4000 x 6000.
    for (auto _ : state)
        if (!RotateDocumentRight(doc)) state.SkipWithError("rotate failed");
}

void BM_FlipDocumentHorizontal(benchmark::State& state)
{
    Fixture& f = TheFixture();
    CBVDoc doc;
    if (!doc.OpenImage(platform::ToUtf16(f.jpeg))) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state)
        if (!FlipDocumentHorizontal(doc)) state.SkipWithError("flip failed");
}

void BM_VipsRotate(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const std::string rotated = f.folder + "/r.v";
    // Decoding to the uncompressed format happens once before the loop, so the turn is timed
    // without the JPEG decoder, and this benchmark does not depend on BM_VipsCopy having run.
    if (RunTool({"vips", "copy", f.jpeg, f.vipsOut}) != 0) state.SkipWithError("vips failed");
    for (auto _ : state)
        if (RunTool({"vips", "rot", f.vipsOut, rotated, "d90"}) != 0) state.SkipWithError("vips failed");
    std::remove(rotated.c_str());
}

}  // namespace

BENCHMARK(BM_OpenImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
// Real time is needed here because vips works in a child process, whose processor time the
// benchmark's own clock would miss.
BENCHMARK(BM_VipsCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_RotateDocumentRight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FlipDocumentHorizontal)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_VipsRotate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
