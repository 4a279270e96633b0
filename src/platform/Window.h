// The one window of the program and its event loop, seen from the interface
// code. Two backends implement it: SDL2 (the real program) and headless (tests
// and CI). The loop, posted messages and timers are shared here; a backend
// supplies the system's events, presenting, cursors, clipboard and dialogs.
//
// Threads: PostWindowMessage, PostQuit and RequestPresent may be called from
// any thread; everything else belongs to the UI thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/WindowEvents.h"

namespace platform {

struct WinRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A frame to show: 32-bit B, G, R, A pixels in device pixels.
struct FrameView {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // bytes per row
};

// Display scale from the display's pixels per inch: below 140 is 1, up to 179
// is 1.5, 180 and above is 2.
double ScaleFromDpi(double dpi);
// The scale override: a value set by the program (a setting) wins over the
// environment variable BREVANT_SCALE; 0 when neither gives 1, 1.5 or 2.
void SetScaleOverride(double scale);
double ScaleOverride();

class CWindow {
public:
    using Handler = std::function<void(const WindowEvent&)>;

    virtual ~CWindow() = default;

    // A borderless, resizable window with the given client size (device
    // pixels). 1 when the window exists.
    virtual int Create(std::u16string_view title, int32_t width, int32_t height) = 0;
    virtual void Destroy() = 0;

    // Every event the loop takes is handed to the handler.
    void SetHandler(Handler handler) { m_handler = std::move(handler); }

    // Thread-safe: queue a window message, the end of the program, or a frame.
    void PostWindowMessage(uint32_t message, intptr_t wParam, intptr_t lParam);
    void PostQuit();
    void RequestPresent();

    // Queues an event to be handled before anything already waiting (used to
    // re-inject input that a popup swallowed). UI thread.
    void PushFront(const WindowEvent& event);

    // Runs the loop until done() holds (checked before every wait and after
    // every event). Loops nest: a modal dialog runs its own inside a handler.
    // Returns 1 when done() held, 0 when the program is quitting (the quit
    // stays pending, so every enclosing loop ends too) or when nothing can
    // ever arrive (headless script exhausted).
    int RunLoopUntil(const std::function<bool()>& done);
    // Handles only events already waiting, without blocking; waits that the
    // UI thread must make keep the window presenting through it.
    void PumpPending();
    // A wait of the UI thread (ms on the loop's clock) that keeps presenting:
    // only Present is handled meanwhile; input and posts stay queued.
    void WaitPresenting(uint32_t ms);
    bool QuitPending() const { return m_quit.load(); }

    // Window timers: a Timer event with the id every periodMs milliseconds.
    void SetTimer(uint32_t id, uint32_t periodMs);
    void KillTimer(uint32_t id);

    // The monotonic millisecond clock of the loop, truncated to 32 bits.
    virtual uint32_t Ticks() const = 0;

    // Presenting, UI thread only: copies the given rectangles of the frame
    // (all of it when count is 0) into the window.
    virtual int Present(const FrameView& frame, const WinRect* rects, size_t count) = 0;

    virtual void GetClientSize(int32_t& width, int32_t& height) const = 0;
    virtual void GetPosition(int32_t& x, int32_t& y) const = 0;
    virtual void SetPosition(int32_t x, int32_t y) = 0;
    virtual void SetSize(int32_t width, int32_t height) = 0;
    virtual void SetMinimumSize(int32_t width, int32_t height) = 0;
    virtual void Minimize() = 0;
    virtual void Maximize() = 0;
    virtual void Restore() = 0;
    virtual bool IsMaximized() const = 0;
    // Shows the window, restores it when minimised and brings it to the
    // front (a second start of the program asks for this).
    virtual void Raise() {}
    virtual void SetTitle(std::u16string_view title) = 0;
    // Usable area of the display the window is on (screen pixels).
    virtual WinRect UsableBounds() const = 0;
    // Cursor position in screen pixels.
    virtual void GetGlobalCursor(int32_t& x, int32_t& y) const = 0;
    virtual void CaptureMouse(bool capture) = 0;
    // Where text input happens, so input methods can place their window.
    virtual void SetTextInputPoint(int32_t x, int32_t y) = 0;

    // Cursors: a kind (CursorKind) or an id returned by CreateCustomCursor.
    virtual void SetCursor(int32_t cursor) = 0;
    // A monochrome cursor: data and mask, 1 bit a pixel, rows of width / 8
    // bytes, most significant bit first. A pixel is black where data and mask
    // are set, white where only the mask is set, transparent elsewhere.
    // Returns a cursor id, or -1.
    virtual int32_t CreateCustomCursor(const uint8_t* data, const uint8_t* mask, int32_t width,
                                       int32_t height, int32_t hotX, int32_t hotY) = 0;

    // Pixels per inch of the display; 96 when unknown.
    virtual double DisplayDpi() const = 0;
    // 1, 1.5 or 2: the override when set, else from DisplayDpi.
    double DisplayScale() const;

    virtual int SetClipboardText(std::u16string_view text) = 0;
    virtual int GetClipboardText(std::u16string& text) = 0;
    // Every other clipboard format, as bytes by id (platform/Clipboard.h). The
    // default keeps them inside this process; a backend with a system
    // clipboard bridges them to it.
    virtual CClipboard& Clipboard();

    // A plain message box with an OK button (start-up failures).
    virtual void ShowPlainMessage(std::u16string_view title, std::u16string_view text) = 0;
    // The desktop's file chooser: 1 and the chosen path, 0 when cancelled.
    // filters: patterns such as "*.jpg *.png"; save asks for a new name.
    virtual int ChooseFile(std::u16string_view title, std::u16string_view initialPath,
                           const std::vector<std::u16string>& filters, bool save,
                           std::u16string& path) = 0;
    virtual int ChooseFolder(std::u16string_view title, std::u16string_view initialPath,
                             std::u16string& path) = 0;

protected:
    // Waits up to timeoutMs (-1: without limit) for the system's next event.
    // 1 with the event filled; 0 when the wait ended without one (time out or
    // a wake-up); -1 when nothing can ever arrive.
    virtual int WaitSystemEvent(WindowEvent& event, int32_t timeoutMs) = 0;
    // Takes an event the system already has, without waiting: 1 or 0.
    virtual int PollSystemEvent(WindowEvent& event) = 0;
    // Ends a WaitSystemEvent early; called from any thread after a post.
    virtual void Wake() = 0;

    // Pauses up to ms for WaitPresenting, returning early when a present is
    // wanted. The default waits in real time; a fake clock just moves on.
    virtual void PauseFor(uint32_t ms);

    // For backends that wait on the posted queue themselves (headless): waits
    // up to ms real milliseconds for a post; 1 when one is waiting.
    int WaitForPost(int32_t ms);

private:
    int TakeQueued(WindowEvent& event);
    int TakeDueTimer(WindowEvent& event);
    int32_t MsToNextTimer() const;
    void Dispatch(const WindowEvent& event);

    struct Timer {
        uint32_t period;
        uint32_t due;
    };

    Handler m_handler;
    std::deque<WindowEvent> m_front;          // UI thread only
    std::map<uint32_t, Timer> m_timers;       // UI thread only
    std::mutex m_postLock;                    // guards m_posted
    std::condition_variable m_postSignal;
    std::deque<WindowEvent> m_posted;
    std::atomic<bool> m_presentWanted{false};
    std::atomic<bool> m_quit{false};
};

}  // namespace platform
