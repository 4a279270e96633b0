// CMaskInOutPolygon: the polygon tool of the in/out page's marks. One
// instance draws the inside marks (plane 0), one the outside marks (plane 1)
// of the page's work data. A polygon without modifier replaces the marks of
// its plane, with Shift it is added to them, with Ctrl cut away from them.
// While the tool is active the view shows the source image. Marks are no
// entries of the mask history.
#pragma once

#include <cstdint>
#include <functional>

#include "matting/MaskSelectTool.h"

class CMaskInOutPolygon : public CMaskSelectTool {
public:
    int32_t Activate() override;
    void Deactivate() override;
    void ApplyShape(const Gray8& filled) override { MergeIntoMarks(filled); }
    void ReadModifiers() override;
    void UpdateCursor() override;

    // Merges the filled polygon into the tool's marker plane.
    void MergeIntoMarks(const Gray8& filled);

    int32_t m_planeIndex = 0;  // 0 inside marks, 1 outside marks
    int32_t m_savedMode = 1;
    int32_t m_modifier = 0;    // 1 Shift (unite), -1 Ctrl (subtract), 0 replace
    // Called after the marks changed (the parameter page updates its items).
    std::function<void()> onMarksChanged;
};
