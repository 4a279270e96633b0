// CStarlightDlg: star glints on the bright spots (layout 172). Six star
// shapes in a row of toggle buttons, the star size, strength, brightness
// threshold and rotation, and whether the stars keep the picture's colours
// or shine in rainbow colours. OK records "hisStarlight" as a layer step that
// schemes do not replay.
#pragma once

#include <cstdint>

#include "algorithms/Starlight.h"
#include "app/FilterDialog.h"
#include "core/ImageList.h"
#include "ui/PanelSprite.h"

constexpr int32_t kStarlightLayout = 172;
constexpr int32_t kStarRadiusSlider = 1130;
constexpr int32_t kStarHighlightSlider = 1140;
constexpr int32_t kStarAmountSlider = 1118;
constexpr int32_t kStarRotationSlider = 1149;
constexpr int32_t kStarShapeFrame = 1121;
constexpr int32_t kStarOriginalRadio = 1150;
constexpr int32_t kStarColourfulRadio = 1151;
constexpr int32_t kStarShapes = 6;

// A rotation slider's degrees as the radians the lens blur and starlight
// algorithms take: half a turn is added.
double ShapeRotationRadians(int32_t degrees);

class CStarlightDlg : public CFilterDialog {
public:
    CStarlightDlg();
    ~CStarlightDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void StartCompute() override;
    int32_t OnOK() override;
    void OnApplied() override;

    void UpdateControls();
    // The block as the controls stand; 0 when the shape cannot be made.
    int32_t FillBlock();

    CPanelSprite m_shapePanel;
    ImageList m_frames;
    ImageList m_icons;
    int32_t m_shape = 4;
    int32_t m_colourMode = 0;
    StarlightParams m_params{};
    ScopedImage<Gray8> m_shapePlane;
    CStarlight m_algorithm;
};
