/*
 * Stacks tab pages in a column and decides which of them are open. The entry list is the shared
 * state: adding a page appends to it, the layout picks the open flags, and positioning turns those
 * into title tops and page rectangles, which drawing and hit testing read back. Pointer events
 * keep the hot and pressed titles, shown by different alpha values, and a release over the pressed
 * title leads back into the layout. Title tops are set nowhere but in positioning, so that has to
 * run after each change of the entries or their open flags.
 */
#include "ui/VerticalFrames.h"

#include <algorithm>
#include <numeric>

#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

// Inset of titles and pages; the 16 taken off widths and heights below is this margin on both
// sides.
constexpr int32_t kMargin = 8;

}  // namespace

CSVerticalFrames::CSVerticalFrames()
{
    m_inputFlags = 3;
    m_focusedChild = -1;
    m_enabled = 1;
}

void CSVerticalFrames::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CMessageSprite::SetRect(left, top, width, height);
    // A full relayout, not just new positions: a lower column closes pages, and a higher one may
    // open pages that were closed by a click.
    Layout(kFramesRelayout);
}

void CSVerticalFrames::Release(int32_t flag)
{
    // The render thread draws the titles from the entries under the window's
    // lock and then the column's: both are held from forgetting the entries
    // until the pages are gone, the window's first.
    CRenderWindow* window = m_window != nullptr && m_window == GetRenderWindow() ? m_window : nullptr;
    // Without the render window this guard and the next both take m_lock, so the lock must let one
    // thread enter it twice. AddFrame relies on the same when it calls Layout.
    platform::CSingleLock windowGuard(window ? window->WindowLock() : m_lock);
    platform::CSingleLock guard(m_lock);
    m_entries.clear();
    m_hotTitle = -1;
    m_pressedTitle = -1;
    CMessageSprite::Release(flag);
}

int32_t CSVerticalFrames::FindFrame(const CSTabPage* page) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].page == page) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t CSVerticalFrames::AddFrame(CSTabPage* page, int32_t priority, int32_t height)
{
    if (page == nullptr) return -1;
    platform::CSingleLock guard(m_lock);
    // A page already in the column keeps its old priority and height; the new arguments are
    // ignored.
    if (const int32_t index = FindFrame(page); index >= 0) return index;
    const int32_t id = static_cast<int32_t>(m_entries.size()) + 1;
    // The 100 x 100 rectangle is only a start value, as Position gives a page its real one when it
    // opens.
    if (!page->Create(this, m_window, id, 0, 0, 100, 100, 2)) return -1;
    page->Show(0);
    AddChild(page);
    // Entered as closed; the relayout opens it at once if its height fits.
    m_entries.push_back(VerticalFrameEntry{page, 0, height, 0, priority});
    Layout(kFramesRelayout);
    return static_cast<int32_t>(m_entries.size()) - 1;
}

