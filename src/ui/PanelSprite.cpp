/*
 * Keeps a list of rectangular items, draws them into the sprite's surface and turns mouse events
 * into messages for the parent. The mouse handlers, through ItemIndexAt, set the hover and pressed
 * indices; Draw reads them on each frame to step the glow, and DrawItem to pick the brightness.
 * Anything that alters the picture calls MarkDirty, and Draw repaints the whole surface only when
 * that flag is set. Images are prepared when an item is added or changed, so drawing only blends
 * them. Tooltips take a detour: Draw posts a message to the panel itself, and OnMessage shows the
 * tip.
 */
#include "ui/PanelSprite.h"

#include <algorithm>

#include "core/StringEllipsis.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kCaptionMargin = 10;  // caption width limit: item width less this
constexpr int32_t kIconGap = 10;        // between icon and caption
constexpr int32_t kWrappedLineHeight = 12;

// None stands both for an item without a usable icon and for an icon dropped because it does not
// fit beside its caption.
enum class IconPlace { None, Alone, Left, Above };

// The level is cut to a byte, so it must stay within 0..255. The highest one passed here is 165,
// for a pressed item (192 * 220 / 255).
Pixel8 Grey(uint32_t level) { return Pixel8{static_cast<uint8_t>(level), static_cast<uint8_t>(level), static_cast<uint8_t>(level), 255}; }

}  // namespace

PanelItem::~PanelItem()
{
    FreeImageBuffer(icon);
    FreeImageBuffer(captionImage);
}

CPanelSprite::CPanelSprite()
{
    m_inputFlags = 3;
    m_focusedChild = -1;
    m_enabled = 1;
}

CPanelSprite::~CPanelSprite()
{
    // Release normally ran already; an owner that skipped it loses nothing.
    FreeItems();
}

// Clearing an already empty list does nothing, so Release and the destructor can both call this.
// The lock keeps Draw from walking the list while the items go.
void CPanelSprite::FreeItems()
{
    platform::CSingleLock guard(m_lock);
    m_items.clear();
}

void CPanelSprite::Release(int32_t flag)
{
    FreeItems();
    CMessageSprite::Release(flag);
}

// The item is built completely before the lock is taken, so text rendering does not hold up the
// render thread. On an early return the unique_ptr destroys the item together with the images it
// already has, and the list stays unchanged.
int32_t CPanelSprite::AddItem(int32_t id, uint8_t type, const char16_t* caption,
                              const char16_t* tooltip, const ImageBGRA8* icon, int32_t left,
                              int32_t top, int32_t right, int32_t bottom)
{
    auto item = std::make_unique<PanelItem>();
    item->id = id;
    item->left = left;
    item->top = top;
    item->right = right;
    item->bottom = bottom;
    item->type = type;
    // The caption is shortened first and rendered from the stored copy, so the image matches the
    // text kept in the item.
    CopyStringEllipsis(item->caption, kPanelCaptionUnits, caption);
    if (item->caption[0] != 0) {
        DrawKit& kit = GetUIResources().kit;
        const int32_t maxWidth = (right - left) - kCaptionMargin;
        int cut = 0;
        if (!RenderText(kit, item->caption, item->captionImage, nullptr, 0, maxWidth, cut)) {
            return 0;
        }
        // The single line was too wide. An item 100 pixels wide leaves 90 for the caption; a
        // longer one is rendered again in wrapped lines. The one-line image is freed before the
        // assignment, and the item then owns the wrapped pixels, which is why wrapped is not freed
        // on success.
        if (cut) {
            ImageBGRA8 wrapped{};
            if (!RenderWrappedText(item->caption, wrapped, kit, maxWidth, kWrappedLineHeight)) {
                FreeImageBuffer(wrapped);
                return 0;
            }
            FreeImageBuffer(item->captionImage);
            item->captionImage = wrapped;
        }
    }
    CopyStringEllipsis(item->tooltip, kPanelTooltipUnits, tooltip);
    if (icon != nullptr && icon->HasPixels() && !CopyImageBGRA8(item->icon, icon)) {
        return 0;
    }
    platform::CSingleLock guard(m_lock);
    m_items.push_back(std::move(item));
    MarkDirty();
    return 1;
}

// Takes no lock itself; the setters below hold it around both the search and the change.
PanelItem* CPanelSprite::GetItem(int32_t id)
{
    for (auto& item : m_items) {
        if (item->id == id) return item.get();
    }
    return nullptr;
}

