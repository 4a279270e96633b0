// CSEditView: composition of the visible part of the document at view
// resolution over a checkerboard, the frame drawing with the marching ants,
// and the tab thumbnail.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/BlendModes.h"
#include "core/ColorConvert.h"
#include "core/ImageResample.h"
#include "editor/EditView.h"
#include "platform/Parallel.h"
#include "ui/BlendTables.h"
#include "ui/RenderWindow.h"

namespace {

constexpr uint16_t kCheckerDark = 0xA0A0;
constexpr uint16_t kCheckerLight = 0xF0F0;
constexpr int32_t kCheckerSquare = 8;
constexpr int32_t kThumbnailSide = 200;
constexpr int32_t kMinRowsPerTask = 32;

// A source index pair of a buffer column or row; -1 marks "outside".
struct SamplePair {
    // Both members are -1 or both are valid indexes, so testing a alone is enough. They are equal
    // where the layer has no second neighbour.
    int32_t a;
    int32_t b;
};

// The parity of the two square indexes picks the tone: (0,0) gives 0 and is light, (8,0) gives 1
// and is dark, (8,8) gives 2 and is light again. Alpha is full here and DrawLayer writes only b, g
// and r, so the composed picture stays opaque, which the plain row copy in Draw relies on.
void FillCheckerboard(ImageBGRA16& image)
{
    platform::ParallelForRows(image.height, kMinRowsPerTask, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            Pixel16* row = image.Row(y);
            for (int32_t x = 0; x < image.width; ++x) {
                const uint16_t g = ((x / kCheckerSquare + y / kCheckerSquare) & 1) ? kCheckerDark : kCheckerLight;
                row[x] = Pixel16{g, g, g, 0xFFFF};
            }
        }
    });
}

// Mixes by a weight of 0 to 255, where 0 keeps c and 255 gives the target. With c = 1000, target =
// 2000 and w8 = 128 the step is 128000 / 255 = 501, giving 1501; the way back from 2000 to 1000
// gives 1499. The product stays below 2^24 in size, so it fits 32 bits, and the result lies
// between c and the target, so the narrowing loses nothing.
inline uint16_t MoveToward(uint16_t c, uint16_t target, int32_t w8)
{
    // Integer division truncates toward zero, as the rule asks.
    return static_cast<uint16_t>(c + w8 * (static_cast<int32_t>(target) - c) / 255);
}

}  // namespace

// One counter serves all views, and DrawSelectionOutline advances it once per call. Its pattern
// repeats every 8 steps, and 2^32 is a multiple of 8, so the dashes do not jump when the counter
// wraps.
uint32_t& MarchingAntsCounter()
{
    static uint32_t counter = 0;
    return counter;
}

void CSEditView::FreeViewImage()
{
    {
        // Draw reads the view image and the outline, so they are released under the view's lock;
        // the compose buffer is filled by RenderImage without that lock and is freed outside it.
        platform::CSingleLock guard(m_lock);
        FreeImageBuffer(m_viewImage);
        FreeGray8(m_selectionOutline);
        m_selectionOutline = Gray8{};
    }
    FreeImageBuffer(m_composeBuffer);
    ReleaseSurfaces();
}

