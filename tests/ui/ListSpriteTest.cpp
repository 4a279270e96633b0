#include <gtest/gtest.h>

#include "SpriteTestKit.h"
#include "platform/WindowEvents.h"
#include "ui/ListSprite.h"
#include "ui/STip.h"

namespace {

struct ListRig {
    explicit ListRig(int32_t width = 210, int32_t height = 300)
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 600, 600);
        list = std::make_unique<CListSprite>();
        list->m_inputFlags = kSpriteTakesInput;
        list->Create(rig.window.get(), parent, 3, 0, 0, width, height, 1);
        parent->AddChild(list.get());
    }
    ~ListRig()
    {
        if (list) list->Release(1);
        SetProgramFolder(u"");
    }
    void Fill(int n, int32_t w = 0)
    {
        for (int i = 0; i < n; ++i) {
            ImageBGRA8 img{};
            if (w) {
                CreateImageBGRA8(img, w, w / 2);
                std::fill(img.Pixels(), img.Pixels() + img.pixelCount, Pixel8{0, 0, 200, 255});
            }
            list->AddItem(std::u16string(1, static_cast<char16_t>(u'a' + i)), w ? &img : nullptr);
            FreeImageBuffer(img);
        }
        list->Layout(true);
    }
    std::vector<int> Selected() const
    {
        std::vector<int> out;
        for (int i = 0; i < list->ItemCount(); ++i)
            if (list->m_items[static_cast<size_t>(i)]->selected) out.push_back(i);
        return out;
    }
    std::vector<SpriteMessage> Pump()
    {
        rig.host.PumpPending();
        auto out = parent->messages;
        parent->messages.clear();
        return out;
    }
    // Centre of item i's cell in sprite coordinates.
    SpritePoint Centre(int i) const
    {
        const CListItem* it = list->m_items[static_cast<size_t>(i)];
        return {it->shownX + it->cellWidth / 2, it->shownY - list->m_scrollY + it->cellHeight / 2};
    }
    // A key through the window to the focused sprite; tests press keys faster
    // than the repeat filter lets them through.
    void Key(uint32_t vk, platform::EventType type = platform::EventType::KeyDown)
    {
        ResetKeyRepeatFilter();
        rig.Key(vk, type);
    }
    void Focus(CMessageSprite* sprite)
    {
        rig.window->SetFocusSprite(sprite, 0);
        rig.host.PumpPending();
        parent->messages.clear();
    }
    WindowRig rig;
    CProbeSprite* parent = nullptr;
    std::unique_ptr<CListSprite> list;
};

}  // namespace

TEST(ListSprite, ColumnsByWidthAndMode)
{
    struct Case {
        int32_t width, mode, columns, cellW, cellH;
    } cases[] = {
        {210, kListThumbs, 2, 110, 130}, {209, kListThumbs, 1, 110, 130},
        {500, kListTiles, 2, 240, 60},   {500, kListLarge, 2, 210, 230},
        {300, kListDetails, 1, 298, 20},
    };
    for (const Case& c : cases) {
        ListRig r(c.width);
        r.Fill(5);
        r.list->SetViewMode(c.mode);
        EXPECT_EQ(r.list->m_columns, c.columns) << c.width << " " << c.mode;
        EXPECT_EQ(r.list->m_cellWidth, c.cellW);
        EXPECT_EQ(r.list->m_cellHeight, c.cellH);
        const CListItem* fourth = r.list->m_items[3];
        EXPECT_EQ(fourth->layoutX, (3 % c.columns) * c.cellW);
        EXPECT_EQ(fourth->layoutY, (3 / c.columns) * c.cellH);
    }
}

