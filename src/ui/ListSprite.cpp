/*
 * Lays out captioned picture cells in a scrolling grid, paints them and turns mouse and key input
 * into selection and activation messages for the parent. Layout gives cells their target places,
 * StepItemMotion moves the shown places towards them, and Draw then repaints the cells marked
 * dirty, or the whole surface when m_dirty is set. Input handlers change selection flags,
 * m_hotItem or m_scrollY and leave the painting to the next Draw. Cells added by AddItem have no
 * place in the grid until Layout runs. Scaled pictures and caption masks are made while a cell is
 * being drawn and freed when it is found outside the view.
 */
#include "ui/ListSprite.h"

#include <algorithm>

#include "core/ImageResample.h"
#include "core/StringEllipsis.h"
#include "platform/WindowEvents.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kScrollBarWidth = 17;

// Folds the ASCII letters A to Z and leaves other characters as they are, so accented capitals
// sort by their plain code value.
char16_t Fold(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Compares folded characters up to the shorter length; if those agree, the shorter caption comes
// first, so "abc" precedes "ABCD". Captions that differ just in ASCII case count as equal, and
// Sort then keeps their present order.
bool LessCaption(const CListItem* a, const CListItem* b)
{
    const std::u16string_view x = a->Caption(), y = b->Caption();
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t p = Fold(x[i]), q = Fold(y[i]);
        if (p != q) return p < q;
    }
    return x.size() < y.size();
}


}  // namespace

CListItem::CListItem() = default;

CListItem::~CListItem()
{
    // The class is named because a virtual call in a destructor can't reach a derived override:
    // that part of the object is already gone. CListSprite::Release calls FreeImages before delete
    // so that an override does get its turn.
    CListItem::FreeImages();
    FreeImageBuffer(image);
    FreeScaledImages();
}

// Frees the extra pictures, both pixels and the heap objects that hold them. The item's own image
// stays until the destructor.
void CListItem::FreeImages()
{
    for (ImageBGRA8* extra : extraImages) {
        FreeImageBuffer(*extra);
        delete extra;
    }
    extraImages.clear();
}

// Drops what can be made again from image or fallbackImage and the caption. DrawItem rebuilds both
// when the cell is next painted in view.
void CListItem::FreeScaledImages()
{
    FreeImageBuffer(scaledImage);
    FreeImageBuffer(captionImage);
}

// Returns a pointer into the item, valid until the scaled image is freed or rebuilt, so callers
// must not keep or free it. The cache test compares the larger side with size; a change of
// squareCrop alone doesn't rebuild the picture, which is why SetViewMode frees it.
const ImageBGRA8* CListItem::GetScaledImage(int32_t size, bool squareCrop)
{
    if (size <= 0) return nullptr;
    if (scaledImage.HasPixels() && std::max(scaledImage.width, scaledImage.height) == size) {
        return &scaledImage;
    }
    // The item's own picture wins; fallbackImage is borrowed and is not freed here.
    const ImageBGRA8* source = image.HasPixels() ? &image : fallbackImage;
    if (!source || !source->HasPixels()) return nullptr;
    FreeImageBuffer(scaledImage);
    const int32_t w = source->width, h = source->height;
    int ok;
    // Small pictures are copied at their own size rather than enlarged.
    if (w <= size && h <= size) {
        ok = CopyImageBGRA8(scaledImage, source);
    } else if (squareCrop && size < std::min(w, h)) {
        // Cuts the largest centred square and scales that. For a 400 x 300 source, side is 300, l
        // is 50 and t is 0, so columns 50 to 349 are used.
        const int32_t side = std::min(w, h);
        const int32_t l = (w - side) / 2, t = (h - side) / 2;
        ok = ResampleImageBGRA8(*source, scaledImage, size, size, 2, l, t, l + side, t + side);
    } else {
        // Keeps the proportions with the larger side equal to size: 400 x 300 at size 200 gives
        // 200 x 150. The 64-bit product avoids overflow, and the minimum of 1 keeps a very long,
        // thin picture from getting a zero side.
        const int32_t nw = w >= h ? size : std::max(1, static_cast<int32_t>(int64_t{w} * size / h));
        const int32_t nh = w >= h ? std::max(1, static_cast<int32_t>(int64_t{h} * size / w)) : size;
        ok = ResampleImageBGRA8(*source, scaledImage, nw, nh, 2, 0, 0, 0, 0);
    }
    if (!ok) {
        FreeImageBuffer(scaledImage);
        return nullptr;
    }
    if (image.HasPixels()) {
        // A light rim sets an own picture apart from a type icon.
        auto lighten = [](Pixel8& p) {
            // Mixes three parts of the channel with one part of 256: 0 becomes 64 and 255 stays
            // 255, so the result fits a byte without clamping.
            p.b = static_cast<uint8_t>((p.b * 3 + 256) >> 2);
            p.g = static_cast<uint8_t>((p.g * 3 + 256) >> 2);
            p.r = static_cast<uint8_t>((p.r * 3 + 256) >> 2);
        };
        ImageBGRA8& s = scaledImage;
        for (int32_t x = 0; x < s.width; ++x) {
            lighten(s.Row(0)[x]);
            if (s.height > 1) lighten(s.Row(s.height - 1)[x]);
        }
        // Starts at row 1 and stops before the last row because the loop above has done the
        // corners; lightening them twice would make them brighter than the rim.
        for (int32_t y = 1; y + 1 < s.height; ++y) {
            lighten(s.Row(y)[0]);
            if (s.width > 1) lighten(s.Row(y)[s.width - 1]);
        }
    }
    return &scaledImage;
}

