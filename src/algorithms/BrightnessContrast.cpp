#include "algorithms/BrightnessContrast.h"

#include "algorithms/ToneTables.h"


void CBrightnessContrast::BuildTable(uint16_t* table, int32_t brightness, int32_t contrast)
{
    BuildToneLut(table, kToneFromIdentity, 0, 0);
    // Only brightening blends back to the input over the top 20000 levels.
    if (brightness > 0) {
        BuildToneLut(table, kToneGain, 1 + brightness / 100.0, 20000);
    } else {
        BuildToneLut(table, kToneGain, 1 + brightness / 200.0, 0);
    }
    BuildToneLut(table, kToneContrast, (contrast + 100) / 100.0, 20000);
}

int CBrightnessContrast::Run()
{
    BrightnessContrastParams block{};
    if (!CopyParamBlock(block, m_params)) return 0;
    if (!InRange(block.brightness, -100, 100) || !InRange(block.contrast, -100, 100)) return 0;
    m_block = block;
    if (!m_source || !m_destination || !m_source->HasPixels()) return 0;

    if (m_block.brightness == 0 && m_block.contrast == 0) {
        if (m_source == m_destination) return 1;
        return CopyImageBGRA16(*m_destination, m_source);
    }
    uint16_t table[kToneLutSize];
    BuildTable(table, m_block.brightness, m_block.contrast);
    // The copy of the source and the mapping of its colour channels are one
    // pass: alpha is copied, B, G and R are read from the source.
    return MapImageThroughLuts(*m_source, *m_destination, table, table, table);
}
