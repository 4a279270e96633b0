// The HDR merge's choices that do not need a window: which photo is the
// reference, the order of the inputs by brightness, how the three weight
// sliders move together and the weights handed to the merge.
#pragma once

#include <cstdint>
#include <vector>

// The reference among two or three brightness keys in list order: of two the
// darker (the second on equal keys), of three the median. -1 otherwise.
int32_t HdrReferenceIndex(const std::vector<uint8_t>& keys);

// Input indices by ascending key, equal keys in list order except that the
// reference comes first among its equals, so that the base layer and the
// weight image are always the aligned reference.
std::vector<int32_t> HdrInputOrder(const std::vector<uint8_t>& keys, int32_t reference);

enum HdrSlider : int32_t { kHdrShadow = 0, kHdrMidTone = 1, kHdrHighlight = 2 };

struct HdrSliders {
    int32_t shadow = 30, mid = 0, highlight = 70;
    bool midEnabled = false;
};

// The two other weights after one was moved to value (integer shares of the
// rest, in proportion to their values before the move).
void CoupleHdrSliders(HdrSliders& s, int32_t moved, int32_t value);

// The slider values as weights in 1/256 (the mid-tone 0 with two inputs).
// Three zero weights give equal shares instead of a division by zero.
void HdrWeights(const HdrSliders& s, int32_t& shadow, int32_t& mid, int32_t& highlight);
