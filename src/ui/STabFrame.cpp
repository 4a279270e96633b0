/*
 * Manages a set of pages of which one is current, and draws the tab strip, its gliding highlight
 * and the animated change from one page to another. Mouse, keys and callers all go through
 * SelectPage, which pictures the old and the new page, starts the switch and waits while Draw, on
 * the render thread, advances it frame by frame. The two threads meet in the animation flags,
 * ticks and snapshots, for which the frame's lock is taken; where the window's lock is needed as
 * well, it comes first. Scrolling only sets a target offset, and the strip drawing then moves
 * towards it.
 */
#include "ui/STabFrame.h"

#include <algorithm>
#include <atomic>

#include "platform/Clock.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteRegistry.h"
#include "ui/TabSwitchAnimation.h"
#include "ui/UIResources.h"

namespace {

// One switch for all frames. CanAnimate reads it at each selection, so turning it off does not
// stop a page switch that is already running.
std::atomic<bool> g_tabAnimations{true};

constexpr int32_t kButtonSize = 20;
constexpr int32_t kTabPadding = 20;
constexpr int32_t kStripHeight = 32;
constexpr int32_t kHighlightHeight = 24;
// Captions brighten the background no further than this; a colour channel that is already brighter
// keeps its value.
constexpr int32_t kCaptionCap = 235;
// With a step of 32 a switch is drawn at 64, 96, 128, 160, 192 and 224. The next step gives 256,
// which is past the limit in DrawPageArea and ends it, so a full switch takes six frames unless
// its time runs out sooner.
constexpr int32_t kSwitchStartProgress = 64;
constexpr int32_t kSwitchProgressStep = 32;

// The signed difference stays right when the 32-bit tick count wraps: tick 5 against mark
// 0xFFFFFFFB gives 10, so the mark has passed. Equal ticks do not count as passed.
bool TickPassed(uint32_t tick, uint32_t mark)
{
    return static_cast<int32_t>(tick - mark) > 0;
}

}  // namespace

void SetTabAnimationEnabled(bool on) { g_tabAnimations = on; }
bool TabAnimationEnabled() { return g_tabAnimations; }

CSTabFrame::CSTabFrame()
{
    m_inputFlags = 3;
    m_focusedChild = -1;
    m_enabled = 1;
    m_animationState = 0;
}

CSTabFrame::~CSTabFrame()
{
    FreeSnapshots();
}

void CSTabFrame::FreeSnapshots()
{
    platform::CSingleLock guard(m_lock);
    FreeImageBuffer(m_oldSnapshot);
    FreeImageBuffer(m_newSnapshot);
}

const ImageBGRA8& CSTabFrame::GetTabImage() { return GetUIResources().kit.tabFrame; }

CSTabPage* CSTabFrame::PageAt(int32_t index) const
{
    // An index of -1 means no page, so GetCurrentPage gives null while nothing is selected.
    if (index < 0 || index >= PageCount()) return nullptr;
    return m_pages[static_cast<size_t>(index)];
}

int32_t CSTabFrame::FindPage(const CSTabPage* page) const
{
    const auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it == m_pages.end() ? -1 : static_cast<int32_t>(it - m_pages.begin());
}

CSTabPage* CSTabFrame::GetCurrentPage() const { return PageAt(m_current); }

// The page rectangle in frame coordinates. A frame of 400 by 300 gives 10, 34, 390, 290 with the
// strip on top and 10, 10, 390, 260 with it at the bottom, where a page being added starts at 5
// instead.
SpriteRect CSTabFrame::ComputePageArea(bool adding) const
{
    const int32_t w = Width(), h = Height();
    if (!StripAtBottom()) return SpriteRect{10, 34, w - 10, h - 10};
    return SpriteRect{10, adding ? 5 : 10, w - 10, h - 40};
}

int32_t CSTabFrame::Create(CSprite* parent, CRenderWindow* window, int32_t id, int32_t left,
                           int32_t top, int32_t right, int32_t bottom, int32_t layer)
{
    if (!CSprite::Create(window, parent, id, left, top, right, bottom, layer)) return 0;
    m_stripLeft = 8;
    // The strip ends 50 pixels before the right edge to leave room for the two scroll buttons, 20
    // pixels wide each, which SetRect puts at width - 45 and width - 25.
    m_stripRight = (right - left) - 50;
    const SpriteRect area = ComputePageArea(false);
    m_areaLeft = area.left;
    m_areaTop = area.top;
    m_areaRight = area.right;
    m_areaBottom = area.bottom;
    UpdateScrollButtons();
    return 1;
}

