/*
 * Drives a brush stroke from press to release and leaves the pixel effect and its recording to
 * subclasses. BeginStroke takes a copy of the layer, StrokeTo raises the plane and passes the
 * touched rectangle to ApplyStroke, and a release, a cancel or leaving the tool calls EndStroke.
 * Those three exits swap m_painting to 0 first, so a stroke is ended once whichever comes first.
 * Wide-mask segments set m_foldFlag, which makes Deactivate try to merge the activation's steps.
 * The painted layer is remembered by the address of its pixels and looked up again through
 * PaintedLayer, since it may leave the document meanwhile.
 */
#include "editor/PaintTool.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/Settings.h"
#include "core/HistoryEntry.h"
#include "core/ImageResample.h"
#include "editor/BrushDlg.h"
#include "editor/EditPage.h"
#include "editor/EditView.h"
#include "editor/ToolLayerHelpers.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    // A missing translation shows its key instead of handing on a null pointer.
    return text != nullptr ? text : key;
}

}  // namespace

CPaintTool::CPaintTool(const char16_t* toolName)
{
    CopyToolName(toolName, m_toolName);
    // These values last until Activate sets its own and reads the saved ones, but Init already
    // draws the button with them.
    m_brush.size = 1;
    m_brush.softness = 50;
    m_brush.opacity = 100;
    m_showMessage = ShowMessageBox;
}

CPaintTool::~CPaintTool()
{
    DestroyBrush(m_brush);
}

CBVDoc* CPaintTool::Document() const
{
    return m_view != nullptr ? m_view->Document() : nullptr;
}

HistoryStore* CPaintTool::History() const
{
    return m_view != nullptr && m_view->m_page != nullptr ? &m_view->m_page->History() : nullptr;
}

CBVLayer* CPaintTool::PaintedLayer() const
{
    CBVDoc* doc = Document();
    if (doc == nullptr || m_layerImage == nullptr) return nullptr;
    // Searches by address, so a layer that has left the document gives null here and its old
    // pixels are not touched.
    const int index = doc->FindLayerByImage(m_layerImage);
    return index >= 0 ? doc->GetLayer(index) : nullptr;
}

void CPaintTool::MarkModified() const
{
    if (CBVDoc* doc = Document()) doc->m_modified = 1;
    // The view recomposes on this thread as soon as the input is handled,
    // not a frame later.
    if (m_view != nullptr) PostSpriteMessage(m_view, kSmViewChanged, 0, 0, m_view);
}

int32_t CPaintTool::Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip)
{
    if (!CTool::Init(id, toolbarImage, tooltip)) return 0;
    if (!m_panel.Create(GetRenderWindow(), nullptr, kPaintPanelIdBase + id, 0, 0, 200, 40, 5)) return 0;
    // The base class gets a pointer to a member, so the panel lives exactly as long as the tool.
    m_optionPanel = &m_panel;
    return AddBrushButton(m_panel, kPaintBrushButton, m_brush, nullptr, Text(u"setbrush"), 35);
}

void CPaintTool::OnPanelMessage(const SpriteMessage* message)
{
    if (message != nullptr && message->code == kSmPanelClicked && message->p1 == kPaintBrushButton) {
        OpenBrushDialog();
    }
}

int32_t CPaintTool::BrushSizeLimit() const
{
    const CBVDoc* doc = Document();
    return doc != nullptr ? BrushSizeLimitFor(doc->m_width, doc->m_height) : 1;
}

void CPaintTool::OpenBrushDialog()
{
    const SpritePoint corner = m_panel.ClientToWindow(SpritePoint{38, 38});
    // When the dialog returns 0 the button and the cursor stay as they are.
    if (!ShowBrushDialog(m_brush, BrushSizeLimit(), corner.x, corner.y)) return;
    ShowBrushOnButton(m_panel, kPaintBrushButton, m_brush);
    BuildBrushCursor();
}

