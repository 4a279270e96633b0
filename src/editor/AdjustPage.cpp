/*
 * Builds a column of picture buttons over a film background and turns each click into a popup
 * menu. OnCreate loads the pictures and makes the panel, then one menu and its sub-menus, which
 * every button reuses. A panel click comes back through OnMessage, which clears the current tool
 * and lets ShowMainMenu or ShowButtonMenu refill the shared menu from the owner's document and
 * history before ShowAtButton opens it. The owner and the edition flag must be set before
 * OnCreate, because AddButtons reads both to choose the buttons.
 */
#include "editor/AdjustPage.h"

#include "app/Menus.h"
#include "ui/DrawKit.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kPanelId = 1;
constexpr int32_t kMenuSpriteId = 100;
constexpr int32_t kButtonLeft = 25;
constexpr int32_t kButtonRight = 150;
constexpr int32_t kButtonHeight = 100;
constexpr int32_t kMenuButtonHeight = 40;

// Frames of adjust.png.
constexpr int32_t kFrameTransform = 0, kFrameExposure = 1, kFrameColor = 2, kFrameEnhancement = 3,
                  kFrameMasking = 4;

// A key without a translation is returned as its own text, so a caption is never null.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

CSAdjustPage::CSAdjustPage()
{
    // The panel hands its clicks only to a parent that takes input.
    m_inputFlags |= kSpriteTakesInput;
}

CSAdjustPage::~CSAdjustPage()
{
    // The menus are created with a null parent and never passed to AddChild, so they are released
    // by hand here and in Release.
    for (CSMenu& sub : m_submenus) sub.Release(0);
    m_menu.Release(0);
    m_buttonImages.Clear();
    FreeImageBuffer(m_menuImage);
    FreeImageBuffer(m_film);
}

int32_t CSAdjustPage::OnCreate()
{
    if (!LoadSkinImage(m_film, GetSkinPath(u"film.png"))) return 0;
    if (!m_panel.Create(m_window, this, kPanelId, 0, 0, Width(), Height(), 2)) return 0;
    m_panel.m_background = 0;
    m_panel.m_layoutMode = 2;
    if (!AddButtons()) return 0;
    AddChild(&m_panel);
    if (!m_menu.Create(m_window, nullptr, kMenuSpriteId, 0, 0, 100, 100, 201)) return 0;
    for (size_t i = 0; i < m_submenus.size(); ++i) {
        // Sub-menu ids follow the main menu's 100: index 0 gets 101 and index 15 gets 116.
        if (!m_submenus[i].Create(m_window, nullptr, kMenuSpriteId + 1 + static_cast<int32_t>(i), 0, 0, 100,
                                  100, 202)) {
            return 0;
        }
    }
    return 1;
}

int32_t CSAdjustPage::AddButtons()
{
    m_buttonImages.Clear();
    // The highest frame index used below is 4, so a picture that yields fewer than five frames is
    // refused before any frame is addressed.
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"adjust.png")), m_buttonImages,
                         kAdjustButtonFrameWidth) ||
        m_buttonImages.Count() <= kFrameMasking) {
        return 0;
    }
    const bool handOff = m_owner != nullptr && m_owner->IsHostHandOffPage();
    int32_t y = 0;
    // Places a button at y and moves y down by 100, so the order of the calls is the order on the
    // strip.
    auto add = [this, &y](int32_t id, const char16_t* caption, const char16_t* tip, int32_t frame) {
        const int32_t ok = m_panel.AddItem(id, kPanelPushButton, Text(caption), Text(tip),
                                           &m_buttonImages[frame], kButtonLeft, y, kButtonRight,
                                           y + kButtonHeight);
        y += kButtonHeight;
        return ok;
    };
    if (!handOff) {
        if (!LoadSkinImage(m_menuImage, GetSkinPath(u"menu.png"))) return 0;
        if (!m_panel.AddItem(kAdjustMainMenuButton, kPanelToggleButton, Text(u"menu"), nullptr, &m_menuImage,
                             kButtonLeft, 0, kButtonRight, kMenuButtonHeight)) {
            return 0;
        }
        m_panel.SetItemCheck(kAdjustMainMenuButton, 1);
        y = kMenuButtonHeight;
        // With edition flag 1 masking takes 40 to 140 and pushes the others down; otherwise it is
        // added last, at 440 to 540. The strip ends at 540 either way.
        if (m_editionFlag == 1 && !add(kMenuMasking, u"masking", u"maskingTip", kFrameMasking)) return 0;
        if (!add(kMenuTransform, u"transform", u"transform_tip", kFrameTransform)) return 0;
    }
    if (!add(kMenuExposure, u"exposure", u"exposure_tip", kFrameExposure) ||
        !add(kMenuColor, u"color", u"color_tip", kFrameColor) ||
        !add(kMenuEnhancement, u"enhancement", u"enhancement_tip", kFrameEnhancement)) {
        return 0;
    }
    if (!handOff && m_editionFlag != 1 && !add(kMenuMasking, u"masking", u"maskingTip", kFrameMasking)) {
        return 0;
    }
    return 1;
}

