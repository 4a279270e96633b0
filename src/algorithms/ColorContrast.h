// Colour contrast: raises the saturation of each pixel against the blurred
// saturation around it (the vivid-colour chooser's variants). Row strips
// whose margin follows the blur's reach.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>

// In memory only (8 bytes).
struct ColorContrastParams {
    uint16_t size;       // 8
    uint16_t alignment;  // not read
    int32_t strength;    // percent, 0 none
};
static_assert(sizeof(ColorContrastParams) == 8);

class CColorContrast : public CAlgorithm {
public:
    static constexpr int32_t kMaxStrength = 1000;

    // Strength 0: the copy's result. Otherwise the strips' success flag; 0 for
    // a missing or out-of-range block.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;

    ColorContrastParams m_block{};
    double m_sigma = 0.0;  // min(width, height) / 50
};
