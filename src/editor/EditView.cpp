// CSEditView: creation, layout, geometry, zoom, scrolling and input routing.
// Composition and frame drawing are in EditViewRender.cpp.
#include "editor/EditView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/EditPage.h"
#include "editor/EditTools.h"
#include "editor/Tool.h"
#include "editor/ZoomCaption.h"
#include "platform/WindowEvents.h"
#include "ui/RenderWindow.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"
#include "ui/ZoomSteps.h"

namespace {

constexpr int32_t kAutoScrollMargin = 5;
constexpr int32_t kOptionPanelLeft = 300;
constexpr int32_t kOptionPanelWidth = 400;
constexpr int32_t kOptionPanelHeight = 40;
constexpr uint32_t kKeyShift = 16;
constexpr uint32_t kKeyCtrl = 17;
constexpr uint32_t kKeyEscape = 27;
constexpr uint32_t kKeySpace = 32;
constexpr uint32_t kKeyDelete = 46;
// Selection command: delete the selected pixels.
constexpr intptr_t kCmdDeleteSelection = 16009;

// The zoom menu's values for its items 2 to 10.
constexpr double kZoomMenuValues[] = {8, 4, 2, 1, 0.666667, 0.5, 0.333333, 0.25, 0.1};

// Tells which key-down codes go to the tool as keys. Printable characters are left out because
// OnChar delivers them, and OnChar in turn drops codes below 32, so Backspace (8) and Enter (13)
// reach the tool only here. Shift, Ctrl and Escape have their own branches in OnKeyDown. The upper
// group is End, Home, the arrows, Insert and Delete.
bool IsToolKey(uint32_t key)
{
    if (key < 32) {
        return key != kKeyShift && key != kKeyCtrl && key != kKeyEscape;
    }
    return (key >= 35 && key <= 40) || key == 45 || key == 46;
}

}  // namespace

CSEditView::CSEditView()
{
    m_inputFlags = 3;
}

CSEditView::~CSEditView()
{
    // The tools outlive the view, so their back pointers are cleared before its members go.
    ForgetToolView(this);
    platform::CSingleLock guard(m_lock);
    FreeImageBuffer(m_viewImage);
    FreeImageBuffer(m_thumbnail);
    FreeImageBuffer(m_composeBuffer);
    FreeGray8(m_selectionOutline);
}

// Makes the children with provisional sizes; SetRect and PlaceSelectionPanel give them their real
// places. They are put in the child list only after each of them has been created, so a failure on
// the way returns 0 with none of them listed.
int32_t CSEditView::OnCreate()
{
    if (!m_topPanel.Create(m_window, this, kEditViewTopPanelId, 0, 0, 100, 30, 2)) {
        return 0;
    }
    if (!m_selectionPanel.Create(m_window, this, kEditViewSelectionPanelId, 0, 0, 40, 40, 4)) {
        return 0;
    }
    m_selectionPanel.Show(0);
    // The zoom label; the other items of both panels belong to the panel commands.
    SetZoomLabel();
    if (!m_topPanel.AddItem(kEditViewZoomLabelItem, kPanelLabel, m_zoomText, nullptr, nullptr, 21, 1,
                            99, 39)) {
        return 0;
    }
    if (!BuildPanels()) {
        return 0;
    }
    if (!m_overlay.Create(m_window, this, kEditViewOverlayId, 0, 0, 100, 100, 3)) {
        return 0;
    }
    m_overlay.m_xorCompose = 1;
    m_overlay.Show(0);
    if (!m_vScroll.Create(m_window, this, kEditViewVScrollId, 0, 0, 17, 100, 5)) {
        return 0;
    }
    m_vScroll.Show(0);
    if (!m_hScroll.Create(m_window, this, kEditViewHScrollId, 0, 0, 100, 17, 5)) {
        return 0;
    }
    m_hScroll.Show(0);
    // Children in layer order: the last one lies on top.
    platform::CSingleLock guard(m_lock);
    AddChild(&m_topPanel);
    AddChild(&m_overlay);
    AddChild(&m_selectionPanel);
    AddChild(&m_vScroll);
    AddChild(&m_hScroll);
    return 1;
}