void CSAdjustPage::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CSTabPage::SetRect(left, top, width, height);
    // The panel has no window until OnCreate has made it, so an earlier call only sizes the page.
    // The panel stops 30 pixels above the page's bottom.
    if (m_panel.m_window != nullptr) m_panel.SetRect(0, 0, width, height - 30);
}

int32_t CSAdjustPage::Draw(uint32_t)
{
    if (!m_dirty || !m_surface.HasPixels()) return 0;
    if (!DrawNineGrid(m_surface, m_film, 80, 68)) return 0;
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

void CSAdjustPage::Release(int32_t flag)
{
    for (CSMenu& sub : m_submenus) sub.Release(0);
    m_menu.Release(0);
    CSTabPage::Release(flag);
}

int32_t CSAdjustPage::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmPanelClicked && message.sender == &m_panel) {
        // The tool is dropped before the menu opens, and stays dropped even when the menu cannot
        // be shown.
        if (m_owner != nullptr) m_owner->SelectNoTool();
        const auto id = static_cast<int32_t>(message.p1);
        if (id == kAdjustMainMenuButton) {
            ShowMainMenu();
        } else {
            ShowButtonMenu(id);
        }
    }
    return CSTabPage::OnMessage(message);
}

int32_t CSAdjustPage::ShowMainMenu()
{
    if (m_owner == nullptr) return 0;
    const MenuState state = MenuStateFor(m_owner->StripDocument(), m_owner->StripHistory(), m_editionFlag);
    // The pointers index m_submenus directly, so kMainMenuSubmenus must not exceed kAdjustSubmenus
    // (16).
    CSMenu* subs[kMainMenuSubmenus];
    for (size_t i = 0; i < kMainMenuSubmenus; ++i) subs[i] = &m_submenus[i];
    if (!FillEditorMainMenu(state, m_menu, subs)) return 0;
    return ShowAtButton(kAdjustMainMenuButton);
}

int32_t CSAdjustPage::ShowButtonMenu(int32_t id)
{
    if (m_owner == nullptr) return 0;
    const MenuState state = MenuStateFor(m_owner->StripDocument(), m_owner->StripHistory(), m_editionFlag);
    // These are the same first three sub-menus that the main menu fills, so their content is valid
    // only for the menu built last.
    CSMenu* subs[3] = {&m_submenus[0], &m_submenus[1], &m_submenus[2]};
    BuildMenuById(state, m_menu, id, subs);
    const int32_t shown = ShowAtButton(id);
    // Called whether or not the menu was shown; the result was saved first so that it can still be
    // returned.
    m_panel.OnCaptureLost();
    return shown;
}

// Fails when the button is not on the strip, as with the main menu button on a hand-off page. The
// corner is taken in panel coordinates, (150, 0) for the main menu button, and converted to window
// coordinates for the menu.
int32_t CSAdjustPage::ShowAtButton(int32_t id)
{
    const PanelItem* item = m_panel.GetItem(id);
    if (item == nullptr || m_window == nullptr || m_owner == nullptr) return 0;
    const SpritePoint corner = m_panel.ClientToWindow(SpritePoint{item->right, item->top});
    return m_menu.ShowMenu(m_window, true, true, m_owner->MenuOwner(), corner.x, corner.y);
}
