/*
 * Drives a breadcrumb strip through direct calls and checks where its tags land, what it draws and
 * which messages reach its parent. Each test builds a TagRig, has Show draw the strip for one
 * node, then reads the tag array, where index 0 is the current node and higher indexes move
 * towards the root. The strip's messages are queued, so tests call Pump to deliver and collect
 * them.
 */
#include <gtest/gtest.h>

#include "SpriteTestKit.h"
#include "ui/STree.h"
#include "ui/TreeTag.h"

namespace {

struct TagRig {
    TagRig()
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 800, 300);
        strip.m_inputFlags = 3;
        strip.Create(rig.window.get(), parent, 4, 0, 0, 600, 24, 1);
        parent->AddChild(&strip);
        // root / Pictures / Holidays / Summer / Beach, and Winter beside Summer
        CTreeNode* n = &root;
        root.SetText(u"Root");
        for (const char16_t* t : {u"Pictures", u"Holidays", u"Summer", u"Beach"}) {
            CTreeNode* c = n->AddChild(new CTreeNode());
            c->SetText(t);
            path.push_back(c);
            n = c;
        }
        winter = path[1]->AddChild(new CTreeNode());
        winter->SetText(u"Winter");
    }
    ~TagRig()
    {
        strip.Release(0);
        SetProgramFolder(u"");
    }
    // Sets the current node directly instead of navigating to it. The tests read m_shown and
    // m_tags after this Draw, not before.
    void Show(CTreeNode* node, int32_t width)
    {
        strip.m_current = node;
        strip.SetRect(0, 0, width, 24);
        strip.Draw(1);
    }
    // Runs the queued work, then empties the parent's record, so a result holds just what arrived
    // since the previous call.
    std::vector<SpriteMessage> Pump()
    {
        rig.host.PumpPending();
        auto out = parent->messages;
        parent->messages.clear();
        return out;
    }
    WindowRig rig;
    CProbeSprite* parent = nullptr;
    CSTreeTag strip;
    CTreeNode root;
    // Leaves out the root: path[0] is Pictures and path[3] is Beach. With the full path shown, tag
    // i is path[3 - i] and tag 4 is the root.
    std::vector<CTreeNode*> path;
    CTreeNode* winter = nullptr;
};

}  // namespace

TEST(TreeTag, WideStripShowsTheWholePathOldestFirst)
{
    TagRig r;
    r.Show(r.path[3], 600);
    ASSERT_EQ(r.strip.m_shown, 5);
    EXPECT_EQ(r.strip.m_tags[0].node, r.path[3]);
    EXPECT_EQ(r.strip.m_tags[4].node, &r.root);
    EXPECT_EQ(r.strip.m_tags[4].x, 0);
    // Tags touch without gaps: the widths of tags 4 to 1 must add up to the x of tag 0, the
    // rightmost.
    int32_t sum = 0;
    for (int i = 4; i > 0; --i) sum += r.strip.m_tags[static_cast<size_t>(i)].width;
    EXPECT_EQ(r.strip.m_tags[0].x, sum);
}

TEST(TreeTag, NarrowStripSqueezesThreeTags)
{
    TagRig r;
    r.Show(r.path[3], 90);
    ASSERT_EQ(r.strip.m_shown, 3);
    int32_t total = 0;
    for (int i = 0; i < 3; ++i) total += r.strip.m_tags[static_cast<size_t>(i)].width;
    EXPECT_LE(total, 90);
    // Together with the upper limit this allows totals from 79 to 90, so the squeezed tags must
    // still nearly fill the strip.
    EXPECT_GT(total, 90 - 4 * 3);

    r.Show(r.path[3], 12);  // too narrow even for one: shrinks and cuts
    EXPECT_EQ(r.strip.m_shown, 3);
    EXPECT_LE(r.strip.m_tags[0].width + r.strip.m_tags[1].width + r.strip.m_tags[2].width, 12);
}

TEST(TreeTag, RootAloneHasNoMarkAndNoHand)
{
    TagRig r;
    r.Show(&r.root, 600);
    ASSERT_EQ(r.strip.m_shown, 1);
    const TreeTag& t = r.strip.m_tags[0];
    // No ">" block: nothing drawn to the right of the text.
    const ImageBGRA8& s = r.strip.m_surface;
    int32_t opaqueRight = 0;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = t.width - 8; x < s.width; ++x) opaqueRight += s.Row(y)[x].a ? 1 : 0;
    EXPECT_EQ(opaqueRight, 0);
    r.strip.OnLButtonDown(t.width / 2, 10, 0);
    r.strip.OnLButtonUp(t.width / 2, 10, 0);
    EXPECT_TRUE(r.Pump().empty());
}

TEST(TreeTag, ClickOnAncestorGoesThereAndCurrentSendsNothing)
{
    TagRig r;
    r.Show(r.path[3], 600);
    r.Pump();
    const TreeTag& current = r.strip.m_tags[0];
    r.strip.OnLButtonDown(current.x + current.width / 2, 10, 0);
    r.strip.OnLButtonUp(current.x + current.width / 2, 10, 0);
    EXPECT_TRUE(r.Pump().empty());
    const TreeTag& holidays = r.strip.m_tags[2];
    r.strip.OnLButtonDown(holidays.x + holidays.width / 2, 10, 0);
    r.strip.OnLButtonUp(holidays.x + holidays.width / 2, 10, 0);
    auto m = r.Pump();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].code, kSmTagGoTo);
    EXPECT_EQ(m[0].p2, reinterpret_cast<intptr_t>(r.path[1]));
}

TEST(TreeTag, FullGlowOpensSiblingMenuOnlyWithSiblings)
{
    TagRig r;
    r.Show(r.path[3], 600);
    // Summer (tag 1) has a sibling, Winter.
    const TreeTag& summer = r.strip.m_tags[1];
    r.strip.OnMouseMove(summer.x + summer.width / 2, 10, 0);
    EXPECT_EQ(r.strip.m_hotTag, 1);
    for (int i = 0; i < 10; ++i) r.strip.StepGlow();
    EXPECT_EQ(r.strip.m_tags[1].glow, 100);
    r.rig.host.PumpPending();
    // The menu source is the parent whose children are offered, here Holidays, not the hovered
    // tag's own node.
    EXPECT_EQ(r.strip.m_menuSource, r.path[1]);
    ASSERT_EQ(r.strip.m_siblingMenu.ItemCount(), 3u);  // Winter, separator, Summer
    // Commands are child positions plus one: Summer is child 0 and gives 1, Winter is child 1 and
    // gives 2.
    EXPECT_EQ(r.strip.m_siblingMenu.Item(0).command, 2);
    EXPECT_EQ(r.strip.m_siblingMenu.Item(2).command, 1);
    r.Pump();
    SpriteMessage choice;
    choice.code = kSmMenuCommand;
    choice.p1 = 2;
    r.strip.OnMessage(choice);
    auto m = r.Pump();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].p2, reinterpret_cast<intptr_t>(r.winter));

    // Holidays is its parent's only child: no menu.
    r.strip.m_menuSource = nullptr;
    // The source left by the Summer menu was cleared first; otherwise the null check could not
    // show that this call opened nothing.
    r.strip.OpenSiblingMenu(2, r.path[1]);
    EXPECT_EQ(r.strip.m_menuSource, nullptr);
}
