// CPanelSprite: a flat strip or grid of clickable items drawn into one
// sprite: push buttons, toggle buttons and labels, each with an optional
// icon, caption and tooltip. The items glow while the cursor is over them;
// presses (97), clicks (96) and double-clicks (103) reach the parent as
// sprite messages carrying the item's id. CMetroPanel is the same panel under
// a class of its own.
//
// Threads: items are added and changed on the UI thread, Draw runs on the
// render thread under the sprite's lock; every operation that changes the
// item list or an item's images takes that lock too.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"

enum PanelItemType : uint8_t {
    kPanelPushButton = 1,
    kPanelToggleButton = 2,
    kPanelLabel = 3,  // no background, no hand cursor
};

constexpr size_t kPanelCaptionUnits = 32;   // terminator included
constexpr size_t kPanelTooltipUnits = 256;  // terminator included
constexpr uint8_t kPanelGlowFull = 128;
constexpr uint8_t kPanelGlowStep = 32;
// Hover index while the cursor is inside the panel but over no visible item.
constexpr int32_t kPanelNoItem = 1000;

// Posted by a panel to itself from the render thread when an item's glow is
// full: the tooltip is shown on the UI thread, where the window's services
// live. p1 = the item's index.
constexpr int32_t kSmPanelShowTip = 20102;

// One item; the panel owns it and its images.
struct PanelItem {
    PanelItem() = default;
    ~PanelItem();
    PanelItem(const PanelItem&) = delete;
    PanelItem& operator=(const PanelItem&) = delete;

    int32_t left = 0, top = 0, right = 0, bottom = 0;  // panel coordinates
    uint8_t type = kPanelPushButton;
    char16_t caption[kPanelCaptionUnits]{};
    ImageBGRA8 icon{};          // empty when none
    ImageBGRA8 captionImage{};  // grey coverage mask; empty for an empty caption
    char16_t tooltip[kPanelTooltipUnits]{};
    int32_t id = 0;
    uint8_t glow = 0;  // 0..128 in steps of 32 (render thread)
    uint8_t enabled = 1;
    uint8_t checked = 0;
    uint8_t visible = 1;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

class CPanelSprite : public CMessageSprite {
public:
    CPanelSprite();
    ~CPanelSprite() override;

    // Appends an item. caption, tooltip and icon may be null; the caption
    // keeps 30 units whole (longer ones are cut to 29 and ".."), is rendered
    // to fit the item less 10 pixels and wrapped in 12-pixel lines when one
    // line is too wide. Ids are not checked for duplicates: the setters reach
    // the first item with an id. 1, or 0 when rendering or copying failed.
    int32_t AddItem(int32_t id, uint8_t type, const char16_t* caption, const char16_t* tooltip,
                    const ImageBGRA8* icon, int32_t left, int32_t top, int32_t right,
                    int32_t bottom);
    // The first item with the id in list order, or null.
    PanelItem* GetItem(int32_t id);
    // The item's icon becomes a copy of image (freed when image is null).
    // Null when no item has the id (nothing changes then), else the item.
    PanelItem* SetItemImage(int32_t id, const ImageBGRA8* image);
    void SetItemCheck(int32_t id, int32_t value);
    void EnableItem(int32_t id, int32_t value);
    void ShowItem(int32_t id, int32_t value);
    // Clears the checked state of every item.
    void UncheckAllItems();

    // Draws item index into the surface (called by Draw under the lock).
    virtual void DrawItem(int32_t index);

    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    int32_t CanFocus() override { return 0; }
    void OnKeyDown(uint32_t, uint32_t, uint32_t) override {}
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t flags) override;
    void OnCaptureLost() override;
    int32_t OnMessage(const SpriteMessage& message) override;

    int32_t ItemCount() const { return static_cast<int32_t>(m_items.size()); }
    PanelItem* ItemAt(int32_t index)
    {
        return index >= 0 && index < ItemCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
    }
    int32_t HoverIndex() const { return m_hoverIndex; }
    int32_t PressedIndex() const { return m_pressedIndex; }
    int32_t LastPressedIndex() const { return m_lastPressedIndex; }

    // Items in the order added: drawing and hit-test order. Owners that fill
    // records directly do it under m_lock and mark the panel dirty.
    std::vector<std::unique_ptr<PanelItem>> m_items;
    std::atomic<int32_t> m_hoverIndex{-1};
    std::atomic<int32_t> m_pressedIndex{-1};
    int32_t m_lastPressedIndex = -1;
    // 1: the panel's own dark gradient behind the items; 0: transparent.
    int32_t m_background = 1;
    // How icon and caption share an item: 0 automatic, 1 icon left of the
    // caption, 2 icon above it.
    int32_t m_layoutMode = 0;

private:
    bool IsItemIndex(int32_t index) const { return index >= 0 && index < ItemCount(); }
    int32_t ItemIndexAt(int32_t x, int32_t y) const;
    void FreeItems();
    void HideTip();
};

// The panel under a class of its own (tile and toolbar panels); no behaviour
// of its own.
class CMetroPanel : public CPanelSprite {
};
