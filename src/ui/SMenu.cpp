/*
 * Shows a popup menu in a sprite as tall as the window, of which just a box beside the anchor
 * point is painted, and turns a choice into a command message to the owner. ShowMenu prepares the
 * item images and places the sprite, OnShow resets the state and starts the opening animation, and
 * Draw runs the fades and then paints the resting menu. A choice starts a closing fade, whose end
 * is posted back to the menu as kSmMenuFadeDone; OnMessage then delivers the command and closes.
 * CloseNow frees the items, so they must be added again before another showing, while Hide keeps
 * them.
 */
#include "ui/SMenu.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "core/StringEllipsis.h"
#include "ui/DrawKit.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

// Shared by all menus and read on every fade step, so switching it off also ends a fade that is
// already running.
std::atomic<bool> g_menuAnimations{true};
constexpr int32_t kMenuLayer = 160;
constexpr int32_t kMenuRowStep = 20;

void CopyField(char16_t* field, size_t size, const char16_t* text)
{
    CopyStringEllipsis(field, size, text != nullptr ? text : u"");
}

uint8_t Grey(int32_t column, int32_t iconColumn)
{
    // Shades the icon column: with a column of 20 the grey falls from 235 at the left edge to 216
    // at column 19, then returns to 235 for the text area.
    return static_cast<uint8_t>(column < iconColumn ? std::max(0, 235 - column) : 235);
}

// The check mark is drawn as a mask in one colour: its coverage is its alpha.
void PaintIconMask(ImageBGRA8& dst, const ImageBGRA8& icon, int32_t x, int32_t y, uint32_t colour,
                   int32_t cl, int32_t ct, int32_t cr, int32_t cb)
{
    ScopedImage<ImageBGRA8> mask;
    if (!CreateImageBGRA8(*mask, icon.width, icon.height)) return;
    for (int64_t i = 0; i < icon.pixelCount; ++i) {
        const uint8_t a = icon.Pixels()[i].a;
        mask->Pixels()[i] = Pixel8{a, a, a, a};
    }
    DrawTextMask(dst, *mask, x, y, colour, cl, ct, cr, cb);
}

}  // namespace

void SetMenuAnimationEnabled(bool on)
{
    g_menuAnimations = on;
}

SpriteMenuItem::~SpriteMenuItem()
{
    FreeImageBuffer(icon);
    FreeImageBuffer(captionImage);
    FreeImageBuffer(acceleratorImage);
}

void InitMenuItem(SpriteMenuItem& item, const char16_t* key, int32_t command,
                  const char16_t* caption, const char16_t* iconFile, const ImageBGRA8* iconSource,
                  const char16_t* accelerator, CSMenu* submenu)
{
    CopyField(item.key, 32, key);
    CopyField(item.caption, 64, caption);
    CopyField(item.accelerator, 10, accelerator);
    // An image passed in memory wins over a file: the file name is left empty, so Build has
    // nothing to load.
    CopyField(item.iconFile, 32, iconSource != nullptr ? nullptr : iconFile);
    item.iconSource = iconSource;
    item.command = command;
    item.enabled = 1;
    item.checked = 0;
    item.submenu = submenu;
    // An item with neither key nor command is a separator whatever its caption says, and gets the
    // half-height row.
    const bool separator = item.key[0] == 0 && command == 0;
    item.separator = separator ? 1 : 0;
    item.rowHeight = separator ? 10 : 20;
}

CSMenu::CSMenu()
{
    m_inputFlags = 0x1B;
    m_enabled = 1;
    m_focusedChild = -1;
}

CSMenu::~CSMenu()
{
    ReleaseItems();
}

void CSMenu::ReleaseItems()
{
    for (auto& item : m_items) {
        // Submenus are not owned, so their items are emptied but the menu objects stay. The test
        // against this stops endless recursion when a menu is its own submenu.
        if (item->submenu != nullptr && item->submenu != this) item->submenu->ReleaseItems();
    }
    m_items.clear();
    m_animationState = 0;
}

void CSMenu::Release(int32_t flag)
{
    {
        platform::CSingleLock guard(m_lock);
        ReleaseItems();
    }
    // With flag 0 just the items go and the sprite itself stays usable.
    if (flag) CPopupSprite::Release(flag);
}

void CSMenu::AddItem(const char16_t* key, int32_t command, const char16_t* caption,
                     const ImageBGRA8* iconSource)
{
    AddItemEx(key, command, caption, nullptr, nullptr, nullptr);
    // AddItemEx may have dropped the item as a duplicate, so the last item's command is checked
    // before it gets the icon. The pointer is kept and not copied until Build, so the image must
    // live until the menu is shown.
    if (iconSource != nullptr && !m_items.empty() && m_items.back()->command == command &&
        command != 0) {
        m_items.back()->iconSource = iconSource;
    }
}

