/*
 * Runs a window made of sprites: the UI thread routes platform events and presents, while a render
 * thread draws. RenderFrame lets the visible sprites render, composes the dirty tiles into a back
 * buffer in logical pixels, scales them into a device buffer and asks for a present; PresentFrame
 * then shows the collected rectangles. The frame is drawn under m_windowLock, with
 * m_spriteListLock and m_deviceLock taken inside it. Sprites that are closed stay listed until
 * EndFrame drops them. Destroy stops the render thread, and the destructor then waits for the
 * remaining workers before it frees what they share.
 */
#include "ui/RenderWindow.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/Clock.h"
#include "platform/Thread.h"
#include "ui/BlendTables.h"
#include "ui/ClickWave.h"
#include "ui/DialogBaseLayer.h"
#include "ui/SFadeEffect.h"
#include "ui/SProgress.h"
#include "ui/STip.h"
#include "ui/SFocusIndicate.h"
#include "ui/SpriteRegistry.h"
#include "ui/UIResources.h"

namespace {

std::atomic<CRenderWindow*> g_renderWindow{nullptr};
// Names a window from OnCreate until OnDestroy or a failed start; the render loop runs only while
// it names its own window.
std::atomic<CRenderWindow*> g_mainWindow{nullptr};

// Every 200th frame repaints all tiles, which limits how long a stale tile can stay on screen.
constexpr uint32_t kFullRedrawEvery = 200;
// Limit for the wait in OnDestroy; the destructor waits again, without a limit.
constexpr uint32_t kWorkerWaitMs = 5000;

// The operands are promoted to int, so 255 + 255 does not overflow before it is halved.
inline uint8_t Mean(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b) / 2); }

inline Pixel8 MeanPixel(const Pixel8& a, const Pixel8& b)
{
    return Pixel8{Mean(a.b, b.b), Mean(a.g, b.g), Mean(a.r, b.r), 255};
}

inline Pixel8 Mean4(const Pixel8& a, const Pixel8& b, const Pixel8& c, const Pixel8& d)
{
    return Pixel8{static_cast<uint8_t>((a.b + b.b + c.b + d.b) / 4),
                  static_cast<uint8_t>((a.g + b.g + c.g + d.g) / 4),
                  static_cast<uint8_t>((a.r + b.r + c.r + d.r) / 4), 255};
}

// Every window object from its construction to the end of its destructor,
// also after its platform window was destroyed.
std::mutex g_liveWindowsLock;
std::vector<const CRenderWindow*> g_liveWindows;

}  // namespace

CRenderWindow* GetRenderWindow() { return g_renderWindow.load(); }

// Compares the pointer and never follows it, so a pointer to a window already gone may be asked
// about.
bool IsLiveRenderWindow(const CRenderWindow* window)
{
    std::lock_guard<std::mutex> guard(g_liveWindowsLock);
    return std::find(g_liveWindows.begin(), g_liveWindows.end(), window) != g_liveWindows.end();
}
CRenderWindow* GetMainWindow() { return g_mainWindow.load(); }

CRenderWindow::CRenderWindow(platform::CWindow& platformWindow) : m_platform(platformWindow)
{
    // One byte per tile, all set, so that the first frame paints the whole window.
    std::memset(m_dirtyGrid, 1, sizeof(m_dirtyGrid));
    g_renderWindow.store(this);
    std::lock_guard<std::mutex> guard(g_liveWindowsLock);
    g_liveWindows.push_back(this);
}

CRenderWindow::~CRenderWindow()
{
    if (m_created && !m_destroyed) {
        Destroy();
    }
    // Workers use the window's shared objects until they end: however long
    // that takes, nothing is freed before.
    WaitForWorkers(platform::kWaitForever);
    {
        platform::CSingleLock guard(m_windowLock);
        std::vector<CSprite*> sprites;
        // The swap empties the list before anything is deleted, so code run by Release or a
        // destructor finds no entries and cannot disturb this loop.
        sprites.swap(m_topLevel);
        for (CSprite* s : sprites) {
            if (s->m_autoDelete && s->IsAliveInRegistry()) {
                s->Release(1);
                delete s;
            }
        }
        platform::CSingleLock listGuard(m_spriteListLock);
        m_sorted.clear();
        FreeImageBuffer(m_backBuffer);
    }
    m_focusIndicator.reset();
    m_backdrop.reset();
    m_busy.reset();
    m_tip.reset();
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        m_pending.clear();
    }
    CRenderWindow* self = this;
    // The globals are cleared only if they still name this window, since a later window may have
    // taken them over.
    g_renderWindow.compare_exchange_strong(self, nullptr);
    // A failed exchange overwrites self with the value it found, so it is set again before the
    // second use.
    self = this;
    g_mainWindow.compare_exchange_strong(self, nullptr);
    std::lock_guard<std::mutex> guard(g_liveWindowsLock);
    std::erase(g_liveWindows, this);
}

