// One page of the gallery's tab frame: the page's controls are its children;
// what the page does with its children's messages and with being shown or
// left is handed to the gallery.
#pragma once

#include <functional>

#include "ui/MessageSprite.h"

class CGalleryPage : public CMessageSprite {
public:
    CGalleryPage() { m_inputFlags = 0x103; }

    int32_t OnMessage(const SpriteMessage& message) override
    {
        if (m_onMessage && m_onMessage(message)) return 1;
        return CMessageSprite::OnMessage(message);
    }

    // Answers non-zero for a message it handled.
    std::function<int32_t(const SpriteMessage&)> m_onMessage;
    std::function<void()> m_onActivate;
    std::function<void()> m_onDeactivate;
};
