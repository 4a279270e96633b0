/*
 * Decides whether a scheme may run by testing the raw parameter bytes of its steps, without
 * running them. CheckSchemeStep first matches the block length against the step table, then the
 * size stored in the block, then the ranges of the type. A step that applies another scheme loads
 * it and goes back through CheckSchemeSteps one level deeper.
 */
#include "output/SchemeCheck.h"

#include <cmath>
#include <cstring>

#include "algorithms/ToneTables.h"
#include "output/SchemeRunner.h"

namespace {

// The largest sigma or radius a stored f64 may give.
constexpr double kMaxRadius = 1000.0;
constexpr int32_t kMaxPercent = 100;
constexpr int32_t kMaxChannelShift = 10000;

// Copies the bytes because the block gives no alignment for an int32_t. There is no bounds check:
// offset + 4 must not exceed the block length.
int32_t I32At(const SchemeStep& step, size_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, step.params.data() + offset, sizeof v);
    return v;
}

bool Within(int32_t v, int32_t low, int32_t high)
{
    return v >= low && v <= high;
}

// Steps whose block starts with its own u16 size.
bool HasSizeField(uint16_t type)
{
    switch (type) {
    case kStepFilmAdjust: case kStepFreeRotate: case kStepBarrel: case kStepBrightnessContrast:
    case kStepColorMix: case kStepAdjustColor: case kStepToneMaker: case kStepThreshold:
    case kStepDiffuse: case kStepNoiseReduction: case kStepDefog: case kStepGradient:
    case kStepDescreen: case kStepPurpleFringe: case kStepEnhanceDynamic: case kStepSkin:
        return true;
    default:
        return false;
    }
}

int CheckNestedScheme(const SchemeStep& step, int32_t nesting)
{
    // The depth limit also ends the recursion for a scheme that names itself. Four bytes are the
    // minimum: one character and its terminator.
    if (nesting + 1 > kMaxSchemeNesting || step.params.size() < 4 || step.params.size() % 2 != 0) return 0;
    std::u16string path;
    // Joins byte pairs low byte first, so 0x41 0x00 is 'A', and stops at the first zero unit.
    // Three characters need (3 + 1) * 2 = 8 bytes; a block of 6 has no terminator and is refused.
    for (size_t i = 0; i + 1 < step.params.size(); i += 2) {
        const auto c = static_cast<char16_t>(step.params[i] | step.params[i + 1] << 8);
        if (c == 0) break;
        path.push_back(c);
    }
    // The terminator must lie within the stored bytes.
    if (path.empty() || (path.size() + 1) * 2 > step.params.size()) return 0;
    SchemeDefinition nested;
    if (!LoadAutomationScheme(path, nested)) return 0;
    return CheckSchemeSteps(nested, nesting + 1);
}

}  // namespace

int CheckSchemeStep(const SchemeStep& step, int32_t nesting)
{
    const StepTypeInfo* info = FindStepType(step.stepType);
    if (info == nullptr) return 0;
    const size_t size = step.params.size();
    // A negative paramBytes means the table fixes no length, which leaves the length to the checks
    // for the type.
    if (info->paramBytes >= 0 && size != static_cast<size_t>(info->paramBytes)) return 0;
    if (HasSizeField(step.stepType)) {
        const auto stated = static_cast<uint16_t>(step.params[0] | step.params[1] << 8);
        if (stated != size) return 0;
    }
    switch (step.stepType) {
    case kStepCurve: {
        if (size < 1 || step.params[0] > 4) return 0;
        // The first byte selects the layout: 0 and 4 carry one curve, 1 to 3 carry three. The
        // block must be exactly that byte plus the curves.
        const size_t curves = (step.params[0] == 0 || step.params[0] == 4) ? 1 : 3;
        return size == 1 + curves * sizeof(PackedCurve) ? 1 : 0;
    }
    case kStepEdgeShrink:
    case kStepBlur: {
        double v = 0;
        std::memcpy(&v, step.params.data(), sizeof v);
        // NaN, infinity, zero and negative values are refused along with anything above the limit.
        return std::isfinite(v) && v > 0 && v <= kMaxRadius ? 1 : 0;
    }
    case kStepDescreen:
        return Within(I32At(step, 4), 0, 2) && Within(I32At(step, 8), 0, kMaxPercent) ? 1 : 0;
    case kStepPurpleFringe:
        return Within(I32At(step, 8), -kMaxChannelShift, kMaxChannelShift) &&
                       Within(I32At(step, 12), -kMaxChannelShift, kMaxChannelShift)
                   ? 1
                   : 0;
    case kStepEnhanceDynamic:
        return Within(I32At(step, 4), 0, 1) && Within(I32At(step, 8), 0, kMaxPercent) &&
                       Within(I32At(step, 12), 0, kMaxPercent)
                   ? 1
                   : 0;
    case kStepApplyScheme:
        return CheckNestedScheme(step, nesting);
    // Types without a case have no range test here and pass on length and stored size alone.
    default:
        return 1;
    }
}

int CheckSchemeSteps(const SchemeDefinition& scheme, int32_t nesting)
{
    // Applies to nested schemes too, so an empty inner scheme makes the outer one fail.
    if (scheme.steps.empty()) return 0;
    for (const SchemeStep& step : scheme.steps) {
        if (!CheckSchemeStep(step, nesting)) return 0;
    }
    return 1;
}
