// CAboutSprite: the about box, a popup showing "about.png" with the version
// line, centred over the main tab frame. RunPopupLoop shows it and runs the
// window's loop until a click, right click, key or character more than
// 200 ms after it opened (or the main window's tenth start-up tick) closes
// it; it then fades away.
#pragma once

#include <cstdint>
#include <string>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"

// Input in the first 200 ms after opening is ignored, so a click meant for
// whatever opened the box does not close it at once.
constexpr uint32_t kAboutInputGraceMs = 200;
constexpr int32_t kAboutVersionRight = 529;
constexpr int32_t kAboutVersionTop = 279;
constexpr uint32_t kAboutVersionColour = 0xC8C8C8;

// "version 7.4." (4.4 in the Korvel edition) and the notice that follows it.
std::u16string AboutVersionLine(int32_t editionFlag);

class CAboutSprite : public CPopupSprite {
public:
    CAboutSprite();
    ~CAboutSprite() override;

    int32_t OnCreate() override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    void OnLButtonDown(int32_t, int32_t, uint32_t) override { OnInput(); }
    void OnRButtonDown(int32_t, int32_t, uint32_t) override { OnInput(); }
    void OnChar(char16_t, uint32_t, uint32_t) override { OnInput(); }
    void OnKeyDown(uint32_t, uint32_t, uint32_t) override { OnInput(); }
    int32_t CanFocus() override { return 1; }
    int32_t WantsFocusFrame() override { return 0; }

    // Closes the box at the next turn of its loop, whatever the time.
    void RequestClose() { m_closeFlag = 1; }
    bool CloseRequested() const { return m_closeFlag != 0; }
    void SetOpenTime(uint32_t ticks) { m_openTime = ticks; }
    const std::u16string& VersionText() const { return m_versionText; }
    const ImageBGRA8& VersionImage() const { return m_versionImage; }

private:
    void OnInput();

    ImageBGRA8 m_image{};
    ImageBGRA8 m_versionImage{};
    std::u16string m_versionText;
    uint32_t m_openTime = 0;
    int32_t m_closeFlag = 0;
};

// Shows the popup, runs the loop until it asks to close, fades it and
// closes it in the window.
void RunPopupLoop(CAboutSprite& popup);
