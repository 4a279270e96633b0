#include "core/PhotoFraction.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr int64_t kRationalScale = 10000;
constexpr double kReduceTolerance = 0.01;

}  // namespace

void ReducePhotoFraction(int32_t& numerator, int32_t& denominator)
{
    if (numerator == 0 || denominator == 0) return;
    // 64-bit magnitudes: the magnitude of INT32_MIN does not fit 32 bits.
    const int64_t num = std::llabs(static_cast<int64_t>(numerator));
    const int64_t den = std::llabs(static_cast<int64_t>(denominator));
    if (num >= den) return;
    const double q = static_cast<double>(den) / static_cast<double>(num);
    const double n = std::floor(q + 0.5);
    if (std::fabs(q - n) > kReduceTolerance) return;
    // n <= den <= 2^31; only -2^31 itself fits when n is that large.
    const int64_t t = denominator > 0 ? static_cast<int64_t>(n) : -static_cast<int64_t>(n);
    if (t > std::numeric_limits<int32_t>::max() || t < std::numeric_limits<int32_t>::min()) return;
    numerator = numerator > 0 ? 1 : -1;
    denominator = static_cast<int32_t>(t);
}

int32_t DoubleToRational(double value, int32_t& numerator, int32_t& denominator)
{
    denominator = static_cast<int32_t>(kRationalScale);
    if (!std::isfinite(value)) {
        numerator = 0;
        return 0;
    }
    // Half away from zero: adding 0.5 before truncating would pull negative
    // values toward zero (-0.7 would become -6999/10000).
    const double scaled = value * static_cast<double>(kRationalScale);
    const double rounded = scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5);
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    if (rounded > kMax) {
        numerator = std::numeric_limits<int32_t>::max();
        return 0;
    }
    if (rounded < kMin) {
        numerator = std::numeric_limits<int32_t>::min();
        return 0;
    }
    numerator = static_cast<int32_t>(rounded);
    return 1;
}