void CSEditView::Release(int32_t flag)
{
    {
        platform::CSingleLock guard(m_lock);
        FreeImageBuffer(m_viewImage);
        FreeImageBuffer(m_thumbnail);
        FreeImageBuffer(m_composeBuffer);
        FreeGray8(m_selectionOutline);
        m_selectionOutline = Gray8{};
        // The option panel belongs to its tool, not to the view.
        if (m_optionPanelChild != nullptr) {
            std::erase(m_children, static_cast<CSprite*>(m_optionPanelChild));
            // Only a panel that still names this view as its parent is cut loose; one that another
            // view has taken over keeps its new parent.
            if (m_optionPanelChild->m_parent == this) m_optionPanelChild->m_parent = nullptr;
            m_optionPanelChild = nullptr;
        }
    }
    if (m_window != nullptr) {
        m_window->ReleaseSpriteCapture(this);
    }
    m_zoomMenu.Release(0);
    m_selectionMenu.Release(0);
    m_selectionSubmenu.Release(0);
    CMessageSprite::Release(flag);
}

void CSEditView::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CMessageSprite::SetRect(left, top, width, height);
    const int32_t w = width, h = height;
    m_topPanel.SetRect(0, 0, w, kEditViewTopHeight);
    if (PanelItem* zoom = m_topPanel.GetItem(kEditViewZoomLabelItem)) {
        platform::CSingleLock guard(m_topPanel.m_lock);
        // The two items are anchored to the right edge: for a width of 800 the zoom label spans
        // 721 to 799 and the histogram 590 to 720. They have to be moved on each resize, as their
        // positions are absolute.
        zoom->left = w - 79;
        zoom->top = 1;
        zoom->right = w - 1;
        zoom->bottom = 39;
        if (PanelItem* histogram = m_topPanel.GetItem(kEditViewHistogramItem)) {
            histogram->left = w - 210;
            histogram->top = 1;
            histogram->right = w - 80;
            histogram->bottom = 39;
        }
    }
    // SpriteRect holds edges, while the SetRect calls below take a width and a height; hence h
    // here but h - kEditViewTopHeight for the overlay. The area must be set before SetScroll,
    // which computes the visible part from it.
    m_pictureArea = SpriteRect{0, kEditViewTopHeight, w, h};
    SetScroll(m_visibleRect.left, m_visibleRect.top);
    m_overlay.SetRect(0, kEditViewTopHeight, w, h - kEditViewTopHeight);
    // Both bars stop one bar size short of the corner, so they do not overlap there.
    m_hScroll.SetRect(0, h - kEditViewScrollBarSize, w - kEditViewScrollBarSize, kEditViewScrollBarSize);
    m_vScroll.SetRect(w - kEditViewScrollBarSize, kEditViewTopHeight, kEditViewScrollBarSize,
                      h - kEditViewTopHeight - kEditViewScrollBarSize);
    // A fit asked for before the view had a size is made up for here. ZoomToFit clears the flag
    // itself once the picture area is not empty.
    if (m_fitPending) {
        ZoomToFit();
    }
}

// Besides answering, this refreshes m_docWidth and m_docHeight from the first layer, or sets them
// to 0 when there is no picture. Code that reads those two fields relies on a recent call, so the
// test is not free of side effects.
bool CSEditView::HasImage()
{
    m_docWidth = 0;
    m_docHeight = 0;
    if (m_doc == nullptr) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(m_doc->m_lock);
    if (m_doc->m_layers.empty() || !m_doc->m_layers.front()->m_pixels.HasPixels()) {
        return false;
    }
    m_docWidth = m_doc->m_layers.front()->m_pixels.width;
    m_docHeight = m_doc->m_layers.front()->m_pixels.height;
    return true;
}

