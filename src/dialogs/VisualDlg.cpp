/*
 * Shows variations of the current layer as a grid of thumbnails around the present setting and
 * lets the user walk from one to the next. The setting is m_position: contrast, brightness, red,
 * green and blue, in steps. Draw advances the animation, paints the grid for the mode and notes in
 * m_hits where the clickable thumbnails lie; the mouse code looks them up there, and ChooseCell
 * sets m_target for the animation to move to. Zooming and panning change m_crop, after which the
 * preview must be rebuilt and the cached thumbnails dropped. OnOK applies the setting to the whole
 * layer.
 */
#include "dialogs/VisualDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "algorithms/ImageSize.h"
#include "algorithms/Visual.h"
#include "app/DialogHost.h"
#include "core/BVDoc.h"
#include "core/ColorConvert.h"
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "editor/CommandLaunchers.h"
#include "platform/WindowEvents.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kModeFrameWidth = 120;
constexpr int32_t kToolFrameWidth = 28;
// Frames 0 and 1 come from the first image file and the tool icons are appended after them, so
// these indexes depend on the loading order in OnInitDialog.
constexpr int32_t kZoomInFrame = 2;
constexpr int32_t kZoomOutFrame = 3;
constexpr uint32_t kLeftButton = 0x0001;

// Cuts towards zero, so 1.9 gives 1 and -1.9 gives -1.
int32_t Trunc(double v) { return static_cast<int32_t>(std::trunc(v)); }

// The largest centred square of a w x h layer.
SpriteRect CentredSquare(int32_t w, int32_t h)
{
    // A layer of 600 by 400 gives left = 100 and the square 100, 0, 500, 400.
    if (w > h) {
        const int32_t left = (w - h) / 2;
        return SpriteRect{left, 0, left + h, h};
    }
    const int32_t top = (h - w) / 2;
    return SpriteRect{0, top, w, top + w};
}

bool SameRect(const SpriteRect& a, const SpriteRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

int32_t RunVariationDialog(int32_t mode)
{
    // The mode has to be set before OnInitDialog runs, since that picks the picture and the
    // checked toggle from it.
    return LaunchDialog<CVisualDlg>(kVisualLayout, [mode](CVisualDlg& dialog) { dialog.m_mode = mode; });
}

CVisualDlg::CVisualDlg() = default;

CVisualDlg::~CVisualDlg()
{
    ClearThumbs();
    FreeImageBuffer(m_preview);
}

void CVisualDlg::Release(int32_t flag)
{
    ClearThumbs();
    CDialogSprite::Release(flag);
}

// Destroys the cached thumbnails of both modes, which makes pointers from FindThumb and MakeThumb
// invalid. Needed after a change of m_preview or of a value that the cache keys leave out.
void CVisualDlg::ClearThumbs()
{
    platform::CSingleLock guard(m_lock);
    m_thumbs[0].clear();
    m_thumbs[1].clear();
}

int32_t CVisualDlg::OnInitDialog()
{
    if (!CAlgorithmDialog::OnInitDialog()) return 0;
    FitToWorkspace(0);
    const int32_t w = Width();
    m_frames.Clear();
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"visual.png")), m_frames, kModeFrameWidth) ||
        m_frames.Count() < 2 ||
        !LoadImageFrameList(m_frames, std::u16string_view(GetSkinPath(u"picviewtool.png")), kToolFrameWidth) ||
        m_frames.Count() < 4)
        return 0;
    if (!m_panel.Create(m_window, this, kVisualPanelId, w - 160, 40, w - 10, 340, 2)) return 0;
    AddChild(&m_panel);
    // Rectangles are relative to the panel; an icon of -1 means that the item has none.
    const struct {
        int32_t id;
        uint8_t type;
        const char16_t* key;
        int32_t icon;
        int32_t l, t, r, b;
    } items[] = {
        {kVisualExposureItem, kPanelToggleButton, u"ExposureVisual", -1, 0, 0, 145, 35},
        {kVisualColourItem, kPanelToggleButton, u"ColorVisual", -1, 0, 35, 145, 70},
        {kVisualPictureItem, kPanelLabel, nullptr, m_mode == kVisualColour ? 1 : 0, 0, 70, 145, 200},
        {kVisualZoomInItem, kPanelPushButton, nullptr, kZoomInFrame, 0, 200, 30, 230},
        {kVisualZoomOutItem, kPanelPushButton, nullptr, kZoomOutFrame, 30, 200, 60, 230},
        {kVisualResetItem, kPanelPushButton, u"dlgReset", -1, 60, 200, 150, 230},
        {kVisualTipItem, kPanelLabel, u"VisualTip", -1, 0, 240, 150, 290},
    };
    for (const auto& it : items) {
        const ImageBGRA8* icon = it.icon >= 0 ? &m_frames[it.icon] : nullptr;
        if (!m_panel.AddItem(it.id, it.type, it.key != nullptr ? GetLocalString(it.key) : nullptr, nullptr, icon,
                             it.l, it.t, it.r, it.b))
            return 0;
    }
    if (CDialogControl* ok = GetControl(1)) ok->SetRect(w - 160, 340, 145, 25);
    if (CDialogControl* cancel = GetControl(2)) cancel->SetRect(w - 160, 370, 145, 25);
    if (!SetTitle(GetLocalString(u"VisualChanges"))) return 0;
    // LayoutGrid sets the cell size and crop and builds m_preview, which MeasureStrength then
    // reads, so the order matters.
    if (!LayoutGrid()) return 0;
    MeasureStrength();
    UpdateModeItems();
    std::fill(std::begin(m_position), std::end(m_position), 0.0);
    std::fill(std::begin(m_target), std::end(m_target), 0.0);
    return 1;
}