// Recomposes the picture in a fixed order: checkerboard, layers, 8-bit view image with its
// rectangle, selection outline, thumbnail. The later steps read what the earlier ones stored. The
// document lock and the view's lock are taken in separate blocks here; where both are held, in
// BuildSelectionOutline, the document lock comes first, and that order has to be kept to avoid a
// deadlock.
void CSEditView::RenderImage()
{
    if (!HasImage()) {
        platform::CSingleLock guard(m_lock);
        FreeImageBuffer(m_viewImage);
        return;
    }
    if (m_lastDocWidth == 0 && m_lastDocHeight == 0) {
        m_lastDocWidth = m_docWidth;
        m_lastDocHeight = m_docHeight;
    } else if (m_docWidth != m_lastDocWidth || m_docHeight != m_lastDocHeight) {
        // A new canvas size: start again at the top-left at the same zoom.
        m_lastDocWidth = m_docWidth;
        // Both sizes are stored before SetScroll, so the next RenderImage call finds them equal
        // and composes instead of returning here again.
        m_lastDocHeight = m_docHeight;
        SetScroll(0, 0);
        return;
    }
    int32_t w = m_visibleRect.right - m_visibleRect.left;
    int32_t h = m_visibleRect.bottom - m_visibleRect.top;
    if (w <= 0 || h <= 0) {
        return;
    }
    if (std::fabs(m_zoom - 1) > 1e-10) {
        // Rounds to the nearest pixel but keeps at least one: 101 columns at zoom 0.5 give 51,
        // while 3 columns at zoom 0.1 would give 0 and become 1.
        w = std::max(static_cast<int32_t>(w * m_zoom + 0.5), 1);
        h = std::max(static_cast<int32_t>(h * m_zoom + 0.5), 1);
    }
    const int32_t pw = m_pictureArea.right - m_pictureArea.left;
    const int32_t ph = m_pictureArea.bottom - m_pictureArea.top;
    SpriteRect imageRect;
    // Centres the picture: an area 800 wide and a picture 500 wide leave 150 on the left. A
    // picture larger than the area gets a negative offset, which Draw clips.
    imageRect.left = m_pictureArea.left + (pw - w) / 2;
    imageRect.top = m_pictureArea.top + (ph - h) / 2;
    imageRect.right = imageRect.left + w;
    imageRect.bottom = imageRect.top + h;

    // The 16-bit buffer stays between compositions: most keep its size.
    ImageBGRA16& buffer = m_composeBuffer;
    if (!CreateImageBGRA16(buffer, w, h)) {
        return;
    }
    // The reused buffer still holds the last composition, and DrawLayer blends with what it finds,
    // so every pixel has to be reset first.
    FillCheckerboard(buffer);
    {
        std::lock_guard<std::recursive_mutex> docGuard(m_doc->m_lock);
        // Layers are blended in list order, each over the result of those before it, so the first
        // one lies at the bottom. The document lock keeps the list stable while each layer's own
        // lock covers its pixels.
        for (const auto& layer : m_doc->m_layers) {
            std::lock_guard<std::recursive_mutex> layerGuard(layer->m_lock);
            if (layer->m_visible && layer->m_pixels.HasPixels()) {
                DrawLayer(buffer, *layer);
            }
        }
    }
    {
        platform::CSingleLock guard(m_lock);
        if (!CreateImageBGRA8(m_viewImage, w, h)) {
            return;
        }
        // The frame reads the image and its place together, under this lock.
        m_imageRect = imageRect;
        ConvertImageToBGRA8(buffer, m_viewImage);
    }
    bool hasSelection;
    {
        // The lock is held just for this test. The selection may be gone by the time the outline
        // is built, so BuildSelectionOutline tests it again.
        std::lock_guard<std::recursive_mutex> docGuard(m_doc->m_lock);
        hasSelection = m_doc->m_selection.HasPixels();
    }
    if (hasSelection) {
        BuildSelectionOutline();
    } else {
        platform::CSingleLock guard(m_lock);
        FreeGray8(m_selectionOutline);
        m_selectionOutline = Gray8{};
    }
    // Has to follow the conversion above, since the thumbnail is scaled from m_viewImage.
    BuildThumbnail();
    {
        // A frame drawing the view clears the flag under this lock when it
        // ends: set outside it, the request could be lost to that frame.
        platform::CSingleLock guard(m_lock);
        MarkDirty();
    }
    PlaceSelectionPanel();
    m_overlay.MarkDirty();
}

