// CRenderWindow: the one window of the interface. Its client area shows a
// back buffer of logical pixels that a render thread composes from the
// top-level sprites in 64 x 64 tiles, redrawing only dirty tiles, and copies
// to the device frame enlarged by the display scale (1, 1.5 or 2); the UI
// thread presents that frame. It also routes input to sprites (capture,
// popup stack, focus, hot keys) and carries posted sprite messages.
// The main window derives from it (Relayout, OnFocusPointMoved, the button
// message and the timer are its hooks).
//
// Locks, in this order only: window lock (dirty grid, frame pass, top-level
// list), then sprite-list lock (z-sorted copy, hit test), then a sprite's own
// lock. The pending sprite-message list and the device frame have their own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/PixelBuffers.h"
#include "platform/Sync.h"
#include "platform/Window.h"
#include "ui/MessageSprite.h"
#include "ui/SpriteMessage.h"
#include "ui/ThumbnailLoader.h"

class CSFocusIndicate;
class CSProgress;
class CSTip;
class CDialogBaseLayer;

constexpr int32_t kDirtyGridSize = 200;
constexpr int32_t kTileSize = 64;
constexpr uint32_t kFramePeriodMs = 50;
constexpr uint32_t kCaptureTimerId = 99;
constexpr uint32_t kKeyRepeatMs = 100;

struct HotKeyEntry {
    CMessageSprite* sprite;
    uint32_t key;
    int32_t shift;
    int32_t ctrl;
    int32_t alt;
};

// Where the focus frame should be; the focus frame sprite follows it.
struct FocusFrameState {
    bool shown = false;
    SpriteRect rect;
    int32_t opacity = 0;
    CMessageSprite* follows = nullptr;
};

class CRenderWindow {
public:
    explicit CRenderWindow(platform::CWindow& platformWindow);
    virtual ~CRenderWindow();
    CRenderWindow(const CRenderWindow&) = delete;
    CRenderWindow& operator=(const CRenderWindow&) = delete;

    // Creation and initialisation; with renderThread false the caller runs
    // frames itself (RenderFrame, PresentFrame). 1 when the window runs.
    int32_t Create(bool renderThread = true);
    // Closes the top popup, clears the process-wide pointers, joins the
    // render thread and waits for the workers' exit events.
    void Destroy();

    // Hooks of the main window.
    virtual void Relayout(int32_t width, int32_t height);
    virtual void OnFocusPointMoved(int32_t, int32_t) {}
    virtual void OnButtonMessage(intptr_t) {}
    virtual void OnTimer(uint32_t id);
    virtual void OnCloseRequest() {}
    virtual void OnOtherMessage(uint32_t, intptr_t, intptr_t) {}

    // Every event of the platform loop comes here (UI thread).
    void HandleEvent(const platform::WindowEvent& event);

    void SetThumbnailLoaders(CThumbnailLoader* first, CThumbnailLoader* second);
    // A worker that must end before the window goes: it signals the event
    // when it ends (manual reset).
    std::shared_ptr<platform::CEvent> AddExitEvent();