// The way by which scrolling, zooming and resizing set the visible part of the document. Takes the
// wanted top left corner in document pixels and corrects it, so callers may pass values beyond
// either edge. Without a picture or a layout it changes nothing.
void CSEditView::SetScroll(int32_t x, int32_t y)
{
    if (!HasImage()) {
        return;
    }
    const int32_t pw = m_pictureArea.right - m_pictureArea.left;
    const int32_t ph = m_pictureArea.bottom - m_pictureArea.top;
    // Written as a negated comparison so that a NaN zoom is turned away along with 0, before the
    // divisions below.
    if (pw <= 0 || ph <= 0 || !(m_zoom > 0)) {
        return;  // not laid out yet
    }
    x = std::max(x, 0);
    y = std::max(y, 0);
    // The nudge keeps a fitted zoom (picture width / document width) from
    // losing the document's last column to rounding: 854 * (1 / (854 / 2000.0))
    // is 1999.9999999999998.
    SpriteRect v{x, y, x + static_cast<int32_t>(pw * (1 / m_zoom) + 1e-7),
                 y + static_cast<int32_t>(ph * (1 / m_zoom) + 1e-7)};
    // Passing the right edge shifts the window back without resizing it: with a document 1000
    // wide, 700 to 1100 becomes 600 to 1000. If the document is narrower than the window, left
    // stops at 0 and the window is cut: 0 to 400 over a width of 300 becomes 0 to 300.
    if (v.right > m_docWidth) {
        v.left = std::max(v.left - (v.right - m_docWidth), 0);
        v.right = m_docWidth;
    }
    if (v.bottom > m_docHeight) {
        v.top = std::max(v.top - (v.bottom - m_docHeight), 0);
        v.bottom = m_docHeight;
    }
    // Stored before the steps that follow, because the scroll bars and the selection panel are
    // placed from it.
    m_visibleRect = v;
    SetZoomLabel();
    m_topPanel.MarkDirty();
    RenderImage();
    UpdateScrollBars();
    PlaceSelectionPanel();
}

void CSEditView::SetZoomLabel()
{
    ShowZoomCaption(m_topPanel, kEditViewZoomLabelItem, m_zoom, m_zoomText);
}

// Moves one zoom step and centres the document point (dx, dy). With an area 800 wide, a new zoom
// of 2 and dx 500, half the visible width is 800 / 4 = 200, so the view starts at 300 and shows
// 300 to 700. If the step leaves the zoom unchanged, the view does not move either.
void CSEditView::ZoomStep(bool in, int32_t dx, int32_t dy)
{
    const double old = m_zoom;
    m_zoom = NextZoomStep(kZoomSteps, m_zoom, in);
    if (m_zoom == old) {
        return;
    }
    const int32_t pw = m_pictureArea.right - m_pictureArea.left;
    const int32_t ph = m_pictureArea.bottom - m_pictureArea.top;
    SetScroll(dx - static_cast<int32_t>(pw / (m_zoom * 2)), dy - static_cast<int32_t>(ph / (m_zoom * 2)));
}

void CSEditView::SetZoomKeepCentre(double zoom)
{
    if (zoom == m_zoom || !(zoom > 0)) {
        return;
    }
    // The distance from the left edge to the centre is turned into screen pixels at the old zoom
    // and back at the new one, so the old zoom must be used before it is replaced. Showing 100 to
    // 300 at zoom 2, the centre is 200 and the distance 200 screen pixels; at zoom 4 that is 50,
    // so the view starts at 150.
    const SpriteRect& v = m_visibleRect;
    const int32_t cx = (v.left + v.right) / 2;
    const int32_t cy = (v.top + v.bottom) / 2;
    const int32_t ox = static_cast<int32_t>((cx - v.left) * m_zoom);
    const int32_t oy = static_cast<int32_t>((cy - v.top) * m_zoom);
    m_zoom = zoom;
    SetScroll(cx - static_cast<int32_t>(ox * (1 / zoom)), cy - static_cast<int32_t>(oy * (1 / zoom)));
}

void CSEditView::ZoomToFit()
{
    if (!HasImage()) {
        return;
    }
    const int64_t pw = m_pictureArea.right - m_pictureArea.left;
    const int64_t ph = m_pictureArea.bottom - m_pictureArea.top;
    if (pw <= 0 || ph <= 0) {
        // Not laid out yet: fit once the view has its size.
        m_fitPending = true;
        return;
    }
    m_fitPending = false;
    const uint64_t dw = static_cast<uint64_t>(m_docWidth);
    const uint64_t dh = static_cast<uint64_t>(m_docHeight);
    // Compares ph / dh with pw / dw by cross-multiplying, in 64 bits so that large sizes do not
    // overflow. An area of 800 x 600 and a document of 2000 x 1000 give 1,200,000 against 800,000:
    // the width is the tighter side and the zoom is 0.4, which needs 400 of the 600 rows.
    if (static_cast<uint64_t>(ph) * dw > static_cast<uint64_t>(pw) * dh) {
        m_zoom = static_cast<double>(pw) / static_cast<double>(dw);
    } else {
        m_zoom = static_cast<double>(ph) / static_cast<double>(dh);
    }
    // Small pictures are shown at their own size, not enlarged to fill the area.
    m_zoom = std::min(m_zoom, 1.0);
    SetScroll(0, 0);
}