// Blends one layer into the buffer, whose existing content is the backdrop. The source columns and
// rows are worked out once in two tables, so the pixel loop does no coordinate arithmetic.
// RenderImage holds the layer's lock during the call.
void CSEditView::DrawLayer(ImageBGRA16& buffer, const CBVLayer& layer)
{
    const int32_t w = buffer.width, h = buffer.height;
    if (w > kEditViewMaxComposeSide || h > kEditViewMaxComposeSide) {
        return;
    }
    const ImageBGRA16& src = layer.m_pixels;
    const int32_t lw = src.width, lh = src.height;
    const int32_t visW = m_visibleRect.right - m_visibleRect.left;
    const int32_t visH = m_visibleRect.bottom - m_visibleRect.top;

    std::vector<SamplePair> cols(static_cast<size_t>(w));
    for (int32_t i = 0; i < w; ++i) {
        // Maps a buffer column to a layer column. With 400 visible columns in a buffer of 200, a
        // view starting at 100 and a layer at 30, column 10 gives 10 * 400 / 200 + 100 - 30 = 90.
        // Scaling by the real sizes instead of the zoom keeps the last column inside the visible
        // range despite the rounding of w.
        const double v = static_cast<double>(i) * visW / w + m_visibleRect.left - layer.m_x;
        // floor takes -0.5 to -1, outside the layer; a plain cast would give 0 and draw a column
        // that is not there.
        const int32_t x0 = static_cast<int32_t>(std::floor(v));
        const int32_t x1 = x0 + 1;
        if (x0 < 0) {
            cols[i] = {-1, -1};
        } else if (x1 < lw) {
            cols[i] = {x0, x1};
        } else if (x0 < lw) {
            // The last column pairs with itself, so averaging does not read past the row.
            cols[i] = {x0, x0};
        } else {
            cols[i] = {-1, -1};
        }
    }
    std::vector<SamplePair> rows(static_cast<size_t>(h));
    for (int32_t j = 0; j < h; ++j) {
        const double v = static_cast<double>(j) * visH / h + m_visibleRect.top - layer.m_y;
        const int32_t y0 = static_cast<int32_t>(std::floor(v));
        const int32_t y1 = y0 + 1;
        if (y0 < 0) {
            // Less than a pixel above the layer takes its first row.
            rows[j] = y1 < 0 ? SamplePair{-1, -1} : SamplePair{0, 0};
        } else if (y1 < lh) {
            rows[j] = {y0, y1};
        } else if (y0 < lh) {
            rows[j] = {y0, y0};
        } else {
            rows[j] = {-1, -1};
        }
    }
    // The columns inside the layer form one run, since the table rises.
    int32_t first = 0;
    while (first < w && cols[first].a < 0) ++first;
    // After this trim each column from first up to, not including, last has a valid index, which
    // is why the pixel loop tests the row pair but not the column pair.
    int32_t last = w;
    while (last > first && cols[last - 1].a < 0) --last;
    if (first >= last) {
        return;
    }

    const int32_t opacity = layer.m_opacity;
    const uint8_t mode = layer.m_blendMode;
    // One loop for each sampling and blending case, chosen once per layer.
    auto compose = [&](auto zoomIn, auto normal) {
        // Tasks write separate buffer rows and only read the tables and the source, so they need
        // no lock among themselves.
        platform::ParallelForRows(h, kMinRowsPerTask, [&](int32_t begin, int32_t end) {
            for (int32_t j = begin; j < end; ++j) {
                const SamplePair rp = rows[j];
                if (rp.a < 0) {
                    continue;
                }
                const Pixel16* row0 = src.Row(rp.a);
                const Pixel16* row1 = src.Row(rp.b);
                Pixel16* out = buffer.Row(j);
                for (int32_t i = first; i < last; ++i) {
                    const SamplePair cp = cols[i];
                    Pixel16 s;
                    int32_t w8;
                    if constexpr (decltype(zoomIn)::value) {
                        s = row0[cp.a];
                        // Pixel alpha times layer opacity, as a weight of 0 to 255: alpha 0x8000
                        // and opacity 200 give 128 * 200 / 255 = 100. The averaging branch below
                        // divides the full 16-bit alpha by 65535 and reaches 100 as well.
                        w8 = (s.a >> 8) * opacity / 255;
                    } else {
                        const Pixel16 p00 = row0[cp.a], p01 = row0[cp.b], p10 = row1[cp.a], p11 = row1[cp.b];
                        s.b = static_cast<uint16_t>((p00.b + p01.b + p10.b + p11.b) >> 2);
                        s.g = static_cast<uint16_t>((p00.g + p01.g + p10.g + p11.g) >> 2);
                        s.r = static_cast<uint16_t>((p00.r + p01.r + p10.r + p11.r) >> 2);
                        s.a = static_cast<uint16_t>((p00.a + p01.a + p10.a + p11.a) >> 2);
                        w8 = s.a * opacity / 65535;
                    }
                    if (w8 <= 0) {
                        continue;
                    }
                    Pixel16& d = out[i];
                    Pixel16 blended = s;
                    if constexpr (!decltype(normal)::value) {
                        // Needs the backdrop d as it was, so it runs before any channel of d is
                        // written.
                        BlendPixel16(mode, s, d, blended);
                    } else if (w8 == 255) {
                        // c + 255 (s - c) / 255 is s itself.
                        d.b = s.b;
                        d.g = s.g;
                        d.r = s.r;
                        continue;
                    }
                    d.b = MoveToward(d.b, blended.b, w8);
                    d.g = MoveToward(d.g, blended.g, w8);
                    d.r = MoveToward(d.r, blended.r, w8);
                }
            }
        });
    };
    const bool normal = !IsOwnBlendMode(mode);
    // When enlarging, one source pixel is taken as it is; when reducing, a 2 by 2 block is
    // averaged. The choice travels as types, so the pixel loop holds no test for it.
    if (m_zoom >= 1) {
        normal ? compose(std::true_type{}, std::true_type{}) : compose(std::true_type{}, std::false_type{});
    } else {
        normal ? compose(std::false_type{}, std::true_type{}) : compose(std::false_type{}, std::false_type{});
    }
}

