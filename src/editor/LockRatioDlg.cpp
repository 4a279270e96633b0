#include "editor/LockRatioDlg.h"

#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

CLockRatioDlg::~CLockRatioDlg()
{
    m_presetMenu.Close(false);
    m_presetMenu.Release(0);
}

int32_t CLockRatioDlg::OnInitDialog()
{
    if (!LoadRatioPresets(m_presets)) return 0;
    AddDataExchange(kLockRatioCheckId, &m_lock, kDdxInt);
    AddDataExchange(kLockRatioWidthId, &m_ratioWidth, kDdxUnsigned);
    AddDataExchange(kLockRatioHeightId, &m_ratioHeight, kDdxUnsigned);
    UpdateData(0);
    EnableRatioEdits();
    return 1;
}

void CLockRatioDlg::EnableRatioEdits()
{
    for (int32_t id : {kLockRatioWidthId, kLockRatioHeightId}) {
        if (CDialogControl* edit = GetControl(id)) {
            edit->m_enabled = m_lock != 0 ? 1 : 0;
            edit->MarkDirty();
        }
    }
}

int32_t CLockRatioDlg::UpdateData(int32_t save)
{
    if (!CDialogSprite::UpdateData(save)) return 0;
    if (save && (m_ratioWidth == 0 || m_ratioHeight == 0)) {
        const std::u16string_view text = Text(u"Valuenotzero");
        if (messageBox) {
            messageBox(text, 0, kMessageBoxOk);
        } else {
            ShowMessageBox(text, 0, kMessageBoxOk);
        }
        return 0;
    }
    return 1;
}

int32_t CLockRatioDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked && message.p1 == kLockRatioPresetButtonId) {
        ShowPresetMenu();
    } else if (message.code == kSmMenuCommand) {
        const auto command = static_cast<int32_t>(message.p1);
        if (command == kLockRatioAddPreset) {
            AddPreset();
        } else if (command == kLockRatioRemovePreset) {
            RemovePreset();
        } else {
            ChoosePreset(command);
        }
    } else if (message.code == kSmCheckToggled && message.p1 == kLockRatioCheckId) {
        CDialogSprite::UpdateData(1);
        EnableRatioEdits();
    }
    return CDialogSprite::OnMessage(message);
}

void CLockRatioDlg::ChoosePreset(int32_t n)
{
    if (n < 1 || static_cast<size_t>(n) > m_presets.presets.size()) return;
    const LockRatioPreset* preset = GetRatioPreset(m_presets, static_cast<size_t>(n - 1));
    m_ratioWidth = preset->width;
    m_ratioHeight = preset->height;
    m_lock = 1;
    UpdateData(0);
    EnableRatioEdits();
}

void CLockRatioDlg::FillPresetMenu()
{
    m_presetMenu.Close(false);
    m_presetMenu.m_items.clear();
    SortRatioPresets(m_presets);
    for (size_t i = 0; i < m_presets.presets.size(); ++i) {
        const std::u16string name(RatioPresetName(m_presets.presets[i]));
        m_presetMenu.AddItem(u"", static_cast<int32_t>(i + 1), name.c_str(), nullptr);
    }
    if (!m_presets.presets.empty()) m_presetMenu.AddItem(u"", 0, nullptr, nullptr);
    m_presetMenu.AddItem(u"A", kLockRatioAddPreset, Text(u"dlgAdd to preset"), nullptr);
    m_presetMenu.AddItem(u"D", kLockRatioRemovePreset, Text(u"Remove current"), nullptr);
}

void CLockRatioDlg::ShowPresetMenu()
{
    FillPresetMenu();
    CDialogControl* button = GetControl(kLockRatioPresetButtonId);
    if (button == nullptr || m_window == nullptr) return;
    const SpritePoint corner = button->ClientToWindow({button->Width(), 0});
    m_presetMenu.ShowMenu(m_window, true, false, this, corner.x, corner.y);
}

void CLockRatioDlg::AddPreset()
{
    if (!UpdateData(1)) return;
    std::u16string name;
    const std::u16string_view title = Text(u"dlgPreset"), prompt = Text(u"Give a name");
    const int32_t answered = askName ? askName(title, prompt, name, kRatioPresetNameInput, -1, -1)
                                     : ShowStringInputDialog(title, prompt, name, kRatioPresetNameInput);
    if (answered != 1) return;
    if (name.size() > static_cast<size_t>(kRatioPresetNameInput)) name.resize(kRatioPresetNameInput);
    if (LockRatioPreset* same = FindRatioPreset(m_presets, name)) {
        same->width = m_ratioWidth;
        same->height = m_ratioHeight;
    } else {
        LockRatioPreset preset;
        SetRatioPresetName(preset, name);
        preset.width = m_ratioWidth;
        preset.height = m_ratioHeight;
        m_presets.presets.push_back(preset);
    }
    if (GetRatioPresetPath(m_presets)) SaveRatioPresets(m_presets);
}

void CLockRatioDlg::RemovePreset()
{
    if (!UpdateData(1) || m_presets.presets.empty()) return;
    auto& list = m_presets.presets;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->width == m_ratioWidth && it->height == m_ratioHeight) {
            list.erase(it);
            if (GetRatioPresetPath(m_presets)) SaveRatioPresets(m_presets);
            return;
        }
    }
}
