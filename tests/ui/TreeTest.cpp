/*
 * Exercises a tree control and a flat list by calling their input handlers directly and checking
 * rows, selection, scrolling and highlight position. A TreeRig places the tree under a parent that
 * hears from it in two ways: OnNotify is asked at once and may refuse a click, while messages are
 * queued until Pump delivers them. Rows are a flattened view of the expanded nodes, so a test that
 * changes a node's expanded flag itself has to call RebuildRows before reading them. The expected
 * positions follow from rows 20 pixels high.
 */
#include <gtest/gtest.h>

#include "SpriteTestKit.h"
#include "platform/WindowEvents.h"
#include "ui/STree.h"

namespace {

// Records the tree's synchronous queries and answers them with veto. Zero lets the click proceed;
// the click test sets 1 to have it refused.
class CTreeParent : public CProbeSprite {
public:
    int32_t OnNotify(int32_t code, intptr_t p1, intptr_t p2) override
    {
        queries.push_back({code, p1, p2});
        return veto;
    }
    struct Query {
        int32_t code;
        intptr_t row, point;
    };
    std::vector<Query> queries;
    int32_t veto = 0;
};

struct TreeRig {
    explicit TreeRig(int32_t height = 200)
    {
        // The animation switch is shared by all trees, so it is turned off here for immediate
        // highlight moves and turned on again in the destructor.
        SetTreeAnimationEnabled(false);
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe<CTreeParent>(0, 0, 300, 400);
        tree = std::make_unique<CSTree>();
        tree->m_inputFlags = kSpriteTakesInput;
        tree->Create(rig.window.get(), parent, 5, 10, 10, 210, 10 + height, 1);
        parent->AddChild(tree.get());
        tree->SetRect(10, 10, 200, height);
    }
    // Release runs in the destructor body, while the nodes still exist; root is declared after
    // tree and is therefore destroyed before it.
    ~TreeRig()
    {
        SetTreeAnimationEnabled(true);
        if (tree) tree->Release(0);
        SetProgramFolder(u"");
    }
    // root: A (A1, A2 (A2x)), B, C
    void Build()
    {
        a = root.AddChild(Node(u"A"));
        a->AddChild(Node(u"A1"));
        a2 = a->AddChild(Node(u"A2"));
        a2->AddChild(Node(u"A2x"));
        root.AddChild(Node(u"B"));
        root.AddChild(Node(u"C"));
        tree->SetRoot(&root);
    }
    static CTreeNode* Node(const char16_t* text)
    {
        auto* n = new CTreeNode();
        n->SetText(text);
        return n;
    }
    std::vector<SpriteMessage> Pump()
    {
        rig.host.PumpPending();
        auto out = parent->messages;
        parent->messages.clear();
        return out;
    }
    // Lists texts in row order. The root has no row of its own, so its children come first.
    std::vector<std::u16string> RowTexts() const
    {
        std::vector<std::u16string> out;
        for (auto& r : tree->m_rows) out.emplace_back(r.node->Text());
        return out;
    }
    WindowRig rig;
    CTreeParent* parent = nullptr;
    std::unique_ptr<CSTree> tree;
    CTreeNode root;
    CTreeNode* a = nullptr;
    CTreeNode* a2 = nullptr;
};

using Texts = std::vector<std::u16string>;

}  // namespace

TEST(Tree, RowsFollowExpansionAndCollapsedSubtreesDropTheirTextImages)
{
    TreeRig t;
    t.Build();
    EXPECT_EQ(t.RowTexts(), (Texts{u"A", u"B", u"C"}));
    t.a->expanded = 1;
    t.a2->expanded = 1;
    t.tree->RebuildRows();
    EXPECT_EQ(t.RowTexts(), (Texts{u"A", u"A1", u"A2", u"A2x", u"B", u"C"}));
    EXPECT_EQ(t.tree->m_rows[3].depth, 3);
    EXPECT_TRUE(t.a2->children[0]->textImage.HasPixels());

    // Only A is collapsed; A2 keeps its expanded flag. Its child's image must go too, and
    // reopening A alone must bring A2x back with a new image.
    t.a->expanded = 0;
    t.tree->RebuildRows();
    EXPECT_EQ(t.RowTexts(), (Texts{u"A", u"B", u"C"}));
    EXPECT_FALSE(t.a->children[0]->textImage.HasPixels());
    EXPECT_FALSE(t.a2->children[0]->textImage.HasPixels());
    t.a->expanded = 1;
    t.tree->RebuildRows();
    EXPECT_TRUE(t.a2->children[0]->textImage.HasPixels());
}

TEST(Tree, NodeWithoutRenderableTextIsLeftOutWithItsSubtree)
{
    TreeRig t;
    CTreeNode* blank = t.root.AddChild(new CTreeNode());
    // Expanded on purpose: if only the blank node were skipped, its child would still show up as a
    // row.
    blank->expanded = 1;
    blank->AddChild(TreeRig::Node(u"hidden"));
    t.root.AddChild(TreeRig::Node(u"shown"));
    t.tree->SetRoot(&t.root);
    EXPECT_EQ(t.RowTexts(), (Texts{u"shown"}));
}

