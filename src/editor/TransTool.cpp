/*
 * Drives a shape transform of one layer from the four corners of a frame. Activate copies the
 * layer's pixels to m_saved and lays the frame on its rectangle. Each frame change then renders
 * m_saved into m_preview and swaps that with the layer's pixels. Apply renders once more at step 1
 * and adds the history step, while RestoreLayer copies m_saved back. Corners, midpoints and centre
 * are written under m_shapeLock, the layer's pixels and offsets under the layer's own lock.
 */
#include "editor/TransTool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "app/ProgDlg.h"
#include "core/BVDoc.h"
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "editor/EditPage.h"
#include "editor/EditTools.h"
#include "editor/EditView.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kTransFrameWidth = 24;
// The option buttons use frames 0, 1 and 3 of the same strip, so Init demands at least four
// frames.
constexpr int32_t kTransOkFrame = 2;

// The multiplication by 1.0 comes first, so the subtraction is done in double and cannot overflow
// int32_t.
double Length(CropPoint a, CropPoint b) { return std::hypot(double{1.0} * b.x - a.x, double{1.0} * b.y - a.y); }

// The layer's record shaped to w x h over its block, which holds at least
// that many pixels.
void Reshape(ImageBGRA16& image, int32_t w, int32_t h)
{
    image.width = w;
    image.height = h;
    image.pixelCount = int64_t{w} * h;
    // Both counts now describe the shaped picture, not the block, which is why the block's real
    // size is kept apart in m_previewCapacity and m_layerCapacity.
    image.byteSize = image.pixelCount * 8;
}

}  // namespace

CTransTool::CTransTool()
{
    m_clampToImage = 0;
    m_rotationAnywhere = 1;
    m_veil = 0;
    m_grid = 0;
}

CTransTool::~CTransTool() { FreeBuffers(); }

void CTransTool::FreeBuffers()
{
    FreeImageBuffer(m_saved);
    FreeImageBuffer(m_preview);
    m_previewCapacity = 0;
    // Only ever compared with the layer's raw pointer and not owned, so it is forgotten, not
    // freed.
    m_layerBlock = nullptr;
    m_layerCapacity = 0;
}

int32_t CTransTool::Init(int32_t id, const ImageBGRA8* toolbarImage, const char16_t* tooltip)
{
    if (!CTool::Init(id, toolbarImage, tooltip)) return 0;
    m_images.Clear();
    if (!m_panel.Create(nullptr, nullptr, 30000 + id, 0, 0, 100, 40, 5)) return 0;
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"freetrans.png")), m_images, kTransFrameWidth) ||
        m_images.Count() < 4)
        return 0;
    m_okFrame = kTransOkFrame;
    struct Button {
        int32_t id;
        const char16_t* tip;
        int32_t frame;
        int32_t left;
    };
    for (const Button& b : {Button{kTransKeepRatio, u"transkeepratio", 0, 0}, Button{kTransKeepShape, u"transkeepshape", 1, 30},
                            Button{kTransFree, u"transfree", 3, 60}}) {
        const char16_t* tip = GetLocalString(b.tip);
        if (!m_panel.AddItem(b.id, kPanelToggleButton, nullptr, tip != nullptr ? tip : b.tip, &m_images[b.frame], b.left,
                             5, b.left + 30, 35))
            return 0;
    }
    m_optionPanel = &m_panel;
    return 1;
}

// Until it is found in the list, m_layer is only compared, not dereferenced. The document is
// likewise matched against the view's before its layers are read.
CBVLayer* CTransTool::LiveLayer() const
{
    if (m_document == nullptr || m_layer == nullptr) return nullptr;
    if (m_view == nullptr || m_view->Document() != m_document) return nullptr;
    for (const auto& layer : m_document->m_layers) {
        if (layer.get() == m_layer) return m_layer;
    }
    return nullptr;
}