void CPaintTool::BuildBrushCursor()
{
    m_cursor.Build(*m_brush.mask, m_view != nullptr ? m_view->Zoom() : 1.0);
}

void CPaintTool::Draw(ImageBGRA8& canvas, uint32_t)
{
    if (!canvas.HasPixels()) return;
    // A zoom change is noticed here, by comparing with the zoom the cursor was built for, so the
    // view does not have to tell the tool.
    if (m_view != nullptr && m_view->Zoom() != m_cursor.Zoom()) BuildBrushCursor();
    // A shade of 32 while painting halves the cursor's alpha, so the stroke shows through it.
    m_cursor.Draw(canvas, m_pointerX.load(), m_pointerY.load(), m_painting.load() ? 32 : 64);
}

// Returns 1 once the tool can paint. m_active is cleared first and set last, so after an early
// return Deactivate does not fold.
int32_t CPaintTool::Activate()
{
    // Nothing of an earlier activation may be folded by this one.
    m_foldFlag = 0;
    m_active = 0;
    m_painting = 0;
    CBVDoc* doc = Document();
    CBVLayer* layer = doc != nullptr ? doc->GetActiveLayer() : nullptr;
    if (layer == nullptr) return 0;
    if (!layer->m_visible) {
        if (m_showMessage) m_showMessage(Text(u"paintinvisible"), 3, kMessageBoxOk);
        return 0;
    }
    // Starting values for a tool without a name; a named one passes them to ReadToolBrush.
    m_brush.size = 6;
    m_brush.softness = 40;
    m_brush.opacity = 100;
    if (m_toolName[0] != 0) ReadToolBrush(m_brush, m_toolName);
    // Has to follow the reading of the settings. Strokes do not build a mask themselves, and with
    // an empty one StrokePlaneSegment changes nothing.
    BuildBrushMask(m_brush);
    ShowBrushOnButton(m_panel, kPaintBrushButton, m_brush);
    m_layerImage = &layer->m_pixels;
    // The plane has the document's size, so document coordinates index it directly wherever the
    // layer lies.
    if (!CreateGray8(*m_plane, doc->m_width, doc->m_height)) return 0;
    std::memset(m_plane->data, 0, static_cast<size_t>(m_plane->byteSize));
    HistoryStore* history = History();
    // The history position before the first stroke, to which Fold goes back. Without a history it
    // is -1, and Fold then does nothing.
    m_historyIndex = history != nullptr ? history->m_current : -1;
    m_layerIndex = doc->m_activeLayer;
    m_pointerX = -1;
    m_pointerY = -1;
    m_active = 1;
    return 1;
}

void CPaintTool::Deactivate()
{
    // A running stroke is finished first, so that its step is in the history and its fold flag is
    // set before Fold looks at them.
    if (m_painting.exchange(0)) EndStroke();
    m_cursor.Free();
    if (m_toolName[0] != 0) WriteToolBrush(m_brush, m_toolName);
    // Comes before the buffers are freed, because Fold uses the stroke-start buffer as its scratch
    // copy.
    if (m_active && m_foldFlag) Fold();
    m_foldFlag = 0;
    m_active = 0;
    // The document-sized buffers are made again at the next activation.
    FreeGray8(*m_plane);
    *m_plane = Gray8{};
    FreeImageBuffer(*m_strokeStart);
    if (m_dragging && m_view != nullptr && m_view->m_window != nullptr) {
        // Cleared before the release, so code that runs because of it already sees the drag as
        // over.
        m_dragging = 0;
        m_view->m_window->ReleaseSpriteCapture(m_view);
    }
    m_dragging = 0;
    m_pointerX = -1;
    m_pointerY = -1;
}

