/*
 * Lets the user lay a four-cornered frame over the picture, drag its corners and crop the document
 * to it in perspective. HitTest decides what lies under the pointer and stores it in m_hotRegion;
 * the button and move handlers act on that region through DragCorner and SetRectFrame. Corners are
 * kept in document coordinates, and Draw converts them to view coordinates and records where the
 * OK button landed, which HitTest then uses. Changes to the frame are made under m_shapeLock, and
 * Draw works from a copy. Apply needs a frame to be present, so it has to run before RemoveFrame.
 */
#include "editor/FreeCropTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/BVDoc.h"
#include "core/DocGeometry.h"
#include "core/HistoryStore.h"
#include "editor/CropCommit.h"
#include "editor/EditPage.h"
#include "editor/EditView.h"
#include "editor/PicDemoDlg.h"
#include "platform/WindowEvents.h"
#include "ui/DrawPrimitives.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr uint32_t kFrameColour = 0xE6E6E6;
constexpr int32_t kOkWidth = 24;

}  // namespace

CBVDoc* CFreeCropTool::Document() const { return m_view != nullptr ? m_view->Document() : nullptr; }

// The result is null without a view or a page, and Apply hands it on to CommitDocumentCrop as it
// is.
HistoryStore* CFreeCropTool::History() const
{
    return m_view != nullptr && m_view->m_page != nullptr ? &m_view->m_page->m_history : nullptr;
}

void CFreeCropTool::MarkOverlay()
{
    if (m_view != nullptr) m_view->m_overlay.MarkDirty();
}

void CFreeCropTool::SetCursorKind(int32_t kind)
{
    if (m_view != nullptr && m_view->m_window != nullptr) m_view->m_window->Platform().SetCursor(kind);
}

// A key without a translation is shown itself, so the question does not appear empty. If the
// messageBox hook is set, it answers in place of the real box.
int32_t CFreeCropTool::Ask(const char16_t* key, int32_t icon, int32_t buttons)
{
    const char16_t* text = GetLocalString(key);
    const std::u16string_view shown = text != nullptr ? text : key;
    return messageBox ? messageBox(shown, icon, buttons) : ShowMessageBox(shown, icon, buttons);
}

void CFreeCropTool::ReleaseCapture()
{
    m_dragging = 0;
    if (m_view != nullptr && m_view->m_window != nullptr) m_view->m_window->ReleaseSpriteCapture(m_view);
}

int32_t CFreeCropTool::Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip)
{
    if (!CTool::Init(id, toolbarImage, tooltip)) return 0;
    m_images.Clear();
    // The tool id is added to the panel id, so tools with different ids get different panels: id 7
    // gives 30007.
    if (!m_panel.Create(nullptr, nullptr, 30000 + id, 0, 0, 100, 40, 5)) return 0;
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"ok.png")), m_images, kOkWidth) || m_images.Count() < 1) return 0;
    if (!m_panel.AddItem(kFreeCropDemoButton, kPanelPushButton, GetLocalString(u"demonstration"), nullptr, nullptr, 0, 5,
                         100, 35))
        return 0;
    // Set as the last step, so a failed Init does not offer a half-built panel.
    m_optionPanel = &m_panel;
    return 1;
}

// Returns 0 to refuse the tool: without a document of some size, with more than one layer, or when
// the user answers 7 to the warning about an existing selection or masks. Otherwise it starts with
// no frame.
int32_t CFreeCropTool::Activate()
{
    CBVDoc* doc = Document();
    if (doc == nullptr || m_view == nullptr || doc->m_width <= 0 || doc->m_height <= 0) return 0;
    if (doc->LayerCount() > 1) {
        Ask(u"freecropnolayer", 0, kMessageBoxOk);
        return 0;
    }
    // A refusal here leaves the page with no tool (the switch goes on with none).
    if ((doc->m_selection.HasPixels() || !doc->m_masks.empty()) &&
        Ask(u"freecropwarning", 2, kMessageBoxYesNo) == 7)
        return 0;
    m_view->ZoomToFit();
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        m_framePresent = 0;
        // An all-zero rectangle contains no point under the half-open test in HitTest, so the
        // button cannot be hit before Draw has placed it.
        std::fill(std::begin(m_okRect), std::end(m_okRect), 0);
    }
    // The -1 values stand for no rectangle. They can equal only a drag without area, which
    // SetRectFrame refuses anyway, so a first real drag gets through the comparison in DragCorner.
    std::fill(std::begin(m_newRect), std::end(m_newRect), -1);
    m_hotRegion = kFreeCropNone;
    m_pressed = 0;
    MarkOverlay();
    return 1;
}

