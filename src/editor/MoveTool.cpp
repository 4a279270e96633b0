/*
 * Drags a layer, the selection outline or lifted pixels, depending on the mode Activate picks. A
 * press records the starting positions, and each mouse move sets the position to start plus the
 * whole distance since the press, so skipped events cause no drift. The selection plane is rebuilt
 * from the copy taken on activation and not from its own last state, so parts pushed over the edge
 * return when dragged back. Deactivate merges lifted pixels and records the history step, so it
 * has to follow a successful Activate.
 */
#include "editor/MoveTool.h"

#include <algorithm>
#include <cstring>

#include "core/BVDoc.h"
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "editor/EditPage.h"
#include "editor/EditView.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

// copy and plane must not share memory, as plane is cleared before copy is read.
void ShiftSelectionPlane(const Gray8& copy, Gray8& plane, int32_t dx, int32_t dy)
{
    if (!plane.HasPixels()) return;
    std::memset(plane.data, 0, static_cast<size_t>(plane.byteSize));
    if (!copy.HasPixels()) return;
    for (int32_t i = 0; i < plane.height; ++i) {
        const int64_t sy = int64_t{i} - dy;
        if (sy < 0 || sy >= copy.height) continue;
        // The columns of plane that copy still covers. With both 100 wide, dx = 30 fills 30 to 99
        // from source column 0, and dx = -30 fills 0 to 69 from source column 30. A shift of 100
        // or more leaves to <= from and nothing is copied.
        const int64_t from = std::max<int64_t>(0, dx), to = std::min<int64_t>(plane.width, int64_t{copy.width} + dx);
        if (to <= from) continue;
        std::memcpy(plane.Row(i) + from, copy.Row(static_cast<int32_t>(sy)) + (from - dx), static_cast<size_t>(to - from));
    }
}

CMoveTool::~CMoveTool() { FreeGray8(m_selectionCopy); }

CBVLayer* CMoveTool::LiveLayer() const
{
    if (m_document == nullptr || m_layer == nullptr) return nullptr;
    for (const auto& layer : m_document->m_layers) {
        if (layer.get() == m_layer) return m_layer;
    }
    return nullptr;
}

int32_t CMoveTool::Activate()
{
    m_document = m_view != nullptr ? m_view->Document() : nullptr;
    m_layer = nullptr;
    // The offsets count from the selection copy that ChooseMoveMode is about to take, so they
    // start at zero. m_layer is cleared first because that call may set it.
    m_selectionX = m_selectionY = 0;
    m_mode = ChooseMoveMode();
    if (m_mode == kMoveNothing) {
        const char16_t* text = GetLocalString(u"toolMoveNothing");
        // Without a translation the key itself is shown.
        const std::u16string_view shown = text != nullptr ? text : u"toolMoveNothing";
        if (messageBox) {
            messageBox(shown, 0, kMessageBoxOk);
        } else {
            ShowMessageBox(shown, 0, kMessageBoxOk);
        }
        return 0;
    }
    m_pressed = 0;
    return 1;
}

// Does more than choose: it takes the selection copy, sets m_layer, and may change the document
// through LiftSelection. Call it once per activation.
int32_t CMoveTool::ChooseMoveMode()
{
    CBVDoc* doc = m_document;
    if (doc == nullptr) return kMoveNothing;
    CBVLayer* active = doc->GetActiveLayer();
    const Gray8& selection = doc->m_selection;
    if (!selection.HasPixels()) {
        if (active == nullptr || active->m_kind == 0) return kMoveNothing;
        m_layer = active;
        return kMoveLayer;
    }
    FreeGray8(m_selectionCopy);
    if (!CreateGray8(m_selectionCopy, selection.width, selection.height)) return kMoveNothing;
    std::memcpy(m_selectionCopy.data, selection.data, static_cast<size_t>(selection.byteSize));
    if (active == nullptr || active->m_kind == 0) return kMoveOutline;
    const ImageBGRA16& px = active->m_pixels;
    for (int32_t y = 0; y < selection.height; ++y) {
        const int32_t ly = y - active->m_y;
        if (ly < 0 || ly >= px.height) continue;
        const uint8_t* row = selection.Row(y);
        for (int32_t x = 0; x < selection.width; ++x) {
            const int32_t lx = x - active->m_x;
            // One visible pixel under a non-zero selection byte is enough to try the lift. If the
            // lift fails, the tool falls back to moving the outline alone.
            if (row[x] == 0 || lx < 0 || lx >= px.width || px.Row(ly)[lx].a == 0) continue;
            return LiftSelection() ? kMoveFloating : kMoveOutline;
        }
    }
    return kMoveOutline;
}

