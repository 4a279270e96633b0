// CFilmFilter: the film adjustment of the current layer (layout 136):
// exposure in tenths of a stop, dynamic range, colour temperature, colour
// boost, grain and sharpness in one film run. Also offered right after a
// camera raw file was opened, when the setting asks for it. OK records
// "hisFilmAdjust" with StepType 1.
#pragma once

#include <cstdint>

#include "algorithms/FilmAdjust.h"
#include "app/FilterDialog.h"

constexpr int32_t kFilmLayout = 136;
constexpr int32_t kFilmExposureSlider = 1024;
constexpr int32_t kFilmRangeSlider = 1025;
constexpr int32_t kFilmTemperatureSlider = 1026;
constexpr int32_t kFilmBoostSlider = 1033;
constexpr int32_t kFilmGrainSlider = 1027;
constexpr int32_t kFilmSharpnessSlider = 1028;

class CFilmFilter : public CFilterDialog {
public:
    CFilmFilter();

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void StartCompute() override;
    int32_t OnOK() override;

    // The block from the sliders as they stand.
    FilmAdjustParams ReadParams();

    FilmAdjustParams m_params{};
    CAFilmAdjust m_algorithm;
};
