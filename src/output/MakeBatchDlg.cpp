/*
 * Shows a list of history steps, lets the user drop some, and stores the rest as a scheme file.
 * m_entries holds the steps, and FillRows rebuilds the list control from it so that row i stands
 * for entry i, which RemoveStep relies on. A save goes through SaveScheme, which checks the steps
 * and settles the path, and then WriteScheme, which checks again because it can be called by
 * itself.
 */
#include "output/MakeBatchDlg.h"

#include <filesystem>

#include "core/PresetFiles.h"
#include "output/SchemeFile.h"
#include "platform/Utf.h"
#include "platform/Window.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/STree.h"
#include "ui/UIResources.h"

namespace {

const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

std::u16string UserSchemeFolder()
{
    std::string maker, unused;
    if (!UserPresetFilePath("Schemes", maker, unused)) return {};
    if (!maker.empty() && maker.back() != '/') maker += '/';
    const std::string folder = maker + "Schemes/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_directories also returns false for a folder that already exists, so the error code
    // decides, not the return value.
    if (ec) return {};
    return platform::ToUtf16(folder);
}

int32_t CMakeBatchDlg::OnInitDialog()
{
    FillRows();
    return 1;
}

void CMakeBatchDlg::FillRows()
{
    auto* list = dynamic_cast<CFlatSimpleList*>(GetControl(kMakeBatchList));
    if (list == nullptr) return;
    list->ClearListItems();
    for (const HistoryEntry& entry : m_entries) {
        // The scan stops at 32 units, so a name that fills them without a closing zero is not read
        // further.
        size_t n = 0;
        while (n < 32 && entry.name[n] != 0) ++n;
        list->AddListItem(std::u16string_view(entry.name, n), nullptr);
    }
    // The old row number may now mean another step, so the selection is dropped and Remove stays
    // disabled until a new one is made.
    list->m_selected = -1;
    list->MarkDirty();
    RefreshRemove();
}

void CMakeBatchDlg::RefreshRemove()
{
    auto* list = dynamic_cast<CFlatSimpleList*>(GetControl(kMakeBatchList));
    if (CDialogControl* remove = GetControl(kMakeBatchRemove)) {
        // The last step cannot be removed: with one entry the button is off even when it is
        // selected.
        remove->m_enabled = list != nullptr && list->m_selected >= 0 && m_entries.size() > 1 ? 1 : 0;
        remove->MarkDirty();
    }
}

int32_t CMakeBatchDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked && message.p1 == kMakeBatchSave) SaveScheme();
    if (message.code == kSmButtonClicked && message.p1 == kMakeBatchRemove) RemoveStep();
    if (message.code == kSmSelectionChanged) RefreshRemove();
    return CDialogSprite::OnMessage(message);
}

void CMakeBatchDlg::RemoveStep()
{
    auto* list = dynamic_cast<CFlatSimpleList*>(GetControl(kMakeBatchList));
    if (list == nullptr || m_entries.size() < 2) return;
    const int32_t row = list->m_selected;
    if (row < 0 || row >= static_cast<int32_t>(m_entries.size())) return;
    m_entries.erase(m_entries.begin() + row);
    FillRows();
}

int32_t CMakeBatchDlg::WriteScheme(std::u16string_view path)
{
    for (const HistoryEntry& entry : m_entries) {
        if (entry.stepType == kStepTypeScheme) {
            ShowMessageBox(Text(u"SchemecannotcontainsScheme"), 3, kMessageBoxOk);
            return 0;
        }
    }
    if (!SaveAutomationScheme(std::u16string(path), SchemeStepsFromHistory(m_entries))) {
        ShowMessageBox(Text(u"cannotopensave"), 0, kMessageBoxOk);
        return 0;
    }
    return 1;
}

void CMakeBatchDlg::SaveScheme()
{
    for (const HistoryEntry& entry : m_entries) {
        if (entry.stepType == kStepTypeScheme) {
            ShowMessageBox(Text(u"SchemecannotcontainsScheme"), 3, kMessageBoxOk);
            return;
        }
    }
    // Without a scheme folder the proposal is just "*.bvscm".
    const std::u16string initial = UserSchemeFolder() + u"*.bvscm";
    std::u16string path;
    int32_t answered = 0;
    if (askPath) {
        answered = askPath(initial, path);
    } else if (m_window != nullptr) {
        answered = m_window->Platform().ChooseFile(m_title, initial, {u"*.bvscm"}, true, path);
    }
    // With neither askPath nor a window, answered is still 0 and nothing is saved.
    if (answered != 1 || path.empty()) return;
    // "warm" becomes "warm.bvscm"; "warm.txt" has an extension and stays as typed.
    if (std::filesystem::path(platform::ToUtf8(path)).extension().empty()) path += u".bvscm";
    WriteScheme(path);
}