void CVisualDlg::UpdateModeItems()
{
    m_panel.SetItemCheck(kVisualExposureItem, m_mode == kVisualExposure ? 1 : 0);
    m_panel.SetItemCheck(kVisualColourItem, m_mode == kVisualColour ? 1 : 0);
    m_panel.SetItemImage(kVisualPictureItem, &m_frames[m_mode == kVisualColour ? 1 : 0]);
    m_panel.MarkDirty();
}

int32_t CVisualDlg::LayoutGrid()
{
    const int32_t w = Width(), h = Height();
    m_grid = SpriteRect{5, 40, w - 5, h - 5};
    // Narrows the grid from both sides by half the difference of width and height. For a dialog of
    // 900 by 600, d is 150, the grid runs from x = 155 to 745 and a cell is 590 / 3 = 196 wide.
    const int32_t d = std::abs(w - h) / 2;
    m_grid.left += d;
    m_grid.right -= d;
    m_cell = (m_grid.right - m_grid.left) / 3;
    const ImageBGRA16* layer = m_document != nullptr ? m_document->GetCurrentLayerImage() : nullptr;
    // BuildPreview takes m_cell - 20 as the side of a thumbnail and converts it to unsigned, so
    // the cell must be larger than 20.
    if (layer == nullptr || !layer->HasPixels() || m_cell <= 20) return 0;
    m_crop = CentredSquare(layer->width, layer->height);
    return BuildPreview();
}

// Copies the m_crop part of the layer and shrinks it to thumbnail size; the variations are
// computed from this small image instead of the layer. On failure it returns 0 and m_preview stays
// as it was. It does not clear the thumbnails, so callers do that themselves.
int32_t CVisualDlg::BuildPreview()
{
    const ImageBGRA16* layer = m_document != nullptr ? m_document->GetCurrentLayerImage() : nullptr;
    if (layer == nullptr || !layer->HasPixels()) return 0;
    const SpriteRect c = m_crop;
    const int32_t cw = c.right - c.left, ch = c.bottom - c.top;
    // The row copies below rely on this check: the crop must be non-empty and lie wholly inside
    // the layer.
    if (cw <= 0 || ch <= 0 || c.left < 0 || c.top < 0 || c.right > layer->width || c.bottom > layer->height) return 0;
    ScopedImage<ImageBGRA16> crop;
    if (!CreateImageBGRA16(*crop, cw, ch)) return 0;
    for (int32_t y = 0; y < ch; ++y)
        std::memcpy(crop->Row(y), layer->Row(c.top + y) + c.left, static_cast<size_t>(cw) * sizeof(Pixel16));
    const auto side = static_cast<uint32_t>(m_cell - 20);
    int32_t tw = 0, th = 0;
    // Fits the longer side and scales the other. With a cell of 196 the side is 176, so a crop of
    // 600 by 400 becomes 176 by 117 (400 * 176 / 600). Very thin crops are raised to one pixel
    // when resizing.
    if (cw > ch) {
        tw = static_cast<int32_t>(side);
        th = static_cast<int32_t>(static_cast<uint32_t>(ch) * side / static_cast<uint32_t>(cw));
    } else {
        tw = static_cast<int32_t>(static_cast<uint32_t>(cw) * side / static_cast<uint32_t>(ch));
        th = static_cast<int32_t>(side);
    }
    ScopedImage<ImageBGRA16> reduced;
    CImageSize sizer;
    sizer.m_rangeStart = -1;
    if (!CImageSize::ResizeArea(sizer, *crop, *reduced, std::max(tw, 1), std::max(th, 1))) return 0;
    // The lock is held just for the swap, once the new image is complete. The old preview ends up
    // in the scoped image.
    platform::CSingleLock guard(m_lock);
    std::swap(m_preview, *reduced);
    return 1;
}

