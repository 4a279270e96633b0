/*
 * Rebuilds alpha and foreground colour under the brush from two lists of sampled colours, m_fore
 * and m_back. Mouse moves set m_hoverClass from the result's alpha, and the next left press either
 * takes a sample from the source or goes on to the base class, which runs the stroke. During a
 * stroke Apply looks up the covered pixels in m_cache, calls FindBestPair on a miss and blends the
 * answer over the stroke-start pixel. Changes to the lists end in UpdateSwatches, which refreshes
 * the panel and empties the cache, so cached answers match the current samples.
 */
#include "matting/MaskReMatte.h"

#include <cstring>

#include "app/CurveBox.h"
#include "core/ColorConvert.h"
#include "matting/MaskPage.h"
#include "matting/MaskView.h"
#include "matting/MattingColor.h"
#include "platform/WindowEvents.h"
#include "ui/ColorPicker.h"
#include "ui/UIResources.h"

namespace {

// Tiles must keep a power-of-two side: Apply finds a tile with shifts by 6 and the pixel inside it
// with a mask of 63.
constexpr int32_t kTileShift = 6;
constexpr int32_t kTileSide = 1 << kTileShift;
constexpr int32_t kSlotSide = 16;
// Both limits are exclusive and apply to 16-bit alpha: 65001 and up counts as opaque, 4095 and
// down as clear, and 4096 to 65000 is left for painting.
constexpr uint16_t kOpaqueAbove = 65000;
constexpr uint16_t kClearBelow = 4096;

// Falls back to the key itself, so the panel gets a text even when no local string is found.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

// A failed search is remembered as well, so later segments do not search again for a pixel that no
// pair explains.
struct CMaskReMatte::CacheTile {
    Pixel16 pixel[kTileSide * kTileSide];
    uint8_t state[kTileSide * kTileSide];  // 0 not searched, 1 found, 2 none
};

CMaskReMatte::CMaskReMatte() : CMaskPaintTool(u"MaskMatteTool") {}

// Defined after CacheTile because destroying m_cache needs the complete type, which the header
// only declares. The swatch images are plain buffers owned by the tool and are freed by hand.
CMaskReMatte::~CMaskReMatte()
{
    for (ImageBGRA8& image : m_slotImages) FreeImageBuffer(image);
    FreeImageBuffer(m_emptySlot);
}

int32_t CMaskReMatte::CreateOptionPanel(int32_t id, const ImageBGRA8* buttonImage, std::u16string_view caption)
{
    if (!CMaskPaintTool::CreateOptionPanel(id, buttonImage, caption)) return 0;
    if (!m_emptySlot.HasPixels()) {
        if (!CreateImageBGRA8(m_emptySlot, kSlotSide, kSlotSide)) return 0;
        for (int32_t i = 0; i < kSlotSide; ++i) {
            for (int32_t j = 0; j < kSlotSide; ++j) {
                // Squares of 4 pixels alternate: i = 0, j = 0 gives 144, while j = 4 gives (0 + 1)
                // % 2 = 1 and so 224. The checkerboard marks a slot without a sample.
                const uint8_t v = ((i / 4 + j / 4) % 2 != 0) ? 224 : 144;
                m_emptySlot.Row(i)[j] = Pixel8{v, v, v, 255};
            }
        }
    }
    if (!m_panel.AddItem(kReMatteLabelItem, kPanelLabel, Text(u"maskmattefore"), nullptr, nullptr, 120, 2, 157, 20) ||
        !m_panel.AddItem(kReMatteLabelItem, kPanelLabel, Text(u"maskmattebk"), nullptr, nullptr, 120, 20, 157, 38)) {
        return 0;
    }
    for (int32_t i = 0; i < kReMatteMaxSwatches; ++i) {
        // Slots are 18 wide and touch each other: the sixth spans 247 to 265, where the reset
        // button starts, so a larger swatch limit needs a new layout.
        const int32_t left = 157 + 18 * i;
        if (!m_panel.AddItem(kReMatteForeSlot + i, kPanelPushButton, nullptr, Text(u"maskmattecolortip"), &m_emptySlot,
                             left, 2, left + 18, 20) ||
            !m_panel.AddItem(kReMatteBackSlot + i, kPanelPushButton, nullptr, Text(u"maskmattecolortip"), &m_emptySlot,
                             left, 20, left + 18, 38)) {
            return 0;
        }
    }
    if (!m_panel.AddItem(kReMatteResetItem, kPanelPushButton, Text(u"maskmattecolorreset"), nullptr, nullptr, 265, 2,
                         365, 38)) {
        return 0;
    }
    // The lists may already hold samples; this puts their colours on the new slots.
    UpdateSwatches();
    return 1;
}

int32_t CMaskReMatte::Activate()
{
    if (!CMaskPaintTool::Activate()) return 0;
    CMaskPage* page = m_view != nullptr ? m_view->Page() : nullptr;
    // Apply changes nothing without this mask, so activation fails when it cannot be made.
    if (page == nullptr || !page->CreateFullMask(*m_fullMask)) return 0;
    m_hoverClass = kReMattePaint;
    m_savedMode = kMaskViewNormal;
    return 1;
}

// Slot i shows sample i of its list, so after a removal the later colours move one slot to the
// left. Must run after any change to m_fore or m_back, because it also drops the cached pairs.
void CMaskReMatte::UpdateSwatches()
{
    bool changed = false;
    const auto update = [&](const std::vector<Pixel16>& list, int32_t base, size_t offset) {
        for (int32_t i = 0; i < kReMatteMaxSwatches; ++i) {
            const auto index = static_cast<size_t>(i);
            // Foreground images use entries 0 to 5 and background images 6 to 11. A buffer is made
            // on first use and refilled afterwards.
            ImageBGRA8& image = m_slotImages[offset + index];
            if (index < list.size()) {
                if (!image.HasPixels() && !CreateImageBGRA8(image, kSlotSide, kSlotSide)) continue;
                const Pixel8 c = ConvertPixelToBGRA8(list[index]);
                for (int64_t k = 0; k < image.pixelCount; ++k) image.Pixels()[k] = Pixel8{c.b, c.g, c.r, 255};
                m_panel.SetItemImage(base + i, &image);
            } else {
                m_panel.SetItemImage(base + i, &m_emptySlot);
            }
            const PanelItem* item = m_panel.GetItem(base + i);
            if (item != nullptr && item->enabled == 0) {
                m_panel.EnableItem(base + i, 1);
                changed = true;
            }
        }
    };
    update(m_fore, kReMatteForeSlot, 0);
    update(m_back, kReMatteBackSlot, kReMatteMaxSwatches);
    if (changed) m_panel.MarkDirty();
    m_panel.MarkDirty();
    // Other samples, other pairs.
    m_cache.clear();
}

void CMaskReMatte::AddSwatchColour(bool foreground, const Pixel16& colour)
{
    std::vector<Pixel16>& list = foreground ? m_fore : m_back;
    // The limit also bounds FindBestPair, whose local array has room for 6 x 6 = 36 pairs; code
    // that fills the lists another way must respect it.
    if (static_cast<int32_t>(list.size()) >= kReMatteMaxSwatches) return;
    list.push_back(colour);
    UpdateSwatches();
}

void CMaskReMatte::AddSwatch(bool foreground, int32_t x, int32_t y)
{
    if (m_work == nullptr) return;
    // Reads the source and not the result, so earlier matting does not affect the sample.
    AddSwatchColour(foreground, SampleAverageColor(&m_work->m_source, 1, x, y));
}

void CMaskReMatte::RemoveSwatch(bool foreground, size_t index)
{
    std::vector<Pixel16>& list = foreground ? m_fore : m_back;
    if (index >= list.size()) return;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    UpdateSwatches();
}

void CMaskReMatte::ClearSwatches()
{
    m_fore.clear();
    m_back.clear();
    UpdateSwatches();
}

// Classifies the pixel under the pointer by its result alpha, then makes the view follow: the
// sampling classes switch to the original view, painting switches back to the saved one.
void CMaskReMatte::UpdateHoverClass()
{
    if (!CursorSet() || m_work == nullptr || m_view == nullptr) {
        m_hoverClass = kReMatteAway;
        return;
    }
    const MaskPoint p = ViewToImage(m_cursorX.load(), m_cursorY.load());
    const ImageBGRA16& result = m_work->m_result;
    if (p.x < 0 || p.y < 0 || p.x >= result.width || p.y >= result.height) {
        m_hoverClass = kReMatteAway;
        return;
    }
    const uint16_t a = result.Row(p.y)[p.x].a;
    int32_t cls = a > kOpaqueAbove ? kReMatteAddFore : (a < kClearBelow ? kReMatteAddBack : kReMattePaint);
    const bool shift = (HeldModifiers() & platform::MK_SHIFT) != 0;
    // Only a mask value of exactly 255 lets painting override the sampling classes; elsewhere the
    // class found from alpha stands even with samples of both kinds.
    const bool full = m_fullMask->HasPixels() && m_fullMask->Row(p.y)[p.x] == 255;
    // With samples of both kinds the tool paints everywhere; Shift brings
    // the sampling back.
    if (!shift && full && !m_fore.empty() && !m_back.empty()) cls = kReMattePaint;
    m_hoverClass = cls;
    CMaskView& view = *m_view;
    bool switched = false;
    if (cls == kReMatteAddFore || cls == kReMatteAddBack) {
        if (view.Mode() != kMaskViewOriginal) {
            // Saved only when coming from another mode. Saving again on later moves would store
            // the original view itself, and the user's mode could not be restored.
            m_savedMode = view.Mode();
            view.SetMode(kMaskViewOriginal);
            view.Compose();
            switched = true;
        }
    } else if (view.Mode() == kMaskViewOriginal) {
        view.SetMode(m_savedMode);
        view.Compose();
        switched = true;
    }
    if (switched && view.Page() != nullptr) view.Page()->ToolPage().UpdateButtons();
}

int32_t CMaskReMatte::OnMouseMove(int32_t, int32_t px, int32_t py, int32_t x, int32_t y)
{
    MaskPoint p{};
    if (!OverImage(x, y, p)) {
        if (CursorSet()) {
            m_cursorX = -1;
            m_cursorY = -1;
            // A stroke keeps the mouse (giving it back would end the stroke).
            if (!Stroking() && m_mouseHeld) ReleaseMouse();
            MarkOverlayDirty();
        }
    } else {
        if (!CursorSet() && !m_mouseHeld) TakeMouse();
        m_cursorX = x;
        m_cursorY = y;
        MarkOverlayDirty();
    }
    // Moves do not reclassify during a stroke: painting changes the alpha under the pointer, which
    // could otherwise turn the tool to sampling and switch the view midway.
    if (!Stroking()) UpdateHoverClass();
    UpdateCursor();
    // Only centres inside the image stamp.
    if (Stroking()) StrokeTo(ViewToImage(px, py), p);
    return 1;
}

// Shift can change the class while the pointer stands still, so the class is worked out again
// without waiting for a move.
int32_t CMaskReMatte::OnModifierKey(uint32_t)
{
    UpdateHoverClass();
    UpdateCursor();
    return 0;
}

// Relies on the class left by the last move or key, not on a new lookup at x and y. A sampling
// click ends here and starts no stroke; a right press outside a stroke clears both lists and still
// goes on to the base class.
int32_t CMaskReMatte::OnButtonDown(int32_t isLeft, int32_t x, int32_t y, uint32_t flags)
{
    if (!Stroking()) {
        if (isLeft && (m_hoverClass == kReMatteAddFore || m_hoverClass == kReMatteAddBack)) {
            const MaskPoint p = ViewToImage(x, y);
            AddSwatch(m_hoverClass == kReMatteAddFore, p.x, p.y);
            UpdateCursor();
            return 1;
        }
        if (!isLeft) {
            ClearSwatches();
            UpdateHoverClass();
            UpdateCursor();
        }
    }
    return CMaskPaintTool::OnButtonDown(isLeft, x, y, flags);
}

void CMaskReMatte::OnPanelMessage(const SpriteMessage& message)
{
    if (message.code != kSmPanelClicked) {
        CMaskPaintTool::OnPanelMessage(message);
        return;
    }
    const auto id = static_cast<int32_t>(message.p1);
    const auto slot = [&](bool foreground, int32_t index) {
        std::vector<Pixel16>& list = foreground ? m_fore : m_back;
        // A click on a filled slot removes its sample, a click on an empty one opens the picker.
        // The new colour is appended, so with two samples a click on the fifth slot fills the
        // third.
        if (static_cast<size_t>(index) < list.size()) {
            RemoveSwatch(foreground, static_cast<size_t>(index));
            return;
        }
        const Pixel16 chosen = RunColorPicker(Pixel16{0, 0, 0, 65535});
        // A cancelled chooser answers with alpha 0: nothing is added.
        if (chosen.a != 0) AddSwatchColour(foreground, chosen);
    };
    if (id >= kReMatteBackSlot && id < kReMatteBackSlot + kReMatteMaxSwatches) {
        slot(false, id - kReMatteBackSlot);
    } else if (id >= kReMatteForeSlot && id < kReMatteForeSlot + kReMatteMaxSwatches) {
        slot(true, id - kReMatteForeSlot);
    } else if (id == kReMatteResetItem) {
        ClearSwatches();
    } else {
        CMaskPaintTool::OnPanelMessage(message);
    }
}

void CMaskReMatte::UpdateCursor()
{
    switch (m_hoverClass) {
    case kReMatteAddFore:
        // A full list shows the refusing cursor, since AddSwatchColour would ignore the click.
        SetCursorResource(static_cast<int32_t>(m_fore.size()) >= kReMatteMaxSwatches ? kMaskCursorCannot
                                                                                      : kMaskCursorAddFore);
        break;
    case kReMatteAddBack:
        SetCursorResource(static_cast<int32_t>(m_back.size()) >= kReMatteMaxSwatches ? kMaskCursorCannot
                                                                                      : kMaskCursorAddBack);
        break;
    case kReMattePaint:
        SetCursorResource(m_fore.empty() && m_back.empty() ? kMaskCursorCannot : -1);
        break;
    default:
        SetArrowCursor();
        break;
    }
}

// Tries each background sample with each foreground sample and keeps the pair of highest
// confidence; on a tie the one found first stays. out is written only on success.
bool CMaskReMatte::FindBestPair(const Pixel16& pixel, Pixel16& out) const
{
    double best = 0;
    double bestAlpha = 0;
    const MattingColorPair* winner = nullptr;
    // The pairs are kept here because winner points into the array until the colour is recovered
    // after the loops.
    MattingColorPair pairs[kReMatteMaxSwatches * kReMatteMaxSwatches];
    size_t n = 0;
    for (const Pixel16& b : m_back) {
        for (const Pixel16& f : m_fore) {
            MattingColorPair& pair = pairs[n++];
            pair = MakeMattingColorPair(f, b);
            double confidence = 0;
            const double alpha = EstimateMattingAlpha(pair, pixel, &confidence);
            // Two samples of nearly the same colour cannot tell alpha values apart, so such a pair
            // gets confidence 0 and cannot win.
            if (pair.distance < 0.01) confidence = 0;
            if (confidence > best) {
                best = confidence;
                bestAlpha = alpha;
                winner = &pair;
            }
        }
    }
    if (winner == nullptr || best < 0.01) return false;
    out = RecoverForegroundColor(*winner, pixel, bestAlpha);
    return true;
}

// Blends from the stroke-start pixel s and not from r, so applying overlapping rectangles does not
// build up the effect.
void CMaskReMatte::Apply(const MaskRect& rect)
{
    if (m_work == nullptr || m_fore.empty() || m_back.empty()) return;
    const ImageBGRA16& source = m_work->m_source;
    const ImageBGRA16& result = m_work->m_result;
    if (source.width != result.width || source.height != result.height || !m_fullMask->HasPixels()) return;
    if (m_cache.empty()) {
        // Rounds up so that a partial tile at the edge has an entry: width 1000 gives 1063 / 64 =
        // 16 columns. The grid starts as null pointers, and a tile is allocated when the brush
        // first reaches it.
        m_cacheColumns = (result.width + kTileSide - 1) / kTileSide;
        const int32_t rows = (result.height + kTileSide - 1) / kTileSide;
        m_cache.resize(static_cast<size_t>(m_cacheColumns) * static_cast<size_t>(rows));
    }
    const Gray8& full = *m_fullMask;
    ForEachStrokePixel(rect, [&](Pixel16& r, const Pixel16& s, uint8_t v, int32_t x, int32_t y) {
        const uint32_t m = full.Row(y)[x];
        if (m == 0) return;
        // The full mask scales the brush coverage: m = 128 with v = 255 gives g = 128, about half
        // strength.
        const uint32_t g = m * v / 255u;
        // For x = 130, y = 70 this is tile column 2, row 1, and k below is 6 * 64 + 2 = 386.
        auto& tile = m_cache[static_cast<size_t>(y >> kTileShift) * static_cast<size_t>(m_cacheColumns) +
                             static_cast<size_t>(x >> kTileShift)];
        if (!tile) {
            tile = std::make_unique<CacheTile>();
            std::memset(tile->state, 0, sizeof tile->state);
        }
        const size_t k = static_cast<size_t>((y & (kTileSide - 1)) * kTileSide + (x & (kTileSide - 1)));
        if (tile->state[k] == 0) tile->state[k] = FindBestPair(source.Row(y)[x], tile->pixel[k]) ? 1 : 2;
        // Without a usable pair the result pixel is left as it is.
        if (tile->state[k] != 1) return;
        const Pixel16& n = tile->pixel[k];
        // Integer blend by g out of 255: g = 128, n.b = 60000 and s.b = 20000 give 10220000 / 255
        // = 40078. The sum is at most 255 * 65535, which fits in 32 bits.
        r.b = static_cast<uint16_t>((g * n.b + (255u - g) * s.b) / 255u);
        r.g = static_cast<uint16_t>((g * n.g + (255u - g) * s.g) / 255u);
        r.r = static_cast<uint16_t>((g * n.r + (255u - g) * s.r) / 255u);
        r.a = static_cast<uint16_t>((g * n.a + (255u - g) * s.a) / 255u);
    });
    m_work->m_dirty = 1;
}

// Frees the tiles and lets the next stroke size the grid anew, as Apply sets m_cacheColumns only
// when the cache is empty.
void CMaskReMatte::OnStrokeEnd()
{
    m_cache.clear();
}
