/*
 * Adjusts a photo in the manner of film through six sliders for exposure, range, temperature,
 * colour, grain and sharpness. Opening the dialog and each slider move request a computation.
 * StartCompute has ReadParams build a fresh block from the sliders, keeps it in m_params and
 * starts the run with it; OnOK records the kept block rather than reading the sliders again.
 */
#include "dialogs/FilmFilter.h"

#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"
#include "ui/SliderSprite.h"

namespace {

// Ten raw slider steps make one stop.
constexpr int32_t kExposureScale = 10;

}  // namespace

CFilmFilter::CFilmFilter()
{
    m_params.size = sizeof(FilmAdjustParams);
}

int32_t CFilmFilter::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    // The limits are raw values: -10 to 10 at this scale is -1.0 to 1.0 stops.
    CSliderSprite* exposure = SetupSlider(*this, kFilmExposureSlider, -10, 10, 0, kExposureScale);
    CSliderSprite* temperature = SetupSlider(*this, kFilmTemperatureSlider, -1500, 1500, 0);
    if (exposure == nullptr || temperature == nullptr || !SetupSlider(*this, kFilmRangeSlider, -70, 30, 0) ||
        !SetupSlider(*this, kFilmBoostSlider, -50, 50, 0) || !SetupSlider(*this, kFilmGrainSlider, 0, 100, 0) ||
        !SetupSlider(*this, kFilmSharpnessSlider, -50, 50, 0))
        return 0;
    exposure->SetSuffix(u"Ev");
    // The label was written by SetupSlider before the suffix was known, so it is made again; the
    // same goes for the temperature.
    exposure->UpdateValueText();
    temperature->SetSuffix(u"K");
    temperature->UpdateValueText();
    RequestCompute();
    return 1;
}

int32_t CFilmFilter::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmSliderMoved) RequestCompute();
    return CFilterDialog::OnMessage(message);
}

// Starts from a zeroed block, so a value whose slider is missing stays 0.
FilmAdjustParams CFilmFilter::ReadParams()
{
    FilmAdjustParams p{};
    p.size = sizeof(FilmAdjustParams);
    // The exposure slider shows stops with one decimal; the block takes tenths.
    auto* exposure = dynamic_cast<CSliderSprite*>(GetControl(kFilmExposureSlider));
    if (exposure != nullptr && exposure->m_scale != 0) {
        // Multiplying before dividing keeps the decimal: raw 7 at scale 10 gives 70 / 10 = 7
        // tenths, where SliderValue would cut 0.7 down to 0.
        p.exposure = exposure->m_value * 10 / exposure->m_scale;
    }
    p.dynamicRange = SliderValue(*this, kFilmRangeSlider);
    p.temperature = SliderValue(*this, kFilmTemperatureSlider);
    p.colorBoost = SliderValue(*this, kFilmBoostSlider);
    p.grain = SliderValue(*this, kFilmGrainSlider);
    p.sharpness = SliderValue(*this, kFilmSharpnessSlider);
    return p;
}

void CFilmFilter::StartCompute()
{
    UpdateData(1);
    if (m_live == nullptr) return;
    // The whole block is replaced, and only when there is a live layer, so m_params keeps the
    // settings of the last run asked for.
    m_params = ReadParams();
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CFilmFilter::OnOK()
{
    // When the base refuses, the function returns before AddHistory and no step is recorded.
    if (!CFilterDialog::OnOK()) return 0;
    AddHistory(kStepFilmAdjust, u"hisFilmAdjust", sizeof(FilmAdjustParams), &m_params);
    return 1;
}