PanelItem* CPanelSprite::SetItemImage(int32_t id, const ImageBGRA8* image)
{
    platform::CSingleLock guard(m_lock);
    PanelItem* item = GetItem(id);
    if (item == nullptr) return nullptr;
    if (image != nullptr && image->HasPixels()) {
        // A failed copy leaves the item without an icon, and the caller still gets the item back,
        // so the return value tells only whether the id was found.
        if (!CopyImageBGRA8(item->icon, image)) FreeImageBuffer(item->icon);
    } else {
        FreeImageBuffer(item->icon);
    }
    MarkDirty();
    return item;
}

void CPanelSprite::SetItemCheck(int32_t id, int32_t value)
{
    platform::CSingleLock guard(m_lock);
    if (PanelItem* item = GetItem(id)) {
        item->checked = static_cast<uint8_t>(value);
        MarkDirty();
    }
}

void CPanelSprite::EnableItem(int32_t id, int32_t value)
{
    platform::CSingleLock guard(m_lock);
    PanelItem* item = GetItem(id);
    // Only a real change marks the panel dirty, so repeated calls with the same value cost no
    // repaint.
    if (item != nullptr && item->enabled != static_cast<uint8_t>(value)) {
        item->enabled = static_cast<uint8_t>(value);
        MarkDirty();
    }
}

void CPanelSprite::ShowItem(int32_t id, int32_t value)
{
    platform::CSingleLock guard(m_lock);
    if (PanelItem* item = GetItem(id)) {
        item->visible = static_cast<uint8_t>(value);
        MarkDirty();
    }
}

void CPanelSprite::UncheckAllItems()
{
    platform::CSingleLock guard(m_lock);
    for (auto& item : m_items) item->checked = 0;
    MarkDirty();
}