TEST(ListSprite, SelectItemModes)
{
    ListRig r;
    r.Fill(8);
    r.Pump();
    r.list->SelectItem(2, 0);
    r.list->SelectItem(5, 1);  // extends from the selected item above
    EXPECT_EQ(r.Selected(), (std::vector<int>{2, 3, 4, 5}));
    r.list->SelectItem(0, 1);  // none above: down to the first selected below
    EXPECT_EQ(r.Selected(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    r.list->SelectItem(3, 2);  // toggles
    EXPECT_EQ(r.Selected(), (std::vector<int>{0, 1, 2, 4, 5}));
    r.Pump();
    r.list->SelectItem(4, 0);  // already selected: nothing, no message
    EXPECT_TRUE(r.Pump().empty());
    r.list->SelectItem(7, 3);
    EXPECT_EQ(r.Selected(), (std::vector<int>{7}));
    r.list->SelectItem(1, 9);
    EXPECT_EQ(r.Selected(), (std::vector<int>{7}));
    auto m = r.Pump();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].code, kSmListSelection);
    EXPECT_EQ(m[0].p1, 7);
    EXPECT_EQ(m[0].p2, reinterpret_cast<intptr_t>(r.list->GetItem(7)));
    EXPECT_EQ(r.list->GetNextSelectedItem(nullptr), r.list->GetItem(7));
    EXPECT_EQ(r.list->GetNextSelectedItem(r.list->GetItem(7)), nullptr);
}

TEST(ListSprite, PressReleaseAndRubberBand)
{
    ListRig r;
    r.Fill(6);
    r.Pump();
    const SpritePoint p0 = r.Centre(0), p1 = r.Centre(1), p3 = r.Centre(3);
    r.list->OnLButtonDown(p0.x, p0.y, 0);
    r.list->OnLButtonDown(p3.x, p3.y, platform::MK_SHIFT);
    EXPECT_EQ(r.Selected(), (std::vector<int>{0, 1, 2, 3}));
    r.list->OnLButtonDown(p1.x, p1.y, platform::MK_CONTROL);
    EXPECT_EQ(r.Selected(), (std::vector<int>{0, 2, 3}));
    // A press on a selected item keeps the selection; releasing elsewhere leaves it.
    r.list->OnLButtonDown(p3.x, p3.y, 0);
    r.list->OnLButtonUp(p0.x, p0.y, 0);
    EXPECT_EQ(r.Selected(), (std::vector<int>{0, 2, 3}));
    r.list->OnLButtonDown(p3.x, p3.y, 0);
    r.list->OnLButtonUp(p3.x, p3.y, 0);
    EXPECT_EQ(r.Selected(), (std::vector<int>{3}));
    r.Pump();

    // Empty space (the gap at the right of two 110 px columns) clears and starts a band.
    r.list->OnLButtonDown(60, 2, 0);
    EXPECT_TRUE(r.Selected().empty());
    auto m = r.Pump();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().p1, -1);
    EXPECT_EQ(m.back().p2, 0);
    EXPECT_EQ(r.list->m_bandActive, 1);
    r.list->OnMouseMove(200, 20, 0);  // covers no centre
    EXPECT_TRUE(r.Selected().empty());
    r.list->OnMouseMove(170, 200, 0);  // covers the centres of items 1 and 3
    EXPECT_EQ(r.Selected(), (std::vector<int>{1, 3}));
    r.list->OnLButtonUp(170, 200, 0);
    EXPECT_EQ(r.list->m_bandActive, 0);
}

TEST(ListSprite, KeysMoveTheHotItemAndScrollItIntoView)
{
    ListRig r(210, 200);
    r.Fill(9);  // two columns, five rows of 130
    r.Focus(r.list.get());
    r.Key(platform::VK_DOWN);
    EXPECT_EQ(r.list->m_hotItem, 0);
    r.Key(platform::VK_DOWN);
    EXPECT_EQ(r.list->m_hotItem, 2);
    EXPECT_EQ(r.list->m_scrollY, 260 - 200);
    r.Key(platform::VK_END);
    EXPECT_EQ(r.list->m_hotItem, 8);
    EXPECT_EQ(r.list->m_scrollY, 650 - 200);
    r.Key(platform::VK_RIGHT);
    EXPECT_EQ(r.list->m_hotItem, 8);
    r.Key(platform::VK_HOME);
    EXPECT_EQ(r.list->m_scrollY, 0);

    r.Key(platform::VK_RETURN);
    auto m = r.Pump();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].code, kSmListActivated);
    r.Key(platform::VK_END);
    r.Key(platform::VK_SHIFT);
    r.Key(platform::VK_RETURN);  // extends, no activation
    EXPECT_EQ(r.Selected().size(), 9u);
    m = r.Pump();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].code, kSmListSelection);
    r.Key(platform::VK_SHIFT, platform::EventType::KeyUp);
    r.Key(platform::VK_CONTROL);
    r.Key(platform::VK_SPACE);  // toggles
    EXPECT_EQ(r.Selected().size(), 8u);
}

