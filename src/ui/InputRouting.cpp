// The render window's input side: hit test, mouse routing through the
// capture list, the popup stack, the keyboard focus and its frame, hot keys
// and the key-repeat filter. UI thread only.
#include <algorithm>

#include "platform/Clock.h"
#include "ui/DialogBaseLayer.h"
#include "ui/RenderWindow.h"
#include "ui/SFocusIndicate.h"
#include "ui/STip.h"
#include "ui/SpriteRegistry.h"

namespace {

// Kept in m_keyState beside the MK_ bits for Shift and Control.
constexpr uint32_t kAltHeld = 0x20;
constexpr int32_t kCaptureSlack = 32;
constexpr int32_t kFocusPointMargin = 30;
constexpr int32_t kFocusPointLift = 40;

// The last accepted key-down (process-wide, as the keyboard is).
uint32_t g_lastKey = 0;
// Has meaning only while g_haveLastKey is true.
uint32_t g_lastKeyTime = 0;
bool g_haveLastKey = false;

// Right and bottom are outside, so two rectangles that touch never both hold a point.
bool RectContains(const SpriteRect& r, int32_t x, int32_t y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

// The next key-down is accepted whatever key came before it.
void ResetKeyRepeatFilter() { g_haveLastKey = false; }

// The product is formed in 64 bits so that large sizes cannot overflow it. A client x of 960 in a
// width of 1920 with a logical width of 1280 gives 640. Before the frame has a size, the result is
// (0, 0) and no division takes place.
SpritePoint CRenderWindow::ClientToLogical(int32_t x, int32_t y) const
{
    if (m_frameClientWidth == 0 || m_frameClientHeight == 0) {
        return SpritePoint{0, 0};
    }
    return SpritePoint{static_cast<int32_t>(int64_t{x} * m_logicalWidth / m_frameClientWidth),
                       static_cast<int32_t>(int64_t{y} * m_logicalHeight / m_frameClientHeight)};
}

// Finds a top-level sprite, not a child; callers go deeper with ChildFromPoint. An enabled top
// popup takes every point, even one outside its rectangle, which keeps the mouse from the sprites
// behind it. Otherwise the list is walked from its end, so a later entry wins where two overlap.
CMessageSprite* CRenderWindow::HitTest(int32_t x, int32_t y)
{
    platform::CSingleLock guard(m_spriteListLock);
    if (CMessageSprite* top = TopPopup(); top != nullptr && top->m_enabled) {
        return top;
    }
    for (auto it = m_sorted.rbegin(); it != m_sorted.rend(); ++it) {
        auto* m = dynamic_cast<CMessageSprite*>(*it);
        // The tooltip only shows: a click on it belongs to what it covers.
        if (m == nullptr || m == static_cast<CMessageSprite*>(m_tip.get()) || !m->IsAliveInRegistry() ||
            !m->TakesInput() || !m->IsVisible() || m->m_dismissed || !m->m_enabled) {
            continue;
        }
        if (x >= m->m_left && x < m->m_right && y >= m->m_top && y < m->m_bottom) {
            return m;
        }
    }
    return nullptr;
}

void CRenderWindow::DeliverMouse(platform::EventType type, CMessageSprite* s, int32_t x, int32_t y,
                                 uint32_t flags)
{
    using platform::EventType;
    switch (type) {
    case EventType::MouseMove: s->OnMouseMove(x, y, flags); break;
    case EventType::LButtonDown: s->OnLButtonDown(x, y, flags); break;
    case EventType::LButtonUp: s->OnLButtonUp(x, y, flags); break;
    case EventType::LButtonDblClk: s->OnLButtonDblClk(x, y, flags); break;
    case EventType::RButtonDown: s->OnRButtonDown(x, y, flags); break;
    default: break;
    }
}

// Routes one event in a fixed order: file drops, the inactive window, the wheel, then buttons and
// moves. Those go to the sprite under the pointer, or to the capturers when there are any. Focus
// and cursor come last, because the handlers may change the captures first.
void CRenderWindow::OnMouse(const platform::WindowEvent& e)
{
    using platform::EventType;
    m_lastCursorX = e.x;
    m_lastCursorY = e.y;
    m_cursorKnown = true;
    const SpritePoint p = ClientToLogical(e.x, e.y);
    if (e.type == EventType::DropFiles) {
        // A tooltip under the pointer is no drop target: the files go to
        // what it covers.
        HideTip();
        CMessageSprite* hit = HitTest(p.x, p.y);
        if (hit != nullptr && hit->IsAliveInRegistry()) {
            hit->OnDropFiles(p.x - hit->m_left, p.y - hit->m_top, e.files);
        }
        return;
    }
    // Drops were handled above, so they also work in an inactive window; all other mouse input
    // ends here.
    if (!m_active) {
        if (e.type == EventType::MouseMove) {
            m_platform.SetCursor(static_cast<int32_t>(platform::CursorKind::Arrow));
        }
        return;
    }
    if (e.type == EventType::RButtonUp || e.type == EventType::RButtonDblClk) {
        return;  // sprites never get the right button's release
    }
    CMessageSprite* hit = HitTest(p.x, p.y);
    // The wheel follows the pointer and ignores the capture.
    if (e.type == EventType::MouseWheel) {
        if (hit != nullptr) {
            hit->OnMouseWheel(p.x - hit->m_left, p.y - hit->m_top, e.wheelDelta);
        }
        return;
    }
    if (m_capture.empty()) {
        if (hit != nullptr && hit->IsAliveInRegistry()) {
            DeliverMouse(e.type, hit, p.x - hit->m_left, p.y - hit->m_top, e.flags);
        }
    } else {
        // Handlers take and release captures, so the loop runs over a copy and checks each entry
        // against the live list.
        const std::vector<CMessageSprite*> capturers = m_capture;
        const size_t count = m_capture.size();
        for (CMessageSprite* s : capturers) {
            if (std::find(m_capture.begin(), m_capture.end(), s) == m_capture.end()) {
                break;
            }
            // A capturer may be a nested child, so its own conversion is used instead of
            // subtracting one left and top.
            const SpritePoint local = s->WindowToClient(p);
            DeliverMouse(e.type, s, local.x, local.y, e.flags | kCaptureFlag);
            // A changed capture count ends the round: the remaining capturers do not get this
            // event.
            if (m_capture.size() != count) {
                break;
            }
        }
        // A move that ended the last capture also reaches the sprite now under
        // the pointer: a jump straight from one control onto another (a fast
        // move, a pointer warp) would otherwise leave the new one unhovered,
        // and its first click would be lost.
        // (What lies under it is looked up again: the capturer may have
        // hidden something on its way out, such as its tooltip.)
        if (e.type == EventType::MouseMove && m_capture.empty()) {
            CMessageSprite* now = HitTest(p.x, p.y);
            if (now != nullptr && now->IsAliveInRegistry() &&
                std::find(capturers.begin(), capturers.end(), now) == capturers.end()) {
                DeliverMouse(e.type, now, p.x - now->m_left, p.y - now->m_top, e.flags);
            }
        }
    }
    // The press handler may have destroyed the sprite, hence the second alive check. The walk then
    // goes down to the deepest child under the point, and only that one is asked to take the
    // focus; if it cannot, the focus stays where it was.
    if (e.type == EventType::LButtonDown && hit != nullptr && hit->IsAliveInRegistry()) {
        CMessageSprite* deepest = hit;
        SpritePoint local{p.x - hit->m_left, p.y - hit->m_top};
        while (CMessageSprite* child = deepest->ChildFromPoint(local.x, local.y)) {
            local.x -= child->m_left;
            local.y -= child->m_top;
            deepest = child;
        }
        if (deepest->CanFocus() && deepest->IsVisible()) {
            SetFocusSprite(deepest, 0);
        }
    }
    if (e.type == EventType::MouseMove) {
        UpdateCursor(p.x, p.y);
    }
}

// The first sprite that reports it has set a cursor ends the search; if none does, the arrow is
// set, so a resize cursor does not linger after the pointer moves on.
void CRenderWindow::UpdateCursor(int32_t x, int32_t y)
{
    if (m_capture.empty()) {
        CMessageSprite* hit = HitTest(x, y);
        if (hit != nullptr && hit->OnSetCursor(x - hit->m_left, y - hit->m_top)) {
            return;
        }
    } else {
        const std::vector<CMessageSprite*> capturers = m_capture;
        for (CMessageSprite* s : capturers) {
            const SpritePoint local = s->WindowToClient(SpritePoint{x, y});
            if (s->IsAliveInRegistry() && s->OnSetCursor(local.x, local.y)) {
                return;
            }
        }
    }
    m_platform.SetCursor(static_cast<int32_t>(platform::CursorKind::Arrow));
}

// Walks up the parent chain, so the popup itself counts as inside. Callers check m_popups first,
// because without a popup the answer is false.
bool CRenderWindow::InsideTopPopup(const CSprite* sprite) const
{
    const CMessageSprite* top = TopPopup();
    for (const CSprite* s = sprite; s != nullptr; s = s->m_parent) {
        if (s == top) {
            return true;
        }
    }
    return false;
}

// While a popup is open, a focus sprite outside it gets no keys.
bool CRenderWindow::FocusTakesKeys() const
{
    return m_focus != nullptr && m_focus->IsVisible() && (m_popups.empty() || InsideTopPopup(m_focus));
}

void CRenderWindow::OnKey(const platform::WindowEvent& e)
{
    using platform::EventType;
    if (e.type == EventType::KeyDown || e.type == EventType::KeyUp) {
        // Modifier state is updated before the repeat filter, so a key-down dropped below still
        // counts as held.
        uint32_t bit = 0;
        if (e.vk == platform::VK_SHIFT) bit = platform::MK_SHIFT;
        if (e.vk == platform::VK_CONTROL) bit = platform::MK_CONTROL;
        if (e.vk == platform::VK_MENU) bit = kAltHeld;
        if (e.type == EventType::KeyDown) m_keyState |= bit;
        else m_keyState &= ~bit;
    }
    if (e.type == EventType::KeyDown) {
        const uint32_t now = platform::TickCount();
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
        // 32. A dropped key-down does not renew the time, so a held key gets through once per
        // interval instead of being blocked for good.
        if (g_haveLastKey && e.vk == g_lastKey && now - g_lastKeyTime < kKeyRepeatMs) {
            return;
        }
        g_haveLastKey = true;
        g_lastKey = e.vk;
        g_lastKeyTime = now;
        // Tab ends here and reaches neither the hot keys nor the focus sprite.
        if (e.vk == platform::VK_TAB) {
            CycleFocus((m_keyState & platform::MK_SHIFT) != 0);
            return;
        }
        // Hot keys run first and do not consume the key. The focus is tested afterwards, because a
        // handler may have moved it or opened a popup.
        DispatchHotKey(e.vk);
        if (FocusTakesKeys()) {
            m_focus->OnKeyDown(e.vk, e.repeat, 0);
        }
    } else if (e.type == EventType::KeyUp) {
        if (FocusTakesKeys()) {
            m_focus->OnKeyUp(e.vk, 0);
        }
    } else if (e.type == EventType::Char) {
        if (FocusTakesKeys()) {
            m_focus->OnChar(e.ch, e.repeat, 0);
        }
    }
}

// Registering the same combination twice for one sprite has no effect. Alt is stored as 0, so
// these hot keys do not fire while Alt is held.
void CRenderWindow::AddHotKey(CMessageSprite* sprite, uint32_t key, int32_t shift, int32_t ctrl)
{
    HotKeyEntry entry{sprite, key, shift ? 1 : 0, ctrl ? 1 : 0, 0};
    for (const HotKeyEntry& h : m_hotKeys) {
        if (h.sprite == sprite && h.key == key && h.shift == entry.shift && h.ctrl == entry.ctrl &&
            h.alt == 0) {
            return;
        }
    }
    m_hotKeys.push_back(entry);
}

void CRenderWindow::RemoveHotKeys(CMessageSprite* sprite)
{
    // Also for sprites that take no input: a dead pointer must never remain.
    std::erase_if(m_hotKeys, [sprite](const HotKeyEntry& h) { return h.sprite == sprite; });
}

// Modifiers must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S. Every matching
// entry is served, not just the first, and the result is 0 either way.
int32_t CRenderWindow::DispatchHotKey(uint32_t key)
{
    const int32_t shift = (m_keyState & platform::MK_SHIFT) ? 1 : 0;
    const int32_t ctrl = (m_keyState & platform::MK_CONTROL) ? 1 : 0;
    const int32_t alt = (m_keyState & kAltHeld) ? 1 : 0;
    // A copy, because a handler may add or remove hot keys during the loop.
    const std::vector<HotKeyEntry> entries = m_hotKeys;
    for (const HotKeyEntry& h : entries) {
        // A handler may have destroyed a later entry's sprite.
        if (!h.sprite->IsAliveInRegistry()) {
            continue;
        }
        if (h.key != key || h.shift != shift || h.ctrl != ctrl || h.alt != alt) {
            continue;
        }
        if (!h.sprite->IsVisible() || !h.sprite->CanFocus()) {
            continue;
        }
        // Hot keys behind an open popup stay silent.
        if (!m_popups.empty() && !InsideTopPopup(h.sprite)) {
            continue;
        }
        h.sprite->OnKeyDown(key, 1, 0);
    }
    return 0;
}

// Several sprites can hold the capture at once, each listed a single time in the order they asked.
void CRenderWindow::SetSpriteCapture(CMessageSprite* sprite)
{
    if (std::find(m_capture.begin(), m_capture.end(), sprite) == m_capture.end()) {
        m_capture.push_back(sprite);
    }
    m_platform.CaptureMouse(true);
}

// Gives up one sprite's capture; the platform's capture goes only with the last one. A sprite that
// holds none gets no OnCaptureLost.
void CRenderWindow::ReleaseSpriteCapture(CMessageSprite* sprite)
{
    if (m_releasingCapture) {
        return;
    }
    auto it = std::find(m_capture.begin(), m_capture.end(), sprite);
    if (it == m_capture.end()) {
        return;
    }
    // OnCaptureLost may call back into this method; the flag makes that inner call return at once.
    m_releasingCapture = true;
    m_capture.erase(it);
    if (m_capture.empty()) {
        m_platform.CaptureMouse(false);
    }
    sprite->OnCaptureLost();
    m_releasingCapture = false;
}

void CRenderWindow::DropCapturesForPopup()
{
    // Every dropped capturer is told, so a held arrow or a drag behind the
    // popup stops instead of running on.
    std::vector<CMessageSprite*> dropped;
    // The list is emptied before the callbacks, so a handler that looks at it finds no captures
    // left.
    dropped.swap(m_capture);
    if (!dropped.empty()) {
        m_platform.CaptureMouse(false);
    }
    m_releasingCapture = true;
    for (CMessageSprite* s : dropped) {
        if (s->IsAliveInRegistry()) {
            s->OnCaptureLost();
        }
    }
    m_releasingCapture = false;
}

SpritePoint CRenderWindow::CursorPosition() const
{
    // The platform's global position can lag behind (it may still report the
    // first position it saw): trusting it would take the capture from a
    // control that is under the pointer.
    if (m_cursorKnown) {
        return ClientToLogical(m_lastCursorX, m_lastCursorY);
    }
    int32_t gx = 0, gy = 0, wx = 0, wy = 0;
    m_platform.GetGlobalCursor(gx, gy);
    // Both positions are global, so their difference is the point in the window.
    m_platform.GetPosition(wx, wy);
    return ClientToLogical(gx - wx, gy - wy);
}

// Takes the capture from sprites that became hidden or that the pointer has left by more than the
// slack, for cases where no mouse move told them. With a slack of 32, a sprite from x 100 to 200
// keeps it while x is from 68 up to but not including 232.
void CRenderWindow::CheckCaptures()
{
    const SpritePoint p = CursorPosition();
    const std::vector<CMessageSprite*> capturers = m_capture;
    for (CMessageSprite* s : capturers) {
        bool release = !s->IsAliveInRegistry() || !s->IsVisible();
        if (!release) {
            SpriteRect r = s->ClientRectToWindow(SpriteRect{0, 0, s->Width(), s->Height()});
            r.left -= kCaptureSlack;
            r.top -= kCaptureSlack;
            r.right += kCaptureSlack;
            r.bottom += kCaptureSlack;
            release = !RectContains(r, p.x, p.y);
        }
        if (release) {
            ReleaseSpriteCapture(s);
        }
    }
    // A tooltip the cursor has left far behind goes away.
    if (m_tip && m_tip->m_visible) {
        const int32_t cx = (m_tip->m_left + m_tip->m_right) / 2;
        const int32_t cy = (m_tip->m_top + m_tip->m_bottom) / 2;
        // Measured from the tip's centre: a tip 120 wide stays while the pointer is within 160
        // sideways and 200 up or down.
        const int32_t reach = m_tip->Width() / 2 + 100;
        if (cx < p.x - reach || cx > p.x + reach || cy < p.y - 200 || cy > p.y + 200) {
            HideTip();
        }
    }
}

void CRenderWindow::ShowPopup(CPopupSprite* popup)
{
    // The snapshot is taken before the popup joins the top-level list, so the backdrop shows what
    // lay behind it. A further modal popup finds the backdrop visible and keeps the first picture.
    // If the snapshot fails, the popup opens without one.
    if ((popup->m_inputFlags & kSpriteModal) && popup->m_backdropSwitch && m_backdrop &&
        !m_backdrop->m_visible) {
        platform::CSingleLock guard(m_windowLock);
        if (TakeBackdropSnapshot(m_backBuffer, *m_backdrop)) {
            m_backdrop->Show(1);
        }
    }
    {
        platform::CSingleLock guard(m_windowLock);
        // A popup shown again keeps no mark of its last closing, whether the
        // window has dropped it since or it closed less than a frame ago.
        popup->m_dismissed = 0;
        if (std::find(m_topLevel.begin(), m_topLevel.end(), popup) == m_topLevel.end()) {
            m_topLevel.push_back(popup);
            SortSprites();
        }
    }
    // A popup already on the stack keeps its place there.
    if (std::find(m_popups.begin(), m_popups.end(), popup) == m_popups.end()) {
        m_popups.push_back(popup);
    }
    popup->OnShow();
    SetFocusSprite(popup, 0);
    // Comes last so that captures taken during OnShow are dropped too.
    DropCapturesForPopup();
}

// Hands the focus to the popup now on top. When none is left, the focus is cleared, not returned
// to the sprite that had it before the popup opened.
void CRenderWindow::ClosePopup(CMessageSprite* popup)
{
    std::erase(m_popups, popup);
    if (!m_popups.empty()) {
        SetFocusSprite(m_popups.back(), 0);
    } else if (m_focus != nullptr) {
        CMessageSprite* former = m_focus;
        m_focus = nullptr;
        {
            platform::CSingleLock guard(former->m_lock);
            former->m_dirty = 1;
        }
        PostSpriteMessage(former, kSmFocusChanged, 0, 0, nullptr);
        UpdateFocusFrame(0);
    }
    DropCapturesForPopup();
    // The backdrop stays up until the last popup has closed.
    if (m_popups.empty() && m_backdrop && m_backdrop->m_visible) {
        m_backdrop->Show(0);
    }
    // The popup stays in m_topLevel for now; the mark makes HitTest pass over it.
    popup->m_dismissed = 1;
    // The tiles under it must be recomposed even when nothing else changes.
    const SpriteRect r = popup->ClientRectToWindow(SpriteRect{0, 0, popup->Width(), popup->Height()});
    MarkDirtyRect(r.left, r.top, r.right, r.bottom);
}

// Returns the sprite that had the focus. Setting the same one again does nothing and posts
// nothing. Otherwise the loser gets p1 = 0 and the winner p1 = 1, and both are marked dirty under
// their own locks so they redraw with the new state.
CMessageSprite* CRenderWindow::SetFocusSprite(CMessageSprite* sprite, int32_t frameFlag)
{
    CMessageSprite* former = m_focus;
    if (sprite == former) {
        return former;
    }
    // Must precede UpdateFocusFrame, which reads m_focus to place the frame.
    m_focus = sprite;
    if (former != nullptr) {
        {
            platform::CSingleLock guard(former->m_lock);
            former->m_dirty = 1;
        }
        PostSpriteMessage(former, kSmFocusChanged, 0, 0, sprite);
    }
    if (sprite != nullptr) {
        {
            platform::CSingleLock guard(sprite->m_lock);
            sprite->m_dirty = 1;
        }
        PostSpriteMessage(sprite, kSmFocusChanged, 1, 0, sprite);
    }
    UpdateFocusFrame(frameFlag);
    return former;
}

// Builds the tab order afresh on each call. With a popup open, only its own controls take part, so
// Tab cannot leave it.
void CRenderWindow::CycleFocus(bool backward)
{
    std::vector<CMessageSprite*> order;
    if (CMessageSprite* top = TopPopup()) {
        top->CollectFocusable(order);
    } else {
        std::vector<CSprite*> sprites;
        {
            // The lock covers only the copy; the sprites are queried after it is released.
            platform::CSingleLock guard(m_windowLock);
            sprites = m_topLevel;
        }
        for (CSprite* s : sprites) {
            auto* m = dynamic_cast<CMessageSprite*>(s);
            if (m == nullptr) {
                continue;
            }
            // A top-level sprite comes before its own children in the order.
            if (m->TakesInput() && m->m_visible && m->CanFocus()) {
                order.push_back(m);
            }
            m->CollectFocusable(order);
        }
    }
    if (order.empty()) {
        return;
    }
    const auto it = std::find(order.begin(), order.end(), m_focus);
    size_t next;
    if (it == order.end()) {
        next = backward ? order.size() - 1 : 0;
    } else {
        const size_t i = static_cast<size_t>(it - order.begin());
        // Wraps at both ends: of three entries, forward from index 2 goes to 0 and backward from 0
        // goes to 2. A focus outside the list starts at the first or the last entry.
        next = backward ? (i == 0 ? order.size() - 1 : i - 1) : (i + 1) % order.size();
    }
    // Flag 1 asks for the frame at full opacity, so keyboard users see where they are.
    SetFocusSprite(order[next], 1);
}

// A non-empty focus rectangle is in window coordinates already; an empty one
// stands for the focus sprite's whole rectangle.
void CRenderWindow::UpdateFocusFrame(int32_t frameFlag)
{
    // Also clears the followed sprite, so the frame keeps no pointer to one that has lost the
    // focus.
    auto hideFrame = [this] {
        m_focusFrame.shown = false;
        m_focusFrame.follows = nullptr;
        if (m_focusIndicator) {
            m_focusIndicator->Follow(nullptr);
            m_focusIndicator->Show(0);
        }
    };
    if (m_focus == nullptr) {
        hideFrame();
        return;
    }
    SpriteRect r;
    m_focus->GetFocusRect(r);
    if (r.left == r.right || r.top == r.bottom) {
        r = m_focus->ClientRectToWindow(SpriteRect{0, 0, m_focus->Width(), m_focus->Height()});
    }
    m_focusFrame.rect = r;
    // Near the bottom edge the point is lifted to stay in view. In a logical height of 700, a
    // bottom of 680 leaves 20, within the margin of 30, and gives 640; a bottom of 600 stays 600.
    const int32_t pointY = (m_logicalHeight - r.bottom <= kFocusPointMargin) ? r.bottom - kFocusPointLift
                                                                           : r.bottom;
    OnFocusPointMoved(r.left, pointY);
    if (m_focus->WantsFocusFrame()) {
        if (frameFlag == 1) {
            m_focusFrame.opacity = 255;
        } else {
            // Focus that did not come from Tab gets a faint frame, or an invisible one if the
            // sprite asks for that.
            m_focusFrame.opacity = (m_focus->m_inputFlags & kSpriteNoMouseFocusFrame) ? 0 : 32;
        }
        m_focusFrame.shown = true;
        m_focusFrame.follows = m_focus;
        if (m_focusIndicator) {
            m_focusIndicator->SetRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
            m_focusIndicator->m_opacity = m_focusFrame.opacity;
            m_focusIndicator->Follow(m_focus);
            m_focusIndicator->Show(1);
        }
    } else {
        hideFrame();
    }
}