int32_t CTransTool::Activate()
{
    CBVDoc* doc = Document();
    CBVLayer* layer = doc != nullptr ? doc->GetActiveLayer() : nullptr;
    if (layer == nullptr || layer->m_kind == 0) {
        Ask(u"toolCannotTrans", 0, kMessageBoxOk);
        return 0;
    }
    // With these null LiveLayer finds nothing, so a frame change during the crop tool's activation
    // cannot render into the layer of an earlier session.
    m_document = nullptr;
    m_layer = nullptr;
    std::fill(std::begin(m_startRect), std::end(m_startRect), 0);
    FreeBuffers();
    if (!CCropTool::Activate()) return 0;
    {
        std::lock_guard<std::recursive_mutex> guard(layer->m_lock);
        if (!CopyImageBGRA16(m_saved, &layer->m_pixels)) {
            FreeBuffers();
            return 0;
        }
        // Here the capacity is simply the pixel count. After a preview swap the layer may own a
        // block larger than its picture.
        m_layerBlock = layer->m_pixels.raw;
        m_layerCapacity = layer->m_pixels.pixelCount;
    }
    m_document = doc;
    m_layer = layer;
    m_savedX = layer->m_x;
    m_savedY = layer->m_y;
    m_showsSaved = true;
    m_previewRenders = 0;

    // The frame is the layer's rectangle.
    const int32_t x = layer->m_x, y = layer->m_y, w = m_saved.width, h = m_saved.height;
    // Right and bottom are left plus width and top plus height: a 100 x 50 layer at (10, 20) gets
    // the corners (10, 20) and (110, 70).
    SetCropFrame(0, 0, {x, y}, {x + w, y + h}, 0.0);
    m_startRect[0] = x;
    m_startRect[1] = y;
    m_startRect[2] = x + w;
    m_startRect[3] = y + h;
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        m_framePresent = 1;
    }
    // Needs m_saved filled, since the ratio is taken from its size.
    SetMode(kTransModeKeepRatio);
    return 1;
}

// Two flags hold the three modes: keep-shape is the one with both at 0. The ratio comes from the
// saved pixels, not from the present frame, so 400 x 200 gives 2.0 however the frame was stretched
// before.
void CTransTool::SetMode(int32_t mode)
{
    m_lock = mode == kTransModeKeepRatio ? 1 : 0;
    m_freeMode = mode == kTransModeFree ? 1 : 0;
    if (mode == kTransModeKeepRatio && m_saved.HasPixels()) {
        m_ratio = static_cast<double>(m_saved.width) / m_saved.height;
    }
    ShowMode();
}

int32_t CTransTool::Mode() const
{
    if (m_freeMode) return kTransModeFree;
    return m_lock ? kTransModeKeepRatio : kTransModeKeepShape;
}

void CTransTool::ShowMode()
{
    const int32_t mode = Mode();
    m_panel.SetItemCheck(kTransKeepRatio, mode == kTransModeKeepRatio);
    m_panel.SetItemCheck(kTransKeepShape, mode == kTransModeKeepShape);
    m_panel.SetItemCheck(kTransFree, mode == kTransModeFree);
    m_panel.MarkDirty();
    MarkOverlay();
}

void CTransTool::OnPanelMessage(const SpriteMessage* message)
{
    if (message != nullptr && message->code == kSmPanelClicked) {
        switch (message->p1) {
        case kTransKeepRatio: SetMode(kTransModeKeepRatio); break;
        case kTransKeepShape: SetMode(kTransModeKeepShape); break;
        case kTransFree: SetMode(kTransModeFree); break;
        default: break;
        }
    }
    // Passed on even when one of the three mode buttons was handled above.
    CCropTool::OnPanelMessage(message);
}

// Compares all eight coordinates exactly, so a frame dragged away and back counts as unchanged,
// while one turned by half a circle counts as changed because its corners have traded places.
// Without a start rectangle (left equal to right) the answer is 0.
int32_t CTransTool::IsFrameChanged() const
{
    const int32_t* s = m_startRect;
    if (s[0] == s[2]) return 0;
    const CropPoint* c = m_corners;
    const bool same = c[kCropTopLeft].x == s[0] && c[kCropBottomLeft].x == s[0] && c[kCropTopLeft].y == s[1] &&
                      c[kCropTopRight].y == s[1] && c[kCropTopRight].x == s[2] && c[kCropBottomRight].x == s[2] &&
                      c[kCropBottomLeft].y == s[3] && c[kCropBottomRight].y == s[3];
    return same ? 0 : 1;
}