CListSprite::CListSprite()
{
    m_idleOpacity = 255;
    m_hoverOpacity = 255;
}

CListSprite::~CListSprite()
{
    for (CListItem* item : m_items) delete item;
    m_items.clear();
    FreeImageBuffer(m_selectedFrame);
    FreeImageBuffer(m_plainFrame);
}

// The height of 100 is provisional, as SetRect places the bar along the right edge. The bar starts
// hidden and UpdateScroll shows it once the content is taller than the view.
int32_t CListSprite::OnCreate()
{
    if (!m_scrollBar.Create(m_window, this, kListScrollBarId, 0, 0, kScrollBarWidth, 100, 3)) return 0;
    m_scrollBar.m_inputFlags = kSpriteTakesInput;
    AddChild(&m_scrollBar);
    m_scrollBar.Show(0);
    return 1;
}

// With flag 0 just the items go and the sprite stays usable, which is how ClearAll uses it.
// Otherwise the base class is released too, after the lock has been given up.
void CListSprite::Release(int32_t flag)
{
    {
        platform::CSingleLock lock(m_lock);
        for (CListItem* item : m_items) {
            item->FreeImages();
            delete item;
        }
        m_items.clear();
        // Both are indexes into m_items, so they must not outlive the list they point into.
        m_hotItem = m_pressedItem = -1;
    }
    if (flag) CMoveOverSprite::Release(flag);
}

void CListSprite::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CMoveOverSprite::SetRect(left, top, width, height);
    // The bar is a child, so its place is given relative to this sprite, not to the parent.
    m_scrollBar.SetRect(width - kScrollBarWidth, 0, kScrollBarWidth, height);
    m_scrollY = 0;
    // Without snapping, cells keep their shown places and move to the new ones over the next
    // draws.
    Layout(false);
    MarkDirty();
}

int32_t CListSprite::ThumbnailSize(int32_t mode)
{
    switch (mode) {
    case kListTiles: return 50;
    case kListThumbs: return 100;
    case kListLarge: return 200;
    // Zero makes GetScaledImage return null, so details rows have no thumbnail.
    default: return 0;
    }
}

// Sends nothing unless the parent is a message sprite that takes input. GetItem turns an index of
// -1 into a null item, which is how "nothing selected" reaches the parent.
void CListSprite::Post(int32_t code, int32_t index)
{
    auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
    if (!parent || !parent->TakesInput()) return;
    PostSpriteMessage(parent, code, index, reinterpret_cast<intptr_t>(GetItem(index)), this);
}

// Returns the new index, or -1 when the item can't be made or its picture can't be copied. The
// item is completed before the lock is taken, so Draw is held up just for the insertion. It stays
// at its default place of -100, -100 until Layout runs.
int32_t CListSprite::AddItem(std::u16string_view caption, const ImageBGRA8* image)
{
    CListItem* item = CreateItem();
    if (!item) return -1;
    // A string_view need not end in a null, and the copy below is given a plain character pointer.
    const std::u16string text(caption);
    CopyStringEllipsis(item->caption, kListCaptionUnits, text.c_str());
    if (image && !CopyImageBGRA8(item->image, image)) {
        delete item;
        return -1;
    }
    platform::CSingleLock lock(m_lock);
    m_items.push_back(item);
    return ItemCount() - 1;
}

void CListSprite::Sort()
{
    if (ItemCount() < 2) return;
    {
        platform::CSingleLock lock(m_lock);
        // Selection flags are stored in the items and so move with them. Fewer than two items
        // return earlier, without a Layout.
        std::stable_sort(m_items.begin(), m_items.end(), LessCaption);
    }
    Layout(true);
    MarkDirty();
}

void CListSprite::SetViewMode(int32_t mode)
{
    m_viewMode = mode;
    Layout(false);
    {
        platform::CSingleLock lock(m_lock);
        // Thumbnail size, crop and caption width depend on the mode, so the images of the old mode
        // can't be reused.
        for (CListItem* item : m_items) item->FreeScaledImages();
    }
    m_scrollY = 0;
    // Layout has already updated the bar, but with the old offset; this second call passes on the
    // return to the top.
    UpdateScroll();
    MarkDirty();
}