void CSEditView::AutoScroll(int32_t x, int32_t y)
{
    if (!HasImage()) {
        return;
    }
    // 64 screen pixels expressed in document pixels, so the picture moves equally far on screen at
    // different zooms: 32 at zoom 2, 128 at zoom 0.5.
    const int32_t step = static_cast<int32_t>(64 / m_zoom);
    if (m_visibleRect.right - m_visibleRect.left < m_docWidth) {
        if (x < m_pictureArea.left + kAutoScrollMargin && m_visibleRect.left > 0) {
            SetScroll(m_visibleRect.left - step, m_visibleRect.top);
        } else if (x > m_pictureArea.right - kAutoScrollMargin && m_visibleRect.right < m_docWidth) {
            SetScroll(m_visibleRect.left + step, m_visibleRect.top);
        }
    }
    // Tested separately from the horizontal case, so a pointer in a corner scrolls both ways. The
    // SetScroll above has already updated the left edge that is passed on here.
    if (m_visibleRect.bottom - m_visibleRect.top < m_docHeight) {
        if (y < m_pictureArea.top + kAutoScrollMargin && m_visibleRect.top > 0) {
            SetScroll(m_visibleRect.left, m_visibleRect.top - step);
        } else if (y > m_pictureArea.bottom - kAutoScrollMargin && m_visibleRect.bottom < m_docHeight) {
            SetScroll(m_visibleRect.left, m_visibleRect.top + step);
        }
    }
}

void CSEditView::HideSprite(CSprite& sprite)
{
    if (sprite.m_visible) {
        sprite.Show(0);  // invalidates its area and releases its surfaces
    }
}

// Range, page and position are all in document pixels, which lets OnMessage pass a bar's position
// straight to SetScroll. A bar is shown only if its direction does not fit.
void CSEditView::UpdateScrollBars()
{
    const int32_t vw = m_visibleRect.right - m_visibleRect.left;
    const int32_t vh = m_visibleRect.bottom - m_visibleRect.top;
    if (m_docWidth > 0 && vw < m_docWidth) {
        m_hScroll.m_minimum = 0;
        m_hScroll.m_maximum = m_docWidth;
        m_hScroll.m_page = vw;
        m_hScroll.m_position = m_visibleRect.left;
        m_hScroll.Show(1);
    } else {
        HideSprite(m_hScroll);
    }
    if (m_docHeight > 0 && vh < m_docHeight) {
        m_vScroll.m_minimum = 0;
        m_vScroll.m_maximum = m_docHeight;
        m_vScroll.m_page = vh;
        m_vScroll.m_position = m_visibleRect.top;
        m_vScroll.Show(1);
    } else {
        HideSprite(m_vScroll);
    }
}

bool CSEditView::HitScrollBars(int32_t x, int32_t y)
{
    for (CSScrollBar* bar : {&m_hScroll, &m_vScroll}) {
        if (bar->IsVisibleChain() && x >= bar->m_left && x < bar->m_right && y >= bar->m_top &&
            y < bar->m_bottom) {
            return true;
        }
    }
    return false;
}

// The amount is in document pixels and may lead past an edge; SetScroll limits it.
void CSEditView::ScrollBy(bool vertical, int32_t amount)
{
    if (vertical) {
        SetScroll(m_visibleRect.left, m_visibleRect.top + amount);
    } else {
        SetScroll(m_visibleRect.left + amount, m_visibleRect.top);
    }
}

// Converts view coordinates to a document pixel. With the image starting at 10, the visible part
// at 100 and zoom 2, x = 51 gives 41 / 2 + 0.5 = 21, hence 121. The result goes no further than
// the last visible pixel; the lower limit is 0, not the visible edge. The inner max keeps the
// upper limit from falling below the lower one for an empty rectangle, which std::clamp does not
// allow.
SpritePoint CSEditView::ViewToDocument(int32_t x, int32_t y) const
{
    int32_t dx = static_cast<int32_t>((x - m_imageRect.left) * (1 / m_zoom) + 0.5) + m_visibleRect.left;
    int32_t dy = static_cast<int32_t>((y - m_imageRect.top) * (1 / m_zoom) + 0.5) + m_visibleRect.top;
    dx = std::clamp(dx, 0, std::max(m_visibleRect.right - 1, 0));
    dy = std::clamp(dy, 0, std::max(m_visibleRect.bottom - 1, 0));
    return {dx, dy};
}

