/*
 * Shows one picture, held as 8-bit or 16-bit pixels, in a sprite with a toolbar, a caption, a zoom
 * label and a small navigator box. The view state is m_zoom plus m_visible, the part of the
 * picture in view in picture pixels; changes of zoom, drags, keys and resizes end in SetOrigin,
 * which clamps that part and marks the sprite dirty. Draw then paints from this state under m_lock
 * and records where the picture, navigator and label landed, and the mouse handlers test against
 * those rectangles. Notify tells the parent sprite about changes and clicks.
 */
#include "ui/PictureView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/ImageResample.h"
#include "platform/Utf.h"
#include "platform/WindowEvents.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

// Must stay in rising order: StepZoom takes the first larger entry from the front, or the first
// smaller one from the back.
constexpr double kZoomSteps[] = {0.1, 0.25, 0.333333333, 0.5, 0.66666666666, 1, 2, 3,
                                 4,   5,    6,           7,   8,             9, 10, 20};
// Runs parallel to kMenuZoomTexts. Entry i is menu command 2 + i, so 100% at index 3 arrives in
// OnMessage as command 5.
constexpr double kMenuZooms[] = {8, 4, 2, 1, 0.666667, 0.5, 0.333333, 0.25, 0.1};
constexpr const char16_t* kMenuZoomTexts[] = {u"800%", u"400%", u"200%", u"100%", u"66%",
                                              u"50%",  u"33%",  u"25%",  u"10%"};

// Cuts the text at 63 characters so the closing zero fits in the field; a null text gives an empty
// caption, which Draw skips.
void CopyCaption(char16_t (&field)[64], const char16_t* text)
{
    size_t n = 0;
    if (text) {
        while (n < 63 && text[n]) {
            field[n] = text[n];
            ++n;
        }
    }
    field[n] = 0;
}

// Right and bottom edges are outside, so an empty rectangle contains no point. Clearing
// m_navigator or m_zoomLabel to {} is therefore enough to switch off its clicks and cursor.
bool Inside(const SpriteRect& r, int32_t x, int32_t y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

CSPicView::CSPicView()
{
    m_inputFlags = 3;
}

CSPicView::~CSPicView()
{
    // Only images made here are freed. m_image and m_plane point at the caller's picture, which
    // has to live as long as it is shown.
    FreeImageBuffer(m_labelImage);
    FreeImageBuffer(m_captionImage);
    FreeImageBuffer(m_overview);
}

// The number after each text is one less than the code OnMessage switches on: 0 zooms in as case
// 1, 4 fits the picture as case 5. Change both together. When the toolbar can't be created, the
// result is 0 and no child is added.
int32_t CSPicView::OnCreate()
{
    m_toolbar.AddToolItem(GetLocalString(u"zoomin"), 0, 0);
    m_toolbar.AddToolItem(GetLocalString(u"zoomout"), 1, 0);
    m_toolbar.AddToolItem(GetLocalString(u"realsize"), 3, 1);
    m_toolbar.AddToolItem(GetLocalString(u"bestfit"), 4, 0);
    if (!m_toolbar.Create(this, 0, 0, 100, 100)) return 0;
    AddChild(&m_toolbar);
    return 1;
}

void CSPicView::Release(int32_t flag)
{
    m_zoomMenu.Close(false);
    m_zoomMenu.Release(0);
    CMessageSprite::Release(flag);
    FreeImageBuffer(m_overview);
    // Forgets which picture the freed overview came from, so DrawNavigator builds a new one if the
    // view is used again.
    m_overviewOf = nullptr;
}

void CSPicView::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CMessageSprite::SetRect(left, top, width, height);
    m_toolbar.SetRect(4, 4, m_toolbar.GetWidth(), 30);
    // Leaves a 4 pixel margin and the header above. The max calls keep the rectangle from turning
    // inside out in a tiny window: a width of 3 gives right = 4, equal to left, not -1.
    m_view = {4, kPicViewHeader, std::max(4, width - 4), std::max(kPicViewHeader, height - 4)};
    // The zoom stays as it was, but a new view size shows more or less of the picture, so the
    // visible part has to be worked out and clamped again.
    SetOrigin(m_visible.left, m_visible.top);
    // Draw renders the caption again only when it is absent or too wide. Without this, a caption
    // cut short for a narrow window would stay cut after widening.
    FreeImageBuffer(m_captionImage);
    MarkDirty();
}

