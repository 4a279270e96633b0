// Input and loop records of the window seam, shaped like the classic desktop
// messages the interface code was written against: virtual-key codes, MK_
// button flags, wheel deltas of 120 a notch, double clicks in place of the
// second button-down, repeat counts and control codes for Ctrl+letter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Button and modifier flags carried by mouse events.
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
constexpr uint32_t MK_MBUTTON = 0x0010;

constexpr int32_t kWheelDelta = 120;

// Virtual-key codes. Letters and digits use their upper-case ASCII codes.
enum VirtualKey : uint32_t {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
    VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
    VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25,
    VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F12 = 0x7B,
    VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
};

enum class EventType : uint8_t {
    None,
    MouseMove,
    LButtonDown, LButtonUp, LButtonDblClk,
    RButtonDown, RButtonUp, RButtonDblClk,
    MouseWheel,
    MouseLeave,
    KeyDown, KeyUp,
    Char,          // one UTF-16 unit, control codes included
    Posted,        // a posted window message (message, wParam, lParam)
    Timer,         // a window timer fired (id in wParam)
    Present,       // the render thread has a frame ready
    DropFiles,     // files dropped at (x, y)
    Resized,       // new client size in (width, height)
    Activate,      // wParam 1 active, 0 inactive
    Close,         // the user asked to close the window
    Quit,          // the program is ending; loops unwind
};

// One event. Positions are client pixels of the window (device pixels).
struct WindowEvent {
    EventType type = EventType::None;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t flags = 0;      // MK_ flags for mouse events
    int32_t wheelDelta = 0;  // multiples of kWheelDelta, positive away from the user
    uint32_t vk = 0;         // virtual key for key events
    uint32_t repeat = 1;     // repeat count for key events
    char16_t ch = 0;         // Char
    uint32_t message = 0;    // Posted
    intptr_t wParam = 0;     // Posted, Timer, Activate
    intptr_t lParam = 0;     // Posted
    int32_t width = 0;       // Resized
    int32_t height = 0;
    std::vector<std::u16string> files;  // DropFiles
};

inline WindowEvent MakePosted(uint32_t message, intptr_t wParam, intptr_t lParam)
{
    WindowEvent e;
    e.type = EventType::Posted;
    e.message = message;
    e.wParam = wParam;
    e.lParam = lParam;
    return e;
}

// Cursors the interface asks for. Custom cursors get ids from kCustomCursorBase on.
enum class CursorKind : int32_t {
    Arrow, Hand, IBeam, Wait, Cross, SizeNWSE, SizeNESW, SizeWE, SizeNS, SizeAll, No,
};
constexpr int32_t kCustomCursorBase = 1000;

}  // namespace platform