void CTransTool::Deactivate()
{
    if (IsFrameChanged() && LiveLayer() != nullptr) {
        // 6 is the Yes answer; any other gives the layer its old pixels back. Both branches need
        // m_saved and m_layer, so these are released only afterwards.
        if (Ask(u"confirmtrans", 1, kMessageBoxYesNo) == 6) {
            Apply();
        } else {
            RestoreLayer();
        }
    }
    std::fill(std::begin(m_startRect), std::end(m_startRect), 0);
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        m_framePresent = 0;
    }
    m_layer = nullptr;
    m_document = nullptr;
    FreeBuffers();
}

void CTransTool::RestoreLayer()
{
    CBVLayer* layer = LiveLayer();
    if (layer == nullptr || !m_saved.HasPixels()) return;
    {
        std::lock_guard<std::recursive_mutex> guard(layer->m_lock);
        const uint8_t* before = layer->m_pixels.raw;
        // A copy, not a swap: m_saved must survive as the source of the next preview.
        if (CopyImageBGRA16(layer->m_pixels, &m_saved)) {
            layer->m_x = m_savedX;
            layer->m_y = m_savedY;
        }
        // If the layer still has the block recorded here, the recorded capacity stays, as it may
        // exceed the pixel count. For a different block only the pixel count is known.
        if (layer->m_pixels.raw != before || before != m_layerBlock) {
            m_layerBlock = layer->m_pixels.raw;
            m_layerCapacity = layer->m_pixels.pixelCount;
        }
    }
    m_showsSaved = true;
    m_document->m_modified = 1;
}

void CTransTool::OnFrameChanged()
{
    if (LiveLayer() == nullptr) return;
    // Back on the start rectangle the layer shows its own pixels again, not
    // a coarse render of them.
    if (m_startRect[0] != m_startRect[2] && !IsFrameChanged()) {
        if (!m_showsSaved) RestoreLayer();
        return;
    }
    RenderTransform(false);
}

