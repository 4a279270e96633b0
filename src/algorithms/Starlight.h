// Starlight: star glints at the small bright spots of a photo. Spots are
// found on a reduced copy (strong local contrast above a luma floor, one per
// neighbourhood), and a rotated, scaled star shape tinted with the picture's
// own colour is added at each of them. Runs on the algorithm thread alone.
#pragma once

#include <cstdint>
#include <vector>

#include "algorithms/Algorithm.h"
#include "core/PixelBuffers.h"

// In memory only (the history keeps a layer snapshot, not this block).
struct StarlightParams {
    int32_t size;       // half the side of the star kernel, 1..64
    int32_t amount;     // strength of the star layer in tenths
    int32_t highlight;  // spot selection: higher keeps stars closer together
    double rotation;    // radians
    int32_t colourful;  // nonzero: rays in rainbow colours
    const Gray8* shape;  // 128 x 128 star shape
};

struct StarPoint {
    // Full-size picture coordinates. Wider than the u16 the star list once
    // held, so pictures over 65535 pixels keep their stars in place.
    uint32_t x;
    uint32_t y;
    uint16_t brightness;  // 1..255
};

class CStarlight : public CAlgorithm {
public:
    static constexpr int32_t kPreviewSide = 1024;

    // 0 without a 128 x 128 shape, for a size outside 1..64, a rotation that
    // is not finite, or when memory runs out.
    int Run() override;

    // The preview's size: a long side of 1024, the other scaled down with it
    // (at least 1).
    static void PreviewSize(int32_t width, int32_t height, int32_t& previewWidth, int32_t& previewHeight);
    // Fills m_stars from a preview of a picture of fullWidth x fullHeight.
    int FindStars(const ImageBGRA16& preview, int32_t fullWidth, int32_t fullHeight);
    // Spot strength plane of a preview and its blur (the random jitter included).
    static void SpotPlane(const ImageBGRA16& preview, const ImageBGRA16& blurred, Gray8& plane);
    // Keeps only the strongest value of each (2k + 1)^2 neighbourhood.
    static void KeepLocalMaxima(Gray8& plane, int32_t k);
    // The 8-bit star kernel of side 2 x size + 1 (B, G, R used).
    static int BuildStarKernel(const Gray8& shape, double rotation, int32_t size, bool colourful,
                               ImageBGRA8& kernel);
    // Adds the kernel at (cx, cy) with strength a, tinted by the source there.
    static void Stamp(const ImageBGRA16& source, ImageBGRA16& layer, const ImageBGRA8& kernel, int32_t size,
                      int32_t cx, int32_t cy, int32_t a);

    StarlightParams m_block{};
    std::vector<StarPoint> m_stars;
};