TEST(Tree, KeysWrapAroundAndPostSelection)
{
    TreeRig t;
    t.Build();
    t.Pump();
    // Selections before and after the key, among rows 0 to 2. A from of -1 means nothing is
    // selected, and Down then picks row 0.
    struct Case {
        uint32_t key;
        int32_t from, to;
    } cases[] = {
        {platform::VK_DOWN, 2, 0}, {platform::VK_UP, 0, 2}, {platform::VK_DOWN, -1, 0},
        {platform::VK_HOME, 2, 0}, {platform::VK_END, 0, 2}, {platform::VK_PRIOR, 2, 0},
        {platform::VK_NEXT, 0, 2},
    };
    for (const Case& c : cases) {
        // Written straight to the field so that the single message expected below can only come
        // from the key.
        t.tree->m_selected = c.from;
        t.tree->OnKeyDown(c.key, 0, 0);
        EXPECT_EQ(t.tree->m_selected, c.to) << c.key;
        auto m = t.Pump();
        ASSERT_EQ(m.size(), 1u) << c.key;
        EXPECT_EQ(m[0].code, kSmSelectionChanged);
        EXPECT_EQ(m[0].p1, c.to);
        EXPECT_EQ(m[0].p2, reinterpret_cast<intptr_t>(t.tree->m_rows[static_cast<size_t>(c.to)].node));
    }
    t.tree->OnKeyDown(platform::VK_BACK, 0, 0);
    auto m = t.Pump();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].code, kSmTreeBackspace);
    EXPECT_EQ(m[0].sender, nullptr);
}

TEST(Tree, PlusAndMinusToggleOnlyWhenThatChangesSomething)
{
    TreeRig t;
    t.Build();
    t.tree->SelectRow(0, 0, 0);
    t.Pump();
    t.tree->OnKeyDown(platform::VK_SUBTRACT, 0, 0);  // already collapsed
    EXPECT_TRUE(t.Pump().empty());
    t.tree->OnKeyDown(platform::VK_ADD, 0, 0);
    EXPECT_EQ(t.a->expanded, 1);
    auto m = t.Pump();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].code, kSmTreeExpanded);
    EXPECT_EQ(m[0].p2, reinterpret_cast<intptr_t>(t.a));
    t.tree->OnKeyDown(platform::VK_OEM_PLUS, 0, 0);  // already expanded
    EXPECT_TRUE(t.Pump().empty());
    t.tree->SelectRow(1, 0, 0);  // B, no children
    t.Pump();
    t.tree->OnKeyDown(platform::VK_ADD, 0, 0);
    EXPECT_TRUE(t.Pump().empty());
}

TEST(Tree, ClickSelectsTogglesAndCanBeVetoed)
{
    TreeRig t;
    t.Build();
    ASSERT_NE(t.tree->m_collapsedMark, nullptr);
    t.tree->Draw(1);  // lays out mark and text positions
    t.Pump();
    const TreeRow& b = t.tree->m_rows[1];
    const int32_t textX = b.textX + 2;
    // Row 1, inside the text: query 881 carries x and y within the row.
    t.parent->veto = 1;
    t.tree->OnMouseMove(textX, 25, 0);
    t.tree->OnLButtonDown(textX, 25, 0);
    ASSERT_EQ(t.parent->queries.size(), 1u);
    EXPECT_EQ(t.parent->queries[0].code, kTreeClickQuery);
    EXPECT_EQ(t.parent->queries[0].row, 1);
    // The point packs x in the low half and y within the row above it: y 25 is 5 pixels into row
    // 1, which starts at 20. For x 40 the value would be 40 + 327680 = 327720.
    EXPECT_EQ(t.parent->queries[0].point, textX | (5 << 16));
    EXPECT_EQ(t.tree->m_selected, -1);
    EXPECT_TRUE(t.Pump().empty());

    t.parent->veto = 0;
    t.tree->OnLButtonDown(textX, 25, 0);
    EXPECT_EQ(t.tree->m_selected, 1);
    auto m = t.Pump();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].p1, 1);

    // Row 0's expand mark (A has children) toggles, vetoed first.
    const TreeRow& a = t.tree->m_rows[0];
    // Halfway between the left edges of mark and icon, which falls on the expand mark.
    const int32_t markX = (a.markX + a.iconX) / 2;
    t.tree->OnMouseMove(markX, 5, 0);
    EXPECT_EQ(t.tree->m_hotMark, 0);
    t.parent->veto = 1;
    t.tree->OnLButtonDown(markX, 5, 0);
    EXPECT_EQ(t.a->expanded, 0);
    t.parent->veto = 0;
    t.tree->OnLButtonDown(markX, 5, 0);
    EXPECT_EQ(t.a->expanded, 1);
    // Toggling through the mark leaves the selection where the earlier text click put it.
    EXPECT_EQ(t.tree->m_selected, 1);

    t.tree->OnLButtonDblClk(textX, 25, 0);
    m = t.Pump();
    // Nothing was pumped since the mark click, so its expand message arrives first, followed by
    // the one for the double click.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].code, kSmTreeExpanded);
    EXPECT_EQ(m[1].code, kSmTreeDblClk);
    EXPECT_EQ(m[1].p1, 1);
}

