// Exact 2x enlargement with the quality of the 3x one: each row strip is
// enlarged three times and area-averaged down to twice its size. Method 5 of
// the image size algorithm; no parameter block of its own.
#pragma once

#include "algorithms/Algorithm.h"

class C2XEnlarge : public CAlgorithm {
public:
    // Rows a strip reads, and the margin that keeps the 3x filters from
    // seeing the strip's cut.
    static constexpr int32_t kStripRows = 128;
    static constexpr int32_t kStripMargin = 3;

    int Run() override;
    int ProcessStrip(StripJob& strip) override;
};
