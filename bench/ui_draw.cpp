// Drawing kit speed: the primitives the render thread runs every frame
// (blending a full-screen layer, nine-grid fills) and text rendering.
#include <benchmark/benchmark.h>

#include <string>

#include "core/PixelBuffers.h"
#include "ui/DrawPrimitives.h"
#include "ui/TextRender.h"

namespace {

// Runs over bytes, not pixels, so the fourth channel varies too: with seed 2 the first pixel is 2,
// 33, 64, 95. As 31 is odd, 256 bytes in a row hold every value once.
void Fill(ImageBGRA8& img, uint8_t seed)
{
    for (int64_t i = 0; i < img.byteSize; ++i) img.data[i] = static_cast<uint8_t>(i * 31 + seed);
}

void BM_AlphaBlendFullHd(benchmark::State& state)
{
    ScopedImage<ImageBGRA8> dst, src;
    CreateImageBGRA8(*dst, 1920, 1080);
    CreateImageBGRA8(*src, 1920, 1080);
    Fill(*dst, 1);
    Fill(*src, 2);
    for (auto _ : state) {
        // The destination is not refilled between rounds, so each blend works on the result of the
        // one before.
        AlphaBlendImage(*dst, *src, 0, 0, true, static_cast<int32_t>(state.range(0)));
        benchmark::ClobberMemory();
    }
    // Counts pixels, 2,073,600 a round, so the rate reads as pixels per second.
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_AlphaBlendFullHd)->Arg(256)->Arg(128);

void BM_NineGridFullHd(benchmark::State& state)
{
    ScopedImage<ImageBGRA8> dst, skin;
    CreateImageBGRA8(*dst, 1920, 1080);
    CreateImageBGRA8(*skin, 60, 60);
    Fill(*skin, 3);
    for (auto _ : state) {
        DrawNineGrid(*dst, *skin, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_NineGridFullHd);

void BM_RenderTextLine(benchmark::State& state)
{
    // Kit and mask outlive the loop, so their construction is not timed and each round reuses
    // them.
    DrawKit kit;
    ScopedImage<ImageBGRA8> mask;
    for (auto _ : state) {
        int cut = 0;
        RenderText(kit, u"Brightness and contrast", *mask, nullptr, 14, 0, cut);
    }
}
BENCHMARK(BM_RenderTextLine);

void BM_RenderTextCut(benchmark::State& state)
{
    DrawKit kit;
    ScopedImage<ImageBGRA8> mask;
    const std::u16string path = u"/home/user/Pictures/2026/holiday by the sea/IMG_20260714_183012.jpg";
    for (auto _ : state) {
        int cut = 0;
        // Differs from the call in BM_RenderTextLine only in the text and in passing 160 where
        // that one passes 0.
        RenderText(kit, path, *mask, nullptr, 14, 160, cut);
    }
}
BENCHMARK(BM_RenderTextCut);

void BM_RenderWrappedTip(benchmark::State& state)
{
    DrawKit kit;
    ScopedImage<ImageBGRA8> mask;
    std::u16string text;
    // Built before timing starts; the trailing space keeps the six sentences apart, giving 318
    // characters to wrap.
    for (int i = 0; i < 6; ++i) text += u"Drag the handles to set the range of hues to change. ";
    for (auto _ : state) {
        RenderWrappedText(text, *mask, kit, 300, 14);
    }
}
BENCHMARK(BM_RenderWrappedTip);

}  // namespace

BENCHMARK_MAIN();