// Shift and Ctrl are the window's, not what the list saw: changes made while
// another sprite or a popup had the focus count once the list has it back.
TEST(ListSprite, ModifiersChangedWhileAnotherSpriteHadTheFocus)
{
    ListRig r(210, 200);
    r.Fill(9);
    CProbeSprite* other = r.rig.Probe(0, 620, 100, 640);
    other->canFocus = 1;
    r.Focus(other);
    r.Key(platform::VK_SHIFT);  // pressed over the other sprite
    r.Focus(r.list.get());
    r.Key(platform::VK_HOME);
    r.Key(platform::VK_RETURN);  // extends from nothing: no activation
    auto m = r.Pump();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].code, kSmListSelection);
    r.Key(platform::VK_SHIFT, platform::EventType::KeyUp);

    // Ctrl pressed over the list and released while a popup had the focus.
    r.Key(platform::VK_CONTROL);
    auto* popup = r.rig.Probe<CProbePopup>(300, 300, 400, 400, nullptr, 160);
    r.rig.window->ShowPopup(popup);
    r.Key(platform::VK_CONTROL, platform::EventType::KeyUp);
    r.rig.window->ClosePopup(popup);
    r.Focus(r.list.get());
    r.Key(platform::VK_END);
    r.Key(platform::VK_SPACE);  // a plain selection, not a toggle
    EXPECT_EQ(r.Selected(), (std::vector<int>{8}));
}

TEST(ListSprite, ThumbnailsOnlyForCellsOnScreen)
{
    ListRig r(210, 200);
    r.Fill(10, 300);
    r.list->Draw(1);
    int scaled = 0;
    for (CListItem* it : r.list->m_items) scaled += it->scaledImage.HasPixels() ? 1 : 0;
    EXPECT_EQ(scaled, 4);  // rows 0 and 1 reach into a 200 px list
    const ImageBGRA8& t = r.list->m_items[0]->scaledImage;
    EXPECT_EQ(t.width, 100);  // square crop of the 300 x 150 picture
    EXPECT_EQ(t.height, 100);
    r.list->OnMouseWheel(0, 0, -1000);
    r.list->Draw(2);
    EXPECT_FALSE(r.list->m_items[0]->scaledImage.HasPixels());
    EXPECT_FALSE(r.list->m_items[0]->captionImage.HasPixels());
    EXPECT_TRUE(r.list->m_items[9]->scaledImage.HasPixels());
    // Large mode keeps the whole picture.
    EXPECT_EQ(r.list->m_items[9]->GetScaledImage(200, false)->height, 100);
}

TEST(ListSprite, CutCaptionShowsTheTip)
{
    ListRig r;
    r.list->AddItem(u"short", nullptr);
    r.list->AddItem(u"a very long caption that cannot fit in a cell", nullptr);
    r.list->Layout(true);
    r.list->Draw(1);
    EXPECT_EQ(r.list->m_items[0]->captionCut, 0);
    EXPECT_EQ(r.list->m_items[1]->captionCut, 1);
    CSTip* tip = r.rig.window->Tooltip();
    ASSERT_NE(tip, nullptr);
    const SpritePoint p0 = r.Centre(0), p1 = r.Centre(1);
    r.list->OnMouseMove(p0.x, p0.y, 0);
    ASSERT_EQ(r.list->m_hovered, 1);
    EXPECT_FALSE(tip->m_visible.load());
    r.list->OnMouseMove(p1.x, p1.y, 0);
    EXPECT_TRUE(tip->m_visible.load());
    r.list->OnMouseMove(p0.x, p0.y, 0);
    EXPECT_FALSE(tip->m_visible.load());
}
