// Merge of two or three exposures of one scene: every output pixel is a
// weighted mean of the shots read through their alignment transforms, the
// weights following the local brightness of a reference exposure (bright
// places mostly from the darkest shot, dark places from the brightest); the
// result is then stretched by the luma auto contrast. Driven by the HDR merge
// dialog for its preview and result; not a history step.
#pragma once

#include "algorithms/Algorithm.h"
#include "algorithms/ShakeMap.h"

#include <cstdint>
#include <vector>

// In memory only; filled by the dialog.
struct HdrMergeParams {
    int32_t shotCount;         // 3, or any other value for two shots (0 and 2)
    const ImageBGRA16* shot0;  // darkest exposure
    const ImageBGRA16* shot1;  // middle exposure; null with two shots
    const ImageBGRA16* shot2;  // brightest exposure
    const ImageBGRA16* weightImage;  // middle exposure (three shots) or the brighter one
    int32_t slope;             // how strongly the weights follow the brightness
    int32_t weight0, weight1, weight2;  // slider weights scaled to a sum of 256
    ShotTransform transform0, transform1, transform2;
    int32_t blurRadius;        // sigma of the weight image's blur; 0 none
};

class CHDRMerge : public CAlgorithm {
public:
    // The source gives the output size and the starting pixels; 1 done, 0
    // when the block or an image is missing or an allocation fails.
    int Run() override;

    // LUT1 and LUT2 of a slope and the two outer weights.
    static void BuildWeightTables(int32_t slope, int32_t weight0, int32_t weight2, uint8_t* lut1,
                                  uint8_t* lut2);

    HdrMergeParams m_block{};
    std::vector<uint8_t> m_lut1, m_lut2;
    ScopedImage<Gray16> m_weights;

private:
    int BuildWeightPlane();
};
