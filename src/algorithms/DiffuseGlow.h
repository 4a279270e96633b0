// Diffuse glow (step type 28): the picture goes through a levels table and a
// Gaussian blur, and the blurred picture is either mixed with the source or
// added to it as a glow of the highlights. Runs in strips whose margin
// follows the blur radius.
#pragma once

#include <cstdint>
#include <vector>

#include "algorithms/Algorithm.h"

// Stored unchanged in history entries and schemes (32 bytes, little-endian;
// this record has the same layout in memory).
struct DiffuseParams {
    uint16_t size;        // 32
    uint8_t mode;         // 0 mix ("#RdlgNormal"), 1 highlight glow ("#RdlgHighlightDif")
    uint8_t unused1[5];
    double radius;        // Gaussian sigma in pixels
    int32_t amount;       // percent
    int32_t highlight;
    int32_t shadow;
    uint8_t unused2[4];
};
static_assert(sizeof(DiffuseParams) == 32);

class CDiffuseFilter : public CAlgorithm {
public:
    // The strips' success flag; 0 for a mode other than 0 or 1 or a radius that
    // is NaN, negative or above the blur's limit.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;

    // The 64K-entry levels table of a block.
    static void BuildLevels(const DiffuseParams& block, std::vector<uint16_t>& table);

    DiffuseParams m_block{};
    std::vector<uint16_t> m_levels;
    bool m_singleStrip = true;
};
