// The hue curves (step type 23): three tables indexed by hue (0..65535 around
// the circle) shift the hue and scale the saturation and the lightness of
// every pixel by its hue. Run in strips without a margin.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>

class CHSBCurve : public CAlgorithm {
public:
    // The strips' success flag; 0 without tables.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;
    // Strips are processed where they lie in the source and destination.
    int PrepareStrip(StripJob& strip, ImageBGRA16& sourceBuffer,
                     ImageBGRA16& outputBuffer) override;

    // The parameter block is a pointer to three consecutive tables: hue shift
    // (32768 = none), saturation and lightness (32768 = 100 percent). No size
    // field; the object keeps the pointer.
    const uint16_t* m_tables = nullptr;
};
