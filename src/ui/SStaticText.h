// CSStaticText: a word-wrapped grey label; a label thinner than 5 pixels is
// drawn as a separator line instead.
#pragma once

#include <cstdint>
#include <string>

#include "ui/MessageSprite.h"
#include "ui/StringTable.h"

class CSStaticText : public CDialogControl {
public:
    CSStaticText();
    ~CSStaticText() override;

    // Stores the text (when not null), renders it wrapped to right - left and
    // creates the label in parent on layer 2. 1 or 0.
    int32_t CreateText(const char16_t* text, CSprite* parent, CRenderWindow* window, int32_t id,
                       int32_t left, int32_t top, int32_t right, int32_t bottom);
    void GetText(std::u16string& buffer) override;
    void SetText(const std::u16string& text) override;

    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    int32_t CanFocus() override { return 0; }

    const ImageBGRA8& TextImage() const { return m_textImage; }

    OwnedText m_text;
    ImageBGRA8 m_textImage{};

private:
    int32_t RenderTo(int32_t width);
};