// Works in two stages: the selection is sampled at view size into a private copy under the
// document lock, then the edges are marked with 1 under the view's lock. It takes its size from
// m_imageRect, so RenderImage has to set that first.
void CSEditView::BuildSelectionOutline()
{
    ScopedImage<Gray8> samples;
    int32_t threshold = 0;
    {
        std::lock_guard<std::recursive_mutex> docGuard(m_doc->m_lock);
        const Gray8& sel = m_doc->m_selection;
        if (!sel.HasPixels()) {
            return;
        }
        uint8_t m = 0;
        // Finds the strongest selection value and stops at 255, since nothing can exceed it.
        for (int64_t i = 0; i < sel.byteSize && m != 255; ++i) {
            m = std::max(m, sel.data[i]);
        }
        if ((m >> 1) == 0) {
            // Nothing worth an outline: the outline of an earlier selection goes too.
            platform::CSingleLock guard(m_lock);
            FreeGray8(m_selectionOutline);
            m_selectionOutline = Gray8{};
            return;
        }
        m_outlineStrength = m;
        // Half the maximum counts as selected, so a faint selection still gets an outline: a
        // maximum of 200 gives 100. A maximum of 0 or 1 has already left above.
        threshold = m >> 1;
        const int32_t w = m_imageRect.right - m_imageRect.left;
        const int32_t h = m_imageRect.bottom - m_imageRect.top;
        if (!CreateGray8(*samples, w, h)) {
            return;
        }
        std::vector<int32_t> sx(static_cast<size_t>(w));
        for (int32_t j = 0; j < w; ++j) {
            // The rounding can step one past the visible part: at zoom 2, buffer column 19 of 20
            // gives 9.5 + 0.5 = 10 where the visible columns run from 0 to 9. The clamp keeps such
            // an index inside the selection.
            sx[j] = std::clamp(static_cast<int32_t>(j / m_zoom + 0.5) + m_visibleRect.left, 0, sel.width - 1);
        }
        for (int32_t i = 0; i < h; ++i) {
            const int32_t sy = std::clamp(static_cast<int32_t>(i / m_zoom + 0.5) + m_visibleRect.top, 0, sel.height - 1);
            const uint8_t* srow = sel.Row(sy);
            uint8_t* out = samples->Row(i);
            for (int32_t j = 0; j < w; ++j) {
                out[j] = srow[sx[j]];
            }
        }
    }
    const int32_t w = samples->width, h = samples->height;
    platform::CSingleLock guard(m_lock);
    if (!CreateGray8(m_selectionOutline, w, h)) {
        m_selectionOutline = Gray8{};
        return;
    }
    for (int32_t i = 0; i < h; ++i) {
        const uint8_t* p = samples->Row(i);
        uint8_t* out = m_selectionOutline.Row(i);
        for (int32_t j = 0; j < w; ++j) {
            if (p[j] < threshold) {
                out[j] = 0;
                continue;
            }
            // A selected pixel with an unselected neighbour on one of its four sides is an edge.
            // Pixels on the border of the view count as edges too, which closes the outline where
            // the selection runs on out of sight. The border tests come first and keep the
            // neighbour reads in range.
            const bool interior = i > 0 && i < h - 1 && j > 0 && j < w - 1 && p[j - 1] >= threshold &&
                                  p[j + 1] >= threshold && samples->Row(i - 1)[j] >= threshold &&
                                  samples->Row(i + 1)[j] >= threshold;
            out[j] = interior ? 0 : 1;
        }
    }
}

