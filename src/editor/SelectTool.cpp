/*
 * Holds what the selection tools share: their cursors, the add, subtract and replace modes, and
 * the path of a shape from press to selection. BeginShape starts a shape, a derived tool supplies
 * the mask through BuildShapeMask, and CommitSelection merges that mask into the document. The
 * mode follows Shift and Ctrl but is frozen while m_drawing is set, so a shape is combined in the
 * mode it was started with. The document's selection is changed under the document lock, and the
 * current point is set under m_shapeLock.
 */
#include "editor/SelectTool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "core/BVDoc.h"
#include "core/MaskPlanes.h"
#include "editor/EditPage.h"
#include "editor/EditView.h"
#include "editor/MaskPage.h"
#include "platform/WindowEvents.h"
#include "ui/RenderWindow.h"

namespace {

SelectionShapeFill& ShapeFill()
{
    // A static inside the function exists from the first call on, so a fill can be set even during
    // start-up of other globals.
    static SelectionShapeFill fill;
    return fill;
}

// The cursor pictures: a cross with its hot spot in the middle and a mark at
// its lower right: + (add), - (subtract), a small ring (closing the polygon)
// and, for the polygon lasso, a short diagonal tail that tells it apart.
struct CursorBits {
    uint8_t data[128]{};
    uint8_t mask[128]{};

    // black: a pixel drawn black with a white rim around it.
    void Set(int x, int y, bool black)
    {
        if (x < 0 || y < 0 || x >= 32 || y >= 32) return;
        // A row takes 4 bytes with the leftmost pixel in the highest bit: (26, 24) is byte 24 * 4
        // + 3 = 99, bit 0x20. A mask bit makes the pixel part of the cursor, and the data bit then
        // chooses black over white.
        const int byte = y * 4 + x / 8;
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
        mask[byte] |= bit;
        if (black) data[byte] |= bit;
        else data[byte] &= static_cast<uint8_t>(~bit);
    }
    void Dot(int x, int y)
    {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= 32 || ny >= 32) continue;
                const int byte = ny * 4 + nx / 8;
                const uint8_t bit = static_cast<uint8_t>(0x80 >> (nx % 8));
                // Pixels already drawn are left alone, so the rim of one point never whitens a
                // neighbouring black one.
                if (!(mask[byte] & bit)) Set(nx, ny, false);
            }
        }
    }
};

void MakeCursorBits(int32_t resource, CursorBits& bits)
{
    std::vector<std::pair<int, int>> black;
    // The arms run from 3 to 10 pixels away from (15, 15), which leaves the hot spot itself
    // uncovered.
    for (int d = 3; d <= 10; ++d) {
        black.push_back({15 - d, 15});
        black.push_back({15 + d, 15});
        black.push_back({15, 15 - d});
        black.push_back({15, 15 + d});
    }
    const bool polygon = resource >= 145 && resource <= 148;
    // The mark is the offset from the first id of the family: 146 and 194 both give 1, the plus.
    // An offset without a branch below leaves the cross unmarked.
    const int32_t mark = polygon ? resource - 145 : resource - 193;
    if (polygon) {
        for (int d = 0; d < 4; ++d) black.push_back({4 + d, 4 + d});
    }
    if (mark == 1 || mark == 2) {
        for (int d = -3; d <= 3; ++d) black.push_back({24 + d, 24});
    }
    if (mark == 1) {
        for (int d = -3; d <= 3; ++d) black.push_back({24, 24 + d});
    }
    if (mark == 3) {
        // The four sides stop one pixel short of the corners, which makes the square look round.
        for (int d = -2; d <= 2; ++d) {
            black.push_back({24 + d, 21});
            black.push_back({24 + d, 27});
            black.push_back({21, 24 + d});
            black.push_back({27, 24 + d});
        }
    }
    // The matting tools' sample cursors: a filled square (a subject
    // sample), an open square (a backdrop sample), a slash (not here).
    if (mark == 4 || mark == 5) {
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                if (mark == 4 || std::abs(dx) == 3 || std::abs(dy) == 3) black.push_back({24 + dx, 24 + dy});
            }
        }
    }
    if (mark == 6) {
        for (int d = -3; d <= 3; ++d) black.push_back({24 + d, 24 - d});
    }
    for (auto [x, y] : black) bits.Dot(x, y);
    for (auto [x, y] : black) bits.Set(x, y, true);
}

}  // namespace

int32_t LoadSelectToolCursor(CRenderWindow* window, int32_t resource)
{
    if (window == nullptr) return -1;
    static std::map<std::pair<const void*, int32_t>, int32_t> made;
    // Cursors are cached per platform object and resource, so each is created once for a window's
    // platform.
    const auto key = std::make_pair(static_cast<const void*>(&window->Platform()), resource);
    if (auto it = made.find(key); it != made.end()) return it->second;
    CursorBits bits;
    MakeCursorBits(resource, bits);
    const int32_t id = window->Platform().CreateCustomCursor(bits.data, bits.mask, 32, 32, 15, 15);
    // A failure is not stored, so the next call tries again.
    if (id >= 0) made[key] = id;
    return id;
}

void SetSelectionShapeFill(SelectionShapeFill fill) { ShapeFill() = std::move(fill); }

int32_t FillSelectionShape(std::span<const SpritePoint> closedOutline, Gray8& plane)
{
    const SelectionShapeFill& fill = ShapeFill();
    // Without a fill installed the result is 0, the same as a shape that could not be built.
    return fill ? fill(closedOutline, plane) : 0;
}