void CSMenu::AddItemEx(const char16_t* key, int32_t command, const char16_t* caption,
                       const char16_t* iconFile, const char16_t* accelerator, CSMenu* submenu)
{
    const bool separator = (key == nullptr || key[0] == 0) && command == 0;
    // A match on either the key or a nonzero command makes a duplicate, which is dropped silently
    // without linking its submenu. Separators may repeat.
    if (!separator && FindItem(key, command) != -1) return;
    auto item = std::make_unique<SpriteMenuItem>();
    InitMenuItem(*item, key, command, caption, iconFile, nullptr, accelerator, submenu);
    // The back link lets mouse input, mnemonics and closing travel from a submenu to its parent.
    if (submenu != nullptr) submenu->m_parentMenu = this;
    m_items.push_back(std::move(item));
}

int32_t CSMenu::FindItem(const char16_t* key, int32_t command) const
{
    // The first item that matches by key or by command wins. An empty key and command 0 match
    // nothing, so separators are not found.
    const std::u16string_view k = key != nullptr ? std::u16string_view(key) : std::u16string_view();
    for (size_t i = 0; i < m_items.size(); ++i) {
        const SpriteMenuItem& it = *m_items[i];
        if (!k.empty() && k == std::u16string_view(it.key)) return static_cast<int32_t>(i);
        if (command != 0 && it.command == command) return static_cast<int32_t>(i);
    }
    return -1;
}

void CSMenu::EnableItem(int32_t command, int32_t on)
{
    for (auto& it : m_items) {
        // Stopping at the first match is enough, since AddItemEx keeps nonzero commands unique
        // within a menu. Submenus are not searched.
        if (it->command == command) {
            it->enabled = on ? 1 : 0;
            return;
        }
    }
}

void CSMenu::CheckItem(int32_t command, int32_t on)
{
    for (auto& it : m_items) {
        if (it->command == command) {
            it->checked = on ? 1 : 0;
            return;
        }
    }
}

int32_t CSMenu::Build()
{
    UIResources& res = GetUIResources();
    m_contentWidth = 0;
    // The 2 covers the one-pixel frame lines above and below the rows.
    m_contentHeight = 2;
    m_iconColumn = 20;
    int32_t widest = 0;
    for (auto& p : m_items) {
        SpriteMenuItem& it = *p;
        int cut = 0;
        // Caption images last as long as their item, so showing the same items again renders just
        // what is missing. A failure here or below stops the menu from being shown.
        if (it.caption[0] != 0 && !it.captionImage.HasPixels() &&
            !RenderText(res.kit, it.caption, it.captionImage, nullptr, 0, 0, cut)) {
            return 0;
        }
        if (it.iconFile[0] != 0 && !it.icon.HasPixels()) {
            // The skin's own icon is preferred, with the basic folder as the fallback.
            if (!LoadSkinImage(it.icon, GetSkinPath(it.iconFile)) &&
                !LoadSkinImage(it.icon, GetBasicPath(it.iconFile))) {
                return 0;
            }
        }
        // Copied again on each showing, so a changed source image is picked up.
        if (it.iconSource != nullptr && !CopyImageBGRA8(it.icon, it.iconSource)) return 0;
        if (it.submenu != nullptr) {
            if (res.kit.controlIcons.Count() <= ControlIcon::kSubmenuArrow ||
                !CopyImageBGRA8(it.acceleratorImage, &res.kit.controlIcons[ControlIcon::kSubmenuArrow])) {
                return 0;
            }
        } else if (it.accelerator[0] != 0 && !it.acceleratorImage.HasPixels() &&
                   !RenderText(res.kit, it.accelerator, it.acceleratorImage, nullptr, 0, 0, cut)) {
            return 0;
        }
        // A caption 80 wide with an accelerator 30 wide needs 80 + 13 + 30 + 50 = 173. If that is
        // the widest row and the icon column is 20, the menu becomes 173 + 5 + 20 = 198 wide.
        int32_t row = it.captionImage.HasPixels() ? it.captionImage.width + 13 : 5;
        if (it.acceleratorImage.HasPixels()) row += it.acceleratorImage.width + 50;
        // An icon 16 wide leaves the column at 20, while one 24 wide makes it 32.
        if (it.icon.HasPixels() && m_iconColumn < it.icon.width) m_iconColumn = it.icon.width + 8;
        widest = std::max(widest, row);
        m_contentHeight += it.rowHeight;
    }
    m_contentWidth = widest + 5 + m_iconColumn;
    return 1;
}

