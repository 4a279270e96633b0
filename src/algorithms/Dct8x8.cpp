/*
 * Converts 8 x 8 blocks between samples and DCT coefficients with a one-dimensional transform run
 * in place over the rows and columns of a 64-entry buffer. The forward direction takes rows first,
 * the inverse columns first. In both, the first pass removes the 13 bits of the constants, and the
 * second also removes the factor 8 that two unnormalised passes build up. Reordering to or from
 * zigzag happens only at the coefficient end.
 */
#include "algorithms/Dct8x8.h"

#include <algorithm>

const uint8_t kDctZigzagPosition[64] = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42,
    3,  8,  12, 17, 25, 30, 41, 43, 9,  11, 18, 24, 31, 40, 44, 53,
    10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38, 46, 51, 55, 60,
    21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63,
};

namespace {

// 13-bit fixed-point constants (value x 8192).
constexpr int64_t k0_298631336 = 2446;
constexpr int64_t k0_390180644 = 3196;
constexpr int64_t k0_541196100 = 4433;
constexpr int64_t k0_765366865 = 6270;
constexpr int64_t k0_899976223 = 7373;
constexpr int64_t k1_175875602 = 9633;
constexpr int64_t k1_501321110 = 12299;
constexpr int64_t k1_847759065 = 15137;
constexpr int64_t k1_961570560 = 16069;
constexpr int64_t k2_053119869 = 16819;
constexpr int64_t k2_562915447 = 20995;
constexpr int64_t k3_072711026 = 25172;

// Products are kept in 64 bits so that extreme inputs cannot overflow; for
// every input that fits 32-bit arithmetic the results are the same.
constexpr int64_t Descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

// One forward line of 8 values at stride `step`; even outputs 0 and 4 are
// descaled by evenShift (0: unscaled), the others by oddShift.
void ForwardLine(int64_t* d, int step, int evenShift, int otherShift)
{
    // Sums of mirrored inputs feed the even outputs and differences the odd ones. All eight inputs
    // are read before the first write below, which lets the line be transformed in place.
    const int64_t tmp0 = d[0 * step] + d[7 * step];
    const int64_t tmp7 = d[0 * step] - d[7 * step];
    const int64_t tmp1 = d[1 * step] + d[6 * step];
    const int64_t tmp6 = d[1 * step] - d[6 * step];
    const int64_t tmp2 = d[2 * step] + d[5 * step];
    const int64_t tmp5 = d[2 * step] - d[5 * step];
    const int64_t tmp3 = d[3 * step] + d[4 * step];
    const int64_t tmp4 = d[3 * step] - d[4 * step];

    const int64_t tmp10 = tmp0 + tmp3;
    const int64_t tmp13 = tmp0 - tmp3;
    const int64_t tmp11 = tmp1 + tmp2;
    const int64_t tmp12 = tmp1 - tmp2;
    // Outputs 0 and 4 are plain sums without a constant's 13 bits, so the row pass has nothing to
    // remove. The test is needed because Descale with n = 0 would shift by -1.
    d[0 * step] = evenShift ? Descale(tmp10 + tmp11, evenShift) : tmp10 + tmp11;
    d[4 * step] = evenShift ? Descale(tmp10 - tmp11, evenShift) : tmp10 - tmp11;
    // The shared product saves one multiplication of four: tmp13 enters d[2] with 0.541 + 0.765 =
    // 1.307, and tmp12 enters d[6] with 0.541 - 1.848 = -1.307.
    const int64_t z1e = (tmp12 + tmp13) * k0_541196100;
    d[2 * step] = Descale(z1e + tmp13 * k0_765366865, otherShift);
    d[6 * step] = Descale(z1e - tmp12 * k1_847759065, otherShift);

    int64_t z1 = tmp4 + tmp7;
    int64_t z2 = tmp5 + tmp6;
    int64_t z3 = tmp4 + tmp6;
    int64_t z4 = tmp5 + tmp7;
    // Sharing z5 and the four z sums gives the four odd outputs with nine products instead of
    // sixteen.
    const int64_t z5 = (z3 + z4) * k1_175875602;
    const int64_t t4 = tmp4 * k0_298631336;
    const int64_t t5 = tmp5 * k2_053119869;
    const int64_t t6 = tmp6 * k3_072711026;
    const int64_t t7 = tmp7 * k1_501321110;
    z1 *= -k0_899976223;
    z2 *= -k2_562915447;
    z3 = z3 * -k1_961570560 + z5;
    z4 = z4 * -k0_390180644 + z5;
    d[7 * step] = Descale(t4 + z1 + z3, otherShift);
    d[5 * step] = Descale(t5 + z2 + z4, otherShift);
    d[3 * step] = Descale(t6 + z2 + z3, otherShift);
    d[1 * step] = Descale(t7 + z1 + z4, otherShift);
}

// The even coefficients give four sums and the odd ones four more; each pair, added and
// subtracted, makes two mirrored outputs. As in ForwardLine, everything is read before anything is
// written.
void InverseLine(int64_t* d, int step, int shift)
{
    int64_t z2 = d[2 * step];
    int64_t z3 = d[6 * step];
    int64_t z1 = (z2 + z3) * k0_541196100;
    const int64_t tmp2e = z1 - z3 * k1_847759065;
    const int64_t tmp3e = z1 + z2 * k0_765366865;
    z2 = d[0 * step];
    z3 = d[4 * step];
    // Coefficients 0 and 4 have no constant to multiply, so they are scaled by 2^13 to match the
    // other terms; one shift then serves all eight outputs.
    const int64_t tmp0e = (z2 + z3) * 8192;
    const int64_t tmp1e = (z2 - z3) * 8192;
    const int64_t tmp10 = tmp0e + tmp3e;
    const int64_t tmp13 = tmp0e - tmp3e;
    const int64_t tmp11 = tmp1e + tmp2e;
    const int64_t tmp12 = tmp1e - tmp2e;

    int64_t tmp0 = d[7 * step];
    int64_t tmp1 = d[5 * step];
    int64_t tmp2 = d[3 * step];
    int64_t tmp3 = d[1 * step];
    z1 = tmp0 + tmp3;
    z2 = tmp1 + tmp2;
    z3 = tmp0 + tmp2;
    int64_t z4 = tmp1 + tmp3;
    const int64_t z5 = (z3 + z4) * k1_175875602;
    tmp0 *= k0_298631336;
    tmp1 *= k2_053119869;
    tmp2 *= k3_072711026;
    tmp3 *= k1_501321110;
    z1 *= -k0_899976223;
    z2 *= -k2_562915447;
    z3 = z3 * -k1_961570560 + z5;
    z4 = z4 * -k0_390180644 + z5;
    tmp0 += z1 + z3;
    tmp1 += z2 + z4;
    tmp2 += z2 + z3;
    tmp3 += z1 + z4;

    d[0 * step] = Descale(tmp10 + tmp3, shift);
    d[7 * step] = Descale(tmp10 - tmp3, shift);
    d[1 * step] = Descale(tmp11 + tmp2, shift);
    d[6 * step] = Descale(tmp11 - tmp2, shift);
    d[2 * step] = Descale(tmp12 + tmp1, shift);
    d[5 * step] = Descale(tmp12 - tmp1, shift);
    d[3 * step] = Descale(tmp13 + tmp0, shift);
    d[4 * step] = Descale(tmp13 - tmp0, shift);
}

}  // namespace