// Takes coordinates relative to the picture area, the form in which the tools receive the pointer.
// Unlike ViewToDocument it does not clamp, so a point outside the image gives a position outside
// the visible part, possibly a negative one.
SpritePoint CSEditView::PictureToDocument(int32_t x, int32_t y) const
{
    return {static_cast<int32_t>((x + m_pictureArea.left - m_imageRect.left) * (1 / m_zoom) + 0.5) +
                m_visibleRect.left,
            static_cast<int32_t>((y + m_pictureArea.top - m_imageRect.top) * (1 / m_zoom) + 0.5) +
                m_visibleRect.top};
}

// Reverses PictureToDocument except for rounding. With the picture area at 0, the image at 10, the
// visible part at 100 and zoom 2, 51 maps to 121 and 121 maps back to 52.
SpritePoint CSEditView::DocumentToPicture(int32_t x, int32_t y) const
{
    return {static_cast<int32_t>((x - m_visibleRect.left) * m_zoom + 0.5) + m_imageRect.left - m_pictureArea.left,
            static_cast<int32_t>((y - m_visibleRect.top) * m_zoom + 0.5) + m_imageRect.top - m_pictureArea.top};
}

bool CSEditView::InImageRect(int32_t x, int32_t y) const
{
    return x >= m_imageRect.left && x < m_imageRect.right && y >= m_imageRect.top && y < m_imageRect.bottom;
}

// Relies on the document size that HasImage refreshes; the callers test HasImage earlier in the
// same condition.
bool CSEditView::Overflows() const
{
    return m_visibleRect.right - m_visibleRect.left < m_docWidth ||
           m_visibleRect.bottom - m_visibleRect.top < m_docHeight;
}

// While a tool is dragging it keeps the pointer even over a child such as a scroll bar. Holding
// the space bar takes the pointer from the tool in either case, so that the picture can be dragged
// by hand.
bool CSEditView::ToolTakesPoint(int32_t x, int32_t y)
{
    return m_tool != nullptr && !m_spaceHeld && (m_tool->m_dragging != 0 || !ChildUnder(x, y));
}

// --- Input ------------------------------------------------------------------

void CSEditView::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    const int32_t ax = x - m_pictureArea.left;
    const int32_t ay = y - m_pictureArea.top;
    if (ToolTakesPoint(x, y)) {
        // Keys go to the tool from here on, not to a control that had them.
        if (m_window != nullptr && m_window->GetFocusSprite() != this) {
            m_window->SetFocusSprite(this, 0);
        }
        // The tool gets the previous and the current position, so m_lastPointer may be updated
        // only after this call.
        const int32_t handled = m_tool->OnMouseMove(m_leftHeld, m_lastPointer.x, m_lastPointer.y, ax, ay);
        m_lastPointer = {ax, ay};
        if (handled) {
            return;
        }
    } else {
        m_lastPointer = {ax, ay};
    }
    if (!ChildUnder(x, y) && (m_tool == nullptr || m_spaceHeld)) {
        if (m_handDrag && HasImage()) {
            // Keeps the document pixel grabbed at the press under the pointer. At zoom 1 with the
            // image at 0 and the view starting at 100, a press at 50 anchors pixel 150; moving to
            // 30 scrolls to 120, which puts pixel 150 at 30.
            const int32_t ox = static_cast<int32_t>((x - m_imageRect.left) * (1 / m_zoom) + 0.5);
            const int32_t oy = static_cast<int32_t>((y - m_imageRect.top) * (1 / m_zoom) + 0.5);
            SetScroll(m_dragAnchor.x - ox, m_dragAnchor.y - oy);
        }
        OnSetCursor(x, y);
    }
    CMessageSprite::OnMouseMove(x, y, flags);
}

