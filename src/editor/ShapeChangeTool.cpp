/*
 * Turns a drag over the picture into offsets on a node mesh and hands mesh, stroke-start copy and
 * target to the algorithm thread, which writes the warped pixels. A press takes the copy and
 * clears the mesh, moves add offsets and request a warp, and the end report arrives as a panel
 * message that stores the result and starts a kept rerun. m_running and m_rerun tie these steps
 * together: m_running stays set from hand-over until the end is handled, and the panel actions
 * refuse to work meanwhile. The target has to be taken before the mesh is set up, because the mesh
 * is measured on it.
 */
#include "editor/ShapeChangeTool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "algorithms/AlgorithmThread.h"
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "core/ImageResample.h"
#include "editor/BrushDlg.h"
#include "editor/EditPage.h"
#include "editor/EditView.h"
#include "editor/ToolLayerHelpers.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteProgressReceiver.h"
#include "ui/UIResources.h"

namespace {

// Falls back to the key itself when the string table has no entry, so callers can pass the result
// on without a null check.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

// Rounds towards minus infinity for a positive b, where plain division rounds towards zero: -5 by
// 4 gives -2, not -1. PushMesh needs this when the brush reaches past the left or top edge and its
// start is negative.
int32_t FloorDiv(int32_t a, int32_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

CShapeChangeTool::CShapeChangeTool()
{
    // Placeholder values that let Init make a button stamp; Activate replaces the size with one
    // derived from the document.
    m_brush.size = 1;
    m_brush.softness = 50;
    m_brush.opacity = 100;
}

CShapeChangeTool::~CShapeChangeTool()
{
    // The wait comes before the members go, since a running warp holds pointers to the tool's own
    // buffers.
    WaitForWarp();
    DestroyBrush(m_brush);
}

CBVDoc* CShapeChangeTool::Document() const
{
    return m_view != nullptr ? m_view->Document() : nullptr;
}

// Searches by id on every call, because a layer pointer kept across a history replay could dangle.
// The result is null when the layer is gone, and callers have to allow for that.
CBVLayer* CShapeChangeTool::WarpedLayer() const
{
    CBVDoc* doc = Document();
    if (doc == nullptr) return nullptr;
    for (const auto& layer : doc->m_layers) {
        if (layer->m_id == m_layerId) return layer.get();
    }
    return nullptr;
}

int32_t CShapeChangeTool::Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip)
{
    if (!CTool::Init(id, toolbarImage, tooltip)) return 0;
    if (!m_panel.Create(GetRenderWindow(), nullptr, 30000 + id, 0, 0, 100, 40, 5)) return 0;
    m_optionPanel = &m_panel;
    m_frames.Clear();
    // Two frames are required because the undo and reset buttons below take the addresses of
    // frames 0 and 1.
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"undoreset.png")), m_frames, 24) || m_frames.Count() < 2) {
        return 0;
    }
    GetBrushMask(m_brush, kShapeStampSide);
    if (!m_panel.AddItem(kShapeBrushButton, kPanelPushButton, nullptr, Text(u"setbrush"), m_brush.stamp.get(), 0, 5,
                         35, 35) ||
        !m_panel.AddItem(kShapeUndoRedoButton, kPanelPushButton, nullptr, Text(u"undoredo"), &m_frames[0], 35, 5, 70,
                         35) ||
        !m_panel.AddItem(kShapeResetButton, kPanelPushButton, nullptr, Text(u"resetorg"), &m_frames[1], 70, 5, 105,
                         35)) {
        return 0;
    }
    return 1;
}

