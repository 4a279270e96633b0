/*
 * Turns mouse input into scroll positions and reports them to the parent as posted messages. Track
 * clicks and thumb drags change m_position here and then notify; a held arrow leaves the position
 * alone and only makes Draw post arrow messages, so the parent has to do that scrolling. Hit
 * testing, value lookup and painting share one geometry: an arrow zone at each end and the thumb's
 * track between them.
 */
#include "ui/SScrollBar.h"

#include <algorithm>

#include "core/ImageResample.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kArrowZone = 15;
constexpr uint32_t kRepeatMs = 200;
// One stamp for every bar: only one arrow can be held at a time.
std::atomic<uint32_t> g_repeatStamp{0};

}  // namespace

CSScrollBar::CSScrollBar()
{
    m_idleOpacity = 100;
}

void CSScrollBar::Notify(int32_t code)
{
    auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
    if (parent && parent->TakesInput()) PostSpriteMessage(parent, code, 0, 0, this);
}

// Returns 1 or 2 for the arrows and -1 for the track. Only the track case updates m_trackZone (1
// before the thumb, 2 after it, 0 on it), so callers must rule out an arrow before reading it.
int32_t CSScrollBar::HitPart(int32_t x, int32_t y)
{
    const int32_t c = Along(x, y);
    if (c < kArrowZone) return 1;
    if (c >= Length() - kArrowZone) return 2;
    // The values may have changed since the last frame drew the thumb.
    ComputeThumb(m_thumbStart, m_thumbEnd);
    if (c < m_thumbStart) m_trackZone = 1;
    else if (c > m_thumbEnd) m_trackZone = 2;
    else m_trackZone = 0;
    return -1;
}

// Maps a point on the track linearly to a value, clamped to the range. With length 130 the track
// is 100 long; for values 0 to 200, coordinate 65 lies 50 into it and gives 100. The 64-bit
// product avoids overflow on large ranges.
int32_t CSScrollBar::ValueAt(int32_t x, int32_t y) const
{
    const int32_t usable = Length() - 2 * kArrowZone;
    if (usable <= 0) return m_minimum;
    const int64_t d = std::max(0, Along(x, y) - kArrowZone);
    const int64_t range = static_cast<int64_t>(m_maximum) - m_minimum;
    return static_cast<int32_t>(m_minimum + range * std::min<int64_t>(usable, d) / usable);
}

void CSScrollBar::ComputeThumb(int32_t& start, int32_t& end) const
{
    const int64_t usable = Length() - 2 * kArrowZone;
    const int64_t range = static_cast<int64_t>(m_maximum) - m_minimum;
    // An empty range or a bar with no room between its arrows yields an empty thumb. Otherwise,
    // with a track of 100, range 200, position 50 and page 40, the thumb runs from 25 to 45, or 40
    // to 60 once the arrow zone is added.
    if (range <= 0 || usable <= 0) {
        start = end = 0;
        return;
    }
    int64_t s = std::max<int64_t>(0, usable * m_position / range);
    int64_t e = usable * (static_cast<int64_t>(m_position) + m_page) / range;
    e = s > usable ? usable : std::clamp<int64_t>(e, 0, usable);
    start = static_cast<int32_t>(s) + kArrowZone;
    end = static_cast<int32_t>(e) + kArrowZone;
}

int32_t CSScrollBar::Draw(uint32_t tick)
{
    int32_t changed = CMoveOverSprite::Draw(tick);
    const int32_t held = m_heldArrow;
    // The repeat runs before the dirty test, so a held arrow keeps posting even when nothing needs
    // repainting. Unsigned subtraction keeps the elapsed time right when the tick wraps around.
    if (held > 0) {
        auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
        if (parent && parent->TakesInput() && tick - g_repeatStamp.load() > kRepeatMs) {
            PostSpriteMessage(parent, held == 1 ? kSmScrollArrow1 : kSmScrollArrow2, 0, 0, this);
            g_repeatStamp = tick;
        }
    }
    if (!m_dirty || !m_surface.HasPixels()) return changed;
    Invalidate(0, 0, 0, 0, 1);
    const ImageBGRA8& skin = GetUIResources().kit.scrollBar;
    const int32_t w = Width(), h = Height();
    const bool horizontal = IsHorizontal();
    if (!horizontal) {
        if (!DrawNineGrid(m_surface, skin, 0, 0)) return 0;
    } else {
        // The skin is drawn upright, so a horizontal bar is composed with swapped sides and then
        // turned. The size check must come before the copy, which writes as many pixels as the
        // turned image holds.
        ScopedImage<ImageBGRA8> upright, turned;
        if (!CreateImageBGRA8(*upright, h, w) || !DrawNineGrid(*upright, skin, 0, 0) ||
            !RotateImageBGRA8QuarterTurn(*turned, *upright) || turned->width != w ||
            turned->height != h) {
            return 0;
        }
        std::copy(turned->Pixels(), turned->Pixels() + turned->pixelCount, m_surface.Pixels());
    }
    int32_t start = 0, end = 0;
    ComputeThumb(start, end);
    m_thumbStart = start;
    m_thumbEnd = end;
    if (m_minimum < m_maximum) {
        for (int32_t c = start; c < end; ++c) {
            for (int32_t a = 2; a <= (horizontal ? h : w) - 3; ++a) {
                Pixel8& p = horizontal ? m_surface.Row(a)[c] : m_surface.Row(c)[a];
                p.b = p.g = p.r = 235;
            }
        }
    }
    if (held > 0) {
        const int32_t from = held == 1 ? 0 : (horizontal ? w : h) - kArrowZone;
        for (int32_t c = std::max(0, from); c < from + kArrowZone && c < (horizontal ? w : h); ++c) {
            for (int32_t a = 0; a < (horizontal ? h : w); ++a) {
                Pixel8& p = horizontal ? m_surface.Row(a)[c] : m_surface.Row(c)[a];
                // Transparent pixels are skipped so that the highlight keeps the skin's outline;
                // the others move halfway to 235, for example 101 becomes 168.
                if (p.a == 0) continue;
                p.b = static_cast<uint8_t>((p.b + 235) / 2);
                p.g = static_cast<uint8_t>((p.g + 235) / 2);
                p.r = static_cast<uint8_t>((p.r + 235) / 2);
                p.a = 255;
            }
        }
    }
    return 1;
}

