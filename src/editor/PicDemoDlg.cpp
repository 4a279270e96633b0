/*
 * Loads one picture, sizes a modal dialog around it and blends the picture over the dialog's own
 * drawing. ShowPictureDemo keeps the path in a local buffer that the dialog merely points to, so
 * the dialog must not outlive that call. The picture has to be loaded before Layout runs, because
 * the sizes there derive from it.
 */
#include "editor/PicDemoDlg.h"

#include <string_view>

#include "core/ImageCodec.h"
#include "core/StringEllipsis.h"
#include "ui/DrawPrimitives.h"

namespace {

constexpr size_t kPathUnits = 1024;

}  // namespace

CPicDemoDlg::CPicDemoDlg(const char16_t* path, const char16_t* caption) : m_path(path), m_caption(caption) {}

CPicDemoDlg::~CPicDemoDlg() { FreeImageBuffer(m_picture); }

int32_t CPicDemoDlg::OnInitDialog()
{
    if (m_path == nullptr || m_path[0] == 0) return 0;
    FreeImageBuffer(m_picture);
    if (!LoadImageFile(std::u16string_view(m_path), m_picture) || !m_picture.HasPixels()) return 0;
    // The title is cut to the dialog's width at its template size.
    if (m_caption != nullptr && !SetTitle(m_caption)) return 0;
    Layout();
    return 1;
}

void CPicDemoDlg::Layout()
{
    const int32_t w = m_picture.width, h = m_picture.height;
    // A 400 by 300 picture gives a 420 by 380 dialog: 10 free at each side, 40 above, where Draw
    // places the picture, and 40 below for OK.
    const int32_t width = w + 20, height = h + 80;
    // The old centre is computed first, since SetRect replaces the rectangle it comes from.
    const int32_t cx = m_left + Width() / 2, cy = m_top + Height() / 2;
    SetRect(cx - width / 2, cy - height / 2, width, height);
    m_closeButton.SetRect(width - 27, 7, 20, 20);
    if (CDialogControl* ok = GetControl(1)) ok->SetRect(width / 2 - 50, h + 50, 100, 20);
    MarkDirty();
}

int32_t CPicDemoDlg::Draw(uint32_t tick)
{
    const int32_t drawn = CDialogSprite::Draw(tick);
    if (drawn && m_picture.HasPixels() && m_surface.HasPixels()) AlphaBlendImage(m_surface, m_picture, 10, 40, false, 256);
    return drawn;
}

int32_t ShowPictureDemo(const char16_t* path, const char16_t* caption)
{
    char16_t buffer[kPathUnits]{};
    CopyStringEllipsis(buffer, kPathUnits, path != nullptr ? path : u"");
    CPicDemoDlg dialog(buffer, caption);
    if (!dialog.CreateFromTemplate(kPicDemoLayout)) return 0;
    return dialog.DoModal();
}