int32_t CSTabFrame::OnCreate()
{
    const SpriteRect rect{0, 0, kButtonSize, kButtonSize};
    struct {
        CSButton& button;
        int32_t id;
        const char16_t* image;
    } buttons[] = {{m_leftButton, kTabLeftButtonId, u"left.png"},
                   {m_rightButton, kTabRightButtonId, u"right.png"}};
    for (auto& b : buttons) {
        // The buttons start in the corner and are moved to their places by SetRect. A button joins
        // the child list only after both its creation and its image have succeeded.
        if (!b.button.Create(m_window, this, b.id, 0, 0, kButtonSize, kButtonSize, 1) ||
            !b.button.Init(u"", b.image, 0, rect)) {
            return 0;
        }
        AddChild(&b.button);
    }
    return 1;
}

void CSTabFrame::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    // The lock covers the whole layout, so a frame drawn under it cannot mix the new size with the
    // old strip or page area. The vertical frame calls this with the lock already held.
    platform::CSingleLock guard(m_lock);
    CSprite::SetRect(left, top, width, height);
    m_stripLeft = 8;
    m_stripRight = width - 50;
    MarkDirty();
    m_leftButton.SetRect(width - 45, m_stripTop + 6, kButtonSize, kButtonSize);
    m_rightButton.SetRect(width - 25, m_stripTop + 6, kButtonSize, kButtonSize);
    const SpriteRect area = ComputePageArea(false);
    m_areaLeft = area.left;
    m_areaTop = area.top;
    m_areaRight = area.right;
    m_areaBottom = area.bottom;
    for (CSTabPage* page : m_pages) {
        page->SetRect(area.left, area.top, area.right - area.left, area.bottom - area.top);
    }
    UpdateScrollButtons();
}

void CSVerticalTabFrame::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    platform::CSingleLock guard(m_lock);
    // The strip's bounds must be set before the base layout, which places the scroll buttons from
    // m_stripTop. A height of 300 puts the strip at 265 to 297, the same 32 pixels that captions
    // are centred in.
    m_stripTop = height - 35;
    m_stripBottom = height - 3;
    CSTabFrame::SetRect(left, top, width, height);
}

void CSTabFrame::GetFocusRect(SpriteRect& rect)
{
    rect = SpriteRect{m_stripLeft - 8, m_stripTop + 2, m_stripRight + 8, m_stripBottom - 2};
}

void CSTabFrame::Release(int32_t flag)
{
    // The render thread reads the page list under the window's lock and then
    // the frame's: the list is emptied before the base release deletes
    // auto-delete pages, and both locks are held until they are gone. The
    // window's comes first, as everywhere, and the pages' own destruction
    // takes it again (both locks are re-entrant).
    CRenderWindow* window = m_window != nullptr && m_window == GetRenderWindow() ? m_window : nullptr;
    // Without a live window the first guard takes the frame's own lock, and the second one simply
    // takes it again.
    platform::CSingleLock windowGuard(window ? window->WindowLock() : m_lock);
    platform::CSingleLock guard(m_lock);
    m_pages.clear();
    m_current = -1;
    m_previous = -1;
    m_hotTab = -1;
    m_pressedTab = -1;
    CMessageSprite::Release(flag);
    FreeImageBuffer(m_oldSnapshot);
    FreeImageBuffer(m_newSnapshot);
}

// ---- pages -----------------------------------------------------------------

int32_t CSTabFrame::AddPage(CSTabPage* page)
{
    if (page == nullptr) return -1;
    // Adding a page twice changes nothing and returns the index it already has.
    if (const int32_t index = FindPage(page); index >= 0) return index;
    const SpriteRect area = ComputePageArea(true);
    // The id is used up even if the creation fails, so two pages of this frame never get the same
    // one.
    const int32_t id = m_nextPageId++;
    if (!page->Create(this, m_window, id, area.left, area.top, area.right, area.bottom, 2)) return -1;
    int32_t index;
    {
        platform::CSingleLock guard(m_lock);
        m_pages.push_back(page);
        AddChild(page);
        index = PageCount() - 1;
    }
    // The first page is selected at once so that the frame has something to show. Later pages stay
    // hidden until chosen, and only the strip is redrawn to make room for their tabs.
    if (index == 0) {
        SelectPage(page, 0);
    } else {
        page->Show(0);
        StartTabAnimation();
    }
    return index;
}

