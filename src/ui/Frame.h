// CFrame: the window's own chrome. A member sprite under everything that
// draws the skinned border and title, carries the minimise, maximise/restore
// and close buttons, and moves and resizes the window from its caption and
// its 8-pixel borders.
#pragma once

#include <cstdint>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"
#include "ui/SButton.h"

class CFrame : public CMessageSprite {
public:
    CFrame();
    ~CFrame() override;

    // Zone of a point: column (0, 1, 2) + 4 x row; the caption is 3.
    int32_t ZoneAt(int32_t x, int32_t y) const;
    void ToggleMaximized();

    int32_t OnCreate() override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    int32_t HasContentIn(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void Release(int32_t flag) override;

    ImageBGRA8 m_title{};
    ImageBGRA8 m_spare{};
    CSButton m_close;
    CSButton m_restore;
    CSButton m_minimize;
    int32_t m_zone = 5;
    int32_t m_dragging = 0;
    int32_t m_maximized = 1;
    int32_t m_pressX = 0;
    int32_t m_pressY = 0;

private:
    void DragStep();
    void PlaceButtons();
};
