// Resolution enhancement (step type 26): on the luma only, every pixel is
// pushed away from the middle of its local minimum and maximum, harder where
// an edge map finds an edge, and never beyond that local range, so edges get
// steeper without halos. Runs in strips with a margin of 16 rows.
#pragma once

#include <cstdint>

#include "algorithms/Algorithm.h"

// The window around (x, y): columns x - left .. x + right - 1, rows
// y - up .. y + down - 1.
struct ResEnhanceWindow {
    int32_t left;
    int32_t right;
    int32_t up;
    int32_t down;
};

class CResEnhance : public CAlgorithm {
public:
    // The parameter block is one f64, the radius. 0 for a NaN or infinite
    // radius, else the strips' real success flag.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;

    // Window class k = trunc(2 r^2) clamped to 3..8 (radius 0 when not finite).
    static int32_t WindowClass(double radius);
    static ResEnhanceWindow WindowFor(int32_t k);

    double m_radius = 0.0;
    int32_t m_class = 3;
};