int32_t CRenderWindow::Create(bool renderThread)
{
    if (!OnCreate()) {
        return 0;
    }
    // Set before OnInitDialog, so that the destructor still runs Destroy when that call fails.
    m_created = true;
    if (!OnInitDialog()) {
        return 0;
    }
    if (renderThread) {
        auto exitEvent = AddExitEvent();
        m_stopRendering = false;
        m_renderThread = platform::StartThread("render", [this, exitEvent] { RenderThreadProc(exitEvent); });
        if (!m_renderThread.joinable()) {
            // No thread is there to signal the event, and the destructor would wait for it for
            // ever.
            exitEvent->Set();
            return 0;
        }
    }
    return 1;
}

int32_t CRenderWindow::LoadResources() { return LoadUIResources(&m_platform); }

int32_t CRenderWindow::OnCreate()
{
    g_renderWindow.store(this);
    g_mainWindow.store(this);
    // Events can arrive from here on, before m_created is set; OnSize checks for that.
    m_platform.SetHandler([this](const platform::WindowEvent& e) { HandleEvent(e); });
    bool ok = LoadResources() != 0 && CreateMemberSprites() != 0;
    {
        std::lock_guard<std::mutex> guard(m_exitLock);
        // Emptied before the loaders start, so that an event added during Start is not lost.
        m_exitEvents.clear();
    }
    for (CThumbnailLoader* loader : m_loaders) {
        if (ok && loader != nullptr && !loader->Start(*this)) {
            ok = false;
        }
    }
    if (!ok) {
        // The string table may be the very thing that failed to load, so a built-in text stands
        // by.
        const char16_t* text = HasLocalString(u"errinit") ? GetLocalString(u"errinit") : u"Error init string";
        m_platform.ShowPlainMessage(u"Brevant", text);
        g_mainWindow.store(nullptr);
        return 0;
    }
    return 1;
}

int32_t CRenderWindow::CreateMemberSprites()
{
    m_focusIndicator = std::make_unique<CSFocusIndicate>();
    m_backdrop = std::make_unique<CDialogBaseLayer>();
    m_busy = std::make_unique<CSProgress>();
    m_tip = std::make_unique<CSTip>();
    if (!m_busy->Create(this, nullptr, kBusySpriteId, 0, 0, 64, 64, 161) ||
        !m_tip->Create(this, nullptr, kMemberSpriteId, 0, 0, 64, 16, 171) ||
        !m_focusIndicator->Create(this, nullptr, kMemberSpriteId, 0, 0, 100, 100, 170) ||
        !m_backdrop->Create(this, nullptr, kMemberSpriteId, 0, 0, 100, 100, 159)) {
        return 0;
    }
    m_busy->Show(0);
    // The unique_ptr remains the owner. A member sprite must not have m_autoDelete set, or
    // EndFrame or the destructor would delete it a second time.
    AddTopLevelSprite(m_busy.get());
    m_tip->Show(0);
    AddTopLevelSprite(m_tip.get());
    for (CSprite* s : {static_cast<CSprite*>(m_focusIndicator.get()), static_cast<CSprite*>(m_backdrop.get())}) {
        s->Show(0);
        AddTopLevelSprite(s);
    }
    return 1;
}

int32_t CRenderWindow::OnInitDialog()
{
    m_platform.Maximize();
    // The smallest size the window can be dragged to (device pixels).
    m_platform.SetMinimumSize(980, 610);
    m_scale = m_platform.DisplayScale();
    int32_t cw = 0, ch = 0;
    m_platform.GetClientSize(cw, ch);
    m_clientWidth = cw;
    m_clientHeight = ch;
    // A provisional size until the first resize. It must not be zero, because OnSize returns while
    // m_logicalWidth is 0. At scale 1.5 the logical size is 66.
    m_frameClientWidth = 100;
    m_frameClientHeight = 100;
    m_logicalWidth = static_cast<int32_t>(100 / m_scale);
    m_logicalHeight = static_cast<int32_t>(100 / m_scale);
    if (!BuildBlendTables()) {
        return 0;
    }
    m_platform.SetTimer(kCaptureTimerId, 1000);
    return 1;
}