void CSTabFrame::RemovePage(CSTabPage* page)
{
    const int32_t index = FindPage(page);
    if (index < 0) return;
    if (index == m_current) {
        // The first page has no page before it: the next one, which becomes
        // the first, takes its place.
        int32_t next = -1;
        if (index > 0) {
            // The page shown before is preferred, as long as its index is still valid and is not
            // the one being removed; otherwise the left neighbour is taken. Removing page 3 after
            // coming from page 1 goes back to 1.
            next = (m_previous >= 0 && m_previous < PageCount() && m_previous != index) ? m_previous : index - 1;
        } else if (PageCount() > 1) {
            next = 1;
        }
        // Force is set because the page has to be replaced even while switching is disabled. The
        // call stands before the locks below, since it may wait for the render thread, which needs
        // them to draw.
        if (next >= 0) SelectPage(PageAt(next), 1);
    }
    {
        platform::CSingleLock windowGuard(m_window ? m_window->WindowLock() : m_lock);
        platform::CSingleLock guard(m_lock);
        m_pages.erase(m_pages.begin() + index);
        // The page is flagged and unhooked from the registry, the child list and its parent, but
        // it is not deleted here.
        page->m_autoDelete = 1;
        page->m_closed = 1;
        page->m_dismissed = 1;
        if (page->m_registryId != 0) {
            UnregisterSprite(page->m_registryId);
            page->m_registryId = 0;
        }
        std::erase(m_children, page);
        page->m_parent = nullptr;
        // A refused selection leaves no page to show rather than a page that
        // was never activated.
        if (m_current == index) m_current = -1;
        else if (m_current > index) --m_current;
        // Indices behind the gap move down by one: with page 1 removed, a previous page 3 is now
        // found at 2.
        if (m_previous == index) m_previous = -1;
        else if (m_previous > index) --m_previous;
        // These are indices as well, and they are dropped rather than shifted. The next mouse move
        // finds the hot tab again, and a press begun before the removal no longer selects
        // anything.
        m_hotTab = -1;
        m_pressedTab = -1;
    }
    StartTabAnimation();
}

int32_t CSTabFrame::SelectPageWithoutAnimation(CSTabPage* page, int32_t force)
{
    // The earlier value is put back instead of 0, so nested calls keep the animation off until the
    // outermost one returns.
    const int32_t saved = m_animationSuppressed;
    m_animationSuppressed = 1;
    const int32_t result = SelectPage(page, force);
    m_animationSuppressed = saved;
    return result;
}

// A switch is worth starting only if the render thread is going to draw this frame, because
// SelectPage waits for it. A hidden, empty or detached frame would hold the caller until the
// deadline for nothing.
bool CSTabFrame::CanAnimate() const
{
    if (m_animationSuppressed || !g_tabAnimations || m_window == nullptr || m_window != GetRenderWindow()) return false;
    if (!IsAliveInRegistry() || !IsVisibleChain() || Width() <= 0 || Height() <= 0) return false;
    // Only a frame in the window's sprite tree is ever drawn by the render thread.
    const CSprite* root = this;
    while (root->m_parent != nullptr) root = root->m_parent;
    platform::CSingleLock guard(m_window->WindowLock());
    const auto& top = m_window->TopLevelSprites();
    return std::find(top.begin(), top.end(), root) != top.end() && m_window->LogicalWidth() > 0 &&
           m_window->LogicalHeight() > 0;
}

// Makes a picture of a page on opaque black. The page area is mapped to the image's origin, so a
// page at 10, 34 lands at 0, 0. The caller owns the image and frees it on failure too.
int32_t CSTabFrame::SnapshotPage(ImageBGRA8& image, CSTabPage* page)
{
    const int32_t w = m_areaRight - m_areaLeft, h = m_areaBottom - m_areaTop;
    if (page == nullptr || w <= 0 || h <= 0 || !CreateImageBGRA8(image, w, h)) return 0;
    std::fill(image.Pixels(), image.Pixels() + image.pixelCount, Pixel8{0, 0, 0, 255});
    platform::CSingleLock windowGuard(m_window ? m_window->WindowLock() : m_lock);
    platform::CSingleLock guard(m_lock);
    // Rendering comes first so that Compose has current surfaces to copy.
    page->Render(0);
    {
        platform::CSingleLock pageGuard(page->m_lock);
        const SpriteRect target{0, 0, w, h};
        page->Compose(image, PageArea(), CSprite::ComposeMode::Parent, &target);
    }
    page->ReleaseHiddenSurfaces();
    return 1;
}

