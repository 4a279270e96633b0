/*
 * Connects pointer position, dragging and the caption buttons. OnSetCursor stores the zone under
 * the pointer in m_zone, OnLButtonDown takes the sprite capture and keeps the press point, and
 * each later move runs DragStep, which reads m_zone to decide which edges follow the cursor. The
 * caption buttons are members, created in OnCreate and kept at the right edge by PlaceButtons;
 * their clicks come back through OnMessage by button id.
 */
#include "ui/Frame.h"

#include "platform/WindowEvents.h"
#include "ui/DrawKit.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kBorder = 8;
constexpr int32_t kCaptionHeight = 32;
// The minimum size is in logical units; DragStep multiplies it by the window's scale before
// comparing it with screen sizes.
constexpr int32_t kMinWidth = 980;
constexpr int32_t kMinHeight = 610;

}  // namespace

CFrame::CFrame()
{
    m_inputFlags = 3;
    m_enabled = 1;
}

CFrame::~CFrame()
{
    // Release frees the same two buffers, so FreeImageBuffer has to accept one that was freed
    // before.
    FreeImageBuffer(m_title);
    FreeImageBuffer(m_spare);
}

void CFrame::Release(int32_t flag)
{
    FreeImageBuffer(m_title);
    FreeImageBuffer(m_spare);
    CMessageSprite::Release(flag);
}

// Returns 0 as soon as the title image or a button fails. The ids 4, 3 and 2 given here are the
// ones OnMessage switches on, so the two must change together.
int32_t CFrame::OnCreate()
{
    if (!LoadSkinImage(m_title, GetSkinPath(u"title.png"))) return 0;
    struct {
        CSButton* button;
        int32_t id;
        const char16_t* image;
    } const buttons[] = {{&m_close, 4, u"close.png"},
                         {&m_restore, 3, m_maximized ? u"restore.png" : u"maximal.png"},
                         {&m_minimize, 2, u"minimal.png"}};
    for (const auto& b : buttons) {
        // The rectangle only supplies a first 21 x 15 size; PlaceButtons moves the buttons to
        // their real places below.
        if (!b.button->Create(m_window, this, b.id, 100, 10, 121, 25, 2) ||
            !b.button->Init(u"", b.image, 0, SpriteRect{100, 10, 121, 25})) {
            return 0;
        }
        AddChild(b.button);
    }
    PlaceButtons();
    return 1;
}

// Counts from the right edge with a step of 22, which leaves one pixel between the 21-wide
// buttons: a width of 1000 puts them at 971, 949 and 927.
void CFrame::PlaceButtons()
{
    const int32_t w = Width();
    // SetRect also comes here and may do so before OnCreate; m_close, the first one created,
    // stands for all three.
    if (m_close.m_window == nullptr) return;
    m_close.SetRect(w - 29, 8, 21, 15);
    m_restore.SetRect(w - 51, 8, 21, 15);
    m_minimize.SetRect(w - 73, 8, 21, 15);
}

void CFrame::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CMessageSprite::SetRect(left, top, width, height);
    MarkDirty();
    PlaceButtons();
}

// A 3 x 3 grid with a row step of 4 leaves 3 unused by the grid, so the caption can take it. At
// 1000 x 700, the point (995, 3) is column 2, row 0, zone 2; (500, 20) starts as 5 and becomes 3
// because y is below 32.
int32_t CFrame::ZoneAt(int32_t x, int32_t y) const
{
    const int32_t c = x <= kBorder - 1 ? 0 : (x > Width() - kBorder ? 2 : 1);
    const int32_t r = y <= kBorder - 1 ? 0 : (y > Height() - kBorder ? 2 : 1);
    const int32_t zone = c + 4 * r;
    return zone == 5 && y < kCaptionHeight ? 3 : zone;
}

int32_t CFrame::Draw(uint32_t)
{
    if (!m_dirty || !m_surface.HasPixels()) return 0;
    const ImageBGRA8& frame = GetUIResources().kit.frame;
    if (frame.HasPixels()) DrawNineGrid(m_surface, frame, 0, 0);
    if (m_title.HasPixels()) AlphaBlendImage(m_surface, m_title, 2, -2, false, 256);
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

// Returns 0 for a rectangle that stays clear of the side and bottom borders and starts at y 64 or
// lower, since the frame has nothing to show there. One that reaches into the border or the top
// band gives 1.
int32_t CFrame::HasContentIn(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!m_surface.HasPixels()) return 0;
    const bool interior = left > 7 && right <= Width() - kBorder && top >= 64 && bottom <= Height() - kBorder;
    return interior ? 0 : 1;
}

