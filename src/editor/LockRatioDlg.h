// CLockRatioDlg: the crop tool's ratio dialog (layout 139): the ratio lock,
// the width and height of the ratio, and a Preset button whose menu offers
// the saved presets (lockratio.set), "add to preset" and "remove current".
// The caller sets the three values before DoModal and reads them after OK;
// the dialog touches nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "editor/LayerPage.h"
#include "editor/RatioPresets.h"
#include "ui/DialogSprite.h"
#include "ui/SMenu.h"

constexpr int32_t kLockRatioLayout = 139;
constexpr int32_t kLockRatioCheckId = 1050;
constexpr int32_t kLockRatioWidthId = 1001;
constexpr int32_t kLockRatioHeightId = 1002;
constexpr int32_t kLockRatioPresetButtonId = 1052;
// Preset menu commands: 1..n the presets of the sorted list, then these.
constexpr int32_t kLockRatioAddPreset = 101;
constexpr int32_t kLockRatioRemovePreset = 102;

class CLockRatioDlg : public CDialogSprite {
public:
    ~CLockRatioDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    // The base exchange, then a zero width or height is refused with
    // "Valuenotzero" when saving.
    int32_t UpdateData(int32_t save) override;

    void EnableRatioEdits();
    void ShowPresetMenu();
    // Fills the preset menu from the (sorted) list.
    void FillPresetMenu();
    void AddPreset();
    void RemovePreset();
    // Menu command n (1-based) of the preset list.
    void ChoosePreset(int32_t n);

    int32_t m_lock = 0;
    int32_t m_ratioWidth = 1;   // unsigned numbers in the edits
    int32_t m_ratioHeight = 1;
    RatioPresetList m_presets;
    CSMenu m_presetMenu;

    // Asks for a preset name; ShowStringInputDialog by default.
    AskStringFn askName;
    // Tells the zero complaint; ShowMessageBox by default.
    std::function<int32_t(std::u16string_view, int32_t, int32_t)> messageBox;
};