void CRenderWindow::Destroy()
{
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    OnDestroy();
}

void CRenderWindow::OnDestroy()
{
    if (CMessageSprite* top = TopPopup()) {
        ClosePopup(top);
    }
    m_platform.KillTimer(kCaptureTimerId);
    g_mainWindow.store(nullptr);
    g_renderWindow.store(nullptr);
    {
        std::lock_guard<std::mutex> guard(m_renderWakeLock);
        // Set under the wake lock: otherwise the render thread could test the flag just before it
        // changes, then miss the notification and sleep out its pause.
        m_stopRendering = true;
    }
    m_renderWake.notify_all();
    // The render thread ends within a frame; it is joined, never left behind.
    if (m_renderThread.joinable()) {
        // The caller must not hold m_windowLock here: the frame being drawn may need it, and the
        // join would never return.
        m_renderThread.join();
    }
    WaitForWorkers(kWorkerWaitMs);
    // Freed only after the join, when no frame can be using the tables any more.
    ReleaseBlendTables();
}

void CRenderWindow::WaitForWorkers(uint32_t timeoutMs)
{
    std::vector<std::shared_ptr<platform::CEvent>> events;
    {
        std::lock_guard<std::mutex> guard(m_exitLock);
        // The wait runs on a copy, so AddExitEvent is not blocked meanwhile, and the shared
        // pointers keep the events alive until it ends.
        events = m_exitEvents;
    }
    std::vector<platform::CEvent*> raw;
    for (auto& e : events) {
        raw.push_back(e.get());
    }
    if (!raw.empty()) {
        platform::CEvent::WaitAll(raw, timeoutMs);
    }
}

void CRenderWindow::SetThumbnailLoaders(CThumbnailLoader* first, CThumbnailLoader* second)
{
    m_loaders[0] = first;
    m_loaders[1] = second;
}

// The caller has to set the event when its work ends, on failure too: the destructor does not go
// on until every listed event is set.
std::shared_ptr<platform::CEvent> CRenderWindow::AddExitEvent()
{
    auto event = std::make_shared<platform::CEvent>(true, false);
    std::lock_guard<std::mutex> guard(m_exitLock);
    m_exitEvents.push_back(event);
    return event;
}

void CRenderWindow::Relayout(int32_t width, int32_t height)
{
    if (m_backdrop) {
        m_backdrop->SetRect(0, 0, width, height);
    }
    UpdateFocusFrame(0);
}

void CRenderWindow::OnTimer(uint32_t id)
{
    if (id == kCaptureTimerId) {
        CheckCaptures();
    }
}

void CRenderWindow::HandleEvent(const platform::WindowEvent& e)
{
    using platform::EventType;
    switch (e.type) {
    case EventType::Posted:
        if (e.message == kSpriteMessageWindowMessage) {
            OnSpriteMessage(e.wParam, e.lParam);
        } else if (e.message == kButtonWindowMessage) {
            OnButtonMessage(e.wParam);
        } else {
            OnOtherMessage(e.message, e.wParam, e.lParam);
        }
        break;
    case EventType::Timer:
        OnTimer(static_cast<uint32_t>(e.wParam));
        break;
    case EventType::Present:
        PresentFrame();
        break;
    case EventType::Resized:
        OnSize(e.width, e.height);
        break;
    case EventType::Activate:
        OnActivate(e.wParam != 0);
        break;
    case EventType::Close:
        OnCloseRequest();
        break;
    case EventType::KeyDown:
    case EventType::KeyUp:
    case EventType::Char:
        OnKey(e);
        break;
    case EventType::MouseMove:
    case EventType::LButtonDown:
    case EventType::LButtonUp:
    case EventType::LButtonDblClk:
    case EventType::RButtonDown:
    case EventType::RButtonUp:
    case EventType::RButtonDblClk:
    case EventType::MouseWheel:
    case EventType::DropFiles:
        OnMouse(e);
        break;
    case EventType::MouseLeave:
        m_cursorKnown = false;
        break;
    default:
        break;
    }
}

