// CMaskSelectTool: the base of the mask tools that collect a closed polygon
// of image points on the matting view and then act on what it covers (the
// polygon tool of the tool page, and the mark polygons of the in/out page).
// A left press starts a shape and adds points; a click near the first point,
// a double click or (freehand) the release closes it; a right press takes
// the last point back and, with none left, drops the shape. The closed
// polygon is filled anti-aliased into an image-sized plane and handed to the
// subclass (ApplyShape).
//
// Threads: UI thread, except Draw (render thread), which reads the points
// and the current point under m_shapeLock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/PixelBuffers.h"
#include "matting/MaskTool.h"

// Cursor resources of the polygon tools.
constexpr int32_t kMaskCursorReplace = 145;
constexpr int32_t kMaskCursorAdd = 146;
constexpr int32_t kMaskCursorRemove = 147;
constexpr int32_t kMaskCursorClose = 148;
constexpr int32_t kMaskCursorFreehandAdd = 194;
constexpr int32_t kMaskCursorFreehandRemove = 195;

class CMaskSelectTool : public CMaskTool {
public:
    CMaskSelectTool() = default;
    ~CMaskSelectTool() override = default;

    void Draw(ImageBGRA8& overlay, uint32_t tick) override;
    int32_t OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnButtonUp(int32_t isLeft, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnDoubleClick(int32_t isLeft, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMouseMove(int32_t buttons, int32_t px, int32_t py, int32_t x, int32_t y) override;
    int32_t OnModifierKey(uint32_t key) override;
    int32_t Activate() override;
    // Finishes a shape in progress.
    void Deactivate() override;
    // The capture went elsewhere: the tool no longer holds the mouse (the
    // shape stays and takes the next clicks).
    void OnMouseLeave() override { m_mouseHeld = 0; }

    // Starts collecting: the point list emptied, the mouse held.
    virtual void BeginShape();
    // Closes the polygon, fills it and hands the plane to ApplyShape; with
    // fewer than two points it just drops the shape.
    virtual void EndShape();
    // What the tool does with the filled polygon (the result image's size).
    virtual void ApplyShape(const Gray8& filled) = 0;
    // Whether the shape now drawn takes its points from the mouse moves.
    virtual bool Freehand() const { return false; }
    // Reads Shift and Ctrl into the tool's mode (only between shapes).
    virtual void ReadModifiers() {}
    virtual void UpdateCursor() {}

    bool Drawing() const { return m_drawing.load() != 0; }
    std::vector<MaskPoint> Points() const;

    std::atomic<int32_t> m_drawing{0};
    int32_t m_closing = 0;
    MaskPoint m_current{};  // m_shapeLock
    ScopedImage<Gray8> m_filled;

protected:
    void AppendPoint(MaskPoint p);
    void DropShape();

    mutable std::mutex m_shapeLock;
    std::vector<MaskPoint> m_points;  // m_shapeLock
};
