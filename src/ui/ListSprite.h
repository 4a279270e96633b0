// CListSprite: a scrollable grid (or one-column list) of CListItem cells,
// each a thumbnail with a reflection, a frame (selected or glowing under the
// pointer) and a caption. Four view modes, Ctrl / Shift / rubber-band
// selection, keys, gliding re-layout and lazy thumbnails: scaled and caption
// images exist only for cells on screen.
//
// Messages to the parent: 93 selection changed {index or -1, item or 0};
// 94 item activated {index or -1, item or 0}. To itself: 95 {1, item} when a
// glow reaches its top, {0, item} when it falls from it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/PixelBuffers.h"
#include "ui/HoverBase.h"
#include "ui/SScrollBar.h"

enum ListViewMode : int32_t { kListDetails = 1, kListTiles = 2, kListThumbs = 3, kListLarge = 4 };

constexpr int32_t kListCaptionUnits = 64;
constexpr int32_t kListScrollBarId = 1;

class CListItem {
public:
    CListItem();
    virtual ~CListItem();
    CListItem(const CListItem&) = delete;
    CListItem& operator=(const CListItem&) = delete;

    virtual void FreeImages();
    // The image at size (larger side), cached; null without a source.
    virtual const ImageBGRA8* GetScaledImage(int32_t size, bool squareCrop);
    void FreeScaledImages();
    std::u16string_view Caption() const { return caption; }

    char16_t caption[kListCaptionUnits]{};
    ImageBGRA8 image{};
    const ImageBGRA8* fallbackImage = nullptr;
    ImageBGRA8 scaledImage{};
    ImageBGRA8 captionImage{};
    std::vector<ImageBGRA8*> extraImages;  // owned
    int32_t selected = 0;
    int32_t captionCut = 0;
    int32_t dirty = 1;
    int32_t layoutX = -100, layoutY = -100;
    int32_t shownX = -100, shownY = -100;
    int32_t cellWidth = 100, cellHeight = 100;
    uint8_t glow = 0;
    int32_t onScreen = 0;
};

class CListSprite : public CMoveOverSprite {
public:
    CListSprite();
    ~CListSprite() override;

    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t OnCreate() override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    void OnMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t flags) override;
    // Key events carry no modifier flags: Shift and Ctrl are the window's.
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    void OnCaptureLost() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t CanFocus() override { return 1; }

    virtual int32_t AddItem(std::u16string_view caption, const ImageBGRA8* image);
    virtual void Sort();
    virtual void DrawItem(int32_t index);
    virtual CListItem* CreateItem() { return new CListItem(); }
    virtual int32_t StepItemMotion();
    virtual void DrawItemCaption(int32_t index, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom, const SpriteRect& thumb);
    virtual void ClearBackground();

    void SetViewMode(int32_t mode);
    void Layout(bool snap);
    CListItem* GetItem(int32_t index) const;
    int32_t GetFirstSelectedIndex() const;
    CListItem* GetNextSelectedItem(const CListItem* item) const;
    void SelectItem(int32_t index, int32_t mode);
    void ClearAll();
    int32_t ItemFromPoint(int32_t x, int32_t y) const;
    int32_t ItemCount() const { return static_cast<int32_t>(m_items.size()); }
    void UpdateScroll();
    static int32_t ThumbnailSize(int32_t mode);

    std::vector<CListItem*> m_items;  // owned
    int32_t m_viewMode = kListThumbs;
    int32_t m_contentHeight = 0;
    int32_t m_columns = 1;
    int32_t m_cellWidth = 0, m_cellHeight = 0;
    ImageBGRA8 m_selectedFrame{}, m_plainFrame{};
    int32_t m_scrollX = 0, m_scrollY = 0;
    CSScrollBar m_scrollBar;
    int32_t m_captionMargin = 0;
    int32_t m_itemMotion = 1;
    int32_t m_hotItem = -1;
    int32_t m_pressedItem = -1;
    int32_t m_bandActive = 0;
    int32_t m_bandAnchorX = 0, m_bandAnchorY = 0;
    int32_t m_bandLeft = 0, m_bandTop = 0, m_bandRight = 0, m_bandBottom = 0;

protected:
    void Post(int32_t code, int32_t index);
    bool OverScrollBar(int32_t x, int32_t y) const;
    void StepGlow(int32_t index);
    void BuildFrames();
    void ScrollIntoView(int32_t index);

private:
    uint32_t m_random = 12345;
};