void CRenderWindow::OnSize(int32_t cx, int32_t cy)
{
    // Stored even when zero: RenderFrame reads these and draws nothing while the window is
    // minimised.
    m_clientWidth = cx;
    m_clientHeight = cy;
    if (cx < 1 || cy < 1 || m_logicalWidth == 0 || !m_created) {
        return;
    }
    platform::CSingleLock guard(m_windowLock);
    // The size the next frame takes, and it holds at once: a menu or dialog
    // placed before that frame, and the clicks that follow, use it.
    const auto lw = static_cast<int32_t>(cx / m_scale);
    // Rounded down: 1000 device pixels at scale 1.5 give 666 logical ones.
    const auto lh = static_cast<int32_t>(cy / m_scale);
    if (lw < 1 || lh < 1) {
        return;
    }
    m_frameClientWidth = cx;
    m_frameClientHeight = cy;
    m_logicalWidth = lw;
    m_logicalHeight = lh;
    Relayout(lw, lh);
    UpdateFocusFrame(0);
}

void CRenderWindow::OnActivate(bool active)
{
    m_active = active ? 1 : 0;
    // Keys released while another window had the focus never reach us: a
    // modifier held when we lost it must not still count when we get it back.
    if (!active) m_keyState = 0;
    // ComposeTile darkens the picture while the window is inactive, so each tile has to be
    // repainted when that changes.
    MarkAllDirty();
}

// ---- frames ---------------------------------------------------------------

void CRenderWindow::RenderThreadProc(std::shared_ptr<platform::CEvent> exitEvent)
{
    // A sleep that OnDestroy can cut short. A wake-up without the stop flag goes back to waiting
    // for the rest of the time.
    auto pause = [this](uint32_t ms) {
        std::unique_lock<std::mutex> lock(m_renderWakeLock);
        m_renderWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopRendering.load(); });
    };
    pause(100);
    while (GetMainWindow() == this && !m_stopRendering) {
        const auto start = std::chrono::steady_clock::now();
        RenderFrame(platform::TickCount());
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start).count();
        // Only the rest of the period is slept; a frame that used it up is followed at once by the
        // next.
        if (took < kFramePeriodMs) {
            pause(static_cast<uint32_t>(kFramePeriodMs - took));
        }
    }
    exitEvent->Set();
}

// RenderFrame calls this with m_windowLock already held, so the lock has to allow nesting on one
// thread.
void CRenderWindow::MarkAllDirty()
{
    platform::CSingleLock guard(m_windowLock);
    std::memset(m_dirtyGrid, 1, sizeof(m_dirtyGrid));
}

void CRenderWindow::ClearDirtyGrid()
{
    platform::CSingleLock guard(m_windowLock);
    std::memset(m_dirtyGrid, 0, sizeof(m_dirtyGrid));
}

void CRenderWindow::MarkDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Left and top round down, right and bottom round up, so a partly covered tile counts as
    // dirty. A rectangle from 0 to kTileSize + 1 marks two columns.
    int32_t c0 = std::max(left / kTileSize, 0);
    int32_t r0 = std::max(top / kTileSize, 0);
    int32_t c1 = (right + kTileSize - 1) / kTileSize;
    int32_t r1 = (bottom + kTileSize - 1) / kTileSize;
    if (c1 < 0 || r1 < 0 || c0 >= kDirtyGridSize || r0 >= kDirtyGridSize) {
        return;
    }
    c1 = std::min(c1, kDirtyGridSize);
    r1 = std::min(r1, kDirtyGridSize);
    for (int32_t r = r0; r < r1; ++r) {
        // An inverted rectangle would give a negative count, which as size_t would be huge; it
        // marks nothing instead.
        std::memset(&m_dirtyGrid[r][c0], 1, static_cast<size_t>(std::max(c1 - c0, 0)));
    }
}

// Puts the sprites into drawing order, lowest layer first. The sort is stable, so among equal
// layers the one added later lies on top. Compared as unsigned, a negative layer sorts last and is
// drawn over the others. Callers hold m_windowLock, since m_topLevel is read here.
void CRenderWindow::SortSprites()
{
    platform::CSingleLock guard(m_spriteListLock);
    m_sorted = m_topLevel;
    std::stable_sort(m_sorted.begin(), m_sorted.end(), [](const CSprite* a, const CSprite* b) {
        return static_cast<uint32_t>(a->m_layer) < static_cast<uint32_t>(b->m_layer);
    });
}

