// Noise reduction, its noise estimate, skin smoothing and smart erase on
// synthetic pictures made in process, with OpenCV's non-local means
// denoising of a 6000 x 4000 grey picture timed in the same run for scale
// (a different method: speed only).
//
//   bench_noise [benchmark flags]
#include "BenchPicture.h"
#include "algorithms/Algorithm.h"
#include "algorithms/ImageInpainting.h"
#include "algorithms/NoiseReduction.h"
#include "algorithms/SkinClean.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Starts the algorithm thread with eight help threads for the whole process,
// as the program does on an eight-core machine.
void StartHelpers()
{
    // The static's initialiser runs on the first call only, so each benchmark can call
    // StartHelpers before its loop and the thread is still started once, whichever benchmark a
    // filter leaves to run.
    static const bool started = [] {
        CAlgorithmThread::Get().Start(8);
        return true;
    }();
    (void)started;
}

// Waves of periods 12 and 10 with a faint grain: texture for smart erase.
const ImageBGRA16& Texture()
{
    static ImageBGRA16 image = [] {
        ImageBGRA16 im{};
        CreateImageBGRA16(im, 2000, 1500);
        uint32_t seed = 99;
        for (int32_t y = 0; y < im.height; ++y) {
            for (int32_t x = 0; x < im.width; ++x) {
                // The fixed start seed and unsigned wraparound give the same picture in every
                // process, so times from different runs compare. The shift below keeps the top 9
                // bits, 0 to 511, which makes g run from -256 to 255.
                seed = seed * 1664525u + 1013904223u;
                const int32_t g = static_cast<int32_t>(seed >> 23) - 256;
                const double a = std::sin(x * 0.5235987755982988), b = std::cos(y * 0.6283185307179586);
                // No clamp is needed: the extremes are 30000 - 12000 - 256 = 17744 and 30000 +
                // 12000 + 255 = 42255, both inside 16 bits. A larger amplitude or grain has to
                // keep that margin or the casts wrap.
                im.Row(y)[x] = Pixel16{uint16_t(30000 + 12000 * a + g), uint16_t(30000 + 12000 * b + g),
                                       uint16_t(30000 + 8000 * a * b + g), 65535};
            }
        }
        return im;
    }();
    return image;
}

// mode and chroma come from the registrations at the end of the file; the other parameters are the
// same for all cases, so differences in time come from these two alone.
void NoiseReduction(benchmark::State& state, uint8_t mode, int32_t chroma)
{
    StartHelpers();
    const ImageBGRA16& src = BenchPicture();
    NoiseReductionParams block{20, 0, 50, chroma, 0, mode, {}};
    ScopedImage<ImageBGRA16> dst;
    for (auto _ : state) {
        CNoiseReduction nr;
        // The cast drops const only to fit the parameter type. The same picture is the source of
        // every iteration, so the runs are comparable only while the filter leaves its source
        // unchanged.
        nr.SetImages(const_cast<ImageBGRA16*>(&src), dst.get(), &block);
        benchmark::DoNotOptimize(nr.Run());
    }
}

void EstimateNoise(benchmark::State& state)
{
    StartHelpers();
    for (auto _ : state) benchmark::DoNotOptimize(CNoiseReduction::EstimateNoiseLevel(BenchPicture()));
}

// Everything but method is fixed, so the two registered cases, 0 and 1, smooth the same picture
// with the same settings.
void SkinSmoothing(benchmark::State& state, int32_t method)
{
    StartHelpers();
    const ImageBGRA16& src = BenchPicture();
    SkinCleanParams block{40, 0, 8, 60, 3, 20, method, 0, 0, 12000, 18000, 30000, 65535};
    ScopedImage<ImageBGRA16> dst;
    for (auto _ : state) {
        CSkinClean skin;
        skin.SetImages(const_cast<ImageBGRA16*>(&src), dst.get(), &block);
        benchmark::DoNotOptimize(skin.Run());
    }
}

