#include "algorithms/Visual.h"

#include "algorithms/ToneTables.h"

#include <cmath>
#include <new>

namespace {

double RepeatedProduct(double factor, int32_t count)
{
    double result = 1;
    for (int32_t i = 0; i < count; ++i) result *= factor;
    return result;
}

// Below this weight a colour step's weight no longer falls in a straight
// line: a quarter of the neutral 32768.
constexpr double kWeightFloorStart = 8192;

}  // namespace

double CVisual::ColourWeight(int32_t strength, int32_t steps)
{
    const double linear = static_cast<double>(strength) * steps * 70 + 32768;
    if (linear >= kWeightFloorStart) return linear;
    // Further down the weight keeps falling, exponentially and with the
    // straight line's slope where the two meet, so it never reaches 0: every
    // step of the grid gives a picture and each one goes further than the
    // last.
    return kWeightFloorStart * std::exp((linear - kWeightFloorStart) / kWeightFloorStart);
}

void CVisual::BuildTables(const VisualParams& block, uint16_t* tables)
{
    const int32_t s = block.strength;
    const int32_t a = block.brightnessSteps;
    const int32_t f = block.contrastSteps;

    double gain = 1;
    double knee = 5000;
    if (a > 0) {
        gain = 1 + a * s / 100.0;
        knee = std::trunc(gain) * 20000;
    } else if (a < 0) {
        gain = RepeatedProduct(1 - s / 200.0, -a);
    }
    double factor = 1;
    if (f > 0) {
        factor = 1 + f * s / 300.0;
    } else if (f < 0) {
        factor = RepeatedProduct(1 - s / 300.0, -f);
    }

    // Colour balance: each channel's gain moves a grey toward the chosen
    // colour while its luma stays about the same.
    const double m[3] = {ColourWeight(s, block.redSteps), ColourWeight(s, block.greenSteps),
                         ColourWeight(s, block.blueSteps)};
    const double t = (3.0 * m[0] + 6.0 * m[1] + m[2]) / 10;
    for (int32_t c = 0; c < 3; ++c) {
        uint16_t* table = tables + int64_t{c} * kToneLutSize;
        BuildToneLut(table, kToneFromIdentity | kToneGain, gain, knee);
        BuildToneLut(table, kToneContrast, factor, 20000);
        const double balance = m[c] / t;
        BuildToneLut(table, kToneGain, balance, balance > 1 ? balance * 20000 : 0);
    }
}

bool CVisual::AnySteps() const
{
    return m_block.contrastSteps != 0 || m_block.brightnessSteps != 0 || m_block.redSteps != 0 ||
           m_block.greenSteps != 0 || m_block.blueSteps != 0;
}

int CVisual::TakeBlock()
{
    if (m_haveBlock) return 1;
    VisualParams block{};
    if (!CopyParamBlock(block, m_params)) return 0;
    // Colour weights stay positive at any step count (ColourWeight).
    if (!InRange(block.strength, 0, 100)) return 0;
    for (int32_t steps : {block.contrastSteps, block.brightnessSteps, block.redSteps,
                          block.greenSteps, block.blueSteps}) {
        if (!InRange(steps, -100, 100)) return 0;
    }
    m_block = block;
    m_haveBlock = true;
    return 1;
}

int CVisual::ApplyToImage(ImageBGRA16& destination, const ImageBGRA16& source)
{
    if (!TakeBlock()) return 0;
    if (!AnySteps()) {
        if (&destination == &source) return 1;
        return CopyImageBGRA16(destination, &source);
    }
    if (!m_tables) {
        m_tables.reset(new (std::nothrow) uint16_t[3 * kToneLutSize]);
        if (!m_tables) return 0;
        BuildTables(m_block, m_tables.get());
    }
    const uint16_t* red = m_tables.get();
    return MapImageThroughLuts(source, destination, red + 2 * kToneLutSize, red + kToneLutSize,
                               red);
}

int CVisual::ProcessStrip(StripJob& strip)
{
    if (!strip.sourceStrip || !strip.outputStrip) return 0;
    return ApplyToImage(*strip.outputStrip, *strip.sourceStrip);
}

int CVisual::Run()
{
    m_haveBlock = false;
    m_tables.reset();
    if (!TakeBlock()) return 0;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;
    if (!AnySteps()) {
        if (m_source == m_destination) return 1;
        return CopyImageBGRA16(*m_destination, m_source);
    }
    m_tables.reset(new (std::nothrow) uint16_t[3 * kToneLutSize]);
    if (!m_tables) return 0;
    BuildTables(m_block, m_tables.get());
    int result = 0;
    if (PlanStrips(0, 0)) result = RunStrips();
    m_tables.reset();
    return result;
}

int CVisual::PrepareStrip(StripJob& strip, ImageBGRA16&, ImageBGRA16&)
{
    return PrepareStripInPlace(strip);
}
