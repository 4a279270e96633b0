// CBlueMaskParamPage: the settings panel of the chroma-key page: the picker
// button, the sensitivity slider over a strip that previews which hues the
// last run keyed out, three option boxes and the mask-level curve applied to
// the mask after every run. Every change asks the page for a run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/CurveBox.h"
#include "core/PixelBuffers.h"
#include "matting/ColorPicker.h"
#include "matting/MaskLevelCurve.h"
#include "ui/SButton.h"
#include "ui/SCheckBox.h"
#include "ui/SStaticText.h"
#include "ui/STabPage.h"
#include "ui/SliderSprite.h"

class CBlueMaskPage;

enum BlueMaskParamId : int32_t {
    kBlueParamPicker = 1,
    kBlueParamSensitivity = 1001,
    kBlueParamFeather = 1002,
    kBlueParamEdgeRefine = 1004,
    kBlueParamReflection = 1005,
    kBlueParamCurve = 1007,
    kBlueParamText = 9999,
};

constexpr int32_t kBlueParamHeight = 350;

class CBlueMaskParamPage : public CSTabPage {
public:
    CBlueMaskParamPage();
    ~CBlueMaskParamPage() override;

    int32_t OnCreate() override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    // Applies the curve to the result's alpha; the curve box shows the mask
    // before the curve as its histogram source.
    void ApplyMaskLevelCurve(ImageBGRA16& result);
    // Rebuilds the strip's colours from the last run (UI thread, while no
    // run is in flight); Draw only copies them.
    void UpdateKeyStrip();
    void DrawKeyStrip();
    int32_t Sensitivity() const { return m_sensitivity.m_value / std::max(m_sensitivity.m_scale, 1); }

    CBlueMaskPage* m_owner = nullptr;
    CColorPicker m_picker;
    CSButton m_pickerButton;
    CSStaticText m_sensitivityText;
    CSStaticText m_levelText;
    CSliderSprite m_sensitivity;
    CSCheckBox m_feather;
    CSCheckBox m_edgeRefine;
    CSCheckBox m_reflection;
    CCurveBox m_curve;
    ImageBGRA16 m_thumbnail{};
    int32_t m_savedMode = 1;
    SpriteRect m_strip{60, 49, 230, 52};
    std::vector<Pixel8> m_stripColours;  // m_lock; one a column, empty: grey
};