void CSEditView::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    const int32_t ax = x - m_pictureArea.left;
    const int32_t ay = y - m_pictureArea.top;
    if (ToolTakesPoint(x, y)) {
        m_lastPointer = {ax, ay};
        m_leftHeld = 1;
        if (m_tool->OnButtonDown(1, ax, ay, flags)) {
            return;
        }
    }
    // Starts a hand drag if the tool did not take the press. It needs a free hand (no tool, or the
    // space bar held) and a picture larger than its area, since otherwise there is nothing to
    // scroll.
    if (!ChildUnder(x, y) && (m_tool == nullptr || m_spaceHeld) && !m_handDrag && HasImage() &&
        InImageRect(x, y) && Overflows()) {
        if (m_window != nullptr) {
            m_window->SetSpriteCapture(this);
        }
        m_handDrag = 1;
        m_dragAnchor = ViewToDocument(x, y);
    }
    CMessageSprite::OnLButtonDown(x, y, flags);
}

void CSEditView::OnLButtonUp(int32_t x, int32_t y, uint32_t flags)
{
    // Cleared before anyone handles the release, so the early returns below cannot leave the
    // button marked as held.
    m_leftHeld = 0;
    if (ToolTakesPoint(x, y) &&
        m_tool->OnButtonUp(1, x - m_pictureArea.left, y - m_pictureArea.top, flags)) {
        return;
    }
    if (m_handDrag) {
        m_handDrag = 0;
        if (m_window != nullptr) {
            // The view's own release: the tool keeps whatever it was doing.
            m_releasingOwnCapture = true;
            m_window->ReleaseSpriteCapture(this);
            m_releasingOwnCapture = false;
        }
        return;
    }
    CMessageSprite::OnLButtonUp(x, y, flags);
}

void CSEditView::OnRButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    // No test of the space bar here: the hand drag uses only the left button, so the tool gets the
    // right one regardless. The first argument of OnButtonDown is 0 for the right button and 1 for
    // the left.
    if (m_tool != nullptr && (m_tool->m_dragging || !ChildUnder(x, y)) &&
        m_tool->OnButtonDown(0, x - m_pictureArea.left, y - m_pictureArea.top, flags)) {
        return;
    }
    CMessageSprite::OnRButtonDown(x, y, flags);
}

void CSEditView::OnLButtonDblClk(int32_t x, int32_t y, uint32_t flags)
{
    if (m_tool != nullptr && (m_tool->m_dragging || !ChildUnder(x, y))) {
        m_tool->OnDoubleClick(1, x - m_pictureArea.left, y - m_pictureArea.top, flags);
    }
}

void CSEditView::OnMouseWheel(int32_t x, int32_t y, int32_t delta)
{
    // The movement is the low 16 bits read as a signed number: 0x0078 is 120 and zooms in, 0xFF88
    // is -120 and zooms out. A low half of 0 has no direction and is skipped. The document point
    // under the pointer becomes the centre of the new view.
    if (!ChildUnder(x, y) && InImageRect(x, y) && !m_handDrag && (delta & 0xFFFF) != 0) {
        const SpritePoint p = ViewToDocument(x, y);
        ZoomStep(static_cast<int16_t>(delta & 0xFFFF) > 0, p.x, p.y);
        OnSetCursor(x, y);
    }
    CMessageSprite::OnMouseWheel(x, y, delta);
}

int32_t CSEditView::OnSetCursor(int32_t x, int32_t y)
{
    if (ToolTakesPoint(x, y)) {
        return 1;  // the tool keeps its own cursor
    }
    // Nearly the same conditions as the start of a hand drag in OnLButtonDown, so the hand cursor
    // announces where a drag can begin. Keep the two in step.
    if ((m_tool == nullptr || m_spaceHeld) && HasImage() && InImageRect(x, y) && Overflows()) {
        if (m_window != nullptr) {
            const int32_t hand = GetUIResources().handCursor;
            m_window->Platform().SetCursor(hand >= 0 ? hand : static_cast<int32_t>(platform::CursorKind::Hand));
        }
        return 1;
    }
    return CMessageSprite::OnSetCursor(x, y);
}

// Key events carry no pointer position, so the middle of the view stands in for it.
void CSEditView::RefreshCursor()
{
    OnSetCursor(Width() / 2, Height() / 2);
}

// Goes through the page when there is one, as the tool commands do; a view without a page drops
// the tool directly.
void CSEditView::DeselectTool()
{
    if (m_page != nullptr) {
        m_page->SetActiveTool(nullptr);
    } else {
        SetTool(nullptr);
    }
}

