// CSFocusIndicate: the focus frame. A small keyboard picture in the top-left
// corner of the sprite holding the keyboard focus, fully visible after a
// keyboard focus change and fading to a faint mark (12 a frame down to 32).
// The render window moves it and sets the opacity it wants.
#pragma once

#include "ui/MessageSprite.h"

class CSFocusIndicate : public CSprite {
public:
    ~CSFocusIndicate() override;

    // Loads "kbd.png" from the basic folder; creation fails without it.
    int32_t OnCreate() override;
    // Moves the frame: opacity back to 255, old and new area redrawn.
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    void Follow(CMessageSprite* sprite);

private:
    ImageBGRA8 m_picture{};
    CMessageSprite* m_follows = nullptr;  // written on the UI thread only
    int32_t m_followsId = 0;
};