void ForwardDct8x8(const int32_t* samples, int16_t* coefficients)
{
    int64_t block[64];
    std::copy(samples, samples + 64, block);
    // For a block filled with 100, the row pass gives 800 in column 0 and the column pass 6400,
    // which the shift by 3 turns into 800, eight times the mean.
    for (int row = 0; row < 8; ++row) ForwardLine(block + row * 8, 1, 0, 13);
    for (int col = 0; col < 8; ++col) ForwardLine(block + col, 8, 3, 16);
    // Without the clamp the cast would wrap, turning 40000 into -25536. The table is indexed by
    // row order: k = 8, the start of the second row, goes to position 2.
    for (int k = 0; k < 64; ++k)
        coefficients[kDctZigzagPosition[k]] = static_cast<int16_t>(std::clamp<int64_t>(block[k], -32768, 32767));
}

void InverseDct8x8(const int16_t* coefficients, int32_t* samples)
{
    int64_t block[64];
    for (int k = 0; k < 64; ++k) block[k] = coefficients[kDctZigzagPosition[k]];
    // The shifts mirror the forward ones: a lone first coefficient of 800 stays 800 down column 0,
    // then 800 x 8192 >> 16 gives 100 in every sample.
    for (int col = 0; col < 8; ++col) InverseLine(block + col, 8, 13);
    for (int row = 0; row < 8; ++row) InverseLine(block + row * 8, 1, 16);
    for (int k = 0; k < 64; ++k) samples[k] = static_cast<int32_t>(block[k]);
}
