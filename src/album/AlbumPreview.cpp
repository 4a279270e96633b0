/*
 * Draws a photo from a list of files over a darkened page and lets the mouse and keys zoom, pan,
 * step and close it. The order matters: AddFile fills the list, OpenPath decodes a file, then
 * AnimateOpen sets the view and fits the picture, since FitToView does nothing without picture
 * sizes. Zooming and panning change m_zoom and m_source, the part of the picture in view.
 * RenderPicture turns these into pixels and records in m_pictureRect where they landed, which the
 * mouse handlers use for hit tests. m_state selects what Draw paints, and a successful Step
 * normally takes it through preparing, fading and fade done back to showing.
 */
#include "album/AlbumPreview.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/ImageCodec.h"
#include "core/ImageResample.h"
#include "platform/Utf.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/ZoomSteps.h"

namespace {

// In ascending order. The fitted zoom need not be an entry: a 3600 pixel wide picture in a 1000
// pixel wide view gives about 0.278, between 0.25 and 0.333.
constexpr std::array<double, 16> kZoomSteps = {0.1, 0.25, 0.333333333, 0.5, 0.66666666666, 1, 2, 3,
                                               4,   5,    6,           7,   8,             9, 10, 20};
constexpr size_t kPreviewPathUnits = 1024;
constexpr uint32_t kKeyEscape = 27;
constexpr uint32_t kKeyLeft = 37;
constexpr uint32_t kKeyRight = 39;

// Shared by all previews. AnimateOpen reads it once, so a change during an opening takes effect at
// the next one.
std::atomic<bool> g_animate{true};

}  // namespace

// Comparing H * w with W * h in 64 bits tells which side limits the size, without overflow or
// division. For 4000 x 3000 in an area of 1002 x 802 the inset is 1000 x 800; 3,200,000 >
// 3,000,000, so the full width is used, the height becomes 750 and the top is 1 + 25 = 26.
PreviewRect CalcPreviewFitRect(int32_t w, int32_t h, const PreviewRect& area)
{
    const PreviewRect inset{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    const int64_t W = inset.Width(), H = inset.Height();
    if (w <= 0 || h <= 0) return inset;
    PreviewRect r;
    if (W > w && H > h) {
        r.left = inset.left + static_cast<int32_t>((W - w) / 2);
        r.top = inset.top + static_cast<int32_t>((H - h) / 2);
        r.right = r.left + w;
        r.bottom = r.top + h;
    } else if (H * w > W * h) {
        const auto height = static_cast<int32_t>(W * h / w);
        r.left = inset.left;
        r.right = inset.right;
        r.top = inset.top + static_cast<int32_t>((H - height) / 2);
        r.bottom = r.top + height;
    } else {
        const auto width = static_cast<int32_t>(H * w / h);
        r.top = inset.top;
        r.bottom = inset.bottom;
        r.left = inset.left + static_cast<int32_t>((W - width) / 2);
        r.right = r.left + width;
    }
    return r;
}

void CSAlbumPreview::SetAnimationEnabled(bool on) { g_animate = on; }

CSAlbumPreview::CSAlbumPreview() { m_inputFlags = 0x3; }

CSAlbumPreview::~CSAlbumPreview()
{
    FreeImageBuffer(m_picture);
    FreeImageBuffer(m_fadeFrom);
    FreeImageBuffer(m_fadeTo);
}

// Only the fade images go here; m_picture stays until the destructor.
void CSAlbumPreview::Release(int32_t flag)
{
    {
        platform::CSingleLock lock(m_lock);
        FreeImageBuffer(m_fadeFrom);
        FreeImageBuffer(m_fadeTo);
    }
    CMessageSprite::Release(flag);
}

void CSAlbumPreview::AddFile(std::u16string_view path)
{
    std::u16string p(path);
    // Paths that do not fit the list's units are cut and marked.
    if (p.size() >= kPreviewPathUnits - 1) p = p.substr(0, kPreviewPathUnits - 3) + u"..";
    m_files.push_back(std::move(p));
}

std::u16string CSAlbumPreview::CurrentPath() const
{
    if (m_index < 0 || m_index >= static_cast<int32_t>(m_files.size())) return {};
    return m_files[static_cast<size_t>(m_index)];
}

// The first match wins. An unknown path loads the file at the present index again, and an empty
// list returns before any progress display is started.
void CSAlbumPreview::OpenPath(std::u16string_view path)
{
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (platform::EqualsIgnoreCase(m_files[i], path)) {
            m_index = static_cast<int32_t>(i);
            break;
        }
    }
    if (m_index < 0 || m_index >= static_cast<int32_t>(m_files.size())) return;
    if (m_window) m_window->ShowProgress(0, 0, 0, 0);
    LoadCurrent();
    if (m_window) m_window->HideProgress();
}

