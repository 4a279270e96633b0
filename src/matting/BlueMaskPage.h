// CBlueMaskPage: the matting page that cuts a subject out of a photo taken
// before a uniform backdrop. The user picks the backdrop colour with the
// picker; the page then runs the chroma key and runs it again whenever a
// setting changes. After every finished run the mask-level curve is applied
// and the mask history restarts from that result.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "matting/BlueMaskParamPage.h"
#include "matting/Chromakey.h"
#include "matting/MaskPage.h"

struct KeyColorSample {
    int32_t x;
    int32_t y;
    Pixel16 colour;
};

constexpr int32_t kKeySampleRadius = 5;

class CBlueMaskPage : public CMaskPage {
public:
    explicit CBlueMaskPage(std::u16string_view caption);
    ~CBlueMaskPage() override;

    int32_t CreateParamPage() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t StartMatting() override;
    int32_t OnAlgorithmDone(int32_t callerId, int32_t result) override;

    // Samples the key colour around an image point and runs. 1 when taken.
    int32_t PickKeyColor(int32_t x, int32_t y);

    const CChromakey& Algorithm() const { return m_algorithm; }
    const ChromakeyParams& Params() const { return m_params; }
    CBlueMaskParamPage& ParamPage() { return m_paramPage; }

    std::vector<KeyColorSample> m_samples;
    CChromakey m_algorithm;
    ChromakeyParams m_params{};
    CBlueMaskParamPage m_paramPage;
    int32_t m_warnOnce = 1;
};