int32_t CMoveTool::LiftSelection()
{
    CBVDoc* doc = m_document;
    CBVLayer* layer = doc->GetActiveLayer();
    if (layer == nullptr) return 0;
    const Gray8& selection = doc->m_selection;
    const ImageBGRA16& px = layer->m_pixels;
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    // Both passes use this same filter, so the box measured by the first is sure to contain the
    // pixels written by the second.
    auto visit = [&](auto&& take) {
        for (int32_t y = 0; y < selection.height; ++y) {
            const int32_t ly = y - layer->m_y;
            if (ly < 0 || ly >= px.height) continue;
            const uint8_t* row = selection.Row(y);
            for (int32_t x = 0; x < selection.width; ++x) {
                const int32_t lx = x - layer->m_x;
                if (row[x] == 0 || lx < 0 || lx >= px.width || px.Row(ly)[lx].a == 0) continue;
                take(x, y, lx, ly, row[x]);
            }
        }
    };
    visit([&](int32_t x, int32_t y, int32_t, int32_t, uint8_t) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    });
    if (left >= right || top >= bottom) return 0;
    // The work is done on two separate images, so a failure up to the new layer leaves the active
    // layer's pixels as they were.
    ScopedImage<ImageBGRA16> lifted, remainder;
    if (!CreateImageBGRA16(*lifted, right - left, bottom - top) || !CopyImageBGRA16(*remainder, &px)) return 0;
    // Pixels in the box that are unselected or transparent are not written later, so they need to
    // start out transparent.
    std::fill(lifted->Pixels(), lifted->Pixels() + lifted->pixelCount, Pixel16{0, 0, 0, 0});
    visit([&](int32_t x, int32_t y, int32_t lx, int32_t ly, uint8_t m) {
        const Pixel16 p = px.Row(ly)[lx];
        // The selection byte scales the 16-bit alpha: m = 128 and a = 40000 give h = 20078. A tiny
        // product such as 1 * 200 / 255 rounds to 0, and that pixel stays wholly in the layer.
        const uint32_t h = uint32_t{m} * p.a / 255;
        if (h == 0) return;
        lifted->Row(y - top)[x - left] = Pixel16{p.b, p.g, p.r, static_cast<uint16_t>(h)};
        // What stays is what, with the lifted part laid over it again, gives
        // the pixel back: a over r = a + r (1 - a) = A.
        uint16_t rest = 0;
        // With a = 40000 and h = 20078, r is 19922 / 0.69363, about 28721. When h equals p.a
        // nothing stays behind; this test also keeps h = 65535 away from a division by zero.
        if (h < p.a) {
            const double r = (double(p.a) - h) / (1.0 - h / 65535.0);
            rest = static_cast<uint16_t>(std::clamp(r + 0.5, 0.0, 65535.0));
        }
        remainder->Row(ly)[lx].a = rest;
    });
    const int32_t index = doc->m_activeLayer;
    if (!doc->AddLayerFromImage(*lifted, u"Temp", index + 1)) return 0;
    {
        std::lock_guard<std::recursive_mutex> guard(layer->m_lock);
        if (!CopyImageBGRA16(layer->m_pixels, remainder.get())) {
            // Without the cut in the layer below, the lifted pixels would exist twice, so the new
            // layer is removed and the former one made active again.
            doc->DeleteLayer(index + 1);
            doc->SetActiveLayer(index);
            return 0;
        }
    }
    m_layer = doc->GetLayer(index + 1);
    // The box was measured in selection coordinates, which are document coordinates, so it serves
    // directly as the layer's position.
    m_layer->m_x = left;
    m_layer->m_y = top;
    m_startLayerX = left;
    m_startLayerY = top;
    doc->m_modified = 1;
    return 1;
}

int32_t CMoveTool::OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t)
{
    if (button != 1 || m_pressed) return 0;
    m_pressed = 1;
    CaptureMouse();
    // Press and move points are both converted to image coordinates, so their difference can be
    // added to layer and selection offsets as it is.
    const SpritePoint p = ToolViewToImage(*this, x, y);
    m_pressX = p.x;
    m_pressY = p.y;
    if (m_mode == kMoveOutline || m_mode == kMoveFloating) {
        // A second drag continues from the first: after a drag of 10, a further 5 gives an offset
        // of 15 from the copy.
        m_startSelectionX = m_selectionX;
        m_startSelectionY = m_selectionY;
    }
    CBVLayer* layer = LiveLayer();
    if (m_mode == kMoveLayer && layer != nullptr) {
        // In this mode the selection start fields hold the layer's position, and MoveLayer reads
        // them back from there.
        m_startSelectionX = layer->m_x;
        m_startSelectionY = layer->m_y;
    }
    if (m_mode == kMoveFloating && layer != nullptr) {
        m_startLayerX = layer->m_x;
        m_startLayerY = layer->m_y;
    }
    return 1;
}