void CSEditView::DrawSelectionOutline(ImageBGRA8& surface)
{
    // The two phases together move the dashes one pixel per call. At n = 3 the sums c + r from 1
    // to 4 are black; at n = 4 phase returns to 0, colourPhase flips, and the black run covers 0
    // to 3.
    const uint32_t n = ++MarchingAntsCounter();
    const uint32_t phase = n % 4;
    const uint32_t colourPhase = (n / 4) % 2;
    const int32_t w = m_imageRect.right - m_imageRect.left;
    const int32_t h = m_imageRect.bottom - m_imageRect.top;
    // RenderImage replaces the picture and the outline in separate locked steps, so a frame in
    // between can meet an outline of the old size; it is skipped.
    if (!m_selectionOutline.HasPixels() || m_selectionOutline.width != w || m_selectionOutline.height != h) {
        return;
    }
    const BlendTables& t = BlendTablesOrBuild();
    const int32_t m = std::clamp(m_outlineStrength, 0, 255);
    const uint8_t white = t.t1[m][255];
    const uint8_t black = t.t1[m][0];
    for (int32_t r = 0; r < h; ++r) {
        const int32_t sy = m_imageRect.top + r;
        if (sy < 0 || sy >= surface.height) {
            continue;
        }
        const uint8_t* line = m_selectionOutline.Row(r);
        Pixel8* dst = surface.Row(sy);
        for (int32_t c = 0; c < w; ++c) {
            const int32_t sx = m_imageRect.left + c;
            if (line[c] != 1 || sx < 0 || sx >= surface.width) {
                continue;
            }
            const uint8_t add = ((((static_cast<uint32_t>(c + r) + phase) >> 2) & 1) == colourPhase) ? white : black;
            Pixel8& p = dst[sx];
            p.b = static_cast<uint8_t>(t.t2[m][p.b] + add);
            p.g = static_cast<uint8_t>(t.t2[m][p.g] + add);
            p.r = static_cast<uint8_t>(t.t2[m][p.r] + add);
        }
    }
}