int32_t CSMenu::ShowMenu(CRenderWindow* window, bool down, bool right, CMessageSprite* owner,
                         int32_t x, int32_t y)
{
    if (window == nullptr) return 0;
    m_owner = owner;
    if (!Build()) return 0;
    window->HideTip();
    const int32_t W = window->LogicalWidth(), H = window->LogicalHeight();
    // Flips to the other side of the anchor when the wanted side is too short: with a window 600
    // high, y 500 and 200 of content, a downward menu opens upward. It flips once at most; if
    // neither side fits, OnShow shortens the box and scrolls.
    if (down && H - y < m_contentHeight) down = false;
    else if (!down && y < m_contentHeight) down = true;
    if (!right) {
        // Opening leftwards puts the menu's right edge at x, unless that would push it past the
        // window's left edge.
        x = x < m_contentWidth ? x : x - m_contentWidth;
    } else if (W - x < m_contentWidth) {
        x -= m_contentWidth;
    }
    m_upward = down ? 0 : 1;
    m_anchorY = y;
    // The sprite is created on the first showing and merely moved later. Its top is 0 and it spans
    // the window's height, so the anchor needs no conversion and the rows have room to slide.
    if (m_window == nullptr) {
        if (!Create(window, nullptr, 0, x, 0, x + m_contentWidth, H, kMenuLayer)) return 0;
    } else {
        SetRect(x, 0, m_contentWidth, H);
    }
    window->ShowPopup(this);
    return 1;
}

int32_t CSMenu::OnCreate()
{
    if (!m_scrollBar.Create(m_window, this, 1, 0, 0, 17, 100, 2)) return 0;
    AddChild(&m_scrollBar);
    m_scrollBar.Show(0);
    return 1;
}

void CSMenu::OnShow()
{
    CPopupSprite::OnShow();
    platform::CSingleLock guard(m_lock);
    m_opacity = 64;
    m_inputFlags |= kSpriteTakesInput;
    // A bar at -100 and 20 high lies wholly above the surface, so none is seen until an item
    // becomes hot.
    m_barY = m_barTargetY = -100;
    m_barHeight = m_barTargetHeight = 20;
    m_animationState = 1;
    m_enabled = 1;
    m_chosen = -1;
    // No item is hot on a new showing: the last showing's would take the
    // first hover (and its submenu would never open again).
    m_hot = -1;
    m_openSubmenu = nullptr;
    m_openSubmenuItem = -1;
    m_boxLeft = 0;
    m_boxRight = Width();
    if (!m_upward) {
        m_boxTop = m_anchorY;
        m_boxBottom = std::min(m_anchorY + m_contentHeight + 2, Height() - 20);
        m_scrollOffset = 0;
    } else {
        m_boxBottom = m_anchorY;
        m_boxTop = m_anchorY - m_contentHeight;
        m_scrollOffset = 0;
        // The rows nearest the anchor stay in view. With the anchor at 300 and 400 of content the
        // top would be -100; the box starts at 20 instead and the offset is 120, which is exactly
        // the end of the scroll range.
        if (m_boxTop < 20) {
            m_boxTop = 20;
            m_scrollOffset = 20 - (m_anchorY - m_contentHeight);
        }
    }
    m_scrollBar.SetRect(m_boxRight - m_boxLeft - 18, m_boxTop + 1, 17, m_boxBottom - m_boxTop - 2);
    UpdateScroll();
    const int32_t k = m_items.size() <= 10 ? 4 : 2;
    // Needs the resting y that UpdateScroll has just set. Rows start spread out from the anchor
    // and glide in: in a menu of up to ten items, a row that rests 50 below the anchor starts 200
    // below it.
    for (auto& it : m_items) it->slideY = m_anchorY + k * (it->y - m_anchorY);
    MarkDirty();
}

bool CSMenu::IsShown()
{
    // The fade runs on the render thread.
    platform::CSingleLock guard(m_lock);
    return m_visible != 0 && m_enabled != 0 && m_animationState == 0 && TakesInput() && m_window != nullptr &&
           m_window->TopPopup() == this;
}

void CSMenu::UpdateScroll()
{
    const int32_t boxHeight = m_boxBottom - m_boxTop;
    m_scrollBar.Show(boxHeight < m_contentHeight ? 1 : 0);
    m_scrollBar.m_minimum = 0;
    m_scrollBar.m_maximum = m_contentHeight;
    m_scrollBar.m_page = boxHeight;
    m_scrollBar.m_position = m_scrollOffset;
    m_scrollBar.MarkDirty();
    // Drawing and hit tests both read the y set here, so a changed offset or box counts only after
    // this call. With the box at 20 and an offset of 40 the first row lies at -19, hidden above
    // the box.
    int32_t top = m_boxTop + 1 - m_scrollOffset;
    for (auto& it : m_items) {
        it->y = top;
        top += it->rowHeight;
    }
}

