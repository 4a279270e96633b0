// The 8 x 8 forward and inverse DCT in 13-bit fixed point (the accurate
// integer factorisation of Loeffler, Ligtenberg and Moschytz). Coefficients
// are at the scale of the JPEG standard and stored in its zigzag order; no
// level shift is applied either way.
#pragma once

#include <cstdint>

// Position in the zigzag-ordered block of coefficient k in natural row order.
extern const uint8_t kDctZigzagPosition[64];

// 64 samples in row order -> 64 coefficients in zigzag order, saturated to
// the i16 range (only reachable with samples far outside 16 bits' level shift).
void ForwardDct8x8(const int32_t* samples, int16_t* coefficients);
// 64 coefficients in zigzag order -> 64 samples in row order, not clamped.
void InverseDct8x8(const int16_t* coefficients, int32_t* samples);