// Computes the target places row by row. With snap the shown places jump there at once; without it
// StepItemMotion brings them over.
void CListSprite::Layout(bool snap)
{
    switch (m_viewMode) {
    case kListDetails: m_cellWidth = std::max(1, Width() - 2); m_cellHeight = 20; break;
    case kListTiles: m_cellWidth = 240; m_cellHeight = 60; break;
    case kListLarge: m_cellWidth = 210; m_cellHeight = 230; break;
    default: m_cellWidth = 110; m_cellHeight = 130; break;
    }
    // The extra 10 lets the last column hang up to 10 pixels over the edge: a width of 320 gives
    // 330 / 110 = 3 thumbnail columns. At least one column remains, which keeps the divisions
    // below valid.
    m_columns = m_viewMode == kListDetails ? 1 : std::max(1, (Width() + 10) / m_cellWidth);
    {
        platform::CSingleLock lock(m_lock);
        for (int32_t i = 0; i < ItemCount(); ++i) {
            CListItem* item = m_items[static_cast<size_t>(i)];
            // With 3 columns of 110 x 130 cells, item 7 lands in column 1 of row 2, at 110, 260.
            item->layoutX = (i % m_columns) * m_cellWidth;
            item->layoutY = (i / m_columns) * m_cellHeight;
            item->cellWidth = m_cellWidth;
            item->cellHeight = m_cellHeight;
            if (snap) {
                item->shownX = item->layoutX;
                item->shownY = item->layoutY;
            }
            item->dirty = 1;
        }
        // Rounds up to full rows: 8 items in 3 columns take 10 / 3 = 3 rows, or 390 pixels at a
        // cell height of 130.
        m_contentHeight = ((ItemCount() + m_columns - 1) / m_columns) * m_cellHeight;
        // The frames are cell-sized, so BuildFrames has to make them again for the new layout.
        FreeImageBuffer(m_selectedFrame);
        FreeImageBuffer(m_plainFrame);
    }
    UpdateScroll();
}

// Must follow a change of m_scrollY, the content height or the view height. It brings the offset
// back into range and copies the result to the bar, so callers may add or subtract freely first.
void CListSprite::UpdateScroll()
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. Content
    // of 390 in a view of 300 allows offsets 0 to 90.
    m_scrollY = std::clamp(m_scrollY, 0, std::max(0, m_contentHeight - Height()));
    const bool show = m_contentHeight > Height();
    m_scrollBar.Show(show ? 1 : 0);
    if (show) {
        m_scrollBar.m_minimum = 0;
        m_scrollBar.m_maximum = m_contentHeight;
        m_scrollBar.m_page = Height();
        m_scrollBar.m_position = m_scrollY;
        m_scrollBar.MarkDirty();
    }
}

CListItem* CListSprite::GetItem(int32_t index) const
{
    return index >= 0 && index < ItemCount() ? m_items[static_cast<size_t>(index)] : nullptr;
}

int32_t CListSprite::GetFirstSelectedIndex() const
{
    for (int32_t i = 0; i < ItemCount(); ++i) {
        if (m_items[static_cast<size_t>(i)]->selected) return i;
    }
    return -1;
}

// Walks the selection: pass null for the first selected item, then the previous result until null
// comes back. An item no longer in the list restarts the search from the top.
CListItem* CListSprite::GetNextSelectedItem(const CListItem* item) const
{
    auto it = item ? std::find(m_items.begin(), m_items.end(), item) : m_items.end();
    it = it == m_items.end() ? m_items.begin() : it + 1;
    for (; it != m_items.end(); ++it) {
        if ((*it)->selected) return *it;
    }
    return nullptr;
}

