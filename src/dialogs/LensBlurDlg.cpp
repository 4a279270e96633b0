/*
 * Turns a depth model, an aperture shape and the slider values into a parameter block for the lens
 * blur, and draws the model's guide lines over a small picture of the layer. User input ends in
 * RequestCompute; StartCompute then has FillBlock make the shape plane and, unless the model is
 * plain, a depth map, and starts a run from m_before into m_live. The block points at planes the
 * dialog owns, so they must outlive the run. Focus point and horizon are kept in thousandths, so
 * that the small depth area and the full-size layer can share them.
 */
#include "dialogs/LensBlurDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "core/BVDoc.h"
#include "core/BVLayer.h"
#include "core/ColorConvert.h"
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "core/ImageResample.h"
#include "dialogs/DialogControls.h"
#include "dialogs/ShapePanel.h"
#include "dialogs/StarlightDlg.h"
#include "platform/WindowEvents.h"
#include "ui/RenderWindow.h"
#include "ui/DrawPrimitives.h"
#include "ui/UIResources.h"

namespace {

// Indexed by LensDepthModel, and the menu ids are built from the same index, so the order here
// must follow the enum.
constexpr const char16_t* kModelKeys[3] = {u"depthPlain", u"depthTunnel", u"depthHorizon"};
constexpr uint32_t kGuideLight = 0xE6E6E6;
constexpr uint32_t kGuideGrey = 0x808080;

// Far from the focus a pixel's depth term grows; the focus slider names the
// term that stays sharp, and the blur grows with the ratio between the two,
// reaching the full radius at a ratio of 11.
uint8_t BlurForDepth(uint8_t depth, int32_t focus, int32_t radius)
{
    // The 30 keeps both terms above zero: o runs from 5 (focus -10) to 285 (focus 100) and v from
    // 30 to 285, so neither division can fail. At focus -10 nothing is sharp, as even depth 255
    // gives 30 / 5 = 6 and half the blur.
    const int32_t o = static_cast<int32_t>(255.0 * focus / 100) + 30;
    const int32_t v = 285 - depth;
    const double q = v >= o ? static_cast<double>(v) / o : static_cast<double>(o) / v;
    const double k = std::min(1.0, (q - 1) / 10);
    // The result is twice the radius, which keeps half-pixel steps in a byte. With focus 100 and
    // radius 8, depth 0 gives a ratio of 1 and a blur of 0; depth 255 gives 285 / 30 = 9.5, k =
    // 0.85 and a stored 14, a radius of 7 pixels.
    return static_cast<uint8_t>(std::clamp(std::trunc(k * 2 * radius + 0.5), 0.0, 255.0));
}

}  // namespace

// Works out a depth of 0 to 255 for each pixel from its place in the picture, then looks up the
// blur for it. The focus point and horizon must lie in 0..999, or the divisors below could reach
// zero.
int32_t BuildLensDepthMap(Gray8& map, int32_t width, int32_t height, int32_t model, int32_t focusX, int32_t focusY,
                          int32_t horizon, int32_t focus, int32_t radius)
{
    if (model != kDepthTunnel && model != kDepthHorizon) return 0;
    if (width <= 0 || height <= 0 || !CreateGray8(map, width, height)) return 0;
    uint8_t table[256];
    // Depth has just 256 values, so the floating-point work of BlurForDepth is done once per value
    // and not once per pixel.
    for (int32_t b = 0; b < 256; ++b) table[b] = BlurForDepth(static_cast<uint8_t>(b), focus, radius);
    for (int32_t y = 0; y < height; ++y) {
        // Rows become thousandths, 0 to 999, whatever the height; the 64-bit product cannot
        // overflow on tall pictures.
        const int32_t ty = static_cast<int32_t>(int64_t{y} * 1000 / height);
        uint8_t* row = map.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            double d = 0;
            if (model == kDepthTunnel) {
                // The distance is measured against the room on its own side of the focus, so depth
                // nears its maximum at both edges even when the focus is off centre. The left
                // branch needs tx < focusX, which rules out a focusX of 0 as divisor; on the right
                // 1001 - focusX is at least 2. With focusX 500, tx 0 gives 1.0 and tx 999 gives
                // 499 / 501.
                const int32_t tx = static_cast<int32_t>(int64_t{x} * 1000 / width);
                const double dx = tx < focusX ? static_cast<double>(std::abs(focusX - tx)) / focusX
                                              : static_cast<double>(std::abs(focusX - tx)) / (1001 - focusX);
                const double dy = ty < focusY ? static_cast<double>(std::abs(focusY - ty)) / focusY
                                              : static_cast<double>(std::abs(focusY - ty)) / (1001 - focusY);
                // Taking the larger distance makes the lines of equal depth rectangles around the
                // focus, the same form as the guides in Draw.
                d = std::max(dx, dy);
            } else if (ty >= horizon) {
                // Rows above the horizon keep d = 0, so they all share the blur of depth 0.
                d = static_cast<double>(std::abs(horizon - ty)) / (1001 - horizon);
            }
            const auto depth = static_cast<uint8_t>(std::clamp(std::trunc(d * 255), 0.0, 255.0));
            row[x] = table[depth];
        }
    }
    return 1;
}

