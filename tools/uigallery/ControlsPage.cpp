/*
 * Builds a page of single controls in fixed states, and shows or hides the things that float above
 * it: a message box, the window's busy indicator and a menu with a submenu. Build must run first,
 * since it places the controls and stores the kit and page that the other methods use. ShowPopups
 * and HidePopups can then be called in turn any number of times. Floating parts belong to the
 * window and not to the page, so their positions are converted from page to window coordinates.
 */
#include "ControlsPage.h"

#include "ui/EditSprite.h"
#include "ui/IconToolbar.h"
#include "ui/STree.h"
#include "ui/SButton.h"
#include "ui/SCheckBox.h"
#include "ui/SProgress.h"
#include "ui/SScrollBar.h"
#include "ui/SStaticText.h"
#include "ui/SliderSprite.h"

// The window was given a pointer to the member box, so the box must be taken off before it is
// destroyed. This needs the kit and its window to be still alive.
CControlsPage::~CControlsPage()
{
    if (m_kit != nullptr && m_boxReady) m_kit->window->RemoveSprite(&m_box);
}

int32_t CControlsPage::Build(GalleryKit& kit, CMessageSprite* page)
{
    // Only pointers are kept, so the kit and the page must outlive every later call.
    m_kit = &kit;
    m_page = page;
    kit.Button(page, 1, u"Normal", 20, 20, 110);
    CSButton* hover = kit.Button(page, 1, u"Hovered", 140, 20, 110);
    CSButton* pressed = kit.Button(page, 1, u"Pressed", 260, 20, 110);
    CSButton* toggled = kit.Button(page, 1, u"Toggled", 380, 20, 110);
    CSButton* disabled = kit.Button(page, 1, u"Disabled", 500, 20, 110);
    CSButton* arrow = kit.Button(page, 1, u"Choose", 20, 60, 130);
    CSButton* longCaption = kit.Button(page, 1, u"A caption far too long for its button", 160, 60, 150);
    // One check covers the buttons whose fields are written below; nothing is set until all of
    // them exist.
    if (!hover || !pressed || !toggled || !disabled || !arrow || !longCaption) return 0;
    hover->m_hovered = 1;
    hover->m_fadeStep = 6;
    pressed->m_hovered = 1;
    pressed->m_pressed = 1;
    toggled->m_toggleMode = 1;
    toggled->m_toggled = 1;
    toggled->m_fadeStep = 14;
    disabled->m_enabled = 0;
    arrow->m_arrow = 1;

    const char16_t* checks[] = {u"Unchecked", u"Checked", u"Disabled, checked"};
    for (int i = 0; i < 3; ++i) {
        // A row is 24 pixels high and the next starts 28 lower, so the third runs from 166 to 190.
        const SpriteRect r{20, 110 + i * 28, 220, 134 + i * 28};
        auto* c = kit.Place<CSCheckBox>(page, 10 + i, r.left, r.top, r.right, r.bottom);
        if (c == nullptr) return 0;
        c->SetText(checks[i], r);
        c->m_checked = i > 0 ? 1 : 0;
        c->m_enabled = i == 2 ? 0 : 1;
    }
    const char16_t* radios[] = {u"First choice", u"Second choice", u"Unavailable"};
    for (int i = 0; i < 3; ++i) {
        const SpriteRect r{240, 110 + i * 28, 440, 134 + i * 28};
        auto* c = kit.Place<CSRatioButton>(page, 20 + i, r.left, r.top, r.right, r.bottom);
        if (c == nullptr) return 0;
        c->SetText(radios[i], r);
        // One button of the three is checked, as a group would allow.
        c->m_checked = i == 1 ? 1 : 0;
        c->m_enabled = i == 2 ? 0 : 1;
    }
    kit.Label(page, u"A grey label that wraps onto a second line when it runs out of room.", 20, 205, 300, 245);
    // A label thinner than five pixels is a separator line.
    kit.Label(page, u"", 20, 255, 440, 257);

    auto* v = kit.Place<CSScrollBar>(page, 40, 460, 110, 477, 260);
    auto* h = kit.Place<CSScrollBar>(page, 41, 20, 270, 440, 287);
    if (v == nullptr || h == nullptr) return 0;
    v->m_maximum = 100;
    v->m_page = 25;
    v->m_position = 30;
    h->m_maximum = 100;
    h->m_page = 40;
    h->m_position = 10;
    h->m_heldArrow = 2;

    auto* edit = kit.Place<CEditSprite>(page, 60, 720, 20, 1000, 44);
    auto* disabledEdit = kit.Place<CEditSprite>(page, 61, 720, 52, 1000, 76);
    auto* slider = kit.Place<CSliderSprite>(page, 62, 720, 88, 1040, 108);
    if (edit == nullptr || disabledEdit == nullptr || slider == nullptr) return 0;
    edit->InitFromTemplate(u"Gr\u00fc\u00dfe, \u041f\u0440\u0438\u0432\u0435\u0442: an edit field");
    edit->MoveCaret(0, false, true);
    // From 0 to 6 covers the first word and its comma, six characters.
    edit->MoveCaret(6, true, true);
    disabledEdit->InitFromTemplate(u"Disabled edit");
    disabledEdit->m_enabled = 0;
    slider->SetSuffix(u"%");
    slider->SetValue(false, 55);

    // A Yes/No message box as it looks while open (not run: nothing waits for
    // an answer), on the window above the page.
    if (m_box.Setup(u"Save the changes to Lake.jpg before closing?", 1, kMessageBoxYesNo) && m_box.OnInitDialog()) {
        int32_t x = 0, y = 0;
        page->OriginInWindow(x, y);
        // The box is a top-level sprite, so it needs window coordinates: with the page's origin at
        // (0, 40) it lands at (720, 165).
        m_box.SetRect(x + 720, y + 125, m_box.Width(), m_box.Height());
        m_box.m_opacity = 255;
        // Stays hidden until ShowPopups, as the page itself may not be showing yet.
        m_box.Show(0);
        kit.window->AddTopLevelSprite(&m_box);
        // Set only once the box is on the window; showing, hiding and removing it all depend on
        // this flag. If the setup fails, the page is built without the box.
        m_boxReady = true;
    }

    // An icon toolbar (a gap before the third button, the last a toggle)
    // and a flat list, the list box of dialogs.
    kit.Label(page, u"Icon toolbar", 20, 310, 300, 328);
    // Keep takes over the toolbar and hands back a plain pointer for the calls below.
    auto* bar = kit.Keep(std::make_unique<CSToolBar>());
    // The cells the picture view uses: zoom in, zoom out, real size, best fit.
    const int cells[] = {0, 1, 3, 4};
    const char16_t* tips[] = {u"Zoom in", u"Zoom out", u"Actual size", u"Best fit (a toggle)"};
    // Tips and cells are matched by index, and the last argument puts the gap before the third
    // button.
    for (int i = 0; i < 4; ++i) bar->AddToolItem(tips[i], cells[i], i == 2 ? 1 : 0);
    // Index 3 exists only after the loop has added all four buttons.
    bar->m_items[3].toggle = 1;
    if (!bar->Create(page, 20, 332, 200, 30)) return 0;
    page->AddChild(bar);
    // The width of 200 given to Create is provisional; here the bar takes the width it reports for
    // itself.
    bar->SetRect(20, 332, bar->GetWidth(), 30);

    kit.Label(page, u"Flat list", 20, 380, 300, 398);
    auto* flat = kit.Place<CFlatSimpleList>(page, 63, 20, 402, 300, 562);
    if (flat == nullptr) return 0;
    // The box from Place as width and height: 300 - 20 = 280 and 562 - 402 = 160.
    flat->SetRect(20, 402, 280, 160);
    const char16_t* rows[] = {u"Normal blend", u"Multiply", u"Screen", u"Overlay", u"Soft light",
                              u"Hard light", u"Difference", u"Colour dodge", u"Colour burn"};
    for (const char16_t* row : rows) flat->AddListItem(row, nullptr);
    flat->SelectRow(2, 1, 0);

    kit.Label(page, u"Busy indicator (the window's own, shown with this page)", 720, 380, 1100, 398);

    // Must be off before ShowPopups opens the menu, so that it appears at once in its final state.
    SetMenuAnimationEnabled(false);
    return 1;
}

