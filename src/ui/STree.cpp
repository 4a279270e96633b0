/*
 * Shows a tree of CTreeNode as a scrolling list of rows and turns mouse and key input into
 * messages to the parent. RebuildRows flattens the expanded part of the tree into m_rows. Draw
 * paints those rows, moves the selection highlight and records where the parts of a row landed,
 * which the mouse handlers then use for hit tests. Rows hold plain node pointers, so they must be
 * rebuilt when nodes are deleted or expanded flags change. Rows are added and cleared under
 * m_lock, which Draw holds while painting. CFlatSimpleList feeds the same machinery from a hidden
 * root.
 */
#include "ui/STree.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/WindowEvents.h"
#include "ui/DrawPrimitives.h"
#include "ui/RenderWindow.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

std::atomic<bool> g_treeAnimations{true};

constexpr int32_t kIndent = 12;
constexpr int32_t kScrollBarWidth = 17;
constexpr int32_t kMinScrollHeight = 33;

// Folds A to Z only; other letters compare by their code unit, so an accented capital sorts apart
// from its small form.
char16_t Fold(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The image stays in the node, so a text is rendered once until its image is freed. An empty text
// gives 0, which makes AddRows leave the node out.
int RenderNodeText(CTreeNode& node)
{
    if (node.textImage.HasPixels()) return 1;
    if (node.Text().empty()) return 0;
    int cut = 0;
    return RenderText(GetUIResources().kit, node.Text(), node.textImage, nullptr, 0, 0, cut);
}

}  // namespace

void SetTreeAnimationEnabled(bool on)
{
    g_treeAnimations = on;
}

CTreeNode::~CTreeNode()
{
    CTreeNode::Clear();
}

// Deletes the whole subtree but, unlike Clear, keeps this node's own text, image and expanded
// flag.
void CTreeNode::DeleteChildren()
{
    for (CTreeNode* child : children) {
        child->Clear();
        delete child;
    }
    children.clear();
}

// A node owns its children, so they are emptied and deleted here. The node does not leave its own
// parent's list: deleting one that still hangs in a tree would leave a dangling pointer there.
void CTreeNode::Clear()
{
    for (CTreeNode* child : children) {
        child->Clear();
        delete child;
    }
    children.clear();
    expanded = 0;
    FreeImageBuffer(textImage);
    text_.reset();
}

void CTreeNode::ClearTree()
{
    for (CTreeNode* child : children) {
        child->ClearTree();
        delete child;
    }
    children.clear();
    expanded = 0;
    FreeImageBuffer(textImage);
    text_.reset();
}

// Takes ownership: Clear deletes the child later, so it must come from new and hang under one
// parent only.
CTreeNode* CTreeNode::AddChild(CTreeNode* child)
{
    child->parent = this;
    children.push_back(child);
    return child;
}

// The root has depth 0 and its children 1, so DrawRow indents the first level by 12 pixels and the
// next by 24.
int32_t CTreeNode::Depth() const
{
    int32_t depth = 0;
    for (const CTreeNode* p = parent; p; p = p->parent) ++depth;
    return depth;
}

// Frees the images of all descendants but not the node's own, because a collapsed node still shows
// its row.
void CTreeNode::FreeTextImages()
{
    for (CTreeNode* child : children) {
        FreeImageBuffer(child->textImage);
        child->FreeTextImages();
    }
}

// Gives a strict order fit for sorting: an empty text comes first and two empty ones are equal.
// "ab" precedes "ABC", since the folded common part ties and the shorter text wins.
bool CTreeNode::LessByText(const CTreeNode* a, const CTreeNode* b)
{
    const std::u16string_view x = a->Text(), y = b->Text();
    if (x.empty() || y.empty()) return x.empty() && !y.empty();
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t p = Fold(x[i]), q = Fold(y[i]);
        if (p != q) return p < q;
    }
    return x.size() < y.size();
}

bool CTreeNode::LessByValue(const CTreeNode* a, const CTreeNode* b)
{
    return a->userValue < b->userValue;
}

