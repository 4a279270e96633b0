// CMaskView: layout, zoom, scrolling, composition, outlines, ants and the
// routing of input to the active mask tool.
#include "matting/MaskView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/Settings.h"
#include "core/ColorConvert.h"
#include "editor/ZoomCaption.h"
#include "matting/MaskTool.h"
#include "matting/MaskWorkData.h"
#include "platform/WindowEvents.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kScrollBarSize = 17;
constexpr int32_t kToolbarFrameWidth = 38;
// Distance in view pixels from the edge of the image area within which AutoScroll starts to move
// the picture.
constexpr int32_t kAutoScrollMargin = 5;
constexpr uint32_t kKeyShift = 16;
constexpr uint32_t kKeyCtrl = 17;
constexpr uint32_t kKeySpace = 32;
constexpr int32_t kOptionPanelLeft = 200;
constexpr int32_t kOptionPanelWidth = 400;

// The zoom menu's commands 2 to 10. 0.666667 and 0.333333 on purpose: the
// menu names rounded percentages, the step table holds the exact thirds.
constexpr double kZoomMenuValues[] = {8, 4, 2, 1, 0.666667, 0.5, 0.333333, 0.25, 0.1};
constexpr const char16_t* kZoomMenuTexts[] = {u"800%", u"400%", u"200%", u"100%", u"66%",
                                              u"50%",  u"33%",  u"25%",  u"10%"};

struct ToolbarButton {
    int32_t id;
    int32_t left;
    const char16_t* tooltip;
    int32_t frame;
};
constexpr ToolbarButton kToolbarButtons[] = {
    {1, 0, u"zoomin_panel", 0},
    {2, 40, u"zoomout_panel", 1},
    {4, 80, u"realsize", 2},
    {3, 120, u"bestfit", 3},
};

// Falls back to the key when there is no local string, so callers get a non-null text.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

// The checker cell of output pixel (j, i): light on even cells.
inline uint8_t Checker(int32_t j, int32_t i, uint8_t light, uint8_t dark)
{
    // Cells are 8 x 8 output pixels: (8, 0) gives 1 + 0, odd, so dark; (8, 8) gives 2, so light.
    // The pattern is tied to the output and does not grow with the zoom.
    return ((i / 8 + j / 8) % 2 == 0) ? light : dark;
}

// Blends colour c with alpha a over an opaque backdrop b, truncating: c = 200, a = 128, b = 0
// gives 25600 / 255 = 100.
inline uint8_t Over(uint8_t c, uint8_t a, uint8_t b)
{
    return static_cast<uint8_t>((c * a + b * (255 - a)) / 255);
}

}  // namespace

// One counter for the whole process, advanced by AnimateAnts; views that show ants share it and so
// take their dash position from the same sequence.
uint32_t& MaskAntCounter()
{
    static uint32_t counter = 0;
    return counter;
}

CMaskView::CMaskView()
{
    m_inputFlags = 3;
}

CMaskView::~CMaskView()
{
    platform::CSingleLock guard(m_lock);
    FreeImageBuffer(m_composed);
    FreeGray8(m_outline);
}

// Stores the pointers without taking ownership. It has to run before OnCreate, which fails while
// m_work is null.
void CMaskView::Bind(CMaskPage* page, MaskWorkData* work, MaskHistory* history)
{
    m_page = page;
    m_work = work;
    m_history = history;
}

// Only records the size. The zoom, the source rectangle and the picture follow at the next
// SetScrollOrigin, which BestFit and SetRect also reach.
void CMaskView::SetImageSize(int32_t width, int32_t height)
{
    m_imageWidth = width;
    m_imageHeight = height;
}

int32_t CMaskView::OnCreate()
{
    if (m_work == nullptr) return 0;
    if (m_toolbarImages.Count() == 0 &&
        !LoadImageFrames(std::u16string_view(GetSkinPath(u"editview.png")), m_toolbarImages, kToolbarFrameWidth)) {
        return 0;
    }
    // The four toolbar buttons use frames 0 to 3.
    if (m_toolbarImages.Count() < 4) return 0;
    if (!m_toolbar.Create(m_window, this, kMaskViewToolbarId, 0, 0, 100, kMaskViewToolbarHeight, 2)) return 0;
    for (const ToolbarButton& b : kToolbarButtons) {
        if (!m_toolbar.AddItem(b.id, kPanelPushButton, nullptr, Text(b.tooltip), &m_toolbarImages[b.frame], b.left, 0,
                               b.left + 40, 39)) {
            return 0;
        }
    }
    m_zoom = 1.0;
    SetZoomText();
    if (!m_toolbar.AddItem(kMaskViewZoomItem, kPanelPushButton, m_zoomText, nullptr, nullptr, 21, 1, 99, 39)) return 0;
    if (!m_hScroll.Create(m_window, this, kMaskViewHScrollId, 0, 0, 100, kScrollBarSize, 5)) return 0;
    // Both bars stay hidden until UpdateScrollBars finds a side of the image that does not fit.
    m_hScroll.Show(0);
    if (!m_vScroll.Create(m_window, this, kMaskViewVScrollId, 0, 0, kScrollBarSize, 100, 5)) return 0;
    m_vScroll.Show(0);
    if (!m_overlay.Create(m_window, this, kMaskViewOverlayId, 0, 0, 100, 100, 3)) return 0;
    m_overlay.Show(0);
    m_zoomMenu.m_id = kMaskViewMenuId;
    m_zoomMenu.m_layer = 201;
    ReadBackgroundColour();
    platform::CSingleLock guard(m_lock);
    AddChild(&m_toolbar);
    AddChild(&m_overlay);
    AddChild(&m_vScroll);
    AddChild(&m_hScroll);
    return 1;
}