// side is the edge of the square hole in pixels, centred on x 1000, y 700. Side 40 marks x 980 to
// 1019 and y 680 to 719; side 300 marks x 850 to 1149 and y 550 to 849, still inside the 2000 x
// 1500 texture. An odd side would lose a pixel to the halving.
void SmartErase(benchmark::State& state, int32_t side, int32_t blockSize)
{
    StartHelpers();
    const ImageBGRA16& src = Texture();
    ScopedImage<ImageBGRA16> dst;
    ScopedImage<Gray8> mask;
    CreateGray8(*mask, src.width, src.height);
    for (auto _ : state) {
        // The mask is drawn afresh for each run, so every run starts from the same hole whatever
        // the previous one did to the mask; the pause keeps that work out of the measured time.
        state.PauseTiming();
        std::fill(mask->data, mask->data + mask->byteSize, uint8_t{0});
        for (int32_t y = 700 - side / 2; y < 700 + side / 2; ++y) {
            for (int32_t x = 1000 - side / 2; x < 1000 + side / 2; ++x) mask->Row(y)[x] = 255;
        }
        state.ResumeTiming();
        // The block holds only a pointer to the mask, which therefore has to outlive Run; it is
        // declared outside the loop.
        InpaintParams values{mask.get(), blockSize, 0, 1, 1};
        CImageInpainting inpaint;
        inpaint.SetImages(const_cast<ImageBGRA16*>(&src), dst.get(), &values);
        benchmark::DoNotOptimize(inpaint.Run());
    }
}

// OpenCV's fastNlMeansDenoising (h 3, 7 x 7 patches, 21 x 21 search) on a
// 6000 x 4000 8-bit grey picture of the same kind, timed by python3-opencv.
void OpenCvNlMeans(benchmark::State& state)
{
    // The script times only the denoising call, so starting Python and making the picture do not
    // count. The code sits inside shell double quotes and so must not contain any itself. The grey
    // values stay below 256: at most 59999 / 256 + 3, about 237.
    const char* script =
        "/usr/bin/python3 -c \""
        "import time, numpy as np, cv2\n"
        "y, x = np.mgrid[0:4000, 0:6000]\n"
        "rng = np.random.default_rng(1)\n"
        "img = (((x * 7 + y * 5) % 60000) / 256 + rng.integers(0, 4, (4000, 6000))).astype(np.uint8)\n"
        "t = time.perf_counter(); cv2.fastNlMeansDenoising(img, None, 3, 7, 21)\n"
        "print(time.perf_counter() - t)\" 2>/dev/null";
    for (auto _ : state) {
        FILE* pipe = popen(script, "r");
        double seconds = -1;
        if (pipe) {
            // Without python3-opencv the script prints nothing, the scan matches no number and
            // seconds stays negative, which leads to the skip below.
            if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
            pclose(pipe);
        }
        if (seconds < 0) {
            state.SkipWithError("python3-opencv is not available");
            return;
        }
        // The time reported by the script replaces the loop's own clock, which is why the
        // registration asks for UseManualTime.
        state.SetIterationTime(seconds);
    }
}

}  // namespace

BENCHMARK_CAPTURE(NoiseReduction, Mode1Chroma_6000x4000, 1, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(NoiseReduction, Mode1LumaOnly_6000x4000, 1, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Iterations(1) fixes a single pass for the slow cases, where the library would otherwise choose
// the count itself.
BENCHMARK_CAPTURE(NoiseReduction, Mode0Chroma_6000x4000, 0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(OpenCvNlMeans)->Name("Reference/OpenCV_fastNlMeans_6000x4000")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(EstimateNoise)->Name("EstimateNoiseLevel_6000x4000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SkinSmoothing, Gaussian_6000x4000, 0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(SkinSmoothing, NoiseReduction_6000x4000, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(SmartErase, Small40_P16, 40, 16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SmartErase, Large300_P32, 300, 32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
