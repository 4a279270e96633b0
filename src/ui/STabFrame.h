// CSTabFrame: a rounded frame with a strip of tabs (an icon and a caption per
// page, a gliding highlight under the current tab, a brighter caption under
// the cursor, two scroll buttons when the tabs do not fit) over a page area
// that shows the current CSTabPage. Selecting another page turns the two
// pages like faces of a cube (TabSwitchAnimation.h) while the UI thread waits
// for the render thread, at most a bounded time.
// CSVerticalTabFrame is the same frame with the strip along the bottom edge.
//
// Threads: selection, removal, layout and input run on the UI thread; Draw
// on the render thread. The frame's lock guards the snapshots, the page list
// during removal and snapshotting, and the animation state. Where the window
// lock is needed too it is taken first.
#pragma once

#include <cstdint>
#include <vector>

#include "core/PixelBuffers.h"
#include "ui/MessageSprite.h"
#include "ui/SButton.h"
#include "ui/STabPage.h"

// The process-wide animation switch as it concerns tab frames: while off,
// pages switch at once and no messages 12 and 20000 are posted.
void SetTabAnimationEnabled(bool on);
bool TabAnimationEnabled();

// Animation state bits.
constexpr int32_t kTabGlide = 1;
constexpr int32_t kTabPageSwitch = 2;
// The window of one page switch, and how much longer the UI thread waits for
// the render thread before it ends the switch itself.
constexpr uint32_t kTabSwitchSpanMs = 2500;
constexpr uint32_t kTabSwitchWaitMarginMs = 500;
constexpr uint32_t kTabSwitchWaitStepMs = 50;
constexpr int32_t kTabFirstPageId = 1000;
constexpr int32_t kTabLeftButtonId = 2;
constexpr int32_t kTabRightButtonId = 3;

class CSTabFrame : public CMessageSprite {
public:
    CSTabFrame();
    ~CSTabFrame() override;

    // Operations derived frames replace.
    virtual const ImageBGRA8& GetTabImage();
    // 1 when the page is (now) current, 0 when refused. Without force the
    // call is ignored while switching is disabled.
    virtual int32_t SelectPage(CSTabPage* page, int32_t force);
    virtual int32_t Create(CSprite* parent, CRenderWindow* window, int32_t id, int32_t left,
                           int32_t top, int32_t right, int32_t bottom, int32_t layer);
    // Extent of a tab in strip coordinates (before scrolling). A negative or
    // too large index gives -1, -1; without pages nothing is written.
    virtual void GetTabExtent(int32_t index, int32_t& left, int32_t& right);
    virtual void UpdateScrollButtons();
    virtual void DrawSwitchFrame(const ImageBGRA8& first, const ImageBGRA8& second, int32_t left,
                                 int32_t top, int32_t right, int32_t bottom);

    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    void GetFocusRect(SpriteRect& rect) override;
    int32_t OnCreate() override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t CanFocus() override { return 1; }

    // SelectPage (through the slot, so a derived frame's selection runs too)
    // without the page-switch animation, whatever the animation setting: the
    // page shows at once and neither 12 nor 20000 is posted. For callers that
    // put something over the page straight away.
    int32_t SelectPageWithoutAnimation(CSTabPage* page, int32_t force);
    // The page's index, or -1. A page already in the frame keeps its index;
    // -1 also when the page cannot be created (its caption does not build).
    int32_t AddPage(CSTabPage* page);
    // The page leaves the frame (closed, dismissed, unregistered, marked
    // auto-delete); the caller releases and deletes it. When it was current,
    // another page is selected first.
    void RemovePage(CSTabPage* page);
    int32_t FindPage(const CSTabPage* page) const;
    CSTabPage* GetCurrentPage() const;
    int32_t PageCount() const { return static_cast<int32_t>(m_pages.size()); }
    CSTabPage* PageAt(int32_t index) const;

    // The tab under a point of the frame, or -1.
    int32_t HitTab(int32_t x, int32_t y);
    void ScrollTabs(bool towardsLeft);
    void StartTabAnimation();
    void StartPageSwitch();
    // Renders page with its children into image (page-area size, opaque
    // black under the page). 1 or 0.
    int32_t SnapshotPage(ImageBGRA8& image, CSTabPage* page);
    void DrawTabStrip(int32_t progress);
    void DrawPageArea();
    SpriteRect PageArea() const { return SpriteRect{m_areaLeft, m_areaTop, m_areaRight, m_areaBottom}; }
    // Total width of the tabs: the right end of the last tab, 0 without pages.
    int32_t TotalTabWidth();

    int32_t m_nextPageId = kTabFirstPageId;
    int32_t m_switchingEnabled = 1;
    int32_t m_current = -1;
    int32_t m_previous = -1;
    int32_t m_stripLeft = 8;
    int32_t m_stripRight = 0;
    int32_t m_captionMargin = 0;
    int32_t m_scrollTarget = 0;
    int32_t m_scroll = 0;
    int32_t m_highlightLeft = -1;
    int32_t m_highlightRight = -1;
    int32_t m_stripRedraw = 0;
    int32_t m_areaRedraw = 0;
    CSButton m_leftButton;
    CSButton m_rightButton;
    int32_t m_stripTop = 0;
    int32_t m_stripBottom = 32;
    int32_t m_relayoutPending = 0;
    int32_t m_hotTab = -1;
    int32_t m_pressedTab = -1;
    ImageBGRA8 m_oldSnapshot{};  // m_lock
    ImageBGRA8 m_newSnapshot{};  // m_lock
    int32_t m_switchProgress = 0;
    int32_t m_switchDirection = 0;
    int32_t m_areaLeft = 0, m_areaTop = 0, m_areaRight = 0, m_areaBottom = 0;
    std::vector<CSTabPage*> m_pages;

protected:
    bool StripAtBottom() const { return m_stripBottom > 32; }
    // The page area for the frame's size. While adding, a page under a
    // bottom strip starts at top 5; the next layout moves it to 10.
    SpriteRect ComputePageArea(bool adding) const;

private:
    int32_t m_animationSuppressed = 0;  // UI thread

    void FreeSnapshots();
    bool CanAnimate() const;
    void WaitForSwitch();
    void HideVisiblePages();
    void UpdateCursorAt(int32_t x, int32_t y);
};

class CSVerticalTabFrame : public CSTabFrame {
public:
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
};
