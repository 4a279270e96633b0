/*
 * Checks the 8 x 8 forward and inverse DCT against the formula evaluated directly in double
 * precision. Samples are stored row by row, and kDctZigzagPosition maps each such index to its
 * place among the coefficients. Random blocks may be off by 1 in either direction, while constant
 * blocks must come back exactly.
 */
#include "algorithms/Dct8x8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

// Orthonormal 2-D DCT-II, straight from the formula.
double Orthonormal(const int32_t* s, int u, int v)
{
    const double pi = std::acos(-1.0);
    double sum = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            sum += s[y * 8 + x] * std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
    const double cu = u ? 1.0 : 1.0 / std::sqrt(2.0);
    const double cv = v ? 1.0 : 1.0 / std::sqrt(2.0);
    return 0.25 * cu * cv * sum;
}

}  // namespace

TEST(Dct8x8, ForwardAgreesWithOrthonormalDctAndInverseRoundTrips)
{
    std::mt19937 rng(42);
    int worstForward = 0, worstRoundTrip = 0;
    for (int block = 0; block < 300; ++block) {
        int32_t s[64];
        for (int i = 0; i < 64; ++i) s[i] = static_cast<int32_t>(rng() % 256) - 128;
        // Adding i / 8 shifts each row by one: i = 7 and i = 8 both get 127, where i % 2 alone
        // would give vertical stripes.
        if (block == 0) for (int i = 0; i < 64; ++i) s[i] = (i + i / 8) % 2 ? 127 : -128;  // extreme checkerboard
        int16_t coef[64];
        ForwardDct8x8(s, coef);
        for (int k = 0; k < 64; ++k) {
            const double want = Orthonormal(s, k % 8, k / 8);
            // Errors round up, so 0.3 counts as 1 and 1.2 as 2; the 1e-9 keeps floating-point
            // noise from turning an exact 1 into 2.
            worstForward = std::max(worstForward,
                                    static_cast<int>(std::ceil(std::abs(coef[kDctZigzagPosition[k]] - want) - 1e-9)));
        }
        int32_t back[64];
        InverseDct8x8(coef, back);
        for (int i = 0; i < 64; ++i) worstRoundTrip = std::max(worstRoundTrip, std::abs(back[i] - s[i]));
    }
    EXPECT_LE(worstForward, 1);
    EXPECT_LE(worstRoundTrip, 1);
}

TEST(Dct8x8, ConstantBlockHasOnlyDcAndComesBack)
{
    for (int32_t v : {-128, -5, 0, 77, 127}) {
        int32_t s[64];
        std::fill(s, s + 64, v);
        int16_t coef[64];
        ForwardDct8x8(s, coef);
        // For u = v = 0 the formula gives 0.25 x 1/2 x 64 v = 8 v, so -128 becomes -1024.
        EXPECT_EQ(coef[0], 8 * v);
        for (int k = 1; k < 64; ++k) ASSERT_EQ(coef[k], 0) << v << " at " << k;
        int32_t back[64];
        InverseDct8x8(coef, back);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(back[i], v);
    }
}

TEST(Dct8x8, FirstAcCoefficientIsAHorizontalCosine)
{
    int16_t coef[64] = {};
    coef[1] = 100;
    int32_t s[64];
    InverseDct8x8(coef, s);
    const double pi = std::acos(-1.0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(s[y * 8 + x], s[x]);  // the same in every row
            EXPECT_NEAR(s[y * 8 + x], 0.25 / std::sqrt(2.0) * 100 * std::cos((2 * x + 1) * pi / 16), 1.0);
        }
    EXPECT_GT(s[0], 0);
    EXPECT_LT(s[7], 0);
}
