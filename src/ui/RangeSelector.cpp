/*
 * Turns mouse positions into four ordered values and a spectrum shift, and paints the strip,
 * marker and handles from them. A press picks a part through PartAt, moves go to Drag, and a
 * release or a lost capture ends the drag and tells the parent. Each change of a value or of the
 * size runs UpdateGeometry, so PartAt tests the same rectangles that Draw paints from.
 */
#include "ui/RangeSelector.h"

#include <algorithm>

#include "core/ColorConvert.h"
#include "platform/Window.h"
#include "ui/DrawKit.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kDefaultValues[CRangeSelector::kHandleCount] = {35000, 39000, 43000, 46000};
constexpr int32_t kStripInset = 8;
constexpr uint32_t kOutlineColour = 0xE6E6E6;
// Where handles overlap, the first one listed takes the press. At equal values handle 2 wins over
// handle 1, and both win over the outer pair drawn beneath them.
constexpr int32_t kHoverOrder[] = {2, 1, 0, 3};
// Handles are drawn so that the inner ones lie on top of the outer ones.
constexpr int32_t kDrawOrder[] = {0, 3, 1, 2};

bool Contains(const SpriteRect& r, int32_t x, int32_t y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

int32_t ClampValue(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, CRangeSelector::kMaxValue));
}

const ImageBGRA8* ControlIconCell(int index)
{
    ImageList& icons = GetUIResources().kit.controlIcons;
    return index < icons.Count() ? &icons[index] : nullptr;
}

}  // namespace

CRangeSelector::CRangeSelector()
{
    m_inputFlags = 3;
    m_focusedChild = -1;
    m_enabled = 1;
}

void CRangeSelector::Reset()
{
    platform::CSingleLock guard(m_lock);
    std::copy(std::begin(kDefaultValues), std::end(kDefaultValues), m_values);
    UpdateGeometry();
    MarkDirty();
}

Pixel8 CRangeSelector::ColourAt(int32_t value)
{
    // The subtraction wraps in 16 bits, so the hues run round in a circle: value 1000 with shift
    // 3000 gives 63536.
    Pixel16 hsl{0x8000, 0xFFFF, static_cast<uint16_t>(value - m_shift),
                static_cast<uint16_t>(m_enabled ? 0xFFFF : 20000)};
    HslToRgb16(&hsl, 1);
    return ConvertPixelToBGRA8(hsl);
}

int32_t CRangeSelector::ValueAtX(int32_t x) const
{
    const int32_t w = m_strip.right - m_strip.left;
    // The strip has no width before the first layout; dividing by it would fail. On a strip 200
    // wide over the full range, 50 pixels in gives 16383.
    if (w <= 0) return m_low;
    return m_low + static_cast<int32_t>(static_cast<int64_t>(x - m_strip.left) * (m_high - m_low) / w);
}

int32_t CRangeSelector::OnCreate()
{
    Reset();
    return 1;
}

void CRangeSelector::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    // The base call sets the size that UpdateGeometry reads, so it comes first.
    CMessageSprite::SetRect(left, top, width, height);
    platform::CSingleLock guard(m_lock);
    UpdateGeometry();
}

// The Part places hit rectangles when drawing; doing it on every change as
// well means input never sees rectangles of values that are gone.
void CRangeSelector::UpdateGeometry()
{
    m_strip = SpriteRect{kStripInset, kStripInset, Width() - kStripInset, Height() - kStripInset};
    const int64_t w = m_strip.right - m_strip.left;
    // This leaves out the strip's left inset of 8, so m + 1 is the marked column minus 7, the same
    // offset the handles use. On a strip from 8 to 208, shift 32768 gives m = 100.
    const int32_t m = static_cast<int32_t>((m_strip.right - kStripInset) * static_cast<int64_t>(m_shift) / 65536);
    m_markerRect = SpriteRect{m + 1, 1, m + 13, 13};
    for (int32_t i = 0; i < kHandleCount; ++i) {
        // On a strip from 8 to 208, value 35000 lies 106 pixels in, so x is 114 and the rectangle
        // runs from 107 to 119.
        const int32_t x = m_strip.left + static_cast<int32_t>(w * m_values[i] / kMaxValue);
        m_handleRects[i] = SpriteRect{x - 7, m_strip.bottom - 7, x + 5, m_strip.bottom + 5};
    }
}

