// The window backend of tests and CI: an in-memory framebuffer, a scripted
// event queue, a fake millisecond clock, an in-memory clipboard and scripted
// answers for message boxes and file choosers. Nothing here touches a display.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace platform {

class CHeadlessWindow : public CWindow {
public:
    // The window's fake clock is also the program's (platform::TickCount),
    // so every reading of time in a test agrees with the loop's.
    CHeadlessWindow();
    ~CHeadlessWindow() override;

    int Create(std::u16string_view title, int32_t width, int32_t height) override;
    void Destroy() override { m_created = false; }
    bool IsCreated() const { return m_created; }

    // Script: events are taken in order; an event scheduled at a tick first
    // moves the fake clock forward to that tick.
    void ScriptEvent(const WindowEvent& event);
    void ScriptEventAt(uint32_t tick, const WindowEvent& event);
    void ScriptMouse(EventType type, int32_t x, int32_t y, uint32_t flags = 0);
    void ScriptKey(uint32_t vk, bool down = true);
    void ScriptText(std::u16string_view text);
    size_t ScriptedLeft() const { return m_script.size(); }
    // How long the loop waits for posts from other threads once the script is
    // exhausted and no timer runs, before it gives up (real milliseconds).
    void SetIdleGrace(int32_t ms) { m_idleGraceMs = ms; }

    // Fake clock.
    uint32_t Ticks() const override { return m_now; }
    void SetTicks(uint32_t now);
    void AdvanceTime(uint32_t ms) { SetTicks(m_now + ms); }

    int Present(const FrameView& frame, const WinRect* rects, size_t count) override;
    const std::vector<uint8_t>& Framebuffer() const { return m_frame; }
    int PresentCount() const { return m_presentCount; }
    // The pixel at (x, y) as 0xAARRGGBB; 0 outside.
    uint32_t PixelAt(int32_t x, int32_t y) const;
    int DumpFramePng(const std::string& path) const;

    void GetClientSize(int32_t& width, int32_t& height) const override;
    void GetPosition(int32_t& x, int32_t& y) const override;
    void SetPosition(int32_t x, int32_t y) override;
    // Resizing the headless window also queues the Resized event a real one sends.
    void SetSize(int32_t width, int32_t height) override;
    void SetMinimumSize(int32_t width, int32_t height) override;
    void Minimize() override { m_minimized = true; }
    void Maximize() override;
    void Restore() override;
    bool IsMaximized() const override { return m_maximized; }
    bool IsMinimized() const { return m_minimized; }
    void Raise() override { m_minimized = false; ++m_raised; }
    int RaiseCount() const { return m_raised; }
    void SetTitle(std::u16string_view title) override { m_title = title; }
    const std::u16string& Title() const { return m_title; }
    WinRect UsableBounds() const override { return m_usable; }
    void SetUsableBounds(const WinRect& r) { m_usable = r; }
    void GetGlobalCursor(int32_t& x, int32_t& y) const override;
    void SetGlobalCursor(int32_t x, int32_t y) { m_cursorX = x; m_cursorY = y; }
    void CaptureMouse(bool capture) override { m_captured = capture; }
    bool MouseCaptured() const { return m_captured; }
    void SetTextInputPoint(int32_t x, int32_t y) override { m_textX = x; m_textY = y; }

    void SetCursor(int32_t cursor) override { m_cursor = cursor; }
    int32_t CurrentCursor() const { return m_cursor; }
    int32_t CreateCustomCursor(const uint8_t* data, const uint8_t* mask, int32_t width,
                               int32_t height, int32_t hotX, int32_t hotY) override;

    double DisplayDpi() const override { return m_dpi; }
    void SetDisplayDpi(double dpi) { m_dpi = dpi; }

    int SetClipboardText(std::u16string_view text) override;
    int GetClipboardText(std::u16string& text) override;
    // The formats clipboard of this window alone, so tests do not share one.
    CClipboard& Clipboard() override { return m_formats; }
    CMemoryClipboard& MemoryClipboard() { return m_formats; }

    // Message boxes are recorded; choosers answer from their script (an
    // empty answer list, or std::nullopt, means cancelled).
    void ShowPlainMessage(std::u16string_view title, std::u16string_view text) override;
    const std::vector<std::u16string>& ShownMessages() const { return m_messages; }
    void ScriptChooserAnswer(std::optional<std::u16string> path);
    int ChooseFile(std::u16string_view title, std::u16string_view initialPath,
                   const std::vector<std::u16string>& filters, bool save,
                   std::u16string& path) override;
    int ChooseFolder(std::u16string_view title, std::u16string_view initialPath,
                     std::u16string& path) override;

protected:
    int WaitSystemEvent(WindowEvent& event, int32_t timeoutMs) override;
    int PollSystemEvent(WindowEvent& event) override;
    void Wake() override {}
    void PauseFor(uint32_t ms) override { AdvanceTime(ms); }

private:
    struct Scripted {
        std::optional<uint32_t> tick;
        WindowEvent event;
    };
    int TakeScripted(WindowEvent& event);

    bool m_created = false;
    std::deque<Scripted> m_script;
    int32_t m_idleGraceMs = 200;
    uint32_t m_now = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_minWidth = 0;
    int32_t m_minHeight = 0;
    int32_t m_x = 0;
    int32_t m_y = 0;
    bool m_maximized = false;
    bool m_minimized = false;
    int m_raised = 0;
    WinRect m_restored;
    WinRect m_usable{0, 0, 1920, 1040};
    std::u16string m_title;
    std::vector<uint8_t> m_frame;
    int m_presentCount = 0;
    int32_t m_cursorX = 0;
    int32_t m_cursorY = 0;
    bool m_captured = false;
    int32_t m_textX = 0;
    int32_t m_textY = 0;
    int32_t m_cursor = static_cast<int32_t>(CursorKind::Arrow);
    int32_t m_nextCustomCursor = kCustomCursorBase;
    double m_dpi = 96.0;
    std::u16string m_clipboard;
    CMemoryClipboard m_formats;
    std::vector<std::u16string> m_messages;
    std::deque<std::optional<std::u16string>> m_chooserAnswers;
};

}  // namespace platform