// Mode 0 selects one item unless it is already selected, 1 extends a range, 2 toggles, and 3
// selects one item and clears the rest. Modes 1 and 2 ignore an index outside the list.
void CListSprite::SelectItem(int32_t index, int32_t mode)
{
    auto set = [this](int32_t i, int32_t on) {
        CListItem* item = m_items[static_cast<size_t>(i)];
        if (item->selected != on) {
            item->selected = on;
            item->dirty = 1;
        }
    };
    CListItem* target = GetItem(index);
    switch (mode) {
    case 1: {
        if (!target) return;
        // The range runs from the nearest selected item above, else to the nearest below, and adds
        // to the selection without clearing. With 2 selected, index 5 selects 2 to 5; with just 8
        // selected, it selects 5 to 7 and joins them to 8. With no selection, end is 6 and item 5
        // alone is selected.
        int32_t above = -1;
        for (int32_t i = index - 1; i >= 0; --i) {
            if (m_items[static_cast<size_t>(i)]->selected) {
                above = i;
                break;
            }
        }
        if (above >= 0) {
            for (int32_t i = above; i <= index; ++i) set(i, 1);
        } else {
            int32_t below = -1;
            for (int32_t i = index + 1; i < ItemCount(); ++i) {
                if (m_items[static_cast<size_t>(i)]->selected) {
                    below = i;
                    break;
                }
            }
            const int32_t end = below >= 0 ? below : index + 1;
            for (int32_t i = index; i < end; ++i) set(i, 1);
        }
        break;
    }
    case 2:
        if (!target) return;
        set(index, target->selected ? 0 : 1);
        break;
    case 0:
        // An item that is already selected keeps the rest of a multiple selection and sends no
        // message.
        if (target && target->selected) return;
        [[fallthrough]];
    case 3:
        // An index of -1 matches no item, so this also clears the selection.
        for (int32_t i = 0; i < ItemCount(); ++i) set(i, i == index ? 1 : 0);
        break;
    default:
        return;
    }
    Post(kSmListSelection, target ? index : -1);
}

void CListSprite::ClearAll()
{
    // Loader request locks come with the album's loaders; the sprite lock
    // keeps the render thread out meanwhile.
    Release(0);
    m_scrollY = 0;
    m_contentHeight = 0;
    UpdateScroll();
    MarkDirty();
}

// Tests the shown places, so a hit matches what is on screen even while cells move. The 5-pixel
// inset leaves a 10-pixel gap between neighbours: in 110-wide columns, x from 105 to 114 hits
// nothing, which gives a rubber band room to start.
int32_t CListSprite::ItemFromPoint(int32_t x, int32_t y) const
{
    for (int32_t i = 0; i < ItemCount(); ++i) {
        const CListItem* item = m_items[static_cast<size_t>(i)];
        const int32_t l = item->shownX - m_scrollX + 5, t = item->shownY - m_scrollY + 5;
        const int32_t r = item->shownX - m_scrollX + item->cellWidth - 5;
        const int32_t b = item->shownY - m_scrollY + item->cellHeight - 5;
        if (x >= l && x < r && y >= t && y < b) return i;
    }
    return -1;
}

bool CListSprite::OverScrollBar(int32_t x, int32_t y) const
{
    return m_scrollBar.m_visible && x >= m_scrollBar.m_left && x < m_scrollBar.m_right &&
           y >= m_scrollBar.m_top && y < m_scrollBar.m_bottom;
}

// Moves the cells one step and returns how many changed place; Draw repeats this until it returns
// 0. The caller holds m_lock.
int32_t CListSprite::StepItemMotion()
{
    int32_t moving = 0;
    for (CListItem* item : m_items) {
        if (item->shownX == item->layoutX && item->shownY == item->layoutY) continue;
        if (!m_itemMotion) {
            item->shownX = item->layoutX;
            item->shownY = item->layoutY;
            item->dirty = 1;
            ++moving;
            continue;
        }
        // Reports the area being left; DrawItem reports the new one.
        Invalidate(item->shownX - m_scrollX, item->shownY - m_scrollY,
                   item->shownX - m_scrollX + item->cellWidth, item->shownY - m_scrollY + item->cellHeight);
        // Being within 3 pixels on one axis is enough to finish both, so a cell that moves purely
        // sideways or up and down arrives in one step.
        if (std::abs(item->shownX - item->layoutX) <= 3 || std::abs(item->shownY - item->layoutY) <= 3) {
            item->shownX = item->layoutX;
            item->shownY = item->layoutY;
        } else {
            m_random = m_random * 1103515245u + 12345u;
            // Uses the higher bits because the low bits of such a generator repeat quickly.
            const int32_t r = static_cast<int32_t>((m_random >> 16) % 10);
            // A weighted mean whose weights add up to r + 11; the random r gives cells different
            // speeds. From 300 towards 100, r = 0 gives 1700 / 11 = 154 and r = 9 gives 4400 / 20
            // = 220.
            item->shownX = (item->shownX * (r + 3) + item->layoutX * 8) / (r + 11);
            item->shownY = (item->shownY * (r + 3) + item->layoutY * 8) / (r + 11);
        }
        item->dirty = 1;
        ++moving;
    }
    return moving;
}

void CListSprite::ClearBackground()
{
    std::fill(m_surface.Pixels(), m_surface.Pixels() + m_surface.pixelCount, Pixel8{0, 0, 0, 255});
}