// Chooses what the warp writes to and remembers the layer that receives the result. Fails without
// an active layer, when the working copy cannot be made, or when the target has no pixels. The
// mesh still fits the former target afterwards, so callers follow up with SetupMesh.
int32_t CShapeChangeTool::TakeTarget()
{
    CBVDoc* doc = Document();
    CBVLayer* layer = doc != nullptr ? doc->GetActiveLayer() : nullptr;
    if (layer == nullptr || doc->m_layers.empty()) return 0;
    m_layerId = layer->m_id;
    if (layer->m_kind != 0) {
        if (!ExpandLayerOverDocument(*this, *layer, *m_workingCopy)) return 0;
        m_target = m_workingCopy.get();
        m_usesWorkingCopy = true;
    } else {
        CBVLayer& bottom = *doc->m_layers.front();
        // With an active layer of kind 0 the front layer of the list is warped, so the id noted
        // above is replaced to match the target.
        m_layerId = bottom.m_id;
        m_target = &bottom.m_pixels;
        m_usesWorkingCopy = false;
    }
    // The old copy belongs to the former target. Without pixels in it, SwapLastStroke and RunWarp
    // do nothing until the next press makes a new one.
    FreeImageBuffer(*m_strokeStart);
    return m_target->HasPixels() ? 1 : 0;
}

// Order matters here: the brush is sized first because the cursor uses its mask and the mesh cell
// its size, and the target is taken before the mesh that has to cover it.
int32_t CShapeChangeTool::Activate()
{
    m_changed = 0;
    m_rerun = 0;
    m_warpRuns = 0;
    m_pressed = 0;
    CBVDoc* doc = Document();
    if (doc == nullptr) return 0;
    const int32_t w = doc->m_width, h = doc->m_height;
    // A third of the short side or a tenth of the long side, whichever is larger, within the brush
    // limits. 1200 x 800 gives max(266, 120) = 266; a 4000 x 600 strip gives max(200, 400) = 400,
    // if the maximum allows it.
    m_brush.size = std::clamp(std::max(std::min(w, h) / 3, std::max(w, h) / 10), 1, kBrushMaxSize);
    m_brush.softness = 50;
    m_brush.opacity = 100;
    BuildBrushMask(m_brush);
    GetBrushMask(m_brush, kShapeStampSide);
    m_panel.SetItemImage(kShapeBrushButton, m_brush.stamp.get());
    if (!TakeTarget()) return 0;
    BuildWarpCursor();
    if (!SetupMesh()) return 0;
    m_pointerX = -1;
    m_pointerY = -1;
    return 1;
}

void CShapeChangeTool::WaitForWarp()
{
    // The warp reads the stroke-start copy and writes the target: both stay
    // until it has ended. A kept rerun holds the stroke's latest offsets, so
    // it runs too before the tool lets go.
    while (m_running) {
        CAlgorithmThread::Get().WaitUntilIdle();
        // Cleared before RunWarp, which would otherwise just note another rerun instead of
        // starting it. An end report that arrives later finds no running warp and is ignored by
        // OnWarpDone.
        m_running = 0;
        m_changed = 1;
        WriteBack();
        if (m_rerun) {
            m_rerun = 0;
            RunWarp();
        }
    }
}

void CShapeChangeTool::Deactivate()
{
    // Has to come first: the mesh and the stroke-start copy freed below were handed to the
    // algorithm by pointer, and the history step must record the final pixels.
    WaitForWarp();
    m_rerun = 0;
    m_pressed = 0;
    m_mesh.clear();
    m_mesh.shrink_to_fit();
    m_cursor.Free();
    FreeImageBuffer(*m_strokeStart);
    if (m_dragging && m_view != nullptr && m_view->m_window != nullptr) {
        m_dragging = 0;
        m_view->m_window->ReleaseSpriteCapture(m_view);
    }
    m_dragging = 0;
    if (m_changed) {
        CBVDoc* doc = Document();
        CBVLayer* layer = WarpedLayer();
        HistoryStore* history = m_view != nullptr && m_view->m_page != nullptr ? &m_view->m_page->History() : nullptr;
        if (doc != nullptr && layer != nullptr && history != nullptr) {
            // The layer is found by id and its index looked up now, as its position may differ
            // from the one it had when the tool was activated.
            const int index = doc->FindLayerByImage(&layer->m_pixels);
            HistoryAddStep(*history, kHistoryLayer, index, Text(u"hisShape"), 0, 0, nullptr, 0);
        }
        m_changed = 0;
    }
    // With no target, presses, swaps and warp requests return early until Activate takes a new
    // one.
    m_target = nullptr;
}

