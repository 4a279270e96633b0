// The quarter turn of a 6000 x 4000 one-layer document as the turn command
// does it: a backup copy of the document, then the turn of every layer,
// mask and the selection (BM_TurnCommand); and the turn of one layer's
// pixels alone (BM_TurnLayer). scripts/compare_turn.sh sets them beside
// `vips rot` on the same picture.
//   --dump=FOLDER writes the picture as picture.raw (16-bit B, G, R, A rows).
#include "core/BVDoc.h"
#include "core/DocGeometry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

void Fill(ImageBGRA16& image)
{
    Pixel16* p = image.Pixels();
    for (int64_t i = 0; i < image.pixelCount; ++i) {
        const auto v = static_cast<uint16_t>(i * 2654435761u >> 16);
        p[i] = Pixel16{v, static_cast<uint16_t>(v ^ 0x5555), static_cast<uint16_t>(v * 3), 65535};
    }
}

void BM_TurnCommand(benchmark::State& state)
{
    CBVDoc doc;
    ImageBGRA16 image{};
    if (!CreateImageBGRA16(image, kWidth, kHeight)) return;
    Fill(image);
    doc.AddLayerFromImage(image, u"photo", -1);
    FreeImageBuffer(image);
    for (auto _ : state) {
        CBVDoc backup;
        benchmark::DoNotOptimize(backup.CopyFrom(doc));
        benchmark::DoNotOptimize(RotateDocumentRight(doc));
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void BM_TurnLayer(benchmark::State& state)
{
    ImageBGRA16 image{};
    if (!CreateImageBGRA16(image, kWidth, kHeight)) return;
    Fill(image);
    for (auto _ : state) benchmark::DoNotOptimize(RotatePlaneRight(image));
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
    FreeImageBuffer(image);
}

}  // namespace

BENCHMARK(BM_TurnCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TurnLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--dump=", 7) == 0) {
            ImageBGRA16 image{};
            if (!CreateImageBGRA16(image, kWidth, kHeight)) return 1;
            Fill(image);
            const std::string path = std::string(argv[i] + 7) + "/picture.raw";
            std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
            const bool ok = f && std::fwrite(image.data, 1, static_cast<size_t>(image.byteSize), f.get()) ==
                                     static_cast<size_t>(image.byteSize);
            FreeImageBuffer(image);
            return ok ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
