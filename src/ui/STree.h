// CSTree: a tree of CTreeNode shown as equally high rows (expanded nodes
// show their children below them, indented), with an expand mark, an icon
// and the node's text per row, a gliding selection highlight and a vertical
// scroll bar. CFlatSimpleList is the one-level form: a hidden root whose
// children are the rows.
//
// Messages to the parent: 2 expand toggled {row, node}; 3 selection
// {row or -1, node or 0}; 4 Backspace; 99 double-click {row, node}. Before a
// click selects, the parent's OnNotify(881, row, x | (y in row << 16)) may
// veto it with a non-zero answer.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/PixelBuffers.h"
#include "ui/HoverBase.h"
#include "ui/SScrollBar.h"
#include "ui/StringTable.h"

constexpr int32_t kTreeClickQuery = 881;
constexpr int32_t kTreeScrollBarId = 9;

class CTreeNode {
public:
    CTreeNode() = default;
    virtual ~CTreeNode();
    CTreeNode(const CTreeNode&) = delete;
    CTreeNode& operator=(const CTreeNode&) = delete;

    virtual void DeleteChildren();
    // Deletes the children, resets the expanded flag, frees text and text image.
    virtual void Clear();
    void ClearTree();

    // Takes ownership of child and sets its parent.
    CTreeNode* AddChild(CTreeNode* child);
    void SetText(std::u16string_view text) { ReplaceStringCopy(text_, text); }
    std::u16string_view Text() const { return text_ ? std::u16string_view(text_.get()) : std::u16string_view(); }
    int32_t Depth() const;
    void FreeTextImages();

    // Child orderings: case-insensitive text (no text first), unsigned user value.
    static bool LessByText(const CTreeNode* a, const CTreeNode* b);
    static bool LessByValue(const CTreeNode* a, const CTreeNode* b);

    CTreeNode* parent = nullptr;
    std::vector<CTreeNode*> children;  // owned
    int32_t expanded = 0;
    OwnedText text_;
    uint32_t userValue = 0;
    ImageBGRA8 textImage{};
    const ImageBGRA8* icon = nullptr;
};

struct TreeRow {
    CTreeNode* node = nullptr;
    int32_t depth = 0;
    uint8_t iconDrawn = 0;
    uint8_t markDrawn = 0;
    int32_t iconX = 0;
    int32_t markX = 0;
    uint8_t textFits = 0;
    int32_t textX = 0;
    int32_t textTop = 0;
};

// Off in tests and on slow machines: the highlight then jumps to its row.
void SetTreeAnimationEnabled(bool on);

class CSTree : public CMoveOverSprite {
public:
    CSTree();
    ~CSTree() override;

    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t OnCreate() override;
    int32_t Draw(uint32_t tick) override;
    void Release(int32_t flag) override;
    void OnMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDblClk(int32_t x, int32_t y, uint32_t flags) override;
    void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t CanFocus() override { return 1; }

    virtual void DrawRowHook(int32_t, int32_t) {}
    // 0 to go on with the next row, 1 when the row lies below the sprite.
    virtual int32_t DrawRow(int32_t row);

    void SetRoot(CTreeNode* root);
    void RebuildRows();
    void SelectRow(int32_t row, int32_t ensureVisible, int32_t glide);
    void SelectNode(CTreeNode* node, int32_t ensureVisible);
    CTreeNode* GetSelectedNode();
    void EnsureRowVisible(int32_t row);
    void ToggleExpand(int32_t row);
    void UpdateScroll();
    // Row under a client point, or -1.
    int32_t RowFromPoint(int32_t x, int32_t y) const;
    int32_t RowCount() const { return static_cast<int32_t>(m_rows.size()); }

    CTreeNode* m_root = nullptr;
    std::vector<TreeRow> m_rows;
    const ImageBGRA8* m_expandedMark = nullptr;
    const ImageBGRA8* m_collapsedMark = nullptr;
    int32_t m_clickWaveOnSelect = 1;
    int32_t m_scrollOffset = 0;
    int32_t m_rowHeight = 20;
    int32_t m_selected = -1;
    int32_t m_highlightY = 0;
    int32_t m_hotRow = -1;
    int32_t m_hotMark = -1;
    int32_t m_glideStart = 0;
    int32_t m_showSelection = 1;
    CSScrollBar m_scrollBar;

protected:
    void Post(int32_t code, intptr_t p1, intptr_t p2, bool withSender = true);
    void DrawRowHighlight(int32_t y, int32_t height, int32_t amount);
    bool OverScrollBar(int32_t x, int32_t y) const;
    void ClearSelection();

private:
    void AddRows(CTreeNode* node);
    int32_t m_landing = 0;
};

class CFlatSimpleList : public CSTree {
public:
    CFlatSimpleList() = default;
    ~CFlatSimpleList() override;

    int32_t Draw(uint32_t tick) override;
    // Appends a row under the hidden root; its index.
    int32_t AddListItem(std::u16string_view text, const ImageBGRA8* icon);
    void ClearListItems();

    CTreeNode m_hiddenRoot;
};
