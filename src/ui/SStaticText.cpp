/*
 * Keeps a label's text together with a picture of it wrapped to the label's width, and copies that
 * picture to the surface when the label is dirty. Text changes render a new picture first, so
 * drawing only has to centre it and tint it grey.
 */
#include "ui/SStaticText.h"

#include "ui/DrawPrimitives.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {
constexpr uint32_t kLabelGrey = 0x808080;
}

CSStaticText::CSStaticText()
{
    m_inputFlags = 3;
    m_focusedChild = -1;
    m_enabled = 1;
}

CSStaticText::~CSStaticText()
{
    FreeImageBuffer(m_textImage);
}

void CSStaticText::Release(int32_t flag)
{
    FreeImageBuffer(m_textImage);
    CDialogControl::Release(flag);
}

int32_t CSStaticText::RenderTo(int32_t width)
{
    const std::u16string_view text = m_text ? std::u16string_view(m_text.get()) : std::u16string_view();
    ImageBGRA8 image{};
    // The new picture is made in a local image, so a failed render leaves the old one in place. A
    // width of zero or less is rendered as 1.
    if (!RenderWrappedText(text, image, GetUIResources().kit, width > 0 ? width : 1, 0)) {
        FreeImageBuffer(image);
        return 0;
    }
    FreeImageBuffer(m_textImage);
    m_textImage = image;
    return 1;
}

int32_t CSStaticText::CreateText(const char16_t* text, CSprite* parent, CRenderWindow* window,
                                 int32_t id, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom)
{
    if (text != nullptr) ReplaceStringCopy(m_text, text);
    // Rendering comes before Create, so text that cannot be rendered never leaves a half-made
    // sprite in the parent.
    if (!RenderTo(right - left)) return 0;
    return Create(window, parent, id, left, top, right, bottom, 2);
}

void CSStaticText::GetText(std::u16string& buffer)
{
    buffer = m_text ? std::u16string(m_text.get()) : std::u16string();
}

void CSStaticText::SetText(const std::u16string& text)
{
    ReplaceStringCopy(m_text, std::u16string_view(text));
    if (RenderTo(Width())) MarkDirty();
}

int32_t CSStaticText::Draw(uint32_t)
{
    if (!m_dirty || !m_surface.HasPixels()) return 0;
    for (int64_t i = 0; i < m_surface.pixelCount; ++i) m_surface.Pixels()[i] = Pixel8{0, 0, 0, 0};
    const int32_t w = Width(), h = Height();
    // Height is tested first, so a 3 by 3 label becomes a horizontal line.
    if (h < 5) {
        DrawGradientLine(m_surface, kLabelGrey, 0x000000, false, 0, 0, w - 1, 0, 4.0);
        if (h >= 2) DrawGradientLine(m_surface, kLabelGrey, 0x000000, false, 0, 1, w - 1, 1, 4.0);
    } else if (w < 5) {
        DrawGradientLine(m_surface, kLabelGrey, 0x000000, false, 0, 0, 0, h - 1, 1.0);
        if (w >= 2) DrawGradientLine(m_surface, kLabelGrey, 0x000000, false, 1, 0, 1, h - 1, 1.0);
    } else if (m_textImage.HasPixels()) {
        // A picture 20 high in a label 30 high starts at row 5.
        DrawTextMask(m_surface, m_textImage, 0, (h - m_textImage.height) / 2, kLabelGrey, 0, 0, w, h);
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}
