// CFilterBlendDlg: the small dialog of a filter dialog's blend mode and
// opacity (layout 192): a mode button that opens the blend-mode menu and an
// opacity slider 0..100.
#pragma once

#include <cstdint>

#include "ui/DialogSprite.h"
#include "ui/SMenu.h"

constexpr int32_t kFilterBlendLayout = 192;
constexpr int32_t kBlendModeButtonId = 1207;
constexpr int32_t kBlendOpacitySliderId = 1118;
// Blend-mode menu commands: kBlendMenuBase + BlendMode.
constexpr int32_t kBlendMenuBase = 23000;

// Fills a menu with the blend modes (the editor's menu 25): normal, darken,
// lighten, multiply, screen, overlay, hard light, soft light, difference.
void BuildBlendModeMenu(CSMenu& menu);

class CFilterBlendDlg : public CDialogSprite {
public:
    ~CFilterBlendDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;

    uint16_t m_blendMode = 0;
    int32_t m_blendOpacity = 100;
    CSButton* m_modeButton = nullptr;
    CSMenu m_menu;

private:
    void UpdateModeCaption();
};