void CMaskView::ReadBackgroundColour()
{
    // Keeps the low 16 bits of each stored value, since the colour channels are 16 bits wide.
    auto read = [](const DwordSetting& s) {
        return static_cast<uint16_t>(ReadRegDword(s.name, s.def, s.section, true) & 0xFFFF);
    };
    m_background.r = read(setting::kMaskBkColorR);
    m_background.g = read(setting::kMaskBkColorG);
    m_background.b = read(setting::kMaskBkColorB);
    m_background.a = 0;
}

void CMaskView::Release(int32_t flag)
{
    // The tool goes first, while the view, its overlay and its window are still usable: SetTool
    // calls the tool's Deactivate and takes its option panel out of the children.
    if (m_tool != nullptr) SetTool(nullptr);
    {
        platform::CSingleLock guard(m_lock);
        FreeImageBuffer(m_composed);
        FreeGray8(m_outline);
        m_outline = Gray8{};
    }
    m_zoomMenu.Release(0);
    if (m_window != nullptr) m_window->ReleaseSpriteCapture(this);
    m_panning = 0;
    CMessageSprite::Release(flag);
}

// Lays out the toolbar, image area, overlay and scroll bars for a new size. The scroll position
// goes back to the top left, and the zoom is kept.
void CMaskView::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CMessageSprite::SetRect(left, top, width, height);
    MarkDirty();
    const int32_t w = width, h = height;
    m_toolbar.SetRect(0, 0, w, kMaskViewToolbarHeight);
    if (PanelItem* item = m_toolbar.GetItem(kMaskViewZoomItem)) {
        platform::CSingleLock guard(m_toolbar.m_lock);
        // Pins the zoom caption to the right end: at width 800 it spans 721 to 799, the same 78
        // pixels as when it was created.
        item->left = w - 79;
        item->top = 1;
        item->right = w - 1;
        item->bottom = 39;
    }
    m_area = SpriteRect{0, kMaskViewToolbarHeight, w, h};
    // Needs the new m_area, from which it works out how much of the image fits, and composes the
    // picture for it.
    SetScrollOrigin(0, 0);
    // The overlay covers exactly m_area, so a point in its image is the same area point that the
    // tools receive from the mouse.
    m_overlay.SetRect(0, kMaskViewToolbarHeight, w, h - kMaskViewToolbarHeight);
    m_hScroll.SetRect(0, h - kScrollBarSize, w - kScrollBarSize, kScrollBarSize);
    m_vScroll.SetRect(w - kScrollBarSize, kMaskViewToolbarHeight, kScrollBarSize,
                      h - kMaskViewToolbarHeight - kScrollBarSize);
}

// The common end of scrolling and zooming: takes the wanted top-left image pixel, limits it, and
// refreshes the caption, picture and scroll bars. Callers set m_zoom first and may pass an origin
// outside the image.
void CMaskView::SetScrollOrigin(int32_t x, int32_t y)
{
    x = std::max(x, 0);
    y = std::max(y, 0);
    const int32_t aw = m_area.right - m_area.left;
    const int32_t ah = m_area.bottom - m_area.top;
    // The nudge keeps a fitted zoom (area / image) from losing the image's
    // last column or row to rounding: 854 / (854 / 2000.0) is 1999.99...
    SpriteRect s{x, y, x + static_cast<int32_t>(aw / m_zoom + 1e-7), y + static_cast<int32_t>(ah / m_zoom + 1e-7)};
    // An overshoot slides the window back instead of shrinking it: area 800 at zoom 2 shows 400
    // pixels, so x = 700 in a 1000 wide image gives 700 to 1100 and becomes 600 to 1000. An image
    // narrower than the window ends as 0 to its width.
    if (s.right > m_imageWidth) {
        s.left = std::max(0, s.left - (s.right - m_imageWidth));
        s.right = m_imageWidth;
    }
    if (s.bottom > m_imageHeight) {
        s.top = std::max(0, s.top - (s.bottom - m_imageHeight));
        s.bottom = m_imageHeight;
    }
    m_src = s;
    SetZoomText();
    m_toolbar.MarkDirty();
    Compose();
    UpdateScrollBars();
}

void CMaskView::SetZoomText()
{
    ShowZoomCaption(m_toolbar, kMaskViewZoomItem, m_zoom, m_zoomText);
}

