/*
 * Runs the program's window on SDL, copying finished frames to the window surface and turning SDL
 * events into WindowEvents. Translate puts zero, one or several events into m_pending for each SDL
 * event; the poll and wait calls empty that queue before they ask SDL for more, which keeps the
 * order. Create has to succeed before there is a window to act on, and Destroy releases cursors,
 * window and video in that order. Wake posts an event type of its own that ends a wait without
 * reaching the caller as an event.
 */
#include "platform/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "platform/FileChooser.h"
#include "platform/Utf.h"
#include "platform/X11Selection.h"

namespace platform {

namespace {

// SDL names letter keys by their lower-case character while virtual keys use the capital, so the A
// key gives 'A' with or without Shift. A result of 0 means no counterpart, and Translate then
// drops the key event; typed text is not affected, as it comes through SDL_TEXTINPUT.
uint32_t VirtualKeyFromSdl(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<uint32_t>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<uint32_t>('0' + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return VK_F1 + static_cast<uint32_t>(key - SDLK_F1);
    }
    // SDL numbers the keypad 1 to 9 and then 0, so 0 is handled in the switch below. Keypad 3
    // gives VK_NUMPAD0 + 1 + 2.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        return VK_NUMPAD0 + 1 + static_cast<uint32_t>(key - SDLK_KP_1);
    }
    switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    // Both characters lead to the same virtual key, whichever of them the layout reports for it.
    case SDLK_PLUS: case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    default: return 0;
    }
}

// SetCursor casts a plain number to CursorKind, so the default also covers numbers that name no
// kind.
SDL_SystemCursor SystemCursorFor(CursorKind kind)
{
    switch (kind) {
    case CursorKind::Hand: return SDL_SYSTEM_CURSOR_HAND;
    case CursorKind::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorKind::Wait: return SDL_SYSTEM_CURSOR_WAIT;
    case CursorKind::Cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorKind::SizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case CursorKind::SizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorKind::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorKind::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorKind::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorKind::No: return SDL_SYSTEM_CURSOR_NO;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// The dummy and offscreen drivers run without a screen, and a null driver means that video is not
// started. Callers use this to tell whether a message box could be seen and whether a missing
// cursor is an error.
bool HasDisplay()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "dummy") != 0 &&
           std::strcmp(driver, "offscreen") != 0;
}

}  // namespace

CSdlWindow::CSdlWindow() = default;

CSdlWindow::~CSdlWindow() { Destroy(); }

// Refuses to run while a window exists. Failures after video has started go through Destroy, so a
// failed call leaves no window and hands back the video subsystem if it was started here.
int CSdlWindow::Create(std::u16string_view title, int32_t width, int32_t height)
{
    if (m_window != nullptr || width <= 0 || height <= 0) {
        return 0;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "video initialisation failed: %s\n", SDL_GetError());
            return 0;
        }
        // Remembered so that Destroy shuts video down only when this window started it.
        m_ownsVideo = true;
    }
    // The type is registered once and kept through Destroy and a later Create. 0 can mean "none
    // yet" because SDL hands out user types from SDL_USEREVENT upwards.
    if (m_wakeEvent == 0) {
        uint32_t type = SDL_RegisterEvents(1);
        if (type == static_cast<uint32_t>(-1)) {
            Destroy();
            return 0;
        }
        m_wakeEvent = type;
    }
    std::string utf8 = ToUtf8(title);
    // Borderless leaves out the system's frame and title bar; the title is still given to the
    // window manager.
    m_window = SDL_CreateWindow(utf8.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                width, height, SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE);
    if (m_window == nullptr) {
        std::fprintf(stderr, "window creation failed: %s\n", SDL_GetError());
        Destroy();
        return 0;
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    // Needed for SDL_TEXTINPUT, from which Translate makes the Char events of typed text.
    SDL_StartTextInput();
    return 1;
}

// Each step checks its own state, so this may run twice or on a half-built window, as Create does
// after a failure. Cursors are freed first, while the video subsystem that made them is still
// running. Null entries are custom cursors made without a display.
void CSdlWindow::Destroy()
{
    for (auto& entry : m_cursors) {
        if (entry.second != nullptr) {
            SDL_FreeCursor(entry.second);
        }
    }
    m_cursors.clear();
    if (m_window != nullptr) {
        SDL_StopTextInput();
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (m_ownsVideo) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_ownsVideo = false;
    }
}

