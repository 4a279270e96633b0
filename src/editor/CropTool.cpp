/*
 * Keeps a crop frame as rounded corners plus an unrotated rectangle, an angle and a centre.
 * Outside free mode the shape changes through SetCropFrame, which can refuse a frame that leaves
 * the picture. A press records the starting state, moves look for the nearest position DragHandle
 * accepts, and a release ends the drag; the OK button, a double click or a Yes on leaving the tool
 * runs Apply. HitTest picks the hot region that decides what a drag does, so it is not called
 * while the button is held. DrawFrame copies the shape under m_shapeLock.
 */
#include "editor/CropTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/BVDoc.h"
#include "core/DocGeometry.h"
#include "core/HistoryStore.h"
#include "core/StringEllipsis.h"
#include "editor/CropCommit.h"
#include "editor/EditPage.h"
#include "editor/EditView.h"
#include "editor/LockRatioDlg.h"
#include "platform/WindowEvents.h"
#include "ui/DrawPrimitives.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kFrameColour = 0xE6E6E6;

double NormaliseAngle(double a)
{
    // A NaN or infinite angle becomes 0. The remainder lies between -pi and pi with both ends
    // included, so the lower end is moved to +pi and each direction has one value; 3.5 becomes
    // about -2.78.
    if (!std::isfinite(a)) return 0.0;
    a = std::remainder(a, 2 * kPi);
    return a <= -kPi ? a + 2 * kPi : a;
}

int32_t RegionCursor(int32_t region, int32_t dx, int32_t dy)
{
    using platform::CursorKind;
    CursorKind kind = CursorKind::Arrow;
    if (region >= kCropTopLeft && region <= kCropLeftEdge) {
        // The cursor follows the direction from the centre rather than the handle's number, so it
        // also fits a turned frame. A side more than 8 times the other counts as straight: (90,
        // 10) gives the horizontal arrow, while (40, 30) has equal signs and, with y down, gives
        // the NW-SE one.
        const int64_t ax = std::abs(int64_t{dx}), ay = std::abs(int64_t{dy});
        if (ax > 8 * ay) {
            kind = CursorKind::SizeWE;
        } else if (ay > 8 * ax) {
            kind = CursorKind::SizeNS;
        } else if (int64_t{dx} * dy > 0) {
            kind = CursorKind::SizeNWSE;
        } else {
            kind = CursorKind::SizeNESW;
        }
    } else if (region == kCropInside) {
        kind = CursorKind::SizeAll;
    } else if (region == kCropOkButton) {
        kind = CursorKind::Hand;
    } else if (region == kCropOutside || region == kCropNewFrame) {
        kind = CursorKind::Cross;
    }
    return static_cast<int32_t>(kind);
}

}  // namespace

CCropTool::CCropTool() = default;

CBVDoc* CCropTool::Document() const { return m_view != nullptr ? m_view->Document() : nullptr; }

HistoryStore* CCropTool::History() const
{
    // The store is a member of the page, so this pointer is borrowed and must not outlive the
    // page.
    return m_view != nullptr && m_view->m_page != nullptr ? &m_view->m_page->m_history : nullptr;
}

int32_t CCropTool::DocWidth() const
{
    const CBVDoc* doc = Document();
    return doc != nullptr ? doc->m_width : 0;
}

int32_t CCropTool::DocHeight() const
{
    const CBVDoc* doc = Document();
    return doc != nullptr ? doc->m_height : 0;
}

bool CCropTool::DocumentHasOneLayer() const
{
    const CBVDoc* doc = Document();
    return doc != nullptr && doc->LayerCount() == 1;
}

void CCropTool::MarkOverlay()
{
    if (m_view != nullptr) m_view->m_overlay.MarkDirty();
}

bool CCropTool::ShiftIsDown() const
{
    // A shiftDown callback, when set, replaces the window's key state entirely.
    if (shiftDown) return shiftDown();
    return m_view != nullptr && m_view->m_window != nullptr &&
           (m_view->m_window->KeyStateHeld() & platform::MK_SHIFT) != 0;
}

void CCropTool::SetCursorKind(int32_t kind)
{
    if (m_view != nullptr && m_view->m_window != nullptr) m_view->m_window->Platform().SetCursor(kind);
}

int32_t CCropTool::Ask(const char16_t* key, int32_t icon, int32_t buttons)
{
    const char16_t* text = GetLocalString(key);
    // A key without a text is shown as it stands. A messageBox callback, when set, answers in
    // place of the real box.
    const std::u16string_view shown = text != nullptr ? text : key;
    return messageBox ? messageBox(shown, icon, buttons) : ShowMessageBox(shown, icon, buttons);
}

