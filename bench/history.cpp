// A history step of a 6000 x 4000 one-layer photo (a whole-document snapshot:
// pack and write about 96 MB) and its undo (read and unpack). The swap file
// lies in the private temporary folder, as in the program.
#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "core/ProjectFile.h"
#include "platform/File.h"
#include "platform/TempFiles.h"
#include "platform/Utf.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Builds the one-layer document all three benchmarks use. If allocation fails, it is left with its
// size set but no layer.
void MakePhoto(CBVDoc& doc)
{
    doc.m_width = 6000;
    doc.m_height = 4000;
    auto layer = std::make_unique<CBVLayer>();
    layer->m_kind = 0;
    if (!CreateImageBGRA16(layer->m_pixels, 6000, 4000)) return;
    Pixel16* p = layer->m_pixels.Pixels();
    for (int64_t i = 0; i < layer->m_pixels.pixelCount; ++i) {
        const auto v = static_cast<uint16_t>(i * 2654435761u >> 16);
        p[i] = Pixel16{v, static_cast<uint16_t>(v ^ 0x5555), static_cast<uint16_t>(v * 3), 65535};
    }
    doc.m_layers.push_back(std::move(layer));
    doc.m_activeLayer = 0;
}

void BM_HistoryStepOnePhoto(benchmark::State& state)
{
    CBVDoc doc;
    MakePhoto(doc);
    HistoryStore store;
    // The store is given the document's address, so the document is declared first and destroyed
    // last.
    HistoryCreateSwapFile(store, &doc);
    for (auto _ : state) {
        // Emptying the list and setting the index back to -1 makes each iteration add a first
        // step, so the history does not grow with the iteration count.
        store.m_entries.clear();
        store.m_current = -1;
        benchmark::DoNotOptimize(HistoryAddStep(store, kHistoryLayer, -1, u"hisBricon", 0, 0, nullptr, 0));
    }
    // Counts 4 bytes per pixel, the packed size, or 96 MB per step; the pixels take 8 bytes each
    // in memory.
    state.SetBytesProcessed(state.iterations() * int64_t{6000} * 4000 * 4);
    platform::DeleteFileAt(platform::ToUtf8(store.m_swapPath));
}

void BM_HistoryUndoOnePhoto(benchmark::State& state)
{
    CBVDoc doc;
    MakePhoto(doc);
    HistoryStore store;
    HistoryCreateSwapFile(store, &doc);
    // Two steps are stored before timing, so that index 0 is an older state than the newest one.
    HistoryAddStep(store, kHistoryLayer, -1, u"hisopen", 0, 0, nullptr, 0);
    HistoryAddStep(store, kHistoryLayer, -1, u"hisBricon", 0, 0, nullptr, 0);
    for (auto _ : state) benchmark::DoNotOptimize(HistoryGoTo(store, 0, 0));
    state.SetBytesProcessed(state.iterations() * int64_t{6000} * 4000 * 4);
    // The swap file is removed by hand once the loop is done; the path is held as UTF-16 and the
    // file call gets UTF-8.
    platform::DeleteFileAt(platform::ToUtf8(store.m_swapPath));
}

// The packing alone, for comparison with the disk.
void BM_PackWordsOnePhoto(benchmark::State& state)
{
    CBVDoc doc;
    MakePhoto(doc);
    const ImageBGRA16& image = doc.GetLayer(0)->m_pixels;
    for (auto _ : state) {
        uint32_t sum = 0;
        // The sum may wrap, which is well defined for unsigned values; it exists only so that the
        // packing has a used result and is not optimised away.
        for (int64_t i = 0; i < image.pixelCount; ++i) sum += PackPixelWord(image.Pixels()[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{6000} * 4000 * 4);
}

}  // namespace

BENCHMARK(BM_HistoryStepOnePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistoryUndoOnePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();
// CPU time is enough here, as the loop runs on the calling thread alone; the two above use real
// time so that waiting for the disk counts.
BENCHMARK(BM_PackWordsOnePhoto)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