void CSPicView::GetFocusRect(SpriteRect& rect)
{
    rect = HasPicture() ? ClientRectToWindow(m_view) : SpriteRect{};
}

// Kind 0 reports a changed zoom or position, 1 a click with its picture point packed in p2, and 10
// the end of a drag or a navigator jump while the zoom is locked. Without a parent that is a
// message sprite and takes input, the report is dropped.
void CSPicView::Notify(int32_t kind, intptr_t p2)
{
    auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
    if (!parent || !parent->TakesInput()) return;
    PostSpriteMessage(parent, kSmPicViewChanged, kind, p2, this);
}

// Keeps the pointer, not a copy. An image without pixels counts as none and clears the view.
void CSPicView::SetImage(const ImageBGRA8* image, const char16_t* caption)
{
    image = image && image->HasPixels() ? image : nullptr;
    ShowPicture(image, nullptr, image ? image->width : 0, image ? image->height : 0, caption);
}

void CSPicView::SetPlaneImage(const ImageBGRA16* plane, const char16_t* caption)
{
    plane = plane && plane->HasPixels() ? plane : nullptr;
    ShowPicture(nullptr, plane, plane ? plane->width : 0, plane ? plane->height : 0, caption);
}

// At most one of image and plane is set; the drawing code tries m_image first and falls back to
// m_plane. The pointers change under m_lock so that Draw, which holds it for a whole paint, sees
// one consistent picture.
void CSPicView::ShowPicture(const ImageBGRA8* image, const ImageBGRA16* plane, int32_t width,
                            int32_t height, const char16_t* caption)
{
    {
        platform::CSingleLock lock(m_lock);
        m_image = image;
        m_plane = plane;
        m_pictureWidth = width;
        m_pictureHeight = height;
        CopyCaption(m_caption, caption);
        FreeImageBuffer(m_captionImage);
        FreeImageBuffer(m_overview);
        // A new picture can sit at the address of the old one, so comparing pointers in
        // DrawNavigator would not notice the change by itself.
        m_overviewOf = nullptr;
        m_sizeSeen = 0;
    }
    FitImage();
    m_rebuildLabel = 1;
    MarkDirty();
}

// Takes any wanted top left corner, in picture pixels, and pulls it back into range, so callers
// needn't clamp. With a view 400 wide at zoom 2, 200 pixels are visible; asking for x = 900 in a
// picture 1000 wide gives 900 to 1100, shifted by 100 to 800 to 1000.
void CSPicView::SetOrigin(int32_t x, int32_t y)
{
    platform::CSingleLock lock(m_lock);
    x = std::max(0, x);
    y = std::max(0, y);
    const double z = m_zoom > 0 ? m_zoom : 1.0;
    const auto w = static_cast<int32_t>(ViewWidth() / z);
    const auto h = static_cast<int32_t>(ViewHeight() / z);
    SpriteRect v{x, y, x + w, y + h};
    if (v.right > m_pictureWidth) {
        // The shift is limited to v.left so the left edge can't go below 0. A picture 100 wide
        // with 200 visible therefore ends at 0 to 200, past its right edge; code that reads
        // m_visible has to allow for that.
        const int32_t shift = std::min(v.left, v.right - m_pictureWidth);
        v.left -= shift;
        v.right -= shift;
    }
    if (v.bottom > m_pictureHeight) {
        const int32_t shift = std::min(v.top, v.bottom - m_pictureHeight);
        v.top -= shift;
        v.bottom -= shift;
    }
    m_visible = v;
    m_redrawPicture = 1;
    MarkDirty();
}