// Renders the visible part of the image into m_composed at the current zoom and display mode, and
// sets m_dest to where it goes in the view. Mouse mapping, outlines and Draw rely on m_dest, so it
// has to run after a change of m_src, m_zoom or m_mode.
void CMaskView::Compose()
{
    if (m_work == nullptr) return;
    int32_t dw = m_src.right - m_src.left;
    int32_t dh = m_src.bottom - m_src.top;
    if (dw <= 0 || dh <= 0) return;
    // Keeps the size in image pixels, because dw and dh become output sizes below and the sampling
    // needs the ratio of the two.
    const double sw = dw, sh = dh;
    if (std::fabs(m_zoom - 1) > 1e-10) {
        // At least one output pixel, so that a tiny zoom on a narrow image still gives a valid
        // picture.
        dw = std::max(1, static_cast<int32_t>(dw * m_zoom + 0.5));
        dh = std::max(1, static_cast<int32_t>(dh * m_zoom + 0.5));
    }
    const int32_t aw = m_area.right - m_area.left;
    const int32_t ah = m_area.bottom - m_area.top;
    // Centres the picture: 300 image pixels at zoom 2 are 600 wide, which leaves 100 on each side
    // of an 800 wide area.
    SpriteRect dest{m_area.left + (aw - dw) / 2, m_area.top + (ah - dh) / 2, 0, 0};
    dest.right = dest.left + dw;
    dest.bottom = dest.top + dh;
    ImageBGRA8 picture{};
    if (!CreateImageBGRA8(picture, dw, dh)) return;
    std::memset(picture.data, 0, static_cast<size_t>(picture.byteSize));
    // Set only once the picture has its memory; after a failed allocation the old rectangle still
    // matches the old picture.
    m_dest = dest;
    const ImageBGRA16& image = m_mode == kMaskViewOriginal ? m_work->m_source : m_work->m_result;
    if (image.HasPixels()) {
        // Half an output pixel measured in image pixels, the distance between the samples averaged
        // when zoomed out: 1 at zoom 0.5, 2 at zoom 0.25.
        const double s = 0.5 / m_zoom;
        uint8_t bgB = 0, bgG = 0, bgR = 0;
        if (m_mode == kMaskViewColour) {
            const Pixel8 b = ConvertPixelToBGRA8(m_background);
            bgB = b.b;
            bgG = b.g;
            bgR = b.r;
        }
        for (int32_t i = 0; i < dh; ++i) {
            const double yf = m_src.top + i * sh / dh;
            Pixel8* out = picture.Row(i);
            for (int32_t j = 0; j < dw; ++j) {
                const double xf = m_src.left + j * sw / dw;
                Pixel16 p{};
                const auto x0 = static_cast<int32_t>(xf + 0.5);
                const auto y0 = static_cast<int32_t>(yf + 0.5);
                // Zoomed in, the nearest pixel is taken so that single pixels stay sharp. The +
                // 0.5 rounding is the same as in ImagePointAt and CMaskTool::ViewToImage, which
                // keeps clicks in step with what is shown.
                if (m_zoom >= 1) {
                    p = GetPixelOrZero(image, x0, y0);
                } else {
                    // The four corner samples are averaged: at zoom 0.25 the first output pixel
                    // reads columns 0 and 2 and rows 0 and 2. Each sum is at most 4 * 65535, which
                    // fits an int.
                    const auto x1 = static_cast<int32_t>(xf + 0.5 + s);
                    const auto y1 = static_cast<int32_t>(yf + 0.5 + s);
                    const Pixel16 q[4] = {GetPixelOrZero(image, x0, y0), GetPixelOrZero(image, x1, y0),
                                          GetPixelOrZero(image, x0, y1), GetPixelOrZero(image, x1, y1)};
                    p.b = static_cast<uint16_t>((q[0].b + q[1].b + q[2].b + q[3].b) / 4);
                    p.g = static_cast<uint16_t>((q[0].g + q[1].g + q[2].g + q[3].g) / 4);
                    p.r = static_cast<uint16_t>((q[0].r + q[1].r + q[2].r + q[3].r) / 4);
                    p.a = static_cast<uint16_t>((q[0].a + q[1].a + q[2].a + q[3].a) / 4);
                }
                Pixel8 c = ConvertPixelToBGRA8(p);
                const uint8_t a = c.a;
                switch (m_mode) {
                case kMaskViewOriginal:
                case kMaskViewNormal:
                case kMaskViewBlackWhite:
                    // Opaque pixels keep their colour; the others are laid over the checker, so
                    // the picture handed to Draw is opaque in these modes.
                    if (a < 255) {
                        const bool bw = m_mode == kMaskViewBlackWhite;
                        // The black and white mode uses a full contrast checker, 255 and 0, in
                        // which faint remains of transparency stand out more than on the soft 240
                        // and 160.
                        const uint8_t cell = Checker(j, i, bw ? 255 : 240, bw ? 0 : 160);
                        c = Pixel8{Over(c.b, a, cell), Over(c.g, a, cell), Over(c.r, a, cell), 255};
                    }
                    break;
                case kMaskViewMask:
                    // Shows the alpha itself as grey: 0 is black, 255 white.
                    c = Pixel8{a, a, a, 255};
                    break;
                case kMaskViewColour:
                    if (a < 255) c = Pixel8{Over(c.b, a, bgB), Over(c.g, a, bgG), Over(c.r, a, bgR), 255};
                    break;
                default:
                    break;
                }
                out[j] = c;
            }
        }
    }
    // Comes after m_dest is set, since the outline plane takes its size from it, and outside the
    // guard below, since it locks m_lock itself.
    DrawMarkOutlines();
    {
        // The pixel loop worked on a local image, so the lock is held just for the copy.
        platform::CSingleLock guard(m_lock);
        CopyImageBGRA8(m_composed, &picture);
    }
    FreeImageBuffer(picture);
    MarkDirty();
}