void CSMenu::DrawItem(SpriteMenuItem& it, int32_t top, bool background, int32_t alpha, bool clipped)
{
    const int32_t w = m_surface.width, h = m_surface.height;
    // The fade draws rows at their sliding positions, so each brings its own background. For the
    // resting menu Draw has already painted the box, and rows wholly outside it are skipped.
    if (background) {
        // Alpha 255 gives 239, close to the resting menu's 240, and 64 gives 60.
        const uint8_t a = static_cast<uint8_t>((alpha * 240) >> 8);
        for (int32_t y = std::max(0, top); y < std::min(h, top + it.rowHeight); ++y) {
            Pixel8* row = m_surface.Row(y);
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t g = Grey(x, m_iconColumn);
                row[x] = Pixel8{g, g, g, a};
            }
        }
    } else if (top + it.rowHeight <= m_boxTop || top >= m_boxBottom) {
        return;
    }
    int32_t cl = 0, ct = 0, cr = w, cb = h;
    if (clipped) {
        // Keeps partly scrolled rows off the one-pixel frame.
        cl = m_boxLeft + 1;
        ct = m_boxTop + 1;
        cr = m_boxRight - 1;
        cb = m_boxBottom - 1;
    }
    const uint32_t textColour = it.enabled ? 0x404040 : 0x969696;
    const ImageList& icons = GetUIResources().kit.controlIcons;
    // A checked item shows the mark in place of its icon.
    if (it.checked && icons.Count() > ControlIcon::kMenuCheck) {
        const ImageBGRA8& mark = icons[ControlIcon::kMenuCheck];
        PaintIconMask(m_surface, mark, ((m_iconColumn - mark.width - 2) >> 1) + 2,
                      top + ((it.rowHeight - mark.height) >> 1), it.enabled ? 0x000000 : 0xC0C0C0,
                      cl, ct, cr, cb);
    } else if (it.icon.HasPixels()) {
        AlphaBlendImage(m_surface, it.icon, ((m_iconColumn - it.icon.width - 2) >> 1) + 2,
                        top + ((it.rowHeight - it.icon.height) >> 1), false,
                        it.enabled ? 256 * alpha / 255 : 64, cl, ct, cr, cb);
    }
    if (it.captionImage.HasPixels()) {
        DrawTextMask(m_surface, it.captionImage, m_iconColumn + 8,
                     top + (it.rowHeight - it.captionImage.height) / 2, textColour, cl, ct, cr, cb);
    }
    if (it.acceleratorImage.HasPixels()) {
        const int32_t x = w - it.acceleratorImage.width - 4;
        const int32_t y = top + (it.rowHeight - it.acceleratorImage.height) / 2;
        if (it.submenu != nullptr) AlphaBlendImage(m_surface, it.acceleratorImage, x, y, false, 256, cl, ct, cr, cb);
        else DrawTextMask(m_surface, it.acceleratorImage, x, y, textColour, cl, ct, cr, cb);
    }
    if (it.separator) {
        const int32_t y = top + it.rowHeight / 2;
        if (y >= std::max(0, ct) && y < std::min(h, cb)) {
            Pixel8* row = m_surface.Row(y);
            for (int32_t i = 0; i < w; ++i) {
                // Scales the column to a range of 272, so the line's margins and shading follow
                // the menu's width. In a menu 200 wide the line covers columns 7 to 193, its grey
                // rising from 149 to 233.
                const int32_t t = i * 272 / w;
                if (t >= 9 && t <= 262) {
                    const uint8_t g = static_cast<uint8_t>((t * 85 + 37570) >> 8);
                    row[i] = Pixel8{g, g, g, 240};
                }
            }
        }
    }
}

void CSMenu::FinishFade()
{
    // The states are 0 at rest, 1 opening, 2 closing after a choice and 3 closing without one. The
    // end of a closing fade is posted, not handled here, because closing frees the items this
    // drawing pass works on.
    const int32_t state = m_animationState;
    if (state == 2 || state == 3) {
        m_opacity = 0;
        PostSpriteMessage(this, kSmMenuFadeDone, state == 2 ? 1 : 0, 0, this);
    } else {
        m_opacity = 255;
    }
    m_animationState = 0;
    MarkDirty();
}

