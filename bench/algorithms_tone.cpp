// Tone algorithms on a synthetic 6000 x 4000 picture made in process, against
// the memory-bandwidth bound of one read and one write of the picture.
//
//   bench_algorithms_tone [benchmark flags]
//   bench_algorithms_tone --dump=DIR   writes, for scripts/compare_tone.sh,
//       DIR/picture.raw (the picture: B, G, R, A u16 rows), DIR/curve.raw and
//       DIR/bricon.raw (the 65536 u16 entries of the curve and of the
//       brightness/contrast table used below) and our results of both,
//       DIR/ours_curve.raw and DIR/ours_bricon.raw; then ends.
#include "BenchPicture.h"
#include "algorithms/Algorithm.h"
#include "algorithms/AutoLevel.h"
#include "algorithms/BrightnessContrast.h"
#include "algorithms/Curve.h"
#include "algorithms/HSBCurve.h"
#include "algorithms/ParallelRows.h"
#include "algorithms/ToneTables.h"
#include "algorithms/Visual.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Taken from the shared picture, so that Target and the row arithmetic below cannot differ from
// the size of the source.
constexpr int32_t kWidth = kBenchWidth;
constexpr int32_t kHeight = kBenchHeight;

// The first call paints the picture and later calls return the same object. The benchmarks cast
// its const away only because SetImages takes a non-const source; it must stay unchanged, since
// every benchmark reads it.
const ImageBGRA16& Picture()
{
    return BenchPicture();
}

// An S-shaped curve, as a curve dialog would build it.
const std::vector<uint16_t>& CurveTable()
{
    static std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(kToneLutSize);
        BuildToneLut(t.data(), kToneFromIdentity | kToneSineContrast, -0.08, 0);
        return t;
    }();
    return table;
}

// The result picture of one benchmark, allocated once ahead of the timed loop and overwritten by
// each iteration, so allocation is not part of the measured time. It is freed when the benchmark
// returns.
struct Target {
    Target() { CreateImageBGRA16(image, kWidth, kHeight); }
    ~Target() { FreeImageBuffer(image); }
    ImageBGRA16 image{};
};

// Called before the timed loop, so that starting the threads is not measured.
void Prepare(benchmark::State& state)
{
    CAlgorithmThread::Get().Start();
    state.counters["help_threads"] = CAlgorithmThread::Get().HelpThreadCount();
}

// Counts one read and one write of the picture per iteration: 6000 x 4000 pixels of 8 bytes are
// 192,000,000 bytes, so 384,000,000 are credited. All benchmarks count alike, which makes their
// rates directly comparable with the copy bound. Call it after the loop, when the iteration count
// is final.
void Finish(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * 2 * Picture().byteSize);
}