// Returns 1 when the page is current at the end, including when it already was. An unknown page, a
// page that refuses, or switching disabled without force gives 0.
int32_t CSTabFrame::SelectPage(CSTabPage* page, int32_t force)
{
    const int32_t index = FindPage(page);
    if (index < 0 || (!force && !m_switchingEnabled)) return 0;
    if (index == m_current) return 1;
    {
        platform::CSingleLock guard(m_lock);
        FreeImageBuffer(m_newSnapshot);
    }
    // The new page is asked before the old one is deactivated or any index changes, so after a
    // refusal the old page simply stays current.
    if (!page->OnActivate()) return 0;
    const bool animate = CanAnimate();
    FreeSnapshots();
    CSTabPage* oldPage = PageAt(m_current);
    if (oldPage != nullptr) {
        if (animate) {
            ImageBGRA8 snapshot{};
            // The picture is taken before OnDeactivate, while the old page still looks as it did
            // on screen.
            if (SnapshotPage(snapshot, oldPage)) {
                platform::CSingleLock guard(m_lock);
                // The member takes over the pixels of the local image, which is why only the
                // failure branch frees them.
                m_oldSnapshot = snapshot;
            } else {
                FreeImageBuffer(snapshot);
            }
        }
        oldPage->OnDeactivate();
    }
    m_previous = m_current;
    m_current = index;
    // A switch needs both pictures. The first page of a frame has no old page to picture, so it
    // appears without animation.
    if (animate && m_oldSnapshot.HasPixels()) {
        ImageBGRA8 snapshot{};
        const int32_t made = SnapshotPage(snapshot, page);
        platform::CSingleLock guard(m_lock);
        if (made) {
            m_newSnapshot = snapshot;
        } else {
            // Without the new page's picture the switch is simply not animated.
            FreeImageBuffer(snapshot);
            FreeImageBuffer(m_oldSnapshot);
        }
    }
    bool switched = false;
    {
        // The lock is held across both starts, so Draw cannot see the glide without the switch
        // that belongs to it.
        platform::CSingleLock guard(m_lock);
        StartTabAnimation();
        if (m_oldSnapshot.HasPixels() && m_newSnapshot.HasPixels()) {
            // Remembered until the switch is over: the next full redraw then posts a refresh to
            // the current page.
            m_relayoutPending = 1;
            // Going from page 2 to page 0 gives 1, going to a higher index gives 0.
            m_switchDirection = index < m_previous ? 1 : 0;
            StartPageSwitch();
            switched = true;
        }
    }
    if (switched) {
        // This must run without the frame's lock, because Draw needs that lock to advance the
        // switch and clear its flag.
        WaitForSwitch();
        m_switchProgress = 255;
        PostSpriteMessage(this, kSmRefresh, 0, 0, this);
        auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
        if (parent != nullptr && parent->TakesInput()) {
            PostSpriteMessage(parent, kSmTabChanged, index, reinterpret_cast<intptr_t>(page), this);
        }
    }
    // The render thread hides the old page during a switch; a switch cut
    // short or never started leaves that to us.
    if (oldPage != nullptr && oldPage->m_visible) oldPage->Show(0);
    page->Show(1);
    page->MarkDirty();
    return 1;
}

// Holds the caller until Draw clears the switch flag, the deadline passes or the program is
// quitting. The lock is taken just for each look at the flag, which leaves the render thread free
// to draw between the steps.
void CSTabFrame::WaitForSwitch()
{
    uint32_t deadline;
    {
        platform::CSingleLock guard(m_lock);
        deadline = m_endTick + kTabSwitchWaitMarginMs;
    }
    for (;;) {
        {
            platform::CSingleLock guard(m_lock);
            if ((m_animationState & kTabPageSwitch) == 0) return;
        }
        // Here the deadline is compared against the clock, not the other way round, so the wait
        // ends as soon as the clock reaches it.
        if (!TickPassed(deadline, platform::TickCount()) || m_window->Platform().QuitPending()) break;
        RunTabSwitchWaitStep(*m_window, kTabSwitchWaitStepMs);
    }
    // The render thread did not finish in time (no frames drawn): the switch
    // ends here, unanimated.
    platform::CSingleLock guard(m_lock);
    // Only the switch bit is cleared, so a glide that is still running can finish in a later
    // frame.
    m_animationState &= ~kTabPageSwitch;
    FreeImageBuffer(m_oldSnapshot);
    FreeImageBuffer(m_newSnapshot);
    m_areaRedraw = 1;
}