int32_t CShapeChangeTool::SetupMesh()
{
    // A size of 100 gives a cell of 25, while a size of 10 would give 2 and is raised to 4, which
    // bounds the number of nodes.
    m_cell = std::max((m_brush.size / 2) / 2, 4);
    if (m_target == nullptr || !m_target->HasPixels()) return 0;
    // Rounded up so that a partial cell at the edge gets a node too: a width of 1010 with cell 25
    // gives 41 columns.
    m_columns = (m_target->width + m_cell - 1) / m_cell;
    m_rows = (m_target->height + m_cell - 1) / m_cell;
    m_mesh.assign(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows), MeshNode{0, 0});
    return 1;
}

void CShapeChangeTool::BuildWarpCursor()
{
    m_cursor.Build(*m_brush.mask, m_view != nullptr ? m_view->Zoom() : 1.0);
}

void CShapeChangeTool::Draw(ImageBGRA8& canvas, uint32_t)
{
    if (!canvas.HasPixels()) return;
    // The cursor is built for one zoom, so a zoom change is noticed here and the cursor rebuilt
    // before it is drawn.
    if (m_view != nullptr && m_view->Zoom() != m_cursor.Zoom()) BuildWarpCursor();
    m_cursor.Draw(canvas, m_pointerX.load(), m_pointerY.load(), m_pressed.load() ? 32 : 64);
}

// Handles hovering as well as dragging. The capture is already taken while the pointer hovers over
// the picture, so m_dragging does not tell whether a stroke is under way; m_pressed does.
int32_t CShapeChangeTool::OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y)
{
    CBVDoc* doc = Document();
    if (doc == nullptr || m_view == nullptr) return 0;
    const SpritePoint p = ToolViewToImage(*this, x, y);
    const SpriteRect& area = m_view->PictureArea();
    const bool inside = p.x >= 0 && p.y >= 0 && p.x < doc->m_width && p.y < doc->m_height && y >= 0 &&
                        y < area.bottom - area.top && !m_view->HitScrollBars(x + area.left, y + area.top);
    CRenderWindow* window = m_view->m_window;
    if (inside) {
        if (window != nullptr) window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Cross));
        if (!m_dragging) CaptureMouse();
        m_pointerX = x;
        m_pointerY = y;
    } else {
        if (window != nullptr) window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Arrow));
        m_pointerX = -1;
        m_pointerY = -1;
        if (m_dragging) {
            m_dragging = 0;
            // The capture-lost notice ends a running stroke (Cancel).
            if (window != nullptr) window->ReleaseSpriteCapture(m_view);
        }
        // A stroke that leaves the picture is over: coming back with the button still held pushes
        // nothing until the next press.
        m_pressed = 0;
    }
    m_view->m_overlay.MarkDirty();
    if (m_pressed.load() && leftHeld) WarpStroke(lastX, lastY, x, y);
    return 1;
}

int32_t CShapeChangeTool::OnButtonDown(int32_t button, int32_t, int32_t, uint32_t)
{
    if (button != 1 || m_target == nullptr) return 1;
    CBVDoc* doc = Document();
    // The bottom layer may have gone (a replay): take the target again.
    if (!m_usesWorkingCopy && (doc == nullptr || doc->FindLayerByImage(m_target) < 0)) {
        if (!TakeTarget() || !SetupMesh()) return 1;
    }
    // A warp still writing the target ends first; its report comes later.
    if (m_running) CAlgorithmThread::Get().WaitUntilIdle();
    if (!m_dragging) CaptureMouse();
    // Copied after the wait, so it holds the finished result of the previous warp. Every warp of
    // the stroke reads this copy with the offsets summed so far, which keeps repeated warps from
    // resampling their own output.
    if (!CopyImageBGRA16(*m_strokeStart, m_target)) return 1;
    std::fill(m_mesh.begin(), m_mesh.end(), MeshNode{0, 0});
    // Set last, so a failed copy leaves no stroke that moves could continue.
    m_pressed = 1;
    return 1;
}

// Mesh and stroke-start copy are kept: a running warp or a kept rerun still needs them, and
// SwapLastStroke exchanges the copy with the target.
int32_t CShapeChangeTool::OnButtonUp(int32_t, int32_t, int32_t, uint32_t)
{
    m_pressed = 0;
    return 1;
}

