#include "algorithms/Curve.h"

#include "algorithms/ToneTables.h"
#include "core/ColorConvert.h"

#include <cstring>

int CCurve::SetParams(const void* block)
{
    CurveParams copy{};
    if (!CopyParamBlock(copy, block)) return 0;
    // A block stating less than the whole record would leave the table
    // pointer partly copied.
    uint16_t stated = 0;
    std::memcpy(&stated, block, 2);
    if (stated < sizeof(CurveParams)) return 0;
    const bool threeTables = copy.channel >= kCurveRed && copy.channel <= kCurveBlue;
    const bool oneTable = copy.channel == kCurveComposite || copy.channel == kCurveLuma;
    if (threeTables || oneTable) {
        const uint32_t needed = (threeTables ? 3u : 1u) * kToneLutSize;
        if (!copy.tables || copy.entries < needed) return 0;
    }
    m_block = copy;
    return 1;
}

int CCurve::Run()
{
    if (!SetParams(m_params)) return 0;
    if (!PlanStrips(0, 0)) return 0;
    return RunStrips();
}

int CCurve::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip) return 0;
    const ImageBGRA16& source = *strip.sourceStrip;
    ImageBGRA16& output = *strip.outputStrip;
    const uint16_t* first = m_block.tables;
    switch (m_block.channel) {
    case kCurveComposite:
        return MapImageThroughLuts(source, output, first, first, first);
    case kCurveRed:
    case kCurveGreen:
    case kCurveBlue:
        return MapImageThroughLuts(source, output, first + 2 * kToneLutSize,
                                   first + kToneLutSize, first);
    case kCurveLuma:
        if (&source != &output && !CopyImageBGRA16(output, &source)) return 0;
        ImageToYCbCr16(output);
        ApplyLutToChannel(nullptr, output, 2, first);  // Y lies in the R slot
        YCbCr16ToImage(output);
        return 1;
    default:
        if (&source == &output) return 1;
        return CopyImageBGRA16(output, &source);
    }
}

int CCurve::PrepareStrip(StripJob& strip, ImageBGRA16&, ImageBGRA16&)
{
    return PrepareStripInPlace(strip);
}
