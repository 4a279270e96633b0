/*
 * Lets the user change three brush values with sliders and shows the resulting stamp at once.
 * ShowBrushDialog seeds the dialog's own brush, runs the dialog modally and takes the values back
 * on result 1. In between, each slider message rereads all three sliders, rebuilds the mask and
 * the stamp under m_lock and marks the dialog dirty, so that Draw blends the new stamp over the
 * base dialog's picture.
 */
#include "editor/BrushDlg.h"

#include <algorithm>

#include "ui/DrawPrimitives.h"
#include "ui/MessageBox.h"
#include "ui/SliderSprite.h"

CBrushDlg::CBrushDlg() = default;

CBrushDlg::~CBrushDlg()
{
    DestroyBrush(m_brush);
}

int32_t CBrushDlg::OnInitDialog()
{
    // The casts give null for a missing control and also for one of another type; the check below
    // fails the dialog in both cases.
    m_sizeSlider = dynamic_cast<CSliderSprite*>(GetControl(kBrushSizeSlider));
    m_softSlider = dynamic_cast<CSliderSprite*>(GetControl(kBrushSoftSlider));
    m_opacitySlider = dynamic_cast<CSliderSprite*>(GetControl(kBrushOpacitySlider));
    const DialogControlInfo* line = nullptr;
    for (const DialogControlInfo& info : m_controls) {
        if (info.controlId == kBrushPreviewLine) line = &info;
    }
    if (m_sizeSlider == nullptr || m_softSlider == nullptr || m_opacitySlider == nullptr || line == nullptr) {
        return 0;
    }
    // A saved size above the document's limit is shown as it is; moving the
    // size slider itself limits it.
    m_sizeSlider->m_minimum = 1;
    m_sizeSlider->m_maximum = m_maxSize;
    m_sizeSlider->m_scale = 1;
    m_sizeSlider->m_value = m_brush.size;
    m_sizeSlider->UpdateValueText();
    m_sizeSlider->MarkDirty();
    // Only the value is set here; unlike the other two sliders, this one keeps the range and scale
    // it already has.
    m_softSlider->SetValue(true, m_brush.softness);
    m_opacitySlider->m_minimum = 1;
    m_opacitySlider->m_maximum = 100;
    m_opacitySlider->m_scale = 1;
    m_opacitySlider->m_value = m_brush.opacity;
    m_opacitySlider->UpdateValueText();
    m_opacitySlider->MarkDirty();

    // Only x is tested for -1, so y is ignored when the dialog stays where it is.
    if (m_posX != -1) PlaceDialogAt(*this, m_posX, m_posY);

    // The preview is the largest centred square between y 40 and 10 pixels above the line control.
    // An area 200 wide and 120 high moves left in by 40 and becomes 120 by 120.
    SpriteRect area{10, 40, Width() - 10, line->top - 10};
    const int32_t w = area.right - area.left, h = area.bottom - area.top;
    if (w > h) {
        area.left += (w - h) / 2;
        area.right = area.left + h;
    } else {
        area.top += (h - w) / 2;
        area.bottom = area.top + w;
    }
    m_preview = area;
    BuildBrushMask(m_brush);
    platform::CSingleLock guard(m_lock);
    // The side is kept at 1 or more, even when the layout leaves no room for a preview.
    GetBrushMask(m_brush, std::max(m_preview.right - m_preview.left, 1));
    return 1;
}

int32_t CBrushDlg::OnMessage(const SpriteMessage& message)
{
    // Until OnInitDialog has found the sliders, a message goes straight to the base class.
    if (message.code == kSmSliderMoved && m_sizeSlider != nullptr) {
        {
            platform::CSingleLock guard(m_lock);
            // Dividing by the scale turns slider units into brush units. Size and opacity have
            // scale 1 and pass unchanged.
            m_brush.size = m_sizeSlider->m_value / m_sizeSlider->m_scale;
            m_brush.softness = m_softSlider->m_value / m_softSlider->m_scale;
            m_brush.opacity = m_opacitySlider->m_value / m_opacitySlider->m_scale;
            BuildBrushMask(m_brush);
            GetBrushMask(m_brush, std::max(m_preview.right - m_preview.left, 1));
        }
        MarkDirty();
    }
    return CDialogSprite::OnMessage(message);
}

int32_t CBrushDlg::Draw(uint32_t tick)
{
    // The base repaints the whole surface whenever it draws, so the preview
    // goes on top every time it did.
    if (!CDialogSprite::Draw(tick)) return 0;
    const ImageBGRA8& stamp = *m_brush.stamp;
    // The base has already repainted the dialog, so the frame still counts as drawn without a
    // stamp.
    if (!stamp.HasPixels()) return 1;
    ImageBGRA8& s = m_surface;
    // The loop limits are clipped to the surface, so a preview that sticks out writes nothing
    // outside it.
    for (int32_t y = std::max(m_preview.top, 0); y < std::min(m_preview.bottom, s.height); ++y) {
        Pixel8* row = s.Row(y);
        for (int32_t x = std::max(m_preview.left, 0); x < std::min(m_preview.right, s.width); ++x) {
            row[x] = Pixel8{0, 0, 0, 255};
        }
    }
    AlphaBlendImage(s, stamp, m_preview.left, m_preview.top, false, 256);
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

int32_t ShowBrushDialog(PaintBrush& brush, int32_t maxSize, int32_t x, int32_t y)
{
    CBrushDlg dialog;
    if (!dialog.CreateFromTemplate(kBrushDialogLayout)) return 0;
    // These values, the limit and the position must be in place before OnInitDialog reads them.
    dialog.m_brush.size = brush.size;
    dialog.m_brush.softness = brush.softness;
    dialog.m_brush.opacity = brush.opacity;
    dialog.m_maxSize = std::min(maxSize, kBrushMaxSize);
    dialog.m_posX = x;
    dialog.m_posY = y;
    const int32_t result = dialog.DoModal();
    if (result != 1) return 0;
    // Only the three numbers cross over; the mask is rebuilt from them in the caller's brush, and
    // the dialog's own brush is destroyed with the dialog.
    brush.size = dialog.m_brush.size;
    brush.softness = dialog.m_brush.softness;
    brush.opacity = dialog.m_brush.opacity;
    BuildBrushMask(brush);
    return 1;
}
