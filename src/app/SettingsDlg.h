// CSettingsDlg: the settings dialog (layout 208) with its three switches:
// animation (Program\Animation), the wizard after opening a photo
// (Editor\AutoWizard) and the film dialog for camera raw files
// (Editor\FilmForRAW). OK stores all three; Cancel changes nothing.
#pragma once

#include <cstdint>

#include "ui/DialogSprite.h"

constexpr int32_t kSettingsLayout = 208;
constexpr int32_t kSettingsAnimationBox = 1219;
constexpr int32_t kSettingsWizardBox = 1220;
constexpr int32_t kSettingsRawFilmBox = 1221;

class CSettingsDlg : public CDialogSprite {
public:
    int32_t OnInitDialog() override;
    int32_t OnOK() override;

    int32_t m_animation = 1;
    int32_t m_autoWizard = 1;
    int32_t m_filmForRaw = 1;
};

// Runs the settings dialog: its result (1 OK, 2 Cancel, 0 not shown).
int32_t ShowSettingsDialog();
