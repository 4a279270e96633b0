// Photo fractions as the interface shows them: exposure times and other EXIF
// rationals simplified to 1/n when they are that within a hundredth, and
// typed real numbers turned into fractions over 10000.
#pragma once

#include <cstdint>

#include "core/PhotoInfo.h"

// In place: when both parts are non-zero, |numerator| < |denominator| and
// |denominator| / |numerator| lies within 0.01 of its nearest integer n
// (halves up), the pair becomes 1 / n, the numerator's sign on the 1 and the
// denominator's on n. Anything else is left unchanged: 10/2000 -> 1/200,
// 10/25 stays.
void ReducePhotoFraction(int32_t& numerator, int32_t& denominator);
inline void ReducePhotoFraction(PhotoRational& r) { ReducePhotoFraction(r.numerator, r.denominator); }

// value x 10000 rounded half away from zero over 10000, so 2.8 gives
// 28000/10000 and -0.7 gives -7000/10000. 1 when the numerator holds the
// value; 0 for a value that is not finite (0/10000) or does not fit 32 bits
// (the numerator saturates).
int32_t DoubleToRational(double value, int32_t& numerator, int32_t& denominator);
inline int32_t DoubleToRational(double value, PhotoRational& r)
{
    return DoubleToRational(value, r.numerator, r.denominator);
}
