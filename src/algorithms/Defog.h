// Haze removal (step type 30): how dark and how bright the neighbourhood of
// every place is, estimated on a small proxy, sets a black and a white point
// per pixel; the levels are stretched between them in sRGB space.
#pragma once

#include "algorithms/Algorithm.h"

#include <cstdint>

// Stored unchanged in history entries and schemes (12 bytes, little-endian).
struct DefogParams {
    uint16_t size;       // 12
    uint16_t alignment;  // not read
    int32_t window;      // side of the estimate's window on the proxy; the dialog stores 40
    int32_t strength;    // 0..100
};
static_assert(sizeof(DefogParams) == 12);

class CDefog : public CAlgorithm {
public:
    static constexpr int32_t kProxySide = 200;

    CDefog();
    ~CDefog() override;

    // 1 done; 0 for a missing or out-of-range block, or a failing step.
    int Run() override;
    int ProcessStrip(StripJob& strip) override;
    int PrepareStrip(StripJob& strip, ImageBGRA16& sourceBuffer, ImageBGRA16& outputBuffer) override;

    // The proxy's size for a source: 200 on the long side, at least 1 on the
    // short one.
    static void ProxySize(int32_t width, int32_t height, int32_t& proxyWidth, int32_t& proxyHeight);
    // The divisor that sets how far a place's levels are stretched.
    static int32_t Divisor(int32_t mid);
    // v stretched between bp and wp in sRGB-encoded values.
    static uint16_t LevelsInSrgb(uint16_t v, int32_t bp, int32_t wp);

    DefogParams m_block{};
    ImageBGRA16 m_estimate{};  // G: neighbourhood minimum, R: maximum

private:
    int BuildEstimate();
};
