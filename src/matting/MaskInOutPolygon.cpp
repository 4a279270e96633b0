/*
 * Turns filled polygons into the marks of one marker plane. Activate notes the view's mode before
 * it switches to the source image, and Deactivate puts that mode back. ReadModifiers settles
 * m_modifier, which UpdateCursor shows and MergeIntoMarks uses to choose between adding, cutting
 * and replacing.
 */
#include "matting/MaskInOutPolygon.h"

#include "core/MaskPlanes.h"
#include "matting/MaskView.h"
#include "matting/MaskWorkData.h"
#include "platform/WindowEvents.h"

int32_t CMaskInOutPolygon::Activate()
{
    CMaskSelectTool::Activate();
    m_modifier = 0;
    if (m_view != nullptr) {
        m_savedMode = m_view->Mode();
        m_view->SetMode(kMaskViewOriginal);
        m_view->Compose();
    }
    return 1;
}

void CMaskInOutPolygon::Deactivate()
{
    // A shape in progress is dropped at the next activation.
    if (m_view != nullptr && m_view->Mode() == kMaskViewOriginal) {
        // Reached only while the view still shows the original, so a mode chosen in the meantime
        // is kept.
        m_view->SetMode(m_savedMode);
        m_view->Compose();
    }
}

void CMaskInOutPolygon::ReadModifiers()
{
    const uint32_t held = HeldModifiers();
    // Shift wins when both keys are held.
    m_modifier = (held & platform::MK_SHIFT) != 0 ? 1 : ((held & platform::MK_CONTROL) != 0 ? -1 : 0);
}

void CMaskInOutPolygon::UpdateCursor()
{
    if (m_closing) SetCursorResource(kMaskCursorClose);
    else if (m_modifier == 1) SetCursorResource(kMaskCursorAdd);
    else if (m_modifier == -1) SetCursorResource(kMaskCursorRemove);
    else SetCursorResource(kMaskCursorReplace);
}

void CMaskInOutPolygon::MergeIntoMarks(const Gray8& filled)
{
    if (m_work == nullptr || m_planeIndex < 0 || static_cast<size_t>(m_planeIndex) >= m_work->m_markers.size()) return;
    Gray8* marks = m_work->m_markers[static_cast<size_t>(m_planeIndex)].get();
    if (marks == nullptr) return;
    // With Ctrl and no marks yet neither branch runs, as there is nothing to cut from.
    if (marks->HasPixels() && m_modifier != 0) {
        if (m_modifier == 1) UnionMask(*marks, filled);
        else SubtractMask(*marks, filled);
    } else if (m_modifier != -1) {
        // No marks yet, or no modifier: the polygon replaces the marks.
        FreeGray8(*marks);
        *marks = Gray8{};
        if (!CopyGray8(*marks, filled)) return;
    }
    m_work->m_dirty = 1;
    if (onMarksChanged) onMarksChanged();
}