void CRenderWindow::AddTopLevelSprite(CSprite* sprite)
{
    platform::CSingleLock guard(m_windowLock);
    if (std::find(m_topLevel.begin(), m_topLevel.end(), sprite) == m_topLevel.end()) {
        m_topLevel.push_back(sprite);
    }
    SortSprites();
}

// Only marks the sprite; EndFrame takes it off the list, and deletes it if m_autoDelete is set. A
// sprite that is not listed is ignored.
void CRenderWindow::RemoveSprite(CSprite* sprite)
{
    platform::CSingleLock guard(m_windowLock);
    if (std::find(m_topLevel.begin(), m_topLevel.end(), sprite) != m_topLevel.end()) {
        sprite->m_closed = 1;
    }
}

// Takes the sprite out of every list at once, without waiting for EndFrame, so that no pointer to
// it remains. It neither releases nor deletes the sprite.
void CRenderWindow::ForgetSprite(CSprite* sprite)
{
    {
        platform::CSingleLock guard(m_windowLock);
        std::erase(m_topLevel, sprite);
        platform::CSingleLock listGuard(m_spriteListLock);
        std::erase(m_sorted, sprite);
    }
    // This needs the CMessageSprite part to be still alive. Called from the base class destructor
    // the cast would give null, and the captures, popups and focus would keep the pointer.
    auto* m = dynamic_cast<CMessageSprite*>(sprite);
    if (m == nullptr) {
        return;
    }
    RemoveHotKeys(m);
    std::erase(m_capture, m);
    std::erase(m_popups, m);
    if (m_focus == m) {
        m_focus = nullptr;
        m_focusFrame = FocusFrameState{};
    }
    if (m_focusFrame.follows == m) {
        m_focusFrame = FocusFrameState{};
    }
}

void CRenderWindow::RenderFrame(uint32_t tick)
{
    // Read once, because OnSize can change the members on the UI thread while this frame is under
    // way.
    const int32_t cw = m_clientWidth;
    const int32_t ch = m_clientHeight;
    if (cw < 1 || ch < 1) {
        return;  // minimised: nothing to show
    }
    const int32_t lw = static_cast<int32_t>(cw / m_scale);
    const int32_t lh = static_cast<int32_t>(ch / m_scale);
    if (lw < 1 || lh < 1) {
        return;
    }
    bool blitted = false;
    {
        platform::CSingleLock guard(m_windowLock);
        m_frameClientWidth = cw;
        m_frameClientHeight = ch;
        m_logicalWidth = lw;
        m_logicalHeight = lh;
        if (!m_backBuffer.HasPixels() || m_backBuffer.width != lw || m_backBuffer.height != lh) {
            FreeImageBuffer(m_backBuffer);
            if (!CreateImageBGRA8(m_backBuffer, lw, lh)) {
                return;
            }
            std::memset(m_backBuffer.data, 0, static_cast<size_t>(m_backBuffer.byteSize));
            MarkAllDirty();
        }
        {
            std::lock_guard<std::mutex> deviceGuard(m_deviceLock);
            if (m_deviceWidth != cw || m_deviceHeight != ch) {
                m_device.assign(static_cast<size_t>(cw) * ch * 4, 0);
                m_deviceWidth = cw;
                m_deviceHeight = ch;
                // Rectangles still waiting to be shown were measured in the old size.
                m_deviceDirty.clear();
            }
        }
        if (++m_frameCount % kFullRedrawEvery == 0) {
            MarkAllDirty();
        }
        // The loop runs over a copy because Render may change m_topLevel on this same thread; the
        // registry check skips a sprite deleted in the meantime.
        std::vector<CSprite*> sprites = m_topLevel;
        for (CSprite* s : sprites) {
            if (s->IsAliveInRegistry() && s->m_visible && !s->m_dismissed) {
                s->Render(tick);
            }
        }
        // Every dirty tile is redrawn, whether or not a sprite reported a
        // change: a closed popup only marks tiles, and must not linger.
        const int32_t rows = std::min((lh + kTileSize - 1) / kTileSize, kDirtyGridSize);
        const int32_t cols = std::min((lw + kTileSize - 1) / kTileSize, kDirtyGridSize);
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                if (!m_dirtyGrid[r][c]) {
                    continue;
                }
                const int32_t l = c * kTileSize, t = r * kTileSize;
                // Tiles at the right and bottom edges are cut to the window.
                const int32_t rr = std::min(l + kTileSize, lw), bb = std::min(t + kTileSize, lh);
                ComposeTile(l, t, rr, bb);
                BlitTile(l, t, rr, bb);
                m_dirtyGrid[r][c] = 0;
                blitted = true;
            }
        }
        EndFrame();
        // EndFrame may have deleted sprites that m_sorted still lists, so it is rebuilt before the
        // lock is released.
        SortSprites();
    }
    if (blitted) {
        // Asked for after m_windowLock is released; the copying to the screen happens later, in
        // PresentFrame.
        m_platform.RequestPresent();
    }
}