void CSTabFrame::StartTabAnimation()
{
    platform::CSingleLock guard(m_lock);
    // Outside a switch the glide has no time of its own: it ends with the
    // next frame. Stamping the ticks keeps that true wherever the clock is.
    if ((m_animationState & kTabPageSwitch) == 0) {
        m_startTick = platform::TickCount();
        m_endTick = m_startTick;
    }
    // During a switch the ticks above are left alone, so a glide that starts meanwhile ends
    // together with the switch.
    m_animationState |= kTabGlide;
    m_stripRedraw = 1;
}

void CSTabFrame::StartPageSwitch()
{
    platform::CSingleLock guard(m_lock);
    m_areaRedraw = 1;
    if (PageCount() >= 2 && (m_animationState & kTabPageSwitch) == 0) {
        // This replaces the zero-length time that StartTabAnimation has just stamped, so the glide
        // started with the switch gets the whole span too. A switch already under way keeps its
        // end.
        m_startTick = platform::TickCount();
        m_endTick = m_startTick + kTabSwitchSpanMs;
    }
    m_animationState |= kTabPageSwitch;
    m_switchProgress = kSwitchStartProgress;
}

// ---- tabs ------------------------------------------------------------------

void CSTabFrame::GetTabExtent(int32_t index, int32_t& left, int32_t& right)
{
    // Without pages the outputs keep the values they came with, so callers must set them
    // beforehand.
    if (m_pages.empty()) return;
    if (index < 0 || index >= PageCount()) {
        left = right = -1;
        return;
    }
    // Extents are measured from the start of the unscrolled strip. Tab images 60 and 80 wide give
    // 0 to 80 for the first tab and 80 to 180 for the second.
    int32_t x = 0;
    for (int32_t i = 0; i < index; ++i) x += m_pages[static_cast<size_t>(i)]->m_tabImage.width + kTabPadding;
    left = x;
    right = x + m_pages[static_cast<size_t>(index)]->m_tabImage.width + kTabPadding;
}

int32_t CSTabFrame::TotalTabWidth()
{
    int32_t l = 0, r = 0;
    if (m_pages.empty()) return 0;
    GetTabExtent(PageCount() - 1, l, r);
    return r;
}

int32_t CSTabFrame::HitTab(int32_t x, int32_t y)
{
    // With switching disabled no tab can be hot or pressed.
    if (!m_switchingEnabled) return -1;
    for (int32_t i = 0; i < PageCount(); ++i) {
        int32_t l = 0, r = 0;
        GetTabExtent(i, l, r);
        // The extent is moved to frame coordinates and cut to the strip, so hidden parts of a tab
        // cannot be hit. With the strip at 8 and a scroll of 50, a tab from 0 to 80 is hit between
        // 8 and 38. The scroll used is the drawn one, not its target.
        l = std::max(l + m_stripLeft - m_scroll, m_stripLeft);
        r = std::min(r + m_stripLeft - m_scroll, m_stripRight);
        if (m_stripTop < y && y < m_stripBottom && l < x && x < r) return i;
    }
    return -1;
}

void CSTabFrame::ScrollTabs(bool towardsLeft)
{
    if (PageCount() >= 2) {
        const int32_t total = TotalTabWidth();
        bool changed = false;
        if (towardsLeft) {
            for (int32_t i = 0; i < PageCount() && !changed; ++i) {
                int32_t l = 0, r = 0;
                GetTabExtent(i, l, r);
                // Picks the tab that holds the pixel just left of the target and moves to its left
                // edge. With tabs at 0 to 80 and 80 to 180, a target of 80 goes to 0 and one of
                // 100 goes to 80.
                if (l < m_scrollTarget && m_scrollTarget <= r) {
                    m_scrollTarget = l;
                    changed = true;
                }
            }
        } else if (m_stripRight - m_stripLeft + m_scrollTarget < total) {
            // Steps to the right edge of the tab at the target, from 0 to 80 with the same tabs.
            // The loop must stop after one change, since the next tab would match the new target
            // and a single click would run to the end.
            for (int32_t i = 0; i < PageCount() && !changed; ++i) {
                int32_t l = 0, r = 0;
                GetTabExtent(i, l, r);
                if (l <= m_scrollTarget && m_scrollTarget < r) {
                    m_scrollTarget = r;
                    changed = true;
                }
            }
        }
        if (changed) StartTabAnimation();
    }
    UpdateScrollButtons();
}

