// CMessageSprite: the input side of a sprite (mouse, keyboard, focus,
// capture, cursor, posted messages, dropped files). The defaults forward
// every input to the input-taking child under the point, so the deepest such
// child receives it. CPopupSprite is the base of dialogs and menus shown on
// the window's popup stack.
#pragma once

#include <string>
#include <vector>

#include "ui/Sprite.h"
#include "ui/SpriteMessage.h"

// Added to mouse flags when the event reaches a sprite through the capture.
constexpr uint32_t kCaptureFlag = 0x40000000;

struct SpritePoint {
    int32_t x = 0;
    int32_t y = 0;
};

class CMessageSprite : public CAnimationSprite {
public:
    ~CMessageSprite() override;

    virtual void OnMouseWheel(int32_t x, int32_t y, int32_t delta);
    virtual void OnMouseMove(int32_t x, int32_t y, uint32_t flags);
    virtual void OnLButtonDown(int32_t x, int32_t y, uint32_t flags);
    virtual void OnLButtonUp(int32_t x, int32_t y, uint32_t flags);
    virtual void OnRButtonDown(int32_t x, int32_t y, uint32_t flags);
    virtual void OnRButtonUp(int32_t x, int32_t y, uint32_t flags);
    virtual void OnLButtonDblClk(int32_t x, int32_t y, uint32_t flags);
    virtual void OnChar(char16_t, uint32_t, uint32_t) {}
    virtual void OnKeyDown(uint32_t, uint32_t, uint32_t) {}
    virtual void OnKeyUp(uint32_t, uint32_t) {}
    // A synchronous question of a child to its parent; non-zero vetoes.
    virtual int32_t OnNotify(int32_t, intptr_t, intptr_t) { return 0; }
    virtual int32_t CanFocus() { return 0; }
    virtual int32_t WantsFocusFrame() { return CanFocus(); }
    virtual void OnCaptureLost() {}
    virtual int32_t OnSetCursor(int32_t x, int32_t y);
    // Code 20000 marks the sprite dirty and passes a fresh 20000 to each
    // input-taking child; every other code answers 0.
    virtual int32_t OnMessage(const SpriteMessage& message);
    virtual int32_t QueryDrop(int32_t x, int32_t y);
    virtual int32_t OnDropFiles(int32_t x, int32_t y, const std::vector<std::u16string>& files);

    // The topmost input-taking, visible, not dismissed child containing the point.
    CMessageSprite* ChildFromPoint(int32_t x, int32_t y);
    // Depth first, in child order: the tab order below this sprite.
    void CollectFocusable(std::vector<CMessageSprite*>& list);
    int32_t SetFocusState(uint8_t state);
    void ReleaseHiddenSurfaces();
    bool IsVisible() const { return IsVisibleChain(); }
    bool TakesInput() const { return (m_inputFlags & kSpriteTakesInput) != 0; }

    SpritePoint ClientToWindow(SpritePoint p) const;
    SpritePoint WindowToClient(SpritePoint p) const;
    SpriteRect ClientRectToWindow(SpriteRect r) const;
    SpriteRect WindowRectToClient(SpriteRect r) const;

    uint8_t m_focusState = 0;
    int32_t m_focusedChild = -1;
    int32_t m_enabled = 1;

private:
    void ReleaseHiddenSurfacesBelow(bool hiddenAbove);
};

// Base of the controls of dialog sprites: two operations for dialog data
// exchange after those of CMessageSprite.
class CDialogControl : public CMessageSprite {
public:
    virtual void GetText(std::u16string& buffer) { buffer.clear(); }
    virtual void SetText(const std::u16string&) {}
};

class CPopupSprite : public CMessageSprite {
public:
    // Hides the tooltip, marks the popup visible and dirty.
    virtual void OnShow();

    // The grey backdrop under a modal popup is used only while this is on.
    int32_t m_backdropSwitch = 0;
};