void CRenderWindow::EndFrame()
{
    std::vector<CSprite*> keep;
    std::vector<CSprite*> drop;
    keep.reserve(m_topLevel.size());
    for (CSprite* s : m_topLevel) {
        if (!s->IsAliveInRegistry()) {
            // A sprite no longer registered is left out of both lists, so nothing below touches
            // it.
            continue;
        }
        if (s->m_closed || s->m_dismissed) {
            drop.push_back(s);
        } else {
            keep.push_back(s);
        }
    }
    // The list is put in order before the first delete, so code run by a sprite's destructor no
    // longer finds the dropped ones in it. Those without m_autoDelete just leave the list.
    m_topLevel.swap(keep);
    for (CSprite* s : drop) {
        if (s->m_autoDelete) {
            s->Release(1);
            delete s;
        }
    }
}

// Redraws one tile from nothing: clears it, then lets the sprites that overlap it compose
// themselves from the bottom layer up. Runs inside RenderFrame, under m_windowLock.
void CRenderWindow::ComposeTile(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Different lengths show that a sprite came or went since the last sort.
    if (m_sorted.size() != m_topLevel.size()) {
        SortSprites();
    }
    for (int32_t y = top; y < bottom; ++y) {
        std::memset(m_backBuffer.Row(y) + left, 0, static_cast<size_t>(right - left) * 4);
    }
    const SpriteRect tile{left, top, right, bottom};
    platform::CSingleLock listGuard(m_spriteListLock);
    for (CSprite* s : m_sorted) {
        if (!s->IsAliveInRegistry() || !s->IsVisibleChain() || s->m_dismissed) {
            continue;
        }
        const int32_t sl = s->m_left, st = s->m_top;
        const int32_t sr = sl + s->m_surface.width, sb = st + s->m_surface.height;
        if (sr < left || sl > right || sb < top || st > bottom) {
            continue;
        }
        // Third lock in the nesting, after m_windowLock and m_spriteListLock. It keeps the
        // sprite's surface from changing under the composition.
        platform::CSingleLock spriteGuard(s->m_lock);
        s->Compose(m_backBuffer, tile, CSprite::ComposeMode::Window);
    }
    // An inactive window is shown at half brightness: a channel of 200 becomes 100. Alpha stays as
    // it is.
    if (!m_active) {
        for (int32_t y = top; y < bottom; ++y) {
            Pixel8* p = m_backBuffer.Row(y) + left;
            for (int32_t x = left; x < right; ++x, ++p) {
                p->b >>= 1;
                p->g >>= 1;
                p->r >>= 1;
            }
        }
    }
}

void CRenderWindow::BlitTile(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Keeps PresentFrame from showing a half-written tile.
    std::lock_guard<std::mutex> guard(m_deviceLock);
    // The origin is scaled by the real size ratio: with 1500 device pixels for 1000 logical ones,
    // left 64 goes to 96. The 64-bit product cannot overflow.
    const int32_t dx = static_cast<int32_t>(int64_t{left} * m_frameClientWidth / m_logicalWidth);
    const int32_t dy = static_cast<int32_t>(int64_t{top} * m_frameClientHeight / m_logicalHeight);
    int32_t w = right - left, h = bottom - top;
    if (m_scale == 2.0) {
        UpscaleTile2(left, top, right, bottom, dx, dy);
        w *= 2;
        h *= 2;
    } else if (m_scale == 1.5) {
        UpscaleTile15(left, top, right, bottom, dx, dy);
        // Rounded up, so that an odd width is covered: 5 logical pixels give 8 device pixels.
        w = (w * 3 + 1) / 2;
        h = (h * 3 + 1) / 2;
    } else {
        for (int32_t y = top; y < bottom && y < m_deviceHeight; ++y) {
            const int32_t n = std::min(right, m_deviceWidth) - left;
            if (n > 0) {
                std::memcpy(&m_device[(static_cast<size_t>(y) * m_deviceWidth + left) * 4],
                            m_backBuffer.Row(y) + left, static_cast<size_t>(n) * 4);
            }
        }
    }
    // Collected until PresentFrame takes them, and cut to the device buffer so that no rectangle
    // reaches past its pixels.
    m_deviceDirty.push_back(platform::WinRect{dx, dy, std::min(dx + w, m_deviceWidth),
                                              std::min(dy + h, m_deviceHeight)});
}