CLensBlurDlg::CLensBlurDlg() = default;

CLensBlurDlg::~CLensBlurDlg()
{
    // The run may still use this dialog's algorithm and block, which go
    // before the bases' destructors wait for it.
    if (m_runsInFlight > 0) WaitForAlgorithmThread(true);
    m_runsInFlight = 0;
    m_depthMenu.Close(false);
    m_depthMenu.Release(0);
    // m_depthPicture is a bare image buffer, unlike the ScopedImage planes, so it is released by
    // hand.
    FreeImageBuffer(m_depthPicture);
}

// Sets up sliders, shape panel and depth picture, and asks for the first run only after all of
// them exist. Any failure returns 0 before a run is requested.
int32_t CLensBlurDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    if (!SetupSlider(*this, kLensRadiusSlider, 1, 64, 8) || !SetupSlider(*this, kLensFocusSlider, -10, 100, 0) ||
        !SetupSlider(*this, kLensRotationSlider, 0, 360, 0) || !SetupSlider(*this, kLensHighlightSlider, 0, 100, 0))
        return 0;
    if (!SetDropDownButton(*this, kLensDepthButton, nullptr)) return 0;
    if (CDialogControl* more = GetControl(kLensMoreButton)) more->Show(0);
    if (!BuildShapePanel(*this, m_shapePanel, kLensShapeFrame, u"aperture.png", kLensShapes, 2, m_frames, m_icons))
        return 0;
    m_focusX = m_focusY = m_horizon = 500;
    // This control only marks a place in the layout: its rectangle is kept for drawing and hit
    // tests, and the control itself is hidden because the dialog paints there.
    CDialogControl* area = GetControl(kLensDepthArea);
    if (area == nullptr) return 0;
    m_depthArea = SpriteRect{area->m_left, area->m_top, area->m_left + area->Width(), area->m_top + area->Height()};
    area->Show(0);
    ScopedImage<ImageBGRA8> full;
    // The picture is stretched to the exact size of the area, without regard to its proportions. A
    // click at a given fraction of the area therefore falls on the same fraction of the layer. The
    // full-size 8-bit copy is temporary.
    if (m_live == nullptr || !ConvertImageToBGRA8New(*full, *m_live) ||
        !ResampleImageBGRA8(*full, m_depthPicture, m_depthArea.right - m_depthArea.left,
                            m_depthArea.bottom - m_depthArea.top, 2, 0, 0, 0, 0))
        return 0;
    // A subject above the layer (the matting page's cut-out) is seen best in
    // the editor itself.
    if (m_document != nullptr) {
        const CBVLayer* above = m_document->GetLayer(m_document->m_activeLayer + 1);
        if (above != nullptr && above->m_visible) SetViewMode(kViewDocument);
    }
    UpdateDepthControls();
    RequestCompute();
    return 1;
}

// Brings the button text, the checked shape and the focus slider in line with m_model and m_shape.
// m_model indexes kModelKeys unchecked, so it must stay within 0..2.
void CLensBlurDlg::UpdateDepthControls()
{
    SetDropDownButton(*this, kLensDepthButton, GetLocalString(kModelKeys[m_model]));
    CheckShapeItem(m_shapePanel, kLensShapes, m_shape);
    // The plain model runs without a depth map, so the focus value has no effect there.
    EnableControl(*this, kLensFocusSlider, m_model != kDepthPlain);
}

// Ignores values outside the enum, which protects the table lookup in UpdateDepthControls. The
// dialog is marked dirty because the guide lines change with the model, besides the blur itself.
void CLensBlurDlg::SetDepthModel(int32_t model)
{
    if (model < kDepthPlain || model > kDepthHorizon) return;
    m_model = model;
    UpdateDepthControls();
    MarkDirty();
    RequestCompute();
}

bool CLensBlurDlg::InDepthArea(int32_t x, int32_t y) const
{
    // The right and bottom edges are excluded, so a click converts to at most 999: in an area 200
    // wide the last pixel gives 199 * 1000 / 200 = 995.
    return x >= m_depthArea.left && x < m_depthArea.right && y >= m_depthArea.top && y < m_depthArea.bottom;
}

