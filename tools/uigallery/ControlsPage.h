// The gallery's first page: buttons in every state, check boxes, radio
// buttons, labels and a separator, scroll bars, edit fields, a slider, and
// while the page is shown an open menu with its submenu and a Yes/No message
// box.
#pragma once

#include <memory>
#include <vector>

#include "Gallery.h"
#include "ui/MessageBox.h"
#include "ui/SMenu.h"

class CControlsPage {
public:
    ~CControlsPage();
    // Places the controls on page (page coordinates). 1/0.
    int32_t Build(GalleryKit& kit, CMessageSprite* page);
    // The open menu and the message box belong to the window, not the page:
    // they come and go with the page.
    void ShowPopups();
    void HidePopups();

private:
    GalleryKit* m_kit = nullptr;
    CMessageSprite* m_page = nullptr;
    // Every menu shown so far (a menu and its submenu each time); the last
    // one shown is m_menu.
    std::vector<std::unique_ptr<CSMenu>> m_menus;
    CSMenu* m_menu = nullptr;
    CSMessageDlg m_box;
    bool m_boxReady = false;
};