// Turns a client point into a picture pixel, or {0, 0} outside the view. At zoom 2 with
// m_view.left 4 and m_visible.left 100, x = 24 gives 20 / 2 + 100 = 110. The result is held to the
// last visible pixel, since rounding can step one past it.
SpritePoint CSPicView::ScreenToImage(int32_t x, int32_t y) const
{
    if (!Inside(m_view, x, y) || m_zoom <= 0) return {0, 0};
    int32_t px = static_cast<int32_t>(std::lround((x - m_view.left) / m_zoom)) + m_visible.left;
    int32_t py = static_cast<int32_t>(std::lround((y - m_view.top) / m_zoom)) + m_visible.top;
    px = std::min(px, m_visible.right - 1);
    py = std::min(py, m_visible.bottom - 1);
    return {px, py};
}

// Uses the rectangle DrawPicture last painted, and the whole view before the first paint or when
// there is no picture.
SpritePoint CSPicView::CentrePoint() const
{
    const SpriteRect& s = m_shown.right > m_shown.left ? m_shown : m_view;
    return ScreenToImage((s.left + s.right) / 2, (s.top + s.bottom) / 2);
}

void CSPicView::SetZoom(double factor)
{
    if ((m_zoomLocked && factor != 1.0) || factor == m_zoom || factor <= 0) return;
    // Has to be read before m_zoom changes, because ScreenToImage divides by the current zoom.
    const SpritePoint c = CentrePoint();
    m_zoom = factor;
    // Puts the old centre back in the middle: centre 500, view width 400 and factor 2 give 500 -
    // 200 / 2 = 400, so 400 to 600 is visible.
    const auto x = static_cast<int32_t>(c.x - (ViewWidth() / 2) / factor);
    const auto y = static_cast<int32_t>(c.y - (ViewHeight() / 2) / factor);
    SetOrigin(x, y);
    if (factor >= 0.1) Notify(0);
    m_rebuildLabel = 1;
}

// Takes the smaller of the two ratios so both sides fit, and caps it at 1 so a small picture isn't
// enlarged: 2000 x 1000 in a 500 x 400 view gives min(0.25, 0.4) = 0.25. A locked zoom stays at 1.
void CSPicView::FitImage()
{
    double zoom = 1.0;
    if (m_pictureWidth > 0 && m_pictureHeight > 0 && ViewWidth() > 0 && ViewHeight() > 0) {
        zoom = std::min(static_cast<double>(ViewWidth()) / m_pictureWidth,
                        static_cast<double>(ViewHeight()) / m_pictureHeight);
        zoom = std::min(zoom, 1.0);
    }
    if (m_zoomLocked) zoom = 1.0;
    m_zoom = zoom;
    SetOrigin(0, 0);
    if (m_zoom >= 0.1) Notify(0);
    m_rebuildLabel = 1;
}

// Sends no Notify, so a parent that answers one view's change by copying it to another gets no
// report back from the copy. SetOrigin clamps to this view's own picture and size, so the two
// corners can differ.
void CSPicView::CopyViewState(const CSPicView& other)
{
    if (&other == this || other.m_zoom <= 0) return;
    m_zoom = other.m_zoom;
    SetOrigin(other.m_visible.left, other.m_visible.top);
    m_rebuildLabel = 1;
}