void CSMenu::FadeStep()
{
    const int32_t state = m_animationState;
    if (!g_menuAnimations || (state == 1 && m_opacity == 255) || (state != 1 && m_opacity == 0)) {
        FinishFade();
        return;
    }
    if (!m_surface.HasPixels()) return;
    std::fill(m_surface.Pixels(), m_surface.Pixels() + m_surface.pixelCount, Pixel8{0, 0, 0, 0});
    for (size_t i = 0; i < m_items.size(); ++i) {
        SpriteMenuItem& it = *m_items[i];
        // Covers two thirds of the remaining way each frame: from 200 to 50 the row passes 100,
        // 66, 55 and 51. It may stop up to 3 pixels short, as the resting menu is drawn from y
        // itself.
        if (std::abs(it.slideY - it.y) > 3) it.slideY = (it.slideY + 2 * it.y) / 3;
        if (it.slideY + it.rowHeight <= 0 || it.slideY >= m_surface.height) continue;
        // While a choice fades out, the chosen row keeps its strength and the others go faint at
        // once.
        const int32_t alpha = state == 2 && static_cast<int32_t>(i) != m_chosen ? 64 : 255;
        DrawItem(it, it.slideY, true, alpha, false);
    }
    // A single row does not fade, it jumps to the end value. Otherwise opening runs 64, 159, 207,
    // 231, 255 and closing from 255 runs 191, 127, 63, 0; the next call then finishes the fade.
    if (m_items.size() == 1) {
        m_opacity = state == 1 ? 255 : 0;
    } else if (state == 1) {
        m_opacity = (m_opacity + 255) / 2;
        if (m_opacity > 239) m_opacity = 255;
    } else {
        m_opacity -= 64;
        if (m_opacity < 15) m_opacity = 0;
    }
    Invalidate(0, 0, 0, 0, 1);
}

int32_t CSMenu::Draw(uint32_t)
{
    if (m_animationState != 0) {
        FadeStep();
        // When the opening fade has just finished, the resting menu is painted in this same call,
        // so no frame is lost between the two.
        if (m_animationState != 0) return 1;
    }
    if (!m_visible || !m_surface.HasPixels()) return 0;
    m_barY = (m_barY + 2 * m_barTargetY) / 3;
    m_barHeight = (m_barHeight + 2 * m_barTargetHeight) / 3;
    if (m_barY != m_barTargetY || m_barHeight != m_barTargetHeight) MarkDirty();
    if (!m_dirty) return 0;
    const int32_t w = m_surface.width, h = m_surface.height;
    for (int32_t y = 0; y < h; ++y) {
        Pixel8* row = m_surface.Row(y);
        // The sprite covers the window's full height, so what lies above and below the box must be
        // cleared to transparent.
        const bool inside = y >= m_boxTop && y < m_boxBottom;
        for (int32_t x = 0; x < w; ++x) {
            if (!inside) {
                row[x] = Pixel8{0, 0, 0, 0};
                continue;
            }
            const bool edge = y == m_boxTop || y == m_boxBottom - 1 || x == m_boxLeft || x == m_boxRight - 1;
            const uint8_t g = Grey(x, m_iconColumn);
            row[x] = Pixel8{g, g, g, static_cast<uint8_t>(edge ? 255 : 240)};
        }
    }
    for (auto& it : m_items) DrawItem(*it, it->y, false, 255, true);
    for (int32_t y = std::max(0, m_barY); y < std::min(h, m_barY + m_barHeight); ++y) {
        Pixel8* row = m_surface.Row(y);
        for (int32_t x = 1; x <= w - 2; ++x) {
            // The bar darkens what is already painted, text included, and weakens to the right: in
            // a menu 200 wide it takes off 64 at column 1 and 15 at column 198. The alpha is left
            // alone.
            const int32_t d = 64 - (50 * x / w);
            row[x].b = static_cast<uint8_t>(std::max(0, row[x].b - d));
            row[x].g = static_cast<uint8_t>(std::max(0, row[x].g - d));
            row[x].r = static_cast<uint8_t>(std::max(0, row[x].r - d));
        }
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

bool CSMenu::InBox(int32_t x, int32_t y, int32_t grow) const
{
    return x >= m_boxLeft - grow && x < m_boxRight + grow && y >= m_boxTop - grow &&
           y < m_boxBottom + grow;
}

int32_t CSMenu::ItemAt(int32_t y) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        const SpriteMenuItem& it = *m_items[i];
        // Both bounds are exclusive, so a row's top pixel line belongs to no item and gives -1.
        if (y > it.y && y < it.y + it.rowHeight) return static_cast<int32_t>(i);
    }
    return -1;
}

