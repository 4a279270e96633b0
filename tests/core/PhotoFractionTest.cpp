/*
 * Checks how exposure-like fractions are brought to the form 1/n and how a double becomes a
 * fraction over 10000. Both conversions write through their arguments, so each table row is copied
 * into locals before the call. The tables concentrate on rounding borders, signs and the ends of
 * the 32-bit range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/PhotoFraction.h"

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(PhotoFraction, ReduceKnownValues)
{
    // A fraction turns into 1/n when denominator over numerator is within a hundredth of a whole
    // number: 125005 / 1000 = 125.005 gives 1/125, but 125011 / 1000 = 125.011 stays. Numerator
    // and denominator each keep their own sign. The smallest int32 has no positive counterpart, so
    // magnitudes need a wider type.
    struct Case {
        const char* name;
        int32_t num, den;
        int32_t wantNum, wantDen;
    } cases[] = {
        {"tenth of a fiftieth", 10, 2000, 1, 200},
        {"quotient 2.5 stays", 10, 25, 10, 25},
        {"two thirds stays", 2, 3, 2, 3},
        {"one third stays", 1, 3, 1, 3},
        {"within a hundredth", 1000, 125005, 1, 125},
        {"125 and 1/128", 128, 16001, 1, 125},
        {"just over a hundredth", 1000, 125011, 1000, 125011},
        {"half rounds up", 1, 2, 1, 2},
        {"3333/10000 becomes a third", 3333, 10000, 1, 3},
        {"negative numerator", -10, 2000, -1, 200},
        {"negative denominator", 10, -2000, 1, -200},
        {"both negative", -10, -2000, -1, -200},
        {"zero numerator", 0, 5, 0, 5},
        {"zero denominator", 5, 0, 5, 0},
        {"numerator not smaller", 20, 10, 20, 10},
        {"equal magnitudes", -7, 7, -7, 7},
        {"largest denominator", 1, kMin, 1, kMin},
        {"2 over min", 2, kMin, 1, -1073741824},
        {"min numerator", kMin, kMax, kMin, kMax},
    };
    for (const Case& c : cases) {
        int32_t n = c.num, d = c.den;
        ReducePhotoFraction(n, d);
        EXPECT_EQ(n, c.wantNum) << c.name;
        EXPECT_EQ(d, c.wantDen) << c.name;
    }
    PhotoRational exposure{4, 1000};
    ReducePhotoFraction(exposure);
    EXPECT_EQ(exposure.numerator, 1);
    EXPECT_EQ(exposure.denominator, 250);
}

TEST(PhotoFraction, DoubleToRationalRoundsHalfAwayFromZero)
{
    struct Case {
        const char* name;
        double value;
        int32_t num;
        int32_t ok;
    } cases[] = {
        {"2.8", 2.8, 28000, 1},
        {"1/250", 1.0 / 250.0, 40, 1},
        {"0", 0.0, 0, 1},
        {"half up", 0.00005, 1, 1},
        {"just under half", 0.000049, 0, 1},
        {"negative bias", -0.7, -7000, 1},
        {"negative half", -0.00005, -1, 1},
        {"largest", 214748.3647, kMax, 1},
        {"too large", 1e9, kMax, 0},
        {"too small", -1e9, kMin, 0},
        {"nan", std::nan(""), 0, 0},
        {"infinity", std::numeric_limits<double>::infinity(), 0, 0},
    };
    for (const Case& c : cases) {
        // The odd start values prove that both outputs are written even on failure: NaN must give
        // 0, a value out of range the nearest limit, and the denominator is 10000 every time.
        int32_t n = 123, d = 0;
        EXPECT_EQ(DoubleToRational(c.value, n, d), c.ok) << c.name;
        EXPECT_EQ(n, c.num) << c.name;
        EXPECT_EQ(d, 10000) << c.name;
    }
}

}  // namespace
