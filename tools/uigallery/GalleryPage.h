// One page of the gallery's tab frame: the page's controls are its children;
// what the page does with its children's messages and with being shown or
// left is handed to the gallery.
#pragma once

#include <functional>
#include <string_view>

#include "ui/STabPage.h"

class CGalleryPage : public CSTabPage {
public:
    explicit CGalleryPage(std::u16string_view caption) : CSTabPage(caption) {}

    int32_t OnMessage(const SpriteMessage& message) override
    {
        if (m_onMessage && m_onMessage(message)) return 1;
        return CSTabPage::OnMessage(message);
    }
    int32_t OnActivate() override
    {
        if (m_onActivate) m_onActivate();
        return 1;
    }
    void OnDeactivate() override
    {
        if (m_onDeactivate) m_onDeactivate();
    }

    // Answers non-zero for a message it handled.
    std::function<int32_t(const SpriteMessage&)> m_onMessage;
    std::function<void()> m_onActivate;
    std::function<void()> m_onDeactivate;
};
