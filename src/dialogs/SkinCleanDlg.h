// CSkinCleanDlg: skin smoothing (layout 174). The user picks the skin colour
// from the before view with the swatch button (a mean of radius 5 around the
// click), then sets the smoothing radius and amount, how much lighter and
// pinker the skin becomes, the noise-reduction method and a fine grain. OK
// records "hisSkin" with StepType 37.
#pragma once

#include <cstdint>

#include "algorithms/SkinClean.h"
#include "app/FilterDialog.h"
#include "core/ImageList.h"
#include "ui/PanelSprite.h"

constexpr int32_t kSkinLayout = 174;
constexpr int32_t kSkinPinkerSlider = 1157;
constexpr int32_t kSkinLighterSlider = 1158;
constexpr int32_t kSkinRadiusSlider = 1130;
constexpr int32_t kSkinAmountSlider = 1118;
constexpr int32_t kSkinMethodCheck = 1161;
constexpr int32_t kSkinTextureCheck = 1162;
constexpr int32_t kSkinSwatchFrame = 1121;
constexpr int32_t kSkinSwatchPanelId = 9990;
constexpr int32_t kSkinPickItem = 1;
constexpr int32_t kSkinPickRadius = 5;

class CSkinCleanDlg : public CFilterDialog {
public:
    CSkinCleanDlg();
    ~CSkinCleanDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void StartCompute() override;
    int32_t OnOK() override;
    void OnApplied() override;

    // The swatch: the picker icon, with the skin colour in its corner unless
    // that colour is black.
    void UpdateSwatch();
    void SetPickMode(bool on);
    // A click at (x, y) of the before image while picking.
    void PickAt(int32_t x, int32_t y);
    // The block as the controls stand; 0 when a bound control holds no number.
    int32_t FillBlock();

    uint32_t m_method = 0;
    uint32_t m_texture = 0;
    ImageList m_toolIcons;
    ImageBGRA8 m_swatch{};
    CPanelSprite m_swatchPanel;
    Pixel16 m_skin{12000, 18000, 30000, 65535};
    int32_t m_picking = 0;
    SkinCleanParams m_params{};
    CSkinClean m_algorithm;
};