// Keeps the finished pixels, takes the history back to the activation, puts the pixels in again
// and records them as one step. With the activation at 5 and the history at 8, steps 6 to 8 are
// checked and one step is recorded from 5. A failed check before HistoryGoTo leaves the separate
// steps alone.
void CPaintTool::Fold()
{
    CBVDoc* doc = Document();
    HistoryStore* history = History();
    CBVLayer* layer = PaintedLayer();
    if (doc == nullptr || history == nullptr || layer == nullptr) return;
    const int32_t from = m_historyIndex, to = history->m_current;
    // Covers a missing history at activation, no new steps since then, and undo to the activation
    // or past it.
    if (from < 0 || to <= from || to >= static_cast<int32_t>(history->m_entries.size())) return;
    // Only this tool's own strokes since its activation are folded.
    for (int32_t n = from + 1; n <= to; ++n) {
        const HistoryEntry& e = history->m_entries[static_cast<size_t>(n)];
        if (e.kind != kHistoryRect || e.stepType != static_cast<uint16_t>(m_id)) return;
    }
    // Going back in the history brings back the old pixels, so the finished ones need a copy
    // first.
    if (!CopyImageBGRA16(*m_strokeStart, &layer->m_pixels)) return;
    if (!HistoryGoTo(*history, from, 1)) return;
    // Fetched again by index, because the step back may have replaced the layer object found
    // above.
    CBVLayer* target = doc->GetLayer(m_layerIndex);
    if (target == nullptr) return;
    {
        std::lock_guard guard(target->m_lock);
        if (!CopyImageBGRA16(target->m_pixels, m_strokeStart.get())) return;
    }
    // PaintedLayer searches by this address, so it must follow the layer that is now in the
    // document.
    m_layerImage = &target->m_pixels;
    RecordLayerStep();
    MarkModified();
}

int32_t CPaintTool::OnMouseMove(int32_t leftHeld, int32_t lastX, int32_t lastY, int32_t x, int32_t y)
{
    // A held button gets through even when the pointer stands still.
    if (!leftHeld && x == lastX && y == lastY) return 0;
    CBVDoc* doc = Document();
    if (doc == nullptr || m_view == nullptr) return 0;
    const SpritePoint p = ToolViewToImage(*this, x, y);
    const auto inside = [doc](SpritePoint d) { return d.x >= 0 && d.y >= 0 && d.x < doc->m_width && d.y < doc->m_height; };
    const SpriteRect& area = m_view->PictureArea();
    // HitScrollBars gets the point with the area's corner added, while x and y themselves are
    // relative to the picture area.
    const bool over = inside(p) && y >= 0 && y < area.bottom - area.top &&
                      !m_view->HitScrollBars(x + area.left, y + area.top);
    bool canPaint = false;
    SpritePoint q{};
    if (over) {
        if (m_view->m_window != nullptr) {
            m_view->m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Cross));
        }
        // The mouse is captured while hovering, before any press, so the move that leaves the
        // picture still arrives and can end the capture below.
        if (!m_dragging) CaptureMouse();
        q = ToolViewToImage(*this, lastX, lastY);
        // Both ends must lie on the picture. A segment that crosses its border is left out, and
        // painting resumes with the next move that starts inside.
        canPaint = inside(q);
    } else if (!m_painting.load() && m_dragging) {
        // Off the picture between strokes the tool lets the mouse go, so the
        // option panel and the scroll bars answer again.
        m_dragging = 0;
        if (m_view->m_window != nullptr) m_view->m_window->ReleaseSpriteCapture(m_view);
    }
    m_view->m_overlay.MarkDirty();
    m_view->MarkDirty();
    // A value of -1 hides the cursor. During a stroke the real position is kept, so the cursor
    // stays in view past the picture's edge.
    m_pointerX = over || m_painting.load() ? x : -1;
    m_pointerY = y;
    if (m_painting.load() && canPaint) StrokeTo(q.x, q.y, p.x, p.y);
    return 1;
}

int32_t CPaintTool::OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t)
{
    // Other buttons, and a second press during a stroke, are taken as handled without any effect.
    if (button != 1 || m_painting.load()) return 1;
    if (!BeginStroke()) return 1;
    const SpritePoint p = ToolViewToImage(*this, x, y);
    // A segment of length zero lays one dab, so a click without movement leaves a mark.
    StrokeTo(p.x, p.y, p.x, p.y);
    return 1;
}