// Derives m_strength, from 50 to 100, from how colourful the preview is. It is called at the start
// and not after a zoom or pan, so the steps keep their size while the user looks around, and OnOK
// applies the same strength as the thumbnails.
void CVisualDlg::MeasureStrength()
{
    int64_t sum = 0;
    for (int64_t i = 0; i < m_preview.pixelCount; ++i) {
        const Pixel16& p = m_preview.Pixels()[i];
        // Weighted grey of the pixel. Neutral pixels add nothing below; a pixel of 65535, 0, 0 has
        // y = 19660 and adds 85195 / 3000 = 28.
        const int32_t y = (3 * p.r + 6 * p.g + p.b) / 10;
        sum += (std::abs(p.r - y) + std::abs(p.g - y) + std::abs(p.b - y)) / 3000;
    }
    // The sum is a total, not an average. 200000 gives 70, 500000 gives 100, and larger sums are
    // held at 100.
    m_strength = sum > 500000 ? 100 : static_cast<int32_t>(50 + sum / 10000);
}

bool CVisualDlg::InGrid(int32_t x, int32_t y) const
{
    return x >= m_grid.left && x < m_grid.right && y >= m_grid.top && y < m_grid.bottom;
}

std::vector<VariationHit> CVisualDlg::Hits()
{
    // Returns a copy made under the lock, because Draw empties and refills the list.
    std::lock_guard<std::recursive_mutex> guard(m_hitLock);
    return m_hits;
}

// ---------------------------------------------------------------- drawing

const ImageBGRA8* CVisualDlg::FindThumb(int32_t flag, int32_t k0, int32_t k1, int32_t k2)
{
    for (const auto& t : m_thumbs[flag]) {
        if (t->key0 == k0 && t->key1 == k1 && t->key2 == k2) return &t->image;
    }
    return nullptr;
}

// Computes one variation from the preview, converts it to 8 bits and adds it to the cache of the
// mode given by flag (0 exposure, 1 colour). Returns null, with nothing cached, if a step fails.
const ImageBGRA8* CVisualDlg::MakeThumb(int32_t flag, int32_t contrast, int32_t brightness, int32_t red,
                                        int32_t green, int32_t blue)
{
    if (!m_preview.HasPixels()) return nullptr;
    VisualParams block{sizeof(VisualParams), 0, contrast, brightness, red, green, blue, m_strength};
    CVisual visual;
    visual.m_params = &block;
    ScopedImage<ImageBGRA16> out;
    if (!visual.ApplyToImage(*out, m_preview)) return nullptr;
    auto thumb = std::make_unique<VariationThumb>();
    if (!ConvertImageToBGRA8New(thumb->image, *out)) return nullptr;
    // The keys hold just the values that vary within the mode. The other mode's values are baked
    // into the image but not compared, so both caches must be emptied when the mode switches or
    // the setting is reset.
    thumb->key0 = flag == 0 ? contrast : red;
    thumb->key1 = flag == 0 ? brightness : green;
    thumb->key2 = flag == 0 ? 0 : blue;
    ++m_thumbsMade;
    m_thumbs[flag].push_back(std::move(thumb));
    // The thumbnail sits in its own heap block, so this pointer stays valid when the vector grows.
    return &m_thumbs[flag].back()->image;
}

