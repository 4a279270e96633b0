/*
 * Raises or lowers the alpha of the matting result under the brush. Shift selects the direction
 * through m_paintMode, which is read at the press and stays fixed until the stroke ends, while the
 * panel's check item sets m_colourOption. Apply uses both for the pixels of a stroke segment and
 * marks the work as changed.
 */
#include "matting/MaskFreePaint.h"

#include "platform/WindowEvents.h"
#include "ui/UIResources.h"

namespace {

const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

int32_t CMaskFreePaint::CreateOptionPanel(int32_t id, const ImageBGRA8* buttonImage, std::u16string_view caption)
{
    if (!CMaskPaintTool::CreateOptionPanel(id, buttonImage, caption)) return 0;
    // The frames are loaded once and kept, so building the panel again does not read the file a
    // second time.
    if (m_checkFrames.Count() == 0 &&
        !LoadImageFrames(std::u16string_view(GetBasicPath(u"checkbox.png")), m_checkFrames, 20)) {
        return 0;
    }
    if (m_checkFrames.Count() < 2) return 0;
    // Matches the checked frame 1 given to the item below.
    m_colourOption = 1;
    return m_panel.AddItem(kMaskColourOptionItem, kPanelPushButton, Text(u"recovorgcolor"), nullptr, &m_checkFrames[1],
                           120, 2, 290, 38) != 0
               ? 1
               : 0;
}

void CMaskFreePaint::SetColourOption(int32_t on)
{
    m_colourOption = on ? 1 : 0;
    if (m_checkFrames.Count() >= 2) m_panel.SetItemImage(kMaskColourOptionItem, &m_checkFrames[m_colourOption]);
    m_panel.MarkDirty();
}

void CMaskFreePaint::OnPanelMessage(const SpriteMessage& message)
{
    if (message.code == kSmPanelClicked && message.p1 == kMaskColourOptionItem) {
        // Flips the option and swaps the item's image with it, since a push button keeps no check
        // state of its own here.
        SetColourOption(!m_colourOption);
        return;
    }
    CMaskPaintTool::OnPanelMessage(message);
}

int32_t CMaskFreePaint::Activate()
{
    m_paintMode = 1;
    return CMaskPaintTool::Activate();
}

int32_t CMaskFreePaint::OnModifierKey(uint32_t)
{
    // During a stroke the key changes nothing, so one stroke cannot both paint and erase.
    if (!Stroking()) m_paintMode = (HeldModifiers() & platform::MK_SHIFT) != 0 ? 0 : 1;
    UpdateCursor();
    return 1;
}

int32_t CMaskFreePaint::OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t flags)
{
    // The mode a stroke keeps is the one Shift gives at its press.
    if (isLeft && !Stroking()) m_paintMode = (HeldModifiers() & platform::MK_SHIFT) != 0 ? 0 : 1;
    return CMaskPaintTool::OnButtonDown(isLeft, x, y, flags);
}

void CMaskFreePaint::UpdateCursor()
{
    SetCursorResource(m_paintMode ? kMaskCursorPaintIn : kMaskCursorPaintOut);
}

void CMaskFreePaint::Apply(const MaskRect& rect)
{
    if (m_work == nullptr) return;
    const ImageBGRA16& source = m_work->m_source;
    // Source and result are read at the same x and y, so colour comes back only when their sizes
    // agree.
    const bool colour = m_colourOption != 0 && source.width == m_work->m_result.width &&
                        source.height == m_work->m_result.height;
    const int32_t mode = m_paintMode;
    ForEachStrokePixel(rect, [&](Pixel16& r, const Pixel16& s, uint8_t v, int32_t x, int32_t y) {
        const uint32_t c = v;
        if (mode) {
            // Moves alpha from its value in s toward 65535: from 0 with brush value 128 it becomes
            // 32896.
            r.a = static_cast<uint16_t>(((255u - c) * s.a + c * 65535u) / 255u);
            if (colour) {
                const Pixel16& o = source.Row(y)[x];
                // The source's share follows the new alpha, not the brush value: 32896 gives 128
                // of 255, and full alpha takes the source colour entirely.
                const uint32_t h = r.a >> 8;
                r.r = static_cast<uint16_t>((o.r * h + s.r * (255u - h)) / 255u);
                r.g = static_cast<uint16_t>((o.g * h + s.g * (255u - h)) / 255u);
                r.b = static_cast<uint16_t>((o.b * h + s.b * (255u - h)) / 255u);
            }
        } else {
            r.a = static_cast<uint16_t>((255u - c) * s.a / 255u);
        }
    });
    m_work->m_dirty = 1;
}