// Runs once per item in each painting pass. The hot item starts at 64 and gains 14 a pass up to
// 220, reached on the 13th; the others halve: 220, 110, 55 and so on to 0. The tests against 220
// send one message on reaching the top and one on leaving it.
void CListSprite::StepGlow(int32_t index)
{
    CListItem* item = m_items[static_cast<size_t>(index)];
    const int32_t before = item->glow;
    int32_t glow = before;
    if (index == m_hotItem) {
        glow = std::min(220, std::max(64, glow + 14));
        if (glow == 220 && before != 220) PostSpriteMessage(this, kSmListHoverDone, 1, reinterpret_cast<intptr_t>(item), this);
    } else {
        glow /= 2;
        if (before == 220) PostSpriteMessage(this, kSmListHoverDone, 0, reinterpret_cast<intptr_t>(item), this);
    }
    item->glow = static_cast<uint8_t>(glow);
    // A selected cell is drawn with its own frame at full strength, so a glow change needs no
    // repaint.
    if (glow != before && !item->selected) item->dirty = 1;
}

void CListSprite::BuildFrames()
{
    // One pair of frames serves the cells of a layout, and DrawItem calls this for each visible
    // cell, so the usual case must return at once.
    if (m_plainFrame.HasPixels() && m_plainFrame.width == m_cellWidth && m_plainFrame.height == m_cellHeight) return;
    FreeImageBuffer(m_plainFrame);
    FreeImageBuffer(m_selectedFrame);
    if (!CreateImageBGRA8(m_plainFrame, m_cellWidth, m_cellHeight)) return;
    std::fill(m_plainFrame.Pixels(), m_plainFrame.Pixels() + m_plainFrame.pixelCount, Pixel8{0, 0, 0, 0});
    const ImageBGRA8& skin = GetUIResources().kit.tabFrame;
    if (skin.HasPixels()) DrawNineGrid(m_plainFrame, skin, 0, 0);
    if (!CopyImageBGRA8(m_selectedFrame, &m_plainFrame)) return;
    const int32_t h = m_selectedFrame.height;
    for (int32_t i = 0; i < h; ++i) {
        // Brightens the upper part, fading downwards. At a height of 130, row 0 gains 90 * 128 /
        // 130 = 88 and row 90 gains 0, which ends the loop.
        const int32_t add = (h - i - 40) * 128 / h;
        if (add <= 0) break;
        Pixel8* p = m_selectedFrame.Row(i);
        for (int32_t x = 0; x < m_selectedFrame.width; ++x) {
            p[x].b = static_cast<uint8_t>(std::min(255, p[x].b + add));
            p[x].g = static_cast<uint8_t>(std::min(255, p[x].g + add));
            p[x].r = static_cast<uint8_t>(std::min(255, p[x].r + add));
        }
    }
}

void CListSprite::DrawItem(int32_t index)
{
    CListItem* item = m_items[static_cast<size_t>(index)];
    ImageBGRA8& s = m_surface;
    const int32_t left = item->shownX - m_scrollX, top = item->shownY - m_scrollY;
    const int32_t right = left + item->cellWidth, bottom = top + item->cellHeight;
    if (right <= 0 || bottom <= 0 || left >= Width() || top >= Height()) {
        // Cells outside the view give up their images, so memory follows what is visible rather
        // than the length of the list.
        item->FreeScaledImages();
        item->onScreen = 0;
        return;
    }
    item->onScreen = 1;
    // The mask is rendered once and kept while the cell stays in view. captionCut tells
    // OnMouseMove whether a tip with the full caption is useful.
    if (!item->captionImage.HasPixels()) {
        int cut = 0;
        const int32_t maxWidth = std::max(1, item->cellWidth - m_captionMargin - 16);
        if (!RenderText(GetUIResources().kit, item->Caption(), item->captionImage, nullptr,
                        m_viewMode == kListLarge ? 14 : 13, maxWidth, cut)) {
            return;
        }
        item->captionCut = cut;
    }
    BlendFillRect(s, left, top, right, bottom, 0x000000, 128);
    BuildFrames();
    if (item->selected && m_selectedFrame.HasPixels()) {
        AlphaBlendImage(s, m_selectedFrame, left, top, false, 256);
    } else if (item->glow && m_plainFrame.HasPixels()) {
        AlphaBlendImage(s, m_plainFrame, left, top, false, item->glow);
    }
    SpriteRect thumbRect{left, top, left, top};
    if (m_viewMode != kListDetails) {
        const ImageBGRA8* thumb = item->GetScaledImage(ThumbnailSize(m_viewMode), m_viewMode != kListLarge);
        if (thumb) {
            int32_t x, y;
            if (m_viewMode == kListTiles) {
                x = left + ((50 - thumb->width) >> 1) + 4;
                y = top + (item->cellHeight - thumb->height) / 2;
            } else {
                x = left + (item->cellWidth - thumb->width) / 2;
                // Stands the picture 20 pixels above the cell's bottom, leaving a strip for the
                // reflection and caption.
                y = bottom - 20 - thumb->height;
            }
            thumbRect = {x, y, x + thumb->width, y + thumb->height};
            const int32_t opacity = item->selected ? 255 : 200;
            // Black goes underneath first, so an unselected picture at opacity 200 is dimmed
            // instead of letting the frame show through.
            if (!item->selected) BlendFillRect(s, x, y, x + thumb->width, y + thumb->height, 0, 255);
            AlphaBlendImage(s, *thumb, x, y, false, opacity * 256 / 255);
            if (m_viewMode != kListTiles) {
                // Mirrors 15 surface rows about bottom - 20, so the picture must already be drawn.
                // For a selected cell the factor falls from 160 / 256 at k = 0 to 11 / 256 at k =
                // 14. Rows outside the surface are skipped, as a cell may be partly scrolled out.
                for (int32_t k = 0; k < 15; ++k) {
                    const int32_t dy = bottom - 20 + k, sy = bottom - 20 - k;
                    if (dy < 0 || dy >= s.height || sy < 0 || sy >= s.height) continue;
                    const int32_t f = (160 - 160 * k / 15) * opacity / 255;
                    const Pixel8* src = s.Row(sy);
                    Pixel8* dst = s.Row(dy);
                    for (int32_t c = std::max(0, left + 3); c <= std::min(s.width - 1, right - 4); ++c) {
                        dst[c] = Pixel8{static_cast<uint8_t>(std::min(255, (src[c].b * f) >> 8)),
                                        static_cast<uint8_t>(std::min(255, (src[c].g * f) >> 8)),
                                        static_cast<uint8_t>(std::min(255, (src[c].r * f) >> 8)), 255};
                    }
                }
            }
        }
    }
    // Comes last because the caption overlaps the reflection strip.
    DrawItemCaption(index, left, top, right, bottom, thumbRect);
    Invalidate(left, top, right, bottom, 1);
}