// Closes pages until the open ones and the target fit, then opens the target or, on a relayout,
// whatever still fits in order of priority. Only then are the flags stored and the pages placed.
void CSVerticalFrames::Layout(int32_t target)
{
    platform::CSingleLock guard(m_lock);
    const int32_t count = static_cast<int32_t>(m_entries.size());
    const bool toEntry = target >= 0 && target < count;
    if (target >= count) return;
    // What is left for page bodies: a column 400 high with three titles has 400 - 60 - 16 = 324.
    const int32_t available = Height() - kFramesTitleHeight * count - 16;
    // Decided on a copy: a target that cannot fit leaves every page as it was.
    std::vector<uint8_t> open(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) open[i] = m_entries[i].open;
    auto openHeight = [&] {
        int32_t sum = 0;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (open[i]) sum += m_entries[i].height;
        }
        return sum;
    };
    if (toEntry && open[static_cast<size_t>(target)]) {
        Position();
        return;
    }
    // The target counts as open already, so the loop below makes room for it in advance.
    int32_t sum = openHeight() + (toEntry ? m_entries[static_cast<size_t>(target)].height : 0);
    // Placing only closes nothing, even if the open pages are too high together.
    if (target != kFramesPositionOnly) {
        while (sum > available) {
            int32_t victim = -1;
            for (int32_t i = 0; i < count; ++i) {
                const VerticalFrameEntry& e = m_entries[static_cast<size_t>(i)];
                if (!open[static_cast<size_t>(i)] || i == target || e.priority >= kFramesKeepOpenPriority) continue;
                // The strict comparison lets the upper of two pages with equal priority close
                // first.
                if (victim < 0 || e.priority < m_entries[static_cast<size_t>(victim)].priority) victim = i;
            }
            // Only the target and keep-open pages are left. A relayout then accepts the overflow,
            // while a target is turned down below.
            if (victim < 0) break;
            open[static_cast<size_t>(victim)] = 0;
            sum -= m_entries[static_cast<size_t>(victim)].height;
        }
    }
    if (toEntry) {
        const int32_t left = available - openHeight();
        // The target needs a pixel to spare: a page 200 high does not open in a room of 200.
        // Returning here drops the copy, so the pages closed on it stay open.
        if (left <= m_entries[static_cast<size_t>(target)].height) return;
        open[static_cast<size_t>(target)] = 1;
    } else if (target == kFramesRelayout) {
        std::vector<int32_t> order(m_entries.size());
        std::iota(order.begin(), order.end(), 0);
        // Stable, so pages of equal priority are tried from the top down.
        std::stable_sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
            return m_entries[static_cast<size_t>(a)].priority > m_entries[static_cast<size_t>(b)].priority;
        });
        int32_t left = available - openHeight();
        for (int32_t i : order) {
            const size_t k = static_cast<size_t>(i);
            if (open[k]) continue;
            // A page that is too high is passed over and a lower one may still open: with 324
            // left, heights 200, 150 and 100 open the first (124 left) and the third.
            if (m_entries[k].height < left) {
                open[k] = 1;
                left -= m_entries[k].height;
            }
        }
    }
    for (size_t i = 0; i < m_entries.size(); ++i) m_entries[i].open = open[i];
    Position();
}

// Walks down the column: the first title is at 8, its page at 28, and after an open page 200 high
// the next title is at 228.
void CSVerticalFrames::Position()
{
    const int32_t innerWidth = Width() - 16;
    int32_t y = kMargin;
    for (VerticalFrameEntry& e : m_entries) {
        e.titleY = y;
        y += kFramesTitleHeight;
        if (e.open) {
            e.page->SetRect(kMargin, y, innerWidth, e.height);
            e.page->Show(1);
            e.page->MarkDirty();
            y += e.height;
        } else if (e.page->m_visible) {
            e.page->Show(0);
        }
    }
    MarkDirty();
}

int32_t CSVerticalFrames::Draw(uint32_t)
{
    if (!m_dirty || !m_surface.HasPixels()) return 0;
    ImageBGRA8& s = m_surface;
    if (!DrawNineGrid(s, GetUIResources().kit.tabFrame, 0, 0)) return 0;
    // x1 is exclusive: on a surface 200 wide the bar covers columns 8 to 190.
    const int32_t x0 = kMargin, x1 = s.width - 9;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const VerticalFrameEntry& e = m_entries[i];
        const int32_t index = static_cast<int32_t>(i);
        // Pressed wins over hot, and the same alpha goes to the bar and its image. kFramesNoTitle
        // matches no index in a column of ordinary size.
        const uint8_t alpha = index == m_pressedTitle ? 255 : index == m_hotTitle ? 230 : 200;
        for (int32_t row = 0; row < kFramesTitleHeight; ++row) {
            const int32_t y = e.titleY + row;
            // Pages that may not be closed can push later titles past the bottom edge, where there
            // is no row to fill.
            if (y < 0 || y >= s.height || x1 <= x0) continue;
            // Two rows of 64 form a light edge, then the grey climbs from 7 in row 2 to 67 in row
            // 19.
            const uint8_t grey = static_cast<uint8_t>(row < 2 ? 64 : 64 * row / 18);
            std::fill(s.Row(y) + x0, s.Row(y) + x1, Pixel8{grey, grey, grey, alpha});
        }
        const ImageBGRA8& title = e.page->m_tabImage;
        if (title.HasPixels()) {
            const int32_t x = ((s.width - 16 - title.width) >> 1) + kMargin;
            const int32_t y = e.titleY + ((kFramesTitleHeight - title.height) >> 1);
            AlphaBlendImage(s, title, x, y, false, alpha);
        }
    }
    Invalidate(0, 0, 0, 0, 1);
    return 1;
}