void CSTabFrame::UpdateScrollButtons()
{
    // With one or two pages the strip never offers to scroll right.
    const int32_t total = PageCount() >= 3 ? TotalTabWidth() : 0;
    // Both tests use the target, so the buttons are right as soon as a scroll starts. A strip 342
    // wide with tabs of 400 in total offers the right button at target 0, but not at 80.
    const int32_t showLeft = m_scrollTarget > 0 ? 1 : 0;
    const int32_t showRight = m_stripRight - m_stripLeft + m_scrollTarget < total ? 1 : 0;
    if (m_leftButton.m_visible != showLeft) m_leftButton.Show(showLeft);
    if (m_rightButton.m_visible != showRight) m_rightButton.Show(showRight);
}

// ---- input -----------------------------------------------------------------

void CSTabFrame::UpdateCursorAt(int32_t x, int32_t y)
{
    // OnSetCursor gives 0 over the current tab and over empty strip. The arrow is set then, or the
    // hand from the last tab would remain.
    if (!OnSetCursor(x, y) && m_window != nullptr) {
        m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Arrow));
    }
}

void CSTabFrame::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        if (m_window != nullptr) m_window->ReleaseSpriteCapture(this);
        // The hot tab stays: a child drawn over a tab (a close button) acts
        // on the tab under it.
        child->OnMouseMove(x - child->m_left, y - child->m_top, flags & ~kCaptureFlag);
        return;
    }
    const int32_t tab = HitTab(x, y);
    if (m_window != nullptr) {
        // Capture is held from entering the tabs until leaving them, so the move that leaves the
        // strip still arrives here and clears the hot tab. Going from one tab to the next changes
        // nothing.
        if (tab < 0 && m_hotTab >= 0) m_window->ReleaseSpriteCapture(this);
        if (tab >= 0 && m_hotTab < 0) m_window->SetSpriteCapture(this);
    }
    if (tab != m_hotTab) {
        m_hotTab = tab;
        UpdateCursorAt(x, y);
        StartTabAnimation();
    }
}

void CSTabFrame::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        // The child gets the point relative to its own corner and the flags without the capture
        // bit.
        child->OnLButtonDown(x - child->m_left, y - child->m_top, flags & ~kCaptureFlag);
        return;
    }
    m_pressedTab = HitTab(x, y);
}

void CSTabFrame::OnLButtonUp(int32_t x, int32_t y, uint32_t flags)
{
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        child->OnLButtonUp(x - child->m_left, y - child->m_top, flags & ~kCaptureFlag);
        return;
    }
    const int32_t tab = HitTab(x, y);
    // A click counts only when press and release hit the same tab, so dragging away before the
    // release cancels it.
    if (tab >= 0 && tab == m_pressedTab) {
        SelectPage(PageAt(tab), 0);
        if (m_window != nullptr) {
            m_window->ReleaseSpriteCapture(this);
            m_window->ShowClickWave();
        }
    }
    m_pressedTab = -1;
}

int32_t CSTabFrame::OnSetCursor(int32_t x, int32_t y)
{
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        return child->OnSetCursor(x - child->m_left, y - child->m_top);
    }
    const int32_t tab = HitTab(x, y);
    // The hand appears only over a tab that a click would switch to. The result tells the caller
    // whether a cursor has been set.
    if (tab >= 0 && tab != m_current) {
        if (m_window != nullptr) m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Hand));
        return 1;
    }
    return 0;
}

void CSTabFrame::OnKeyDown(uint32_t key, uint32_t, uint32_t)
{
    if (m_pages.empty()) return;
    int32_t index = m_current;
    if (key == platform::VK_LEFT || key == platform::VK_UP) --index;
    else if (key == platform::VK_RIGHT || key == platform::VK_DOWN) ++index;
    else return;
    // The keys stop at both ends and do not wrap round. With no current page, an index of -2 or 0
    // becomes 0, so either direction selects the first page.
    index = std::clamp(index, 0, PageCount() - 1);
    if (index != m_current) SelectPage(PageAt(index), 0);
}