void CCropTool::DeselectSelf()
{
    if (m_view == nullptr) return;
    // With a page, the page drops the tool; without one, the tool deactivates itself and is then
    // taken off the view. Callers clear m_framePresent first, because Deactivate asks about a
    // frame that is still present and could apply the crop a second time.
    if (m_view->m_page != nullptr) {
        m_view->m_page->SetActiveTool(nullptr);
    } else if (m_view->CurrentTool() == this) {
        Deactivate();
        m_view->SetTool(nullptr);
    }
}

int32_t CCropTool::Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip)
{
    if (!CTool::Init(id, toolbarImage, tooltip)) return 0;
    m_images.Clear();
    if (!m_panel.Create(nullptr, nullptr, 30000 + id, 0, 0, 100, 40, 5)) return 0;
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"lock.png")), m_images, kCropLockFrameWidth) ||
        m_images.Count() < 2)
        return 0;
    // The lock frames come first in the list, 0 for locked and 1 for free, so the count before
    // ok.png is loaded is the index of the first OK frame. A count that has not grown afterwards
    // means no OK frame was added.
    m_okFrame = m_images.Count();
    if (!LoadImageFrameList(m_images, std::u16string_view(GetSkinPath(u"ok.png")), kOkFrameWidth) ||
        m_images.Count() <= m_okFrame)
        return 0;
    const char16_t* caption = GetLocalString(u"cropProp");
    if (!m_panel.AddItem(kCropRatioButton, kPanelPushButton, caption, nullptr, &m_images[1], 0, 5, 100, 35)) return 0;
    m_optionPanel = &m_panel;
    return 1;
}

int32_t CCropTool::Activate()
{
    const int32_t w = DocWidth(), h = DocHeight();
    // Past this check both sizes are positive, so the ratio below has no zero divisor.
    if (m_view == nullptr || w <= 0 || h <= 0) return 0;
    m_view->ZoomToFit();
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        m_framePresent = 0;
        // An empty rectangle contains no point, so a new frame cannot be confirmed through the old
        // button position before it has been drawn.
        m_okRect[0] = m_okRect[1] = m_okRect[2] = m_okRect[3] = 0;
    }
    m_lock = 0;
    m_pressed = 0;
    m_angle = 0.0;
    m_shiftHeld = 0;
    m_hotRegion = kCropNoRegion;
    m_ratioWidth = w;
    m_ratioHeight = h;
    m_ratio = static_cast<double>(w) / h;
    m_centre = {w / 2, h / 2};
    // -1 is no handle's number, so the first drag of a handle starts its search at the pointer's
    // previous position, not at a point left from an earlier use.
    m_lastSearchHandle = -1;
    if (m_images.Count() >= 2) m_panel.SetItemImage(kCropRatioButton, &m_images[1]);
    MarkOverlay();
    return 1;
}

void CCropTool::Deactivate()
{
    // The question and the crop come before m_shapeLock is taken, since holding it while the box
    // is open would stall DrawFrame. Only answer 6 crops; any other drops the frame.
    if (m_framePresent && Ask(u"Cropwarning", 1, kMessageBoxYesNo) == 6) Apply();
    std::lock_guard<std::mutex> guard(m_shapeLock);
    m_framePresent = 0;
}

void CCropTool::OnPanelMessage(const SpriteMessage* message)
{
    if (message == nullptr || message->code != kSmPanelClicked || message->p1 != kCropRatioButton) return;
    // Without a lock the dialog starts from the document's size, not from the ratio entered last.
    // It edits copies, so an answer other than 1 leaves the ratio as it was.
    int32_t lock = m_lock;
    int32_t w = m_lock ? m_ratioWidth : DocWidth();
    int32_t h = m_lock ? m_ratioHeight : DocHeight();
    int32_t answer = 0;
    if (ratioDialog) {
        answer = ratioDialog(lock, w, h);
    } else {
        CLockRatioDlg dialog;
        dialog.m_lock = lock;
        dialog.m_ratioWidth = w;
        dialog.m_ratioHeight = h;
        if (dialog.CreateFromTemplate(kLockRatioLayout)) answer = dialog.DoModal();
        lock = dialog.m_lock;
        w = dialog.m_ratioWidth;
        h = dialog.m_ratioHeight;
    }
    if (answer == 1) SetRatio(lock, w, h);
}

