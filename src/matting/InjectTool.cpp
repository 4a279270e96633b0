/*
 * Places and takes back single dots in a marker plane. OnMouseMove tests the pixel under the
 * pointer and leaves the verdict in m_canAct, which OnButtonDown relies on, so a move has to come
 * before a press. Activate and Deactivate switch the view to the source image and back.
 */
#include "matting/InjectTool.h"

#include <algorithm>

#include "matting/MaskView.h"
#include "matting/MaskWorkData.h"

uint8_t GetPlanePixelClamped(const Gray8& plane, int32_t x, int32_t y)
{
    x = std::clamp(x, 0, plane.width - 1);
    y = std::clamp(y, 0, plane.height - 1);
    return plane.Row(y)[x];
}

void SetPlanePixelClamped(Gray8& plane, int32_t x, int32_t y, uint8_t value)
{
    x = std::clamp(x, 0, plane.width - 1);
    y = std::clamp(y, 0, plane.height - 1);
    plane.Row(y)[x] = value;
}

Gray8* CInjectTool::Plane(int32_t index) const
{
    if (m_work == nullptr || index < 0 || static_cast<size_t>(index) >= m_work->m_markers.size()) return nullptr;
    Gray8* plane = m_work->m_markers[static_cast<size_t>(index)].get();
    return plane != nullptr && plane->HasPixels() ? plane : nullptr;
}

int32_t CInjectTool::Activate()
{
    if (m_view != nullptr) {
        m_savedMode = m_view->Mode();
        m_view->SetMode(kMaskViewOriginal);
        m_view->Compose();
    }
    // Dots of an earlier activation can no longer be taken back, and no press acts until a move
    // has tested the pixel.
    m_dots.clear();
    m_canAct = 0;
    return 1;
}

void CInjectTool::Deactivate()
{
    // If the view's mode was changed while the tool was active, that choice is kept.
    if (m_view != nullptr && m_view->Mode() == kMaskViewOriginal) {
        m_view->SetMode(m_savedMode);
        m_view->Compose();
    }
}

int32_t CInjectTool::OnMouseMove(int32_t, int32_t, int32_t, int32_t x, int32_t y)
{
    const Gray8* inside = Plane(0);
    const Gray8* outside = Plane(1);
    if (Plane(m_planeIndex) == nullptr || inside == nullptr || outside == nullptr) return 0;
    const MaskPoint p = ViewToImage(x, y);
    const uint8_t i = GetPlanePixelClamped(*inside, p.x, p.y);
    const uint8_t o = GetPlanePixelClamped(*outside, p.x, p.y);
    m_canAct = i == 255 || o == 0 ? 0 : 1;
    SetCursorResource(m_canAct != 0 ? kInjectCursorCan : kInjectCursorCannot);
    return 1;
}

void CInjectTool::SetDot(Gray8& plane, MaskPoint p, uint8_t value)
{
    static constexpr int32_t kArms[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, -1}, {0, 1}};
    // Arms beyond the border are clamped onto it: at (0, 0) two arms fall back on the centre, so
    // three pixels are written. Taking the dot back hits the same pixels.
    for (const auto& d : kArms) SetPlanePixelClamped(plane, p.x + d[0], p.y + d[1], value);
}

int32_t CInjectTool::OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t)
{
    Gray8* plane = Plane(m_planeIndex);
    if (plane == nullptr || m_canAct == 0) return 0;
    if (isLeft) {
        const MaskPoint p = ViewToImage(x, y);
        SetDot(*plane, p, DotValue());
        m_dots.push_back(p);
    } else if (!m_dots.empty()) {
        SetDot(*plane, m_dots.back(), static_cast<uint8_t>(255 - DotValue()));
        m_dots.pop_back();
    }
    // m_work is not null here, because Plane returned a plane.
    m_work->m_dirty = 1;
    return 1;
}
