// The window backend of the program: one borderless, resizable SDL2 window.
// System events are translated into the seam's records here; frames reach
// the window surface on the UI thread only (SDL video calls belong there).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Window.h"

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

namespace platform {

class CSdlWindow : public CWindow {
public:
    CSdlWindow();
    ~CSdlWindow() override;

    int Create(std::u16string_view title, int32_t width, int32_t height) override;
    void Destroy() override;

    uint32_t Ticks() const override;

    int Present(const FrameView& frame, const WinRect* rects, size_t count) override;
    // Reads the window surface back (B, G, R, A rows of width x 4 bytes).
    int ReadBack(std::vector<uint8_t>& bgra, int32_t& width, int32_t& height) const;

    void GetClientSize(int32_t& width, int32_t& height) const override;
    void GetPosition(int32_t& x, int32_t& y) const override;
    void SetPosition(int32_t x, int32_t y) override;
    void SetSize(int32_t width, int32_t height) override;
    void SetMinimumSize(int32_t width, int32_t height) override;
    void Minimize() override;
    void Maximize() override;
    void Restore() override;
    void Raise() override;
    bool IsMaximized() const override;
    void SetTitle(std::u16string_view title) override;
    WinRect UsableBounds() const override;
    void GetGlobalCursor(int32_t& x, int32_t& y) const override;
    void CaptureMouse(bool capture) override;
    void SetTextInputPoint(int32_t x, int32_t y) override;

    void SetCursor(int32_t cursor) override;
    int32_t CreateCustomCursor(const uint8_t* data, const uint8_t* mask, int32_t width,
                               int32_t height, int32_t hotX, int32_t hotY) override;

    double DisplayDpi() const override;

    int SetClipboardText(std::u16string_view text) override;
    int GetClipboardText(std::u16string& text) override;
    // On X11 our own selection owner (platform/X11Selection.h); elsewhere
    // the formats stay inside the process.
    CClipboard& Clipboard() override;

    void ShowPlainMessage(std::u16string_view title, std::u16string_view text) override;
    int ChooseFile(std::u16string_view title, std::u16string_view initialPath,
                   const std::vector<std::u16string>& filters, bool save,
                   std::u16string& path) override;
    int ChooseFolder(std::u16string_view title, std::u16string_view initialPath,
                     std::u16string& path) override;

protected:
    int WaitSystemEvent(WindowEvent& event, int32_t timeoutMs) override;
    int PollSystemEvent(WindowEvent& event) override;
    void Wake() override;

private:
    // Turns one SDL event into zero or more records queued in m_pending.
    void Translate(const SDL_Event& e);
    int TakePending(WindowEvent& event);
    uint32_t MouseFlags() const;

    SDL_Window* m_window = nullptr;
    bool m_ownsVideo = false;
    uint32_t m_wakeEvent = 0;
    std::deque<WindowEvent> m_pending;          // UI thread only
    std::vector<std::u16string> m_dropping;     // files of a drop in progress
    std::map<int32_t, SDL_Cursor*> m_cursors;   // system kinds and custom ids
    int32_t m_nextCustomCursor = kCustomCursorBase;
    bool m_lDown = false;
    bool m_rDown = false;
    std::unique_ptr<CClipboard> m_formats;      // UI thread; made on first use
    bool m_formatsTried = false;
};

// SDL's one-line message box, or standard error when there is no display;
// for start-up failures before any window exists.
void ShowStartupMessage(std::u16string_view title, std::u16string_view text);

// Ends what the window system started for the process (also its desktop
// bus connection); called once at the very end, after every window is gone.
void ShutdownWindowSystem();

}  // namespace platform