int32_t CPaintTool::OnButtonUp(int32_t, int32_t, int32_t, uint32_t)
{
    // Whichever button is released ends the stroke.
    if (m_painting.exchange(0)) EndStroke();
    return 1;
}

void CPaintTool::Cancel()
{
    // A cancelled stroke goes through EndStroke like a released one; it is not taken back here.
    if (m_painting.exchange(0)) EndStroke();
    m_dragging = 0;
    m_pointerX = -1;
    m_pointerY = -1;
}

int32_t CPaintTool::BeginStroke()
{
    if (PaintedLayer() == nullptr) {
        // The layer went while the tool was current: the tool steps down.
        if (m_view != nullptr && m_view->m_page != nullptr) {
            // Goes through the page when there is one, so that the page and the view agree on the
            // current tool.
            m_view->m_page->SetActiveTool(nullptr);
        } else if (m_view != nullptr) {
            m_view->SetTool(nullptr);
        }
        return 0;
    }
    // The copy must exist before painting, since ApplyStroke computes from it. The plane is empty
    // when activation failed or the tool was left.
    if (!m_plane->HasPixels() || !CopyImageBGRA16(*m_strokeStart, m_layerImage)) return 0;
    // Taking the mouse may take it from the view, whose capture-lost notice
    // cancels a stroke: it is taken before this stroke begins.
    if (!m_dragging) CaptureMouse();
    m_painting = 1;
    // Earlier strokes are already part of the copy, so coverage left in the plane would apply them
    // a second time.
    std::memset(m_plane->data, 0, static_cast<size_t>(m_plane->byteSize));
    m_strokeRect = LayerRect{0, 0, 0, 0};
    return 1;
}

void CPaintTool::StrokeTo(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    bool stampMethod = false;
    const LayerRect touched = StrokePlaneSegment(*m_plane, m_brush, x0, y0, x1, y1, m_strokeRect, stampMethod);
    // Set but not cleared here: one wide segment marks the whole activation for folding.
    if (stampMethod) m_foldFlag = 1;
    ApplyStroke(touched);
}

int32_t CPaintTool::RecordStrokeStep(const char16_t* nameKey, bool skipEmpty)
{
    CBVDoc* doc = Document();
    HistoryStore* history = History();
    CBVLayer* layer = PaintedLayer();
    if (doc == nullptr || history == nullptr || layer == nullptr) return 0;
    // The stroke rectangle may reach past the layer, or miss it and end up empty.
    const LayerRect rect = ClipRectToLayer(m_strokeRect, *layer);
    if (skipEmpty && rect.IsEmpty()) return 0;
    // The layer index is looked up at this moment, as layers may have moved since activation. The
    // tool's id goes in as the step type, by which Fold recognises its own steps.
    return HistoryAddStep(*history, kHistoryRect, doc->FindLayerByImage(m_layerImage), Text(nameKey), 0,
                          static_cast<uint16_t>(m_id), &rect, sizeof rect);
}

int32_t CPaintTool::RecordWholeLayerStep(const char16_t* nameKey)
{
    HistoryStore* history = History();
    if (history == nullptr || m_layerIndex < 0) return 0;
    // Differs from a stroke step in kind and type, so Fold stops at such a step and does not merge
    // it again.
    return HistoryAddStep(*history, kHistoryLayer, m_layerIndex, Text(nameKey), 0, 0, nullptr, 0);
}

int32_t CPaintTool::RestoreStrokeStart()
{
    CBVLayer* layer = PaintedLayer();
    // Refuses when no stroke-start copy exists, which would otherwise be copied over the layer as
    // an empty image.
    if (layer == nullptr || !m_strokeStart->HasPixels()) return 0;
    std::lock_guard guard(layer->m_lock);
    return CopyImageBGRA16(layer->m_pixels, m_strokeStart.get());
}