void CShapeChangeTool::Cancel()
{
    m_pressed = 0;
    m_dragging = 0;
    m_pointerX = -1;
    m_pointerY = -1;
}

// Splits the move into steps of one view pixel, with a shorter last one, so the brush acts along
// the whole path even when the mouse jumps. The steps sum to the move divided by the zoom: from
// (0, 0) to (3, 4) at zoom 2 there are five pushes of (0.3, 0.4), together (1.5, 2) document
// pixels. One warp is requested after all of them.
void CShapeChangeTool::WarpStroke(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    if (ax == bx && ay == by) return;
    const double dx = bx - ax, dy = by - ay;
    const double len = std::sqrt(dx * dx + dy * dy);
    const double zoom = m_view != nullptr ? m_view->Zoom() : 1.0;
    for (int32_t g = 0; g < len; ++g) {
        const double step = std::min(g + 1.0, len) - g;
        const auto qx = static_cast<int32_t>(ax + dx * g / len + 0.5);
        const auto qy = static_cast<int32_t>(ay + dy * g / len + 0.5);
        const SpritePoint q = ToolViewToImage(*this, qx, qy);
        PushMesh(step * dx / (len * zoom), step * dy / (len * zoom), q.x, q.y);
    }
    RunWarp();
}

void CShapeChangeTool::PushMesh(double sx, double sy, int32_t qx, int32_t qy)
{
    const Gray8& mask = *m_brush.mask;
    if (!mask.HasPixels() || m_mesh.empty() || m_cell <= 0) return;
    const int32_t half = mask.width / 2, halfY = mask.height / 2;
    // Only the nodes whose mask position lies inside the mask: the same
    // result as visiting every node, at the cost of the brush's nodes only.
    const int32_t j0 = std::max(1, FloorDiv(qx - half + m_cell - 1, m_cell));
    const int32_t j1 = std::min(m_columns - 2, FloorDiv(qx - half + mask.width - 1, m_cell));
    const int32_t i0 = std::max(1, FloorDiv(qy - halfY + m_cell - 1, m_cell));
    const int32_t i1 = std::min(m_rows - 2, FloorDiv(qy - halfY + mask.height - 1, m_cell));
    for (int32_t i = i0; i <= i1; ++i) {
        const int32_t my = i * m_cell + halfY - qy;
        if (my < 0 || my >= mask.height) continue;
        for (int32_t j = j0; j <= j1; ++j) {
            const int32_t mx = j * m_cell + half - qx;
            if (mx < 0 || mx >= mask.width) continue;
            // Halved mask value over 256: a full 255 becomes 127, so one push moves a node by just
            // under half the step.
            const int32_t v = mask.Row(my)[mx] / 2;
            if (v <= 0) continue;
            MeshNode& node = Node(j, i);
            // Subtracted, so the offsets build up against the direction of the drag.
            node.dx -= v * sx / 256;
            node.dy -= v * sy / 256;
        }
    }
}

void CShapeChangeTool::RunWarp()
{
    if (m_running) {
        // However many requests come in during a warp, one rerun results, and it uses the offsets
        // summed by then.
        m_rerun = 1;
        return;
    }
    if (m_target == nullptr || !m_strokeStart->HasPixels() || m_mesh.empty()) return;
    CAlgorithmThread& thread = CAlgorithmThread::Get();
    if (!thread.IsRunning() && !thread.Start()) return;
    CSpriteProgressReceiver& receiver = GetSpriteProgressReceiver();
    // The receiver is in place before the run starts, so that the end report reaches this view.
    if (ProgressReceiver::Get() != &receiver) ProgressReceiver::Set(&receiver);
    receiver.SetTarget(m_view);
    m_algorithm.SetMesh(m_cell, m_columns, m_mesh.data(), m_rows);
    if (!RunAlgorithmAsync(&m_algorithm, m_strokeStart.get(), m_target, nullptr, kShapeWarpCaller)) return;
    // Set only once the hand-over succeeded; after a failed start no end report would come to
    // clear it.
    m_running = 1;
    ++m_warpRuns;
}