TEST(Tree, HighlightGlidesWithAnimationsAndJumpsWithout)
{
    TreeRig t;
    t.Build();
    t.tree->SelectRow(0, 0, 0);
    t.tree->Draw(1);
    t.tree->SelectRow(2, 0, 1);
    t.tree->Draw(2);
    EXPECT_EQ(t.tree->m_highlightY, 40);  // animations off: at once

    SetTreeAnimationEnabled(true);
    t.tree->SelectRow(0, 0, 1);
    EXPECT_EQ(t.tree->m_glideStart, 40);
    t.tree->Draw(3);
    // Each Draw halves the remaining distance, 40 to 20 to 10. The ten further draws give it ample
    // time to settle at exactly 0.
    EXPECT_EQ(t.tree->m_highlightY, 20);
    t.tree->Draw(4);
    EXPECT_EQ(t.tree->m_highlightY, 10);
    for (int i = 0; i < 10; ++i) t.tree->Draw(5 + static_cast<uint32_t>(i));
    EXPECT_EQ(t.tree->m_highlightY, 0);
}

TEST(Tree, ScrollBarAndScrollLimits)
{
    {
        TreeRig low(32);
        // Twenty rows need 400 pixels, far more than 32, yet a tree this low must not show a bar.
        for (int i = 0; i < 20; ++i) low.root.AddChild(TreeRig::Node(u"row"));
        low.tree->SetRoot(&low.root);
        EXPECT_FALSE(low.tree->m_scrollBar.m_visible);
    }
    TreeRig t(100);
    for (int i = 0; i < 20; ++i) t.root.AddChild(TreeRig::Node(u"row"));
    t.tree->SetRoot(&t.root);
    EXPECT_TRUE(t.tree->m_scrollBar.m_visible);
    // The maximum is the full content height, 20 rows of 20 pixels, and the page is the tree's own
    // height.
    EXPECT_EQ(t.tree->m_scrollBar.m_maximum, 400);
    EXPECT_EQ(t.tree->m_scrollBar.m_page, 100);
    t.tree->OnMouseWheel(0, 0, -1200);
    // The offset stops at content minus page, 400 - 100 = 300, although the wheel asked for 1200.
    EXPECT_EQ(t.tree->m_scrollOffset, 300);
    t.tree->OnMouseWheel(0, 0, 120);
    EXPECT_EQ(t.tree->m_scrollOffset, 180);
    // The offset of 180 hides nine whole rows, so the top edge belongs to row 9.
    EXPECT_EQ(t.tree->RowFromPoint(20, 0), 9);
    // A row out of view is brought to the middle.
    t.tree->EnsureRowVisible(2);
    // Centring row 2 would give 40 - 50 = -10, which is held at 0.
    EXPECT_EQ(t.tree->m_scrollOffset, 0);
    t.tree->EnsureRowVisible(15);
    // It is the row's top edge that lands in the middle: 15 * 20 - 100 / 2 = 250.
    EXPECT_EQ(t.tree->m_scrollOffset, 250);
}

TEST(FlatSimpleList, ItemsSelectionAndFrame)
{
    WindowRig rig;
    CFlatSimpleList list;
    list.m_inputFlags = kSpriteTakesInput;
    // Created without a parent sprite, so the list is attached to the window as a top-level sprite
    // instead.
    list.Create(rig.window.get(), nullptr, 1, 0, 0, 120, 100, 1);
    rig.window->AddTopLevelSprite(&list);
    EXPECT_EQ(list.AddListItem(u"one", nullptr), 0);
    EXPECT_EQ(list.AddListItem(u"two", nullptr), 1);
    EXPECT_EQ(list.RowCount(), 2);
    list.SelectRow(1, 0, 0);
    EXPECT_EQ(list.GetSelectedNode(), list.m_hiddenRoot.children[1]);
    list.Draw(1);
    const Pixel8 corner = list.m_surface.Row(0)[0];
    EXPECT_EQ(corner.r, 255);
    EXPECT_EQ(corner.a, 64);
    list.ClearListItems();
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_EQ(list.GetSelectedNode(), nullptr);
    // Numbering starts again at 0 after a clear, so indexes kept from before it no longer identify
    // the same items.
    EXPECT_EQ(list.AddListItem(u"again", nullptr), 0);
    list.Release(0);
}
