// CSVerticalFrames: a column of tab pages stacked one under the other, each
// under a 20-pixel title bar showing the page's tab image. A page is open
// (shown under its title) or closed (title only); clicking a title toggles
// it. When the open pages do not fit, pages of lower priority close first;
// a priority of 1000 or more keeps a page open.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/MessageSprite.h"
#include "ui/STabPage.h"

struct VerticalFrameEntry {
    CSTabPage* page = nullptr;  // a child of the column
    uint8_t open = 0;
    int32_t height = 0;         // the page's height when open
    int32_t titleY = 0;         // top of its title bar, set by the layout
    int32_t priority = 0;
};

// Layout targets besides an entry index.
constexpr int32_t kFramesRelayout = -1;
constexpr int32_t kFramesPositionOnly = -2;
// The hot title when the pointer is in the column but on no title.
constexpr int32_t kFramesNoTitle = 1000;
constexpr int32_t kFramesTitleHeight = 20;
constexpr int32_t kFramesKeepOpenPriority = 1000;

class CSVerticalFrames : public CMessageSprite {
public:
    CSVerticalFrames();

    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    // Forgets the entries before the pages are released (and auto-delete
    // ones deleted), so no later layout, draw or pointer event reaches them.
    void Release(int32_t flag) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    // The hand over a title; the window asks after every move, so the
    // choice made by OnMouseMove must be given here too.
    int32_t OnSetCursor(int32_t x, int32_t y) override;

    // Creates the page in the column (closed) and lays out: its index, the
    // index it already has, or -1 when it cannot be created.
    int32_t AddFrame(CSTabPage* page, int32_t priority, int32_t height);
    int32_t FindFrame(const CSTabPage* page) const;
    // kFramesRelayout re-lays out and opens pages by priority; an entry index
    // opens that entry when it can be made to fit; kFramesPositionOnly only
    // places the pages.
    void Layout(int32_t target);

    std::vector<VerticalFrameEntry> m_entries;
    int32_t m_hotTitle = -1;
    int32_t m_pressedTitle = -1;

private:
    int32_t TitleAt(int32_t x, int32_t y) const;
    void Position();
};
