/*
 * Plays scripted events against a clock that moves only when told to, so the one real wait is for
 * posts from other threads. The script calls append to m_script; PollSystemEvent and
 * WaitSystemEvent take from its front through TakeScripted, which moves clock and cursor along.
 * SetSize feeds the same queue, so a resize arrives behind events already scripted. Present copies
 * into m_frame, from which PixelAt and DumpFramePng read. m_frame holds m_width x m_height x 4
 * bytes, a size that Create and SetSize must change together with the two fields.
 */
#include "platform/HeadlessWindow.h"

#include <algorithm>
#include <cstring>

#include "platform/Clock.h"
#include "platform/WindowPng.h"

namespace platform {

CHeadlessWindow::CHeadlessWindow() { SetFakeClock(m_now); }

CHeadlessWindow::~CHeadlessWindow() { ClearFakeClock(); }

void CHeadlessWindow::SetTicks(uint32_t now)
{
    m_now = now;
    SetFakeClock(now);
}

int CHeadlessWindow::Create(std::u16string_view title, int32_t width, int32_t height)
{
    // The limit keeps the frame at 1 GiB at most (16384 x 16384 x 4). A refused size leaves the
    // window as it was.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        return 0;
    }
    m_title = title;
    m_width = width;
    m_height = height;
    m_frame.assign(static_cast<size_t>(width) * height * 4, 0);
    m_created = true;
    return 1;
}

void CHeadlessWindow::ScriptEvent(const WindowEvent& event)
{
    m_script.push_back(Scripted{std::nullopt, event});
}

void CHeadlessWindow::ScriptEventAt(uint32_t tick, const WindowEvent& event)
{
    m_script.push_back(Scripted{tick, event});
}

// Coordinates are relative to the client area. The cursor follows only when the event is taken,
// not when it is scripted.
void CHeadlessWindow::ScriptMouse(EventType type, int32_t x, int32_t y, uint32_t flags)
{
    WindowEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.flags = flags;
    ScriptEvent(e);
}

void CHeadlessWindow::ScriptKey(uint32_t vk, bool down)
{
    WindowEvent e;
    e.type = down ? EventType::KeyDown : EventType::KeyUp;
    e.vk = vk;
    ScriptEvent(e);
}

void CHeadlessWindow::ScriptText(std::u16string_view text)
{
    // One event per UTF-16 unit: a character outside the basic plane arrives as two Char events,
    // its surrogates in order. No key events accompany them.
    for (char16_t c : text) {
        WindowEvent e;
        e.type = EventType::Char;
        e.ch = c;
        ScriptEvent(e);
    }
}

int CHeadlessWindow::TakeScripted(WindowEvent& event)
{
    if (m_script.empty()) {
        return 0;
    }
    Scripted next = std::move(m_script.front());
    m_script.pop_front();
    // The signed difference survives the wrap of the 32-bit counter: from 0xFFFFFFF0 to tick 0x10
    // it is 32, so the clock moves on. A tick already past leaves the clock alone, since time must
    // not run backwards.
    if (next.tick && static_cast<int32_t>(*next.tick - m_now) > 0) {
        SetTicks(*next.tick);
    }
    event = std::move(next.event);
    // Events carry client coordinates, the global cursor screen coordinates, hence the window
    // position is added.
    if (event.type == EventType::MouseMove || event.type == EventType::LButtonDown ||
        event.type == EventType::LButtonUp || event.type == EventType::RButtonDown) {
        m_cursorX = m_x + event.x;
        m_cursorY = m_y + event.y;
    }
    return 1;
}

int CHeadlessWindow::PollSystemEvent(WindowEvent& event)
{
    // Only unscheduled events are "already there"; scheduled ones wait for
    // their tick, which only a blocking wait may jump to.
    if (!m_script.empty() && !m_script.front().tick) {
        return TakeScripted(event);
    }
    return 0;
}

// Returns 1 with an event, 0 when time passed or a post came, -1 when nothing more can happen.
// With 80 ms to the next tick and a timeout of 50, the clock moves 50 and the event stays queued;
// at a timeout of 80 the event wins. A negative timeout means no limit.
int CHeadlessWindow::WaitSystemEvent(WindowEvent& event, int32_t timeoutMs)
{
    if (!m_script.empty()) {
        const Scripted& next = m_script.front();
        if (timeoutMs >= 0 && next.tick &&
            static_cast<int32_t>(*next.tick - m_now) > timeoutMs) {
            AdvanceTime(static_cast<uint32_t>(timeoutMs));  // a timer comes first
            return 0;
        }
        return TakeScripted(event);
    }
    if (timeoutMs >= 0) {
        AdvanceTime(static_cast<uint32_t>(timeoutMs));
        return 0;
    }
    // Script done, no timer: only another thread can still post something.
    return WaitForPost(m_idleGraceMs) ? 0 : -1;
}

int CHeadlessWindow::Present(const FrameView& frame, const WinRect* rects, size_t count)
{
    if (!m_created || frame.pixels == nullptr) {
        return 0;
    }
    WinRect all{0, 0, frame.width, frame.height};
    // No rectangles means the whole frame.
    if (count == 0) {
        rects = &all;
        count = 1;
    }
    for (size_t i = 0; i < count; ++i) {
        // Clipped to the frame and the window, as either may be the smaller after a resize.
        int32_t l = std::max({rects[i].left, 0});
        int32_t t = std::max({rects[i].top, 0});
        int32_t r = std::min({rects[i].right, frame.width, m_width});
        int32_t b = std::min({rects[i].bottom, frame.height, m_height});
        for (int32_t y = t; y < b; ++y) {
            // An empty or inverted width must not reach the copy, where the negative difference
            // would become a huge size_t.
            if (r > l) {
                std::memcpy(&m_frame[(static_cast<size_t>(y) * m_width + l) * 4],
                            frame.pixels + static_cast<size_t>(y) * frame.stride + l * 4,
                            static_cast<size_t>(r - l) * 4);
            }
        }
    }
    ++m_presentCount;
    return 1;
}