// Builds m_outline, a plane of the size of m_dest that holds the edges of the shown mark planes:
// 255 for the first (inside), 128 for the second (outside), 0 elsewhere. AnimateAnts turns these
// values into moving dashes.
void CMaskView::DrawMarkOutlines()
{
    if (m_work == nullptr || m_work->m_markers.empty()) return;
    const Gray8* planes[2] = {nullptr, nullptr};
    const bool shown[2] = {m_showInside, m_showOutside};
    bool any = false;
    for (size_t k = 0; k < 2 && k < m_work->m_markers.size(); ++k) {
        const Gray8* plane = m_work->m_markers[k].get();
        if (plane != nullptr && plane->HasPixels() && shown[k]) {
            planes[k] = plane;
            any = true;
        }
    }
    // Nothing to show: without an outline plane Draw stops animating.
    if (!any) {
        platform::CSingleLock guard(m_lock);
        FreeGray8(m_outline);
        m_outline = Gray8{};
        return;
    }
    const int32_t dw = m_dest.right - m_dest.left;
    const int32_t dh = m_dest.bottom - m_dest.top;
    ScopedImage<Gray8> temp;
    if (!CreateGray8(*temp, dw, dh)) return;
    platform::CSingleLock guard(m_lock);
    if (!CreateGray8(m_outline, dw, dh)) {
        m_outline = Gray8{};
        return;
    }
    std::memset(m_outline.data, 0, static_cast<size_t>(m_outline.byteSize));
    for (int32_t k = 0; k < 2; ++k) {
        const Gray8* plane = planes[k];
        if (plane == nullptr) continue;
        const uint8_t value = k == 0 ? 255 : 128;
        for (int32_t i = 0; i < dh; ++i) {
            // The clamp is needed because rounding can pass the last row: at zoom 2 and 100 rows,
            // i = 199 gives int(99.5 + 0.5) = 100, which becomes 99.
            const int32_t py = std::clamp(static_cast<int32_t>(i / m_zoom + 0.5) + m_src.top, 0, plane->height - 1);
            uint8_t* row = temp->Row(i);
            const uint8_t* in = plane->Row(py);
            for (int32_t j = 0; j < dw; ++j) {
                const int32_t px = std::clamp(static_cast<int32_t>(j / m_zoom + 0.5) + m_src.left, 0, plane->width - 1);
                row[j] = in[px];
            }
        }
        // A second pass, because the edge test looks at the rows above and below, and these must
        // be scaled already.
        for (int32_t i = 0; i < dh; ++i) {
            const uint8_t* row = temp->Row(i);
            uint8_t* out = m_outline.Row(i);
            for (int32_t j = 0; j < dw; ++j) {
                if (row[j] < 128) continue;
                // The border tests come first so that the neighbour reads after them stay inside
                // the plane. They also close the line where a mark is cut off by the border of the
                // picture.
                const bool edge = i == 0 || j == 0 || i == dh - 1 || j == dw - 1 || row[j - 1] < 128 ||
                                  row[j + 1] < 128 || temp->Row(i - 1)[j] < 128 || temp->Row(i + 1)[j] < 128;
                // Where both outlines meet, the larger value wins, so inside (255) covers outside
                // (128).
                if (edge) out[j] = std::max(out[j], value);
            }
        }
    }
}

// Runs on the render thread and never composes there: it posts kSmMaskRecompose, which OnMessage
// answers with Compose. It returns 0 when nothing was drawn.
int32_t CMaskView::Draw(uint32_t tick)
{
    if (m_work != nullptr) {
        if (!m_composed.HasPixels()) {
            PostSpriteMessage(this, kSmMaskRecompose, 0, 0, this);
            return 0;
        }
        // The exchange clears the flag as it reads it: several changes between two frames cost one
        // recompose, and a change made after the read is seen by the next frame.
        if (m_work->m_dirty.exchange(0) != 0) PostSpriteMessage(this, kSmMaskRecompose, 0, 0, this);
    }
    const uint32_t second = tick / 1000;
    // The ants advance when tick / 1000 changes, for example from 1999 to 2000, and also with each
    // full redraw.
    const bool changed = second != m_antSecond;
    m_antSecond = second;
    const bool full = m_dirty.load() != 0 && m_composed.HasPixels();
    const bool ants = m_outline.HasPixels();
    // Goes on for a full redraw, or for an ant step while there is an outline; an unchanged view
    // costs nothing.
    if (!full && !(changed && ants)) return 0;
    if (!m_surface.HasPixels()) return 0;
    std::memset(m_surface.data, 0, static_cast<size_t>(m_surface.byteSize));
    // The surface starts transparent: the picture brings its own alpha.
    AlphaBlendImage(m_surface, m_composed, m_dest.left, m_dest.top, true, 256);
    // The dashes go over the freshly blended picture, so the previous dashes need no erasing.
    if (ants) AnimateAnts();
    if (full) Invalidate(0, 0, 0, 0, 1);
    else Invalidate(m_dest.left, m_dest.top, m_dest.right, m_dest.bottom, 1);
    return 1;
}

