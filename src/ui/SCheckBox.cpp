/*
 * State changes come by two routes: user input goes through the virtual Activate, which reports to
 * the parent, while the data-exchange SetText sets the state silently. Draw picks its box picture
 * through the virtual Cell, so the radio button needs just those two overrides.
 */
#include "ui/SCheckBox.h"

#include <cstdlib>

#include "platform/Utf.h"
#include "ui/DrawPrimitives.h"
#include "ui/DrawKit.h"
#include "ui/SpriteMessage.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

CSCheckBox::CSCheckBox()
{
    m_inputFlags = 3;
    m_focusedChild = -1;
    m_enabled = 1;
}

CSCheckBox::~CSCheckBox()
{
    FreeImageBuffer(m_captionImage);
}

void CSCheckBox::Release(int32_t flag)
{
    FreeImageBuffer(m_captionImage);
    CDialogControl::Release(flag);
}

int32_t CSCheckBox::SetText(const char16_t* text, const SpriteRect& rect)
{
    if (text != nullptr) ReplaceStringCopy(m_text, text);
    const std::u16string_view caption = m_text ? std::u16string_view(m_text.get()) : std::u16string_view();
    ImageBGRA8 image{};
    const int32_t limit = rect.right - rect.left - 35;
    // Rendered into a local image first, so a failure leaves the old caption picture in place.
    if (!RenderWrappedText(caption, image, GetUIResources().kit, limit > 0 ? limit : 1, 0)) {
        FreeImageBuffer(image);
        return 0;
    }
    FreeImageBuffer(m_captionImage);
    m_captionImage = image;
    MarkDirty();
    return 1;
}

void CSCheckBox::GetText(std::u16string& buffer)
{
    buffer = m_checked ? u"1" : u"0";
}

void CSCheckBox::SetText(const std::u16string& text)
{
    // Text that does not start with a number counts as 0 and unchecks the box; "2" or "-1" checks
    // it.
    m_checked = std::atoi(platform::ToUtf8(text).c_str()) != 0 ? 1 : 0;
    MarkDirty();
}

int32_t CSCheckBox::Cell() const
{
    // Checked adds 1 and disabled adds 2, so a checked, disabled box is cell 3.
    return (m_checked ? 1 : 0) + (m_enabled ? 0 : 2);
}

int32_t CSRatioButton::Cell() const
{
    return ControlIcon::kRadioOff + (m_checked ? 1 : 0) + (m_enabled ? 0 : 2);
}

int32_t CSCheckBox::Draw(uint32_t)
{
    if (!m_dirty || !m_surface.HasPixels()) return 0;
    for (int64_t i = 0; i < m_surface.pixelCount; ++i) m_surface.Pixels()[i] = Pixel8{0, 0, 0, 0};
    const ImageList& icons = GetUIResources().kit.controlIcons;
    const int32_t cell = Cell();
    // With too short an icon list the box is left out, but the caption is still drawn.
    if (cell < icons.Count()) AlphaBlendImage(m_surface, icons[cell], 2, 2, true, 256);
    if (m_captionImage.HasPixels()) {
        DrawTextMask(m_surface, m_captionImage, 28, 4, m_enabled ? 0xEBEBEB : 0x404040);
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

void CSCheckBox::Report()
{
    auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
    if (parent && parent->TakesInput()) {
        PostSpriteMessage(parent, kSmCheckToggled, m_id, m_checked, this);
    }
}

void CSCheckBox::Activate()
{
    m_checked = m_checked ? 0 : 1;
    MarkDirty();
    Report();
}

void CSRatioButton::Activate()
{
    // A radio that is already set sends no second message, and the user cannot clear it by
    // pressing again.
    if (m_checked) return;
    m_checked = 1;
    MarkDirty();
    Report();
}

void CSCheckBox::OnLButtonDown(int32_t, int32_t, uint32_t)
{
    if (m_enabled) Activate();
}

void CSCheckBox::OnKeyDown(uint32_t key, uint32_t, uint32_t)
{
    if (key == 32 && m_enabled) Activate();
}
