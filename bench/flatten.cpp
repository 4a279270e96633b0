// Flattening a 6000 x 4000 document of three layers: an opaque bottom layer,
// a smaller half-transparent normal layer and a full-size multiply layer.
#include "core/BVDoc.h"
#include "core/BlendModes.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Appends a layer on top of those already present, so the order of calls is the stacking order.
void AddLayer(CBVDoc& doc, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t opacity, uint8_t mode, uint16_t alpha)
{
    auto layer = std::make_unique<CBVLayer>();
    // Must be read before the push below: the first layer gets kind 0, later ones 1.
    layer->m_kind = doc.m_layers.empty() ? 0 : 1;
    layer->m_x = x;
    layer->m_y = y;
    layer->m_opacity = opacity;
    layer->m_blendMode = mode;
    // If allocation fails, the layer is discarded and the document stays without it.
    if (!CreateImageBGRA16(layer->m_pixels, w, h)) return;
    Pixel16* p = layer->m_pixels.Pixels();
    for (int64_t i = 0; i < layer->m_pixels.pixelCount; ++i) {
        // Keeps bits 16 to 31 of the product, a cheap repeatable scatter: i = 1 gives 40503, i = 0
        // gives 0.
        const auto v = static_cast<uint16_t>(i * 2654435761u >> 16);
        p[i] = Pixel16{v, static_cast<uint16_t>(v ^ 0x5555), static_cast<uint16_t>(v * 3), alpha};
    }
    doc.m_layers.push_back(std::move(layer));
}

void BM_FlattenThreeLayers(benchmark::State& state, uint8_t topMode)
{
    CBVDoc doc;
    doc.m_width = 6000;
    doc.m_height = 4000;
    AddLayer(doc, 0, 0, 6000, 4000, 255, kBlendNormal, 65535);
    // Covers x 1000 to 4999 and y 500 to 3499, half the canvas. Opacity 200 / 255 times alpha
    // 40000 / 65535 is about 0.48.
    AddLayer(doc, 1000, 500, 4000, 3000, 200, kBlendNormal, 40000);
    AddLayer(doc, 0, 0, 6000, 4000, 128, topMode, 65535);
    ImageBGRA16 canvas{};
    for (auto _ : state) {
        doc.Flatten(canvas, Pixel16{0, 0, 0, 65535});
        benchmark::DoNotOptimize(canvas.data);
    }
    // Counts canvas pixels, 24 million per pass, not the 60 million held by the three layers.
    state.SetItemsProcessed(state.iterations() * int64_t{6000} * 4000);
    FreeImageBuffer(canvas);
}

}  // namespace

BENCHMARK_CAPTURE(BM_FlattenThreeLayers, normal_top, uint8_t{kBlendNormal})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FlattenThreeLayers, multiply_top, uint8_t{kBlendMultiply})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FlattenThreeLayers, softlight_top, uint8_t{kBlendSoftLight})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