// Moves to the neighbouring entry of kZoomSteps and centres the view on picture point (px, py). A
// fitted zoom of 0.4 lies between entries: in gives 0.5, out gives 0.333.
void CSPicView::StepZoom(bool in, int32_t px, int32_t py)
{
    if (m_zoomLocked) return;
    double zoom = m_zoom;
    if (in) {
        if (zoom < 0.1) {
            zoom = 0.1;
        } else {
            for (double s : kZoomSteps) {
                if (s > zoom) {
                    zoom = s;
                    break;
                }
            }
        }
    } else {
        if (zoom > 20) {
            zoom = 20;
        } else {
            for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it) {
                if (*it < zoom) {
                    zoom = *it;
                    break;
                }
            }
        }
    }
    // Reached unchanged at the ends of the table, for example zooming in at 20 or out at 0.1 or
    // below.
    if (zoom == m_zoom) return;
    m_zoom = zoom;
    const auto x = static_cast<int32_t>(px - (ViewWidth() / 2) / zoom);
    const auto y = static_cast<int32_t>(py - (ViewHeight() / 2) / zoom);
    if (zoom >= 0.1) Notify(0);
    SetOrigin(x, y);
    m_rebuildLabel = 1;
}

// Paints the box in the view's top right corner, straight into the surface. DrawPicture calls it
// only once some of the picture is visible, so pw and ph are above 0 and the divisions hold.
void CSPicView::DrawNavigator()
{
    ImageBGRA8& s = m_surface;
    const int32_t pw = m_pictureWidth, ph = m_pictureHeight;
    // The longer side gets the full box size and the other follows the picture's shape. At least 3
    // pixels are kept so that one remains for the overview inside the border.
    const int32_t bw = pw >= ph ? kPicViewNavigatorBox : std::max(3, kPicViewNavigatorBox * pw / ph);
    const int32_t bh = pw >= ph ? std::max(3, kPicViewNavigatorBox * ph / pw) : kPicViewNavigatorBox;
    const int32_t left = m_view.right - bw - 1, top = m_view.top + 1;
    m_navigator = {left, top, left + bw, top + bh};
    const SpriteRect part{left + m_visible.left * bw / pw, top + m_visible.top * bh / ph,
                          left + m_visible.right * bw / pw, top + m_visible.bottom * bh / ph};
    // The rows are written directly, so the loops are clipped to the surface.
    for (int32_t y = std::max(0, top); y < std::min(s.height, top + bh); ++y) {
        Pixel8* row = s.Row(y);
        for (int32_t x = std::max(0, left); x < std::min(s.width, left + bw); ++x) {
            Pixel8& p = row[x];
            const bool border = y == top || y == top + bh - 1 || x == left || x == left + bw - 1;
            // Lightens the border most, lightens the visible part and darkens the rest. A value of
            // 0 becomes 170, 127 or 0, and 255 becomes 255, 255 or 127, so no result overflows a
            // byte.
            auto f = [&](uint8_t v) -> uint8_t {
                if (border) return static_cast<uint8_t>((v + 512) / 3);
                if (Inside(part, x, y)) return static_cast<uint8_t>((v + 255) / 2);
                return static_cast<uint8_t>(v / 2);
            };
            p.b = f(p.b);
            p.g = f(p.g);
            p.r = f(p.r);
        }
    }
    const void* source = m_image ? static_cast<const void*>(m_image) : static_cast<const void*>(m_plane);
    // The overview is kept between paints and rebuilt when the picture's address or the box size
    // changes. A failed resample leaves m_overviewOf null, so the next paint tries again.
    if (m_overviewOf != source || m_overview.width != bw - 2 || m_overview.height != bh - 2) {
        FreeImageBuffer(m_overview);
        const int ok = m_image ? ResampleImageBGRA8(*m_image, m_overview, bw - 2, bh - 2, 2, 0, 0, 0, 0)
                               : ResampleImageBGRA16(*m_plane, m_overview, bw - 2, bh - 2, 2, 0, 0, 0, 0);
        m_overviewOf = ok ? source : nullptr;
    }
    // Blended with 128, against 256 for the main picture, so the shading painted above still shows
    // through.
    if (m_overview.HasPixels()) AlphaBlendImage(s, m_overview, left + 1, top + 1, true, 128);
    const int32_t cx = (part.left + part.right) / 2, cy = (part.top + part.bottom) / 2;
    if (cx >= 0 && cy >= 0 && cx < s.width && cy < s.height) s.Row(cy)[cx] = Pixel8{0, 0, 0, 255};
}