void CListSprite::DrawItemCaption(int32_t index, int32_t left, int32_t top, int32_t right,
                                  int32_t bottom, const SpriteRect&)
{
    CListItem* item = m_items[static_cast<size_t>(index)];
    const ImageBGRA8& mask = item->captionImage;
    if (!mask.HasPixels()) return;
    ImageBGRA8& s = m_surface;
    const uint32_t colour = item->selected ? 0xEAEAEA : 0xB7B7B7;
    int32_t x, y;
    if (m_viewMode == kListTiles) {
        // The thumbnail column ends at left + 54, so the text starts 4 pixels after it.
        x = left + 58;
        y = top + 2;
    } else {
        const int32_t space = right - left - 16;
        x = mask.width < space ? left + (space - mask.width) / 2 + 8 : left + 8;
        y = bottom - mask.height - 4;
    }
    // A caption with room to spare goes through DrawTextMask. A wider one is blended by hand
    // below, stopping 17 pixels short of the right edge, and two dots in the freed space show that
    // it goes on.
    if (mask.width < right - x - 8) {
        DrawTextMask(s, mask, x, y, colour, x, y, right - 8, y + 16);
        return;
    }
    const int32_t grey = item->selected ? 234 : 183;
    for (int32_t r = 0; r < mask.height; ++r) {
        if (y + r < 0 || y + r >= s.height) continue;
        Pixel8* d = s.Row(y + r);
        const Pixel8* m = mask.Row(r);
        for (int32_t c = 0; c < mask.width && x + c < right - 17; ++c) {
            if (x + c < 0 || x + c >= s.width) continue;
            // The red channel serves as coverage: 0 leaves the surface alone and 255 gives full
            // grey. 234 and 183 are the same greys as 0xEA and 0xB7 above.
            const int32_t a = m[c].r;
            Pixel8& p = d[x + c];
            p.b = static_cast<uint8_t>(p.b + ((grey - p.b) * a) / 255);
            p.g = static_cast<uint8_t>(p.g + ((grey - p.g) * a) / 255);
            p.r = static_cast<uint8_t>(p.r + ((grey - p.r) * a) / 255);
        }
    }
    const int32_t dotY = y + mask.height - 1;
    if (dotY >= 0 && dotY < s.height) {
        for (int32_t dx : {right - 14, right - 10}) {
            if (dx >= 0 && dx < s.width) {
                s.Row(dotY)[dx] = Pixel8{static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                                         static_cast<uint8_t>(colour >> 16), 255};
            }
        }
    }
}