// Draws contrast from left to right and brightness from bottom to top around the present position,
// which may lie between cells during a move. At rest that is the centre and its four direct
// neighbours.
void CVisualDlg::DrawExposureGrid()
{
    const double ec = m_position[0], eb = m_position[1];
    const int32_t cx = (m_grid.left + m_grid.right) / 2, cy = (m_grid.top + m_grid.bottom) / 2;
    const int32_t r = Trunc(m_position[2]), g = Trunc(m_position[3]), bl = Trunc(m_position[4]);
    // With eb = 0 this runs from -2 to 2; cells too far away are dropped by the distance test
    // below.
    for (int32_t b = Trunc(eb - 2); b <= Trunc(eb + 3) - 1; ++b) {
        if (std::abs(b) > kVisualMaxExposureSteps) continue;
        for (int32_t c = Trunc(ec - 2); c <= Trunc(ec + 3) - 1; ++c) {
            if (std::abs(c) > kVisualMaxExposureSteps) continue;
            const int32_t x = Trunc(cx + (c - ec) * m_cell * m_zoom);
            const int32_t y = Trunc(cy - (b - eb) * m_cell * m_zoom);
            const double d = std::sqrt((c - ec) * (c - ec) + (b - eb) * (b - eb));
            int32_t alpha = 255;
            // Up to one step away a thumbnail is opaque. Beyond that it fades: d = 1.25 gives 220
            // - 100 = 120. At rest a diagonal neighbour is 1.414 away and so is left out.
            if (d >= 1.00001) {
                if (d >= 1.41) continue;
                alpha = 220 - Trunc((d - 1) * 400);
            }
            // While the view zooms towards the colour mode, the neighbours fade and the centre
            // stays. At m_zoom = 2.197 their alpha is divided by 4.
            if (m_zoom > 1 && !(c == ec && b == eb)) alpha /= std::max(1, Trunc(m_zoom * m_zoom));
            const ImageBGRA8* thumb = FindThumb(0, c, b, 0);
            if (thumb == nullptr) thumb = MakeThumb(0, c, b, r, g, bl);
            if (thumb == nullptr) continue;
            const int32_t left = x - thumb->width / 2, top = y - thumb->height / 2;
            AlphaBlendImage(m_surface, *thumb, left, top, false, alpha >= 255 ? 256 : alpha, m_grid.left, m_grid.top,
                            m_grid.right, m_grid.bottom);
            // Only opaque thumbnails away from the centre can be clicked. The centre is the
            // present setting, so a press there finds no cell and may start a pan instead.
            if (alpha == 255 && d > 0.2)
                m_hits.push_back({c, b, r, g, bl, left, top, left + thumb->width, top + thumb->height});
        }
    }
}

// Draws the colour steps as a hexagon around the present position, with a step up and a step down
// for red, green and blue. Contrast and brightness stay fixed.
void CVisualDlg::DrawColorGrid()
{
    const double rr = m_position[2], gg = m_position[3], bb = m_position[4];
    const int32_t cx = (m_grid.left + m_grid.right) / 2, cy = (m_grid.top + m_grid.bottom) / 2;
    const int32_t ec = Trunc(m_position[0]), eb = Trunc(m_position[1]);
    const int32_t side = Trunc(m_cell * 1.15);
    // k is the sine of 60 degrees and puts the three axes 120 degrees apart: more red goes up and
    // right, more green down and right, more blue left. With side * s = 200, one red step moves
    // 100 right and about 173 up.
    const double k = 0.8660254, s = m_colourScale;
    for (int32_t r = Trunc(rr - 2); r <= Trunc(rr + 3) - 1; ++r) {
        if (std::abs(r) > kVisualMaxColourSteps) continue;
        for (int32_t g = Trunc(gg - 2); g <= Trunc(gg + 3) - 1; ++g) {
            if (std::abs(g) > kVisualMaxColourSteps) continue;
            for (int32_t b = Trunc(bb - 2); b <= Trunc(bb + 2) - 1; ++b) {
                if (std::abs(b) > kVisualMaxColourSteps) continue;
                const int32_t y = Trunc(cy - side * s * k * ((r - rr) - (g - gg)));
                const int32_t x = Trunc(cx + side * s * ((r - rr) / 2 + (g - gg) / 2 + (bb - b)));
                // Counts steps along the axes. One red and one green step together would land
                // where one blue step down lies; their distance of 2 keeps them out. Between 1.01
                // and 2 the thumbnail fades: 1.5 gives alpha 127.
                const double dist = std::abs(rr - r) + std::abs(gg - g) + std::abs(bb - b);
                int32_t alpha = 255;
                if (dist >= 1.01) {
                    if (dist >= 2) continue;
                    alpha = Trunc((2 - dist) * 255);
                }
                // During a mode change the neighbours spread from the centre and fade in with the
                // scale. Their alpha stays below 255 until it reaches 1, so they cannot be clicked
                // before.
                if (s < 1 && !(r == rr && g == gg && b == bb)) alpha = Trunc(alpha * s);
                const ImageBGRA8* thumb = FindThumb(1, r, g, b);
                if (thumb == nullptr) thumb = MakeThumb(1, ec, eb, r, g, b);
                if (thumb == nullptr) continue;
                const int32_t left = x - thumb->width / 2, top = y - thumb->height / 2;
                AlphaBlendImage(m_surface, *thumb, left, top, false, alpha >= 255 ? 256 : alpha, m_grid.left,
                                m_grid.top, m_grid.right, m_grid.bottom);
                if (alpha == 255 && dist > 0.2)
                    m_hits.push_back({ec, eb, r, g, b, left, top, left + thumb->width, top + thumb->height});
            }
        }
    }
}

