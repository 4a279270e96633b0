/*
 * Draws a push button and turns mouse and Enter input into click messages. Setters and resizing
 * prepare three cached images (icon, rendered caption, face) and mark the sprite dirty. Draw then
 * composes them on the surface, tinted by a fade step that moves with each frame. Input handlers
 * only change the hovered, pressed and toggled states that Draw reads. A click is posted to the
 * parent sprite or to the window, and the tooltip request travels from Draw back to OnMessage the
 * same way.
 */
#include "ui/SButton.h"

#include <algorithm>
#include <string>

#include "core/StringEllipsis.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kIconGap = 4;

void CopyField(char16_t* field, size_t size, std::u16string_view text)
{
    const std::u16string copy(text);
    CopyStringEllipsis(field, size, copy.c_str());
}

}  // namespace

CSButton::CSButton()
{
    m_inputFlags = 0x103;
    m_focusedChild = -1;
    m_enabled = 1;
}

CSButton::~CSButton()
{
    FreeImages();
}

void CSButton::FreeImages()
{
    FreeImageBuffer(m_icon);
    FreeImageBuffer(m_captionImage);
    FreeImageBuffer(m_face);
}

// The images go before the base class releases its part; the destructor frees them again, so
// freeing must also work on empty buffers.
void CSButton::Release(int32_t flag)
{
    FreeImages();
    CDialogControl::Release(flag);
}

// Returns 0 on failure, 1 when the whole caption fitted and 2 when it was cut to maxWidth, which
// callers use to put the text in the tooltip. The new image is built aside, so a failure keeps the
// old one.
int32_t CSButton::RenderCaption(int32_t maxWidth)
{
    UIResources& res = GetUIResources();
    int cut = 0;
    ImageBGRA8 image{};
    if (!RenderText(res.kit, m_caption, image, nullptr, m_fontHeight, maxWidth, cut)) {
        FreeImageBuffer(image);
        return 0;
    }
    // The assignment hands the pixels over to the member, so the local image must not be freed
    // after it.
    FreeImageBuffer(m_captionImage);
    m_captionImage = image;
    return cut ? 2 : 1;
}

int32_t CSButton::LoadIcon(std::u16string_view file)
{
    const std::u16string name(file);
    ImageBGRA8 image{};
    // The skin folder is tried first, then basic, so a skin can override a basic icon. The current
    // icon is replaced only once a load has succeeded.
    if (!LoadSkinImage(image, GetSkinPath(name.c_str())) &&
        !LoadSkinImage(image, GetBasicPath(name.c_str()))) {
        FreeImageBuffer(image);
        return 0;
    }
    FreeImageBuffer(m_icon);
    m_icon = image;
    return 1;
}

// Must run again after every size change, because Draw uses the face only when it matches the
// surface size. With an empty size no face remains and Draw uses a flat tint.
void CSButton::MakeFace()
{
    FreeImageBuffer(m_face);
    const int32_t w = Width(), h = Height();
    if (w <= 0 || h <= 0 || !CreateImageBGRA8(m_face, w, h)) return;
    const ImageBGRA8& skin = GetUIResources().kit.button;
    if (!skin.HasPixels() || !DrawNineGrid(m_face, skin, 0, 0)) {
        // Without the skin picture the face is a flat plate.
        for (int64_t i = 0; i < m_face.pixelCount; ++i) m_face.Pixels()[i] = Pixel8{96, 96, 96, 255};
    }
}

// The rectangle serves only to limit the caption width, for example 120 wide gives 100; the face
// takes the size the sprite already has.
int32_t CSButton::Init(std::u16string_view caption, std::u16string_view imageFile, int32_t vertical,
                       const SpriteRect& rect)
{
    if (!caption.empty()) {
        CopyField(m_caption, 64, caption);
        const int32_t limit = m_fitCaption ? (rect.right - rect.left) - 20 : 0;
        const int32_t r = RenderCaption(limit);
        if (r == 0) return 0;
        // A cut caption replaces whatever tooltip was set, so a tip of one's own has to be set
        // afterwards.
        if (r == 2) CopyField(m_tooltip, 128, caption);
    }
    m_vertical = vertical;
    if (!imageFile.empty() && !LoadIcon(imageFile)) return 0;
    MakeFace();
    MarkDirty();
    return 1;
}