int32_t CListSprite::Draw(uint32_t tick)
{
    int32_t changed = CMoveOverSprite::Draw(tick);
    // Held to the end, so AddItem, Sort, Layout and Release can't change the list during painting.
    platform::CSingleLock lock(m_lock);
    // A moved cell leaves its old pixels behind, so motion asks for a full repaint.
    if (StepItemMotion()) MarkDirty();
    if (!m_surface.HasPixels()) return changed;
    const bool whole = m_dirty != 0;
    if (whole) {
        m_dirty = 0;
        ClearBackground();
        Invalidate(0, 0, 0, 0, 1);
        changed = 1;
        if (m_items.empty() || m_cellWidth == 0) return changed;
        // The surface has just been cleared, so unchanged cells must be drawn again too.
        for (CListItem* item : m_items) item->dirty = 1;
    }
    for (int32_t i = 0; i < ItemCount(); ++i) {
        StepGlow(i);
        CListItem* item = m_items[static_cast<size_t>(i)];
        if (item->dirty) {
            DrawItem(i);
            item->dirty = 0;
            changed = 1;
        }
    }
    // The band is blended over finished cells, so it is drawn just after a full clear; on a
    // partial pass it would be laid over itself and grow denser.
    if (whole && m_bandActive && m_bandRight > m_bandLeft && m_bandBottom > m_bandTop) {
        BlendFillRect(m_surface, m_bandLeft, m_bandTop, m_bandRight, m_bandBottom, 0xE6E6E6, 64);
        DrawRectLines(GetUIResources().kit, false, m_surface, 0x808080, 10, m_bandLeft, m_bandTop,
                      m_bandRight, m_bandBottom);
    }
    return changed;
}

void CListSprite::OnMouseWheel(int32_t, int32_t, int32_t delta)
{
    // A positive delta moves towards the top; UpdateScroll stops it at either end.
    m_scrollY -= delta;
    UpdateScroll();
    MarkDirty();
}

void CListSprite::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    CMoveOverSprite::OnMouseMove(x, y, flags);
    if (OverScrollBar(x, y) && !m_bandActive) return;
    if (m_bandActive) {
        // Sorting anchor and pointer keeps left <= right and top <= bottom, whichever way the band
        // is dragged.
        m_bandLeft = std::min(m_bandAnchorX, x);
        m_bandRight = std::max(m_bandAnchorX, x);
        m_bandTop = std::min(m_bandAnchorY, y);
        m_bandBottom = std::max(m_bandAnchorY, y);
        for (CListItem* item : m_items) {
            const int32_t cx = item->shownX - m_scrollX + item->cellWidth / 2;
            const int32_t cy = item->shownY - m_scrollY + item->cellHeight / 2;
            // A cell belongs to the band when its centre lies inside. The test is repeated on each
            // move, so cells the band has left are deselected again.
            const int32_t on = cx >= m_bandLeft && cx < m_bandRight && cy >= m_bandTop && cy < m_bandBottom;
            if (item->selected != on) {
                item->selected = on;
                item->dirty = 1;
            }
        }
        MarkDirty();
    }
    if (!m_hovered) {
        if (m_window) m_window->HideTip();
        return;
    }
    const int32_t hot = ItemFromPoint(x, y);
    // Over a gap m_hotItem keeps the last cell, and the arrow keys go on from there.
    if (hot == m_hotItem || hot < 0) {
        if (hot < 0 && m_window) m_window->HideTip();
        return;
    }
    m_hotItem = hot;
    CListItem* item = m_items[static_cast<size_t>(hot)];
    item->dirty = 1;
    if (!m_window) return;
    if (item->captionCut) {
        // The tip is placed at the cell's lower left corner, converted to window coordinates.
        const SpritePoint p = ClientToWindow({item->shownX - m_scrollX, item->shownY - m_scrollY + item->cellHeight});
        m_window->ShowTip(p.x, p.y, item->Caption(), 0);
    } else {
        m_window->HideTip();
    }
}

void CListSprite::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (OverScrollBar(x, y)) {
        m_scrollBar.OnLButtonDown(x - m_scrollBar.m_left, y - m_scrollBar.m_top, flags);
        return;
    }
    const int32_t index = ItemFromPoint(x, y);
    if (flags & platform::MK_CONTROL) {
        if (index >= 0) SelectItem(index, 2);
    } else if (flags & platform::MK_SHIFT) {
        SelectItem(index, 1);
    } else {
        m_pressedItem = index;
        CListItem* item = GetItem(index);
        // Pressing an item that is already selected leaves a multiple selection alone; OnLButtonUp
        // narrows it to that item if the button is released there.
        if (!item || !item->selected) SelectItem(index, 3);
        // A press on empty space has cleared the selection above and now starts a band. Its size
        // is zero, so Draw shows nothing until the pointer moves; capture keeps the moves coming
        // outside the sprite.
        if (!item) {
            m_bandActive = 1;
            m_bandAnchorX = x;
            m_bandAnchorY = y;
            m_bandLeft = m_bandRight = x;
            m_bandTop = m_bandBottom = y;
            if (m_window) m_window->SetSpriteCapture(this);
        }
    }
    MarkDirty();
    if (m_window) m_window->HideTip();
}