uint32_t CSdlWindow::Ticks() const { return TickCount(); }

// Copies the given rectangles of the frame to the same place in the window and shows them. A count
// of 0 means the whole frame, and rects is not read then. Pixels go through a format conversion,
// so the surface may have any layout SDL can convert to.
int CSdlWindow::Present(const FrameView& frame, const WinRect* rects, size_t count)
{
    if (m_window == nullptr || frame.pixels == nullptr) {
        return 0;
    }
    // Fetched anew for each frame, since SDL invalidates the surface when the window changes size.
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    if (surface == nullptr) {
        return 0;
    }
    WinRect all{0, 0, frame.width, frame.height};
    if (count == 0) {
        rects = &all;
        count = 1;
    }
    std::vector<SDL_Rect> updated;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return 0;
    }
    for (size_t i = 0; i < count; ++i) {
        // Clips to both frame and surface, whose sizes can differ around a resize. With a frame
        // 1000 wide and a surface 800 wide, a rectangle from 700 to 900 ends at 800 and is 100
        // wide.
        int32_t l = std::max(rects[i].left, 0);
        int32_t t = std::max(rects[i].top, 0);
        int32_t r = std::min({rects[i].right, frame.width, surface->w});
        int32_t b = std::min({rects[i].bottom, frame.height, surface->h});
        if (r <= l || b <= t) {
            continue;
        }
        // The source has 4 bytes a pixel: row 2, column 10 with a stride of 400 starts at 2 * 400
        // + 40 = 840. The target uses the surface's own pitch and pixel size.
        const uint8_t* src = frame.pixels + static_cast<size_t>(t) * frame.stride + l * 4;
        uint8_t* dst = static_cast<uint8_t*>(surface->pixels) +
                       static_cast<size_t>(t) * surface->pitch +
                       l * surface->format->BytesPerPixel;
        SDL_ConvertPixels(r - l, b - t, SDL_PIXELFORMAT_BGRA32, src, frame.stride,
                          surface->format->format, dst, surface->pitch);
        updated.push_back(SDL_Rect{l, t, r - l, b - t});
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    // Rectangles that were all clipped away leave nothing to show, which counts as success.
    if (updated.empty()) {
        return 1;
    }
    return SDL_UpdateWindowSurfaceRects(m_window, updated.data(),
                                        static_cast<int>(updated.size())) == 0 ? 1 : 0;
}

// Reads what the window surface holds, not the last frame given to Present. The result is tightly
// packed, width * 4 bytes a row, top row first.
int CSdlWindow::ReadBack(std::vector<uint8_t>& bgra, int32_t& width, int32_t& height) const
{
    if (m_window == nullptr) {
        return 0;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    if (surface == nullptr) {
        return 0;
    }
    // Without a window or surface the outputs keep their old values; from here on they are set
    // even if locking or conversion then fails and 0 is returned.
    width = surface->w;
    height = surface->h;
    // The cast comes first so that the whole product is computed in size_t.
    bgra.assign(static_cast<size_t>(width) * height * 4, 0);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return 0;
    }
    int rc = SDL_ConvertPixels(width, height, surface->format->format, surface->pixels,
                               surface->pitch, SDL_PIXELFORMAT_BGRA32, bgra.data(), width * 4);
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    // The window surface has no alpha of its own: what is shown is opaque.
    if (!SDL_ISPIXELFORMAT_ALPHA(surface->format->format)) {
        for (size_t i = 3; i < bgra.size(); i += 4) {
            bgra[i] = 255;
        }
    }
    return rc == 0 ? 1 : 0;
}

void CSdlWindow::GetClientSize(int32_t& width, int32_t& height) const
{
    // Callers get 0 x 0, not leftover values, when there is no window.
    width = height = 0;
    if (m_window != nullptr) {
        SDL_GetWindowSize(m_window, &width, &height);
    }
}

