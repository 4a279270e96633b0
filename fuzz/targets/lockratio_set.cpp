// Crop ratio presets (lockratio.set): parse, and write back what was taken.
#include "FuzzSupport.h"

#include "editor/RatioPresets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<LockRatioPreset> presets;
    if (ParseRatioPresets(bytes, presets)) {
        for (const LockRatioPreset& preset : presets) {
            FUZZ_CHECK(preset.width > 0 && preset.height > 0);
            // Strictly less, so a name leaves at least one unit of its field for a terminator.
            FUZZ_CHECK(RatioPresetName(preset).size() < kRatioPresetNameUnits);
        }
        const std::string written = SerializeRatioPresets(presets);
        std::vector<LockRatioPreset> again;
        FUZZ_CHECK(ParseRatioPresets(written, again) == 1);
        // Compares just the number of presets: a preset lost or added on the way back stops the
        // run, a changed value does not.
        FUZZ_CHECK(again.size() == presets.size());
    }
    return 0;
}
