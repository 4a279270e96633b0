// CClickDlg: the base of the adjustments set by one click into the picture
// (layout 155). The dialog opens on the before view with a picker cursor;
// a click samples the mean colour of a disc of the before image around the
// point, whose radius follows the view's zoom so that it keeps its size on
// the screen, and runs the algorithm with that colour. After the first good
// run the views go side by side. OK records a one-layer step that automation
// schemes do not replay. CSpotMeteringDlg and CWBDlg fill in the rest.
#pragma once

#include <cstdint>
#include <string>

#include "app/FilterDialog.h"
#include "core/PixelBuffers.h"

constexpr int32_t kClickLayout = 155;
constexpr int32_t kClickTipId = 1002;

class CAlgorithm;

class CClickDlg : public CFilterDialog {
public:
    int32_t OnMessage(const SpriteMessage& message) override;
    void OnComputeDone(int32_t callerId, int32_t ok) override;

    // A click on the before view, in before-image pixels.
    virtual void OnPointPicked(int32_t x, int32_t y) = 0;
    // The mean colour of the disc of radius r (at least 1) around (x, y).
    Pixel16 AverageColorInCircle(int32_t r, int32_t x, int32_t y) const;
    // screenRadius / the before view's zoom, truncated: the disc keeps its size on the screen.
    int32_t RadiusForZoom(int32_t screenRadius) const;

    Pixel16 m_sampled{};  // the algorithm's 8-byte block

protected:
    // The shared set-up: the base, the tip, the before view taking clicks
    // with the picker cursor, the title. 1 or 0.
    int32_t InitClickDialog(const char16_t* tipKey, const char16_t* titleKey);
    // The run of the sampled colour.
    void RunSampled(CAlgorithm& algorithm);
    // Records the step named by nameKey.
    void AddClickHistory(const char16_t* nameKey);

    std::u16string m_tip;
};