void CCropTool::SetRatio(int32_t lock, int32_t width, int32_t height)
{
    // A size that is not positive is ignored as a whole, the lock flag included, which keeps
    // m_ratio positive and finite.
    if (width <= 0 || height <= 0) return;
    m_lock = lock != 0 ? 1 : 0;
    m_ratioWidth = width;
    m_ratioHeight = height;
    m_ratio = static_cast<double>(width) / height;
    if (m_lock) {
        if (m_images.Count() >= 2) m_panel.SetItemImage(kCropRatioButton, &m_images[0]);
        // Locking reshapes a present frame at once, with the top-left corner as the fixed one. If
        // the new shape is refused, the ratio still applies from the next drag on.
        if (m_framePresent) SetCropFrame(0, 0, m_corners[kCropTopLeft], m_corners[kCropBottomRight], m_angle);
    } else {
        MarkOverlay();
        if (m_images.Count() >= 2) m_panel.SetItemImage(kCropRatioButton, &m_images[1]);
    }
    m_panel.MarkDirty();
}

// --- Frame ------------------------------------------------------------------

int32_t CCropTool::SetCropFrame(int32_t useStored, int32_t edge, CropPoint p1, CropPoint p2, double angle)
{
    // p1 is the fixed corner and p2 the moving one. Both are turned back by the current angle so
    // that the frame can be handled as an upright rectangle, and its four corners are then turned
    // forward about the same centre. The angle argument counts only with useStored; otherwise
    // m_angle replaces it.
    const double cx = m_centre.x, cy = m_centre.y;
    double rect[4]{};
    if (!useStored) {
        angle = m_angle;
        double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
        TurnPoint(x1, y1, -angle, cx, cy);
        TurnPoint(x2, y2, -angle, cx, cy);
        // The points may have crossed, so these flags remember on which side p1 lies; the ratio
        // step then moves the opposite side.
        const bool xSwapped = x1 > x2, ySwapped = y1 > y2;
        double left = std::min(x1, x2), right = std::max(x1, x2);
        double top = std::min(y1, y2), bottom = std::max(y1, y2);
        if ((m_lock || m_shiftHeld) && m_ratio > 0.0) {
            const double w = right - left, h = bottom - top, r = m_ratio;
            // d is c times the ratio, so comparing them asks whether the ratio is above or below
            // 1. With edge 0 and a ratio of 2, w 100 and h 80 give c 30 and d 60: the width leads
            // and the height becomes 50.
            const double c = std::fabs(h - w / r), d = std::fabs(w - r * h);
            if ((c > d && edge == 0) || (d > c && edge == 1)) {
                if (xSwapped) {
                    left = right - r * h;
                } else {
                    right = left + r * h;
                }
            } else if (ySwapped) {
                top = bottom - w / r;
            } else {
                bottom = top + w / r;
            }
        }
        rect[0] = left;
        rect[1] = top;
        rect[2] = right;
        rect[3] = bottom;
    } else {
        // A turn starts again from the unrotated rectangle and never writes it back, so rounding
        // does not build up over a long rotation.
        std::copy(std::begin(m_unrotated), std::end(m_unrotated), rect);
    }

    const double xs[4] = {rect[0], rect[2], rect[0], rect[2]};
    const double ys[4] = {rect[1], rect[1], rect[3], rect[3]};
    CropPoint corners[4];
    const int32_t w = DocWidth(), h = DocHeight();
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        TurnPoint(x, y, angle, cx, cy);
        corners[i] = {RoundHalfUp(x), RoundHalfUp(y)};
        if (!m_clampToImage) continue;
        // While a new frame is drawn, a corner outside is pulled to the border. Any other drag is
        // refused whole, because pulling in one corner would distort a turned frame. Nothing has
        // been stored yet, so a refusal leaves the old frame intact.
        if (m_hotRegion == kCropNewFrame) {
            corners[i].x = std::clamp(corners[i].x, 0, std::max(0, w - 1));
            corners[i].y = std::clamp(corners[i].y, 0, std::max(0, h - 1));
        } else if (corners[i].x < 0 || corners[i].x >= w || corners[i].y < 0 || corners[i].y >= h) {
            return 0;
        }
    }
    if (!useStored) std::copy(rect, rect + 4, m_unrotated);
    {
        // Corners, midpoints and centre change under one lock, so DrawFrame gets a matching set.
        // Sums are taken in 64 bits because two large coordinates can overflow 32.
        std::lock_guard<std::mutex> guard(m_shapeLock);
        std::copy(corners, corners + 4, m_corners);
        auto mid = [](CropPoint a, CropPoint b) {
            return CropPoint{static_cast<int32_t>((int64_t{a.x} + b.x) / 2), static_cast<int32_t>((int64_t{a.y} + b.y) / 2)};
        };
        m_midpoints[0] = mid(corners[kCropTopLeft], corners[kCropTopRight]);
        m_midpoints[1] = mid(corners[kCropTopRight], corners[kCropBottomRight]);
        m_midpoints[2] = mid(corners[kCropBottomLeft], corners[kCropBottomRight]);
        m_midpoints[3] = mid(corners[kCropTopLeft], corners[kCropBottomLeft]);
        // The centre moves only with a new rectangle. A turn keeps its pivot, as the truncated
        // average of rounded corners could make the frame wander: x values 0, 9, 0, 9 give 4, not
        // 4.5.
        if (!useStored) {
            int64_t sx = 0, sy = 0;
            for (const CropPoint& c : corners) {
                sx += c.x;
                sy += c.y;
            }
            m_centre = {static_cast<int32_t>(sx / 4), static_cast<int32_t>(sy / 4)};
        }
    }
    MarkOverlay();
    return 1;
}