void CSEditView::OnKeyDown(uint32_t key, uint32_t, uint32_t)
{
    if (key == kKeySpace) {
        // Set before the cursor is refreshed below, since OnSetCursor chooses the hand by this
        // flag.
        m_spaceHeld = true;
    }
    int32_t handled = 0;
    if (m_tool != nullptr) {
        if (key == kKeyShift || key == kKeyCtrl) {
            handled = m_tool->OnModifierKey(key);
        } else if (key == kKeyEscape) {
            DeselectTool();
            return;
        } else if (IsToolKey(key)) {
            handled = m_tool->OnKey(key, 1);
        }
    }
    if (key == kKeySpace) {
        RefreshCursor();
    }
    // Delete is offered to the tool first, as IsToolKey includes 46. If the tool leaves it, the
    // command is posted and comes back through OnMessage, which hands it to the page.
    if (key == kKeyDelete && !handled) {
        PostSpriteMessage(this, kSmMenuCommand, kCmdDeleteSelection, 0, this);
    }
}

void CSEditView::OnKeyUp(uint32_t key, uint32_t)
{
    if (key == kKeySpace) {
        m_spaceHeld = false;
    }
    if (m_tool != nullptr && (key == kKeyShift || key == kKeyCtrl)) {
        // The same call as for the press, with the key as its only argument, so the argument does
        // not tell the tool whether the key went down or up.
        m_tool->OnModifierKey(key);
    }
    if (key == kKeySpace) {
        RefreshCursor();
    }
}

void CSEditView::OnChar(char16_t code, uint32_t, uint32_t)
{
    if (m_tool != nullptr && code >= 32) {
        // The 0 marks a character, where OnKeyDown passes 1 for a key code. The two ranges
        // overlap: 46 is a full stop here but the Delete key there.
        m_tool->OnKey(code, 0);
    }
}

void CSEditView::OnCaptureLost()
{
    // A hand drag whose capture went elsewhere would otherwise never end.
    m_handDrag = 0;
    if (m_tool != nullptr && !m_releasingOwnCapture) {
        m_tool->Cancel();
    }
}

int32_t CSEditView::OnMessage(const SpriteMessage& message)
{
    if (IsRegisteredTool(m_tool)) {
        bool fromPanel = false;
        if (m_tool->m_optionPanel != nullptr && message.sender != nullptr) {
            // Walks up the parents, so a message from a control nested inside the option panel
            // also counts as coming from the panel. Such messages end here, before the view could
            // take them for its own scroll or menu messages.
            for (const CSprite* s = message.sender; s != nullptr; s = s->m_parent) {
                if (s == m_tool->m_optionPanel) {
                    fromPanel = true;
                    break;
                }
            }
        }
        if (fromPanel || (message.sender == nullptr && message.code == kSmAlgorithm)) {
            m_tool->OnPanelMessage(&message);
            return 0;
        }
    }
    const bool fromBar = message.sender == &m_hScroll || message.sender == &m_vScroll;
    if (fromBar && (message.code == kSmScrollArrow1 || message.code == kSmScrollArrow2)) {
        // One arrow click moves 16 screen pixels: 8 document pixels at zoom 2, 32 at zoom 0.5.
        const int32_t step = static_cast<int32_t>(16 / m_zoom);
        ScrollBy(message.sender == &m_vScroll, message.code == kSmScrollArrow1 ? -step : step);
    } else if (fromBar && message.code == kSmScrollChanged) {
        if (message.sender == &m_vScroll) {
            SetScroll(m_visibleRect.left, m_vScroll.m_position);
        } else {
            SetScroll(m_hScroll.m_position, m_visibleRect.top);
        }
    } else if (message.code == kSmPanelClicked &&
               (message.sender == &m_topPanel || message.sender == &m_selectionPanel)) {
        OnPanelClick(static_cast<int32_t>(message.p1));
    } else if (message.code == kSmMenuCommand) {
        const intptr_t id = message.p1;
        if (id == 1) {
            ZoomToFit();
        } else if (id >= 2 && id <= 10) {
            // Item 2 is the first entry, so id 5 gives index 3 and zoom 1. The table must have one
            // value for each id from 2 to 10, or this reads past its end.
            SetZoomKeepCentre(kZoomMenuValues[id - 2]);
        } else if (id >= 16001 && id <= 16009) {
            // The selection commands are the page's and the panel commands'.
            if (m_page != nullptr) {
                m_page->OnSelectionCommand(static_cast<int32_t>(id));
            }
        } else if (IsRegisteredTool(m_tool)) {
            // Menu ids that are neither zoom nor selection commands are left to the current tool.
            m_tool->OnPanelMessage(&message);
        }
    } else if (message.code == kSmViewChanged) {
        RenderImage();
        if (m_page != nullptr) {
            m_page->OnViewChanged();
        }
    }
    return CMessageSprite::OnMessage(message);
}