CSTree::CSTree() = default;

CSTree::~CSTree() = default;

int32_t CSTree::OnCreate()
{
    // The height of 100 is provisional; SetRect fits the bar to the right edge and the full
    // height.
    if (!m_scrollBar.Create(m_window, this, kTreeScrollBarId, 0, 0, kScrollBarWidth, 100, 2)) return 0;
    m_scrollBar.m_inputFlags = kSpriteTakesInput;
    AddChild(&m_scrollBar);
    m_scrollBar.Show(0);
    ImageList& icons = GetUIResources().kit.controlIcons;
    // The marks point into the shared icon list and are not owned. Without them DrawRow still
    // reserves 16 pixels, so the texts keep an indent.
    if (icons.Count() > ControlIcon::kTreeExpanded) {
        m_expandedMark = &icons[ControlIcon::kTreeExpanded];
        m_collapsedMark = &icons[ControlIcon::kTreeCollapsed];
    }
    return 1;
}

void CSTree::Release(int32_t flag)
{
    CMoveOverSprite::Release(flag);
    platform::CSingleLock lock(m_lock);
    // Only the row list goes; the nodes stay with whoever owns the root.
    m_rows.clear();
}

void CSTree::SetRect(int32_t left, int32_t top, int32_t width, int32_t height)
{
    CMoveOverSprite::SetRect(left, top, width, height);
    m_scrollBar.SetRect(width - kScrollBarWidth, 0, kScrollBarWidth, height);
    UpdateScroll();
    MarkDirty();
}

void CSTree::Post(int32_t code, intptr_t p1, intptr_t p2, bool withSender)
{
    auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
    // Without a parent that takes input the message is dropped, so state changes must not depend
    // on its delivery.
    if (!parent || !parent->TakesInput()) return;
    PostSpriteMessage(parent, code, p1, p2, withSender ? this : nullptr);
}

void CSTree::ClearSelection()
{
    {
        platform::CSingleLock lock(m_lock);
        m_selected = -1;
    }
    Post(kSmSelectionChanged, -1, 0);
}

void CSTree::SetRoot(CTreeNode* root)
{
    m_root = root;
    RebuildRows();
    // Skipped only when nothing is selected and the selection is shown; with m_showSelection off,
    // the parent is told -1 on each new root.
    if (!(m_selected < 0 && m_showSelection)) ClearSelection();
    m_scrollOffset = 0;
    UpdateScroll();
}

void CSTree::AddRows(CTreeNode* node)
{
    // The root counts as expanded whatever its flag says and gets no row itself. Below a collapsed
    // node no row exists, so the text images there can be freed.
    if (node != m_root && !node->expanded) {
        node->FreeTextImages();
        return;
    }
    for (CTreeNode* child : node->children) {
        const int32_t depth = child->Depth();
        int ok;
        {
            // DrawRow may render the same node's image on the render thread, so filling it needs
            // the lock.
            platform::CSingleLock lock(m_lock);
            ok = RenderNodeText(*child);
        }
        if (!ok) {
            // A row that cannot show its text is left out with its subtree.
            child->FreeTextImages();
            continue;
        }
        {
            platform::CSingleLock lock(m_lock);
            TreeRow row;
            row.node = child;
            row.depth = depth;
            m_rows.push_back(row);
        }
        AddRows(child);
    }
}

void CSTree::RebuildRows()
{
    {
        platform::CSingleLock lock(m_lock);
        m_rows.clear();
    }
    if (m_root) AddRows(m_root);
    // Only the hover indexes are checked against the new count. m_selected is kept even if it now
    // lies past the end; GetSelectedNode clears it when asked.
    if (m_hotRow >= RowCount()) m_hotRow = -1;
    if (m_hotMark >= RowCount()) m_hotMark = -1;
    MarkDirty();
    UpdateScroll();
}