int32_t CLensBlurDlg::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmButtonClicked:
        if (message.p1 == kLensDepthButton) {
            m_depthMenu.Close(false);
            // The menu object is reused, so the items of the last opening must go or the three
            // entries would pile up.
            m_depthMenu.m_items.clear();
            for (int32_t i = 0; i < 3; ++i)
                m_depthMenu.AddItem(u"", kLensDepthMenuFirst + i, GetLocalString(kModelKeys[i]), nullptr);
            if (CDialogControl* button = GetControl(kLensDepthButton); button != nullptr && m_window != nullptr) {
                // The menu opens at the button's top right corner, converted to window
                // coordinates.
                const SpritePoint corner = button->ClientToWindow(SpritePoint{button->Width(), 0});
                m_depthMenu.ShowMenu(m_window, true, true, this, corner.x, corner.y);
            }
        }
        break;
    case kSmMenuCommand:
        if (message.p1 >= kLensDepthMenuFirst && message.p1 < kLensDepthMenuFirst + 3) {
            SetDepthModel(static_cast<int32_t>(message.p1) - kLensDepthMenuFirst);
            // A depth command is finished here; the other cases also go on to the base class.
            return 1;
        }
        break;
    case kSmSliderMoved:
        RequestCompute();
        break;
    case kSmPanelClicked:
        // The sender is compared as well as the number, so a click in some other panel cannot
        // change the shape. The item number serves directly as the shape index.
        if (message.sender == &m_shapePanel && message.p1 >= 0 && message.p1 < kLensShapes) {
            m_shape = static_cast<int32_t>(message.p1);
            UpdateDepthControls();
            RequestCompute();
        }
        break;
    default:
        break;
    }
    return CFilterDialog::OnMessage(message);
}

// Stores the click in thousandths of the depth area, multiplying before dividing to keep the
// precision: 50 pixels into a width of 200 gives 250. The tunnel takes both coordinates, the
// horizon just the height. The click is passed on in either case.
void CLensBlurDlg::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (InDepthArea(x, y) && m_model != kDepthPlain) {
        const SpriteRect& a = m_depthArea;
        if (m_model == kDepthTunnel) {
            m_focusX = (x - a.left) * 1000 / (a.right - a.left);
            m_focusY = (y - a.top) * 1000 / (a.bottom - a.top);
        } else {
            m_horizon = (y - a.top) * 1000 / (a.bottom - a.top);
        }
        MarkDirty();
        RequestCompute();
    }
    CDialogSprite::OnLButtonDown(x, y, flags);
}

int32_t CLensBlurDlg::OnSetCursor(int32_t x, int32_t y)
{
    // The hand appears under the same conditions in which OnLButtonDown takes a click.
    if (InDepthArea(x, y) && m_model != kDepthPlain && m_window != nullptr) {
        m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Hand));
        return 1;
    }
    return CFilterDialog::OnSetCursor(x, y);
}