void CFreeCropTool::Deactivate()
{
    // A frame still present here has been neither applied nor dropped, hence the question.
    // ApplyAndLeave removes the frame before it switches the tool off, so the user is not asked
    // after a crop.
    if (m_framePresent && Ask(u"Cropwarning", 1, kMessageBoxYesNo) == 6) Apply();
    RemoveFrame();
}

void CFreeCropTool::RemoveFrame()
{
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        m_framePresent = 0;
    }
    std::fill(std::begin(m_newRect), std::end(m_newRect), -1);
    MarkOverlay();
}

void CFreeCropTool::OnPanelMessage(const SpriteMessage* message)
{
    if (message == nullptr || message->code != kSmPanelClicked || message->p1 != kFreeCropDemoButton) return;
    const char16_t* caption = GetLocalString(u"demonstration");
    const std::u16string path = GetSkinPath(u"freecropdemo.jpg");
    if (showDemo) {
        // The showDemo hook, when set, replaces the picture dialog.
        showDemo(path.c_str(), caption);
    } else {
        ShowPictureDemo(path.c_str(), caption);
    }
}

// --- Frame ------------------------------------------------------------------

void CFreeCropTool::SetRectFrame(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const CBVDoc* doc = Document();
    // A rectangle without width or height is ignored, so a click without a drag creates no frame
    // and an existing one stays.
    if (doc == nullptr || left == right || top == bottom) return;
    // Trims the rectangle to valid pixel indexes: in a picture 100 wide, -20 to 150 becomes 0 to
    // 99.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, doc->m_width - 1);
    bottom = std::min(bottom, doc->m_height - 1);
    // Wholly beside the picture: nothing of it is left to frame.
    if (right < left || bottom < top) return;
    m_newRect[0] = left;
    m_newRect[1] = top;
    m_newRect[2] = right;
    m_newRect[3] = bottom;
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        m_corners[kFreeCropTopLeft] = {left, top};
        m_corners[kFreeCropTopRight] = {right, top};
        m_corners[kFreeCropBottomLeft] = {left, bottom};
        m_corners[kFreeCropBottomRight] = {right, bottom};
        m_framePresent = 1;
    }
    MarkOverlay();
}