void CSTree::SelectRow(int32_t row, int32_t ensureVisible, int32_t glide)
{
    // With the selection hidden, choosing the same row again still posts, so every click reaches
    // the parent.
    if (row == m_selected && m_showSelection) return;
    CTreeNode* node = nullptr;
    {
        platform::CSingleLock lock(m_lock);
        // A glide starts at the old row, or at the new one when nothing was selected, and then
        // there is no movement. With rows 20 high, going from row 2 to row 5 starts at 40 and Draw
        // heads for 100.
        const int32_t from = (glide && m_selected >= 0) ? m_selected : row;
        m_glideStart = from * m_rowHeight;
        m_highlightY = m_glideStart;
        m_selected = row;
        if (row >= 0 && row < RowCount()) node = m_rows[static_cast<size_t>(row)].node;
    }
    MarkDirty();
    Post(kSmSelectionChanged, row, reinterpret_cast<intptr_t>(node));
    if (ensureVisible) EnsureRowVisible(row);
}

void CSTree::SelectNode(CTreeNode* node, int32_t ensureVisible)
{
    for (int32_t i = 0; i < RowCount(); ++i) {
        if (m_rows[static_cast<size_t>(i)].node == node) {
            SelectRow(i, ensureVisible, 1);
            return;
        }
    }
    // A node under a collapsed parent has no row, so asking for it clears the selection.
    if (!(m_selected < 0 && m_showSelection)) ClearSelection();
}

CTreeNode* CSTree::GetSelectedNode()
{
    if (m_selected < 0) return nullptr;
    // The rows may have shrunk since the selection was made; the stale index is dropped and the
    // parent told.
    if (m_selected >= RowCount()) {
        ClearSelection();
        return nullptr;
    }
    return m_rows[static_cast<size_t>(m_selected)].node;
}

void CSTree::EnsureRowVisible(int32_t row)
{
    const int32_t top = row * m_rowHeight - m_scrollOffset;
    if (top >= 0 && top <= Height()) return;
    const int32_t most = std::max(0, RowCount() * m_rowHeight - Height());
    // Puts the row's top at mid-height, within the scroll range: row 30 of 50, 20 high in a view
    // of 200, gives 600 - 100 = 500, below the most of 800.
    m_scrollOffset = std::clamp(row * m_rowHeight - Height() / 2, 0, most);
    UpdateScroll();
    MarkDirty();
}

void CSTree::ToggleExpand(int32_t row)
{
    if (row < 0 || row >= RowCount()) return;
    CTreeNode* node = m_rows[static_cast<size_t>(row)].node;
    // Only the flag changes here. m_rows keeps its old rows until RebuildRows runs, and the posted
    // message tells the parent of the change.
    node->expanded = node->expanded ? 0 : 1;
    Post(kSmTreeExpanded, row, reinterpret_cast<intptr_t>(node));
    MarkDirty();
}

void CSTree::UpdateScroll()
{
    if (Height() < kMinScrollHeight) {
        m_scrollBar.Show(0);
        return;
    }
    const int32_t content = RowCount() * m_rowHeight;
    m_scrollBar.Show(content > Height() ? 1 : 0);
    // Pulls the offset back when the rows have shrunk or the view has grown: 1000 pixels of rows
    // in a view of 200 allow at most 800.
    m_scrollOffset = std::clamp(m_scrollOffset, 0, std::max(0, content - Height()));
    m_scrollBar.m_minimum = 0;
    m_scrollBar.m_maximum = content;
    m_scrollBar.m_page = Height();
    m_scrollBar.m_position = m_scrollOffset;
    m_scrollBar.MarkDirty();
}

int32_t CSTree::RowFromPoint(int32_t, int32_t y) const
{
    if (y < 0 || y >= Height() || m_rowHeight <= 0) return -1;
    // With an offset of 50 and rows 20 high, y 35 is content position 85 and so row 4. The check
    // above also keeps a zero row height out of this division.
    const int32_t row = (y + m_scrollOffset) / m_rowHeight;
    return row < RowCount() ? row : -1;
}

