/*
 * Turns dragging, track clicks, the wheel, the arrow keys, the step buttons and typed text into
 * one integer held in raw units. Each input path works out a value in shown units (raw divided by
 * m_scale) and hands it to SetValue, which rounds, limits, stores, refreshes the caption and, if
 * asked, posts to the parent. Draw places the thumb from the stored value and records its
 * rectangle in m_thumb, which the mouse handlers then use for hit tests, so the thumb can't be
 * grabbed before a first draw. A drag runs from OnLButtonDown through silent moves to EndDrag or
 * OnCaptureLost, which report the result.
 */
#include "ui/SliderSprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Utf.h"
#include "platform/Window.h"
#include "ui/DrawKit.h"
#include "ui/DrawPrimitives.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"
#include "ui/ParseRational.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteRegistry.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kMinusId = 1;
constexpr int32_t kPlusId = 2;
constexpr int32_t kValueId = 10;

// Widens byte by byte, so it is right for 7-bit text only; GetText passes it nothing but digits
// and a minus sign.
std::u16string Ascii(const char* text)
{
    std::u16string out;
    for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
    return out;
}

}  // namespace

CSliderSprite::CSliderSprite() = default;

CSliderSprite::~CSliderSprite()
{
    FreeImageBuffer(m_bar);
    FreeImageBuffer(m_barSkin);
    FreeImageBuffer(m_thumbImage);
}

// The skin and thumb images stay loaded because only OnCreate loads them; the stretched bar can
// go, since Draw rebuilds it when it has no pixels.
void CSliderSprite::Release(int32_t flag)
{
    FreeImageBuffer(m_bar);
    CMoveOverSprite::Release(flag);
}

// Keeps at most 7 UTF-16 units and the terminator. The caption does not change here: call
// UpdateValueText afterwards if the button already exists.
void CSliderSprite::SetSuffix(std::u16string_view suffix)
{
    const size_t n = std::min<size_t>(suffix.size(), 7);
    std::copy_n(suffix.data(), n, m_suffix);
    m_suffix[n] = 0;
}

int32_t CSliderSprite::OnCreate()
{
    const int32_t w = Width();
    m_valueButton.m_fitCaption = 0;
    // These rectangles hold right and bottom edges, while the SetRect calls further down take
    // width and height.
    const SpriteRect valueRect{w - 40, 0, w - 5, 20};
    const SpriteRect plusRect{w - 64, 2, w - 47, 18};
    const SpriteRect minusRect{3, 2, 19, 18};
    if (!m_valueButton.Create(m_window, this, kValueId, valueRect.left, valueRect.top, valueRect.right,
                              valueRect.bottom, 2) ||
        !m_valueButton.Init(u"0", u"", 0, valueRect))
        return 0;
    if (!m_plus.Create(m_window, this, kPlusId, plusRect.left, plusRect.top, plusRect.right, plusRect.bottom, 2) ||
        !m_plus.Init(u"", u"add.png", 0, plusRect))
        return 0;
    if (!m_minus.Create(m_window, this, kMinusId, minusRect.left, minusRect.top, minusRect.right,
                        minusRect.bottom, 2) ||
        !m_minus.Init(u"", u"sub.png", 0, minusRect))
        return 0;
    m_plus.ClearFace();
    m_minus.ClearFace();
    AddChild(&m_valueButton);
    AddChild(&m_plus);
    AddChild(&m_minus);
    if (!LoadSkinImage(m_barSkin, GetBasicPath(u"sliderbar.png")) ||
        !LoadSkinImage(m_thumbImage, GetBasicPath(u"slider.png")))
        return 0;
    UpdateTrack();
    UpdateValueText();
    return 1;
}

void CSliderSprite::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CMoveOverSprite::SetRect(left, top, width, height);
    m_minus.SetRect(2, 2, 16, 16);
    m_plus.SetRect(width - 63, 2, 18, 18);
    m_valueButton.SetRect(width - 40, 0, 35, 20);
    UpdateTrack();
    MarkDirty();
}