int32_t CSTabFrame::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked) {
        if (message.p1 == kTabLeftButtonId) ScrollTabs(true);
        else if (message.p1 == kTabRightButtonId) ScrollTabs(false);
    }
    return CMessageSprite::OnMessage(message);
}

// ---- drawing (render thread, frame lock held by Render) --------------------

void CSTabFrame::HideVisiblePages()
{
    for (CSTabPage* page : m_pages) {
        if (page->m_visible) page->Show(0);
    }
}

int32_t CSTabFrame::Draw(uint32_t tick)
{
    if (!m_surface.HasPixels()) return 0;
    int32_t drew = 0;
    if (m_dirty) {
        // The background covers the whole surface, strip and page area included, so both are
        // marked to be drawn again below.
        if (!DrawNineGrid(m_surface, GetTabImage(), 0, 0)) return 0;
        m_stripRedraw = 1;
        m_areaRedraw = 1;
        Invalidate(0, 0, 0, 0, 1);
        drew = 1;
        if (m_relayoutPending && (m_animationState & kTabPageSwitch) == 0) {
            m_relayoutPending = 0;
            if (CSTabPage* page = GetCurrentPage()) PostSpriteMessage(page, kSmRefresh, 0, 0, this);
        }
    }
    if ((m_animationState & kTabGlide) || m_stripRedraw) {
        DrawTabStrip(GetAnimationProgress(tick));
        m_stripRedraw = 0;
        drew = 1;
    }
    if ((m_animationState & kTabPageSwitch) || m_areaRedraw) {
        // The live pages are hidden so that they do not appear over their own pictures.
        if (m_animationState & kTabPageSwitch) HideVisiblePages();
        DrawPageArea();
        m_areaRedraw = 0;
        drew = 1;
    }
    // Either the time or the progress can end the animation. The strip is then drawn once more at
    // 255, which puts the highlight and the scroll exactly on their targets.
    if (m_animationState != 0 && (TickPassed(tick, m_endTick) || m_switchProgress > 254)) {
        m_animationState = 0;
        DrawTabStrip(255);
        UpdateScrollButtons();
    }
    return drew;
}

void CSTabFrame::DrawTabStrip(int32_t progress)
{
    ImageBGRA8& s = m_surface;
    // The row loop writes down to the strip's bottom without checking, so a shorter surface is not
    // drawn on at all.
    if (!s.HasPixels() || s.height < m_stripBottom) return;
    const int32_t left = std::max(m_stripLeft, 1);
    const int32_t right = std::min(m_stripRight, s.width);
    const int32_t top = std::max(m_stripTop, 0);
    const int32_t bottom = m_stripBottom;
    if (right <= left || bottom <= top) return;
    for (int32_t y = top; y < bottom; ++y) {
        Pixel8* row = s.Row(y);
        // Old tabs are wiped by repeating the background pixel just left of the strip along the
        // row. The left edge is at least 1 so that this pixel exists.
        std::fill(row + left, row + right, row[left - 1]);
    }
    Invalidate(left, top, right, bottom, 1);

    int32_t l = -1, r = -1;
    GetTabExtent(m_current, l, r);
    if (progress < 255) {
        // Each frame covers half of the remaining way: from 0 to 100 it goes 50, 75, 87, 93.
        // Integer halves stick at 99, so the last step has to come from the branch for full
        // progress.
        m_highlightLeft = (m_highlightLeft + l) / 2;
        m_highlightRight = (m_highlightRight + r) / 2;
        m_scroll = (m_scroll + m_scrollTarget) / 2;
    } else {
        m_highlightLeft = l;
        m_highlightRight = r;
        m_scroll = m_scrollTarget;
    }
    const int32_t highlightWidth = std::abs(m_highlightRight - m_highlightLeft);
    // With no current page both edges end at -1, and the zero width draws no highlight.
    if (highlightWidth > 0) {
        ScopedImage<ImageBGRA8> highlight;
        if (CreateImageBGRA8(*highlight, highlightWidth, kHighlightHeight) &&
            DrawNineGrid(*highlight, GetUIResources().kit.tabTitleBk, 0, 0)) {
            AlphaBlendImage(s, *highlight, m_stripLeft + m_highlightLeft - m_scroll, m_stripTop + 4, false,
                            256, left, top, right, bottom);
        }
    }
    for (int32_t i = 0; i < PageCount(); ++i) {
        const ImageBGRA8& image = m_pages[static_cast<size_t>(i)]->m_tabImage;
        if (!image.HasPixels()) continue;
        GetTabExtent(i, l, r);
        // Halves of negative room round down, so a caption wider than its
        // room still lands near its tab.
        const int32_t x = m_stripLeft - m_scroll + l + ((r - l - image.width - m_captionMargin) >> 1);
        const int32_t y = m_stripTop + ((kStripHeight - image.height) >> 1);
        // A hot tab that is not current gets twice the brightness. A full mask pixel adds 255 *
        // 255 / 512 = 127 normally and 254 when hot.
        const int32_t divisor = (i == m_hotTab && i != m_current) ? 256 : 512;
        const int32_t y0 = std::max(y, top), y1 = std::min(y + image.height, bottom);
        const int32_t x0 = std::max(x, left), x1 = std::min(x + image.width, right);
        for (int32_t py = y0; py < y1; ++py) {
            const Pixel8* src = image.Row(py - y);
            Pixel8* dst = s.Row(py);
            for (int32_t px = x0; px < x1; ++px) {
                const Pixel8 p = src[px - x];
                const int32_t v = p.r * p.a / divisor;
                Pixel8& d = dst[px];
                // With a rise of 127 a channel of 60 becomes 187, and one of 200 stops at 235.
                // Testing the cap first keeps brighter backgrounds from being darkened.
                auto rise = [v](uint8_t c) {
                    return c >= kCaptionCap ? c : static_cast<uint8_t>(std::min(c + v, kCaptionCap));
                };
                d.b = rise(d.b);
                d.g = rise(d.g);
                d.r = rise(d.r);
                d.a = 255;
            }
        }
    }
}

