// CInjectTool: the dot tool of the in/out page. Each left click sets a small
// plus of five pixels in the tool's marker plane: the inside instance writes
// 255 into the inside marks, the outside instance 0 into the outside marks.
// A right click takes the last dot of this activation back by writing the
// opposite value (not what was there before). The tool acts only where the
// pixel is neither inside already nor beyond the outer mark; elsewhere the
// press goes to the view (a pan). While it is active the view shows the
// source image. Dots are no entries of the mask history.
#pragma once

#include <cstdint>
#include <vector>

#include "core/PixelBuffers.h"
#include "matting/MaskTool.h"

constexpr int32_t kInjectCursorCan = 193;
constexpr int32_t kInjectCursorCannot = 199;

// The plane's pixel at (x, y), each coordinate clamped into the plane. The
// plane must have pixels.
uint8_t GetPlanePixelClamped(const Gray8& plane, int32_t x, int32_t y);
void SetPlanePixelClamped(Gray8& plane, int32_t x, int32_t y, uint8_t value);

class CInjectTool : public CMaskTool {
public:
    int32_t Activate() override;
    void Deactivate() override;
    int32_t OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMouseMove(int32_t buttons, int32_t px, int32_t py, int32_t x, int32_t y) override;

    // The value a dot writes (255 inside, 0 outside).
    uint8_t DotValue() const { return m_planeIndex == 0 ? 255 : 0; }
    const std::vector<MaskPoint>& Dots() const { return m_dots; }

    int32_t m_savedMode = 1;
    std::vector<MaskPoint> m_dots;
    int32_t m_canAct = 0;
    int32_t m_planeIndex = 0;  // 0 inside marks, 1 outside marks

private:
    // The marker plane at index, or null when missing or without pixels.
    Gray8* Plane(int32_t index) const;
    void SetDot(Gray8& plane, MaskPoint p, uint8_t value);
};
