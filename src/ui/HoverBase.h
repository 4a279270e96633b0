// CMoveOverSprite: the base of controls that light up under the cursor. It
// follows the cursor in and out through the sprite capture and glides its
// opacity between an idle and a hover level.
#pragma once

#include <atomic>
#include <cstdint>

#include "ui/MessageSprite.h"

class CMoveOverSprite : public CDialogControl {
public:
    CMoveOverSprite();

    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    // One step of the opacity glide; 1 when the opacity changed.
    int32_t Draw(uint32_t tick) override;

    int32_t m_idleOpacity = 192;
    int32_t m_hoverOpacity = 255;
    std::atomic<int32_t> m_hovered{0};
};