void CSPicView::DrawPicture()
{
    if (!HasPicture()) {
        m_shown = {};
        m_navigator = {};
        return;
    }
    // Size is read from the picture itself, as its owner may have resized it since ShowPicture. In
    // that case the new size is stored, the visible part clamped again and this paint given up in
    // favour of a fresh one.
    const int32_t pw = m_image ? m_image->width : m_plane->width;
    const int32_t ph = m_image ? m_image->height : m_plane->height;
    if (!m_sizeSeen || pw != m_pictureWidth || ph != m_pictureHeight) {
        m_sizeSeen = 1;
        if (pw != m_pictureWidth || ph != m_pictureHeight) {
            m_pictureWidth = pw;
            m_pictureHeight = ph;
            // SetOrigin locks m_lock while Draw already holds it, so the lock must allow the same
            // thread in twice.
            SetOrigin(m_visible.left, m_visible.top);
            PostSpriteMessage(this, kSmRefresh, 0, 0, this);
            return;
        }
    }
    // A picture smaller than the view leaves the visible rectangle reaching
    // past its edges; only its own pixels are sampled.
    const SpriteRect v{m_visible.left, m_visible.top, std::min(m_visible.right, pw),
                       std::min(m_visible.bottom, ph)};
    const int32_t vw = v.right - v.left, vh = v.bottom - v.top;
    if (vw <= 0 || vh <= 0) return;
    const bool unscaled = std::fabs(m_zoom - 1.0) <= 1e-10;
    // Keeps at least one pixel: 3 visible pixels at zoom 0.1 would round to 0.
    const int32_t tw = unscaled ? vw : std::max(1, static_cast<int32_t>(std::lround(vw * m_zoom)));
    const int32_t th = unscaled ? vh : std::max(1, static_cast<int32_t>(std::lround(vh * m_zoom)));
    const int32_t factor = m_zoom < 1.0 ? 2 : 1;
    ImageBGRA8 scaled{};
    const int ok = m_image ? ResampleImageBGRA8(*m_image, scaled, tw, th, factor, v.left, v.top,
                                                v.right, v.bottom)
                           : ResampleImageBGRA16(*m_plane, scaled, tw, th, factor, v.left, v.top,
                                                 v.right, v.bottom);
    if (ok) {
        // Centres what was scaled: 300 pixels in a view 400 wide start 50 from its left edge.
        const int32_t x = m_view.left + (ViewWidth() - tw) / 2;
        const int32_t y = m_view.top + (ViewHeight() - th) / 2;
        m_shown = {x, y, x + tw, y + th};
        AlphaBlendImage(m_surface, scaled, x, y, true, 256);
    }
    FreeImageBuffer(scaled);
    // Counted in 64 bits, since 50000 x 50000 exceeds a 32-bit int. The navigator appears when
    // less than half the picture's area is visible: of 1000 x 1000, a part of 700 x 700 shows it
    // and 710 x 710 doesn't.
    const int64_t visibleArea = int64_t{vw} * vh, area = int64_t{pw} * ph;
    if (visibleArea * 2 < area && ViewWidth() >= 300 && ViewHeight() >= 300) DrawNavigator();
    else m_navigator = {};
}