// The track lies between the two step buttons: a slider 200 wide gets x 20 to 135, which is 115
// pixels.
void CSliderSprite::UpdateTrack()
{
    m_track = SpriteRect{20, 0, Width() - 65, 20};
}

void CSliderSprite::Notify()
{
    auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
    if (parent != nullptr && parent->TakesInput()) PostSpriteMessage(parent, kSmSliderMoved, m_value, m_scale, this);
}

// With scale 10, 2.57 becomes 25.7, then 26.2, and is cut to 26; -0.25 becomes -2.5, then -3.0,
// and gives -3. With notify set, the parent is told even if the value stays the same, which ends a
// drag properly after its silent moves have already stored the final value.
void CSliderSprite::SetValue(bool notify, double x)
{
    const double raw = x * m_scale;
    const double rounded = raw > 0 ? raw + 0.5 : raw - 0.5;
    // Limited as a real first: a huge typed number must not overflow the cast.
    const double limited = std::max(std::min(std::trunc(rounded), static_cast<double>(m_maximum)),
                                    static_cast<double>(m_minimum));
    const int32_t value = static_cast<int32_t>(limited);
    if (value == m_value && !notify) return;
    m_value = value;
    UpdateValueText();
    MarkDirty();
    if (notify) Notify();
}

void CSliderSprite::UpdateValueText()
{
    // SetValue may run before OnCreate has made the button; OnCreate fills in the caption itself
    // at its end.
    if (!IsSpriteAlive(&m_valueButton)) return;
    char text[64];
    const std::string suffix = platform::ToUtf8(std::u16string_view(m_suffix));
    if (m_scale == 1) std::snprintf(text, sizeof text, "%d%s", m_value, suffix.c_str());
    else std::snprintf(text, sizeof text, "%g%s", static_cast<double>(m_value) / m_scale, suffix.c_str());
    m_valueButton.SetText(platform::ToUtf16(text));
}

// Roughly the value of one track pixel, cut to a whole number and at least 1 shown unit. On a 115
// pixel track with scale 1, a range of 1000 gives 8.69, so 8, and a range of 100 gives 0.87, so 1.
// With scale 10 a step of 1 moves the raw value by 10.
double CSliderSprite::Step() const
{
    const int32_t span = m_track.right - m_track.left;
    if (span <= 0 || m_scale < 1) return 1;
    const double s = static_cast<double>(m_maximum - m_minimum) / span / m_scale;
    return s < 1 ? 1 : std::trunc(s);
}

// Returns the thumb's centre, not its left edge. The thumb travels the track less its own width:
// with a 15 pixel thumb on a 115 pixel track from x 20, value 25 of 0 to 100 gives 25 + 7 + 20 =
// 52. The product is taken in 64 bits because range times room can exceed 32.
int32_t CSliderSprite::ValueToX() const
{
    const int32_t t = m_thumbImage.width;
    const int32_t room = m_track.right - m_track.left - t;
    const int32_t range = m_maximum - m_minimum;
    int32_t e = 0;
    if (room > 0 && range > 0) {
        e = static_cast<int32_t>(static_cast<int64_t>(m_value - m_minimum) * room / range);
        e = std::clamp(e, 0, room);
    }
    return e + t / 2 + m_track.left;
}

// Inverse of ValueToX: in the same example x 52 gives 25 again. Points within half a thumb of the
// track's ends give values outside the range, which SetValue then limits.
int32_t CSliderSprite::XToValue(int32_t x) const
{
    const int32_t t = m_thumbImage.width;
    const int32_t room = m_track.right - m_track.left - t;
    if (room <= 0) return m_minimum;
    return m_minimum + static_cast<int32_t>(static_cast<int64_t>(x - t / 2 - m_track.left) *
                                            (m_maximum - m_minimum) / room);
}

// Works from the distance moved since the press, so grabbing the thumb off its centre does not
// make it jump. With range 100, scale 1 and a 115 pixel track, 23 pixels to the right add 20 to
// the starting value.
double CSliderSprite::DragValue(int32_t x) const
{
    const int32_t span = m_track.right - m_track.left;
    if (span <= 0 || m_scale < 1) return m_dragStartValue;
    return m_dragStartValue + static_cast<double>(m_maximum - m_minimum) * (x - m_dragStartX) / span / m_scale;
}