void CSdlWindow::GetPosition(int32_t& x, int32_t& y) const
{
    x = y = 0;
    if (m_window != nullptr) {
        SDL_GetWindowPosition(m_window, &x, &y);
    }
}

void CSdlWindow::SetPosition(int32_t x, int32_t y)
{
    if (m_window != nullptr) {
        SDL_SetWindowPosition(m_window, x, y);
    }
}

void CSdlWindow::SetSize(int32_t width, int32_t height)
{
    if (m_window != nullptr) {
        SDL_SetWindowSize(m_window, width, height);
    }
}

void CSdlWindow::SetMinimumSize(int32_t width, int32_t height)
{
    if (m_window != nullptr) {
        SDL_SetWindowMinimumSize(m_window, width, height);
    }
}

void CSdlWindow::Minimize()
{
    if (m_window != nullptr) {
        SDL_MinimizeWindow(m_window);
    }
}

void CSdlWindow::Maximize()
{
    if (m_window != nullptr) {
        SDL_MaximizeWindow(m_window);
    }
}

void CSdlWindow::Raise()
{
    if (m_window == nullptr) return;
    SDL_ShowWindow(m_window);
    // Only a minimised window is restored; calling this on a maximised one would shrink it to its
    // normal size.
    if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(m_window);
    SDL_RaiseWindow(m_window);
}

void CSdlWindow::Restore()
{
    if (m_window != nullptr) {
        SDL_RestoreWindow(m_window);
    }
}

bool CSdlWindow::IsMaximized() const
{
    return m_window != nullptr && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MAXIMIZED) != 0;
}

void CSdlWindow::SetTitle(std::u16string_view title)
{
    if (m_window != nullptr) {
        SDL_SetWindowTitle(m_window, ToUtf8(title).c_str());
    }
}

// The desktop area left free by panels, as edges rather than sizes: x 0, y 30, 1920 x 1050 becomes
// 0, 30, 1920, 1080.
WinRect CSdlWindow::UsableBounds() const
{
    // Without a window, or when its display cannot be found, display 0 is used.
    int display = m_window != nullptr ? SDL_GetWindowDisplayIndex(m_window) : 0;
    // These values remain if neither query below fills the rectangle.
    SDL_Rect r{0, 0, 1024, 768};
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &r) != 0) {
        SDL_GetDisplayBounds(0, &r);
    }
    return WinRect{r.x, r.y, r.x + r.w, r.y + r.h};
}

// Gives desktop coordinates, unlike mouse events, which are relative to the window.
void CSdlWindow::GetGlobalCursor(int32_t& x, int32_t& y) const
{
    SDL_GetGlobalMouseState(&x, &y);
}

// While captured, mouse events keep coming when the pointer leaves the window, as a drag needs.
void CSdlWindow::CaptureMouse(bool capture) { SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE); }

// Tells the input method where text is being typed, so it can place its own window near that spot.
void CSdlWindow::SetTextInputPoint(int32_t x, int32_t y)
{
    SDL_Rect r{x, y, 1, 20};
    SDL_SetTextInputRect(&r);
}

// System cursors are made on first use and kept in m_cursors; custom ones are there already. A
// null entry is a custom cursor made without a display, and selecting it does nothing.
void CSdlWindow::SetCursor(int32_t cursor)
{
    auto it = m_cursors.find(cursor);
    if (it != m_cursors.end() && it->second == nullptr) {
        return;
    }
    if (it == m_cursors.end()) {
        // Custom ids exist only if CreateCustomCursor stored them, so one not found above is
        // unknown and the current cursor stays.
        if (cursor >= kCustomCursorBase || cursor < 0) {
            return;
        }
        SDL_Cursor* c = SDL_CreateSystemCursor(SystemCursorFor(static_cast<CursorKind>(cursor)));
        // The failure is not stored, so the next request for this cursor tries again.
        if (c == nullptr) {
            return;
        }
        it = m_cursors.emplace(cursor, c).first;
    }
    SDL_SetCursor(it->second);
}

