// CSelectTool: the base of the four selection tools (polygon and freehand
// lasso, rectangle, ellipse). A tool draws a shape in document coordinates
// while the mouse is captured, and on commit renders it into a
// document-sized plane that replaces, adds to or subtracts from the
// document's selection. The mode comes from the modifier keys while no shape
// is being drawn: Shift alone adds, Ctrl alone subtracts, neither replaces,
// both leave it as it is.
//
// Selection changes are no history steps: a shape drawn in replace mode
// keeps the selection it removes as the mask named by "Lastarea".
//
// Threads: UI thread, except the subclasses' Draw (render thread, under the
// overlay's lock), which reads the shape under the tool's shape lock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

#include "core/PixelBuffers.h"
#include "editor/Tool.h"

class CBVDoc;
class CRenderWindow;

enum SelectionMode : int32_t {
    kSelectionReplace = 0,
    kSelectionAdd = 1,
    kSelectionSubtract = 2,
};

// Cursor resources of the selection tools: the polygon lasso's per mode
// (replace, add, subtract), its closing cursor, and the other tools' per mode.
constexpr int32_t kCursorPolygonReplace = 145;
constexpr int32_t kCursorPolygonClose = 148;
constexpr int32_t kCursorShapeReplace = 193;

// The window's cursor of a selection-tool cursor resource (made on first
// use); -1 when there is no window or it cannot make one.
int32_t LoadSelectToolCursor(CRenderWindow* window, int32_t resource);

// The anti-aliased fill of a closed outline (first point repeated last) into
// a plane of its own size: 255 inside. 1 on success. The editor's selection
// tools fill through this hook; the program gives it the matting polygon
// fill. Without a hook no polygon shape commits.
using SelectionShapeFill = std::function<int32_t(std::span<const SpritePoint> closedOutline, Gray8& plane)>;
void SetSelectionShapeFill(SelectionShapeFill fill);
int32_t FillSelectionShape(std::span<const SpritePoint> closedOutline, Gray8& plane);

// Combines a shape plane with the selection by mode: replace copies it, add
// unites (s + (255 - s) x m / 255), subtract removes (s - s x m / 255; no
// selection stays none).
void CombineSelection(Gray8& selection, const Gray8& shape, int32_t mode);

// Keeps the document's selection, when it has one, as the mask named by
// "Lastarea" on the view's page (no page: nothing is kept).
void KeepSelectionAsLastArea(CSEditView& view);

class CSelectTool : public CTool {
public:
    int32_t OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y) override;
    int32_t OnModifierKey(uint32_t key) override;
    // The view lost the capture: the shape drawn so far is committed.
    void Cancel() override { CommitSelection(); }
    uint32_t GetGroup() override { return kToolGroupSelection; }
    int32_t Activate() override;

    // Renders the shape into a document-sized plane; 0 when there is none.
    virtual int32_t BuildShapeMask(Gray8& /*out*/) { return 0; }
    // Only while no shape is being drawn.
    virtual void SetMode(int32_t mode);
    virtual void UpdateCursor();

    // Combines the finished shape with the selection once, ends the drawing
    // and releases the capture (whose loss comes back as a nested Cancel that
    // finds nothing left to commit).
    void CommitSelection();

    int32_t Mode() const { return m_mode; }
    bool IsDrawing() const { return m_drawing != 0; }
    SpritePoint CurrentPoint() const { return m_current; }

protected:
    CSelectTool() = default;

    // The first press of a shape at picture point (x, y): in replace mode the
    // selection is kept as "Lastarea" and removed; the tool starts drawing
    // and captures the mouse. The press's document point.
    SpritePoint BeginShape(int32_t x, int32_t y);
    // Forgets the shape's points (the shape lock is taken).
    virtual void ClearShape() {}
    void MarkOverlayDirty();
    uint32_t HeldModifiers() const;
    bool ShiftHeld() const;
    CBVDoc* Document() const;
    // The mode's cursor from this base (145 or 193).
    virtual int32_t CursorBase() const { return kCursorShapeReplace; }
    void SetCursor(int32_t resource);

    mutable std::mutex m_shapeLock;  // guards m_current and the subclasses' shape against Draw
    int32_t m_mode = kSelectionReplace;
    SpritePoint m_current{};
    int32_t m_drawing = 0;

private:
    bool m_committing = false;
};