bool CSMenu::Selectable(int32_t i) const
{
    return i >= 0 && i < static_cast<int32_t>(m_items.size()) && m_items[i]->enabled &&
           !m_items[i]->separator;
}

void CSMenu::Hide()
{
    // Open submenus are put away first. The items are kept, so SetHot can show the same submenu
    // again.
    if (m_openSubmenu != nullptr) {
        m_openSubmenu->Hide();
        m_openSubmenu = nullptr;
        m_openSubmenuItem = -1;
    }
    Show(0);
    if (m_window) m_window->ClosePopup(this);
}

void CSMenu::SetHot(int32_t index)
{
    // The hot item again: nothing to do, unless its submenu is not open.
    if (index == m_hot && (index < 0 || index >= static_cast<int32_t>(m_items.size()) ||
                           m_items[index]->submenu == nullptr || m_openSubmenu == m_items[index]->submenu)) {
        return;
    }
    m_hot = index;
    if (index < 0 || index >= static_cast<int32_t>(m_items.size())) {
        // Any index outside the list means that nothing is hot, and the bar is sent off the
        // surface.
        m_hot = -1;
        m_barTargetY = -100;
        m_barTargetHeight = 0;
        MarkDirty();
        return;
    }
    SpriteMenuItem& it = *m_items[index];
    if (it.submenu != nullptr) {
        // The previous submenu goes before the next one opens. The new one gets this menu's owner,
        // so a command chosen at any depth reaches the same sprite.
        if (m_openSubmenu != nullptr) m_openSubmenu->Hide();
        m_openSubmenu = nullptr;
        if (it.submenu->ShowMenu(m_window, true, true, m_owner, m_left + Width() + 1, m_top + it.y)) {
            m_openSubmenu = it.submenu;
            m_openSubmenuItem = index;
        }
    } else if (m_openSubmenu != nullptr && std::abs(index - m_openSubmenuItem) > 1) {
        m_openSubmenu->Hide();
        m_openSubmenu = nullptr;
        m_openSubmenuItem = -1;
    }
    if (it.enabled && !it.separator) {
        m_barTargetY = it.y;
        m_barTargetHeight = it.rowHeight;
    } else {
        // On a disabled item or a separator the bar shrinks to nothing at the middle of the row.
        m_barTargetY = it.y + it.rowHeight / 2;
        m_barTargetHeight = 0;
    }
    MarkDirty();
}

void CSMenu::Activate(int32_t index)
{
    if (!Selectable(index)) return;
    // An item with a submenu is not a command: it opens the submenu and the menu stays.
    if (m_items[index]->submenu != nullptr) {
        SetHot(index);
        return;
    }
    {
        platform::CSingleLock guard(m_lock);
        // The command is not sent yet; this only starts the closing fade, and Deliver uses
        // m_chosen when the fade has ended.
        m_animationState = 2;
        m_chosen = index;
        m_scrollBar.Show(0);
        for (size_t i = 0; i < m_items.size(); ++i) {
            // Spreads the rows away from the chosen one while they fade: with row 2 chosen, row 0
            // moves up by 16 and row 5 down by 24.
            m_items[i]->y += (static_cast<int32_t>(i) - index) * 8;
        }
    }
    if (m_window) m_window->ShowClickWave();
}

void CSMenu::CloseNow()
{
    platform::CSingleLock guard(m_lock);
    m_enabled = 0;
    m_animationState = 0;
    CSMenu* sub = m_openSubmenu;
    CSMenu* parent = m_parentMenu;
    m_openSubmenu = nullptr;
    m_openSubmenuItem = -1;
    // The whole chain closes, whichever menu starts it. This menu is hidden before it calls its
    // neighbours, and they are called only while visible, so parent and submenu do not call each
    // other endlessly. A menu that was already hidden leaves its parent open.
    const bool wasShown = m_visible != 0;
    Show(0);
    if (m_window) m_window->ClosePopup(this);
    ReleaseItems();
    if (m_surface.HasPixels()) {
        std::fill(m_surface.Pixels(), m_surface.Pixels() + m_surface.pixelCount, Pixel8{0, 0, 0, 0});
    }
    if (sub != nullptr && sub->m_visible) sub->CloseNow();
    if (wasShown && parent != nullptr && parent->m_visible) parent->CloseNow();
}

void CSMenu::Close(bool fade)
{
    if (!fade) {
        CloseNow();
        return;
    }
    // Without animations the next frame posts the close at once.
    platform::CSingleLock guard(m_lock);
    // Only the state changes here. The fade steps in Draw do the rest, and mouse moves are ignored
    // meanwhile.
    m_animationState = 3;
    m_scrollBar.Show(0);
}