// Draws the outline as dashes of four pixels along the diagonals, moved one pixel per call. With s
// = col + row, call 1 darkens s = 3 to 6, call 2 s = 2 to 5, call 4 s = 0 to 3; after eight calls
// the pattern repeats.
void CMaskView::AnimateAnts()
{
    const uint32_t n = ++MaskAntCounter();
    const uint32_t phase = n % 4;
    const uint32_t half = (n / 4) % 2;
    // An outline made for another picture size would be drawn in the wrong place, so it is skipped
    // until its size matches m_dest.
    if (m_outline.width != m_dest.right - m_dest.left || m_outline.height != m_dest.bottom - m_dest.top) return;
    for (int32_t row = 0; row < m_outline.height; ++row) {
        const int32_t sy = m_dest.top + row;
        if (sy < 0 || sy >= m_surface.height) continue;
        const uint8_t* line = m_outline.Row(row);
        Pixel8* dst = m_surface.Row(sy);
        for (int32_t col = 0; col < m_outline.width; ++col) {
            const uint8_t v = line[col];
            const int32_t sx = m_dest.left + col;
            if (v == 0 || sx < 0 || sx >= m_surface.width) continue;
            // A lit dash takes the plane's value, so inside shows white and outside mid grey; the
            // gaps of both are black. Alpha is left as it is.
            const uint8_t g = ((static_cast<uint32_t>(col + row) + phase) / 4) % 2 == half ? v : 0;
            dst[sx].b = dst[sx].g = dst[sx].r = g;
        }
    }
}

// Moves to the next entry of kMaskZoomSteps and puts the image point (x, y) at the centre of the
// area. The search relies on the table rising, and it also works from a zoom between two steps, as
// BestFit can leave.
void CMaskView::ZoomStep(bool zoomIn, int32_t x, int32_t y)
{
    const double old = m_zoom;
    if (zoomIn) {
        if (m_zoom < kMaskZoomSteps.front()) {
            m_zoom = kMaskZoomSteps.front();
        } else {
            for (double step : kMaskZoomSteps) {
                if (step > m_zoom) {
                    m_zoom = step;
                    break;
                }
            }
        }
    } else {
        if (m_zoom > kMaskZoomSteps.back()) {
            m_zoom = kMaskZoomSteps.back();
        } else {
            for (auto it = kMaskZoomSteps.rbegin(); it != kMaskZoomSteps.rend(); ++it) {
                if (*it < m_zoom) {
                    m_zoom = *it;
                    break;
                }
            }
        }
    }
    // Already at the end of the table: the position stays too, rather than jumping to the point.
    if (m_zoom == old) return;
    const int32_t aw = m_area.right - m_area.left;
    const int32_t ah = m_area.bottom - m_area.top;
    // Half the visible size is taken off the point: area 800 at zoom 2 shows 400 pixels, so x =
    // 500 gives an origin of 300 and the view spans 300 to 700.
    SetScrollOrigin(x - static_cast<int32_t>(aw / (2 * m_zoom)), y - static_cast<int32_t>(ah / (2 * m_zoom)));
}

void CMaskView::SetZoomKeepCentre(double zoom)
{
    // Written as !(zoom > 0) so that NaN is refused along with zero and negative values; the zoom
    // is a divisor throughout.
    if (zoom == m_zoom || !(zoom > 0)) return;
    const int32_t cx = (m_dest.left + m_dest.right) / 2;
    const int32_t cy = (m_dest.top + m_dest.bottom) / 2;
    // Must be read before m_zoom changes, because ImagePointAt combines m_dest, m_src and m_zoom
    // as the last Compose left them.
    const MaskPoint centre = ImagePointAt(cx, cy);
    m_zoom = zoom;
    const int32_t aw = m_area.right - m_area.left;
    const int32_t ah = m_area.bottom - m_area.top;
    SetScrollOrigin(centre.x - static_cast<int32_t>(aw / (2 * m_zoom)),
                    centre.y - static_cast<int32_t>(ah / (2 * m_zoom)));
}

// Picks the largest zoom, up to 100%, at which the whole image fits the area. Smaller images are
// not enlarged.
void CMaskView::BestFit()
{
    const int32_t aw = m_area.right - m_area.left;
    const int32_t ah = m_area.bottom - m_area.top;
    if (m_imageWidth <= 0 || m_imageHeight <= 0 || aw <= 0 || ah <= 0) return;
    double zoom = 0;
    // Compares the two ratios by cross multiplication, in 64 bits to avoid overflow. Area 800 x
    // 600 and image 2000 x 1000: 800000 < 1200000, so the width limits and the zoom is 800 / 2000
    // = 0.4.
    if (static_cast<int64_t>(aw) * m_imageHeight < static_cast<int64_t>(ah) * m_imageWidth) {
        zoom = static_cast<double>(aw) / m_imageWidth;
    } else {
        zoom = static_cast<double>(ah) / m_imageHeight;
    }
    m_zoom = std::min(zoom, 1.0);
    SetScrollOrigin(0, 0);
}