uint32_t CHeadlessWindow::PixelAt(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return 0;
    }
    const uint8_t* p = &m_frame[(static_cast<size_t>(y) * m_width + x) * 4];
    // Bytes lie as B, G, R, A: 10 20 30 FF in memory reads as 0xFF302010.
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

int CHeadlessWindow::DumpFramePng(const std::string& path) const
{
    // A window shows its pixels opaque, whatever alpha the composed frame
    // leaves under a translucent sprite: the dump shows the same.
    std::vector<uint8_t> shown = m_frame;
    for (size_t i = 3; i < shown.size(); i += 4) shown[i] = 255;
    return WriteFramePng(path, shown.data(), m_width, m_height, m_width * 4);
}

void CHeadlessWindow::GetClientSize(int32_t& width, int32_t& height) const
{
    width = m_width;
    height = m_height;
}

void CHeadlessWindow::GetPosition(int32_t& x, int32_t& y) const
{
    x = m_x;
    y = m_y;
}

void CHeadlessWindow::SetPosition(int32_t x, int32_t y)
{
    m_x = x;
    m_y = y;
}

void CHeadlessWindow::SetSize(int32_t width, int32_t height)
{
    // The minimum wins over the request: 300 x 200 with a minimum width of 400 gives 400 x 200. An
    // unchanged size queues no event and keeps the pixels; a new size clears them until the next
    // Present.
    width = std::max(width, std::max(m_minWidth, 1));
    height = std::max(height, std::max(m_minHeight, 1));
    if (width > 16384 || height > 16384 || (width == m_width && height == m_height)) {
        return;
    }
    m_width = width;
    m_height = height;
    m_frame.assign(static_cast<size_t>(width) * height * 4, 0);
    WindowEvent e;
    e.type = EventType::Resized;
    e.width = width;
    e.height = height;
    ScriptEvent(e);
}

void CHeadlessWindow::SetMinimumSize(int32_t width, int32_t height)
{
    m_minWidth = width;
    m_minHeight = height;
    if (m_created && (m_width < width || m_height < height)) {
        // Asking for the current size is enough, because SetSize raises it to the minimum just
        // stored.
        SetSize(m_width, m_height);
    }
}

void CHeadlessWindow::Maximize()
{
    m_minimized = false;
    // A second call must not overwrite m_restored with the maximized bounds, or Restore could not
    // find the way back.
    if (m_maximized) {
        return;
    }
    m_restored = WinRect{m_x, m_y, m_x + m_width, m_y + m_height};
    m_maximized = true;
    m_x = m_usable.left;
    m_y = m_usable.top;
    SetSize(m_usable.right - m_usable.left, m_usable.bottom - m_usable.top);
}

void CHeadlessWindow::Restore()
{
    m_minimized = false;
    if (!m_maximized) {
        return;
    }
    m_maximized = false;
    m_x = m_restored.left;
    m_y = m_restored.top;
    SetSize(m_restored.right - m_restored.left, m_restored.bottom - m_restored.top);
}

void CHeadlessWindow::GetGlobalCursor(int32_t& x, int32_t& y) const
{
    x = m_cursorX;
    y = m_cursorY;
}

int32_t CHeadlessWindow::CreateCustomCursor(const uint8_t* data, const uint8_t* mask,
                                            int32_t width, int32_t height, int32_t, int32_t)
{
    if (data == nullptr || mask == nullptr || width <= 0 || height <= 0 || width % 8 != 0) {
        return -1;
    }
    // Only the number is handed out, a new one for each accepted cursor; the images are not kept.
    return m_nextCustomCursor++;
}

int CHeadlessWindow::SetClipboardText(std::u16string_view text)
{
    m_clipboard = text;
    return 1;
}

int CHeadlessWindow::GetClipboardText(std::u16string& text)
{
    text = m_clipboard;
    return 1;
}

void CHeadlessWindow::ShowPlainMessage(std::u16string_view, std::u16string_view text)
{
    m_messages.emplace_back(text);
}

void CHeadlessWindow::ScriptChooserAnswer(std::optional<std::u16string> path)
{
    m_chooserAnswers.push_back(std::move(path));
}

int CHeadlessWindow::ChooseFile(std::u16string_view, std::u16string_view,
                                const std::vector<std::u16string>&, bool, std::u16string& path)
{
    // Files and folders draw on one queue of answers, so these must be scripted in the order the
    // choosers open.
    return ChooseFolder(u"", u"", path);
}

int CHeadlessWindow::ChooseFolder(std::u16string_view, std::u16string_view, std::u16string& path)
{
    if (m_chooserAnswers.empty()) {
        return 0;
    }
    std::optional<std::u16string> answer = std::move(m_chooserAnswers.front());
    m_chooserAnswers.pop_front();
    // A scripted cancel uses up its answer and leaves path untouched.
    if (!answer) {
        return 0;
    }
    path = *answer;
    return 1;
}

}  // namespace platform
