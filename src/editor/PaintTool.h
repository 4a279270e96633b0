// CPaintTool: the base of the brush tools of the edit page (free paint,
// clone, red-eye, repair). It owns the brush with its option-panel button and
// dialog, the brush cursor, the per-tool brush settings ("PaintSettings",
// values "PaintSize_<name>", "PaintOpacity_<name>", "PaintSoft_<name>"), and
// the stroke: a press copies the layer (the stroke-start copy) and clears the
// document-sized stroke plane; every pointer segment raises the plane under
// it and has the subclass recompute the layer pixels of the rectangle the
// segment touched from the stroke-start copy (ApplyStroke); the release
// commits the stroke (EndStroke), which records it in the page's history.
//
// Strokes with a very wide brush record whole-layer data; when the tool is
// left, the steps it recorded since its activation are folded into one
// whole-layer step (RecordLayerStep). A fold covers only this tool's own
// steps of this activation.
//
// Threads: UI thread, except Draw (render thread), which reads the cursor
// under its lock and the pointer and painting flags (atomics).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "editor/PaintBrush.h"
#include "editor/Tool.h"
#include "editor/ToolBrush.h"
#include "ui/PanelSprite.h"

constexpr int32_t kPaintBrushButton = 30001;
constexpr int32_t kPaintPanelIdBase = 30000;

class CPaintTool : public CTool {
public:
    // toolName keys the settings ("" keeps none).
    explicit CPaintTool(const char16_t* toolName);
    ~CPaintTool() override;

    void Draw(ImageBGRA8& canvas, uint32_t tick) override;
    int32_t OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnButtonUp(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y) override;
    void Cancel() override;
    int32_t Activate() override;
    void Deactivate() override;
    int32_t Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip) override;
    void OnPanelMessage(const SpriteMessage* message) override;

    // Recomputes the layer pixels inside frame (document pixels) from the
    // stroke-start copy and the plane.
    virtual void ApplyStroke(const LayerRect& frame) = 0;
    // Commits the finished stroke and records it.
    virtual void EndStroke() = 0;
    // Records the whole layer at the activation's layer index as one step.
    virtual void RecordLayerStep() {}

    void OpenBrushDialog();
    // The brush size limit of the dialog for this document.
    int32_t BrushSizeLimit() const;
    // Rebuilds the cursor for the view's zoom.
    void BuildBrushCursor();
    // Starts a stroke: 1 when painting.
    int32_t BeginStroke();
    // Extends the stroke from one document pixel to another and applies it.
    void StrokeTo(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    CBVDoc* Document() const;
    HistoryStore* History() const;
    // The active layer (the one painted) while it is still in the document.
    CBVLayer* PaintedLayer() const;
    void MarkModified() const;
    // Calls f(layer pixel, stroke-start pixel, plane value, layer x, layer y)
    // for every layer pixel inside frame whose plane value is above 0.
    template <class F>
    void ForEachStrokePixel(const LayerRect& frame, F&& f);

    char16_t m_toolName[32]{};
    CPanelSprite m_panel;
    PaintBrush m_brush;
    ImageBGRA16* m_layerImage = nullptr;   // pixels of the painted layer, not owned
    CBrushCursor m_cursor;
    std::atomic<int32_t> m_pointerX{-1};
    std::atomic<int32_t> m_pointerY{-1};
    std::atomic<int32_t> m_painting{0};
    ScopedImage<ImageBGRA16> m_strokeStart;
    ScopedImage<Gray8> m_plane;
    LayerRect m_strokeRect{0, 0, 0, 0};
    int32_t m_historyIndex = -1;
    int32_t m_layerIndex = -1;
    int32_t m_foldFlag = 0;
    int32_t m_active = 0;  // between a successful Activate and Deactivate
    // The message box of the tool's complaints (text, icon, buttons).
    std::function<int32_t(std::u16string_view, int32_t, int32_t)> m_showMessage;

protected:
    // Records a kind 13 step of the stroke rectangle (clipped to the layer)
    // named by the key; skipEmpty leaves out an empty rectangle.
    int32_t RecordStrokeStep(const char16_t* nameKey, bool skipEmpty);
    // Records a kind 12 step of the activation's layer named by the key.
    int32_t RecordWholeLayerStep(const char16_t* nameKey);
    // Copies the stroke-start copy back into the layer.
    int32_t RestoreStrokeStart();
    void Fold();
};

template <class F>
void CPaintTool::ForEachStrokePixel(const LayerRect& frame, F&& f)
{
    CBVLayer* layer = PaintedLayer();
    const Gray8& plane = *m_plane;
    const ImageBGRA16& start = *m_strokeStart;
    if (layer == nullptr || !plane.HasPixels() || !start.HasPixels()) return;
    ImageBGRA16& pixels = layer->m_pixels;
    if (start.width != pixels.width || start.height != pixels.height) return;
    const int32_t left = std::max({frame.left, 0, layer->m_x});
    const int32_t top = std::max({frame.top, 0, layer->m_y});
    const int32_t right = std::min({frame.right, plane.width, layer->m_x + pixels.width});
    const int32_t bottom = std::min({frame.bottom, plane.height, layer->m_y + pixels.height});
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* values = plane.Row(y);
        const int32_t ly = y - layer->m_y;
        Pixel16* row = pixels.Row(ly);
        const Pixel16* startRow = start.Row(ly);
        for (int32_t x = left; x < right; ++x) {
            const uint8_t v = values[x];
            if (v == 0) continue;
            const int32_t lx = x - layer->m_x;
            f(row[lx], startRow[lx], v, lx, ly);
        }
    }
}