void CSMenu::Deliver()
{
    // The command must be read before CloseNow, which empties the list that m_chosen points into.
    if (m_owner != nullptr && m_chosen >= 0 && m_chosen < static_cast<int32_t>(m_items.size())) {
        // The items go with the menu, so the record itself is not passed on.
        PostSpriteMessage(m_owner, kSmMenuCommand, m_items[m_chosen]->command, 0, this);
    }
    CloseNow();
}

int32_t CSMenu::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmMenuFadeDone:
        if (message.p1 == 1) Deliver();
        else CloseNow();
        return 1;
    case kSmScrollArrow1:
    case kSmScrollArrow2:
    case kSmScrollChanged: {
        // With 400 of content in a box of 280 the offset may run from 0 to 120; when everything
        // fits it stays 0. UpdateScroll hands the clamped value back to the scroll bar.
        const int32_t most = std::max(0, m_contentHeight - (m_boxBottom - m_boxTop));
        if (message.code == kSmScrollArrow1) m_scrollOffset -= kMenuRowStep;
        else if (message.code == kSmScrollArrow2) m_scrollOffset += kMenuRowStep;
        else m_scrollOffset = m_scrollBar.m_position;
        m_scrollOffset = std::clamp(m_scrollOffset, 0, most);
        UpdateScroll();
        // The hot row has moved with the scroll, so the bar is sent after it.
        if (m_hot >= 0) {
            m_barTargetY = m_items[m_hot]->y;
        }
        MarkDirty();
        return 1;
    }
    default:
        return CPopupSprite::OnMessage(message);
    }
}

void CSMenu::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    if (m_animationState != 0) return;
    if (m_scrollBar.m_visible && m_scrollBar.IsVisible() &&
        x >= m_scrollBar.m_left && x < m_scrollBar.m_right && y >= m_scrollBar.m_top &&
        y < m_scrollBar.m_bottom) {
        m_scrollBar.OnMouseMove(x - m_scrollBar.m_left, y - m_scrollBar.m_top, flags);
        return;
    }
    // A move outside the box goes to the parent, or down to the open submenu under the cursor,
    // with x and y converted through both sprites' corners: x -30 in a submenu at 400 is 170 in a
    // parent at 200. Only a menu without a parent closes here, and only after the cursor is more
    // than 20 pixels away.
    if (!InBox(x, y, m_closeOnLeave ? 20 : 0)) {
        if (m_parentMenu != nullptr) {
            m_parentMenu->OnMouseMove(x + m_left - m_parentMenu->m_left, y + m_top - m_parentMenu->m_top, flags);
        } else if (CSMenu* sub = m_openSubmenu;
                   sub != nullptr && sub->InBox(x + m_left - sub->m_left, y + m_top - sub->m_top, 0)) {
            sub->OnMouseMove(x + m_left - sub->m_left, y + m_top - sub->m_top, flags);
        } else if (m_closeOnLeave) {
            Close(true);
        }
        return;
    }
    const int32_t i = ItemAt(y);
    // Between rows the last hot item stays, so the bar does not flicker while the cursor crosses.
    if (i >= 0) SetHot(i);
    if (m_window) {
        const auto kind = Selectable(i) ? platform::CursorKind::Hand : platform::CursorKind::Arrow;
        m_window->Platform().SetCursor(static_cast<int32_t>(kind));
    }
}

void CSMenu::Reinject(platform::EventType type, int32_t x, int32_t y, uint32_t flags)
{
    // Handed back to the window before anything waiting, so the click reaches
    // what lies under the menu ahead of its own button release.
    const double scale = m_window->Scale();
    // Converts menu coordinates to the window's scaled pixels: at scale 1.5 a menu at 100 with x
    // 20 gives 180.
    const int32_t cx = static_cast<int32_t>((m_left + x) * scale);
    const int32_t cy = static_cast<int32_t>((m_top + y) * scale);
    platform::WindowEvent down;
    down.type = type;
    down.x = cx;
    down.y = cy;
    down.flags = flags;
    platform::WindowEvent move = down;
    move.type = platform::EventType::MouseMove;
    m_window->Platform().PushFront(move);  // taken in the order pushed
    m_window->Platform().PushFront(down);
    m_window->MarkAllDirty();
}