int32_t CPanelSprite::Draw(uint32_t)
{
    // Both indices can change on the UI thread during the loop; one read of each gives all items
    // the same view in this glow step.
    const int32_t hover = m_hoverIndex;
    const int32_t pressed = m_pressedIndex;
    bool changed = false;
    for (int32_t i = 0; i < ItemCount(); ++i) {
        PanelItem& item = *m_items[static_cast<size_t>(i)];
        const uint8_t old = item.glow;
        if (i == hover) {
            // An item under the cursor passes through 32, 64, 96 and 128, so the tip is requested
            // on the fourth frame. At 128 this branch is no longer entered, which keeps the
            // request to one per full rise; the glow must drop and climb again for another.
            if (item.glow < kPanelGlowFull) {
                item.glow = static_cast<uint8_t>(item.glow + kPanelGlowStep);
                if (item.glow >= kPanelGlowFull) {
                    item.glow = kPanelGlowFull;
                    if (item.tooltip[0] != 0 && i != pressed) {
                        // The window's tooltip belongs to the UI thread: ask it there.
                        PostSpriteMessage(this, kSmPanelShowTip, i, 0, this);
                    }
                }
            }
        } else {
            // The comparison comes before the subtraction because the glow is unsigned: 32 goes
            // straight to 0 and cannot wrap around.
            item.glow = item.glow > kPanelGlowStep ? static_cast<uint8_t>(item.glow - kPanelGlowStep) : 0;
        }
        if (item.glow != old) changed = true;
    }
    if (changed) MarkDirty();
    if (!m_dirty || !m_surface.HasPixels()) return 0;

    const int32_t h = m_surface.height;
    for (int32_t y = 0; y < h; ++y) {
        Pixel8* row = m_surface.Row(y);
        Pixel8 fill{0, 0, 0, 0};
        if (m_background) {
            // The ramp runs from 0 to just under 200, and subtracting 140 leaves the upper 70
            // percent black. With a height of 100, row 70 is still 0 and row 99 reaches 58.
            const int32_t ramp = static_cast<int32_t>((200u * static_cast<uint32_t>(y)) / static_cast<uint32_t>(h));
            fill = Grey(static_cast<uint32_t>(std::max(0, ramp - 140)));
        }
        std::fill_n(row, m_surface.width, fill);
    }
    for (int32_t i = 0; i < ItemCount(); ++i) DrawItem(i);
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

void CPanelSprite::DrawItem(int32_t index)
{
    PanelItem* item = ItemAt(index);
    if (item == nullptr || !item->visible || !m_surface.HasPixels()) return;

    // a is the strength of the background, b the brightness of icon and caption. The order of the
    // tests matters: a checked item looks checked even when it is disabled or pressed, and a
    // disabled one shows neither glow nor press.
    int32_t a = 0, b = 0;
    if (item->checked) {
        a = 160;
        b = 255;
    } else if (!item->enabled) {
        b = 0;
    } else if (index == m_pressedIndex) {
        a = 192;
        b = 255;
    } else {
        a = item->glow;
        b = 230;
    }
    if (a != 0 && item->type != kPanelLabel) {
        // An item may reach past the surface, and the rows are written directly, so the rectangle
        // is clipped first.
        const int32_t l = std::max(item->left, 0), t = std::max(item->top, 0);
        const int32_t r = std::min(item->right, m_surface.width);
        const int32_t btm = std::min(item->bottom, m_surface.height);
        const Pixel8 fill = Grey(static_cast<uint32_t>(a * 220 / 255));
        for (int32_t y = t; y < btm; ++y) {
            if (l < r) std::fill_n(m_surface.Row(y) + l, r - l, fill);
        }
    }

    const int32_t w = item->Width(), h = item->Height();
    // An image larger than its item in either direction is left out altogether, not clipped or
    // scaled.
    auto fits = [&](const ImageBGRA8& image) {
        return image.HasPixels() && image.width <= w && image.height <= h;
    };
    const bool useCaption = fits(item->captionImage) && item->caption[0] != 0;
    bool useIcon = fits(item->icon);
    const int32_t iw = item->icon.width, ih = item->icon.height;
    const int32_t cw = item->captionImage.width, ch = item->captionImage.height;

    IconPlace place = useIcon ? IconPlace::Alone : IconPlace::None;
    if (useIcon && useCaption) {
        // Both sums must be strictly smaller than the item. With a width of 100, an icon of 32 and
        // a caption of 50, 92 fits: the icon starts at 4 and the caption at 4 + 32 + 10 = 46.
        const bool left = iw + cw + kIconGap < w;
        const bool above = ih + ch + kIconGap < h;
        if (m_layoutMode == 1) place = left ? IconPlace::Left : IconPlace::None;
        else if (m_layoutMode == 2) place = above ? IconPlace::Above : IconPlace::None;
        else place = left ? IconPlace::Left : above ? IconPlace::Above : IconPlace::None;
        // When the chosen arrangement has no room, the icon gives way and the caption is centred
        // alone.
        useIcon = place != IconPlace::None;
    }

    // Halves of non-negative spans: the fits above keep every difference >= 0.
    auto half = [](int32_t span) { return static_cast<int32_t>(static_cast<uint32_t>(span) / 2u); };
    // Maps b to the upper half of the range: 0 gives 128 for a disabled item, 230 gives 243 and
    // 255 stays 255.
    const int32_t level = (b + 256) / 2;
    int32_t ix = 0, iy = 0;
    if (useIcon) {
        switch (place) {
        case IconPlace::Left:
            ix = item->left + half(w - iw - cw - kIconGap);
            iy = item->top + half(h - ih);
            break;
        case IconPlace::Above:
            ix = item->left + half(w - iw);
            iy = item->top + half(h - ih - ch - kIconGap);
            break;
        default:
            ix = item->left + half(w - iw);
            iy = item->top + half(h - ih);
            break;
        }
        AlphaBlendImage(m_surface, item->icon, ix, iy, true, level);
    }
    if (useCaption) {
        int32_t cx = item->left + half(w - cw);
        int32_t cy = item->top + half(h - ch);
        if (useIcon && place == IconPlace::Left) cx = ix + iw + kIconGap;
        if (useIcon && place == IconPlace::Above) cy = iy + ih + kIconGap;
        const uint32_t grey = static_cast<uint32_t>(level);
        DrawTextMask(m_surface, item->captionImage, cx, cy, (grey << 16) | (grey << 8) | grey);
    }
}

// Searches backwards because later items are painted over earlier ones, so the topmost of two
// overlapping items is hit. Right and bottom edges are exclusive, so adjoining items do not share
// a pixel.
int32_t CPanelSprite::ItemIndexAt(int32_t x, int32_t y) const
{
    for (int32_t i = ItemCount() - 1; i >= 0; --i) {
        const PanelItem& item = *m_items[static_cast<size_t>(i)];
        if (item.visible && x >= item.left && x < item.right && y >= item.top && y < item.bottom) {
            return i;
        }
    }
    return kPanelNoItem;
}

void CPanelSprite::HideTip()
{
    if (m_window != nullptr) m_window->HideTip();
}

void CPanelSprite::OnMouseMove(int32_t x, int32_t y, uint32_t)
{
    // Outside the panel the hover index becomes -1, while kPanelNoItem marks a cursor inside it
    // but between items.
    if (!PtInClient(x, y)) {
        if (m_window != nullptr) m_window->ReleaseSpriteCapture(this);
        m_hoverIndex = -1;
        m_pressedIndex = -1;
        HideTip();
        MarkDirty();
        return;
    }
    const int32_t index = ItemIndexAt(x, y);
    if (index != m_hoverIndex) HideTip();
    if (index == kPanelNoItem) {
        HideTip();
        // Releasing tells the panel its capture is lost, which clears the
        // hover index: store the new one after it.
        if (m_window != nullptr) m_window->ReleaseSpriteCapture(this);
        // Crossing a gap cancels the press, even if the cursor returns to the item. Sliding
        // straight onto a neighbour keeps it, so coming straight back still allows a click.
        m_pressedIndex = -1;
    } else if (m_window != nullptr) {
        // Held while over an item, so that the panel sees the cursor leave.
        m_window->SetSpriteCapture(this);
    }
    m_hoverIndex = index;
}

int32_t CPanelSprite::OnSetCursor(int32_t x, int32_t y)
{
    const PanelItem* item = PtInClient(x, y) ? ItemAt(ItemIndexAt(x, y)) : nullptr;
    if (item != nullptr && item->enabled && item->type != kPanelLabel && m_window != nullptr) {
        m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Hand));
        return 1;
    }
    return CMessageSprite::OnSetCursor(x, y);
}