void CSliderSprite::GetText(std::u16string& buffer)
{
    buffer = Ascii(std::to_string(m_value).c_str());
}

// Takes raw units, as GetText gives them, and divides because SetValue multiplies by the scale
// again. Text without a leading number reads as 0, and the parent is notified.
void CSliderSprite::SetText(const std::u16string& text)
{
    const std::string ascii = platform::ToUtf8(text);
    const long v = std::strtol(ascii.c_str(), nullptr, 10);
    SetValue(true, static_cast<double>(v) / std::max(m_scale, 1));
}

int32_t CSliderSprite::ApplyTypedValue(std::u16string_view text)
{
    double value = 0;
    if (!ParseRational(text, value)) return 0;
    SetValue(true, value);
    return 1;
}

int32_t CSliderSprite::Draw(uint32_t tick)
{
    const int32_t glide = CMoveOverSprite::Draw(tick);
    if (!m_dirty || !m_surface.HasPixels()) return glide;
    for (int64_t i = 0; i < m_surface.pixelCount; ++i) m_surface.Pixels()[i] = Pixel8{0, 0, 0, 0};
    const int32_t w = Width();
    if (w - 45 <= 0) return 0;
    // The nine-grid stretch is repeated only when the width changes or Release has dropped the
    // bar.
    if (!m_bar.HasPixels() || m_bar.width != w - 45 || m_bar.height != 20) {
        FreeImageBuffer(m_bar);
        if (!CreateImageBGRA8(m_bar, w - 45, 20) || !DrawNineGrid(m_bar, m_barSkin, 25, 5)) return 0;
    }
    AlphaBlendImage(m_surface, m_bar, 0, 0, true, m_enabled ? 256 : 128);
    UpdateTrack();
    const int32_t c = ValueToX();
    const int32_t l = m_track.left;
    for (int32_t y = 3; y <= 16 && y < m_surface.height; ++y) {
        Pixel8* row = m_surface.Row(y);
        for (int32_t x = l; x < c && x < m_surface.width; ++x) {
            // Alpha climbs from 0 at the track's left end to just under 128 at the thumb's centre:
            // with l 20 and c 52, x 36 gets 64. The division can't be by zero, as the loop runs
            // only when c is beyond l.
            row[x] = Pixel8{255, 255, 255, static_cast<uint8_t>(((x - l) * 128) / (c - l))};
        }
    }
    if (m_enabled) {
        const int32_t t = m_thumbImage.width;
        AlphaBlendImage(m_surface, m_thumbImage, c - t / 2, 3, true, 256);
        m_thumb = SpriteRect{c - t / 2, 3, c - t / 2 + t, 17};
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

void CSliderSprite::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (!m_enabled) return;
    // Children come first, and the point must be moved into the child's own coordinates before it
    // is passed on.
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        SpriteRect r{x, y, x, y};
        child->ParentRectToClient(r);
        child->OnLButtonDown(r.left, r.top, flags);
        return;
    }
    if (x >= m_thumb.left && x < m_thumb.right && y >= m_thumb.top && y < m_thumb.bottom) {
        m_dragging = 1;
        m_dragStartX = x;
        m_dragStartValue = static_cast<double>(m_value) / std::max(m_scale, 1);
        if (m_window) m_window->SetSpriteCapture(this);
        return;
    }
    if (x >= m_track.left && x < m_track.right && y >= m_track.top && y < m_track.bottom) {
        SetValue(true, static_cast<double>(XToValue(x)) / std::max(m_scale, 1));
    }
}

// The flag is cleared before the capture is released, so an OnCaptureLost raised by that release
// finds no drag and does not report a second time.
void CSliderSprite::EndDrag(int32_t x, bool notify)
{
    m_dragging = 0;
    SetValue(notify, DragValue(x));
    if (m_window) {
        m_window->ReleaseSpriteCapture(this);
        m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Arrow));
    }
}

