/*
 * Checks how a toolbar turns its list of items into buttons, lays them out and forwards their
 * clicks to its parent. Items are added before Create, which builds the buttons from an icon
 * strip, and SetRect then places them along the bar.
 */
#include <gtest/gtest.h>

#include "SpriteTestKit.h"
#include "ui/IconToolbar.h"
#include "ui/SButton.h"

namespace {

struct ToolRig {
    ToolRig()
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 400, 300);
    }
    ~ToolRig()
    {
        // Runs before any member is destroyed, so the window and the parent still exist while the
        // bar is released.
        bar.Release(0);
        SetProgramFolder(u"");
    }
    WindowRig rig;
    CProbeSprite* parent = nullptr;
    CSToolBar bar;
};

}  // namespace

TEST(IconToolbar, ButtonsFromCellsPlacedWithGapsAndClicksCarryBothIds)
{
    ToolRig r;
    r.bar.AddToolItem(u"in", 0, 0);
    r.bar.AddToolItem(u"out", 1, 0);
    r.bar.AddToolItem(u"real", 3, 1);
    r.bar.AddToolItem(u"fit", 4, 0);
    // Four cells of 30 plus the 10 px gap asked for by the third item; that item therefore starts
    // at 2 * 30 + 10 = 70.
    EXPECT_EQ(r.bar.GetWidth(), 130);
    ASSERT_EQ(r.bar.Create(r.parent, 0, 0, 100, 100), 1);
    r.parent->AddChild(&r.bar);
    r.bar.SetRect(4, 4, r.bar.GetWidth(), 30);
    EXPECT_EQ(r.bar.m_extent, 130);
    CSButton* real = r.bar.m_items[2].button;
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->m_id, 4);
    EXPECT_EQ(real->m_left, 70);
    EXPECT_EQ(real->Width(), 30);
    EXPECT_EQ(std::u16string_view(real->TipText()), u"real");
    EXPECT_TRUE(real->Icon().HasPixels());

    real->Click();
    // The click goes from the button to the bar and from there to the parent, so the sender seen
    // there is the bar. The low 16 bits of p1 hold the button's id, 4.
    r.rig.host.PumpPending();
    r.rig.host.PumpPending();
    ASSERT_FALSE(r.parent->messages.empty());
    const SpriteMessage& m = r.parent->messages.back();
    EXPECT_EQ(m.code, kSmButtonClicked);
    EXPECT_EQ(m.p1, 0x10004);
    EXPECT_EQ(m.sender, &r.bar);
}

TEST(IconToolbar, ThirtyThirdItemIsIgnoredAndVerticalLayout)
{
    ToolRig r;
    for (int i = 0; i < 33; ++i) EXPECT_EQ(r.bar.AddToolItem(u"", i % 4, 0), i < 32 ? 1 : 0);
    EXPECT_EQ(r.bar.m_items.size(), 32u);
    CSToolBar vertical;
    vertical.AddToolItem(u"", 0, 0);
    vertical.AddToolItem(u"", 1, 1);
    ASSERT_EQ(vertical.Create(r.parent, 0, 0, 24, 200), 1);
    vertical.SetRect(0, 0, 24, 200);
    // Cells are 24 px here: 24 + 10 for the gap is 34, and 34 + 24 ends at 58.
    EXPECT_EQ(vertical.m_items[1].button->m_top, 34);
    EXPECT_EQ(vertical.m_extent, 58);
    vertical.Release(0);
}

TEST(IconToolbar, CreateFailsWithoutTheStrip)
{
    ToolRig r;
    const std::u16string folder = GetUIResources().programFolder;
    GetUIResources().programFolder = u"/nonexistent/";
    r.bar.AddToolItem(u"", 0, 0);
    EXPECT_EQ(r.bar.Create(r.parent, 0, 0, 100, 100), 0);
    // Put back before the rig is torn down.
    GetUIResources().programFolder = folder;
}
