// CSCheckBox: a box from the control icon list and a word-wrapped caption; a
// press or Space flips it. CSRatioButton, the radio button, draws the radio
// cells and a press only sets it (the owner clears its siblings on message
// 100). A disabled box or radio takes no input.
#pragma once

#include <cstdint>
#include <string>

#include "ui/MessageSprite.h"
#include "ui/StringTable.h"

class CSCheckBox : public CDialogControl {
public:
    CSCheckBox();
    ~CSCheckBox() override;

    // Stores the caption (when not null) and renders it wrapped to the
    // rectangle's width - 35. 1 or 0.
    int32_t SetText(const char16_t* text, const SpriteRect& rect);
    // Dialog data exchange: "1" or "0"; a text's integer value is the state.
    void GetText(std::u16string& buffer) override;
    void SetText(const std::u16string& text) override;

    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    int32_t CanFocus() override { return 1; }
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;

    const ImageBGRA8& CaptionImage() const { return m_captionImage; }

    OwnedText m_text;
    ImageBGRA8 m_captionImage{};
    std::atomic<int32_t> m_checked{0};

protected:
    // The cell of the control icon list for the current state.
    virtual int32_t Cell() const;
    // The user's press or Space.
    virtual void Activate();
    void Report();
};

class CSRatioButton : public CSCheckBox {
protected:
    int32_t Cell() const override;
    void Activate() override;
};