int32_t CSButton::SetText(std::u16string_view text)
{
    // A view without data or an unchanged text skips the rendering and returns 0, but still asks
    // for a redraw.
    if (text.data() == nullptr || text == std::u16string_view(m_caption)) {
        MarkDirty();
        return 0;
    }
    CopyField(m_caption, 64, text);
    if (text.empty()) {
        FreeImageBuffer(m_captionImage);
    } else if (RenderCaption(m_fitCaption ? Width() - 10 : 0) == 2) {
        CopyField(m_tooltip, 128, text);
    }
    MarkDirty();
    return 1;
}

void CSButton::SetTipText(std::u16string_view text)
{
    CopyField(m_tooltip, 128, text);
}

int32_t CSButton::SetImageFile(std::u16string_view file)
{
    if (!LoadIcon(file)) return 0;
    MarkDirty();
    return 1;
}

void CSButton::SetIconImage(const ImageBGRA8& image)
{
    CopyImageBGRA8(m_icon, &image);
    MarkDirty();
}

void CSButton::ClearFace()
{
    FreeImageBuffer(m_face);
    MarkDirty();
}

void CSButton::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    const int32_t oldWidth = Width();
    CDialogControl::SetRect(left, top, width, height);
    MakeFace();
    // Only the width affects where the caption is cut, so a change of height alone keeps the
    // rendered caption.
    if (width != oldWidth && m_caption[0] != 0) {
        if (RenderCaption(m_fitCaption ? width - 10 : 0) == 2) CopyField(m_tooltip, 128, m_caption);
    }
    MarkDirty();
}

// Advances the fade even when nothing else changed, and returns 0 without drawing if the sprite is
// still clean. Hovering climbs to step 6, pressing or toggling under the pointer jumps to 14, and
// leaving falls by one a frame; a toggled button without the pointer holds its step.
int32_t CSButton::Draw(uint32_t)
{
    int32_t s = m_fadeStep;
    if (!m_enabled) {
        s = 0;
    } else if (m_hovered) {
        if (m_pressed || m_toggled) {
            s = 14;
        } else if (s > 6) {
            s = 6;
        } else if (s < 6) {
            // Asked once per climb, on the move from 5 to 6, so a pointer merely passing over
            // shows no tip.
            if (s == 5 && m_tooltip[0] != 0) {
                // The window's tooltip belongs to the UI thread: ask it there.
                const SpritePoint p = ClientToWindow({Width(), Height()});
                PostSpriteMessage(this, kSmButtonShowTip, p.x, p.y, this);
            }
            ++s;
        }
    } else if (!m_toggled && s > 0) {
        --s;
    }
    if (s != m_fadeStep) {
        m_fadeStep = s;
        MarkDirty();
    }
    if (!m_dirty || !m_surface.HasPixels()) return 0;

    // Step 0 gives 68, step 6 gives 240 and step 14 gives 468. A face red value of 96 thus becomes
    // alpha 25, 90 and 175; brighter faces are capped at 255.
    const int32_t level = (s + 1) * 200 / 7 + 40;
    const uint8_t hb = static_cast<uint8_t>(m_highlightColour & 0xFF);
    const uint8_t hg = static_cast<uint8_t>((m_highlightColour >> 8) & 0xFF);
    const uint8_t hr = static_cast<uint8_t>((m_highlightColour >> 16) & 0xFF);
    // The loop below uses one index for both images, so their sizes must agree.
    const bool face = m_face.HasPixels() && m_face.width == m_surface.width &&
                      m_face.height == m_surface.height;
    const uint8_t flat = static_cast<uint8_t>(std::min(255, level / 4));
    for (int64_t i = 0; i < m_surface.pixelCount; ++i) {
        const uint8_t a = face ? static_cast<uint8_t>(std::min(255, (m_face.Pixels()[i].r * level) >> 8)) : flat;
        m_surface.Pixels()[i] = Pixel8{hb, hg, hr, a};
    }

    const int32_t w = Width(), h = Height();
    const bool hasIcon = m_icon.HasPixels();
    const bool hasCaption = m_captionImage.HasPixels() && m_caption[0] != 0;
    const int32_t iw = hasIcon ? m_icon.width : 0, ih = hasIcon ? m_icon.height : 0;
    const int32_t cw = hasCaption ? m_captionImage.width : 0, ch = hasCaption ? m_captionImage.height : 0;
    if (hasIcon) {
        int32_t x, y;
        if (m_vertical) {
            x = (w - iw) / 2;
            y = (h - ih - (hasCaption ? ch + kIconGap : 0)) / 2;
        } else {
            // Icon, gap and caption are centred as one group: width 100, icon 16 and caption 40
            // put the icon at 20 and the caption at 40.
            x = (w - iw - (hasCaption ? cw + kIconGap : 0)) / 2;
            y = (h - ih) / 2;
        }
        AlphaBlendImage(m_surface, m_icon, x, y, true, m_enabled ? 256 : 128);
    }
    if (hasCaption) {
        int32_t x, y;
        if (m_vertical) {
            x = (w - cw) / 2;
            const int32_t above = hasIcon ? ih + kIconGap : 0;
            y = (h - ch - above) / 2 + above;
        } else {
            x = hasIcon ? (w - cw - (iw + kIconGap)) / 2 + (iw + kIconGap) : (w - cw) / 2;
            y = (h - ch) / 2;
        }
        uint32_t colour = 0xC8C8C8;
        if (!m_enabled) colour = 0x808080;
        else if (m_pressed) colour = 0xFFFFFF;
        else if (m_hovered) colour = 0xEBEBEB;
        DrawTextMask(m_surface, m_captionImage, x, y, colour);
    }
    if (m_arrow) {
        const ImageList& icons = GetUIResources().kit.controlIcons;
        if (icons.Count() > 5) AlphaBlendImage(m_surface, icons[5], w - 16, (h - 16) / 2, true, 256);
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

// Entering takes the capture so that the move out of the button is still delivered here. Leaving
// gives it up unless the button is pressed, as the release must then still arrive.
void CSButton::OnMouseMove(int32_t x, int32_t y, uint32_t)
{
    if (!m_enabled) {
        if (m_window) m_window->ReleaseSpriteCapture(this);
        m_hovered = 0;
        m_pressed = 0;
    } else if (!PtInClient(x, y)) {
        if (m_hovered) {
            m_hovered = 0;
            if (m_tooltip[0] != 0 && m_window) m_window->HideTip();
        }
        if (!m_pressed && m_window) m_window->ReleaseSpriteCapture(this);
    } else if (!m_hovered) {
        m_hovered = 1;
        if (m_window) m_window->SetSpriteCapture(this);
    }
    OnSetCursor(x, y);
}

int32_t CSButton::OnSetCursor(int32_t x, int32_t y)
{
    if (!m_enabled || !(PtInClient(x, y) || m_pressed)) return 0;
    if (m_window) m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Hand));
    return 1;
}