// Each source pixel becomes a 2 x 2 block: bottom right the pixel, bottom
// left its mean with the left neighbour, top right with the pixel above, top
// left the mean of the four. The buffer's first column and row stand in for
// their missing neighbours.
void CRenderWindow::UpscaleTile2(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 int32_t dx, int32_t dy)
{
    Pixel8* device = reinterpret_cast<Pixel8*>(m_device.data());
    // Source columns whose two device columns both fit, then a last half one.
    const int32_t fullEnd = std::min(right, left + std::max(m_deviceWidth - dx, 0) / 2);
    // True when there is room for just one more device column. Writing the full pair there would
    // run into the next row of the buffer.
    const bool halfColumn = fullEnd < right && dx + 2 * (fullEnd - left) < m_deviceWidth;
    for (int32_t y = top; y < bottom; ++y) {
        const int32_t oy = dy + 2 * (y - top);
        if (oy >= m_deviceHeight) {
            break;
        }
        Pixel8* row0 = device + static_cast<size_t>(oy) * m_deviceWidth + dx;
        // On the last device row there is no second line to write, and block then fills the upper
        // half only.
        Pixel8* row1 = oy + 1 < m_deviceHeight ? row0 + m_deviceWidth : nullptr;
        const Pixel8* row = m_backBuffer.Row(y);
        // The row above may belong to another tile. RenderFrame goes row by row from the top, so
        // that tile is already up to date.
        const Pixel8* above = m_backBuffer.Row(y > 0 ? y - 1 : 0);
        auto block = [&](int32_t x, bool both) {
            const int32_t lx = x > 0 ? x - 1 : 0;
            Pixel8 p = row[x];
            p.a = 255;
            const int32_t ox = 2 * (x - left);
            row0[ox] = Mean4(p, row[lx], above[x], above[lx]);
            if (both) row0[ox + 1] = MeanPixel(p, above[x]);
            if (row1 != nullptr) {
                row1[ox] = MeanPixel(p, row[lx]);
                if (both) row1[ox + 1] = p;
            }
        };
        for (int32_t x = left; x < fullEnd; ++x) {
            block(x, true);
        }
        if (halfColumn) {
            block(fullEnd, false);
        }
    }
}

// Each 2 x 2 block p0 p1 / q0 q1 becomes 3 x 3: the corners kept, the edges
// the means of their two corners, the centre the mean of the middle row's
// outer values. The buffer's last column and row are repeated at its edges.
void CRenderWindow::UpscaleTile15(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  int32_t dx, int32_t dy)
{
    auto put = [this](int32_t x, int32_t y, const Pixel8& p) {
        // Blocks are written as whole 3 x 3 squares and may hang over the edge, so each pixel is
        // checked.
        if (x < m_deviceWidth && y < m_deviceHeight) {
            std::memcpy(&m_device[(static_cast<size_t>(y) * m_deviceWidth + x) * 4], &p, 4);
        }
    };
    const int32_t lastX = m_backBuffer.width - 1;
    const int32_t lastY = m_backBuffer.height - 1;
    for (int32_t y = top; y < bottom; y += 2) {
        const Pixel8* prow = m_backBuffer.Row(y);
        const Pixel8* qrow = m_backBuffer.Row(std::min(y + 1, lastY));
        const int32_t oy = dy + 3 * (y - top) / 2;
        for (int32_t x = left; x < right; x += 2) {
            const int32_t x1 = std::min(x + 1, lastX);
            Pixel8 p0 = prow[x], p1 = prow[x1], q0 = qrow[x], q1 = qrow[x1];
            // Device pixels are opaque, whatever alpha the composition left behind.
            p0.a = p1.a = q0.a = q1.a = 255;
            const Pixel8 m0 = MeanPixel(p0, q0), m2 = MeanPixel(p1, q1);
            // x - left is even, so the division is exact: the pair at offset 4 fills the columns
            // at 6, 7 and 8.
            const int32_t ox = dx + 3 * (x - left) / 2;
            put(ox, oy, p0);
            put(ox + 1, oy, MeanPixel(p0, p1));
            put(ox + 2, oy, p1);
            put(ox, oy + 1, m0);
            put(ox + 1, oy + 1, MeanPixel(m0, m2));
            put(ox + 2, oy + 1, m2);
            put(ox, oy + 2, q0);
            put(ox + 1, oy + 2, MeanPixel(q0, q1));
            put(ox + 2, oy + 2, q1);
        }
    }
}

