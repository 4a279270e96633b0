// CShapeChangeTool: the warp brush (tool id 7). Dragging pushes the pixels
// under a soft circular brush along the pointer's path: each stroke step adds
// offsets to the nodes of a regular mesh under the brush, and the mesh warp
// resamples the picture as it was when the stroke began, on the algorithm
// thread, while the user keeps dragging. A request made while a warp runs
// is kept as one rerun, started when that warp's end arrives.
//
// An upper layer is warped as a document-sized working copy (so content can
// be pushed beyond the layer's rectangle) and written back into that same
// layer, which grows as needed, after every warp; the bottom layer of a
// loaded image is warped in place. Leaving the tool (a tool switch, a tab
// switch, a closing page) first waits for a running warp and writes its
// result back, so no warp outlives its source, its target or its layer.
// Everything the strokes of one activation did becomes one "hisShape" step
// when the tool is left.
//
// Threads: UI thread, except Draw (render thread: the cursor under
// its lock, the pointer and pressed flags as atomics) and the warp
// itself (algorithm thread; it writes only the target).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "algorithms/MeshTransform.h"
#include "core/BVDoc.h"
#include "core/ImageList.h"
#include "editor/PaintBrush.h"
#include "editor/Tool.h"
#include "editor/ToolBrush.h"
#include "ui/PanelSprite.h"

constexpr int32_t kShapeBrushButton = 30001;
constexpr int32_t kShapeUndoRedoButton = 30002;
constexpr int32_t kShapeResetButton = 30003;
constexpr int32_t kShapeStampSide = 30;
// Caller id of the warp runs (their end report carries it + 1000).
constexpr int32_t kShapeWarpCaller = 1;

class CShapeChangeTool : public CTool {
public:
    CShapeChangeTool();
    ~CShapeChangeTool() override;

    void Draw(ImageBGRA8& canvas, uint32_t tick) override;
    int32_t OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnButtonUp(int32_t button, int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y) override;
    void Cancel() override;
    int32_t Activate() override;
    void Deactivate() override;
    int32_t Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip) override;
    void OnPanelMessage(const SpriteMessage* message) override;

    void OpenBrushDialog();
    void SwapLastStroke();
    // Back to the picture of the current history step; the target is taken
    // again from the rebuilt document.
    void ResetToHistory();
    // Pushes the mesh along a stroke between two picture-area points, then
    // asks for a warp.
    void WarpStroke(int32_t ax, int32_t ay, int32_t bx, int32_t by);
    // Adds the brush-weighted step (sx, sy) to the interior nodes under the
    // brush centred on document point (qx, qy).
    void PushMesh(double sx, double sy, int32_t qx, int32_t qy);
    // Starts a warp, or keeps one rerun when a warp is running.
    void RunWarp();
    // The end of a warp: the result goes back into the layer; a kept rerun
    // starts.
    void OnWarpDone();
    // cell about a quarter of the brush size (at least 4) and a cleared mesh
    // over the target. 0 when the target is missing or too small.
    int32_t SetupMesh();
    void BuildWarpCursor();

    bool IsWarping() const { return m_running != 0; }
    MeshNode& Node(int32_t column, int32_t row) { return m_mesh[static_cast<size_t>(row) * m_columns + column]; }

    CPanelSprite m_panel;
    PaintBrush m_brush;
    ImageList m_frames;  // undoreset.png: 0 undo/redo, 1 reset
    std::vector<MeshNode> m_mesh;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    int32_t m_cell = 0;
    ScopedImage<ImageBGRA16> m_workingCopy;
    ImageBGRA16* m_target = nullptr;  // the working copy or the bottom layer's pixels
    ScopedImage<ImageBGRA16> m_strokeStart;
    std::atomic<int32_t> m_pressed{0};
    std::atomic<int32_t> m_pointerX{-1};
    std::atomic<int32_t> m_pointerY{-1};
    CBrushCursor m_cursor;
    CMeshTransform m_algorithm;
    int32_t m_rerun = 0;
    int32_t m_changed = 0;
    int32_t m_running = 0;     // a warp was handed over and its end has not arrived
    int32_t m_warpRuns = 0;    // warps started since activation
    int32_t m_layerId = -1;    // the layer being warped (by id: history replays replace layers)
    bool m_usesWorkingCopy = false;

private:
    CBVDoc* Document() const;
    CBVLayer* WarpedLayer() const;
    int32_t TakeTarget();
    void WriteBack();
    void WaitForWarp();
};