// Advances the running animation by one step per Draw call and asks for a redraw. The mode itself
// changes here, halfway through a transition, and not when the toggle is clicked.
void CVisualDlg::StepAnimation()
{
    switch (m_animation) {
    case kVisualAnimMove: {
        bool near = true;
        for (int32_t i = 0; i < 5; ++i) near = near && std::abs(m_position[i] - m_target[i]) < 0.11;
        if (near) {
            // Lands exactly on the target. The drawing code compares cells with the position for
            // equality and OnOK cuts it to whole steps, so a remainder such as 0.9 would count as
            // 0.
            std::copy(std::begin(m_target), std::end(m_target), std::begin(m_position));
            m_animation = 0;
        } else {
            for (int32_t i = 0; i < 5; ++i) {
                const double gap = m_target[i] - m_position[i];
                // Going from 0 to 1 takes six steps of 0.15 to reach 0.9; the next call finds the
                // gap below 0.11 and snaps.
                m_position[i] = std::abs(gap) > 0.15 ? m_position[i] + (gap > 0 ? 0.15 : -0.15) : m_target[i];
            }
        }
        m_redraw = 1;
        break;
    }
    case kVisualAnimToColour:
        // First phase: from 1.0 the zoom passes 3 after five steps (1.3, 1.69, 2.197, 2.856,
        // 3.713). Then the mode switches once and the hexagon opens by 0.2 a step.
        if (m_zoom < 3) {
            m_zoom *= 1.3;
        } else {
            if (m_mode == kVisualExposure) {
                m_mode = kVisualColour;
                m_thumbs[0].clear();
                m_thumbs[1].clear();
                // The message comes back to OnMessage, which sets the toggles and the picture to
                // the new mode.
                PostSpriteMessage(this, kSmVariationChosen, 0, 0, this);
            }
            if (m_colourScale < 1) m_colourScale += 0.2;
            if (m_colourScale >= 1) {
                m_colourScale = 1;
                m_animation = 0;
            }
        }
        m_redraw = 1;
        break;
    case kVisualAnimToExposure:
        // The reverse path: the hexagon closes first, then the mode switches and the zoom halves
        // its distance to 1. From 3 it goes 2, 1.5, 1.25, 1.125, 1.0625 and then snaps to 1.
        if (m_colourScale > 0.05) {
            m_colourScale = std::max(0.0, m_colourScale - 0.2);
        } else {
            if (m_mode == kVisualColour) {
                m_mode = kVisualExposure;
                m_thumbs[0].clear();
                m_thumbs[1].clear();
                PostSpriteMessage(this, kSmVariationChosen, 0, 0, this);
            }
            if (m_zoom > 1) m_zoom = (m_zoom + 1) / 2;
            if (m_zoom < 1.1) {
                m_zoom = 1;
                m_animation = 0;
            }
        }
        m_redraw = 1;
        break;
    default:
        break;
    }
}

