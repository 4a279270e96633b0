// CLensBlurDlg: the blur of a camera lens (layout 171). Twelve aperture
// shapes in two rows of toggle buttons, the blur radius, the highlight bloom
// and the shape's rotation, and a depth model chosen from the depth button's
// menu: plain (the same blur everywhere), tunnel (sharp at a focus point,
// growing toward the edges) or horizon (sharp above a line, growing toward
// the bottom). The focus point or horizon is set by a click into the depth
// area, which shows the picture faintly under the model's guide lines; the
// focus slider names the depth that stays sharp. OK records "hisLensBlur" as
// a layer step that schemes do not replay. The matting page's background
// blur opens the same dialog through the lens blur command.
#pragma once

#include <cstdint>

#include "algorithms/LensBlur.h"
#include "app/FilterDialog.h"
#include "core/ImageList.h"
#include "ui/PanelSprite.h"
#include "ui/SMenu.h"

constexpr int32_t kLensBlurLayout = 171;
constexpr int32_t kLensRadiusSlider = 1130;
constexpr int32_t kLensHighlightSlider = 1140;
constexpr int32_t kLensFocusSlider = 1147;
constexpr int32_t kLensRotationSlider = 1149;
constexpr int32_t kLensDepthButton = 1145;
constexpr int32_t kLensMoreButton = 1148;
constexpr int32_t kLensShapeFrame = 1121;
constexpr int32_t kLensDepthArea = 1146;
constexpr int32_t kLensDepthMenuId = 100;
constexpr int32_t kLensDepthMenuFirst = 200;  // + model
constexpr int32_t kLensShapes = 12;

enum LensDepthModel : int32_t {
    kDepthPlain = 0,
    kDepthTunnel = 1,
    kDepthHorizon = 2,
};

// The depth map of a width x height layer: per pixel twice the local blur
// radius in pixels. focusX, focusY and horizon are thousandths of the
// picture (0..999); focus is the focus slider (-10..100), radius the radius
// slider. 1, or 0 for the plain model or when the plane cannot be made.
int32_t BuildLensDepthMap(Gray8& map, int32_t width, int32_t height, int32_t model, int32_t focusX, int32_t focusY,
                          int32_t horizon, int32_t focus, int32_t radius);

class CLensBlurDlg : public CFilterDialog {
public:
    CLensBlurDlg();
    ~CLensBlurDlg() override;

    int32_t Draw(uint32_t tick) override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    int32_t OnOK() override;
    void OnCancel() override;
    void StartCompute() override;
    void OnApplied() override;

    void UpdateDepthControls();
    void SetDepthModel(int32_t model);
    // The block as the controls stand; 0 when the shape or depth map cannot
    // be made.
    int32_t FillBlock();
    bool InDepthArea(int32_t x, int32_t y) const;

    LensBlurParams m_params{};
    ScopedImage<Gray8> m_depthMap;
    ScopedImage<Gray8> m_shapePlane;
    CLensBlur m_algorithm;
    CPanelSprite m_shapePanel;
    CSMenu m_depthMenu;
    ImageList m_frames;
    ImageList m_icons;
    int32_t m_shape = 0;
    int32_t m_focusX = 500;
    int32_t m_focusY = 500;
    int32_t m_horizon = 500;
    SpriteRect m_depthArea{0, 0, 0, 0};
    ImageBGRA8 m_depthPicture{};
    int32_t m_model = kDepthPlain;
};