void CSMenu::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (m_scrollBar.m_visible && x >= m_scrollBar.m_left && x < m_scrollBar.m_right &&
        y >= m_scrollBar.m_top && y < m_scrollBar.m_bottom) {
        m_scrollBar.OnLButtonDown(x - m_scrollBar.m_left, y - m_scrollBar.m_top, flags);
        return;
    }
    // The submenu is asked before this menu's own box, so where the two overlap the submenu takes
    // the press.
    if (CSMenu* sub = m_openSubmenu;
        sub != nullptr && sub->m_visible && sub->InBox(x + m_left - sub->m_left, y + m_top - sub->m_top, 0)) {
        sub->OnLButtonDown(x + m_left - sub->m_left, y + m_top - sub->m_top, flags);
        return;
    }
    if (InBox(x, y, 0)) {
        // A press on a separator, a disabled item or a gap does nothing, and the menu stays open.
        Activate(ItemAt(y));
        return;
    }
    if (m_parentMenu != nullptr && m_parentMenu->m_visible) {
        m_parentMenu->OnLButtonDown(x + m_left - m_parentMenu->m_left, y + m_top - m_parentMenu->m_top, flags);
        return;
    }
    // The press missed the whole chain, so the menu closes and hands it on. The position is saved
    // and put back around CloseNow, so that Reinject works from where the menu stood.
    CRenderWindow* window = m_window;
    const int32_t left = m_left, top = m_top;
    CloseNow();
    if (window) {
        m_left = left;
        m_top = top;
        Reinject(platform::EventType::LButtonDown, x, y, flags);
    }
}

void CSMenu::OnRButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    // A right press inside the box, or during a fade, is swallowed; one outside is passed up the
    // chain, and the topmost menu closes and hands it on.
    if (m_animationState != 0 || InBox(x, y, 0)) return;
    if (m_parentMenu != nullptr && m_parentMenu->m_visible) {
        m_parentMenu->OnRButtonDown(x + m_left - m_parentMenu->m_left, y + m_top - m_parentMenu->m_top, flags);
        return;
    }
    CloseNow();
    if (m_window) Reinject(platform::EventType::RButtonDown, x, y, flags);
}

int32_t CSMenu::OnSetCursor(int32_t x, int32_t y)
{
    // The window asks after every move; the answer must match the move's.
    const bool hand = m_animationState == 0 && InBox(x, y, 0) && Selectable(ItemAt(y));
    if (m_window) {
        const auto kind = hand ? platform::CursorKind::Hand : platform::CursorKind::Arrow;
        m_window->Platform().SetCursor(static_cast<int32_t>(kind));
    }
    return 1;
}

void CSMenu::OnCaptureLost()
{
    // Losing the capture during a fade is ignored: closing now would free the items before a
    // chosen command had been delivered.
    if (m_animationState == 0) CloseNow();
}

bool CSMenu::Mnemonic(char16_t c)
{
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    // Tries this menu first and then its visible parents, comparing the first letter of each key
    // without regard to case. The first enabled match is activated in the menu that holds it.
    for (CSMenu* menu = this; menu != nullptr; menu = menu->m_parentMenu) {
        for (size_t i = 0; i < menu->m_items.size(); ++i) {
            const SpriteMenuItem& it = *menu->m_items[i];
            char16_t k = it.key[0];
            if (k >= u'a' && k <= u'z') k = static_cast<char16_t>(k - u'a' + u'A');
            if (k != 0 && k == c && it.enabled && !it.separator) {
                menu->Activate(static_cast<int32_t>(i));
                return true;
            }
        }
        if (!menu->m_parentMenu || !menu->m_parentMenu->m_visible) break;
    }
    return false;
}

void CSMenu::OnKeyDown(uint32_t key, uint32_t, uint32_t)
{
    const int32_t n = static_cast<int32_t>(m_items.size());
    // Both searches step over separators and disabled rows, and give -1 when none is left in that
    // direction, which makes SetHot clear the hot item.
    auto forward = [&](int32_t from) {
        for (int32_t i = from; i < n; ++i) {
            if (Selectable(i)) return i;
        }
        return -1;
    };
    auto backward = [&](int32_t from) {
        for (int32_t i = from; i >= 0; --i) {
            if (Selectable(i)) return i;
        }
        return -1;
    };
    switch (key) {
    // With nothing hot the index is -1, which Activate ignores.
    case 13: Activate(m_hot); return;
    case 27: Close(true); return;
    // Stepping down from the last row, or with nothing hot, starts again at the first row; key 38
    // mirrors this from the other end.
    case 40: SetHot(forward(m_hot < 0 || m_hot >= n - 1 ? 0 : m_hot + 1)); return;
    case 36: SetHot(forward(0)); return;
    case 38: SetHot(backward(m_hot <= 0 || m_hot >= n ? n - 1 : m_hot - 1)); return;
    case 35: SetHot(backward(n - 1)); return;
    default:
        if (key < 0x80) Mnemonic(static_cast<char16_t>(key));
        return;
    }
}