int32_t CVisualDlg::Draw(uint32_t tick)
{
    // Read before the base class draws, since that may clear the flag while painting over the
    // grid.
    const bool dirty = m_dirty.load() != 0;
    int32_t changed = CAlgorithmDialog::Draw(tick);
    StepAnimation();
    if ((!dirty && !m_redraw) || !m_surface.HasPixels()) return changed;
    BlendFillRect(m_surface, m_grid.left, m_grid.top, m_grid.right, m_grid.bottom, 0x000000, 255);
    {
        // Held for the whole rebuild, so that a mouse lookup cannot see a half-filled list.
        std::lock_guard<std::recursive_mutex> guard(m_hitLock);
        m_hits.clear();
        if (m_mode == kVisualExposure) {
            DrawExposureGrid();
        } else {
            DrawColorGrid();
        }
    }
    Invalidate(m_grid.left, m_grid.top, m_grid.right, m_grid.bottom);
    m_redraw = 0;
    return 1;
}

// ---------------------------------------------------------------- input

void CVisualDlg::ChooseCell()
{
    std::lock_guard<std::recursive_mutex> guard(m_hitLock);
    // m_hover is an index into a list that Draw rebuilds, so it may be out of range by now.
    if (m_hover < 0 || static_cast<size_t>(m_hover) >= m_hits.size()) return;
    const VariationHit& h = m_hits[static_cast<size_t>(m_hover)];
    const int32_t values[5] = {h.contrast, h.brightness, h.red, h.green, h.blue};
    for (int32_t i = 0; i < 5; ++i) m_target[i] = values[i];
    m_animation = kVisualAnimMove;
    m_redraw = 1;
    // The hits are about to move, so the old index must not be used again.
    m_hover = -1;
}

// Stores and returns what lies under the point: the index of a hit, -1 for nothing, or -2 where a
// drag can pan. Where hits overlap, the one drawn first wins.
int32_t CVisualDlg::HoverAt(int32_t x, int32_t y)
{
    const ImageBGRA16* layer = m_document != nullptr ? m_document->GetCurrentLayerImage() : nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_hitLock);
    int32_t hover = -1;
    for (size_t i = 0; i < m_hits.size(); ++i) {
        const VariationHit& h = m_hits[i];
        if (x >= h.left && x < h.right && y >= h.top && y < h.bottom) {
            hover = static_cast<int32_t>(i);
            break;
        }
    }
    // Panning makes sense only if the crop leaves out part of the layer in at least one direction.
    const bool canPan = layer != nullptr && (m_crop.right - m_crop.left < layer->width ||
                                             m_crop.bottom - m_crop.top < layer->height);
    if (hover < 0 && canPan) hover = -2;
    m_hover = hover;
    return hover;
}

void CVisualDlg::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    const ImageBGRA16* layer = m_document != nullptr ? m_document->GetCurrentLayerImage() : nullptr;
    if (m_panning) {
        if (layer == nullptr || m_cell <= 0) return;
        SpriteRect start = m_panStartCrop;
        const int32_t w = std::min(start.right - start.left, layer->width);
        const int32_t h = std::min(start.bottom - start.top, layer->height);
        // Layer pixels per screen pixel, taking one cell as the full crop width. With a crop of
        // 600 and a cell of 200, dragging 10 to the right moves the crop 30 to the left. The
        // offset is taken from the start of the pan, so rounding does not build up.
        const double f = static_cast<double>(w) / m_cell;
        SpriteRect r{start.left + Trunc(f * (m_panStartX - x)), start.top + Trunc(f * (m_panStartY - y)), 0, 0};
        r.right = r.left + w;
        r.bottom = r.top + h;
        // Pushes the crop back inside without changing its size. As w and h are no larger than the
        // layer, correcting one edge cannot push the opposite one out.
        if (r.left < 0) r = SpriteRect{0, r.top, w, r.bottom};
        if (r.top < 0) r = SpriteRect{r.left, 0, r.right, h};
        if (r.right > layer->width) r = SpriteRect{layer->width - w, r.top, layer->width, r.bottom};
        if (r.bottom > layer->height) r = SpriteRect{r.left, layer->height - h, r.right, layer->height};
        if (!SameRect(r, m_crop)) {
            // BuildPreview and ClearThumbs take m_lock again while it is held here, so the lock
            // has to allow nesting.
            platform::CSingleLock guard(m_lock);
            m_crop = r;
            if (BuildPreview()) {
                ClearThumbs();
                MarkDirty();
            }
        }
        return;
    }
    if (!InGrid(x, y) || (flags & kLeftButton) != 0) {
        CDialogSprite::OnMouseMove(x, y, flags);
        return;
    }
    const int32_t hover = HoverAt(x, y);
    if (m_window != nullptr) {
        const platform::CursorKind kind = hover >= 0    ? platform::CursorKind::Hand
                                          : hover == -2 ? platform::CursorKind::SizeAll
                                                        : platform::CursorKind::Arrow;
        m_window->Platform().SetCursor(static_cast<int32_t>(kind));
    }
}

