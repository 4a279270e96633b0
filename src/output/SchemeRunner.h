// CAutomationScheme: replays a scheme's steps on a 16-bit image, each step
// running its algorithm nested under this one with a share of the progress by
// the step's weight, then blends the result with the source by a strength.
// Steps whose algorithm the program does not have fail the run with 0.
//
// Scheme files are outside input: every stored block is checked for its
// length before a field is read, and nested schemes are bounded in depth.
#pragma once

#include "algorithms/Algorithm.h"
#include "output/SchemeFile.h"

#include <cstdint>

// Nested schemes deeper than this fail their step (a scheme that names itself
// would recur without end).
constexpr int32_t kMaxSchemeNesting = 8;

// Progress weight of a step type; 0 for types without one.
int32_t GetSchemeStepWeight(uint16_t stepType);

// The adapted size of a recorded image-size step for a W x H image by the
// rule stored in it (1 width, 2 height, 3 long side, 4 pixel count). 0 for
// rule 0, unknown rules and sizes that do not fit.
int AdaptSchemeImageSize(uint32_t rule, uint32_t recordedWidth, uint32_t recordedHeight,
                         uint32_t width, uint32_t height, int32_t& newWidth, int32_t& newHeight);

class CAutomationScheme : public CAlgorithm {
public:
    CAutomationScheme() = default;

    // The parameter pointer is a SchemeDefinition (no size field). 1 done,
    // also after a cancel between steps (the destination then holds the
    // steps done so far, unblended); 0 when a step failed or an image could
    // not be allocated.
    int Run() override;

    const SchemeDefinition* m_scheme = nullptr;
    int32_t m_stepEnd = 0;      // end of the current step's progress share
    int32_t m_strength = 100;   // percent of the result over the source
    uint32_t m_keepSize = 0;    // nonzero: image-size steps leave the image as it is
    int32_t m_nesting = 0;      // schemes around this one

private:
    // Runs one step on the current image into the output. 1 done (output
    // set), 2 done without an output, 0 failed.
    int RunStep(const SchemeStep& step, ImageBGRA16& current, ImageBGRA16& output,
                int32_t progressStart);
    int RunNested(CAlgorithm& algorithm, ImageBGRA16& current, ImageBGRA16& output,
                  const void* block, int32_t progressStart);
    int RunImageSize(const SchemeStep& step, ImageBGRA16& current, ImageBGRA16& output,
                     int32_t progressStart);
    int RunCurve(const SchemeStep& step, ImageBGRA16& current, ImageBGRA16& output,
                 int32_t progressStart);
    int RunHueCurve(const SchemeStep& step, ImageBGRA16& current, ImageBGRA16& output,
                    int32_t progressStart);
    int RunSharpen(const SchemeStep& step, ImageBGRA16& current, ImageBGRA16& output,
                   int32_t progressStart);
    int RunSchemeFile(const SchemeStep& step, ImageBGRA16& current, ImageBGRA16& output,
                      int32_t progressStart);
};