int32_t CSVerticalFrames::TitleAt(int32_t x, int32_t y) const
{
    int32_t found = -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const int32_t top = m_entries[i].titleY;
        if (x >= kMargin && x < Width() - kMargin && y >= top && y < top + kFramesTitleHeight) {
            found = static_cast<int32_t>(i);
        }
    }
    return found;
}

void CSVerticalFrames::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    const int32_t before = m_hotTitle;
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        // Not -1, so that moving from a title onto a page still differs from having left the
        // column.
        m_hotTitle = kFramesNoTitle;
        m_pressedTitle = -1;
        // The capture is given up first, so that the page under the pointer can take it for
        // itself.
        if (m_window != nullptr) m_window->ReleaseSpriteCapture(this);
        child->OnMouseMove(x - child->m_left, y - child->m_top, flags & ~kCaptureFlag);
    } else if (PtInClient(x, y)) {
        // With the capture the column also gets the move that leaves it, and the last branch can
        // clear the hot title and let go.
        if (m_window != nullptr) m_window->SetSpriteCapture(this);
        const int32_t title = TitleAt(x, y);
        m_hotTitle = title >= 0 ? title : kFramesNoTitle;
        if (title >= 0) {
            if (m_window != nullptr) m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Hand));
        } else {
            // Leaving the titles cancels the press. Sliding onto another title keeps it, and
            // OnLButtonUp then finds that the titles differ.
            m_pressedTitle = -1;
        }
    } else {
        if (m_window != nullptr) m_window->ReleaseSpriteCapture(this);
        m_hotTitle = -1;
        m_pressedTitle = -1;
    }
    if (m_hotTitle != before) MarkDirty();
}

int32_t CSVerticalFrames::OnSetCursor(int32_t x, int32_t y)
{
    if (CMessageSprite* child = ChildFromPoint(x, y)) return child->OnSetCursor(x - child->m_left, y - child->m_top);
    if (!PtInClient(x, y) || TitleAt(x, y) < 0) return 0;
    if (m_window != nullptr) m_window->Platform().SetCursor(static_cast<int32_t>(platform::CursorKind::Hand));
    return 1;
}

void CSVerticalFrames::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        child->OnLButtonDown(x - child->m_left, y - child->m_top, flags & ~kCaptureFlag);
        return;
    }
    // The press goes by the last move, not by x and y; the range check drops both -1 and
    // kFramesNoTitle.
    if (m_hotTitle >= 0 && m_hotTitle < static_cast<int32_t>(m_entries.size())) {
        m_pressedTitle = m_hotTitle;
        MarkDirty();
    }
}

void CSVerticalFrames::OnLButtonUp(int32_t x, int32_t y, uint32_t flags)
{
    if (CMessageSprite* child = ChildFromPoint(x, y)) {
        child->OnLButtonUp(x - child->m_left, y - child->m_top, flags & ~kCaptureFlag);
        return;
    }
    const int32_t pressed = m_pressedTitle;
    m_pressedTitle = -1;
    // Only a release on the title that was pressed toggles it. The index is checked again because
    // the entries may have been forgotten in between.
    if (pressed < 0 || pressed >= static_cast<int32_t>(m_entries.size()) || TitleAt(x, y) != pressed) {
        MarkDirty();
        return;
    }
    if (m_entries[static_cast<size_t>(pressed)].open) {
        m_entries[static_cast<size_t>(pressed)].open = 0;
        // Placing only: a relayout would open the page again at once, as it now fits.
        Layout(kFramesPositionOnly);
    } else {
        Layout(pressed);
    }
    // Layout may have refused the page and changed nothing, but the title must still lose its
    // pressed look.
    MarkDirty();
}
