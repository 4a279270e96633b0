// Red-eye removal inside a region the red-eye tool marked: every pixel of the
// region's box is weighed by how red, how saturated and how mid-bright it is,
// the weights are softened, and the red of weighted pixels is pulled toward
// the larger of green and blue. Whole image, no strips; no step type.
#pragma once

#include "algorithms/Algorithm.h"
#include "algorithms/ChannelOP.h"

#include <cstdint>

// In memory only: the region mask (the image's size, non-zero inside), owned
// by the tool.
struct RedEyeParams {
    const Gray8* region;
};

class CRedEye : public CAlgorithm {
public:
    CRedEye();
    ~CRedEye() override;

    // 1 done; 0 when the region is missing, not the image's size, empty, wider
    // or higher than half the image, narrower or lower than 4 pixels (the
    // destination is then untouched), or when a plane or the destination copy
    // cannot be made.
    int Run() override;

    // The redness weight of one pixel before softening.
    static uint8_t RednessWeight(const Pixel16& pixel, uint8_t regionValue);

    MaskRect m_box{};   // right and bottom exclusive
    Gray8 m_weights{};  // the box's size

private:
    int RednessWeights(const Gray8& region);
    void ApplyRedEye();
};