void CVisualDlg::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    // A press without a move before it (a touch, a script) finds its cell too.
    const int32_t hover = InGrid(x, y) ? HoverAt(x, y) : -1;
    // Away from the clickable thumbnails the press starts a pan. Capture keeps the moves and the
    // release coming when the pointer leaves the grid.
    if (InGrid(x, y) && hover == -2) {
        m_panning = 1;
        if (m_window != nullptr) m_window->SetSpriteCapture(this);
        m_panStartX = x;
        m_panStartY = y;
        m_panStartCrop = m_crop;
        return;
    }
    if (InGrid(x, y) && hover >= 0) {
        // Only notes the press; the cell is chosen on release.
        m_pressed = 1;
        m_pressX = x;
        m_pressY = y;
        return;
    }
    CDialogSprite::OnLButtonDown(x, y, flags);
}

void CVisualDlg::OnLButtonUp(int32_t x, int32_t y, uint32_t flags)
{
    if (m_panning) {
        m_panning = 0;
        if (m_window != nullptr) m_window->ReleaseSpriteCapture(this);
        return;
    }
    if (m_pressed) {
        m_pressed = 0;
        int32_t hover = 0;
        {
            std::lock_guard<std::recursive_mutex> guard(m_hitLock);
            hover = m_hover;
        }
        // Counts as a click if the pointer moved less than 5 pixels each way. During an animation
        // the click is dropped.
        if (std::abs(x - m_pressX) < 5 && std::abs(y - m_pressY) < 5 && m_animation == 0 && hover >= 0) ChooseCell();
        return;
    }
    CDialogSprite::OnLButtonUp(x, y, flags);
}

void CVisualDlg::OnCaptureLost()
{
    // Ends the pan when the release may no longer arrive; the crop stays where the drag left it.
    m_panning = 0;
}

int32_t CVisualDlg::OnSetCursor(int32_t x, int32_t y)
{
    // Inside the grid OnMouseMove has set the cursor, so the base class must not replace it.
    if (InGrid(x, y)) return 1;
    return CDialogSprite::OnSetCursor(x, y);
}

void CVisualDlg::OnMouseWheel(int32_t x, int32_t y, int32_t delta)
{
    if (!InGrid(x, y)) return;
    if (delta > 0) {
        ZoomIn();
    } else if (delta < 0) {
        ZoomOut();
    }
}

// ---------------------------------------------------------------- zoom

void CVisualDlg::ZoomIn()
{
    const ImageBGRA16* layer = m_document != nullptr ? m_document->GetCurrentLayerImage() : nullptr;
    if (layer == nullptr) return;
    platform::CSingleLock guard(m_lock);
    const int32_t w = layer->width, h = layer->height;
    const int32_t cw = m_crop.right - m_crop.left, ch = m_crop.bottom - m_crop.top;
    if (SameRect(m_crop, SpriteRect{0, 0, w, h}) && w != h) {
        m_crop = CentredSquare(w, h);
    } else {
        const int32_t n = 2 * cw / 3;
        // Stops before the crop has fewer pixels across than a cell.
        if (n < m_cell) return;
        m_crop.left += (cw - n) / 2;
        m_crop.top += (ch - n) / 2;
        m_crop.right = m_crop.left + n;
        m_crop.bottom = m_crop.top + n;
    }
    // At this width the next step would bring the crop down to about one cell. With a cell of 200
    // the button goes off at 300 or less.
    if (m_crop.right - m_crop.left <= 3 * m_cell / 2) m_panel.EnableItem(kVisualZoomInItem, 0);
    if (BuildPreview()) {
        m_panel.EnableItem(kVisualZoomOutItem, 1);
        ClearThumbs();
        MarkDirty();
    }
    m_panel.MarkDirty();
}