int32_t CCropTool::HitTest(int32_t x, int32_t y)
{
    if (!m_framePresent) {
        m_hotRegion = kCropNewFrame;
        SetCursorKind(RegionCursor(kCropNewFrame, 0, 0));
        return m_hotRegion;
    }
    const double zoom = m_view != nullptr && m_view->Zoom() > 0 ? m_view->Zoom() : 1.0;
    // The reach is 6 screen pixels expressed in document pixels, but at least 3: zoom 0.5 gives
    // 12, and zoom 4 gives 1, raised to 3. The upper limit keeps a tiny zoom from overflowing the
    // conversion.
    const int32_t r = std::max(3, static_cast<int32_t>(std::min(6.0 / zoom, 1e9)));
    const CropPoint p = [&] {
        const SpritePoint d = ToolViewToImage(*this, x, y);
        return CropPoint{d.x, d.y};
    }();
    int32_t region = kCropNoRegion;
    // The order settles overlaps: a handle wins over the OK button and the button over the inside,
    // so a small frame can still be resized. Free mode has no edge handles, so it stops after the
    // corners.
    for (int32_t i = 0; i < 8 && region == kCropNoRegion; ++i) {
        if (i >= 4 && m_freeMode) break;
        const CropPoint handle = i < 4 ? m_corners[i] : m_midpoints[i - 4];
        if (std::abs(int64_t{p.x} - handle.x) < r && std::abs(int64_t{p.y} - handle.y) < r) region = i;
    }
    if (region == kCropNoRegion) {
        int32_t ok[4];
        {
            std::lock_guard<std::mutex> guard(m_shapeLock);
            std::copy(m_okRect, m_okRect + 4, ok);
        }
        // The button's rectangle is in view coordinates and is tested with x and y, while the
        // frame is tested with the document point p.
        if (x >= ok[0] && x < ok[2] && y >= ok[1] && y < ok[3]) {
            region = kCropOkButton;
        } else if (PointInCropFrame(m_corners, p.x, p.y)) {
            region = kCropInside;
        } else if (DocumentHasOneLayer() || m_rotationAnywhere) {
            // Rotation is offered for a single-layer document or where m_rotationAnywhere is set.
            // Elsewhere no region is found.
            region = kCropOutside;
        }
    }
    m_hotRegion = region;
    SetCursorKind(RegionCursor(region, p.x - m_centre.x, p.y - m_centre.y));
    return region;
}