// Returns 1 after a repaint and 0 when there was nothing to do.
int32_t CSPicView::Draw(uint32_t)
{
    platform::CSingleLock lock(m_lock);
    DrawKit& kit = GetUIResources().kit;
    // Comes before the dirty test because a new label marks the sprite dirty itself; after it, a
    // changed percentage could wait for some other repaint.
    if (m_rebuildLabel) {
        m_rebuildLabel = 0;
        FreeImageBuffer(m_labelImage);
        if (HasPicture()) {
            char text[32];
            std::snprintf(text, sizeof text, "%d%%", static_cast<int>(m_zoom * 100 + 0.5));
            ImageBGRA8 mask{};
            int cut = 0;
            if (RenderText(kit, platform::ToUtf16(text), mask, nullptr, 0, 0, cut) &&
                CreateImageBGRA8(m_labelImage, mask.width + 20, 24)) {
                std::fill(m_labelImage.Pixels(), m_labelImage.Pixels() + m_labelImage.pixelCount, Pixel8{0, 0, 0, 0});
                if (kit.tabFrame.HasPixels()) DrawNineGrid(m_labelImage, kit.tabFrame, 0, 0);
                DrawTextMask(m_labelImage, mask, 10, (24 - mask.height) >> 1, 0xDCDCDC);
            }
            FreeImageBuffer(mask);
        }
        MarkDirty();
    }
    // Without a surface m_dirty stays set, so the paint happens once there is one.
    if (!m_dirty || !m_surface.HasPixels()) return 0;
    // Cleared before DrawPicture runs, because its size check can mark the sprite dirty again;
    // clearing it afterwards would lose that repaint.
    m_dirty = 0;
    ImageBGRA8& s = m_surface;
    std::fill(s.Pixels(), s.Pixels() + s.pixelCount, Pixel8{0, 0, 0, 0});
    const int32_t toolWidth = m_toolbar.m_visible ? m_toolbar.GetWidth() : 0;
    // Room for the caption between the toolbar and 70 pixels kept for the zoom label. Width 600
    // and a toolbar of 130 leave 400, and a caption 200 wide starts at 130 + 8 + 100 = 238.
    const int32_t available = Width() - toolWidth - 70;
    if (m_caption[0] && available > 0) {
        if (!m_captionImage.HasPixels() || m_captionImage.width > available) {
            FreeImageBuffer(m_captionImage);
            int cut = 0;
            RenderText(kit, m_caption, m_captionImage, nullptr, 14, available, cut);
        }
        if (m_captionImage.HasPixels()) {
            DrawTextMask(s, m_captionImage, toolWidth + 8 + ((available - m_captionImage.width) >> 1),
                         (kPicViewHeader - m_captionImage.height) >> 1, 0x808080);
        }
    }
    if (HasPicture() && m_labelImage.HasPixels()) {
        const int32_t x = Width() - m_labelImage.width - 4, y = (36 - m_labelImage.height) >> 1;
        AlphaBlendImage(s, m_labelImage, x, y, true, 256);
        m_zoomLabel = {x, y, x + m_labelImage.width, y + m_labelImage.height};
    } else {
        m_zoomLabel = {};
    }
    Invalidate(0, 0, 0, 0, 1);
    DrawPicture();
    m_redrawPicture = 0;
    return 1;
}

// The picture point under the pointer is read at the old zoom, and StepZoom then makes it the
// centre of the view.
void CSPicView::OnMouseWheel(int32_t x, int32_t y, int32_t delta)
{
    if (!HasPicture() || m_dragging || delta == 0 || !Inside(m_view, x, y)) return;
    const SpritePoint p = ScreenToImage(x, y);
    StepZoom(delta > 0, p.x, p.y);
}

void CSPicView::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    if (m_dragging) {
        // Keeps the pixel grabbed at the press under the pointer. With anchor 300, zoom 2 and the
        // pointer 50 pixels into the view, the origin is 300 - 25 = 275. Values out of range are
        // left to SetOrigin.
        const auto ox = static_cast<int32_t>(m_dragAnchor.x - (x - m_view.left) / m_zoom);
        const auto oy = static_cast<int32_t>(m_dragAnchor.y - (y - m_view.top) / m_zoom);
        if (m_zoom >= 0.1) Notify(0);
        SetOrigin(ox, oy);
        return;
    }
    // The toolbar's buttons take hover (and with it the capture that carries
    // their clicks) only from moves passed down to them.
    CMessageSprite::OnMouseMove(x, y, flags);
    OnSetCursor(x, y);
}