// Widens the crop by half, centred on the layer again, so an earlier pan is lost. For a layer of
// 900 by 600, a crop of 400 becomes the square of 600; that is no longer below 90 percent of the
// height, so the next step shows the whole layer.
void CVisualDlg::ZoomOut()
{
    const ImageBGRA16* layer = m_document != nullptr ? m_document->GetCurrentLayerImage() : nullptr;
    if (layer == nullptr) return;
    platform::CSingleLock guard(m_lock);
    const int32_t w = layer->width, h = layer->height;
    if (SameRect(m_crop, SpriteRect{0, 0, w, h})) return;
    const int32_t cw = m_crop.right - m_crop.left, ch = m_crop.bottom - m_crop.top;
    if (cw < Trunc(w * 0.9) && ch < Trunc(h * 0.9)) {
        int32_t n = 3 * cw / 2;
        // The square cannot be larger than the shorter side of the layer.
        if (n > w || n > h) n = std::min(w, h);
        m_crop = SpriteRect{(w - n) / 2, (h - n) / 2, (w - n) / 2 + n, (h - n) / 2 + n};
    } else {
        m_crop = SpriteRect{0, 0, w, h};
        m_panel.EnableItem(kVisualZoomOutItem, 0);
    }
    if (BuildPreview()) {
        m_panel.EnableItem(kVisualZoomInItem, 1);
        ClearThumbs();
        MarkDirty();
    }
    m_panel.MarkDirty();
}

void CVisualDlg::Reset()
{
    std::fill(std::begin(m_position), std::end(m_position), 0.0);
    // The cached exposure thumbnails still contain the old colour steps, which their keys do not
    // show, and the other way round.
    ClearThumbs();
    m_redraw = 1;
    std::lock_guard<std::recursive_mutex> guard(m_hitLock);
    m_hover = -1;
}

int32_t CVisualDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmPanelClicked && message.sender == &m_panel) {
        switch (message.p1) {
        case kVisualExposureItem:
            if (m_mode == kVisualColour) {
                // Start values for the way back: hexagon fully open, zoom at 3. The colour case
                // below begins at the opposite end. A click on the mode already shown starts
                // nothing.
                m_zoom = 3.0;
                m_colourScale = 1.0;
                m_animation = kVisualAnimToExposure;
            }
            break;
        case kVisualColourItem:
            if (m_mode == kVisualExposure) {
                m_zoom = 1.0;
                m_colourScale = 0.0;
                m_animation = kVisualAnimToColour;
            }
            break;
        case kVisualZoomInItem: ZoomIn(); break;
        case kVisualZoomOutItem: ZoomOut(); break;
        case kVisualResetItem: Reset(); break;
        default: break;  // the picture and the tip do nothing
        }
        // A toggle shows the mode, not the click.
        UpdateModeItems();
    } else if (message.code == kSmVariationChosen && message.sender == this) {
        UpdateModeItems();
    }
    return CAlgorithmDialog::OnMessage(message);
}

int32_t CVisualDlg::OnOK()
{
    if (m_window != nullptr) m_window->ShowProgress(0, 0, 0, 0);
    ImageBGRA16* layer = m_document != nullptr ? m_document->GetCurrentLayerImage() : nullptr;
    if (layer != nullptr && layer->HasPixels()) {
        VisualParams block{sizeof(VisualParams),        0,
                           Trunc(m_position[0]),        Trunc(m_position[1]),
                           Trunc(m_position[2]),        Trunc(m_position[3]),
                           Trunc(m_position[4]),        m_strength};
        CVisual visual;
        visual.m_params = &block;
        ScopedImage<ImageBGRA16> out;
        bool done = false;
        // Works on a separate image, so a failed run leaves the layer untouched; the document lock
        // is needed only for copying the result back.
        if (visual.ApplyToImage(*out, *layer)) {
            std::lock_guard<std::recursive_mutex> guard(m_document->m_lock);
            done = CopyImageBGRA16(*layer, &*out) == 1;
        }
        if (done) {
            m_document->m_modified = 1;
            MarkDocumentChanged(m_document);
            // A history step is added only for a dialog that works on the document itself and has
            // a history to write to.
            if (m_autoDocument && m_historyTarget != nullptr)
                HistoryAddStep(*m_historyTarget, kHistoryDocument, -1, GetLocalString(u"VisualChanges"), 0, 0,
                               nullptr, 0);
        }
    }
    // Reached on success and failure alike, so the progress display does not stay up; the base
    // class then finishes the dialog in both cases.
    if (m_window != nullptr) m_window->HideProgress();
    return CAlgorithmDialog::OnOK();
}