// Lets the base draw the dialog, then adds the depth area on top, but just in a full repaint.
int32_t CLensBlurDlg::Draw(uint32_t tick)
{
    // Read before the base call, since drawing may reset the dirty flag.
    const bool full = m_dirty.load() && m_surface.HasPixels();
    int32_t changed = CFilterDialog::Draw(tick);
    if (!full || !m_depthPicture.HasPixels()) return changed;
    const int32_t l = m_depthArea.left, t = m_depthArea.top, r = m_depthArea.right, b = m_depthArea.bottom;
    // The black ground removes the old guides and gives the picture, blended at 64 of 255,
    // something dark to fade into.
    BlendFillRect(m_surface, l, t, r, b, 0x000000, 255);
    AlphaBlendImage(m_surface, m_depthPicture, l, t, false, 64);
    DrawKit& kit = GetUIResources().kit;
    // The pen position lives in the shared draw kit, so the lock is held until the last line is
    // drawn.
    std::lock_guard<std::recursive_mutex> guard(kit.lock);
    auto line = [&](uint32_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        kit.penX = x0;
        kit.penY = y0;
        DrawLineTo(kit, m_surface, colour, 10, false, 255, x1, y1);
    };
    if (m_model == kDepthPlain) {
        const int32_t a = r - 2, bl = l + 2, c = b - 2, d = t + 2;
        // Five lines each way at sixths of the area, 2 pixels in from its border: an area 124 wide
        // puts them at 22, 42, 62, 82 and 102.
        for (int32_t n = 1; n <= 5; ++n) {
            const int32_t x = n * (a - bl) / 6 + bl, y = n * (c - d) / 6 + d;
            line(kGuideLight, x, d, x, c);
            line(kGuideLight, bl, y, a, y);
        }
    } else if (m_model == kDepthTunnel) {
        const int32_t corners[4][2] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
        // Five nested rectangles shrink toward the focus, e being the share of the outer corner:
        // 0.6, 0.36, 0.216, 0.13, 0.078. With the focus at 500 the first one spans 200 to 800.
        for (double e = 0.6; e > 0.05; e *= 0.6) {
            int32_t px[4], py[4];
            for (int32_t i = 0; i < 4; ++i) {
                px[i] = l + (r - l) * static_cast<int32_t>((1 - e) * m_focusX + e * corners[i][0]) / 1000;
                py[i] = t + (b - t) * static_cast<int32_t>((1 - e) * m_focusY + e * corners[i][1]) / 1000;
            }
            for (int32_t i = 0; i < 4; ++i) line(kGuideGrey, px[i], py[i], px[(i + 1) % 4], py[(i + 1) % 4]);
        }
        const int32_t fx = l + (r - l) * m_focusX / 1000, fy = t + (b - t) * m_focusY / 1000;
        line(kGuideLight, fx, fy, l, t);
        line(kGuideLight, fx, fy, r, t);
        line(kGuideLight, fx, fy, r, b);
        line(kGuideLight, fx, fy, l, b);
    } else {
        double e = 0.6;
        // Lines crowd toward the horizon as e shrinks. Once e falls below 0.05 it is set to
        // exactly 0, which draws the horizon itself and ends the loop. With the horizon at 500 the
        // first two lines lie at 800 and 680.
        while (true) {
            const int32_t y = t + static_cast<int32_t>((1 - e) * m_horizon + e * 1000) * (b - t) / 1000;
            line(kGuideGrey, l, y, r, y);
            if (e == 0) break;
            e *= 0.6;
            if (e < 0.05) e = 0;
        }
        const int32_t hx = (l + r) / 2, hy = t + m_horizon * (b - t) / 1000;
        line(kGuideLight, hx, hy, l, b);
        line(kGuideLight, hx, hy, r, b);
    }
    Invalidate(0, 0, 0, 0, 1);
    // The surface was changed after the base had drawn, so the change is reported whatever the
    // base returned.
    return 1;
}

int32_t CLensBlurDlg::FillBlock()
{
    if (!ShapePlane(m_frames, m_shape, *m_shapePlane)) return 0;
    m_params.aperture = &*m_shapePlane;
    m_params.radius = SliderValue(*this, kLensRadiusSlider);
    m_params.highlightBoost = SliderValue(*this, kLensHighlightSlider);
    m_params.rotation = ShapeRotationRadians(SliderValue(*this, kLensRotationSlider));
    // Cleared first, so that the plain model, or a failed build, leaves no pointer to the map of
    // an earlier run.
    m_params.depthMap = nullptr;
    if (m_model != kDepthPlain) {
        if (m_live == nullptr ||
            !BuildLensDepthMap(*m_depthMap, m_live->width, m_live->height, m_model, m_focusX, m_focusY, m_horizon,
                               SliderValue(*this, kLensFocusSlider), SliderValue(*this, kLensRadiusSlider)))
            return 0;
        m_params.depthMap = &*m_depthMap;
    }
    return 1;
}

// Starts nothing when the block cannot be filled. Each run begins from m_before, so repeated
// slider moves do not add up.
void CLensBlurDlg::StartCompute()
{
    if (!FillBlock() || m_live == nullptr) return;
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CLensBlurDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    m_depthMenu.Close(false);
    // The step is written without parameters, as it is not meant for replay.
    if (m_autoDocument && m_historyTarget != nullptr)
        HistoryAddStep(*m_historyTarget, kHistoryLayer, -1, GetLocalString(u"hisLensBlur"), 0, 0, nullptr, 0);
    return 1;
}

void CLensBlurDlg::OnCancel()
{
    m_depthMenu.Close(false);
    CFilterDialog::OnCancel();
}

// Radius goes to 1, its minimum, and not to the opening value of 8; rotation and highlight go to
// 0. Shape, model and focus stay as chosen.
void CLensBlurDlg::OnApplied()
{
    SetSliderValue(*this, kLensRadiusSlider, 1, true);
    SetSliderValue(*this, kLensRotationSlider, 0, true);
    SetSliderValue(*this, kLensHighlightSlider, 0, true);
    UpdateDepthControls();
}