int32_t CMaskView::ShowZoomMenu()
{
    if (m_window == nullptr) return 0;
    // The menu is rebuilt at each opening, so the old content is released first.
    m_zoomMenu.Release(0);
    m_zoomMenu.AddItem(u"bestfit", 1, Text(u"bestfit"), nullptr);
    m_zoomMenu.AddItem(nullptr, 0, nullptr, nullptr);
    // Commands 2 to 10 follow the order of kZoomMenuTexts; OnMessage subtracts 2 to index
    // kZoomMenuValues, so both tables must keep the same order.
    for (int32_t i = 0; i < 9; ++i) m_zoomMenu.AddItem(kZoomMenuTexts[i], i + 2, kZoomMenuTexts[i], nullptr);
    for (auto& item : m_zoomMenu.m_items) {
        if (item->separator) item->rowHeight = 10;
    }
    const SpritePoint corner = ClientToWindow(SpritePoint{m_area.right, m_area.top});
    return m_zoomMenu.ShowMenu(m_window, true, false, this, corner.x, corner.y);
}

void CMaskView::OnToolbarClick(int32_t item)
{
    const int32_t cx = (m_dest.left + m_dest.right) / 2;
    const int32_t cy = (m_dest.top + m_dest.bottom) / 2;
    switch (item) {
    // Items 1 and 2 zoom in and out around the image point now at the centre of the picture.
    case 1:
    case 2: {
        const MaskPoint p = ImagePointAt(cx, cy);
        ZoomStep(item == 1, p.x, p.y);
        break;
    }
    // Actual size starts at the top left corner of the image, unlike the menu's 100%, which keeps
    // the centre.
    case 4:
        m_zoom = 1.0;
        SetScrollOrigin(0, 0);
        break;
    case 3:
        BestFit();
        break;
    case kMaskViewZoomItem:
        ShowZoomMenu();
        break;
    default:
        break;
    }
}

// Scrolls when the view point (x, y) is near or beyond an edge of the image area and there is
// hidden image on that side.
void CMaskView::AutoScroll(int32_t x, int32_t y)
{
    const int32_t visibleW = m_src.right - m_src.left;
    const int32_t visibleH = m_src.bottom - m_src.top;
    if (visibleW >= m_imageWidth && visibleH >= m_imageHeight) return;
    // About 64 screen pixels whatever the zoom: 32 image pixels at zoom 2, 128 at zoom 0.5.
    const auto step = static_cast<int32_t>(64 / m_zoom);
    if (visibleW < m_imageWidth) {
        if (x < m_area.left + kAutoScrollMargin && m_src.left > 0) {
            SetScrollOrigin(m_src.left - step, m_src.top);
        } else if (x > m_area.right - kAutoScrollMargin && m_src.right < m_imageWidth) {
            SetScrollOrigin(m_src.left + step, m_src.top);
        }
    }
    // The axes are handled in turn, so a point in a corner scrolls both ways; this part reads
    // m_src as the horizontal step has just left it.
    if (visibleH < m_imageHeight) {
        if (y < m_area.top + kAutoScrollMargin && m_src.top > 0) {
            SetScrollOrigin(m_src.left, m_src.top - step);
        } else if (y > m_area.bottom - kAutoScrollMargin && m_src.bottom < m_imageHeight) {
            SetScrollOrigin(m_src.left, m_src.top + step);
        }
    }
}

void CMaskView::UpdateScrollBars()
{
    const int32_t visibleW = m_src.right - m_src.left;
    const int32_t visibleH = m_src.bottom - m_src.top;
    // The bars work in image pixels: range is the image side, page the visible part, position the
    // origin. OnMessage can therefore pass a bar's position straight to SetScrollOrigin.
    auto update = [](CSScrollBar& bar, int32_t visible, int32_t total, int32_t position) {
        if (visible < total) {
            bar.m_minimum = 0;
            bar.m_maximum = total;
            bar.m_page = visible;
            bar.m_position = position;
            bar.Show(1);
            bar.MarkDirty();
        } else if (bar.m_visible.load()) {
            bar.Show(0);
        }
    };
    update(m_hScroll, visibleW, m_imageWidth, m_src.left);
    update(m_vScroll, visibleH, m_imageHeight, m_src.top);
    MarkDirty();
}

void CMaskView::ScrollBy(bool vertical, int32_t amount)
{
    // The amount is in image pixels and may lead past the image; SetScrollOrigin limits it.
    if (vertical) SetScrollOrigin(m_src.left, m_src.top + amount);
    else SetScrollOrigin(m_src.left + amount, m_src.top);
}

// Switches the active tool; null leaves the view without one. The old tool is deactivated while it
// is still m_tool, and its option panel is only unlinked, not deleted, since the view does not own
// it.
int32_t CMaskView::SetTool(CMaskTool* tool)
{
    if (m_tool != nullptr) m_tool->Deactivate();
    if (m_shownPanel != nullptr) {
        platform::CSingleLock guard(m_lock);
        std::erase(m_children, static_cast<CSprite*>(m_shownPanel));
        m_shownPanel = nullptr;
    }
    m_tool = tool;
    // The new tool must not see a left button as held when the press went to the old one.
    m_buttonState = 0;
    {
        // The render thread draws the tool through the overlay, so the content is changed under
        // the overlay's lock.
        platform::CSingleLock guard(m_overlay.m_lock);
        m_overlay.SetContent(nullptr, tool);
    }
    if (tool != nullptr) {
        m_overlay.Show(1);
        m_overlay.MarkDirty();
        if (tool->m_optionPanel != nullptr) {
            CMessageSprite* panel = tool->m_optionPanel;
            panel->m_parent = this;
            {
                platform::CSingleLock guard(m_lock);
                AddChild(panel);
            }
            m_shownPanel = panel;
            // The option panel shares the toolbar's strip, to the right of its buttons.
            panel->SetRect(kOptionPanelLeft, 0, kOptionPanelWidth, kMaskViewToolbarHeight);
        }
    } else {
        m_overlay.Show(0);
        Invalidate(m_area.left, m_area.top, m_area.right, m_area.bottom, 1);
    }
    MarkDirty();
    return 1;
}

