// The tone curve dialog's automatic curves, worked out from a picture's
// histogram of 65536 bins: the auto curve stretches the levels between the
// darkest and the lightest 1/300 of the counts, the adaptive curve follows
// the counts themselves (an equalisation softened by a floor in every bin).
// Sums are 64-bit: one bin of a large picture holds billions of counts.
#pragma once

#include <cstdint>
#include <vector>

#include "core/PixelBuffers.h"

constexpr int32_t kAutoCurveBins = 65536;

// The histogram of one curve channel: 0 adds R, G and B of every pixel
// (three counts a pixel), 1..3 R, G or B, 4 the luma (3R + 6G + B) / 10.
// Returns the number of counts.
uint64_t CountCurveHistogram(const ImageBGRA16& image, int32_t channel, std::vector<uint64_t>& bins);

// The black and white points of the auto curve: the bins where the running
// sum from either end passes count / 300, searched no further than 4000
// from below and 40000 from above. (0, 65535) without counts.
void AutoCurveBounds(const std::vector<uint64_t>& bins, uint64_t count, int32_t& lo, int32_t& hi);

// The auto curve's table: levels from lo to hi, linear (16-bit mode) or on
// sRGB-encoded values (8-bit mode).
void BuildAutoCurveTable(int32_t lo, int32_t hi, bool eightBit, uint16_t* table);

// The adaptive curve: 64 bins of 1024 values, each raised by count x 15 / 640,
// give the table's slope bin by bin. A histogram without counts gives the
// identity.
void BuildAdaptiveCurveTable(const std::vector<uint64_t>& bins, uint64_t count, uint16_t* table);
