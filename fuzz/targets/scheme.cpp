// Automation schemes (.bvscm): loaded, and run on a small picture, once with
// image-size steps kept out and once with them (when their recorded sizes
// are small: a scheme may rightly ask for a picture of 2^28 pixels).
#include "FuzzSupport.h"

#include "algorithms/ImageSize.h"
#include "core/PixelBuffers.h"
#include "output/SchemeFile.h"
#include "output/SchemeRunner.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cstring>

namespace {

bool SmallSizes(const SchemeDefinition& scheme)
{
    for (const SchemeStep& step : scheme.steps) {
        if (step.stepType != 12 || step.params.empty()) continue;
        uint8_t block[40] = {};
        std::memcpy(block, step.params.data(), std::min<size_t>(step.params.size(), sizeof block));
        ImageSizeParams params{};
        block[0] = 40;
        if (!ReadImageSizeStored(block, sizeof block, params)) continue;
        if (params.width < 0 || params.width > 256 || params.height < 0 || params.height > 256) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteInput(data, size, "scheme.bvscm");
    SchemeDefinition scheme;
    if (!LoadAutomationScheme(platform::ToUtf16(path), scheme)) return 0;
    FUZZ_CHECK(EncodeSchemeRecords(scheme.steps).size() <= size);

    ScopedImage<ImageBGRA16> source, result;
    FUZZ_CHECK(CreateImageBGRA16(*source, 6, 5) == 1);
    for (int64_t i = 0; i < source->pixelCount; ++i) {
        const auto v = static_cast<uint16_t>(i * 2000);
        source->Pixels()[i] = Pixel16{v, static_cast<uint16_t>(65535 - v), static_cast<uint16_t>(v / 2), 65535};
    }
    for (uint32_t keepSize : {1u, 0u}) {
        if (!keepSize && !SmallSizes(scheme)) continue;
        CAutomationScheme runner;
        runner.m_keepSize = keepSize;
        runner.SetImages(source.get(), result.get(), &scheme);
        if (runner.Run() && result->HasPixels()) FUZZ_CHECK(IsSaneImageSize(result->width, result->height));
    }
    return 0;
}