int32_t CCropTool::DragHandle(CropPoint p)
{
    m_shiftHeld = ShiftIsDown() ? 1 : 0;
    if (m_freeMode) return DragFree(p);
    const CropPoint* c = m_corners;
    // A corner drag passes the opposite corner as the fixed one.
    switch (m_hotRegion) {
    case kCropTopLeft:
        return SetCropFrame(0, 0, c[kCropBottomRight], p, m_angle);
    case kCropTopRight:
        return SetCropFrame(0, 0, c[kCropBottomLeft], p, m_angle);
    case kCropBottomLeft:
        return SetCropFrame(0, 0, c[kCropTopRight], p, m_angle);
    case kCropBottomRight:
        return SetCropFrame(0, 0, c[kCropTopLeft], p, m_angle);
    case kCropTopEdge:
        // An edge drag becomes a corner drag: the pointer is projected onto an adjoining side, so
        // the other dimension stays. For an upright frame from (10, 10) to (50, 40), a pointer at
        // (30, 5) projects to (10, 5) and only the top moves. Edge 1 marks the two edges that move
        // along the frame's height.
        return SetCropFrame(0, 1, c[kCropBottomRight], ProjectPointOnLine(p, c[kCropBottomLeft], c[kCropTopLeft]), m_angle);
    case kCropRightEdge:
        return SetCropFrame(0, 0, c[kCropTopLeft], ProjectPointOnLine(p, c[kCropBottomLeft], c[kCropBottomRight]), m_angle);
    case kCropBottomEdge:
        return SetCropFrame(0, 1, c[kCropTopLeft], ProjectPointOnLine(p, c[kCropTopRight], c[kCropBottomRight]), m_angle);
    case kCropLeftEdge:
        return SetCropFrame(0, 0, c[kCropBottomRight], ProjectPointOnLine(p, c[kCropTopRight], c[kCropTopLeft]), m_angle);
    case kCropInside: {
        // The move is measured from the press, not from the last event, so refused positions leave
        // no lasting offset between pointer and frame. The limit to half the range keeps far
        // pointers from overflowing 32 bits.
        const int64_t dx = int64_t{p.x} - m_pressPoint.x, dy = int64_t{p.y} - m_pressPoint.y;
        auto shifted = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
        return SetCropFrame(0, 0, {shifted(m_pressRect[0] + dx), shifted(m_pressRect[1] + dy)},
                            {shifted(m_pressRect[2] + dx), shifted(m_pressRect[3] + dy)}, m_angle);
    }
    case kCropOutside: {
        // No angle exists at the centre itself: the frame stays as it is.
        if (p == m_centre || m_pressPoint == m_centre) return 0;
        // The pointer's turn about the centre since the press is added to the angle at the press:
        // pressed at 10 degrees with the frame at 5, a pointer now at 40 gives 35. The result is
        // normalised because atan2 jumps where its range ends.
        const double a = NormaliseAngle(AngleAroundCentre(p, m_centre, 0.0) + m_pressAngle -
                                        AngleAroundCentre(m_pressPoint, m_centre, 0.0));
        if (!SetCropFrame(1, 0, {}, {}, a)) return 0;
        // Stored only after the frame was accepted, so a refused turn leaves angle and corners in
        // step.
        m_angle = a;
        return 1;
    }
    default:
        return 0;
    }
}

void CCropTool::SearchNearest(CropPoint previous, CropPoint c)
{
    // Tries positions between a starting point and the pointer, nearest to the pointer first, so
    // that a fast move carries the frame up to the border instead of stopping short. The search
    // resumes from the last accepted point of the same handle, since the pointer itself may have
    // gone on to where nothing is allowed.
    CropPoint start = m_lastSearchHandle == m_hotRegion ? m_lastSearchPoint : previous;
    if (m_clampToImage) {
        const int32_t w = std::max(1, DocWidth()), h = std::max(1, DocHeight());
        start = {std::clamp(start.x, 0, w - 1), std::clamp(start.y, 0, h - 1)};
        c = {std::clamp(c.x, 0, w - 1), std::clamp(c.y, 0, h - 1)};
    }
    CropPoint best = start;
    const int64_t x0 = std::min(start.x, c.x), x1 = std::max(start.x, c.x);
    const int64_t y0 = std::min(start.y, c.y), y1 = std::max(start.y, c.y);
    // Candidates ring by ring (|dx| + |dy| = d) around c, each ring in row
    // order: the first allowed point is the one the plain walk would keep.
    const int64_t maxD = std::min<int64_t>(std::max(c.x - x0, x1 - c.x) + std::max(c.y - y0, y1 - c.y), 999999);
    bool found = false;
    // Ring 0 is the pointer itself and the last ring reaches the farthest corner of the box. For a
    // start at (2, 5) and a pointer at (10, 5) that is ring 8. The cap of 999999 matches the walk
    // below, which accepts only scores under 1000000.
    for (int64_t d = 0; d <= maxD && !found; ++d) {
        for (int64_t y = std::max(y0, c.y - d); y <= std::min(y1, c.y + d) && !found; ++y) {
            const int64_t rest = d - std::abs(y - c.y);
            const int64_t xs[2] = {c.x - rest, c.x + rest};
            // At the top and bottom of a ring both candidates are the same point, so one try is
            // enough.
            for (int k = 0; k < (rest == 0 ? 1 : 2); ++k) {
                if (xs[k] < x0 || xs[k] > x1) continue;
                const CropPoint q{static_cast<int32_t>(xs[k]), static_cast<int32_t>(y)};
                if (DragHandle(q)) {
                    best = q;
                    m_lastSearchHandle = m_hotRegion;
                    m_lastSearchPoint = q;
                    found = true;
                    break;
                }
            }
        }
    }
    // The accepted try was the last one, so the frame already stands there;
    // trying it once more would drag a corner that crossed its partner a
    // second time, from the new corners.
    if (!found) DragHandle(best);
}

