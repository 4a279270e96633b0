/*
 * Turns brightness keys and slider positions into the choices of an HDR merge, in integer
 * arithmetic and without state of its own. The index from HdrReferenceIndex serves HdrInputOrder
 * as the tie-breaker, CoupleHdrSliders shares out what is left of 100, and HdrWeights scales
 * whatever sum the sliders have to 256ths.
 */
#include "output/HdrMergeRules.h"

#include <algorithm>
#include <numeric>

int32_t HdrReferenceIndex(const std::vector<uint8_t>& keys)
{
    if (keys.size() == 2) return keys[0] < keys[1] ? 0 : 1;
    if (keys.size() != 3) return -1;
    // Keys 40, 200, 120 take the first branch: 200 is not below 120, but 120 is above 40, so index
    // 2 is the median. Three equal keys give 0.
    const int k0 = keys[0], k1 = keys[1], k2 = keys[2];
    if (k0 <= k1) return k1 < k2 ? 1 : (k2 > k0 ? 2 : 0);
    return k1 > k2 ? 1 : (k2 < k0 ? 2 : 0);
}

std::vector<int32_t> HdrInputOrder(const std::vector<uint8_t>& keys, int32_t reference)
{
    std::vector<int32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys, reference](int32_t a, int32_t b) {
        if (keys[static_cast<size_t>(a)] != keys[static_cast<size_t>(b)]) {
            return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
        }
        return a == reference && b != reference;
    });
    return order;
}

void CoupleHdrSliders(HdrSliders& s, int32_t moved, int32_t value)
{
    value = std::clamp(value, 0, 100);
    const int32_t rest = 100 - value;
    if (moved == kHdrShadow) {
        s.shadow = value;
        if (!s.midEnabled) {
            s.highlight = rest;
        } else if (s.mid + s.highlight != 0) {
            const int32_t sum = s.mid + s.highlight;
            // Both shares are computed before either field is stored. Truncation can lose a unit:
            // shadow moved to 25 with mid and highlight equal gives 37 and 37, a total of 99.
            const int32_t m = rest * s.mid / sum, h = rest * s.highlight / sum;
            s.mid = m;
            s.highlight = h;
        }
    } else if (moved == kHdrHighlight) {
        s.highlight = value;
        if (!s.midEnabled) {
            s.shadow = rest;
        } else if (s.mid + s.shadow != 0) {
            const int32_t sum = s.mid + s.shadow;
            const int32_t m = rest * s.mid / sum, sh = rest * s.shadow / sum;
            s.mid = m;
            s.shadow = sh;
        }
    } else if (moved == kHdrMidTone && s.midEnabled) {
        s.mid = value;
        if (s.highlight + s.shadow != 0) {
            const int32_t sum = s.highlight + s.shadow;
            const int32_t h = rest * s.highlight / sum, sh = rest * s.shadow / sum;
            s.highlight = h;
            s.shadow = sh;
        }
    }
}

void HdrWeights(const HdrSliders& s, int32_t& shadow, int32_t& mid, int32_t& highlight)
{
    const int32_t m = s.midEnabled ? s.mid : 0;
    const int32_t g = s.highlight + m + s.shadow;
    if (g == 0) {
        const int32_t n = s.midEnabled ? 3 : 2;
        shadow = highlight = 256 / n;
        mid = s.midEnabled ? 256 / n : 0;
        return;
    }
    // Dividing by the real sum absorbs such a loss. Sliders at 30 and 70 give 76 and 179, so the
    // weights may total slightly under 256.
    highlight = s.highlight * 256 / g;
    mid = m * 256 / g;
    shadow = s.shadow * 256 / g;
}
