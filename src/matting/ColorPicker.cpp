/*
 * Turns a left press on the mask view into an image point, packed into one message value for the
 * page, and restores the saved display mode when the tool is put away.
 */
#include "matting/ColorPicker.h"

#include "matting/MaskPage.h"
#include "matting/MaskView.h"
#include "platform/WindowEvents.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"

intptr_t PackPickPoint(int32_t x, int32_t y)
{
    // Without the masks a negative x would fill the upper half and destroy y: -1 must become
    // 0xFFFF.
    return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16));
}

MaskPoint UnpackPickPoint(intptr_t value)
{
    const auto v = static_cast<uint32_t>(value);
    // The signed 16-bit casts turn 0xFFFF back into -1.
    return MaskPoint{static_cast<int16_t>(v & 0xFFFF), static_cast<int16_t>(v >> 16)};
}

int32_t CColorPicker::OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t)
{
    if (isLeft && m_view != nullptr && m_view->Page() != nullptr) {
        const MaskPoint p = ViewToImage(x, y);
        PostSpriteMessage(m_view->Page(), kSmColourPicked, 0, PackPickPoint(p.x, p.y), nullptr);
    }
    return 1;
}

int32_t CColorPicker::OnMouseMove(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    if (m_view != nullptr && m_view->m_window != nullptr) {
        m_view->m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Cross));
    }
    return 1;
}

void CColorPicker::Deactivate()
{
    if (m_view == nullptr || m_savedMode == nullptr) return;
    m_view->SetMode(*m_savedMode);
    m_view->Compose();
}