void CPanelSprite::OnLButtonDown(int32_t, int32_t, uint32_t)
{
    const int32_t hover = m_hoverIndex;
    PanelItem* item = ItemAt(hover);
    if (item == nullptr) return;
    m_pressedIndex = hover;
    // Kept separately because releasing the button clears m_pressedIndex, while OnLButtonDblClk
    // still needs to know the item.
    m_lastPressedIndex = hover;
    if (auto* parent = dynamic_cast<CMessageSprite*>(m_parent)) {
        PostSpriteMessage(parent, kSmPanelPressed, item->id, 0, this);
    }
    MarkDirty();
}

void CPanelSprite::OnLButtonUp(int32_t x, int32_t y, uint32_t)
{
    const int32_t pressed = m_pressedIndex;
    PanelItem* item = ItemAt(pressed);
    // A click counts only when the button is released over the item it was pressed on.
    if (item != nullptr && pressed == m_hoverIndex) {
        auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
        if (item->enabled && item->visible && parent != nullptr && parent->TakesInput()) {
            // The point inside the item, packed as the callers unpack it.
            const uint32_t point = static_cast<uint32_t>(y - item->top) * 65536u +
                                   static_cast<uint32_t>(x - item->left);
            PostSpriteMessage(parent, kSmPanelClicked, item->id, static_cast<int32_t>(point), this);
            if (m_window != nullptr) m_window->ShowClickWave();
        }
    }
    m_hoverIndex = -1;
    m_pressedIndex = -1;
    MarkDirty();
}

void CPanelSprite::OnLButtonDblClk(int32_t, int32_t, uint32_t)
{
    PanelItem* item = ItemAt(m_lastPressedIndex);
    if (item == nullptr) return;
    if (auto* parent = dynamic_cast<CMessageSprite*>(m_parent)) {
        PostSpriteMessage(parent, kSmPanelDblClk, item->id, 0, this);
    }
}

void CPanelSprite::OnCaptureLost()
{
    m_hoverIndex = -1;
    m_pressedIndex = -1;
    MarkDirty();
}

int32_t CPanelSprite::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmPanelShowTip) {
        // The cursor may have moved on, or pressed the item, since that frame.
        const int32_t index = static_cast<int32_t>(message.p1);
        const PanelItem* item = ItemAt(index);
        if (item != nullptr && index == m_hoverIndex && index != m_pressedIndex &&
            item->tooltip[0] != 0 && m_window != nullptr) {
            const SpritePoint p = ClientToWindow({item->right, item->bottom});
            m_window->ShowTip(p.x, p.y, item->tooltip, 0);
        }
        // The request counts as handled even when it came too late to show a tip.
        return 1;
    }
    return CMessageSprite::OnMessage(message);
}
