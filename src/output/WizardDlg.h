// CWizardDlg: the typical corrections of a photo as a page of picture tiles
// (layout 187). A tile either is a choice itself or shows, in its own place,
// the buttons of two to four corrections of its kind; choosing one closes the
// dialog with 1 and ChosenItem() names it (the edit view turns it into an
// editing command). The check box stores Editor\AutoWizard at once, also
// when the wizard is then cancelled.
//
// The panel area (control 1123) is a grid of 12 columns of Z = width / 12 and
// 8 rows of Y = height / 8 pixels; the tiles, their pictures (skin folder)
// and the buttons' icons (wizard.png, 50-pixel frames) are fixed tables.
#pragma once

#include <cstdint>

#include "core/ImageList.h"
#include "ui/DialogSprite.h"
#include "ui/PanelSprite.h"
#include "ui/Sprite.h"

constexpr int32_t kWizardLayout = 187;
constexpr int32_t kWizardPanelArea = 1123;
constexpr int32_t kWizardAfterOpenBox = 1011;
constexpr int32_t kWizardPanelId = 9990;
constexpr int32_t kWizardIconWidth = 50;
// The one choice that is not an editing command: the sharpen dialog in its
// local-contrast mode.
constexpr int32_t kWizardSharpenContrast = 32;

// The rectangle of a tile (10, 20, ... 90) or button (11, 12, ...) in panel
// pixels for a grid of columns z and rows y; false for an unknown id.
bool WizardItemRect(int32_t id, int32_t z, int32_t y, SpriteRect& rect);

class CWizardDlg : public CDialogSprite {
public:
    CWizardDlg() = default;
    ~CWizardDlg() override = default;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;

    // Shows the buttons of tile 10 x category and every other tile; 0 shows
    // every tile and no button.
    void ShowCategory(int32_t category);
    // The item chosen, -1 until a choice.
    int32_t ChosenItem() const { return m_chosen; }

    int32_t m_autoWizard = 1;  // exchanged with the check box as unsigned
    CMetroPanel m_panel;
    ImageList m_icons;
    // The tiles with buttons and their buttons, in building order.
    int32_t m_grouped[25]{};
    int32_t m_groupedCount = 0;

private:
    int32_t BuildItems(int32_t z, int32_t y);
    int32_t AddTile(int32_t id, const SpriteRect& rect);

    int32_t m_chosen = -1;
};

// Runs the wizard modally on the main window: its result (1 with item set to
// the chosen id, 2 cancelled, 0 when it could not open).
int32_t RunWizardDialog(int32_t& item);