void CSPicView::OpenZoomMenu()
{
    m_zoomMenu.Close(false);
    // The menu object is reused, so old items go first or they would pile up with each opening.
    m_zoomMenu.m_items.clear();
    m_zoomMenu.AddItem(u"F", 1, GetLocalString(u"bestfit"), nullptr);
    m_zoomMenu.AddItem(u"", 0, nullptr, nullptr);
    for (int i = 0; i < 9; ++i) m_zoomMenu.AddItem(u"", 2 + i, kMenuZoomTexts[i], nullptr);
    if (!m_window) return;
    const SpritePoint corner = ClientToWindow({m_zoomLabel.right, m_zoomLabel.bottom});
    m_zoomMenu.ShowMenu(m_window, true, false, this, corner.x, corner.y);
}

// The navigator lies inside the view and so is tested before a drag can start. Presses outside the
// view go to the zoom label, then to the base class, which passes them on to the toolbar.
void CSPicView::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (HasPicture() && Inside(m_view, x, y) && !m_dragging) {
        m_press = {x, y};
        if (Inside(m_navigator, x, y)) {
            const int32_t bw = m_navigator.right - m_navigator.left;
            const int32_t bh = m_navigator.bottom - m_navigator.top;
            // Scales the click from box to picture with rounding: 25 pixels into a box 100 wide,
            // for a picture 2000 wide, gives (50000 + 50) / 100 = 500. That point becomes the
            // centre.
            const int32_t px = ((x - m_navigator.left) * m_pictureWidth + bw / 2) / bw;
            const int32_t py = ((y - m_navigator.top) * m_pictureHeight + bh / 2) / bh;
            const auto w = static_cast<int32_t>(std::lround(ViewWidth() / m_zoom));
            const auto h = static_cast<int32_t>(std::lround(ViewHeight() / m_zoom));
            SetOrigin(px - w / 2, py - h / 2);
            Notify(0);
            if (m_zoomLocked) Notify(10);
            return;
        }
        // There is nothing to drag when the whole picture is in view. The comparison is >= because
        // m_visible can reach past a small picture.
        const bool whole = m_visible.left == 0 && m_visible.top == 0 &&
                           m_visible.right >= m_pictureWidth && m_visible.bottom >= m_pictureHeight;
        if (!whole) {
            m_dragging = 1;
            m_dragAnchor = ScreenToImage(x, y);
            if (m_window) m_window->SetSpriteCapture(this);
        }
        return;
    }
    m_press = {x, y};
    if (Inside(m_zoomLabel, x, y)) {
        OpenZoomMenu();
        return;
    }
    CMessageSprite::OnLButtonDown(x, y, flags);
}

// A release within kPicViewClickSlop of the press on both axes is a click, even if a drag had
// begun; only a longer drag sends kind 10.
void CSPicView::OnLButtonUp(int32_t x, int32_t y, uint32_t flags)
{
    const bool moved = std::abs(x - m_press.x) > kPicViewClickSlop || std::abs(y - m_press.y) > kPicViewClickSlop;
    const bool wasDragging = m_dragging != 0;
    if (m_dragging) {
        m_dragging = 0;
        if (m_window) m_window->ReleaseSpriteCapture(this);
    }
    if (moved) {
        if (wasDragging) Notify(10);
        else CMessageSprite::OnLButtonUp(x, y, flags);
        return;
    }
    if (m_reportClicks && HasPicture() && Inside(m_view, x, y)) {
        const SpritePoint p = ScreenToImage(x, y);
        // Packs y above the low 16 bits: point (300, 20) becomes 300 + 20 * 65536 = 1311020.
        Notify(1, p.x + (static_cast<intptr_t>(p.y) << 16));
    }
    // A press passed down to a toolbar button needs its release too.
    if (!wasDragging) CMessageSprite::OnLButtonUp(x, y, flags);
}