void CSliderSprite::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    if (!m_enabled) return;
    CMoveOverSprite::OnMouseMove(x, y, flags);
    const int32_t hand = GetUIResources().handCursor;
    if (m_dragging) {
        // Leaving the sprite ends the drag as a button release does, with the value for the last
        // x.
        if (!PtInClient(x, y) || !(flags & platform::MK_LBUTTON)) {
            EndDrag(x, true);
            return;
        }
        // Moves update the display without notifying; the parent hears once, when the drag ends.
        SetValue(false, DragValue(x));
        if (m_window && hand >= 0) m_window->Platform().SetCursor(hand);
        return;
    }
    if (m_window == nullptr) return;
    const bool onThumb = x >= m_thumb.left && x < m_thumb.right && y >= m_thumb.top && y < m_thumb.bottom;
    m_window->Platform().SetCursor(onThumb && hand >= 0 ? hand : static_cast<int32_t>(platform::CursorKind::Arrow));
}

void CSliderSprite::OnLButtonUp(int32_t x, int32_t y, uint32_t flags)
{
    if (!m_enabled) return;
    if (m_dragging) {
        EndDrag(x, true);
        return;
    }
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        SpriteRect r{x, y, x, y};
        child->ParentRectToClient(r);
        child->OnLButtonUp(r.left, r.top, flags);
    }
}

// There is no pointer position to use here, so the value reached by the last move is kept and
// reported.
void CSliderSprite::OnCaptureLost()
{
    if (!m_dragging) return;
    m_dragging = 0;
    SetValue(true, static_cast<double>(m_value) / std::max(m_scale, 1));
}

void CSliderSprite::OnMouseWheel(int32_t, int32_t, int32_t delta)
{
    if (!m_enabled) return;
    const double shown = static_cast<double>(m_value) / std::max(m_scale, 1);
    // A zero or negative delta raises the value, a positive one lowers it.
    SetValue(true, delta <= 0 ? shown + Step() : shown - Step());
}

void CSliderSprite::OnKeyDown(uint32_t key, uint32_t, uint32_t)
{
    if (!m_enabled) return;
    const double shown = static_cast<double>(m_value) / std::max(m_scale, 1);
    if (key == platform::VK_LEFT) SetValue(true, shown - Step());
    else if (key == platform::VK_RIGHT) SetValue(true, shown + Step());
}

int32_t CSliderSprite::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked && m_enabled) {
        const double shown = static_cast<double>(m_value) / std::max(m_scale, 1);
        // The buttons are told apart by address, not by id. A click from another sender is still
        // swallowed while the slider is enabled.
        if (message.sender == &m_minus) SetValue(true, shown - Step());
        else if (message.sender == &m_plus) SetValue(true, shown + Step());
        else if (message.sender == &m_valueButton) OpenValueInput();
        return 1;
    }
    return CMoveOverSprite::OnMessage(message);
}

// Limits and current value are shown in shown units, the same units the answer is read in.
// Cancelling or an empty answer changes nothing; a number outside the range is limited by SetValue
// without a message, and only text that does not parse brings up the format message.
void CSliderSprite::OpenValueInput()
{
    const double scale = std::max(m_scale, 1);
    char text[32];
    std::snprintf(text, sizeof text, "%g", m_value / scale);
    std::u16string answer = platform::ToUtf16(text);
    const char16_t* format = GetLocalFormat(GetUIResources().stringTable, u"sliderInputTip", u"ff",
                                            u"Enter a value from %g to %g");
    const std::u16string prompt = FormatText(format, {m_minimum / scale, m_maximum / scale}, 255);
    const SpriteRect here = ClientRectToWindow(SpriteRect{0, 0, Width(), Height()});
    if (!ShowStringInputDialog(GetLocalString(u"sliderInputValue"), prompt, answer, 31, here.right, here.top) ||
        answer.empty())
        return;
    if (!ApplyTypedValue(answer)) ShowMessageBox(GetLocalString(u"sliderInputFormat"), 3, kMessageBoxOk);
}