void CRenderWindow::PresentFrame()
{
    // Held until the platform has taken the pixels, so the render thread can neither write nor
    // resize m_device meanwhile.
    std::lock_guard<std::mutex> guard(m_deviceLock);
    // An earlier present may already have shown everything this request was made for.
    if (m_deviceDirty.empty() || m_device.empty()) {
        return;
    }
    platform::FrameView view{m_device.data(), m_deviceWidth, m_deviceHeight, m_deviceWidth * 4};
    m_platform.Present(view, m_deviceDirty.data(), m_deviceDirty.size());
    m_deviceDirty.clear();
}

// Copies a part of the last composed picture, in logical pixels. The rectangle is cut to the
// buffer, so the image can be smaller than asked: left -10 and right 50 give a width of 50.
// Returns 0 when nothing is left, no frame exists yet or the image cannot be created.
int32_t CRenderWindow::Snapshot(ImageBGRA8& image, const SpriteRect& rect)
{
    platform::CSingleLock guard(m_windowLock);
    if (!m_backBuffer.HasPixels()) {
        return 0;
    }
    const int32_t l = std::max(rect.left, 0), t = std::max(rect.top, 0);
    const int32_t r = std::min(rect.right, m_backBuffer.width);
    const int32_t b = std::min(rect.bottom, m_backBuffer.height);
    if (r <= l || b <= t) {
        return 0;
    }
    if (!CreateImageBGRA8(image, r - l, b - t)) {
        return 0;
    }
    for (int32_t y = t; y < b; ++y) {
        std::memcpy(image.Row(y - t), m_backBuffer.Row(y) + l, static_cast<size_t>(r - l) * 4);
    }
    return 1;
}

// ---- sprite messages ------------------------------------------------------

int32_t CRenderWindow::QueueSpriteMessage(std::unique_ptr<SpriteMessage> message)
{
    // Taken before the move: the address is both the key in m_pending and what travels through the
    // platform queue.
    SpriteMessage* raw = message.get();
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        m_pending.emplace(raw, std::move(message));
    }
    // Posted only after the entry is stored, because the UI thread may handle it at once and would
    // ignore an unknown pointer. m_pending owns the message until then, so one never handled is
    // freed with the window.
    m_platform.PostWindowMessage(kSpriteMessageWindowMessage, 0, reinterpret_cast<intptr_t>(raw));
    return 1;
}

int32_t CRenderWindow::OnSpriteMessage(intptr_t, intptr_t lParam)
{
    auto* raw = reinterpret_cast<SpriteMessage*>(lParam);
    {
        // Only records this window queued are ever dereferenced.
        std::lock_guard<std::mutex> guard(m_pendingLock);
        if (!m_pending.contains(raw)) {
            return 0;
        }
    }
    int32_t result = 0;
    // The target may have gone since the message was posted; the message is then dropped and the
    // result is 0.
    if (IsSpriteIdAliveFor(raw->targetId, raw->target)) {
        // m_pendingLock is not held during the call, so the handler can queue further messages.
        result = raw->target->OnMessage(*raw);
    }
    std::lock_guard<std::mutex> guard(m_pendingLock);
    // Frees the message, so neither it nor a reference to it may be used after this.
    m_pending.erase(raw);
    return result;
}

size_t CRenderWindow::PendingMessageCount()
{
    std::lock_guard<std::mutex> guard(m_pendingLock);
    return m_pending.size();
}