// Decides whether the mouse belongs to the tool. Space suspends the tool so that the picture can
// be dragged. A tool that holds the mouse keeps it over the toolbar and scroll bars too; otherwise
// child sprites come first.
bool CMaskView::ToolTakes(int32_t x, int32_t y)
{
    return m_tool != nullptr && !m_spaceHeld && (m_tool->m_mouseHeld != 0 || !ChildUnder(x, y));
}

bool CMaskView::InDest(int32_t x, int32_t y) const
{
    return x >= m_dest.left && x < m_dest.right && y >= m_dest.top && y < m_dest.bottom;
}

// True when no part of the image is hidden, so there is nothing to drag; panning and the hand
// cursor depend on it.
bool CMaskView::WholeImageShown() const
{
    return m_src.left == 0 && m_src.top == 0 && m_src.right >= m_imageWidth && m_src.bottom >= m_imageHeight;
}

MaskPoint CMaskView::ImagePointAt(int32_t x, int32_t y) const
{
    const int32_t ix = static_cast<int32_t>((x - m_dest.left) / m_zoom + 0.5) + m_src.left;
    const int32_t iy = static_cast<int32_t>((y - m_dest.top) / m_zoom + 0.5) + m_src.top;
    // Limited to the image, unlike CMaskTool::ViewToImage. The inner max keeps the upper bound at
    // 0 or more while no image size is set, as std::clamp needs.
    return MaskPoint{std::clamp(ix, 0, std::max(m_imageWidth - 1, 0)), std::clamp(iy, 0, std::max(m_imageHeight - 1, 0))};
}

void CMaskView::OnMouseWheel(int32_t x, int32_t y, int32_t delta)
{
    if (!ChildUnder(x, y) && InDest(x, y) && !m_panning && (delta & 0xFFFF) != 0) {
        const MaskPoint p = ImagePointAt(x, y);
        // The low 16 bits hold a signed amount: 0xFF88 is -120 and zooms out. The point under the
        // cursor moves to the centre of the area.
        ZoomStep(static_cast<int16_t>(delta & 0xFFFF) > 0, p.x, p.y);
        OnSetCursor(x, y);
    }
    CMessageSprite::OnMouseWheel(x, y, delta);
}

void CMaskView::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    m_eventModifiers = flags & (platform::MK_SHIFT | platform::MK_CONTROL);
    const int32_t ax = x - m_area.left, ay = y - m_area.top;
    if (ToolTakes(x, y)) {
        if (m_window != nullptr) m_window->SetFocusSprite(this, 0);
        // The tool gets the previous point along with the new one, so m_previous is updated only
        // after the call.
        if (m_tool->OnMouseMove(m_buttonState, m_previous.x, m_previous.y, ax, ay)) {
            m_previous = MaskPoint{ax, ay};
            return;
        }
    }
    m_previous = MaskPoint{ax, ay};
    if (!ChildUnder(x, y) && m_panning) {
        // Keeps the grabbed image point under the cursor: with an anchor of 300 at zoom 2 and the
        // cursor 100 pixels into the picture, the origin becomes 300 - 50 = 250.
        SetScrollOrigin(m_panAnchor.x - static_cast<int32_t>((x - m_dest.left) / m_zoom + 0.5),
                        m_panAnchor.y - static_cast<int32_t>((y - m_dest.top) / m_zoom + 0.5));
        OnSetCursor(x, y);
    }
    CMessageSprite::OnMouseMove(x, y, flags);
}

void CMaskView::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    m_eventModifiers = flags & (platform::MK_SHIFT | platform::MK_CONTROL);
    const int32_t ax = x - m_area.left, ay = y - m_area.top;
    if (ToolTakes(x, y)) {
        // The first move after the press then starts from the point of the press.
        m_previous = MaskPoint{ax, ay};
        m_buttonState = 1;
        if (m_tool->OnButtonDown(1, ax, ay, flags)) return;
    }
    // Reached when the tool is absent, suspended or did not want the press. Panning starts on the
    // picture and only while part of the image is hidden; the capture keeps the drag going outside
    // the view.
    if (!ChildUnder(x, y) && m_work != nullptr && InDest(x, y) && !WholeImageShown() && !m_panning) {
        if (m_window != nullptr) m_window->SetSpriteCapture(this);
        m_panning = 1;
        m_panAnchor = ImagePointAt(x, y);
    }
    CMessageSprite::OnLButtonDown(x, y, flags);
}

void CMaskView::OnRButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    m_eventModifiers = flags & (platform::MK_SHIFT | platform::MK_CONTROL);
    // The right button neither changes m_buttonState nor starts a pan; what the tool leaves goes
    // to the base class.
    if (ToolTakes(x, y) && m_tool->OnButtonDown(0, x - m_area.left, y - m_area.top, flags)) return;
    CMessageSprite::OnRButtonDown(x, y, flags);
}