// Each render starts from m_saved, never from the picture on show, so a long drag does not degrade
// the pixels step by step. On 0 the layer keeps what it showed.
int32_t CTransTool::RenderTransform(bool final)
{
    CBVLayer* layer = LiveLayer();
    if (layer == nullptr || !m_saved.HasPixels()) return 0;
    CropPoint c[4];
    {
        std::lock_guard<std::mutex> guard(m_shapeLock);
        std::copy(m_corners, m_corners + 4, c);
    }
    int64_t minX = 65535, minY = 65535, endX = -65535, endY = -65535;
    for (const CropPoint& p : c) {
        minX = std::min<int64_t>(minX, p.x);
        minY = std::min<int64_t>(minY, p.y);
        // The corner's own pixel counts as inside the box: corners at x 10 and 110 give a width of
        // 101.
        endX = std::max<int64_t>(endX, int64_t{p.x} + 1);
        endY = std::max<int64_t>(endY, int64_t{p.y} + 1);
    }
    const int64_t w = endX - minX, h = endY - minY;
    if (w < 1 || h < 1 || !IsSaneImageSize(w, h)) return 0;

    ShapeTransformParams p{};
    // Members not set below keep their initial values; the whole struct is later compared bytewise
    // with m_shown.
    p.size = sizeof(ShapeTransformParams);
    const CropPoint& tl = c[kCropTopLeft];
    const CropPoint& tr = c[kCropTopRight];
    const CropPoint& bl = c[kCropBottomLeft];
    const CropPoint& br = c[kCropBottomRight];
    // The algorithm gets coordinates relative to the bounding box: with minX at -5, a corner at x
    // 20 becomes 25.
    auto rel = [](int64_t v, int64_t origin) { return static_cast<int32_t>(v - origin); };
    p.ax = rel(tl.x, minX);
    p.ay = rel(tl.y, minY);
    p.bx = rel(tr.x, minX);
    p.by = rel(tr.y, minY);
    p.cx = rel(bl.x, minX);
    p.cy = rel(bl.y, minY);
    p.dx = rel(br.x, minX);
    p.dy = rel(br.y, minY);
    p.bottomMid[0] = rel((int64_t{bl.x} + br.x) / 2, minX);
    p.bottomMid[1] = rel((int64_t{bl.y} + br.y) / 2, minY);
    p.rightMid[0] = rel((int64_t{tr.x} + br.x) / 2, minX);
    p.rightMid[1] = rel((int64_t{tr.y} + br.y) / 2, minY);
    const double bottom = Length(bl, br), top = Length(tl, tr), left = Length(tl, bl), right = Length(tr, br);
    // Share of one edge in the sum of two opposite edges. Equal edges give 0.5; a bottom of 300
    // over a top of 100 gives 0.75. Two edges without length fall back to 0.5 instead of dividing
    // by zero.
    const double r1 = bottom + top > 0 ? bottom / (bottom + top) : 0.5;
    const double r2 = left + right > 0 ? right / (left + right) : 0.5;
    const double values[12] = {0.0, 1.0, 0.0, 1.0, r1, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, r2};
    std::copy(values, values + 12, p.toolValues);
    p.width = static_cast<int32_t>(w);
    p.height = static_cast<int32_t>(h);
    const double zoom = m_view != nullptr && m_view->Zoom() > 0 ? m_view->Zoom() : 1.0;
    // The preview gets coarser as the view zooms out: zoom 0.25 gives step 4. At zoom 1 the
    // quotient is 1 and is raised to 2; the upper bound keeps the value within uint8_t.
    p.step = final ? 1 : static_cast<uint8_t>(std::clamp(std::trunc(1.0 / zoom), 2.0, 255.0));
    m_params = p;
    const auto x = static_cast<int32_t>(minX), y = static_cast<int32_t>(minY);

    if (final) {
        const char16_t* caption = GetLocalString(u"histrans");
        const auto run = runFinal ? runFinal : RunAlgorithmWithProgressWhole;
        if (!run(&m_algorithm, &m_params, caption != nullptr ? caption : u"histrans", &m_saved)) return 0;
        layer = LiveLayer();  // the modal run let the page act meanwhile
        if (layer == nullptr || !m_saved.HasPixels()) return 0;
        {
            std::lock_guard<std::recursive_mutex> guard(layer->m_lock);
            // The result arrives in m_saved, so the swap hands it to the layer and leaves the last
            // preview in m_saved, which is freed below. From then on RenderTransform and
            // RestoreLayer do nothing until the next activation fills m_saved again.
            std::swap(layer->m_pixels, m_saved);
            layer->m_x = x;
            layer->m_y = y;
        }
        m_layerBlock = layer->m_pixels.raw;
        m_layerCapacity = layer->m_pixels.pixelCount;
        FreeImageBuffer(m_saved);
        m_showsSaved = false;
        m_document->m_modified = 1;
        return 1;
    }

    // The same picture is on show already (a pointer move the search kept in place).
    if (!m_showsSaved && std::memcmp(&p, &m_shown, sizeof p) == 0) return 1;
    const int64_t need = w * h;
    if (m_preview.HasPixels() && m_previewCapacity >= need) {
        Reshape(m_preview, p.width, p.height);
    } else {
        // Room for a frame that grows a little while it is dragged.
        FreeImageBuffer(m_preview);
        m_previewCapacity = 0;
        // A quarter more rows than needed: a 400 x 300 frame gets 400 x 376, or 150400 pixels,
        // which later also holds 450 x 330. If the roomy block cannot be had, the exact size is
        // tried.
        const int64_t roomy = h + h / 4 + 1;
        if (!IsSaneImageSize(w, roomy) || !CreateImageBGRA16(m_preview, p.width, static_cast<int32_t>(roomy))) {
            if (!CreateImageBGRA16(m_preview, p.width, p.height)) return 0;
        }
        m_previewCapacity = m_preview.pixelCount;
        Reshape(m_preview, p.width, p.height);
    }
    if (!m_algorithm.Transform(&m_params, m_preview, m_saved)) return 0;
    ++m_previewRenders;
    {
        std::lock_guard<std::recursive_mutex> guard(layer->m_lock);
        // The layer's block comes back as the next preview's target.
        const int64_t layerCapacity =
            layer->m_pixels.raw == m_layerBlock ? m_layerCapacity : layer->m_pixels.pixelCount;
        std::swap(layer->m_pixels, m_preview);
        layer->m_x = x;
        layer->m_y = y;
        m_layerBlock = layer->m_pixels.raw;
        // Must read m_previewCapacity before the next line replaces it with the capacity of the
        // block that came back.
        m_layerCapacity = m_previewCapacity;
        m_previewCapacity = m_preview.HasPixels() ? layerCapacity : 0;
    }
    m_shown = p;
    m_showsSaved = false;
    m_document->m_modified = 1;
    return 1;
}

