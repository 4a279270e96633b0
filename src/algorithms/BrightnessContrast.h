// Brightness/Contrast (step type 18): one tone table made of a gain stage and
// a contrast stage, applied to B, G and R in a single pass. Rerun on every
// slider move of its dialog, so no strips and no progress reports.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>

// Stored unchanged in history entries and schemes (12 bytes, little-endian).
struct BrightnessContrastParams {
    uint16_t size;        // 12
    uint16_t alignment;   // not read
    int32_t brightness;   // -100..100, 0 neutral
    int32_t contrast;     // -100..100, 0 neutral
};
static_assert(sizeof(BrightnessContrastParams) == 12);

class CBrightnessContrast : public CAlgorithm {
public:
    // 1 done; 0 when the block is missing or out of range (the destination is
    // then untouched) or the destination cannot be allocated.
    int Run() override;

    // The table of a brightness and a contrast (both -100..100).
    static void BuildTable(uint16_t* table, int32_t brightness, int32_t contrast);

    BrightnessContrastParams m_block{};
};