void CMaskView::OnLButtonUp(int32_t x, int32_t y, uint32_t flags)
{
    // Cleared before the tool is asked, so it is reset whoever handles the release.
    m_buttonState = 0;
    if (ToolTakes(x, y) && m_tool->OnButtonUp(1, x - m_area.left, y - m_area.top, flags)) return;
    // A release that ends a pan is used up here and does not reach the base class.
    if (m_panning) {
        m_panning = 0;
        if (m_window != nullptr) m_window->ReleaseSpriteCapture(this);
        return;
    }
    CMessageSprite::OnLButtonUp(x, y, flags);
}

void CMaskView::OnLButtonDblClk(int32_t x, int32_t y, uint32_t flags)
{
    // Tests the child sprites even when the tool holds the mouse, so a double click on the toolbar
    // does not reach the tool.
    if (m_tool != nullptr && !m_spaceHeld && !ChildUnder(x, y)) {
        m_tool->OnDoubleClick(1, x - m_area.left, y - m_area.top, flags);
    }
}

void CMaskView::OnKeyDown(uint32_t key, uint32_t, uint32_t)
{
    // While Space is held ToolTakes answers false, and the left button drags the picture.
    if (key == kKeySpace) m_spaceHeld = true;
    if ((key == kKeyShift || key == kKeyCtrl) && m_tool != nullptr) m_tool->OnModifierKey(key);
}

void CMaskView::OnKeyUp(uint32_t key, uint32_t)
{
    if (key == kKeySpace) m_spaceHeld = false;
    // The last mouse event may still report the key as held, and HeldModifiers joins those flags
    // with the keyboard state. They are cleared before the tool is told, so it reads the key as
    // released.
    if (key == kKeyShift) m_eventModifiers &= ~platform::MK_SHIFT;
    if (key == kKeyCtrl) m_eventModifiers &= ~platform::MK_CONTROL;
    if ((key == kKeyShift || key == kKeyCtrl) && m_tool != nullptr) m_tool->OnModifierKey(key);
}

// The capture is already gone: the tool and the pan just forget that they held the mouse, and
// nothing is released.
void CMaskView::OnCaptureLost()
{
    if (m_tool != nullptr) m_tool->OnMouseLeave();
    m_panning = 0;
}

int32_t CMaskView::OnSetCursor(int32_t x, int32_t y)
{
    // The tool sets its own cursor, so the view reports the request as handled and leaves the
    // cursor alone.
    if (ToolTakes(x, y)) return 1;
    if (m_work != nullptr && InDest(x, y) && !WholeImageShown()) {
        if (m_window != nullptr) {
            const int32_t hand = GetUIResources().handCursor;
            m_window->Platform().SetCursor(hand >= 0 ? hand : static_cast<int32_t>(platform::CursorKind::Hand));
        }
        return 1;
    }
    return CMessageSprite::OnSetCursor(x, y);
}

int32_t CMaskView::OnMessage(const SpriteMessage& message)
{
    // The sender may be gone (a popup that lived on the stack): it is only
    // compared, never read.
    const CSprite* sender = message.sender;
    // True for the shown option panel and its direct children, so the controls on it report to the
    // tool.
    const bool fromPanel =
        m_shownPanel != nullptr && sender != nullptr &&
        (sender == m_shownPanel || std::find(m_shownPanel->m_children.begin(), m_shownPanel->m_children.end(),
                                             sender) != m_shownPanel->m_children.end());
    if (m_tool != nullptr && (fromPanel || (message.sender == nullptr && message.code == 11101))) {
        m_tool->OnPanelMessage(message);
        return CMessageSprite::OnMessage(message);
    }
    const bool vertical = message.sender == &m_vScroll;
    const bool scrollBar = vertical || message.sender == &m_hScroll;
    switch (message.code) {
    case kSmScrollArrow1:
    case kSmScrollArrow2:
        if (scrollBar) {
            // An arrow moves about 16 screen pixels: 8 image pixels at zoom 2, 32 at zoom 0.5.
            const auto step = static_cast<int32_t>(16 / m_zoom);
            ScrollBy(vertical, message.code == kSmScrollArrow1 ? -step : step);
        }
        break;
    case kSmScrollChanged:
        if (scrollBar) {
            if (vertical) SetScrollOrigin(m_src.left, m_vScroll.m_position.load());
            else SetScrollOrigin(m_hScroll.m_position.load(), m_src.top);
        }
        break;
    case kSmMenuCommand:
        if (message.p1 == 1) BestFit();
        else if (message.p1 >= 2 && message.p1 <= 10) SetZoomKeepCentre(kZoomMenuValues[message.p1 - 2]);
        break;
    case kSmPanelClicked:
        if (message.sender == &m_toolbar && message.p1 >= 1 && message.p1 <= 31) {
            OnToolbarClick(static_cast<int32_t>(message.p1));
        }
        break;
    // Posted by Draw when there is no picture yet or the work data was marked dirty.
    case kSmMaskRecompose:
        Compose();
        break;
    default:
        break;
    }
    return CMessageSprite::OnMessage(message);
}
