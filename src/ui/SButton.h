// CSButton: the skinned push button and the base of most small controls. A
// face cut from btn.png whose brightness fades in over six frames while the
// cursor is over it, an optional icon and caption, an optional toggle
// behaviour and a drop-down mark. A click reaches the parent as sprite
// message 1, or the main window as window message 0x17F7 when the parent
// takes no input.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"

// Posted by a button to itself from the render thread: the tooltip is shown
// on the UI thread, where the window's services live. p1, p2 = the window
// point of the tip.
constexpr int32_t kSmButtonShowTip = 20101;

class CSButton : public CDialogControl {
public:
    CSButton();
    ~CSButton() override;

    int32_t Init(std::u16string_view caption, std::u16string_view imageFile, int32_t vertical,
                 const SpriteRect& rect);
    int32_t SetText(std::u16string_view text);
    void SetTipText(std::u16string_view text);
    int32_t SetImageFile(std::u16string_view file);
    void SetIconImage(const ImageBGRA8& image);
    void ClearFace();
    void Click();

    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    int32_t CanFocus() override { return 1; }
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    // The window turns a quick second press into a double-click: it presses
    // the button like any other, so each click of a fast series counts.
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t flags) override;
    void OnCaptureLost() override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    int32_t OnMessage(const SpriteMessage& message) override;

    const char16_t* Caption() const { return m_caption; }
    const char16_t* TipText() const { return m_tooltip; }
    const ImageBGRA8& Face() const { return m_face; }
    const ImageBGRA8& Icon() const { return m_icon; }
    const ImageBGRA8& CaptionImage() const { return m_captionImage; }
    int32_t FadeStep() const { return m_fadeStep; }
    int32_t IsHovered() const { return m_hovered; }
    int32_t IsPressed() const { return m_pressed; }

    ImageBGRA8 m_icon{};
    ImageBGRA8 m_captionImage{};
    ImageBGRA8 m_face{};
    char16_t m_caption[64]{};
    char16_t m_tooltip[128]{};
    int32_t m_vertical = 0;
    uint32_t m_highlightColour = 0xFFEBEBEB;
    int32_t m_fontHeight = 0;
    std::atomic<int32_t> m_hovered{0};
    int32_t m_fadeStep = 0;
    std::atomic<int32_t> m_pressed{0};
    int32_t m_toggleMode = 0;
    std::atomic<int32_t> m_toggled{0};
    int32_t m_arrow = 0;
    int32_t m_fitCaption = 1;

private:
    int32_t RenderCaption(int32_t maxWidth);
    int32_t LoadIcon(std::u16string_view file);
    void MakeFace();
    void FreeImages();
};