// OnMouseMove looks only at m_dragging, so leaving it set would keep the picture following the
// pointer with no button down.
void CSPicView::OnCaptureLost()
{
    m_dragging = 0;
}

// Returns 1 when the pointer is over something handled here, else 0. The navigator is tested
// before the view that contains it, or its cross would not appear.
int32_t CSPicView::OnSetCursor(int32_t x, int32_t y)
{
    if (!m_window) return 0;
    auto& win = m_window->Platform();
    if ((!HasPicture() || !Inside(m_view, x, y)) && Inside(m_zoomLabel, x, y)) {
        win.SetCursor(static_cast<int32_t>(platform::CursorKind::Hand));
        return 1;
    }
    if (Inside(m_navigator, x, y)) {
        win.SetCursor(static_cast<int32_t>(platform::CursorKind::Cross));
        return 1;
    }
    if (HasPicture() && Inside(m_view, x, y)) {
        // A cursor set from outside, 0 or above, replaces the panning hand over the picture.
        if (m_cursor >= 0) {
            win.SetCursor(m_cursor);
            return 1;
        }
        const bool whole = m_visible.left == 0 && m_visible.top == 0 &&
                           m_visible.right >= m_pictureWidth && m_visible.bottom >= m_pictureHeight;
        if (whole) return 1;
        const int32_t hand = GetUIResources().handCursor;
        win.SetCursor(hand >= 0 ? hand : static_cast<int32_t>(platform::CursorKind::Hand));
        return 1;
    }
    return 0;
}

void CSPicView::OnKeyDown(uint32_t key, uint32_t, uint32_t)
{
    if (!HasPicture()) return;
    // Moves 50 screen pixels whatever the zoom: 25 picture pixels at zoom 2, 100 at 0.5.
    const auto step = static_cast<int32_t>(50 / m_zoom);
    int32_t dx = 0, dy = 0;
    switch (key) {
    case platform::VK_LEFT: dx = -step; break;
    case platform::VK_RIGHT: dx = step; break;
    case platform::VK_UP: dy = -step; break;
    case platform::VK_DOWN: dy = step; break;
    case platform::VK_ADD:
    case platform::VK_OEM_PLUS:
    case platform::VK_SUBTRACT:
    case platform::VK_OEM_MINUS: {
        const uint32_t held = m_window != nullptr ? m_window->KeyStateHeld() : 0;
        // Plus and minus zoom only while Ctrl is held.
        if ((held & platform::MK_CONTROL) == 0) return;
        const SpritePoint c = CentrePoint();
        StepZoom(key == platform::VK_ADD || key == platform::VK_OEM_PLUS, c.x, c.y);
        return;
    }
    default:
        return;
    }
    Notify(0);
    SetOrigin(m_visible.left + dx, m_visible.top + dy);
}

int32_t CSPicView::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked && (message.p1 >> 16) == 1) {
        const SpritePoint c = CentrePoint();
        switch (message.p1 & 0xFFFF) {
        case 1: StepZoom(true, c.x, c.y); break;
        case 2: StepZoom(false, c.x, c.y); break;
        case 4:
            // The origin is reset even when the zoom is already 1, so this button also returns to
            // the top left corner.
            if (m_zoom != 1.0) {
                m_zoom = 1.0;
                m_rebuildLabel = 1;
            }
            SetOrigin(0, 0);
            Notify(0);
            break;
        case 5: FitImage(); break;
        default: break;
        }
        return 1;
    }
    if (message.code == kSmMenuCommand) {
        // The range test keeps the index within the nine entries of kMenuZooms; command 1 is the
        // fit item above them.
        if (message.p1 == 1) FitImage();
        else if (message.p1 >= 2 && message.p1 <= 10) SetZoom(kMenuZooms[message.p1 - 2]);
        return 1;
    }
    return CMessageSprite::OnMessage(message);
}