bool CSTree::OverScrollBar(int32_t x, int32_t y) const
{
    return m_scrollBar.m_visible && x >= m_scrollBar.m_left && x < m_scrollBar.m_right &&
           y >= m_scrollBar.m_top && y < m_scrollBar.m_bottom;
}

void CSTree::DrawRowHighlight(int32_t y, int32_t height, int32_t amount)
{
    // A band taller than a row is dimmer, down to nothing at twice the height: 30 against 20 gives
    // weaken 128, which halves an amount of 160 to 80.
    if (height > m_rowHeight && m_rowHeight > 0) {
        const int32_t weaken = std::min(256, (height - m_rowHeight) * 256 / m_rowHeight);
        amount = ((256 - weaken) * amount) >> 8;
    }
    ImageBGRA8& s = m_surface;
    if (!s.HasPixels()) return;
    const int32_t top = std::max(0, y - m_scrollOffset);
    const int32_t bottom = std::min(s.height, y - m_scrollOffset + height);
    for (int32_t r = top; r < bottom; ++r) {
        Pixel8* p = s.Row(r);
        for (int32_t c = 1; c < s.width - 1; ++c) {
            p[c].b = static_cast<uint8_t>(std::min(255, p[c].b + amount));
            p[c].g = static_cast<uint8_t>(std::min(255, p[c].g + amount));
            p[c].r = static_cast<uint8_t>(std::min(255, p[c].r + amount));
            p[c].a = 255;
        }
    }
}

int32_t CSTree::DrawRow(int32_t index)
{
    TreeRow& row = m_rows[static_cast<size_t>(index)];
    const int32_t top = index * m_rowHeight - m_scrollOffset;
    if (!RenderNodeText(*row.node)) return 0;
    const ImageBGRA8& text = row.node->textImage;
    const int32_t textTop = top + (m_rowHeight - text.height) / 2;
    // A return of 0 lets Draw go on to the next row, 1 ends its loop. Rows run downwards, so once
    // one starts below the view the rest do too.
    if (textTop + text.height <= 0) return 0;
    if (textTop >= Height()) return 1;
    ImageBGRA8& s = m_surface;
    int32_t x = row.depth * kIndent;
    if (x > Width()) return 0;
    row.markX = x;
    row.markDrawn = 0;
    const ImageBGRA8* mark = row.node->expanded ? m_expandedMark : m_collapsedMark;
    const int32_t markWidth = mark ? mark->width : 16;
    if (mark && !row.node->children.empty()) {
        const int32_t level = index == m_hotMark ? 255 : 192;
        // Marks fade with m_opacity: at 255 a mark gets 192 and the one under the cursor 255, at
        // 224 an ordinary one gets 97, and at 192 or less none is painted.
        const int32_t opacity = std::max(0, (m_opacity - 192) * level / (255 - 192));
        if (opacity > 0) {
            AlphaBlendImage(s, *mark, x, top + (m_rowHeight - mark->height) / 2, true,
                            opacity * 256 / 255);
        }
        row.markDrawn = 1;
        x += mark->width + 1;
    } else {
        x += markWidth;
        // Without children markX equals iconX below, so the strip OnMouseMove tests for a mark is
        // empty and the row cannot be toggled there.
        row.markX = x;
    }
    row.iconX = x;
    row.iconDrawn = 0;
    if (row.node->icon && row.node->icon->HasPixels()) {
        const ImageBGRA8& icon = *row.node->icon;
        AlphaBlendImage(s, icon, x, top + (m_rowHeight - icon.height) / 2, true, 256);
        row.iconDrawn = 1;
        x += icon.width + 1;
    }
    row.textX = x + 4;
    row.textTop = std::max(0, textTop);
    for (int32_t r = std::max(0, -textTop); r < text.height && textTop + r < s.height; ++r) {
        const Pixel8* m = text.Row(r);
        Pixel8* d = s.Row(textTop + r);
        for (int32_t c = 0; c < text.width && row.textX + c < s.width; ++c) {
            // The red channel is the text's coverage. Values of 0 and 1 leave the surface as it
            // is; others become opaque grey, at most 234.
            if (m[c].r > 1) {
                const auto grey = static_cast<uint8_t>((m[c].r * 235) >> 8);
                d[row.textX + c] = Pixel8{grey, grey, grey, 255};
            }
        }
    }
    if (index == m_hotRow && index != m_selected && index != m_hotMark) {
        const int32_t line = textTop + text.height - 1;
        if (line >= 0 && line < s.height) {
            Pixel8* d = s.Row(line);
            for (int32_t c = row.textX; c < std::min(s.width, row.textX + text.width); ++c) d[c] = Pixel8{117, 117, 117, 255};
        }
        // Measured only while the row is underlined, so OnMouseMove decides about the tip from the
        // latest such draw.
        row.textFits = row.textX + text.width <= Width() ? 1 : 0;
    }
    DrawRowHook(index, top);
    return 0;
}