// --- Tools ------------------------------------------------------------------

void CSEditView::SetTool(CTool* tool)
{
    m_tool = tool;
    m_hasTool = tool != nullptr ? 1 : 0;
    m_overlay.SetContent(nullptr, tool);
    // The old tool's panel is taken out before the new one is added, so at most one option panel
    // is among the children.
    if (m_optionPanelChild != nullptr) {
        platform::CSingleLock guard(m_lock);
        std::erase(m_children, static_cast<CSprite*>(m_optionPanelChild));
        // The panel outlives this view (it is its tool's).
        if (m_optionPanelChild->m_parent == this) m_optionPanelChild->m_parent = nullptr;
        m_optionPanelChild = nullptr;
    }
    if (tool != nullptr) {
        m_overlay.Show(1);
        m_overlay.MarkDirty();
        tool->m_view = this;
        if (IsRegisteredTool(tool) && tool->m_optionPanel != nullptr) {
            CMessageSprite* panel = tool->m_optionPanel;
            // The lock covers the change of the child list and stays held until the panel has its
            // place.
            platform::CSingleLock guard(m_lock);
            panel->m_parent = this;
            m_children.push_back(panel);
            m_optionPanelChild = panel;
            panel->SetRect(kOptionPanelLeft, 0, kOptionPanelWidth, kOptionPanelHeight);
        }
    } else {
        HideSprite(m_overlay);
    }
    UpdateScrollBars();
    MarkDirty();
}

// Puts the small panel at the top left of the selection's bounds and returns whether it is shown.
// SetScroll calls this on each change of the view, because the place depends on both scroll and
// zoom.
bool CSEditView::PlaceSelectionPanel()
{
    bool show = false;
    int32_t vx = 0, vy = 0;
    if (m_doc != nullptr) {
        std::lock_guard<std::recursive_mutex> guard(m_doc->m_lock);
        const Gray8& sel = m_doc->m_selection;
        if (sel.HasPixels()) {
            show = true;
            int32_t minCol = m_docWidth, minRow = m_docHeight;
            bool found = false;
            for (int32_t r = 0; r < sel.height; ++r) {
                const uint8_t* row = sel.Row(r);
                // After the first hit only columns left of the best one so far are scanned, so a
                // later hit can only move the column left. If row 5 first hits at column 40, row 6
                // looks at 0 to 39; a hit at 33 gives the corner (33, 5), which need not be a
                // selected pixel itself.
                const int32_t limit = found ? minCol : sel.width;
                for (int32_t c = 0; c < limit; ++c) {
                    if (row[c] != 0) {
                        minCol = c;
                        if (!found) {
                            minRow = r;
                            found = true;
                        }
                        break;
                    }
                }
            }
            vx = static_cast<int32_t>((minCol - m_visibleRect.left) * m_zoom + m_imageRect.left);
            vy = static_cast<int32_t>((minRow - m_visibleRect.top) * m_zoom + m_imageRect.top) - 20;
            auto inside = [this](int32_t px, int32_t py) {
                return px >= m_pictureArea.left && px < m_pictureArea.right && py >= m_pictureArea.top &&
                       py < m_pictureArea.bottom;
            };
            // The panel is 20 high and normally sits just above the corner. If that place is
            // outside the picture area it moves down onto the selection: with the area starting at
            // 40 and the corner at 50, 30 is outside and 50 is used. If that is outside as well,
            // the panel is hidden.
            if (!inside(vx, vy)) {
                vy += 20;
                if (!inside(vx, vy)) {
                    show = false;
                }
            }
        }
    }
    // A current tool from another group hides the panel even when there is a selection; with no
    // tool it may be shown.
    if (m_tool != nullptr && m_tool->GetGroup() != kToolGroupSelection) {
        show = false;
    }
    if (show) {
        m_selectionPanel.m_opacity = 192;
        m_selectionPanel.SetRect(vx, vy, 80, 20);
        m_selectionPanel.Show(1);
        m_selectionPanel.MarkDirty();
    } else {
        HideSprite(m_selectionPanel);
    }
    return show;
}
