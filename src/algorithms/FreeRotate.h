// Two inverse-mapping warps of the working image with one bilinear sampling
// (8-bit fractions, samples outside the source are transparent black) and one
// optional automatic crop: CRotate turns the picture by a free angle into its
// rotated bounding box (step type 8), CBarrelDistort corrects radial lens
// distortion inside the picture's own frame (step type 10).
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>

// Stored unchanged in history entries and schemes (24 bytes, little-endian).
struct RotateParams {
    uint16_t size;         // 24
    uint8_t alignment[6];  // not read
    double angle;          // radians, positive turns the picture clockwise on screen
    int32_t autoCrop;      // nonzero: crop to the largest centred rectangle without transparent corners
    int32_t reserved;      // not read
};
static_assert(sizeof(RotateParams) == 24);

struct BarrelParams {
    uint16_t size;         // 24
    uint8_t alignment[6];  // not read
    double strength;       // k: the dialog's slider (-100..100) divided by -100
    int32_t autoCrop;
    int32_t reserved;
};
static_assert(sizeof(BarrelParams) == 24);

// Per channel with e = trunc(fraction x 256): (b x (256 - e) + a x e) >> 8;
// a is the sample one step beyond the integer position, b the one at it.
Pixel16 InterpolatePixelPair(const Pixel16& a, const Pixel16& b, double fraction);

// Crops the algorithm's destination in place to the largest centred
// rectangle of its aspect whose corners are not transparent. 1 done (an image
// whose centre is transparent keeps its size), 0 when the cropped image cannot
// be allocated (the destination is then as it was).
int AutoCropToOpaque(CAlgorithm& algorithm);

class CRotate : public CAlgorithm {
public:
    CRotate() { m_block.size = sizeof(RotateParams); }

    // 1 done; 0 when the block is missing or not a finite angle within two
    // turns, or an image cannot be allocated.
    int Run() override;

    RotateParams m_block{};
    double m_sin = 0.0;
    double m_cos = 1.0;
    uint32_t m_sourceCentreX = 0;
    uint32_t m_sourceCentreY = 0;
    int32_t m_destCentreX = 0;
    int32_t m_destCentreY = 0;
};

class CBarrelDistort : public CAlgorithm {
public:
    CBarrelDistort() { m_block.size = sizeof(BarrelParams); }

    // 1 done; 0 when the block is missing, its strength is outside -1..1 or
    // not finite, or an image cannot be allocated.
    int Run() override;

    BarrelParams m_block{};
};