int32_t CSTree::Draw(uint32_t tick)
{
    int32_t changed = CMoveOverSprite::Draw(tick);
    platform::CSingleLock lock(m_lock);
    const int32_t target = m_selected * m_rowHeight;
    int32_t landing = 0;
    if (m_selected >= 0 && m_highlightY != target) {
        const int32_t d = std::abs(m_highlightY - target);
        const int32_t span = std::abs(m_glideStart - target);
        // Each draw halves the remaining distance: from 40 to 100 the highlight passes 70, 85, 92,
        // 96, 98 and 99. The last pixel is set directly. Meanwhile landing grows from 0 towards
        // 256, being 128 at 70 + 15.
        if (g_treeAnimations && d > 1 && span > 0) {
            m_highlightY = (m_highlightY + target) / 2;
            landing = 256 - d * 256 / span;
        } else {
            m_highlightY = target;
        }
        MarkDirty();
    } else if (m_selected < 0) {
        m_highlightY = target;
    }
    // The first step of a new glide computes 0, so a glide that interrupts another keeps the
    // earlier value for that frame.
    if (landing == 0) landing = m_landing > 0 && m_highlightY != target ? m_landing : 0;
    m_landing = landing;
    if (!m_dirty || !m_surface.HasPixels()) return changed;
    m_dirty = 0;
    // DrawRow writes only the pixels it covers, so the previous picture must be cleared first.
    std::fill(m_surface.Pixels(), m_surface.Pixels() + m_surface.pixelCount, Pixel8{0, 0, 0, 0});
    Invalidate(0, 0, 0, 0, 1);
    for (int32_t i = 0; i < RowCount(); ++i) {
        if (DrawRow(i)) break;
    }
    if (m_showSelection && m_selected >= 0) {
        DrawRowHighlight(m_highlightY, m_rowHeight, 128);
        if (landing > 0) {
            // Two bands move away from the target row and fade as the highlight nears it: at
            // landing 128 with rows 20 high they are 30 high and lie 42 pixels above and below.
            const int32_t h = m_rowHeight + m_rowHeight * landing / 256;
            DrawRowHighlight(target - landing / 3, h, 160);
            DrawRowHighlight(target + landing / 3, h, 160);
        }
    }
    return 1;
}

void CSTree::OnMouseWheel(int32_t, int32_t, int32_t delta)
{
    const int32_t most = std::max(0, RowCount() * m_rowHeight - Height());
    // The delta is taken as pixels; a positive one scrolls towards the first row.
    m_scrollOffset = std::clamp(m_scrollOffset - delta, 0, most);
    UpdateScroll();
    MarkDirty();
}

