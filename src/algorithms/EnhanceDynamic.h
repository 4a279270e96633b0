// Dynamic range enhancement (step type 35): brightens shadows and darkens
// highlights, either by one smooth tone curve on every channel or locally, by
// blending each pixel with a shadow and a highlight tone table according to
// the blurred brightness of its neighbourhood.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>
#include <vector>

// Stored unchanged in history entries and schemes (16 bytes, little-endian).
struct EnhanceDynamicParams {
    uint16_t size;       // 16
    uint16_t alignment;  // not read
    int32_t method;      // 0 curve, 1 local, other values change nothing
    int32_t shadow;      // 0..100; a new dialog starts at 50
    int32_t highlight;   // 0..100
};
static_assert(sizeof(EnhanceDynamicParams) == 16);

class CEnhanceDynamic : public CAlgorithm {
public:
    CEnhanceDynamic();

    // 1 done; 0 for a missing or out-of-range block, or a failed allocation.
    int Run() override;

    // The curve method's table: a cubic Hermite curve through five knots.
    static void BuildCurve(uint16_t* table, int32_t shadow, int32_t highlight);
    // The local method's per-pixel weights by 16-bit luma, 0..255.
    static uint8_t ShadowWeight(int32_t luma);
    static uint8_t HighlightWeight(int32_t luma);

    EnhanceDynamicParams m_block{};
    std::vector<uint16_t> m_table;

private:
    int EnhanceLocally();
};