void CSTabFrame::DrawPageArea()
{
    const SpriteRect area = PageArea();
    Invalidate(area.left, area.top, area.right, area.bottom, 1);
    if ((m_animationState & kTabPageSwitch) == 0) return;
    const int32_t w = area.right - area.left, h = area.bottom - area.top;
    // An empty picture counts as fitting because its pixels are not read.
    auto fits = [w, h](const ImageBGRA8& image) {
        return !image.HasPixels() || (image.width == w && image.height == h);
    };
    // A snapshot of another size (the frame was resized meanwhile) would be
    // read outside its pixels.
    if ((!m_oldSnapshot.HasPixels() && !m_newSnapshot.HasPixels()) || !fits(m_oldSnapshot) ||
        !fits(m_newSnapshot)) {
        // Clearing the bit also lets WaitForSwitch return instead of running to its deadline.
        m_animationState &= ~kTabPageSwitch;
        FreeImageBuffer(m_oldSnapshot);
        FreeImageBuffer(m_newSnapshot);
        m_areaRedraw = 0;
        return;
    }
    if (m_oldSnapshot.HasPixels() && m_newSnapshot.HasPixels()) {
        // The page with the lower index is passed first in both directions; the direction alone
        // tells which of the two is new.
        if (m_switchDirection == 1) {
            DrawSwitchFrame(m_newSnapshot, m_oldSnapshot, area.left, area.top, area.right, area.bottom);
        } else {
            DrawSwitchFrame(m_oldSnapshot, m_newSnapshot, area.left, area.top, area.right, area.bottom);
        }
    } else if (m_newSnapshot.HasPixels()) {
        DrawDimmedSnapshot(m_surface, m_newSnapshot, area, m_switchProgress);
    } else {
        DrawDimmedSnapshot(m_surface, m_oldSnapshot, area, 255 - m_switchProgress);
    }
    // The progress moves on only after the frame is drawn, so the starting value is shown as well.
    m_switchProgress += kSwitchProgressStep;
    if (m_switchProgress > 252) {
        // Only the switch ends here: a running glide still gets its last
        // frame at full progress.
        m_switchProgress = 255;
        m_animationState &= ~kTabPageSwitch;
        FreeImageBuffer(m_oldSnapshot);
        FreeImageBuffer(m_newSnapshot);
    }
}

// Progress and direction are read from the members, so the caller must hold the frame's lock and
// have checked that both pictures match the rectangle's size.
void CSTabFrame::DrawSwitchFrame(const ImageBGRA8& first, const ImageBGRA8& second, int32_t left,
                                 int32_t top, int32_t right, int32_t bottom)
{
    DrawCubeSwitchFrame(m_surface, first, second, platform::WinRect{left, top, right, bottom},
                        m_switchProgress, m_switchDirection);
}