int32_t CRangeSelector::Draw(uint32_t)
{
    if (!m_dirty || !m_surface.HasPixels()) return 0;
    const int32_t w = Width(), h = Height();
    const uint8_t a = m_enabled ? 255 : 128;
    // The marker and handles are blended onto the surface, so their old positions have to be wiped
    // first.
    std::fill_n(m_surface.Pixels(), m_surface.pixelCount, Pixel8{0, 0, 0, 0});
    DrawRectFrame(m_surface, kOutlineColour, a, 7, 7, w - 7, h - 7);
    UpdateGeometry();
    const int32_t span = m_strip.right - kStripInset;
    if (span > 0) {
        for (int32_t x = kStripInset; x < w - kStripInset; ++x) {
            const int32_t value =
                m_low + static_cast<int32_t>(static_cast<int64_t>(m_high - m_low) * (x - kStripInset) / span);
            // One colour serves the whole column, so the conversion runs once per x and not once
            // per pixel.
            const Pixel8 c = ColourAt(value);
            for (int32_t y = kStripInset; y < h - kStripInset; ++y) m_surface.Row(y)[x] = c;
        }
    }
    const int32_t m = m_markerRect.left - 1;
    if (const ImageBGRA8* marker = ControlIconCell(ControlIcon::kShiftMarker)) {
        AlphaBlendImage(m_surface, *marker, m + 1, 1, true, a);
    }
    DrawRectFrame(m_surface, 0xFF0000, a, m + 2, 0, m + 13, 2);
    for (int32_t i : kDrawOrder) {
        const int index = (i == 0 || i == 3) ? ControlIcon::kRangeOuter : ControlIcon::kRangeInner;
        if (const ImageBGRA8* handle = ControlIconCell(index)) {
            AlphaBlendImage(m_surface, *handle, m_handleRects[i].left, m_handleRects[i].top, true, a);
        }
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

int32_t CRangeSelector::PartAt(int32_t x, int32_t y)
{
    // Draw places the rectangles again on the render thread.
    platform::CSingleLock guard(m_lock);
    // Handles are tested before the strip because their rectangles reach 7 pixels into it. The
    // band counts only strictly between the outer values.
    for (int32_t i : kHoverOrder) {
        if (Contains(m_handleRects[i], x, y)) return i;
    }
    if (Contains(m_markerRect, x, y)) return kShiftMarker;
    if (Contains(m_strip, x, y)) {
        const int32_t v = ValueAtX(x);
        if (v > m_values[0] && v < m_values[3]) return kBand;
    }
    return kNoPart;
}

// Works on a copy of the values and stores it only when something differs, so a move without
// effect causes no redraw. x may lie outside the strip; the limits below bring the result back
// into range.
void CRangeSelector::Drag(int32_t x)
{
    platform::CSingleLock guard(m_lock);
    const int32_t sl = m_strip.left, sr = m_strip.right;
    const int64_t w = sr - sl;
    if (w <= 0) return;
    int32_t next[kHandleCount];
    std::copy(std::begin(m_values), std::end(m_values), next);
    int32_t shift = m_shift;
    if (m_dragged == kShiftMarker) {
        shift = ClampValue(static_cast<int64_t>(x - sl) * 65536 / w);
    } else if (m_dragged >= kHandle0 && m_dragged <= kHandle3) {
        const int32_t i = m_dragged;
        int64_t v = static_cast<int64_t>(x - sl) * kMaxValue / w;
        // A handle stops at its neighbours, which keeps the four values in order; equal values are
        // allowed. With v3 at 46000, dragging handle 2 to 50000 leaves it at 46000.
        v = std::max<int64_t>(v, i > 0 ? m_values[i - 1] : 0);
        v = std::min<int64_t>(v, i < kHandle3 ? m_values[i + 1] : kMaxValue);
        next[i] = ClampValue(v);
    } else if (m_dragged == kBand) {
        const int32_t left0 = m_handleRects[0].left;
        // Limits for handle 0's rectangle, whose left is 7 less than its column: the lowest puts
        // handle 0 on the strip's left end, the highest puts handle 3 on its right end.
        const int32_t lowest = sl - 7;
        const int32_t highest = sr + (left0 - m_handleRects[3].left) - 7;
        const int32_t a = std::clamp(x + (m_dragStartLeft - m_dragStartX), lowest, std::max(lowest, highest));
        // Values recomputed from whole pixels lose precision: on a strip 200 wide, 35000 would
        // come back as 34733. Without movement they are left alone.
        if (a == left0) return;
        const int32_t d = a - left0;
        for (int32_t i = 0; i < kHandleCount; ++i) {
            next[i] = ClampValue(m_low + static_cast<int64_t>(m_handleRects[i].left + d - sl + 7) * (m_high - m_low) / w);
        }
    } else {
        return;
    }
    if (shift == m_shift && std::equal(std::begin(next), std::end(next), m_values)) return;
    m_shift = shift;
    std::copy(std::begin(next), std::end(next), m_values);
    UpdateGeometry();
    MarkDirty();
}

// Out-of-order input is raised, not refused: {30000, 20000, 70000, 50000} becomes {30000, 30000,
// 65535, 65535}. The parent gets no message for this.
void CRangeSelector::SetValues(const int32_t (&values)[kHandleCount], int32_t shift)
{
    platform::CSingleLock guard(m_lock);
    int32_t floor = 0;
    for (int32_t i = 0; i < kHandleCount; ++i) {
        m_values[i] = std::max(floor, ClampValue(values[i]));
        floor = m_values[i];
    }
    m_shift = ClampValue(shift);
    UpdateGeometry();
    MarkDirty();
}

void CRangeSelector::SetCursorFor(int32_t part)
{
    if (m_window == nullptr) return;
    int32_t cursor = static_cast<int32_t>(platform::CursorKind::Arrow);
    if (part == kBand) {
        cursor = static_cast<int32_t>(platform::CursorKind::SizeWE);
    } else if (part != kNoPart) {
        const int32_t hand = GetUIResources().handCursor;
        cursor = hand >= 0 ? hand : static_cast<int32_t>(platform::CursorKind::Hand);
    }
    m_window->Platform().SetCursor(cursor);
}

void CRangeSelector::OnMouseMove(int32_t x, int32_t y, uint32_t)
{
    if (!m_enabled) {
        // A part hovered before the owner disabled the selector must not
        // keep its cursor.
        m_hovered = kNoPart;
        return;
    }
    // During a drag the part is not looked up again, so it follows the mouse even away from its
    // rectangle.
    if (m_dragged != kNoPart) {
        Drag(x);
    } else {
        m_hovered = PartAt(x, y);
    }
    SetCursorFor(m_dragged != kNoPart ? m_dragged : m_hovered);
}

int32_t CRangeSelector::OnSetCursor(int32_t, int32_t)
{
    if (!m_enabled) SetCursorFor(kNoPart);
    else SetCursorFor(m_dragged != kNoPart ? m_dragged : m_hovered);
    return 1;
}

void CRangeSelector::OnLButtonDown(int32_t x, int32_t y, uint32_t)
{
    if (!m_enabled || m_dragged != kNoPart) return;
    // The part under the press, not the last one hovered: the handles may
    // have moved since the cursor did.
    m_hovered = PartAt(x, y);
    if (m_hovered == kNoPart) return;
    if (m_window) m_window->SetSpriteCapture(this);
    m_dragged = m_hovered;
    m_dragStartX = x;
    m_dragStartY = y;
    platform::CSingleLock guard(m_lock);
    m_dragStartLeft = m_handleRects[0].left;
}

void CRangeSelector::OnLButtonUp(int32_t x, int32_t, uint32_t)
{
    // A selector disabled during a drag ignores the release point, but the
    // release still ends the drag: otherwise the capture stays and the next
    // move after re-enabling drags with the button up.
    if (m_dragged != kNoPart) {
        if (m_enabled) Drag(x);
        CMessageSprite* parent = dynamic_cast<CMessageSprite*>(m_parent);
        if (parent != nullptr && parent->TakesInput()) PostSpriteMessage(parent, kSmRangeChanged, m_id, 0, this);
    }
    // Cleared before the capture is released: should that lead to OnCaptureLost, it finds no drag
    // and does not post the message twice.
    m_hovered = kNoPart;
    m_dragged = kNoPart;
    if (m_window) m_window->ReleaseSpriteCapture(this);
}

// No mouse position comes with this call, so the handles stay where the last move put them.
void CRangeSelector::OnCaptureLost()
{
    // A drag cut short (a popup took the mouse) has already moved the
    // handles: the owner hears of it as of any other drag.
    const bool dragging = m_dragged != kNoPart;
    m_hovered = kNoPart;
    m_dragged = kNoPart;
    CMessageSprite* parent = dynamic_cast<CMessageSprite*>(m_parent);
    if (dragging && parent != nullptr && parent->TakesInput()) {
        PostSpriteMessage(parent, kSmRangeChanged, m_id, 0, this);
    }
}
