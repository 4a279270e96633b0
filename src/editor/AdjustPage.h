// CSAdjustPage: the adjust strip, the 180-pixel column on the left of an
// edit page. A film-strip background with a column of large buttons that open
// the editor's menus: the main menu, masking, transform, exposure, colour and
// enhancement. The menus are filled when they open (Menus.h) and send their
// commands to the edit page.
//
// Buttons (panel item ids are the menus' EditMenuId; x 25 to 150):
//   normal page, Brevant edition: menu 0-40, transform 40-140, exposure,
//     colour, enhancement in 100-pixel rows, masking 440-540;
//   Korvel edition: menu, masking 40-140, then transform ... enhancement;
//   host hand-off page: exposure 0-100, colour, enhancement; nothing else.
//
// UI thread, except Draw (render thread, under the strip's sprite lock).
#pragma once

#include <array>
#include <cstdint>

#include "core/ImageList.h"
#include "core/PixelBuffers.h"
#include "ui/PanelSprite.h"
#include "ui/SMenu.h"
#include "ui/STabPage.h"

class CBVDoc;
class HistoryStore;

// What the strip needs of the page it sits on.
class IAdjustStripOwner {
public:
    virtual ~IAdjustStripOwner() = default;
    // The sprite the menus send their commands to (the edit page).
    virtual CMessageSprite* MenuOwner() = 0;
    virtual const CBVDoc* StripDocument() = 0;
    virtual const HistoryStore* StripHistory() = 0;
    // A page holding a host application's image shows fewer buttons.
    virtual bool IsHostHandOffPage() = 0;
    // Makes no tool current on the current edit page.
    virtual void SelectNoTool() = 0;
};

constexpr int32_t kAdjustMainMenuButton = 1001;
constexpr int32_t kAdjustButtonFrameWidth = 80;
constexpr size_t kAdjustSubmenus = 16;

class CSAdjustPage : public CSTabPage {
public:
    CSAdjustPage();
    ~CSAdjustPage() override;

    // Set before the strip is created.
    void SetOwner(IAdjustStripOwner* owner) { m_owner = owner; }
    void SetEditionFlag(int32_t flag) { m_editionFlag = flag; }

    // Loads film.png and the buttons, creates the panel, the menu and its 16
    // sub-menus: 1, or 0 when any of it fails (the edit page then fails too).
    int32_t OnCreate() override;
    int32_t AddButtons();
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    // 96 (a button clicked): no tool, then the button's menu at its top-right.
    int32_t OnMessage(const SpriteMessage& message) override;

    // Fills and shows the main menu at button 1001. 1 when shown.
    int32_t ShowMainMenu();
    // Fills the menu of a button and shows it at the button. 1 when shown.
    int32_t ShowButtonMenu(int32_t id);

    CPanelSprite& Panel() { return m_panel; }
    CSMenu& Menu() { return m_menu; }
    CSMenu& Submenu(size_t i) { return m_submenus[i]; }

private:
    int32_t ShowAtButton(int32_t id);

    CPanelSprite m_panel;
    ImageBGRA8 m_film{};
    ImageList m_buttonImages;
    ImageBGRA8 m_menuImage{};
    CSMenu m_menu;
    std::array<CSMenu, kAdjustSubmenus> m_submenus;
    IAdjustStripOwner* m_owner = nullptr;
    int32_t m_editionFlag = 0;
};