int32_t CTransTool::Apply()
{
    // Cleared first, so IsFrameChanged is 0 from here on and leaving the tool does not ask about a
    // transform already applied or given up.
    std::fill(std::begin(m_startRect), std::end(m_startRect), 0);
    CBVLayer* layer = LiveLayer();
    if (layer == nullptr || !RenderTransform(true)) {
        if (m_view != nullptr && m_view->m_window != nullptr) m_view->m_window->HideProgress();
        RestoreLayer();
        return 0;
    }
    if (HistoryStore* history = History()) {
        // The layer is found by the address of its image record; the pixel block inside it was
        // just replaced.
        const int index = m_document->FindLayerByImage(&layer->m_pixels);
        HistoryAddStep(*history, kHistoryLayer, index >= 0 ? index : -1, GetLocalString(u"histrans"), 0, 0, nullptr, 0);
    }
    return 1;
}

// --- Free mode --------------------------------------------------------------

int32_t CTransTool::UpdateFreeFrameResync()
{
    const double cx = m_centre.x, cy = m_centre.y;
    double f[4][2];
    for (int i = 0; i < 4; ++i) {
        f[i][0] = m_corners[i].x;
        f[i][1] = m_corners[i].y;
        TurnPoint(f[i][0], f[i][1], -m_angle, cx, cy);
    }
    auto side = [&f](int pi, int ai, int bi) {
        return PointLineDistance(f[pi][0], f[pi][1], f[ai][0], f[ai][1], f[bi][0], f[bi][1]);
    };
    auto span = [&f](int ai, int bi) { return std::hypot(f[bi][0] - f[ai][0], f[bi][1] - f[ai][1]); };
    constexpr int TL = kCropTopLeft, TR = kCropTopRight, BL = kCropBottomLeft, BR = kCropBottomRight;
    // Written as a negated conjunction so that a NaN distance is refused too.
    if (!(side(TL, BL, TR) >= 0.1 * span(BL, TR) && side(TR, TL, BR) >= 0.1 * span(TL, BR) &&
          side(BL, BR, TL) >= 0.1 * span(TL, BR) && side(BR, TR, BL) >= 0.1 * span(BL, TR)))
        return 0;
    std::copy(&f[0][0], &f[0][0] + 8, &m_freeCorners[0][0]);
    // Runs before the centre moves, because the corners were turned back around the old one. It
    // also takes m_shapeLock itself, which is not recursive, so the lock below may only be taken
    // afterwards.
    UpdateFreeFrameTurn(m_angle);
    int64_t sx = 0, sy = 0;
    for (const CropPoint& c : m_corners) {
        sx += c.x;
        sy += c.y;
    }
    std::lock_guard<std::mutex> guard(m_shapeLock);
    m_centre = {static_cast<int32_t>(sx / 4), static_cast<int32_t>(sy / 4)};
    return 1;
}