// Keeps the left corners at least g left of the right ones and the upper corners at least g above
// the lower ones. The corners are fitted in turn, so an earlier one gives way to a later one. With
// the left corners at 80, the right ones at 100 and g at 10, dragging the bottom right to 50
// pushes both left corners to 40, while the top left dragged to 150 is itself held at 90.
void CFreeCropTool::ConstrainCorners()
{
    const CBVDoc* doc = Document();
    if (doc == nullptr) return;
    constexpr int32_t g = kFreeCropMinGap;
    std::lock_guard<std::mutex> guard(m_shapeLock);
    CropPoint& tl = m_corners[kFreeCropTopLeft];
    CropPoint& tr = m_corners[kFreeCropTopRight];
    CropPoint& bl = m_corners[kFreeCropBottomLeft];
    CropPoint& br = m_corners[kFreeCropBottomRight];
    tl.x = std::min(tl.x, tr.x - g);
    tl.x = std::min(tl.x, br.x - g);
    tl.y = std::min(tl.y, bl.y - g);
    tl.y = std::min(tl.y, br.y - g);
    tr.x = std::max(tr.x, bl.x + g);
    tr.x = std::max(tr.x, tl.x + g);
    tr.y = std::min(tr.y, bl.y - g);
    tr.y = std::min(tr.y, br.y - g);
    bl.x = std::min(bl.x, tr.x - g);
    bl.x = std::min(bl.x, br.x - g);
    bl.y = std::max(bl.y, tl.y + g);
    bl.y = std::max(bl.y, tr.y + g);
    br.x = std::max(br.x, tl.x + g);
    br.x = std::max(br.x, bl.x + g);
    br.y = std::max(br.y, tl.y + g);
    br.y = std::max(br.y, tr.y + g);
    // The upper limit is raised to 1 for a picture one or two pixels wide or high, because
    // std::clamp needs its lower bound not to exceed its upper one.
    const int32_t maxX = std::max(1, doc->m_width - 1), maxY = std::max(1, doc->m_height - 1);
    for (CropPoint& c : m_corners) {
        c.x = std::clamp(c.x, 1, maxX);
        c.y = std::clamp(c.y, 1, maxY);
    }
    MarkOverlay();
}

void CFreeCropTool::DragCorner(CropPoint p)
{
    if (m_newRect[0] > m_newRect[2]) std::swap(m_newRect[0], m_newRect[2]);
    if (m_newRect[1] > m_newRect[3]) std::swap(m_newRect[1], m_newRect[3]);
    if (m_hotRegion >= kFreeCropTopLeft && m_hotRegion <= kFreeCropBottomRight) {
        {
            std::lock_guard<std::mutex> guard(m_shapeLock);
            // The region number doubles as the corner index, which the range test above makes
            // valid. The inner block ends before ConstrainCorners is called, since that takes the
            // same non-recursive mutex and would deadlock.
            m_corners[m_hotRegion] = p;
        }
        ConstrainCorners();
    } else if (m_hotRegion == kFreeCropNewFrame) {
        const int32_t r[4] = {std::min(m_pressPoint.x, p.x), std::min(m_pressPoint.y, p.y), std::max(m_pressPoint.x, p.x),
                              std::max(m_pressPoint.y, p.y)};
        // An unchanged rectangle is not set again, which saves a redraw of the overlay.
        if (!std::equal(r, r + 4, m_newRect)) SetRectFrame(r[0], r[1], r[2], r[3]);
    }
}

// Without a frame any point starts a new one. With a frame the corners are tried before the OK
// button, so a corner lying over the button can still be dragged.
int32_t CFreeCropTool::HitTest(int32_t x, int32_t y)
{
    using platform::CursorKind;
    if (!m_framePresent) {
        m_hotRegion = kFreeCropNewFrame;
        SetCursorKind(static_cast<int32_t>(CursorKind::Cross));
        return m_hotRegion;
    }
    const double zoom = m_view != nullptr && m_view->Zoom() > 0 ? m_view->Zoom() : 1.0;
    // The reach is 6 view pixels turned into document pixels, but at least 3: zoom 0.25 gives 24,
    // and zoom 4 gives 1.5, raised to 3. The cap keeps the conversion to int32_t in range at a
    // tiny zoom.
    const int32_t r = std::max(3, static_cast<int32_t>(std::min(6.0 / zoom, 1e9)));
    const SpritePoint d = ToolViewToImage(*this, x, y);
    int32_t region = kFreeCropNone;
    for (int32_t i = 0; i < 4 && region == kFreeCropNone; ++i) {
        // Subtracting in 64 bits avoids overflow when the point and the corner lie far apart.
        if (std::abs(int64_t{d.x} - m_corners[i].x) < r && std::abs(int64_t{d.y} - m_corners[i].y) < r) region = i;
    }
    if (region == kFreeCropNone) {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        // The button is tested with the raw x and y, because Draw stores its rectangle in view
        // coordinates, unlike the corners.
        if (x >= m_okRect[0] && x < m_okRect[2] && y >= m_okRect[1] && y < m_okRect[3]) region = kFreeCropOkButton;
    }
    m_hotRegion = region;
    const CursorKind kind = region == kFreeCropOkButton ? CursorKind::Hand
                            : region == kFreeCropNone   ? CursorKind::Arrow
                                                        : CursorKind::SizeAll;
    SetCursorKind(static_cast<int32_t>(kind));
    return region;
}