int32_t CFrame::OnSetCursor(int32_t x, int32_t y)
{
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        return child->OnSetCursor(x - child->m_left, y - child->m_top);
    }
    const int32_t zone = ZoneAt(x, y);
    // A maximized window stores the caption zone but no border zone, and shows no resize cursor.
    if (m_maximized) {
        if (zone == 3) m_zone = 3;
        return 0;
    }
    m_zone = zone;
    using platform::CursorKind;
    CursorKind kind;
    switch (zone) {
    case 0: case 10: kind = CursorKind::SizeNWSE; break;
    case 2: case 8: kind = CursorKind::SizeNESW; break;
    case 1: case 9: kind = CursorKind::SizeNS; break;
    case 4: case 6: kind = CursorKind::SizeWE; break;
    default: return 0;
    }
    if (m_window) m_window->Platform().SetCursor(static_cast<int32_t>(kind));
    return 1;
}

void CFrame::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        child->OnLButtonDown(x - child->m_left, y - child->m_top, flags);
        return;
    }
    // With the capture, moves keep arriving when the pointer leaves the frame; OnLButtonUp gives
    // it back.
    if (m_window) m_window->SetSpriteCapture(this);
    m_dragging = 1;
    m_pressX = x;
    m_pressY = y;
}

void CFrame::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    if (!m_dragging) {
        CMessageSprite::OnMouseMove(x, y, flags);
        return;
    }
    DragStep();
}

// Reads the global cursor instead of the event's point, because client coordinates shift whenever
// this step moves the window.
void CFrame::DragStep()
{
    if (m_window == nullptr) return;
    platform::CWindow& w = m_window->Platform();
    int32_t left = 0, top = 0, width = 0, height = 0, cx = 0, cy = 0;
    w.GetPosition(left, top);
    w.GetClientSize(width, height);
    w.GetGlobalCursor(cx, cy);
    int32_t right = left + width, bottom = top + height;
    // Screen sizes are device pixels; the minimum and the press point are logical.
    const double scale = m_window->Scale();
    const int32_t minW = static_cast<int32_t>(kMinWidth * scale);
    const int32_t minH = static_cast<int32_t>(kMinHeight * scale);
    // An edge follows the cursor only while the result stays above the minimum; otherwise it keeps
    // its place. At scale 1, with right at 1200 and the cursor at 300, the width would be 900,
    // below 980, so left does not move.
    auto leftEdge = [&] { if (minW < right - cx) left = cx; };
    auto topEdge = [&] { if (minH < bottom - cy) top = cy; };
    auto rightEdge = [&] { if (minW < cx - left) right = cx; };
    auto bottomEdge = [&] { if (minH < cy - top) bottom = cy; };
    switch (m_zone) {
    case 0: leftEdge(); topEdge(); break;
    case 1: topEdge(); break;
    case 2: rightEdge(); topEdge(); break;
    // Keeps the pressed point under the cursor. At scale 1.5, a press at (200, 10) and a cursor at
    // (1000, 500) put the corner at (700, 485). Right and bottom shift by the same amount, so the
    // size stays equal and SetSize is skipped.
    case 3: {
        const int32_t nx = cx - static_cast<int32_t>(m_pressX * scale);
        const int32_t ny = cy - static_cast<int32_t>(m_pressY * scale);
        right += nx - left;
        bottom += ny - top;
        left = nx;
        top = ny;
        break;
    }
    case 4: leftEdge(); break;
    case 6: rightEdge(); break;
    case 8: leftEdge(); bottomEdge(); break;
    case 9: bottomEdge(); break;
    case 10: rightEdge(); bottomEdge(); break;
    default: return;
    }
    w.SetPosition(left, top);
    if (right - left != width || bottom - top != height) w.SetSize(right - left, bottom - top);
}

void CFrame::OnLButtonUp(int32_t x, int32_t y, uint32_t flags)
{
    // A drag starts only from a press outside the children, so its release ends here and is not
    // passed to a button that happens to lie under the pointer.
    if (m_dragging) {
        m_dragging = 0;
        if (m_window) m_window->ReleaseSpriteCapture(this);
        return;
    }
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        child->OnLButtonUp(x - child->m_left, y - child->m_top, flags);
    }
}

void CFrame::OnLButtonDblClk(int32_t x, int32_t y, uint32_t flags)
{
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        child->OnLButtonUp(x - child->m_left, y - child->m_top, flags);
        return;
    }
    if (m_zone == 3) ToggleMaximized();
}

// The button's image shows what the next click will do, so it changes together with m_maximized.
void CFrame::ToggleMaximized()
{
    if (m_window == nullptr) return;
    if (m_maximized) {
        m_window->Platform().Restore();
        m_restore.SetImageFile(u"maximal.png");
        m_maximized = 0;
    } else {
        m_window->Platform().Maximize();
        m_restore.SetImageFile(u"restore.png");
        m_maximized = 1;
    }
}

int32_t CFrame::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked && m_window != nullptr) {
        switch (message.p1) {
        case 2: m_window->Platform().Minimize(); break;
        case 3: ToggleMaximized(); break;
        case 4: {
            // Closing is queued at the front as a window event, so it is handled by the event
            // processing and not inside this button message.
            platform::WindowEvent close;
            close.type = platform::EventType::Close;
            m_window->Platform().PushFront(close);
            break;
        }
        default: break;
        }
    }
    return CMessageSprite::OnMessage(message);
}