int32_t CSAlbumPreview::LoadCurrent()
{
    if (m_index < 0 || m_index >= static_cast<int32_t>(m_files.size())) return 0;
    // Decoded aside first, so that a file that fails keeps the photo shown.
    ScopedImage<ImageBGRA8> loaded;
    if (!LoadPhotoImage(*loaded, std::u16string_view(m_files[static_cast<size_t>(m_index)]))) return 0;
    if (!loaded->HasPixels()) return 0;
    // Taken only after the slow decoding, so drawing is not held up by it. The old picture moves
    // into loaded, which was declared before the lock and is therefore destroyed after the lock is
    // released.
    platform::CSingleLock lock(m_lock);
    std::swap(m_picture, *loaded);
    m_pictureWidth = m_picture.width;
    m_pictureHeight = m_picture.height;
    return 1;
}

PreviewRect CSAlbumPreview::CalcFitRect(const PreviewRect& area) const
{
    return CalcPreviewFitRect(m_pictureWidth, m_pictureHeight, area);
}

void CSAlbumPreview::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CMessageSprite::SetRect(left, top, width, height);
    // The view is in the sprite's own coordinates, so it starts at (0, 0) wherever the sprite
    // stands. Zoom and origin are not refitted here.
    m_view = {0, 0, width, height};
    MarkDirty();
}