// --- Pointer ----------------------------------------------------------------

void CFreeCropTool::ApplyAndLeave()
{
    // Apply reads the frame, so it comes first. Dropping the frame next keeps Deactivate from
    // asking about it when the tool is switched off below.
    Apply();
    RemoveFrame();
    if (m_view == nullptr) return;
    if (m_view->m_page != nullptr) {
        m_view->m_page->SetActiveTool(nullptr);
    } else if (m_view->CurrentTool() == this) {
        m_view->SetTool(nullptr);
    }
}

int32_t CFreeCropTool::OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t)
{
    if (button != 1) return 0;
    // A press where the pointer already rested acts on what lies under it.
    if (!m_pressed) HitTest(x, y);
    if (m_hotRegion == kFreeCropOkButton) {
        ApplyAndLeave();
        return 1;
    }
    // A repeated press during a drag, or one that hits nothing, is consumed without starting
    // anything; OnButtonUp decides whether the latter removes the frame.
    if (m_pressed || m_hotRegion == kFreeCropNone) return 1;
    CaptureMouse();
    m_pressed = 1;
    if (m_hotRegion == kFreeCropNewFrame) {
        const SpritePoint d = ToolViewToImage(*this, x, y);
        // Kept in document coordinates as the fixed corner of the new frame; DragCorner and
        // OnButtonUp span the rectangle from here to the pointer.
        m_pressPoint = {d.x, d.y};
    }
    return 1;
}

int32_t CFreeCropTool::OnMouseMove(int32_t, int32_t, int32_t, int32_t x, int32_t y)
{
    // HitTest runs only while nothing is pressed, so a drag keeps the region it began with even
    // when it passes over another corner or the button.
    if (!m_pressed) {
        HitTest(x, y);
        return 1;
    }
    const SpritePoint d = ToolViewToImage(*this, x, y);
    DragCorner({d.x, d.y});
    return 1;
}

int32_t CFreeCropTool::OnButtonUp(int32_t button, int32_t x, int32_t y, uint32_t)
{
    if (button != 1) return 0;
    if (m_pressed) {
        if (m_hotRegion == kFreeCropNewFrame) {
            const SpritePoint d = ToolViewToImage(*this, x, y);
            // Sets the frame once more from the release point, which may differ from the last
            // move. The minimum and maximum allow dragging in any direction.
            SetRectFrame(std::min(m_pressPoint.x, d.x), std::min(m_pressPoint.y, d.y), std::max(m_pressPoint.x, d.x),
                         std::max(m_pressPoint.y, d.y));
        }
        m_hotRegion = kFreeCropNone;
        m_pressed = 0;
        ReleaseCapture();
        MarkOverlay();
    } else if (m_hotRegion == kFreeCropNone && m_framePresent) {
        // A click beside the frame removes it. Inside it a click does
        // nothing, so that the double click there, whose first click comes
        // first, still finds the frame to apply.
        const SpritePoint d = ToolViewToImage(*this, x, y);
        if (!PointInCropFrame(m_corners, d.x, d.y)) RemoveFrame();
    }
    return 1;
}

// Ends a drag by clearing its state only; the corners stay where the drag left them.
void CFreeCropTool::Cancel()
{
    if (!m_pressed) return;
    m_hotRegion = kFreeCropNone;
    m_pressed = 0;
    m_dragging = 0;
}

int32_t CFreeCropTool::OnDoubleClick(int32_t, int32_t, int32_t, uint32_t)
{
    if (!m_framePresent) return 0;
    if (m_pressed) {
        // The second press of the double click started a drag; end it first.
        m_pressed = 0;
        ReleaseCapture();
    }
    ApplyAndLeave();
    return 1;
}