void BM_CopyBound(benchmark::State& state)
{
    Prepare(state);
    const ImageBGRA16& source = Picture();
    Target target;
    const size_t rowBytes = size_t(kWidth) * sizeof(Pixel16);
    for (auto _ : state) {
        // Each call gets the half-open row range from first to end and copies it in one piece,
        // which relies on rows lying next to each other without padding. Rows 16 to 32, for
        // example, are 16 x 48000 = 768,000 bytes.
        RunRowsInParallel(kHeight, 16, [&](int32_t first, int32_t end) {
            std::memcpy(target.image.Row(first), source.Row(first), rowBytes * size_t(end - first));
        });
        // Makes the compiler assume the copied pixels are read, so it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    Finish(state);
}

// The same copy as a single memcpy on the calling thread; the distance to BM_CopyBound shows what
// the help threads add. It skips Prepare, so it reports no help_threads counter.
void BM_CopyOneThread(benchmark::State& state)
{
    const ImageBGRA16& source = Picture();
    Target target;
    for (auto _ : state) {
        std::memcpy(target.image.data, source.data, size_t(source.byteSize));
        benchmark::ClobberMemory();
    }
    Finish(state);
}

void BM_BrightnessContrast(benchmark::State& state)
{
    Prepare(state);
    Target target;
    // The block begins with its own size. Keep 30 and 20 equal to the values in Dump, or the
    // dumped table and result no longer describe what is timed here.
    BrightnessContrastParams block{sizeof(block), 0, 30, 20};
    for (auto _ : state) {
        // A new object per iteration, so its construction and setup count towards the time.
        CBrightnessContrast algorithm;
        algorithm.SetImages(const_cast<ImageBGRA16*>(&Picture()), &target.image, &block);
        if (!algorithm.Run()) state.SkipWithError("run failed");
    }
    Finish(state);
}

// The block stores only a pointer to the tables and their total entry count, so the caller's
// vector must stay alive and unresized until the loop ends.
void RunCurve(benchmark::State& state, int32_t channel, const std::vector<uint16_t>& tables)
{
    Prepare(state);
    Target target;
    CurveParams block{sizeof(block), 0, channel, uint32_t(tables.size()), tables.data()};
    for (auto _ : state) {
        CCurve curve;
        curve.SetImages(const_cast<ImageBGRA16*>(&Picture()), &target.image, &block);
        if (!curve.Run()) state.SkipWithError("run failed");
    }
    Finish(state);
}

void BM_CurveComposite(benchmark::State& state) { RunCurve(state, kCurveComposite, CurveTable()); }

void BM_CurveRgb(benchmark::State& state)
{
    std::vector<uint16_t> tables;
    // Three copies of the one curve end to end, 3 x 65536 = 196608 entries, and RunCurve passes
    // that total in the block.
    for (int32_t i = 0; i < 3; ++i) tables.insert(tables.end(), CurveTable().begin(), CurveTable().end());
    RunCurve(state, kCurveRed, tables);
}

void BM_CurveLuma(benchmark::State& state) { RunCurve(state, kCurveLuma, CurveTable()); }

void BM_Visual(benchmark::State& state)
{
    Prepare(state);
    Target target;
    VisualParams block{sizeof(block), 0, 1, 1, 1, 0, -1, 60};
    for (auto _ : state) {
        CVisual visual;
        visual.SetImages(const_cast<ImageBGRA16*>(&Picture()), &target.image, &block);
        if (!visual.Run()) state.SkipWithError("run failed");
    }
    Finish(state);
}

// A plain function call rather than an algorithm object: it takes the source as const, so no cast
// is needed, and has no parameter block.
void BM_AutoLevels(benchmark::State& state)
{
    Prepare(state);
    Target target;
    for (auto _ : state) {
        if (!AutoLevelsPerChannel(&Picture(), target.image, 2)) state.SkipWithError("run failed");
    }
    Finish(state);
}

void BM_HSBCurve(benchmark::State& state)
{
    Prepare(state);
    Target target;
    // Three tables in a row. The first holds 34268 below entry 10000 and 32768 from there on, the
    // second rises from 20000 to 20000 + 65535 / 3 = 41845, and the third keeps the fill value
    // 32768.
    std::vector<uint16_t> tables(3 * kToneLutSize, 32768);
    for (int32_t h = 0; h < kToneLutSize; ++h) {
        tables[h] = static_cast<uint16_t>(32768 + (h < 10000 ? 1500 : 0));
        tables[kToneLutSize + h] = static_cast<uint16_t>(20000 + h / 3);
    }
    for (auto _ : state) {
        CHSBCurve curve;
        // The tables go in as a bare pointer without a length, so the vector has to hold all
        // three.
        curve.SetImages(const_cast<ImageBGRA16*>(&Picture()), &target.image, tables.data());
        if (!curve.Run()) state.SkipWithError("run failed");
    }
    Finish(state);
}

bool WriteFile(const std::string& path, const void* data, size_t bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, bytes, f) == bytes;
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, because buffered data may fail to reach the disk only at that point.
    return std::fclose(f) == 0 && ok;
}

int Dump(const std::string& folder)
{
    const ImageBGRA16& picture = Picture();
    CAlgorithmThread::Get().Start();
    Target curveResult;
    CurveParams curveBlock{sizeof(curveBlock), 0, kCurveComposite, kToneLutSize, CurveTable().data()};
    CCurve curve;
    curve.SetImages(const_cast<ImageBGRA16*>(&picture), &curveResult.image, &curveBlock);
    Target briconResult;
    BrightnessContrastParams briconBlock{sizeof(briconBlock), 0, 30, 20};
    CBrightnessContrast bricon;
    bricon.SetImages(const_cast<ImageBGRA16*>(&picture), &briconResult.image, &briconBlock);
    std::vector<uint16_t> briconTable(kToneLutSize);
    // Built from the same 30 and 20 as briconBlock, so bricon.raw is the table that belongs to
    // ours_bricon.raw.
    CBrightnessContrast::BuildTable(briconTable.data(), 30, 20);
    // Both algorithms run before anything is written, and the first failure skips the rest,
    // leaving the files already written in place. Table sizes are in bytes: 2 x 65536 = 131072.
    const bool ok = curve.Run() && bricon.Run() &&
                    WriteFile(folder + "/picture.raw", picture.data, size_t(picture.byteSize)) &&
                    WriteFile(folder + "/curve.raw", CurveTable().data(), 2 * kToneLutSize) &&
                    WriteFile(folder + "/bricon.raw", briconTable.data(), 2 * kToneLutSize) &&
                    WriteFile(folder + "/ours_curve.raw", curveResult.image.data,
                              size_t(picture.byteSize)) &&
                    WriteFile(folder + "/ours_bricon.raw", briconResult.image.data,
                              size_t(picture.byteSize));
    // Outside the chain above, so the thread is stopped on failure as well.
    CAlgorithmThread::Get().Stop();
    return ok ? 0 : 1;
}

}  // namespace

// Wall time is used because the CPU time of the main thread would leave out the work done on the
// help threads.
BENCHMARK(BM_CopyBound)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrightnessContrast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurveComposite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurveRgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurveLuma)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Visual)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoLevels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HSBCurve)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Looked for before the benchmark library sees the arguments, as it would reject this flag as
    // unrecognized. Skipping 7 characters leaves the folder: --dump=/tmp/x gives /tmp/x.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--dump=", 0) == 0) return Dump(arg.substr(7));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Prepare starts the thread but no benchmark stops it, so it is ended once here.
    CAlgorithmThread::Get().Stop();
    return 0;
}