// Blocks the calling thread while the picture grows: nine steps of 50 ms, about 450 ms. The
// picture must be loaded before the call.
void CSAlbumPreview::AnimateOpen(const PreviewRect& from, const PreviewRect& to, const PreviewRect& sprite)
{
    Show(1);
    MarkDirty();
    m_state = kPreviewOpening;
    SetRect(sprite.left, sprite.top, sprite.Width(), sprite.Height());
    if (g_animate) {
        for (int i = 0; i <= 8; ++i) {
            const double f = i / 8.0;
            // Cubing makes the growth start slowly and end fast: at i = 4, f is 0.5 and t is 32 of
            // 256, an eighth of the way. At i = 8, t is exactly 256, so the rectangle ends on the
            // target without rounding error.
            const auto t = static_cast<int32_t>(f * f * f * 256);
            {
                // Held only while the rectangle changes, not during the sleep, so that the render
                // thread can draw each step.
                platform::CSingleLock lock(m_lock);
                m_opening.left = ((256 - t) * from.left + t * to.left) >> 8;
                m_opening.top = ((256 - t) * from.top + t * to.top) >> 8;
                m_opening.right = ((256 - t) * from.right + t * to.right) >> 8;
                m_opening.bottom = ((256 - t) * from.bottom + t * to.bottom) >> 8;
                m_openingFade = std::clamp(t, 0, 255);
            }
            MarkDirty();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // FitToView needs m_view, which SetRect filled above, and replaces this source rectangle when
    // there is a picture.
    m_source = {0, 0, m_pictureWidth, m_pictureHeight};
    m_state = kPreviewShowing;
    FitToView();
    m_panning = false;
    if (m_window) {
        m_window->SetSpriteCapture(this);
        m_window->SetFocusSprite(this, 0);
    }
    m_fadeStep = 0;
    MarkDirty();
}

// The tighter side sets the zoom. A 4000 x 3000 picture in a 1000 x 800 view gives 800 * 4000 >
// 1000 * 3000, so the zoom is 1000 / 4000 = 0.25. The cap at 1 keeps small pictures at their own
// size.
void CSAlbumPreview::FitToView()
{
    if (m_pictureWidth <= 0 || m_pictureHeight <= 0) return;
    const uint64_t vw = static_cast<uint32_t>(m_view.Width()), vh = static_cast<uint32_t>(m_view.Height());
    const uint64_t w = static_cast<uint32_t>(m_pictureWidth), h = static_cast<uint32_t>(m_pictureHeight);
    m_zoom = vh * w > vw * h ? static_cast<double>(vw) / static_cast<double>(w)
                             : static_cast<double>(vh) / static_cast<double>(h);
    if (m_zoom > 1) m_zoom = 1;
    SetViewOrigin(0, 0);
}

// x and y are the picture point wanted at the top left of the view. A window reaching past the
// right or bottom edge is pushed back, and if it is larger than the picture it is cut to the
// picture's size. With a width of 4000, a view of 1000 and zoom 0.5, x = 2500 would end at 4500;
// the excess of 500 moves the window to 2000..4000.
void CSAlbumPreview::SetViewOrigin(int32_t x, int32_t y)
{
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (m_zoom <= 0) m_zoom = 1;
    PreviewRect s{x, y, x + static_cast<int32_t>(m_view.Width() / m_zoom),
                  y + static_cast<int32_t>(m_view.Height() / m_zoom)};
    if (s.right > m_pictureWidth) {
        const int32_t excess = s.right - m_pictureWidth;
        s.left = x < excess ? 0 : x - excess;
        s.right = m_pictureWidth;
    }
    if (s.bottom > m_pictureHeight) {
        const int32_t excess = s.bottom - m_pictureHeight;
        s.top = y < excess ? 0 : y - excess;
        s.bottom = m_pictureHeight;
    }
    m_source = s;
    MarkDirty();
}

bool CSAlbumPreview::WholePictureShown() const
{
    return m_source == PreviewRect{0, 0, m_pictureWidth, m_pictureHeight};
}

// x and y are a picture point, which becomes the centre of the view as far as the picture's edges
// allow. With a view 1000 wide and a new zoom of 2, x = 1500 gives the origin 1500 - 250 = 1250.
void CSAlbumPreview::ZoomStep(bool in, int32_t x, int32_t y)
{
    const double before = m_zoom;
    // Zooming out ends once the whole picture is in view.
    if (!in && m_source.Width() >= m_pictureWidth && m_source.Height() >= m_pictureHeight) return;
    m_zoom = NextZoomStep(kZoomSteps, m_zoom, in);
    if (m_zoom != before) {
        SetViewOrigin(x - static_cast<int32_t>(m_view.Width() / (2 * m_zoom)),
                      y - static_cast<int32_t>(m_view.Height() / (2 * m_zoom)));
    }
    MarkDirty();
}

void CSAlbumPreview::ScreenToImage(int32_t x, int32_t y, int32_t& px, int32_t& py) const
{
    const PreviewRect& p = m_pictureRect;
    if (x < p.left || x >= p.right || y < p.top || y >= p.bottom || m_zoom <= 0) {
        px = py = 0;
        return;
    }
    px = m_source.left + static_cast<int32_t>((x - p.left) / m_zoom + 0.5);
    py = m_source.top + static_cast<int32_t>((y - p.top) / m_zoom + 0.5);
    // Rounding can reach one past the last pixel: at zoom 8, offset 79 in a picture 10 pixels wide
    // gives 9.875 + 0.5, cut to 10, which is brought back to 9.
    px = std::min(px, m_source.right - 1);
    py = std::min(py, m_source.bottom - 1);
}

// Scales the source part and centres it in the view. When there is nothing to draw or scaling
// fails it returns before touching the target or m_pictureRect, so both keep their former content.
void CSAlbumPreview::RenderPicture(ImageBGRA8& target)
{
    if (!m_picture.HasPixels() || m_source.Width() <= 0 || m_source.Height() <= 0) return;
    int32_t ow = m_source.Width(), oh = m_source.Height();
    if (std::fabs(m_zoom - 1) > 1e-10) {
        ow = static_cast<int32_t>(ow * m_zoom + 0.5);
        oh = static_cast<int32_t>(oh * m_zoom + 0.5);
    }
    ow = std::max(ow, 1);
    oh = std::max(oh, 1);
    ScopedImage<ImageBGRA8> out;
    if (!ResampleImageBGRA8(m_picture, *out, ow, oh, m_zoom < 1 ? 2 : 1, m_source.left, m_source.top,
                            m_source.right, m_source.bottom)) {
        return;
    }
    m_pictureRect.left = m_view.left + (m_view.Width() - ow) / 2;
    m_pictureRect.top = m_view.top + (m_view.Height() - oh) / 2;
    m_pictureRect.right = m_pictureRect.left + ow;
    m_pictureRect.bottom = m_pictureRect.top + oh;
    // Must come before the blend, as it overwrites every pixel of the target. The alpha of 0xC0
    // lets some of the album show through around the photo.
    std::fill_n(target.Pixels(), target.pixelCount, Pixel8{0, 0, 0, 0xC0});
    // The photo itself is opaque over the darkened album.
    AlphaBlendImage(target, *out, m_pictureRect.left, m_pictureRect.top, true, 256);
    DrawRectFrame(target, 0xE6E6E6, 128, m_pictureRect.left - 1, m_pictureRect.top - 1, m_pictureRect.right + 1,
                  m_pictureRect.bottom + 1);
}

int32_t CSAlbumPreview::Draw(uint32_t)
{
    int32_t state = m_state;
    // Each fade frame asks for the next, so the fade runs on without any input.
    if (state == kPreviewFading) MarkDirty();
    // Forces one more frame with the normal rendering: the last mix holds just three quarters of
    // the new picture.
    if (state == kPreviewFadeDone) {
        MarkDirty();
        m_state = state = kPreviewShowing;
    }
    // Without a surface the dirty mark stays set, so the drawing is made up for once there is one.
    if (!m_dirty || !m_surface.HasPixels()) return 0;
    m_dirty = 0;
    switch (state) {
    case kPreviewShowing:
        RenderPicture(m_surface);
        break;
    case kPreviewOpening:
        std::fill_n(m_surface.Pixels(), m_surface.pixelCount, Pixel8{0, 0, 0, 255});
        if (m_opening.Width() > 0 && m_opening.Height() > 0 && m_picture.HasPixels()) {
            ScopedImage<ImageBGRA8> scaled;
            if (ResampleImageBGRA8(m_picture, *scaled, m_opening.Width(), m_opening.Height(), 1, 0, 0, 0, 0)) {
                // Opacity grows with the opening, from 230 / 3 = 76 at the start to 740 / 3 = 246
                // at the end.
                AlphaBlendImage(m_surface, *scaled, m_opening.left, m_opening.top, false,
                                (2 * m_openingFade + 230) / 3);
            }
        }
        break;
    case kPreviewFading:
        CrossFadeStep();
        break;
    // While Step is preparing the next photo the surface is left as it was, so the old photo stays
    // visible.
    default:
        break;
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

void CSAlbumPreview::CrossFadeStep()
{
    // The loop below runs over the surface's pixel count, so both images must match it. A missing
    // image or a changed surface size ends the fade and draws the picture directly.
    if (!m_fadeFrom.HasPixels() || !m_fadeTo.HasPixels() || m_fadeFrom.pixelCount != m_surface.pixelCount ||
        m_fadeTo.pixelCount != m_surface.pixelCount) {
        m_state = kPreviewShowing;
        RenderPicture(m_surface);
        return;
    }
    // k runs from 0 to 3: the first frame is the old image, then come 1/4, 2/4 and 3/4 of the new
    // one. Alpha is not mixed and keeps the surface's values.
    const int32_t k = m_fadeStep;
    Pixel8* s = m_surface.Pixels();
    const Pixel8* a = m_fadeFrom.Pixels();
    const Pixel8* b = m_fadeTo.Pixels();
    for (int64_t i = 0; i < m_surface.pixelCount; ++i) {
        s[i].b = static_cast<uint8_t>((a[i].b * (4 - k) + b[i].b * k) / 4);
        s[i].g = static_cast<uint8_t>((a[i].g * (4 - k) + b[i].g * k) / 4);
        s[i].r = static_cast<uint8_t>((a[i].r * (4 - k) + b[i].r * k) / 4);
    }
    if (++m_fadeStep >= 4) {
        FreeImageBuffer(m_fadeFrom);
        FreeImageBuffer(m_fadeTo);
        m_fadeStep = 0;
        m_state = kPreviewFadeDone;
    }
}

int32_t CSAlbumPreview::Step(bool next)
{
    const auto n = static_cast<int32_t>(m_files.size());
    if (n == 0) return 0;
    const int32_t old = m_index;
    // Adding n - 1 instead of subtracting 1 keeps the remainder from going negative: with three
    // files, going back from 0 gives 2. A single file leads back to itself and ends below.
    const int32_t index = next ? (old + 1) % n : (old + n - 1) % n;
    if (index == old) return 0;
    m_index = index;
    {
        platform::CSingleLock lock(m_lock);
        // The present surface is the fade's starting image, so it is copied before the new photo
        // can be drawn over it.
        if (!CopyImageBGRA8(m_fadeFrom, &m_surface)) FreeImageBuffer(m_fadeFrom);
    }
    const int32_t stateBefore = m_state;
    m_state = kPreviewPreparing;
    if (!LoadCurrent()) {
        // A failed load restores index and state. If a fade was running, the emptied m_fadeFrom
        // makes CrossFadeStep draw the picture directly.
        m_index = old;
        m_state = stateBefore;
        platform::CSingleLock lock(m_lock);
        FreeImageBuffer(m_fadeFrom);
        return 0;
    }
    // LoadCurrent has taken and released the lock by itself; it is taken again here so that the
    // view and the fade images change together.
    platform::CSingleLock lock(m_lock);
    FitToView();
    // The copy gives m_fadeTo the size of the surface; RenderPicture then paints the new photo
    // over it. This also updates m_pictureRect, so hit tests follow the new photo from the start
    // of the fade.
    if (m_fadeFrom.HasPixels() && CopyImageBGRA8(m_fadeTo, &m_fadeFrom)) RenderPicture(m_fadeTo);
    if (m_fadeFrom.HasPixels() && m_fadeTo.HasPixels()) {
        m_fadeStep = 0;
        m_state = kPreviewFading;
    } else {
        m_state = kPreviewShowing;
    }
    MarkDirty();
    return 1;
}

// The file list, the index and the decoded picture are kept. The capture taken by AnimateOpen is
// given back here.
void CSAlbumPreview::Close()
{
    if (m_window) {
        const SpriteRect r = ClientRectToWindow(
            {m_pictureRect.left, m_pictureRect.top, m_pictureRect.right, m_pictureRect.bottom});
        m_window->StartFadeEffect(nullptr, r.left, r.top, r.right, r.bottom);
    }
    Show(0);
    ReleaseSurfaces();
    m_panning = false;
    if (m_window) m_window->ReleaseSpriteCapture(this);
}

void CSAlbumPreview::UpdateZone(int32_t x, int32_t y)
{
    const PreviewRect& p = m_pictureRect;
    if (x < p.left || x >= p.right || y < p.top || y >= p.bottom) {
        m_zone = kZoneOutside;
        return;
    }
    // The outer fifths step through the files, but only when there is more than one; otherwise
    // they act like the middle. For a picture 1000 wide, offsets 0 to 199 go back and 801 to 999
    // go forward.
    const int32_t fifth = p.Width() / 5;
    if (m_files.size() > 1 && x - p.left < fifth) {
        m_zone = kZonePrevious;
    } else if (m_files.size() > 1 && x > p.right - fifth) {
        m_zone = kZoneNext;
    } else {
        m_zone = WholePictureShown() ? kZoneAllShown : kZonePartShown;
    }
}

void CSAlbumPreview::OnMouseWheel(int32_t x, int32_t y, int32_t delta)
{
    const PreviewRect& p = m_pictureRect;
    if (m_panning || x < p.left || x >= p.right || y < p.top || y >= p.bottom) return;
    // The low 16 bits are read as a signed step: 0xFF88 is -120 and zooms out.
    const auto low = static_cast<int16_t>(delta & 0xFFFF);
    if (low == 0) return;
    int32_t px = 0, py = 0;
    ScreenToImage(x, y, px, py);
    ZoomStep(low > 0, px, py);
}

void CSAlbumPreview::OnMouseMove(int32_t x, int32_t y, uint32_t)
{
    if (m_panning) {
        if (m_zoom > 0) {
            // Keeps the grabbed picture point under the mouse. With the anchor at 1000, the mouse
            // 200 pixels into the picture and zoom 0.5, the origin is 1000 - 400 = 600. The mouse
            // may leave the picture during a drag, as there is no bounds check here.
            SetViewOrigin(m_anchorX - static_cast<int32_t>((x - m_pictureRect.left) / m_zoom),
                          m_anchorY - static_cast<int32_t>((y - m_pictureRect.top) / m_zoom));
        }
        return;
    }
    UpdateZone(x, y);
    OnSetCursor(x, y);
}

// Uses the zone found by the last UpdateZone, not the coordinates passed in, so OnMouseMove
// updates the zone first.
int32_t CSAlbumPreview::OnSetCursor(int32_t, int32_t)
{
    if (!m_window) return 1;
    platform::CursorKind kind = platform::CursorKind::Arrow;
    if (m_zone == kZonePrevious || m_zone == kZoneNext) kind = platform::CursorKind::Hand;
    if (m_zone == kZonePartShown) kind = platform::CursorKind::SizeAll;
    m_window->Platform().SetCursor(static_cast<int32_t>(kind));
    return 1;
}

void CSAlbumPreview::OnLButtonDown(int32_t x, int32_t y, uint32_t)
{
    if (!m_picture.HasPixels()) return;
    // Found anew at the click, because a step or zoom may have moved the picture's edges since the
    // last mouse move.
    UpdateZone(x, y);
    switch (m_zone) {
    case kZoneOutside:
        Close();
        break;
    case kZonePrevious:
        Step(false);
        break;
    case kZoneNext:
        Step(true);
        break;
    case kZonePartShown:
        if (!WholePictureShown()) {
            if (m_window) m_window->SetSpriteCapture(this);
            m_panning = true;
            // The anchor is the picture point under the mouse, fixed for the whole drag;
            // OnMouseMove works from it, so rounding does not add up from move to move.
            ScreenToImage(x, y, m_anchorX, m_anchorY);
        }
        break;
    default:
        break;
    }
}

// Ends the drag but keeps the capture, which the preview holds until Close.
void CSAlbumPreview::OnLButtonUp(int32_t, int32_t, uint32_t) { m_panning = false; }

void CSAlbumPreview::OnCaptureLost() { m_panning = false; }

void CSAlbumPreview::OnRButtonDown(int32_t, int32_t, uint32_t) { Close(); }

void CSAlbumPreview::OnKeyDown(uint32_t key, uint32_t, uint32_t)
{
    if (key == kKeyEscape) {
        Close();
    } else if (key == kKeyLeft) {
        Step(false);
    } else if (key == kKeyRight) {
        Step(true);
    }
}