void CCropTool::SearchNearestByWalk(CropPoint previous, CropPoint c)
{
    CropPoint start = m_lastSearchHandle == m_hotRegion ? m_lastSearchPoint : previous;
    if (m_clampToImage) {
        const int32_t w = std::max(1, DocWidth()), h = std::max(1, DocHeight());
        start = {std::clamp(start.x, 0, w - 1), std::clamp(start.y, 0, h - 1)};
        c = {std::clamp(c.x, 0, w - 1), std::clamp(c.y, 0, h - 1)};
    }
    CropPoint best = start;
    int64_t bestScore = 1000000;
    // Tries every point of the box and keeps the accepted one nearest to the pointer; the strict
    // comparison lets the earlier of two equal points win. Each accepted try really changes the
    // frame, so later tries start from the changed corners.
    for (int32_t y = std::min(start.y, c.y); y <= std::max(start.y, c.y); ++y) {
        for (int32_t x = std::min(start.x, c.x); x <= std::max(start.x, c.x); ++x) {
            const CropPoint q{x, y};
            if (!DragHandle(q)) continue;
            const int64_t score = std::abs(int64_t{x} - c.x) + std::abs(int64_t{y} - c.y);
            if (score < bestScore) {
                bestScore = score;
                best = q;
                m_lastSearchHandle = m_hotRegion;
                m_lastSearchPoint = q;
            }
        }
    }
    // The last accepted try need not be the best one, so the best point is applied again.
    DragHandle(best);
}

// --- Pointer ----------------------------------------------------------------

int32_t CCropTool::OnButtonDown(int32_t button, int32_t x, int32_t y, uint32_t)
{
    if (button != 1) return 0;
    const SpritePoint d = ToolViewToImage(*this, x, y);
    // Moves and turns are measured from this point and angle, so they are recorded before the
    // press is interpreted.
    m_pressPoint = {d.x, d.y};
    m_pressAngle = m_angle;
    // The press becomes the fixed corner of a new frame. m_framePresent stays 0 until the release,
    // so an abandoned first drag leaves nothing behind.
    if (!m_framePresent) {
        CaptureMouse();
        m_hotRegion = kCropNewFrame;
        m_pressed = 1;
        return 1;
    }
    // A press where the pointer already rested (no move before it) acts on
    // what lies under it, as a hover would have found.
    HitTest(x, y);
    if (m_hotRegion == kCropOkButton) {
        Apply();
        {
            std::lock_guard<std::mutex> guard(m_shapeLock);
            m_framePresent = 0;
        }
        DeselectSelf();
        return 1;
    }
    // Two opposite corners are enough for a move, since SetCropFrame rebuilds the other two from
    // them and the angle.
    m_pressRect[0] = m_corners[kCropTopLeft].x;
    m_pressRect[1] = m_corners[kCropTopLeft].y;
    m_pressRect[2] = m_corners[kCropBottomRight].x;
    m_pressRect[3] = m_corners[kCropBottomRight].y;
    std::copy(m_corners, m_corners + 4, m_pressCorners);
    if (m_freeMode && m_hotRegion == kCropOutside) ResyncFree();
    CaptureMouse();
    m_pressed = 1;
    return 1;
}

int32_t CCropTool::OnMouseMove(int32_t, int32_t lastX, int32_t lastY, int32_t x, int32_t y)
{
    if (!m_pressed) {
        HitTest(x, y);
        return 1;
    }
    const SpritePoint d = ToolViewToImage(*this, x, y);
    // A new frame needs no search: its corners are pulled into the picture, not refused.
    if (m_hotRegion == kCropNewFrame) {
        m_shiftHeld = ShiftIsDown() ? 1 : 0;
        SetCropFrame(0, 0, m_pressPoint, {d.x, d.y}, m_angle);
        return 1;
    }
    const SpritePoint last = ToolViewToImage(*this, lastX, lastY);
    SearchNearest({last.x, last.y}, {d.x, d.y});
    OnFrameChanged();
    return 1;
}

int32_t CCropTool::OnButtonUp(int32_t button, int32_t x, int32_t y, uint32_t)
{
    if (button != 1 || !m_pressed) return 0;
    if (m_hotRegion == kCropNewFrame) {
        const SpritePoint d = ToolViewToImage(*this, x, y);
        // The release point is used once more because it may differ from the last move. Only now
        // does the frame count as present, which brings the handles and the OK button.
        if (SetCropFrame(0, 0, m_pressPoint, {d.x, d.y}, m_angle)) {
            std::lock_guard<std::mutex> guard(m_shapeLock);
            m_framePresent = 1;
        }
    }
    m_hotRegion = kCropNoRegion;
    m_pressed = 0;
    m_dragging = 0;
    if (m_view != nullptr && m_view->m_window != nullptr) m_view->m_window->ReleaseSpriteCapture(m_view);
    MarkOverlay();
    OnFrameChanged();
    return 1;
}