    // Frames (render thread, or the test thread when no render thread runs).
    void RenderFrame(uint32_t tick);
    void ComposeTile(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Copies the frames' dirty device rectangles to the platform window (UI thread).
    void PresentFrame();
    void MarkAllDirty();
    void ClearDirtyGrid();
    void MarkDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    bool IsTileDirty(int32_t col, int32_t row) const { return m_dirtyGrid[row][col] != 0; }
    void SortSprites();
    void AddTopLevelSprite(CSprite* sprite);
    void RemoveSprite(CSprite* sprite);
    int32_t Snapshot(ImageBGRA8& image, const SpriteRect& rect);
    // Called by a dying sprite: it leaves every list of the window.
    void ForgetSprite(CSprite* sprite);

    // Posted sprite messages.
    int32_t QueueSpriteMessage(std::unique_ptr<SpriteMessage> message);
    int32_t OnSpriteMessage(intptr_t wParam, intptr_t lParam);
    size_t PendingMessageCount();

    // Input routing, popups, focus, capture, hot keys (UI thread).
    CMessageSprite* HitTest(int32_t x, int32_t y);
    void ShowPopup(CPopupSprite* popup);
    void ClosePopup(CMessageSprite* popup);
    CMessageSprite* TopPopup() const { return m_popups.empty() ? nullptr : m_popups.back(); }
    CMessageSprite* SetFocusSprite(CMessageSprite* sprite, int32_t frameFlag);
    CMessageSprite* GetFocusSprite() const { return m_focus; }
    void CycleFocus(bool backward);
    void UpdateFocusFrame(int32_t frameFlag);
    const FocusFrameState& FocusFrame() const { return m_focusFrame; }
    void SetSpriteCapture(CMessageSprite* sprite);
    void ReleaseSpriteCapture(CMessageSprite* sprite);
    const std::vector<CMessageSprite*>& CaptureList() const { return m_capture; }
    void AddHotKey(CMessageSprite* sprite, uint32_t key, int32_t shift, int32_t ctrl);
    void RemoveHotKeys(CMessageSprite* sprite);
    int32_t DispatchHotKey(uint32_t key);
    // Capture check of timer 99.
    void CheckCaptures();

    // Client (device) point to logical window coordinates.
    SpritePoint ClientToLogical(int32_t x, int32_t y) const;
    // The pointer in logical window coordinates as the window's own mouse
    // events last placed it; the platform's global position only before the
    // first event and after the pointer left the window, as it can lag.
    SpritePoint CursorPosition() const;
    double Scale() const { return m_scale; }
    int32_t LogicalWidth() const { return m_logicalWidth; }
    int32_t LogicalHeight() const { return m_logicalHeight; }
    const ImageBGRA8& BackBuffer() const { return m_backBuffer; }
    // The device frame the render thread fills (client size, B, G, R, A).
    const std::vector<uint8_t>& DeviceFrame() const { return m_device; }
    int32_t DeviceWidth() const { return m_deviceWidth; }
    int32_t DeviceHeight() const { return m_deviceHeight; }
    bool IsActive() const { return m_active != 0; }
    // The modifiers held now (MK_SHIFT, MK_CONTROL, 0x20 alt) as the window's
    // own key events left them, whichever sprite had the focus when they
    // changed: sprites ask here rather than track key events themselves,
    // which miss every change made while another sprite had the focus. A
    // window that is not active reports none held, as its key-ups go elsewhere.
    uint32_t KeyStateHeld() const { return m_active != 0 ? m_keyState.load() : 0; }
    platform::CWindow& Platform() { return m_platform; }
    CSFocusIndicate* FocusIndicator() { return m_focusIndicator.get(); }
    CDialogBaseLayer* Backdrop() { return m_backdrop.get(); }
    CSProgress* BusyIndicator() { return m_busy.get(); }
    CSTip* Tooltip() { return m_tip.get(); }

    // Window services (UI thread).
    // The busy indicator over the rectangle; left == right: a centred square
    // with half-side a tenth of the back buffer's height.
    void ShowProgress(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void HideProgress();
    // The tooltip at (x, y) (logical), kept inside the window; style is the
    // opaque switch. A text that cannot be laid out shows nothing.
    void ShowTip(int32_t x, int32_t y, std::u16string_view text, uint8_t style);
    void ShowTipImage(int32_t x, int32_t y, const ImageBGRA8& image);
    void HideTip();
    // A glow out of the rectangle: from image when it has the rectangle's
    // size, else from the back buffer there.
    void StartFadeEffect(const ImageBGRA8* image, int32_t left, int32_t top, int32_t right, int32_t bottom);
    // A 200 x 200 click wave centred on the cursor.
    void ShowClickWave();
    platform::CCriticalSection& WindowLock() { return m_windowLock; }
    const std::vector<CSprite*>& TopLevelSprites() const { return m_topLevel; }

protected:
    virtual int32_t OnCreate();
    virtual int32_t OnInitDialog();
    virtual void OnDestroy();
    // Loads the UI resources; tests without resources override it.
    virtual int32_t LoadResources();
    // Creates the member sprites (hidden, top-level). 1/0.
    virtual int32_t CreateMemberSprites();
    void OnSize(int32_t cx, int32_t cy);
    void OnActivate(bool active);

private:
    void RenderThreadProc(std::shared_ptr<platform::CEvent> exitEvent);
    void BlitTile(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void UpscaleTile2(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t dx, int32_t dy);
    void UpscaleTile15(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t dx, int32_t dy);
    void EndFrame();
    void OnMouse(const platform::WindowEvent& event);
    void OnKey(const platform::WindowEvent& event);
    void DeliverMouse(platform::EventType type, CMessageSprite* sprite, int32_t x, int32_t y, uint32_t flags);
    void UpdateCursor(int32_t x, int32_t y);
    bool FocusTakesKeys() const;
    bool InsideTopPopup(const CSprite* sprite) const;
    void DropCapturesForPopup();
    void WaitForWorkers(uint32_t timeoutMs);

    platform::CWindow& m_platform;
    platform::CCriticalSection m_windowLock;
    platform::CCriticalSection m_spriteListLock;
    std::vector<CMessageSprite*> m_popups;                 // UI thread
    std::mutex m_pendingLock;
    std::unordered_map<SpriteMessage*, std::unique_ptr<SpriteMessage>> m_pending;  // m_pendingLock
    double m_scale = 1.0;
    std::atomic<int32_t> m_clientWidth{100};   // written by the UI thread
    std::atomic<int32_t> m_clientHeight{100};
    int32_t m_logicalWidth = 100;              // stored by the frame
    int32_t m_logicalHeight = 100;
    int32_t m_frameClientWidth = 100;
    int32_t m_frameClientHeight = 100;
    std::vector<HotKeyEntry> m_hotKeys;        // UI thread
    std::mutex m_exitLock;
    std::vector<std::shared_ptr<platform::CEvent>> m_exitEvents;  // m_exitLock
    ImageBGRA8 m_backBuffer{};                 // window lock
    std::thread m_renderThread;
    std::mutex m_renderWakeLock;
    std::condition_variable m_renderWake;
    std::atomic<bool> m_stopRendering{false};
    uint8_t m_dirtyGrid[kDirtyGridSize][kDirtyGridSize];
    std::vector<CSprite*> m_topLevel;          // window lock
    std::vector<CSprite*> m_sorted;            // sprite-list lock
    std::atomic<int32_t> m_active{1};
    CMessageSprite* m_focus = nullptr;         // UI thread
    std::vector<CMessageSprite*> m_capture;    // UI thread
    bool m_releasingCapture = false;
    FocusFrameState m_focusFrame;
    uint32_t m_frameCount = 0;
    std::mutex m_deviceLock;
    std::vector<uint8_t> m_device;             // m_deviceLock
    int32_t m_deviceWidth = 0;
    int32_t m_deviceHeight = 0;
    std::vector<platform::WinRect> m_deviceDirty;  // m_deviceLock
    CThumbnailLoader* m_loaders[2] = {nullptr, nullptr};
    std::unique_ptr<CSFocusIndicate> m_focusIndicator;
    std::unique_ptr<CDialogBaseLayer> m_backdrop;
    std::unique_ptr<CSProgress> m_busy;
    std::unique_ptr<CSTip> m_tip;
    bool m_created = false;
    bool m_destroyed = false;
    std::atomic<uint32_t> m_keyState{0};       // held modifiers (MK_SHIFT, MK_CONTROL, 0x20 alt); UI thread writes
    int32_t m_lastCursorX = 0;                 // last mouse position, client pixels
    int32_t m_lastCursorY = 0;
    // False until a mouse event arrives and again after the pointer left the
    // window: the last position then says nothing about where it is.
    bool m_cursorKnown = false;
};

// Process-wide: the render window (set by the constructor, cleared when the
// window is destroyed) and the main window (set by creation, cleared by
// destruction; workers end when it is cleared).
CRenderWindow* GetRenderWindow();
// True from a window object's construction to the end of its destructor.
bool IsLiveRenderWindow(const CRenderWindow* window);
CRenderWindow* GetMainWindow();

// Key-repeat memory of the keyboard filter (process-wide).
void ResetKeyRepeatFilter();