// Does nothing before Build. Calling it again while the menu is open refreshes the box and the
// indicator but keeps that menu.
void CControlsPage::ShowPopups()
{
    if (m_page == nullptr) return;
    if (m_boxReady) m_box.Show(1);
    int32_t px = 0, py = 0;
    // The origin is asked for on each call, so the popups follow the page if it has moved since
    // the last showing.
    m_page->OriginInWindow(px, py);
    // Given as edges in window coordinates, a square of 120 pixels.
    m_kit->window->ShowProgress(px + 720, py + 410, px + 840, py + 530);
    if (CSProgress* busy = m_kit->window->BusyIndicator()) {
        // Hiding the indicator drops its label but not the percent it showed,
        // and the same percent again is ignored: step through another one.
        busy->SetPercent(0);
        busy->SetPercent(42);
    }
    if (m_menu && m_menu->m_visible) return;
    // A closed menu lets go of its items, so every showing builds a new one.
    auto submenu = std::make_unique<CSMenu>();
    auto menu = std::make_unique<CSMenu>();
    submenu->AddItem(u"J", 201, u"JPEG", nullptr);
    submenu->AddItem(u"P", 202, u"PNG", nullptr);
    menu->AddItemEx(u"O", 101, u"Open", nullptr, u"Ctrl+O", nullptr);
    menu->AddItemEx(u"S", 102, u"Save as", nullptr, nullptr, submenu.get());
    menu->AddItem(u"", 0, u"", nullptr);
    menu->AddItem(u"R", 103, u"Rotate", nullptr);
    menu->AddItem(u"D", 104, u"Disabled", nullptr);
    menu->EnableItem(104, 0);
    menu->CheckItem(103, 1);
    // If the menu cannot be shown, both local pointers free their menus here and m_menu keeps its
    // earlier value.
    if (!menu->ShowMenu(m_kit->window, true, true, m_page, px + 492, py + 110)) return;
    menu->SetHot(1);
    // m_menu only points; m_menus owns. Each showing adds two menus and none is dropped here, so
    // m_menu still points at a live object after its menu has closed, and m_visible can be read.
    m_menu = menu.get();
    m_menus.push_back(std::move(submenu));
    m_menus.push_back(std::move(menu));
}

// Hides the box but leaves it on the window for the next showing. The menu is closed only while
// visible, and m_menu is kept: its cleared m_visible is what makes ShowPopups build a new one.
void CControlsPage::HidePopups()
{
    if (m_kit == nullptr) return;
    if (m_boxReady) m_box.Show(0);
    m_kit->window->HideProgress();
    if (m_menu && m_menu->m_visible) m_menu->Close(false);
}