void CCropTool::Cancel()
{
    // Ends the drag without going back to the shape at the press: a present frame keeps its last
    // accepted position, and an unfinished new one disappears.
    if (!m_pressed) return;
    m_hotRegion = kCropNoRegion;
    m_pressed = 0;
    m_dragging = 0;
    MarkOverlay();
    OnFrameChanged();
}

int32_t CCropTool::OnDoubleClick(int32_t, int32_t, int32_t, uint32_t)
{
    // The position is not looked at, so a double click anywhere applies a present frame.
    if (!m_framePresent) return 0;
    if (m_pressed) {
        // The second press of the double click started a drag; end it first.
        m_pressed = 0;
        m_dragging = 0;
        if (m_view != nullptr && m_view->m_window != nullptr) m_view->m_window->ReleaseSpriteCapture(m_view);
    }
    Apply();
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        m_framePresent = 0;
    }
    DeselectSelf();
    return 1;
}

// --- Apply ------------------------------------------------------------------

int32_t CCropTool::Apply()
{
    CBVDoc* doc = Document();
    if (doc == nullptr) return 0;
    CRenderWindow* window = m_view != nullptr ? m_view->m_window : nullptr;
    return CommitDocumentCrop(*doc, window, History(), u"hisCrop", [this](CBVDoc& target) {
        const CropPoint* c = m_corners;
        // An upright frame is described by two corners, a turned one needs all four and the
        // perspective crop. Comparing with exactly 0 works because Activate stores that value
        // itself, not a computed one.
        if (m_angle == 0.0) {
            return CropDocument(target, c[kCropTopLeft].x, c[kCropTopLeft].y, c[kCropBottomRight].x,
                                c[kCropBottomRight].y);
        }
        const CropQuad quad{c[kCropTopLeft].x,    c[kCropTopLeft].y,    c[kCropTopRight].x,    c[kCropTopRight].y,
                            c[kCropBottomLeft].x, c[kCropBottomLeft].y, c[kCropBottomRight].x, c[kCropBottomRight].y};
        QuadPatch patch{};
        return PerspectiveCropDocument(quad, patch, target);
    });
}

// --- Drawing ----------------------------------------------------------------

void CCropTool::Draw(ImageBGRA8& canvas, uint32_t)
{
    // Clearing to transparent lets the picture show through inside the frame and removes the marks
    // of the previous drawing.
    if (canvas.HasPixels()) std::fill(canvas.Pixels(), canvas.Pixels() + canvas.pixelCount, Pixel8{0, 0, 0, 0});
    DrawFrame(canvas, m_veil != 0, m_grid != 0, !m_freeMode, m_okFrame);
}