// Returns 1 when it has painted the surface and 0 when there was nothing to do or to draw on. A
// full repaint follows the dirty flag; otherwise a selection outline alone brings one repaint per
// second to move the ants.
int32_t CSEditView::Draw(uint32_t tick)
{
    if (!m_viewImage.HasPixels()) {
        PostSpriteMessage(this, kSmViewChanged, 0, 0, this);
        return 0;
    }
    // The modified flag is a redraw request; the picture is recomposed on
    // the UI thread.
    if (m_doc != nullptr && std::atomic_ref<int32_t>(m_doc->m_modified).exchange(0) != 0) {
        PostSpriteMessage(this, kSmViewChanged, 0, 0, this);
    }
    const uint32_t second = tick / 1000;
    // Testing for a difference rather than a larger value still works when the tick count wraps to
    // zero.
    const bool newSecond = second != m_lastSecond;
    m_lastSecond = second;
    const bool ants = m_selectionOutline.HasPixels();
    const bool full = m_dirty != 0;
    if (!full && !(newSecond && ants)) {
        return 0;
    }
    if (!m_surface.HasPixels()) {
        return 0;
    }
    std::memset(m_surface.data, 0, static_cast<size_t>(m_surface.byteSize));
    // The view image is opaque, so copying its rows is the full-opacity blend.
    const SpriteRect r = m_imageRect;
    // Clips the picture to the surface. With left = -20, a picture 500 wide and a surface 400
    // wide, columns 0 to 399 are filled from source column 20 on.
    const int32_t x0 = std::max(r.left, 0), x1 = std::min(r.left + m_viewImage.width, m_surface.width);
    const int32_t y0 = std::max(r.top, 0), y1 = std::min(r.top + m_viewImage.height, m_surface.height);
    // Without this test an empty overlap would turn into a huge unsigned byte count.
    if (x0 < x1) {
        for (int32_t y = y0; y < y1; ++y) {
            std::memcpy(m_surface.Row(y) + x0, m_viewImage.Row(y - r.top) + (x0 - r.left),
                        static_cast<size_t>(x1 - x0) * sizeof(Pixel8));
        }
    }
    if (ants) {
        DrawSelectionOutline(m_surface);
    }
    if (full) {
        Invalidate(0, 0, 0, 0, 1);
    } else {
        // The ants change pixels inside the picture's rectangle only, so that is all that needs
        // refreshing.
        Invalidate(r.left, r.top, r.right, r.bottom, 1);
    }
    return 1;
}

void CSEditView::BuildThumbnail()
{
    platform::CSingleLock guard(m_lock);
    if (!m_viewImage.HasPixels()) {
        return;
    }
    // Scales the longer side to 200, so 1000 by 400 becomes 200 by 80. A 4000 by 10 strip would
    // get a height of 0; the function then returns and the earlier thumbnail stays.
    const double s = static_cast<double>(kThumbnailSide) / std::max(m_viewImage.width, m_viewImage.height);
    const int32_t tw = static_cast<int32_t>(m_viewImage.width * s);
    const int32_t th = static_cast<int32_t>(m_viewImage.height * s);
    if (tw == 0 || th == 0) {
        return;
    }
    if (!ResampleImageBGRA8(m_viewImage, m_thumbnail, tw, th, 2, 0, 0, 0, 0)) {
        return;
    }
    // The upper half opaque, the lower half fading out so that the last row
    // is fully transparent (a one-row thumbnail stays opaque).
    for (int32_t i = 0; i < th; ++i) {
        // With 80 rows, row 0 gives 512 and is capped at 255, row 40 gives 39 * 512 / 79 = 252,
        // and row 79 gives 0.
        const int32_t alpha = th > 1 ? std::min(255, (th - 1 - i) * 512 / (th - 1)) : 255;
        Pixel8* row = m_thumbnail.Row(i);
        for (int32_t x = 0; x < tw; ++x) {
            row[x].a = static_cast<uint8_t>(alpha);
        }
    }
}

int32_t CSEditView::CopyThumbnail(ImageBGRA8& target)
{
    // The lock keeps BuildThumbnail from replacing the thumbnail during the copy. Before the first
    // one exists the target is left alone and 0 is returned.
    platform::CSingleLock guard(m_lock);
    if (!m_thumbnail.HasPixels()) {
        return 0;
    }
    return CopyImageBGRA8(target, &m_thumbnail);
}
