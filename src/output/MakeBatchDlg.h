// CMakeBatchDlg: the steps of the history that a scheme can replay (layout
// 181). The user may remove steps, save them as a .bvscm scheme in the
// per-user scheme folder, or go on to apply them to photos (result 1).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/HistoryEntry.h"
#include "ui/DialogSprite.h"

constexpr int32_t kMakeBatchLayout = 181;
constexpr int32_t kMakeBatchList = 1004;
constexpr int32_t kMakeBatchSave = 1082;
constexpr int32_t kMakeBatchRemove = 1172;
constexpr uint16_t kStepTypeScheme = 36;

// The per-user folder of schemes, made when missing; ends in '/'. Empty when
// it cannot be made.
std::u16string UserSchemeFolder();

class CMakeBatchDlg : public CDialogSprite {
public:
    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;

    void SaveScheme();
    void RemoveStep();
    // Writes the listed steps as a scheme file (through a temporary beside it
    // and a rename). 0 with "SchemecannotcontainsScheme" for a nested scheme
    // step, 0 with "cannotopensave" when the file cannot be written.
    int32_t WriteScheme(std::u16string_view path);

    std::vector<HistoryEntry> m_entries;  // filled by the creator, history order

    // Asks the scheme's file name (initial proposal); the platform chooser by default.
    std::function<int32_t(std::u16string_view initial, std::u16string& path)> askPath;

private:
    void FillRows();
    void RefreshRemove();
};