void CCropTool::DrawFrame(ImageBGRA8& canvas, bool withVeil, bool withGrid, bool edgeHandles, int32_t okFrame)
{
    if (!canvas.HasPixels() || m_view == nullptr) return;
    CropPoint docCorners[4];
    CropPoint docMids[4];
    double rect[4]{};
    CropPoint centre;
    bool present;
    double angle;
    {
        // The shape is copied in one go and the lock released, so the slow drawing does not hold
        // up a drag. During the first drag the frame is not present yet, but the held button lets
        // its outline through.
        std::lock_guard<std::mutex> guard(m_shapeLock);
        present = m_framePresent != 0;
        if (!present && !m_pressed) return;
        std::copy(m_corners, m_corners + 4, docCorners);
        std::copy(m_midpoints, m_midpoints + 4, docMids);
        std::copy(m_unrotated, m_unrotated + 4, rect);
        centre = m_centre;
        angle = m_angle;
    }
    auto toView = [this](CropPoint p) {
        const SpritePoint v = ToolImageToView(*this, p.x, p.y);
        return CropPoint{v.x, v.y};
    };
    CropPoint v[4];
    for (int i = 0; i < 4; ++i) v[i] = toView(docCorners[i]);

    if (withVeil) {
        // Columns and rows are converted separately, not pixel by pixel: a canvas of 800 x 600
        // takes 1400 conversions instead of 480000. The veil overwrites pixels, so it must come
        // before the lines.
        std::vector<int32_t> docX(static_cast<size_t>(canvas.width));
        for (int32_t x = 0; x < canvas.width; ++x) docX[static_cast<size_t>(x)] = m_view->PictureToDocument(x, 0).x;
        for (int32_t y = 0; y < canvas.height; ++y) {
            const int32_t dy = m_view->PictureToDocument(0, y).y;
            Pixel8* row = canvas.Row(y);
            for (int32_t x = 0; x < canvas.width; ++x) {
                if (!PointInCropFrame(docCorners, docX[static_cast<size_t>(x)], dy)) row[x] = Pixel8{255, 255, 255, 0x40};
            }
        }
    }
    DrawKit& kit = GetUIResources().kit;
    auto line = [&](CropPoint a, CropPoint b, bool dashed, int32_t opacity) {
        kit.penX = a.x;
        kit.penY = a.y;
        DrawLineTo(kit, canvas, kFrameColour, 10, dashed, opacity, b.x, b.y);
    };
    kit.penX = v[kCropTopLeft].x;
    kit.penY = v[kCropTopLeft].y;
    // The pen is set once, and the loop relies on DrawLineTo leaving it at each line's end. The
    // corners are taken around the frame, because their storage order would draw diagonals.
    for (int i : {kCropTopRight, kCropBottomRight, kCropBottomLeft, kCropTopLeft}) {
        DrawLineTo(kit, canvas, kFrameColour, 10, false, 255, v[i].x, v[i].y);
    }
    if (!present) return;

    auto third = [](CropPoint nearP, CropPoint farP) {
        // Weighs the near point double, so 0 and 90 give 30; swapping the arguments gives the
        // other third.
        return CropPoint{static_cast<int32_t>((2 * int64_t{nearP.x} + farP.x) / 3),
                         static_cast<int32_t>((2 * int64_t{nearP.y} + farP.y) / 3)};
    };
    const CropPoint& tl = v[kCropTopLeft];
    const CropPoint& tr = v[kCropTopRight];
    const CropPoint& bl = v[kCropBottomLeft];
    const CropPoint& br = v[kCropBottomRight];
    if (withGrid) {
        line(third(tl, bl), third(tr, br), true, 128);
        line(third(bl, tl), third(br, tr), true, 220);
        line(third(tr, tl), third(br, bl), true, 220);
        line(third(tl, tr), third(bl, br), true, 220);
    }
    auto length = [](CropPoint a, CropPoint b) { return std::hypot(double{1.0} * b.x - a.x, double{1.0} * b.y - a.y); };
    const bool large = length(tl, tr) > 100 && length(tr, br) > 100;
    if (withGrid && large) {
        // The crosses are placed in the unrotated rectangle and then turned with the frame. A side
        // from 0 to 200 puts them at 76.4 and 123.6, which become 76 and 124 when the angle is 0.
        for (double fx : {0.382, 0.618}) {
            for (double fy : {0.382, 0.618}) {
                double x = rect[0] + (rect[2] - rect[0]) * fx, y = rect[1] + (rect[3] - rect[1]) * fy;
                TurnPoint(x, y, angle, centre.x, centre.y);
                const CropPoint p = toView({RoundHalfUp(x), RoundHalfUp(y)});
                line({p.x - 3, p.y}, {p.x + 4, p.y}, false, 255);
                line({p.x, p.y - 3}, {p.x, p.y + 4}, false, 255);
            }
        }
    }
    const ImageList& icons = kit.controlIcons;
    if (icons.Count() > ControlIcon::kEdgeHandle) {
        for (const CropPoint& p : v) AlphaBlendImage(canvas, icons[ControlIcon::kCornerHandle], p.x - 5, p.y - 5, true, 256);
        if (edgeHandles) {
            CropPoint m[4];
            for (int i = 0; i < 4; ++i) m[i] = toView(docMids[i]);
            for (const CropPoint& p : m) AlphaBlendImage(canvas, icons[ControlIcon::kEdgeHandle], p.x - 5, p.y - 5, true, 256);
        }
    }
    const CropPoint c = toView(centre);
    // In a small frame the button would cover the handles, so it moves sideways towards the wider
    // half of the canvas. On a width of 800, a centre at 500 gives 418 and one at 300 gives 370.
    const int32_t left = large ? c.x - 12 : (c.x > canvas.width / 2 ? c.x - 82 : c.x + 70);
    const int32_t top = c.y - 12;
    if (okFrame >= 0 && okFrame < m_images.Count()) {
        AlphaBlendImage(canvas, m_images[okFrame], left, top, true, m_hotRegion == kCropTopLeft ? 192 : 256);
    }
    // HitTest reads this rectangle, so the button answers where it was last placed. The lock is
    // not recursive and can be taken here only because the copy above has already released it.
    std::lock_guard<std::mutex> guard(m_shapeLock);
    m_okRect[0] = left;
    m_okRect[1] = top;
    m_okRect[2] = left + kOkFrameWidth;
    m_okRect[3] = top + kOkFrameWidth;
}