void CSTree::OnMouseMove(int32_t x, int32_t y, uint32_t flags)
{
    CMoveOverSprite::OnMouseMove(x, y, flags);
    if (OverScrollBar(x, y)) return;
    if (!m_hovered) {
        if (m_window) m_window->HideTip();
    }
    int32_t hot = RowFromPoint(x, y);
    // markX comes from the last draw. Left of it is indent, which belongs to no row.
    if (hot >= 0 && x < m_rows[static_cast<size_t>(hot)].markX) hot = -1;
    int32_t hotMark = -1;
    if (hot >= 0) {
        const TreeRow& row = m_rows[static_cast<size_t>(hot)];
        if (x > row.markX && x < row.iconX) hotMark = hot;
    }
    if (hot != m_hotRow || hotMark != m_hotMark) {
        platform::CSingleLock lock(m_lock);
        m_hotRow = hot;
        m_hotMark = hotMark;
        MarkDirty();
    }
    if (m_window && m_hovered) {
        if (hot >= 0 && !m_rows[static_cast<size_t>(hot)].textFits) {
            const TreeRow& row = m_rows[static_cast<size_t>(hot)];
            const SpritePoint p = ClientToWindow({row.textX - 4, row.textTop - 4});
            m_window->ShowTip(p.x, p.y, row.node->Text(), 0);
        } else {
            m_window->HideTip();
        }
    }
}

int32_t CSTree::OnSetCursor(int32_t, int32_t)
{
    if (!m_window) return 0;
    const bool hand = m_hotRow >= 0 && m_hotRow != m_hotMark;
    m_window->Platform().SetCursor(
        static_cast<int32_t>(hand ? platform::CursorKind::Hand : platform::CursorKind::Arrow));
    return 1;
}

void CSTree::OnLButtonDown(int32_t x, int32_t y, uint32_t flags)
{
    if (OverScrollBar(x, y)) {
        // The bar expects its own coordinates, so its origin is subtracted.
        m_scrollBar.OnLButtonDown(x - m_scrollBar.m_left, y - m_scrollBar.m_top, flags);
        return;
    }
    const int32_t row = RowFromPoint(x, y);
    auto* parent = dynamic_cast<CMessageSprite*>(m_parent);
    if (row >= 0 && parent && parent->TakesInput()) {
        const int32_t within = y + m_scrollOffset - row * m_rowHeight;
        // The parent may claim the click by returning non-zero. The last argument packs x into the
        // low 16 bits and the y within the row above them: x 30 and y 5 give 327710.
        if (parent->OnNotify(kTreeClickQuery, row, (x & 0xFFFF) | (within << 16)) != 0) {
            if (m_window) m_window->HideTip();
            return;
        }
    }
    // The row must also be the one the last mouse move marked as hot; a press elsewhere in the
    // indent neither toggles nor selects.
    if (m_hotMark >= 0 && m_hotMark == row) {
        ToggleExpand(m_hotMark);
    } else if (m_hotRow >= 0 && m_hotRow == row) {
        SelectRow(row, 1, 1);
        if (m_clickWaveOnSelect && m_window) m_window->ShowClickWave();
    }
    if (m_window) m_window->HideTip();
}

void CSTree::OnLButtonDblClk(int32_t x, int32_t y, uint32_t)
{
    if (OverScrollBar(x, y)) return;
    const int32_t row = RowFromPoint(x, y);
    if (row >= 0) Post(kSmTreeDblClk, row, reinterpret_cast<intptr_t>(m_rows[static_cast<size_t>(row)].node));
}