int32_t CSdlWindow::CreateCustomCursor(const uint8_t* data, const uint8_t* mask, int32_t width,
                                       int32_t height, int32_t hotX, int32_t hotY)
{
    // The bits are packed eight pixels to a byte, so rows must be a multiple of 8 wide.
    if (data == nullptr || mask == nullptr || width <= 0 || height <= 0 || width % 8 != 0) {
        return -1;
    }
    // The seam's bits already have SDL's meaning (data+mask black, mask only white).
    SDL_Cursor* c = SDL_CreateCursor(data, mask, width, height, hotX, hotY);
    if (c == nullptr && HasDisplay()) {
        return -1;
    }
    // Drivers without a display have no cursors at all: the id stays valid
    // and selecting it changes nothing.
    int32_t id = m_nextCustomCursor++;
    // The map owns the cursor until Destroy frees it; after that the id is unknown to SetCursor.
    m_cursors[id] = c;
    return id;
}

// Uses the horizontal resolution of the window's display, or 96 when SDL cannot tell it or reports
// nothing positive.
double CSdlWindow::DisplayDpi() const
{
    int display = m_window != nullptr ? SDL_GetWindowDisplayIndex(m_window) : 0;
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(display < 0 ? 0 : display, &ddpi, &hdpi, &vdpi) != 0 || hdpi <= 0) {
        return 96.0;
    }
    return hdpi;
}

int CSdlWindow::SetClipboardText(std::u16string_view text)
{
    return SDL_SetClipboardText(ToUtf8(text).c_str()) == 0 ? 1 : 0;
}

CClipboard& CSdlWindow::Clipboard()
{
    if (!m_formatsTried) {
        // Set before the attempt, so a failed connection is not tried again at each call. The
        // first call decides for good, and video has to be running by then for the x11 bridge to
        // be considered.
        m_formatsTried = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
            if (std::unique_ptr<CX11Clipboard> bridge = CX11Clipboard::Connect()) {
                // SDL's own text selection is served by this thread's event
                // pump: keep it pumping while a read waits for an answer.
                bridge->SetWaitHook([] { SDL_PumpEvents(); });
                m_formats = std::move(bridge);
            }
        }
    }
    // Without the bridge the base class's clipboard is used.
    return m_formats ? *m_formats : CWindow::Clipboard();
}

int CSdlWindow::GetClipboardText(std::u16string& text)
{
    char* raw = SDL_GetClipboardText();
    if (raw == nullptr) {
        return 0;
    }
    text = ToUtf16(raw);
    // SDL allocated the text for the caller, so it must be given back with SDL_free.
    SDL_free(raw);
    return 1;
}

// Falls back to stderr when there is no screen or the box cannot be shown, so the text is not
// lost. The parent window may be null.
void CSdlWindow::ShowPlainMessage(std::u16string_view title, std::u16string_view text)
{
    std::string t = ToUtf8(title);
    std::string m = ToUtf8(text);
    if (HasDisplay() &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, t.c_str(), m.c_str(), m_window) == 0) {
        return;
    }
    std::fprintf(stderr, "%s: %s\n", t.c_str(), m.c_str());
}

// Shares RunFileChooser with ChooseFolder; the second flag, false here, asks for a folder. path is
// changed only when something was chosen.
int CSdlWindow::ChooseFile(std::u16string_view title, std::u16string_view initialPath,
                           const std::vector<std::u16string>& filters, bool save,
                           std::u16string& path)
{
    std::vector<std::string> f;
    for (const auto& filter : filters) {
        f.push_back(ToUtf8(filter));
    }
    std::string chosen;
    if (!RunFileChooser(ToUtf8(title), ToUtf8(initialPath), f, save, false, chosen)) {
        return 0;
    }
    path = ToUtf16(chosen);
    return 1;
}

int CSdlWindow::ChooseFolder(std::u16string_view title, std::u16string_view initialPath,
                             std::u16string& path)
{
    std::string chosen;
    if (!RunFileChooser(ToUtf8(title), ToUtf8(initialPath), {}, false, true, chosen)) {
        return 0;
    }
    path = ToUtf16(chosen);
    return 1;
}

// Does nothing before Create has registered the event type. The event carries no data:
// PollSystemEvent passes over it, and WaitSystemEvent returns 0 early.
void CSdlWindow::Wake()
{
    if (m_wakeEvent == 0) {
        return;
    }
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = m_wakeEvent;
    SDL_PushEvent(&e);  // thread-safe
}

