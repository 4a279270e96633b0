// CMoveTool: moves by dragging the active layer (no selection), the
// selection outline alone (nothing visible under it, or the photo's bottom
// layer active), or the selected pixels together with the selection. What it
// moves is decided when the tool is made current. Selected pixels are lifted
// then into a layer "Temp" right above the active layer, moved while the
// tool is current and merged back into the layer below when it is left; the
// move is one history step recorded when the tool is left.
//
// The tool keeps pointers to layers of the document; since the layer panel
// may delete a layer meanwhile, every use first finds the pointer among the
// document's layers (by identity, never through the pointer).
//
// UI thread only; the selection plane is rewritten under the render
// window's lock, since the render thread reads it for the marching ants.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/PixelBuffers.h"
#include "editor/Tool.h"

class CBVDoc;
class CBVLayer;

enum MoveMode : int32_t {
    kMoveNothing = 0,
    kMoveOutline = 1,
    kMoveLayer = 2,
    kMoveFloating = 3,
};

// plane becomes copy shifted by (dx, dy); uncovered parts are 0.
void ShiftSelectionPlane(const Gray8& copy, Gray8& plane, int32_t dx, int32_t dy);

class CMoveTool : public CTool {
public:
    CMoveTool() = default;
    ~CMoveTool() override;

    int32_t OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnButtonUp(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y) override;
    void Cancel() override { m_pressed = 0; }
    int32_t Activate() override;
    void Deactivate() override;

    int32_t ChooseMoveMode();
    // Lifts the selected, visible pixels of the active layer into "Temp": 1 done.
    int32_t LiftSelection();
    void MoveSelection(int32_t dx, int32_t dy);
    void MoveLayer(int32_t dx, int32_t dy);
    void MoveFloating(int32_t dx, int32_t dy);
    // The tool's layer when it is still one of the document's, else null.
    CBVLayer* LiveLayer() const;

    // Tells "toolMoveNothing"; ShowMessageBox by default.
    std::function<int32_t(std::u16string_view, int32_t, int32_t)> messageBox;

    CBVDoc* m_document = nullptr;
    int32_t m_mode = kMoveNothing;
    CBVLayer* m_layer = nullptr;  // mode 2: the active layer; mode 3: "Temp"; looked up before each use
    int32_t m_selectionX = 0, m_selectionY = 0;
    int32_t m_pressX = 0, m_pressY = 0;
    Gray8 m_selectionCopy{};
    int32_t m_startSelectionX = 0, m_startSelectionY = 0;
    int32_t m_startLayerX = 0, m_startLayerY = 0;
    int32_t m_pressed = 0;

private:
    void RedrawSelection();
};
