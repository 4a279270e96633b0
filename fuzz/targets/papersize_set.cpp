// Batch print paper sizes (papersize.set): parse, and write back what was taken.
#include "FuzzSupport.h"

#include "output/PaperSizes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<PaperSizePreset> presets;
    if (ParsePaperSizes(bytes, presets)) {
        // An accepted list keeps to the limit however many entries the input claims to have.
        FUZZ_CHECK(presets.size() <= kMaxPaperSizes);
        for (const PaperSizePreset& preset : presets) {
            FUZZ_CHECK(PaperSizeName(preset).size() < kPaperSizeNameUnits);
        }
        const std::string written = SerializePaperSizes(presets);
        std::vector<PaperSizePreset> again;
        FUZZ_CHECK(ParsePaperSizes(written, again) == 1);
        FUZZ_CHECK(again.size() == presets.size());
    } else {
        // A refused input must leave nothing behind, so a caller that ignores the result does not
        // pick up half a list.
        FUZZ_CHECK(presets.empty());
    }
    return 0;
}
