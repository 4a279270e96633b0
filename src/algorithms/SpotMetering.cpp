/*
 * Copies the source to the destination and then corrects the copy in place, either by auto levels
 * or by one gain table shared by all three channels.
 */
#include "algorithms/SpotMetering.h"

#include "algorithms/AutoLevel.h"
#include "algorithms/ToneTables.h"

#include <algorithm>
#include <memory>
#include <new>

double CSpotMetering::SpotGain(const SpotMeteringParams& spot)
{
    const int32_t luma = (3 * spot.red + 6 * spot.green + spot.blue) / 10;
    // A luma of 20000 gives a gain of about 1.64; the clamp limits gains to about 0.66 to 3.28, so
    // a black spot cannot divide by zero.
    return 32768.0 / std::clamp(luma, 10000, 50000);
}

int CSpotMetering::Run()
{
    if (!m_params || !m_source || !m_destination || !m_source->HasPixels()) return 0;
    std::memcpy(&m_block, m_params, sizeof(m_block));
    if (m_source != m_destination && !CopyImageBGRA16(*m_destination, m_source)) return 0;
    if (m_block.alpha == 0) {
        // A failed stretch leaves the copy, which is still a usable result.
        AutoLevelsPerChannel(m_source, *m_destination, 0);
        return 1;
    }
    std::unique_ptr<uint16_t[]> table(new (std::nothrow) uint16_t[kToneLutSize]);
    if (!table) return 0;
    // The gain call works on the table's contents, so the identity must be filled in first.
    BuildToneLut(table.get(), kToneFromIdentity, 0, 0);
    BuildToneLut(table.get(), kToneGain, SpotGain(m_block), 40000);
    return MapImageThroughLuts(*m_destination, *m_destination, table.get(), table.get(), table.get());
}