void CSScrollBar::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    if (m_dragging) {
        if (!(flags & 0x1)) {
            m_dragging = 0;
            return;
        }
        // The drag is relative to where the thumb was grabbed, so it doesn't jump to the pointer:
        // grabbed at value 80 with position 50, a pointer at value 100 gives 70. The upper limit
        // leaves room for one page, and a page larger than the range pins the position to the
        // minimum.
        const int64_t low = m_minimum;
        const int64_t high = std::max<int64_t>(low, static_cast<int64_t>(m_maximum) - m_page);
        const int64_t value = std::clamp<int64_t>(
            static_cast<int64_t>(ValueAt(x, y)) + m_grabPosition - m_grabValue, low, high);
        if (value != m_position) {
            m_position = static_cast<int32_t>(value);
            MarkDirty();
            Notify(kSmScrollChanged);
        }
        return;
    }
    CMoveOverSprite::OnMouseMove(x, y, flags);
    if (m_hovered) {
        const int32_t part = HitPart(x, y);
        m_hoverPart = part > 0 ? part : -1;
    } else {
        m_hoverPart = -1;
    }
    // Sliding off the held arrow drops the hold, and coming back doesn't resume it without a new
    // press.
    if (m_heldArrow > 0 && m_hoverPart != m_heldArrow) {
        m_heldArrow = -1;
        MarkDirty();
    }
    OnSetCursor(x, y);
}

void CSScrollBar::OnLButtonDown(int32_t x, int32_t y, uint32_t)
{
    const int32_t part = PtInClient(x, y) ? HitPart(x, y) : -1;
    if (part != m_heldArrow) {
        m_heldArrow = part > 0 ? part : -1;
        MarkDirty();
    }
    if (part > 0) return;
    if (!PtInClient(x, y)) return;
    // HitPart has just set m_trackZone for this point, as arrow hits and points outside have
    // already returned. A click beside the thumb moves one page, stopping at the limits: position
    // 10 with page 40 and minimum 0 goes back to 0.
    if (m_trackZone == 1) {
        m_position = std::max<int32_t>(m_minimum, m_position - m_page);
        MarkDirty();
        Notify(kSmScrollChanged);
    } else if (m_trackZone == 2) {
        const int32_t high = std::max<int32_t>(m_minimum, m_maximum - m_page);
        m_position = std::min<int32_t>(high, m_position + m_page);
        MarkDirty();
        Notify(kSmScrollChanged);
    } else {
        m_dragging = 1;
        m_grabValue = ValueAt(x, y);
        m_grabPosition = m_position;
    }
}

void CSScrollBar::OnLButtonUp(int32_t, int32_t, uint32_t)
{
    m_dragging = 0;
    if (m_heldArrow > 0) {
        m_heldArrow = -1;
        MarkDirty();
    }
}

void CSScrollBar::OnCaptureLost()
{
    OnLButtonUp(0, 0, 0);
}

int32_t CSScrollBar::OnSetCursor(int32_t x, int32_t y)
{
    if (!PtInClient(x, y)) return CMoveOverSprite::OnSetCursor(x, y);
    if (m_window) {
        const auto kind = m_hoverPart > 0 ? platform::CursorKind::Hand : platform::CursorKind::Arrow;
        m_window->Platform().SetCursor(static_cast<int32_t>(kind));
    }
    return 1;
}