void CSTree::OnKeyDown(uint32_t key, uint32_t, uint32_t)
{
    if (m_rows.empty()) return;
    const int32_t last = RowCount() - 1;
    const int32_t page = m_rowHeight > 0 ? Height() / m_rowHeight : 1;
    int32_t target = -2;
    switch (key) {
    case platform::VK_BACK:
        Post(kSmTreeBackspace, 0, 0, false);
        return;
    case platform::VK_PRIOR: target = std::max(0, m_selected - page); break;
    case platform::VK_NEXT: target = std::min(last, m_selected + page); break;
    case platform::VK_HOME: target = 0; break;
    case platform::VK_END: target = last; break;
    // Up and Down wrap around. With nothing selected, m_selected is -1, so Up goes to the last row
    // and Down to the first.
    case platform::VK_UP: target = m_selected - 1 < 0 ? last : m_selected - 1; break;
    case platform::VK_DOWN: target = m_selected + 1 > last ? 0 : m_selected + 1; break;
    case platform::VK_ADD:
    case platform::VK_OEM_PLUS:
    case platform::VK_SUBTRACT:
    case platform::VK_OEM_MINUS: {
        CTreeNode* node = GetSelectedNode();
        if (!node || node->children.empty()) return;
        const bool plus = key == platform::VK_ADD || key == platform::VK_OEM_PLUS;
        // Plus acts only on a collapsed node and minus only on an expanded one, so repeating a key
        // does not flip it back.
        if (plus != (node->expanded == 0)) return;
        ToggleExpand(m_selected);
        return;
    }
    default:
        return;
    }
    SelectRow(target, 1, 1);
}

int32_t CSTree::OnMessage(const SpriteMessage& message)
{
    const int32_t most = std::max(0, RowCount() * m_rowHeight - Height());
    switch (message.code) {
    case kSmScrollArrow1:
    case kSmScrollArrow2:
    case kSmScrollChanged:
        // An arrow moves a quarter of a row, 5 pixels for rows 20 high. UpdateScroll then writes
        // the clamped offset back to the bar.
        if (message.code == kSmScrollArrow1) m_scrollOffset -= m_rowHeight / 4;
        else if (message.code == kSmScrollArrow2) m_scrollOffset += m_rowHeight / 4;
        else m_scrollOffset = m_scrollBar.m_position;
        m_scrollOffset = std::clamp(m_scrollOffset, 0, most);
        UpdateScroll();
        MarkDirty();
        return 1;
    default:
        return CMoveOverSprite::OnMessage(message);
    }
}

CFlatSimpleList::~CFlatSimpleList()
{
    // m_root may point at m_hiddenRoot, so it is cleared before the members are destroyed.
    m_root = nullptr;
}

int32_t CFlatSimpleList::AddListItem(std::u16string_view text, const ImageBGRA8* icon)
{
    auto* node = new CTreeNode();
    node->SetText(text);
    // Only the pointer is kept, so the icon must outlive the item.
    node->icon = icon;
    m_hiddenRoot.AddChild(node);
    if (!m_root) SetRoot(&m_hiddenRoot);
    else RebuildRows();
    // The index counts items, not rows: one with an empty text gets an index but no row, and the
    // rows after it then lie one lower.
    return static_cast<int32_t>(m_hiddenRoot.children.size()) - 1;
}

void CFlatSimpleList::ClearListItems()
{
    {
        // The render thread draws the rows through their nodes under this
        // lock: the rows and the nodes they point at go together.
        platform::CSingleLock lock(m_lock);
        m_rows.clear();
        m_hiddenRoot.Clear();
        // The selection is dropped without a message to the parent, unlike ClearSelection.
        m_selected = -1;
    }
    if (!m_root) m_root = &m_hiddenRoot;
    RebuildRows();
}

int32_t CFlatSimpleList::Draw(uint32_t tick)
{
    const int32_t changed = CSTree::Draw(tick);
    // The border is needed only after a repaint, which clears the whole surface. It overwrites
    // pixels instead of blending, so drawing it again over the same surface changes nothing.
    if (!changed || !m_surface.HasPixels()) return changed;
    platform::CSingleLock lock(m_lock);
    ImageBGRA8& s = m_surface;
    auto frame = [](Pixel8& p) { p = Pixel8{255, 255, 255, 64}; };
    for (int32_t c = 0; c < s.width; ++c) {
        frame(s.Row(0)[c]);
        frame(s.Row(s.height - 1)[c]);
    }
    for (int32_t r = 0; r < s.height; ++r) {
        frame(s.Row(r)[0]);
        frame(s.Row(r)[s.width - 1]);
    }
    return changed;
}