int32_t CMoveTool::OnMouseMove(int32_t leftHeld, int32_t, int32_t, int32_t x, int32_t y)
{
    if (!m_pressed || !leftHeld) return 0;
    const SpritePoint p = ToolViewToImage(*this, x, y);
    const int32_t dx = p.x - m_pressX, dy = p.y - m_pressY;
    if (m_mode == kMoveOutline) {
        MoveSelection(dx, dy);
    } else if (m_mode == kMoveLayer) {
        MoveLayer(dx, dy);
    } else if (m_mode == kMoveFloating) {
        MoveFloating(dx, dy);
    }
    return 1;
}

// Ends the drag but records no history, so several drags while the tool is current make up a
// single step.
int32_t CMoveTool::OnButtonUp(int32_t button, int32_t, int32_t, uint32_t)
{
    if (button != 1 || !m_pressed) return 0;
    m_dragging = 0;
    if (m_view != nullptr && m_view->m_window != nullptr) m_view->m_window->ReleaseSpriteCapture(m_view);
    m_pressed = 0;
    return 1;
}

void CMoveTool::RedrawSelection()
{
    if (m_document == nullptr) return;
    CRenderWindow* window = m_view != nullptr ? m_view->m_window : nullptr;
    if (window != nullptr) {
        // The plane is cleared and then refilled, so without the lock the render thread could draw
        // a half-empty selection.
        platform::CSingleLock guard(window->WindowLock());
        ShiftSelectionPlane(m_selectionCopy, m_document->m_selection, m_selectionX, m_selectionY);
    } else {
        ShiftSelectionPlane(m_selectionCopy, m_document->m_selection, m_selectionX, m_selectionY);
    }
    m_document->m_modified = 1;
}

void CMoveTool::MoveSelection(int32_t dx, int32_t dy)
{
    m_selectionX = m_startSelectionX + dx;
    m_selectionY = m_startSelectionY + dy;
    RedrawSelection();
}

void CMoveTool::MoveLayer(int32_t dx, int32_t dy)
{
    CBVLayer* layer = LiveLayer();
    if (layer == nullptr) return;
    layer->m_x = m_startSelectionX + dx;
    layer->m_y = m_startSelectionY + dy;
    m_document->m_modified = 1;
}

void CMoveTool::MoveFloating(int32_t dx, int32_t dy)
{
    // If the lifted layer has been deleted meanwhile, the selection still follows the mouse.
    if (CBVLayer* layer = LiveLayer()) {
        layer->m_x = m_startLayerX + dx;
        layer->m_y = m_startLayerY + dy;
    }
    m_selectionX = m_startSelectionX + dx;
    m_selectionY = m_startSelectionY + dy;
    RedrawSelection();
}

void CMoveTool::Deactivate()
{
    CBVDoc* doc = m_document;
    if (doc == nullptr) return;
    int32_t mergedIndex = -1;
    if (m_mode == kMoveFloating) {
        if (CBVLayer* layer = LiveLayer()) {
            const int index = doc->FindLayerByImage(&layer->m_pixels);
            // Merging needs a layer below, so index 0 or a layer not found is left alone and
            // mergedIndex stays -1.
            if (index > 0) {
                doc->MergeDown(index);
                // The merge removes the lifted layer, so m_layer is pointed at the one below
                // before LiveLayer looks it up for the history step.
                m_layer = doc->GetLayer(index - 1);
                doc->m_modified = 1;
                if (CBVLayer* merged = LiveLayer()) mergedIndex = doc->FindLayerByImage(&merged->m_pixels);
            }
        }
    }
    HistoryStore* history = m_view != nullptr && m_view->m_page != nullptr ? &m_view->m_page->m_history : nullptr;
    // Moving the outline alone adds no step. A layer move is stored as a properties step because
    // only its position changed; a floating move names the merged layer, whose pixels changed.
    if (history != nullptr && (m_mode == kMoveLayer || m_mode == kMoveFloating)) {
        const char16_t* name = GetLocalString(u"hisMove");
        if (m_mode == kMoveLayer) {
            HistoryAddStep(*history, kHistoryProperties, -1, name, 0, 0, nullptr, 0);
        } else {
            HistoryAddStep(*history, kHistoryLayer, mergedIndex, name, 0, 0, nullptr, 0);
        }
    }
    m_layer = nullptr;
    FreeGray8(m_selectionCopy);
    // The destructor frees this buffer too, so it is reset to an empty one here.
    m_selectionCopy = Gray8{};
}
