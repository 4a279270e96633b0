// CSMenu: the popup menu. The owner fills it with items, shows it with
// ShowMenu at a point; it fades and slides in, moves a highlight bar with the
// mouse or the keys, opens submenus to its right, scrolls when taller than
// the window and fades out before it posts the chosen command (message 11)
// to the owner.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"
#include "ui/SScrollBar.h"

class CSMenu;

struct SpriteMenuItem {
    char16_t key[32]{};
    char16_t caption[64]{};
    char16_t accelerator[10]{};
    char16_t iconFile[32]{};
    const ImageBGRA8* iconSource = nullptr;  // not owned
    int32_t command = 0;
    ImageBGRA8 icon{};
    ImageBGRA8 captionImage{};
    ImageBGRA8 acceleratorImage{};
    int32_t enabled = 1;
    int32_t checked = 0;
    int32_t separator = 0;
    int32_t rowHeight = 20;
    CSMenu* submenu = nullptr;  // not owned
    int32_t y = 0;
    int32_t slideY = 0;

    SpriteMenuItem() = default;
    ~SpriteMenuItem();
    SpriteMenuItem(const SpriteMenuItem&) = delete;
    SpriteMenuItem& operator=(const SpriteMenuItem&) = delete;
};

// Fills an item record: texts cut to their fields; no key and no command
// make a separator.
void InitMenuItem(SpriteMenuItem& item, const char16_t* key, int32_t command,
                  const char16_t* caption, const char16_t* iconFile, const ImageBGRA8* iconSource,
                  const char16_t* accelerator, CSMenu* submenu);

// Menu fades; off shows and closes menus at once.
void SetMenuAnimationEnabled(bool on);

class CSMenu : public CPopupSprite {
public:
    CSMenu();
    ~CSMenu() override;

    void AddItem(const char16_t* key, int32_t command, const char16_t* caption,
                 const ImageBGRA8* iconSource);
    void AddItemEx(const char16_t* key, int32_t command, const char16_t* caption,
                   const char16_t* iconFile, const char16_t* accelerator, CSMenu* submenu);
    int32_t FindItem(const char16_t* key, int32_t command) const;
    void EnableItem(int32_t command, int32_t on);
    void CheckItem(int32_t command, int32_t on);
    // Measures the items (texts rendered, icons loaded). 1 or 0.
    int32_t Build();
    // Shows the menu at (x, y) in window coordinates for owner. 1 or 0.
    int32_t ShowMenu(CRenderWindow* window, bool down, bool right, CMessageSprite* owner,
                     int32_t x, int32_t y);
    void SetHot(int32_t index);
    void Activate(int32_t index);
    void Close(bool fade);
    void UpdateScroll();

    int32_t OnCreate() override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnRButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    void OnCaptureLost() override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void OnShow() override;

    // Whether the menu is open, done fading in and takes clicks (UI thread).
    bool IsShown();

    size_t ItemCount() const { return m_items.size(); }
    const SpriteMenuItem& Item(size_t i) const { return *m_items[i]; }

    std::vector<std::unique_ptr<SpriteMenuItem>> m_items;
    CSMenu* m_openSubmenu = nullptr;
    int32_t m_openSubmenuItem = -1;
    int32_t m_iconColumn = 20;
    int32_t m_barTargetY = -100, m_barY = -100, m_barTargetHeight = 20, m_barHeight = 20;
    int32_t m_hot = -1;
    int32_t m_scrollOffset = 0;
    int32_t m_boxLeft = 0, m_boxTop = 0, m_boxRight = 0, m_boxBottom = 0;
    CSScrollBar m_scrollBar;
    int32_t m_chosen = -1;
    int32_t m_contentWidth = 0, m_contentHeight = 0;
    int32_t m_upward = 0;
    int32_t m_anchorY = 0;
    int32_t m_closeOnLeave = 0;
    CSMenu* m_parentMenu = nullptr;
    CMessageSprite* m_owner = nullptr;

private:
    bool InBox(int32_t x, int32_t y, int32_t grow) const;
    int32_t ItemAt(int32_t y) const;
    bool Selectable(int32_t i) const;
    void Hide();
    void CloseNow();
    void Deliver();
    void FadeStep();
    void FinishFade();
    void DrawItem(SpriteMenuItem& item, int32_t top, bool background, int32_t alpha, bool clipped);
    void ReleaseItems();
    bool Mnemonic(char16_t c);
    void Reinject(platform::EventType type, int32_t x, int32_t y, uint32_t flags);
};