// Takes buttons and modifiers from SDL's current state, not from an event. Left and right Shift or
// Ctrl count alike.
uint32_t CSdlWindow::MouseFlags() const
{
    uint32_t flags = 0;
    uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    if (buttons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
    if (mod & KMOD_CTRL) flags |= MK_CONTROL;
    return flags;
}

// A break leads to the end, where out is queued. A return skips that, either because the event is
// dropped or because the case has queued its own events. A new case has to pick the matching exit.
void CSdlWindow::Translate(const SDL_Event& e)
{
    WindowEvent out;
    switch (e.type) {
    case SDL_MOUSEMOTION:
        out.type = EventType::MouseMove;
        out.x = e.motion.x;
        out.y = e.motion.y;
        out.flags = MouseFlags();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // A second click within the double-click time arrives as DblClk in
        // place of its button-down, as the interface code expects.
        bool dbl = down && e.button.clicks >= 2 && e.button.clicks % 2 == 0;
        // clicks goes on counting in a fast series: presses 1, 2, 3, 4 give Down, DblClk, Down,
        // DblClk. Releases are plain button-up events throughout.
        if (e.button.button == SDL_BUTTON_LEFT) {
            out.type = down ? (dbl ? EventType::LButtonDblClk : EventType::LButtonDown)
                            : EventType::LButtonUp;
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
            out.type = down ? (dbl ? EventType::RButtonDblClk : EventType::RButtonDown)
                            : EventType::RButtonUp;
        } else {
            // Other buttons produce no events, though MouseFlags still reports a held middle
            // button.
            return;
        }
        out.x = e.button.x;
        out.y = e.button.y;
        out.flags = MouseFlags();
        break;
    }
    case SDL_MOUSEWHEEL: {
        int notches = e.wheel.y;
        // With reversed scrolling SDL delivers the opposite sign; turning it back gives one
        // direction for all settings.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            notches = -notches;
        }
        // A purely horizontal scroll has no vertical notches and is dropped.
        if (notches == 0) {
            return;
        }
        out.type = EventType::MouseWheel;
        out.wheelDelta = notches * kWheelDelta;
        SDL_GetMouseState(&out.x, &out.y);
        out.flags = MouseFlags();
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        out.type = e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
        out.vk = VirtualKeyFromSdl(e.key.keysym.sym);
        if (out.vk == 0) {
            return;
        }
        out.repeat = 1;
        // Bit 30 of the classic key data: the key was already down.
        out.lParam = e.key.repeat ? (intptr_t{1} << 30) : 0;
        // Queued here, not at the end, because the Char event made below has to follow its
        // KeyDown.
        m_pending.push_back(out);
        if (e.type != SDL_KEYDOWN) {
            return;
        }
        // SDL sends no text for these; text fields expect their control codes.
        char16_t code = 0;
        bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        // Ctrl+C has vk 'C', so the code is 67 - 65 + 1 = 3. With Alt held as well no control code
        // is made.
        if (ctrl && !alt && out.vk >= 'A' && out.vk <= 'Z') {
            code = static_cast<char16_t>(out.vk - 'A' + 1);
        } else if (out.vk == VK_BACK) {
            code = 8;
        } else if (out.vk == VK_RETURN) {
            code = 13;
        } else if (out.vk == VK_ESCAPE) {
            code = 27;
        } else if (out.vk == VK_TAB) {
            code = 9;
        }
        if (code != 0) {
            WindowEvent ch;
            ch.type = EventType::Char;
            ch.ch = code;
            m_pending.push_back(ch);
        }
        return;
    }
    case SDL_TEXTINPUT: {
        std::u16string text = ToUtf16(e.text.text);
        // One event per UTF-16 unit: a character beyond U+FFFF, such as U+1F600, arrives as two
        // Char events, D83D and then DE00.
        for (char16_t c : text) {
            WindowEvent ch;
            ch.type = EventType::Char;
            ch.ch = c;
            m_pending.push_back(ch);
        }
        return;
    }
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        // SDL sends this for size changes made by the program as well as by the user, so SetSize
        // is reported too.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            out.type = EventType::Resized;
            out.width = e.window.data1;
            out.height = e.window.data2;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out.type = EventType::Activate;
            out.wParam = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            out.type = EventType::MouseLeave;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            out.type = EventType::Present;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            out.type = EventType::Close;
            break;
        default:
            return;
        }
        break;
    // SDL can send this in addition to the close event of the last window, so one request may
    // arrive as two Close events.
    case SDL_QUIT:
        out.type = EventType::Close;
        break;
    case SDL_DROPBEGIN:
        // A drop is gathered over several events: begin clears the list, each file is added, and
        // complete delivers them all as one DropFiles event.
        m_dropping.clear();
        return;
    case SDL_DROPFILE:
        if (e.drop.file != nullptr) {
            m_dropping.push_back(ToUtf16(e.drop.file));
            // SDL leaves the file name to the receiver, so it is freed once it has been converted.
            SDL_free(e.drop.file);
        }
        return;
    case SDL_DROPCOMPLETE: {
        if (m_dropping.empty()) {
            return;
        }
        // No position comes with a drop: route it by where the mouse is now.
        int gx = 0, gy = 0, wx = 0, wy = 0;
        // Both positions are on the desktop, and their difference is relative to the window: mouse
        // x 500 and window x 300 give 200.
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(m_window, &wx, &wy);
        out.type = EventType::DropFiles;
        out.x = gx - wx;
        out.y = gy - wy;
        // out.files is still empty, so the swap hands over the names and clears m_dropping in one
        // step.
        out.files.swap(m_dropping);
        break;
    }
    default:
        return;
    }
    m_pending.push_back(std::move(out));
}

