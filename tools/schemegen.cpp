// Writes the instant filter schemes shipped in resources/Schemes with the
// program's own scheme writer: each is a list of replayable steps with the
// blocks their dialogs record.
//
//   schemegen <resources folder>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "algorithms/BrightnessContrast.h"
#include "algorithms/ColorAdjust.h"
#include "algorithms/DiffuseGlow.h"
#include "output/SchemeFile.h"
#include "platform/Utf.h"

namespace {

// Builds filter schemes from a fixed table and saves one file for each. The helpers fill a
// parameter block and pass it to Step, which stores its raw bytes beside the step type; main joins
// the steps into named lists and hands them to SaveAutomationScheme. The resources folder must
// already be given on the command line.
template <class Block>
SchemeStep Step(uint16_t type, const Block& block)
{
    SchemeStep step;
    step.stepType = type;
    step.params.resize(sizeof block);
    // Copies the block's memory as it stands, so Block must be a plain type without pointers to
    // other data.
    std::memcpy(step.params.data(), &block, sizeof block);
    return step;
}

SchemeStep Hsl(int32_t hue, int32_t saturation, int32_t lightness)
{
    // Clears the fields this mode leaves unset, since the whole block goes into the file.
    ColorAdjustParams p{};
    p.size = sizeof p;
    p.mode = 0;
    p.hue = hue;
    p.saturation = saturation;
    p.lightness = lightness;
    return Step(kStepAdjustColor, p);
}

SchemeStep Balance(int32_t red, int32_t green, int32_t blue)
{
    ColorAdjustParams p{};
    p.size = sizeof p;
    // Hue and colour balance share one step type and one block; mode tells them apart, 0 for Hsl
    // and 1 here.
    p.mode = 1;
    p.red = red;
    p.green = green;
    p.blue = blue;
    return Step(kStepAdjustColor, p);
}

SchemeStep BrightnessContrast(int32_t brightness, int32_t contrast)
{
    const BrightnessContrastParams p{sizeof(BrightnessContrastParams), 0, brightness, contrast};
    return Step(kStepBrightnessContrast, p);
}

SchemeStep Glow(double radius, int32_t amount)
{
    DiffuseParams p{};
    p.size = sizeof p;
    p.mode = 0;
    p.radius = radius;
    p.amount = amount;
    return Step(kStepDiffuse, p);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: schemegen <resources folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/Schemes/";
    const struct {
        const char* name;
        std::vector<SchemeStep> steps;
    } schemes[] = {
        {"Black and white", {Hsl(0, -100, 0), BrightnessContrast(0, 15)}},
        {"Warm", {Balance(18, 4, -18)}},
        {"Cool", {Balance(-15, 0, 20)}},
        {"Vivid", {Hsl(0, 45, 0), BrightnessContrast(0, 12)}},
        {"Soft glow", {Glow(4.0, 50), BrightnessContrast(5, 0)}},
    };
    int failures = 0;
    for (const auto& s : schemes) {
        const std::string path = folder + s.name + ".bvscm";
        if (!SaveAutomationScheme(platform::ToUtf16(path), s.steps)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            // Goes on with the remaining schemes after a failure; one failure is enough for exit
            // code 1.
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