void CListSprite::OnLButtonUp(int32_t x, int32_t y, uint32_t)
{
    if (m_bandActive) {
        // Cleared before capture is released, so OnCaptureLost finds nothing left to do if the
        // release triggers it.
        m_bandActive = 0;
        if (m_window) m_window->ReleaseSpriteCapture(this);
        MarkDirty();
        return;
    }
    const int32_t index = ItemFromPoint(x, y);
    // Counts as a click just when the button comes up over the item it went down on.
    if (index >= 0 && index == m_pressedItem) {
        for (int32_t i = 0; i < ItemCount(); ++i) {
            CListItem* item = m_items[static_cast<size_t>(i)];
            const int32_t on = i == index ? 1 : 0;
            if (item->selected != on) {
                item->selected = on;
                item->dirty = 1;
            }
        }
        Post(kSmListSelection, index);
    }
}

// Ends the band but keeps the items it has selected so far.
void CListSprite::OnCaptureLost()
{
    if (m_bandActive) {
        m_bandActive = 0;
        MarkDirty();
    }
}

void CListSprite::OnLButtonDblClk(int32_t x, int32_t y, uint32_t)
{
    if (OverScrollBar(x, y)) return;
    Post(kSmListActivated, ItemFromPoint(x, y));
}

// Scrolls by the least amount that shows the whole cell. It uses the layout place, since the shown
// one may still be moving. With a view of 300 and a cell of 130 at 260, the offset becomes 390 -
// 300 = 90.
void CListSprite::ScrollIntoView(int32_t index)
{
    const CListItem* item = GetItem(index);
    if (!item) return;
    if (item->layoutY < m_scrollY) m_scrollY = item->layoutY;
    else if (item->layoutY + m_cellHeight > m_scrollY + Height()) m_scrollY = item->layoutY + m_cellHeight - Height();
    UpdateScroll();
    MarkDirty();
}

// Arrow and page keys move the hot item, not the selection; Space and Return then apply the
// selection to it, with Ctrl toggling and Shift extending. The hot item is shared with the mouse.
void CListSprite::OnKeyDown(uint32_t key, uint32_t, uint32_t)
{
    if (m_items.empty()) return;
    const int32_t last = ItemCount() - 1;
    const int32_t rows = m_cellHeight > 0 ? Height() / m_cellHeight : 1;
    // A page is the number of full rows in view times the columns: a height of 300 with 130-pixel
    // cells and 3 columns gives 6 items.
    const int32_t page = std::max(1, rows * m_columns);
    const uint32_t held = m_window != nullptr ? m_window->KeyStateHeld() : 0;
    const bool ctrl = (held & platform::MK_CONTROL) != 0, shift = (held & platform::MK_SHIFT) != 0;
    const int32_t mode = ctrl ? 2 : (shift ? 1 : 0);
    const int32_t hot = m_hotItem >= 0 && m_hotItem <= last ? m_hotItem : -1;
    int32_t target;
    switch (key) {
    case platform::VK_RETURN:
        if (hot < 0) return;
        SelectItem(hot, mode);
        if (!ctrl && !shift) Post(kSmListActivated, hot);
        return;
    case platform::VK_SPACE:
        if (hot >= 0) SelectItem(hot, mode);
        return;
    // With no hot item, backward keys start at the last item and forward keys at the first.
    case platform::VK_LEFT: target = hot < 0 ? last : hot - 1; break;
    case platform::VK_RIGHT: target = hot < 0 ? 0 : hot + 1; break;
    case platform::VK_UP: target = hot < 0 ? last : hot - m_columns; break;
    case platform::VK_DOWN: target = hot < 0 ? 0 : hot + m_columns; break;
    case platform::VK_PRIOR: target = hot < 0 ? last : hot - page; break;
    case platform::VK_NEXT: target = hot < 0 ? 0 : hot + page; break;
    case platform::VK_HOME: target = 0; break;
    case platform::VK_END: target = last; break;
    default: return;
    }
    // Moves past either end stop there: up from item 1 in 3 columns gives -2, which becomes 0.
    target = std::clamp(target, 0, last);
    if (target == m_hotItem) return;
    if (CListItem* old = GetItem(m_hotItem)) old->dirty = 1;
    m_hotItem = target;
    m_items[static_cast<size_t>(target)]->dirty = 1;
    ScrollIntoView(target);
}

int32_t CListSprite::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmScrollArrow1: m_scrollY -= 4; break;
    case kSmScrollArrow2: m_scrollY += 4; break;
    // The bar has already moved itself, so its position is taken over; UpdateScroll then limits it
    // and writes it back.
    case kSmScrollChanged: m_scrollY = m_scrollBar.m_position; break;
    // The glow messages from StepGlow end here; a derived class can override OnMessage to act on
    // them.
    case kSmListHoverDone: return 1;
    default: return CMoveOverSprite::OnMessage(message);
    }
    UpdateScroll();
    MarkDirty();
    return 1;
}