void CombineSelection(Gray8& selection, const Gray8& shape, int32_t mode)
{
    switch (mode) {
    case kSelectionAdd: UnionMask(selection, shape); break;
    case kSelectionSubtract: SubtractMask(selection, shape); break;
    // Any mode other than add or subtract replaces the selection.
    default: CopyGray8(selection, shape); break;
    }
}

void KeepSelectionAsLastArea(CSEditView& view)
{
    CBVDoc* doc = view.Document();
    // An empty selection returns here, so it does not overwrite the last area stored before.
    if (doc == nullptr || view.m_page == nullptr || !doc->m_selection.HasPixels()) return;
    CSMaskPage& masks = view.m_page->m_maskPanel;
    // The panel is attached to this document before it is asked to store the selection.
    masks.Attach(doc);
    masks.StoreSelection(LastAreaName());
}

int32_t CSelectTool::Activate()
{
    m_drawing = 0;
    m_mode = kSelectionReplace;
    return 1;
}

int32_t CSelectTool::OnMouseMove(int32_t, int32_t, int32_t, int32_t x, int32_t y)
{
    if (m_view != nullptr) {
        // The pointer arrives relative to the picture area, and AutoScroll gets it with the area's
        // origin added.
        m_view->AutoScroll(x + m_view->PictureArea().left, y + m_view->PictureArea().top);
    }
    return 0;
}

int32_t CSelectTool::OnModifierKey(uint32_t)
{
    // The held state is read afresh and the argument ignored. With both keys down none of the
    // branches applies and the mode stays as it was.
    const uint32_t held = HeldModifiers();
    const bool shift = (held & platform::MK_SHIFT) != 0;
    const bool ctrl = (held & platform::MK_CONTROL) != 0;
    if (shift && !ctrl) SetMode(kSelectionAdd);
    else if (ctrl && !shift) SetMode(kSelectionSubtract);
    else if (!shift && !ctrl) SetMode(kSelectionReplace);
    UpdateCursor();
    return 1;
}

void CSelectTool::SetMode(int32_t mode)
{
    // Ignored during a drag, when Shift may mean something else, such as the square of the
    // rectangle tool.
    if (!m_drawing) m_mode = mode;
}

void CSelectTool::UpdateCursor() { SetCursor(CursorBase() + m_mode); }

void CSelectTool::SetCursor(int32_t resource)
{
    if (m_view == nullptr || m_view->m_window == nullptr) return;
    const int32_t cursor = LoadSelectToolCursor(m_view->m_window, resource);
    // If the picture cannot be created, the platform's own cross stands in.
    m_view->m_window->Platform().SetCursor(cursor >= 0 ? cursor : static_cast<int32_t>(platform::CursorKind::Cross));
}

uint32_t CSelectTool::HeldModifiers() const
{
    return m_view != nullptr && m_view->m_window != nullptr ? m_view->m_window->KeyStateHeld() : 0;
}

bool CSelectTool::ShiftHeld() const { return (HeldModifiers() & platform::MK_SHIFT) != 0; }

CBVDoc* CSelectTool::Document() const { return m_view != nullptr ? m_view->Document() : nullptr; }

void CSelectTool::MarkOverlayDirty()
{
    if (m_view != nullptr) m_view->m_overlay.MarkDirty();
}

SpritePoint CSelectTool::BeginShape(int32_t x, int32_t y)
{
    const SpritePoint p = ToolViewToImage(*this, x, y);
    CBVDoc* doc = Document();
    // Replacing drops the old selection at the press, not at the commit, so a click without a
    // shape deselects. It is stored as the last area before being freed. Add and subtract leave it
    // in place, as the commit needs it.
    if (m_mode == kSelectionReplace && doc != nullptr && m_view != nullptr) {
        KeepSelectionAsLastArea(*m_view);
        {
            std::lock_guard<std::recursive_mutex> guard(doc->m_lock);
            FreeGray8(doc->m_selection);
        }
        m_view->RenderImage();
    }
    m_drawing = 1;
    CaptureMouse();
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        m_current = p;
    }
    MarkOverlayDirty();
    return p;
}

void CSelectTool::CommitSelection()
{
    // The capture release below comes back here as Cancel: that nested call
    // finds the shape already taken.
    if (m_committing) return;
    m_committing = true;
    {
        ScopedImage<Gray8> shape;
        // The mask is built before ClearShape, which discards the outline it may be made from.
        const int32_t built = BuildShapeMask(*shape);
        ClearShape();
        CBVDoc* doc = Document();
        // A shape that yields no mask leaves the selection and the modified flag alone, but the
        // drag is still ended below.
        if (built && doc != nullptr) {
            std::lock_guard<std::recursive_mutex> guard(doc->m_lock);
            CombineSelection(doc->m_selection, *shape, m_mode);
            doc->m_modified = 1;
        }
        // The view notices the modified flag when it draws next.
        if (built && m_view != nullptr) m_view->MarkDirty();
        MarkOverlayDirty();
    }
    m_drawing = 0;
    m_dragging = 0;
    // m_committing must still be set here, because releasing the capture is what calls back into
    // this method.
    if (m_view != nullptr && m_view->m_window != nullptr) m_view->m_window->ReleaseSpriteCapture(m_view);
    m_committing = false;
}