// Works from the unrounded m_freeCorners each time, so rounding errors do not add up over many
// turns.
void CTransTool::UpdateFreeFrameTurn(double angle)
{
    CropPoint corners[4];
    for (int i = 0; i < 4; ++i) {
        double x = m_freeCorners[i][0], y = m_freeCorners[i][1];
        TurnPoint(x, y, angle, m_centre.x, m_centre.y);
        corners[i] = {RoundHalfUp(x), RoundHalfUp(y)};
    }
    {
        // Corners and midpoints change under one lock, so a reader holding it sees a matching set.
        std::lock_guard<std::mutex> guard(m_shapeLock);
        std::copy(corners, corners + 4, m_corners);
        auto mid = [](CropPoint a, CropPoint b) {
            return CropPoint{static_cast<int32_t>((int64_t{a.x} + b.x) / 2), static_cast<int32_t>((int64_t{a.y} + b.y) / 2)};
        };
        m_midpoints[0] = mid(corners[kCropTopLeft], corners[kCropTopRight]);
        m_midpoints[1] = mid(corners[kCropTopRight], corners[kCropBottomRight]);
        m_midpoints[2] = mid(corners[kCropBottomLeft], corners[kCropBottomRight]);
        m_midpoints[3] = mid(corners[kCropTopLeft], corners[kCropBottomLeft]);
    }
    MarkOverlay();
}

void CTransTool::ResyncFree() { UpdateFreeFrameResync(); }

int32_t CTransTool::DragFree(CropPoint p)
{
    CropPoint before[4];
    std::copy(m_corners, m_corners + 4, before);
    auto tryCorners = [&](const CropPoint (&next)[4]) {
        {
            std::lock_guard<std::mutex> guard(m_shapeLock);
            std::copy(next, next + 4, m_corners);
        }
        if (UpdateFreeFrameResync()) return 1;
        // A refused shape leaves the frame as it was; the search goes on
        // from there to the nearest shape that is allowed.
        std::lock_guard<std::mutex> guard(m_shapeLock);
        std::copy(before, before + 4, m_corners);
        return 0;
    };
    switch (m_hotRegion) {
    case kCropTopLeft:
    case kCropTopRight:
    case kCropBottomLeft:
    case kCropBottomRight: {
        CropPoint next[4];
        std::copy(before, before + 4, next);
        // The corner regions double as indexes into the corner array.
        next[m_hotRegion] = p;
        return tryCorners(next);
    }
    case kCropInside: {
        const int64_t dx = int64_t{p.x} - m_pressPoint.x, dy = int64_t{p.y} - m_pressPoint.y;
        auto shifted = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
        CropPoint next[4];
        // Offsets are applied to the corners at the press, not the current ones, so successive
        // moves do not accumulate. The clamp to half the int32_t range leaves headroom for later
        // sums.
        for (int i = 0; i < 4; ++i) next[i] = {shifted(m_pressCorners[i].x + dx), shifted(m_pressCorners[i].y + dy)};
        return tryCorners(next);
    }
    case kCropOutside: {
        // A point on the centre has no direction, so no angle can be taken from it.
        if (p == m_centre || m_pressPoint == m_centre) return 0;
        // Angle at the press plus the pointer's travel around the centre: a frame at 5 degrees,
        // pressed at 10 and dragged to 40, ends at 35.
        const double a = AngleAroundCentre(p, m_centre, 0.0) + m_pressAngle - AngleAroundCentre(m_pressPoint, m_centre, 0.0);
        if (!std::isfinite(a)) return 0;
        UpdateFreeFrameTurn(a);
        // Folded into half a turn either way, so 350 degrees is kept as -10.
        m_angle = std::remainder(a, 2 * 3.14159265358979323846);
        return 1;
    }
    default:
        return 0;
    }
}

int32_t ActivateTransformOnLayer(CSEditPage& page, int32_t index)
{
    CTool* tool = GetEditTool(kToolTrans);
    CBVDoc* doc = page.m_view.Document();
    if (tool == nullptr || !IsRegisteredTool(tool) || doc == nullptr || doc->GetLayer(index) == nullptr) return 0;
    // Comes before the switch because Activate takes whichever layer is active.
    doc->SetActiveLayer(index);
    page.SetActiveTool(tool);
    // Asks the view because the switch can fail: a busy current tool refuses it, and Activate
    // refuses some layers.
    return page.m_view.CurrentTool() == tool ? 1 : 0;
}