// Takes the oldest event first; event is left alone when the queue is empty.
int CSdlWindow::TakePending(WindowEvent& event)
{
    if (m_pending.empty()) {
        return 0;
    }
    event = std::move(m_pending.front());
    m_pending.pop_front();
    return 1;
}

int CSdlWindow::PollSystemEvent(WindowEvent& event)
{
    if (TakePending(event)) {
        return 1;
    }
    SDL_Event e;
    // Goes on past SDL events that translate to nothing, so 0 means that SDL has no more to give
    // or there is no window. If one SDL event yields several, the rest wait in m_pending for the
    // next calls.
    while (m_window != nullptr && SDL_PollEvent(&e)) {
        if (e.type != m_wakeEvent) {
            Translate(e);
        }
        if (TakePending(event)) {
            return 1;
        }
    }
    return 0;
}

// Returns 1 with an event, 0 without one and -1 when there is no window to wait on. It handles a
// single SDL event, so 0 does not prove that the time is up: a wake or an event that translates to
// nothing ends the wait as well.
int CSdlWindow::WaitSystemEvent(WindowEvent& event, int32_t timeoutMs)
{
    if (TakePending(event)) {
        return 1;
    }
    if (m_window == nullptr) {
        return -1;
    }
    SDL_Event e;
    // A negative timeout waits without limit.
    int got = timeoutMs < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeoutMs);
    if (!got) {
        return 0;
    }
    if (e.type != m_wakeEvent) {
        Translate(e);
    }
    return TakePending(event);
}

// Works before any window exists. If video is not started there is no driver to ask, so the
// environment variables of X11 and Wayland tell whether a screen is likely. Without one, or if the
// box fails, the text goes to stderr.
void ShowStartupMessage(std::u16string_view title, std::u16string_view text)
{
    std::string t = ToUtf8(title);
    std::string m = ToUtf8(text);
    bool display = SDL_WasInit(SDL_INIT_VIDEO) != 0
                       ? HasDisplay()
                       : (std::getenv("DISPLAY") != nullptr ||
                          std::getenv("WAYLAND_DISPLAY") != nullptr);
    if (display &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, t.c_str(), m.c_str(), nullptr) == 0) {
        return;
    }
    std::fprintf(stderr, "%s: %s\n", t.c_str(), m.c_str());
}

// Ends every SDL subsystem, whoever started it, so windows have to be destroyed before this call.
void ShutdownWindowSystem() { SDL_Quit(); }

}  // namespace platform