void CShapeChangeTool::WriteBack()
{
    // A bottom layer was warped in place and already holds the result; a working copy still has to
    // be merged into its layer, under the layer's lock.
    if (m_usesWorkingCopy) {
        if (CBVLayer* layer = WarpedLayer()) {
            std::lock_guard guard(layer->m_lock);
            GrowLayerToMask(*layer, *m_workingCopy);
        }
    }
    if (CBVDoc* doc = Document()) doc->m_modified = 1;
    if (m_view != nullptr) PostSpriteMessage(m_view, kSmViewChanged, 0, 0, m_view);
}

void CShapeChangeTool::OnWarpDone()
{
    if (!m_running) return;
    m_running = 0;
    m_changed = 1;
    // The write-back ends before the next warp writes the target.
    WriteBack();
    if (m_rerun) {
        m_rerun = 0;
        RunWarp();
    }
}

void CShapeChangeTool::OnPanelMessage(const SpriteMessage* message)
{
    if (message == nullptr) return;
    if (message->code == kSmAlgorithm && message->sender == nullptr) {
        // The report code is the base plus the caller id, here 1000 + 1; reports of other
        // algorithm runs are ignored.
        if (message->p1 == kAlgorithmEndBase + kShapeWarpCaller) OnWarpDone();
        return;
    }
    if (message->code != kSmPanelClicked) return;
    if (message->p1 == kShapeBrushButton) {
        OpenBrushDialog();
    } else if (message->p1 == kShapeUndoRedoButton) {
        SwapLastStroke();
    } else if (message->p1 == kShapeResetButton) {
        ResetToHistory();
    }
}

void CShapeChangeTool::OpenBrushDialog()
{
    CBVDoc* doc = Document();
    // Refused during a warp, because a new brush size reallocates the mesh whose storage the warp
    // was given.
    if (doc == nullptr || m_running) return;
    const int32_t w = doc->m_width, h = doc->m_height;
    const SpritePoint corner = m_panel.ClientToWindow(SpritePoint{0, 35});
    // Passes half the short side or a fifth of the long side, whichever is larger: 400 for 1200 x
    // 800. When the dialog reports no change, the mesh and the cursor stay as they are.
    if (!ShowBrushDialog(m_brush, std::max(std::min(w, h) / 2, std::max(w, h) / 5), corner.x, corner.y)) return;
    GetBrushMask(m_brush, kShapeStampSide);
    m_panel.SetItemImage(kShapeBrushButton, m_brush.stamp.get());
    BuildWarpCursor();
    SetupMesh();
}

// Exchanges contents and not pointers, so m_target stays valid and a second click brings the
// stroke back.
void CShapeChangeTool::SwapLastStroke()
{
    if (m_running || m_target == nullptr || !m_strokeStart->HasPixels()) return;
    if (m_strokeStart->width != m_target->width || m_strokeStart->height != m_target->height) return;
    CBVLayer* layer = m_usesWorkingCopy ? nullptr : WarpedLayer();
    if (layer != nullptr) {
        std::lock_guard guard(layer->m_lock);
        std::swap(*m_target, *m_strokeStart);
    } else {
        std::swap(*m_target, *m_strokeStart);
    }
    WriteBack();
}

void CShapeChangeTool::ResetToHistory()
{
    if (m_running || m_view == nullptr || m_view->m_page == nullptr) return;
    HistoryStore& history = m_view->m_page->History();
    if (history.m_current < 0) return;
    HistoryGoTo(history, history.m_current, 0);
    // The document was rebuilt from the history: nothing of this activation
    // is left to record, and the target is taken again.
    m_changed = 0;
    if (!TakeTarget() || !SetupMesh()) {
        // Cleared before the tool is dropped, since the old pointer may refer to a layer the
        // replay replaced.
        m_target = nullptr;
        m_view->m_page->SetActiveTool(nullptr);
        return;
    }
    if (CBVDoc* doc = Document()) doc->m_modified = 1;
    PostSpriteMessage(m_view, kSmViewChanged, 0, 0, m_view);
}
