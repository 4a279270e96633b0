// JPEG save presets (jpgsave.set): parse, and write back what was taken.
#include "FuzzSupport.h"

#include "output/JpegPresets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<JpegPreset> presets;
    if (ParseJpegPresets(bytes, presets)) {
        const std::string written = SerializeJpegPresets(presets);
        std::vector<JpegPreset> again;
        FUZZ_CHECK(ParseJpegPresets(written, again) == 1);
        FUZZ_CHECK(again.size() == presets.size());
    }
    return 0;
}
