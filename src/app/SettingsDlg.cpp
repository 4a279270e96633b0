/*
 * Loads three switches into members bound to the dialog's boxes and stores them on OK. The
 * animation switch starts from AnimationEnabled instead of a store read, and OK also applies it to
 * the running program through SetAnimationEnabled.
 */
#include "app/SettingsDlg.h"

#include "app/BrevantDlg.h"
#include "app/Settings.h"

int32_t CSettingsDlg::OnInitDialog()
{
    m_animation = AnimationEnabled();
    m_autoWizard = static_cast<int32_t>(ReadSetting(setting::kAutoWizard));
    m_filmForRaw = static_cast<int32_t>(ReadSetting(setting::kFilmForRaw));
    m_exchange.clear();
    AddDataExchange(kSettingsAnimationBox, &m_animation, kDdxUnsigned);
    AddDataExchange(kSettingsWizardBox, &m_autoWizard, kDdxUnsigned);
    AddDataExchange(kSettingsRawFilmBox, &m_filmForRaw, kDdxUnsigned);
    UpdateData(0);
    return CDialogSprite::OnInitDialog();
}

int32_t CSettingsDlg::OnOK()
{
    // The base class goes first: if it refuses, nothing is applied or stored.
    if (!CDialogSprite::OnOK()) return 0;
    SetAnimationEnabled(m_animation);
    WriteSetting(setting::kAutoWizard, static_cast<uint32_t>(m_autoWizard));
    WriteSetting(setting::kAnimation, static_cast<uint32_t>(m_animation));
    WriteSetting(setting::kFilmForRaw, static_cast<uint32_t>(m_filmForRaw));
    return 1;
}

int32_t ShowSettingsDialog()
{
    CSettingsDlg dialog;
    if (!dialog.CreateFromTemplate(kSettingsLayout)) return 0;
    return dialog.DoModal();
}