// --- Apply ------------------------------------------------------------------

int32_t CFreeCropTool::Apply()
{
    CBVDoc* doc = Document();
    if (doc == nullptr || !m_framePresent) return 0;
    CRenderWindow* window = m_view != nullptr ? m_view->m_window : nullptr;
    return CommitDocumentCrop(*doc, window, History(), u"hisfreecrop", [this](CBVDoc& target) {
        const CropPoint* c = m_corners;
        // CropQuad is filled by position: top left, top right, bottom left, bottom right, x before
        // y. This is not the order around the outline, so swapping the lower pair would twist the
        // crop.
        const CropQuad quad{c[kFreeCropTopLeft].x,    c[kFreeCropTopLeft].y,    c[kFreeCropTopRight].x,
                            c[kFreeCropTopRight].y,   c[kFreeCropBottomLeft].x, c[kFreeCropBottomLeft].y,
                            c[kFreeCropBottomRight].x, c[kFreeCropBottomRight].y};
        QuadPatch patch{};
        return PerspectiveCropDocument(quad, patch, target);
    });
}

// --- Drawing ----------------------------------------------------------------

void CFreeCropTool::Draw(ImageBGRA8& canvas, uint32_t)
{
    if (!canvas.HasPixels()) return;
    std::fill(canvas.Pixels(), canvas.Pixels() + canvas.pixelCount, Pixel8{0, 0, 0, 0});
    CropPoint corners[4];
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        // Cleared before the early return, so a frame that is gone leaves no clickable button
        // behind. The corners are then copied, and the drawing runs without holding the lock.
        std::fill(std::begin(m_okRect), std::end(m_okRect), 0);
        if (!m_framePresent || m_view == nullptr) return;
        std::copy(m_corners, m_corners + 4, corners);
    }
    CropPoint v[4];
    for (int i = 0; i < 4; ++i) {
        const SpritePoint p = ToolImageToView(*this, corners[i].x, corners[i].y);
        v[i] = {p.x, p.y};
    }
    DrawKit& kit = GetUIResources().kit;
    // The pen starts at the top left and the loop names the corners around the outline, ending
    // where it began. Following the array order instead would draw crossing lines.
    kit.penX = v[kFreeCropTopLeft].x;
    kit.penY = v[kFreeCropTopLeft].y;
    for (int i : {kFreeCropTopRight, kFreeCropBottomRight, kFreeCropBottomLeft, kFreeCropTopLeft}) {
        DrawLineTo(kit, canvas, kFrameColour, 10, false, 255, v[i].x, v[i].y);
    }
    const ImageList& icons = kit.controlIcons;
    if (icons.Count() > ControlIcon::kCornerHandle) {
        for (const CropPoint& p : v) AlphaBlendImage(canvas, icons[ControlIcon::kCornerHandle], p.x - 5, p.y - 5, true, 256);
    }
    // The button goes to the mean of the corners: x values of 10, 110, 10 and 110 sum to 240 and
    // give 60. The 64-bit sums cannot overflow with four 32-bit coordinates.
    int64_t sx = 0, sy = 0;
    for (const CropPoint& c : corners) {
        sx += c.x;
        sy += c.y;
    }
    const SpritePoint ok = ToolImageToView(*this, static_cast<int32_t>(sx / 4), static_cast<int32_t>(sy / 4));
    if (m_images.Count() > 0) AlphaBlendImage(canvas, m_images[0], ok.x, ok.y, true, 256);
    std::lock_guard<std::mutex> guard(m_shapeLock);
    // Records the square just drawn, with kOkWidth as its height too, so that HitTest matches what
    // is on screen.
    m_okRect[0] = ok.x;
    m_okRect[1] = ok.y;
    m_okRect[2] = ok.x + kOkWidth;
    m_okRect[3] = ok.y + kOkWidth;
}