void CSButton::OnLButtonDown(int32_t x, int32_t y, uint32_t)
{
    if (m_enabled && PtInClient(x, y)) {
        m_pressed = 1;
        MarkDirty();
    }
}

void CSButton::OnLButtonDblClk(int32_t x, int32_t y, uint32_t flags) { OnLButtonDown(x, y, flags); }

// Clicks only when the press began here and ends inside; releasing outside cancels it.
void CSButton::OnLButtonUp(int32_t x, int32_t y, uint32_t)
{
    if (m_enabled && m_pressed && PtInClient(x, y)) {
        m_pressed = 0;
        Click();
        if (m_window) m_window->ShowClickWave();
        if (m_window) m_window->Platform().CaptureMouse(false);
    } else {
        m_pressed = 0;
        if (m_window) m_window->Platform().CaptureMouse(false);
    }
    // Clearing the hover makes the next move inside count as an entry, which takes the sprite
    // capture again.
    m_hovered = 0;
    MarkDirty();
}

void CSButton::OnCaptureLost()
{
    m_hovered = 0;
}

void CSButton::OnKeyDown(uint32_t key, uint32_t, uint32_t)
{
    if (key != 13 || !m_enabled || !m_visible) return;
    // Enter is ignored when a live parent is hidden somewhere up its chain, even if this button's
    // own flag says visible.
    if (m_parent && m_parent->IsAliveInRegistry() && !m_parent->IsVisibleChain()) return;
    Click();
}

// Toggles before posting, so the receiver finds the new state. Without a parent sprite that takes
// input, the id goes to the window as a platform message.
void CSButton::Click()
{
    if (m_toggleMode) {
        m_toggled = m_toggled ? 0 : 1;
        MarkDirty();
    }
    auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
    if (parent && parent->TakesInput()) {
        PostSpriteMessage(parent, kSmButtonClicked, m_id, 0, this);
    } else if (m_window) {
        m_window->Platform().PostWindowMessage(kButtonWindowMessage, m_id, 0);
    }
}

// The position is the button's bottom right corner in window coordinates, as Draw computed it when
// posting.
int32_t CSButton::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonShowTip) {
        // The cursor may have left between the frame and this message.
        if (m_hovered && m_tooltip[0] != 0 && m_window) {
            m_window->ShowTip(static_cast<int32_t>(message.p1), static_cast<int32_t>(message.p2),
                              m_tooltip, 0);
        }
        return 1;
    }
    return CDialogControl::OnMessage(message);
}
