// The column of collapsible pages: creation, opening by priority on a
// resize, closing lower priorities to make room, targets that cannot fit,
// title clicks, pointer states, the title bars' shading and release.
#include <gtest/gtest.h>

#include <vector>

#include "SpriteTestKit.h"
#include "ui/VerticalFrames.h"

namespace {

struct FrameSetup {
    int32_t priority;
    int32_t height;
};

struct FramesRig {
    FramesRig(int32_t height, std::vector<FrameSetup> setups)
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 640, 480);
        auto c = std::make_unique<CSVerticalFrames>();
        column = c.get();
        EXPECT_EQ(column->Create(rig.window.get(), parent, 4, 0, 0, 200, height, 1), 1);
        parent->AddChild(column);
        column->SetRect(0, 0, 200, height);
        rig.owned.push_back(std::move(c));
        for (const FrameSetup& s : setups) {
            pages.push_back(std::make_unique<CSTabPage>(u"Tools"));
            EXPECT_EQ(column->AddFrame(pages.back().get(), s.priority, s.height),
                      static_cast<int32_t>(pages.size()) - 1);
        }
    }
    ~FramesRig() { SetProgramFolder(u""); }
    std::vector<int> OpenStates() const
    {
        std::vector<int> open;
        for (const VerticalFrameEntry& e : column->m_entries) open.push_back(e.open);
        return open;
    }
    void ClickTitle(int32_t index)
    {
        const int32_t y = column->m_entries[static_cast<size_t>(index)].titleY + 10;
        rig.Script(platform::EventType::MouseMove, 100, y);
        rig.Script(platform::EventType::LButtonDown, 100, y, 1);
        rig.Script(platform::EventType::LButtonUp, 100, y, 0);
    }

    std::vector<std::unique_ptr<CSTabPage>> pages;  // outlive the column's list
    WindowRig rig;
    CProbeSprite* parent = nullptr;
    CSVerticalFrames* column = nullptr;
};

}  // namespace

TEST(VerticalFrames, PagesAreAddedClosedOnceEach)
{
    FramesRig r(100, {{1, 100}, {5, 150}});
    EXPECT_EQ(r.column->AddFrame(r.pages[1].get(), 9, 10), 1);
    ASSERT_EQ(r.column->m_entries.size(), 2u);
    EXPECT_EQ(r.column->FindFrame(r.pages[1].get()), 1);
    EXPECT_EQ(r.pages[0]->m_id, 1);
    EXPECT_EQ(r.pages[1]->m_id, 2);
    EXPECT_EQ(r.pages[1]->m_parent, r.column);
    EXPECT_EQ(r.OpenStates(), (std::vector<int>{0, 0}));
    EXPECT_FALSE(r.pages[0]->m_visible);
    EXPECT_EQ(r.column->m_entries[1].titleY, 28);
    // A caption that cannot be built is refused.
    CSTabPage bad(u"icon:[missing.png]x");
    EXPECT_EQ(r.column->AddFrame(&bad, 1, 10), -1);
    EXPECT_EQ(r.column->m_entries.size(), 2u);
}

TEST(VerticalFrames, ResizeOpensWhatFitsHighestPriorityFirst)
{
    FramesRig r(100, {{1, 100}, {5, 150}, {3, 120}});
    EXPECT_EQ(r.OpenStates(), (std::vector<int>{0, 0, 0}));
    // Room: 376 - 3 x 20 - 16 = 300: the 150 page, then the 120, not the 100.
    r.column->SetRect(0, 0, 200, 376);
    EXPECT_EQ(r.OpenStates(), (std::vector<int>{0, 1, 1}));
    const auto& e = r.column->m_entries;
    EXPECT_EQ(e[0].titleY, 8);
    EXPECT_EQ(e[1].titleY, 28);
    EXPECT_EQ(e[2].titleY, 198);
    EXPECT_EQ(r.pages[1]->m_left, 8);
    EXPECT_EQ(r.pages[1]->m_top, 48);
    EXPECT_EQ(r.pages[1]->Width(), 184);
    EXPECT_EQ(r.pages[1]->Height(), 150);
    EXPECT_EQ(r.pages[2]->m_top, 218);
    EXPECT_TRUE(r.pages[2]->m_visible);
    EXPECT_FALSE(r.pages[0]->m_visible);
    // Shrinking closes the lowest priority until the rest fits.
    r.column->SetRect(0, 0, 200, 300);
    EXPECT_EQ(r.OpenStates(), (std::vector<int>{0, 1, 0}));
}

TEST(VerticalFrames, OpeningATitleClosesLowerPrioritiesToMakeRoom)
{
    FramesRig r(100, {{1, 100}, {5, 150}, {3, 120}});
    r.column->SetRect(0, 0, 200, 376);
    ASSERT_EQ(r.OpenStates(), (std::vector<int>{0, 1, 1}));
    r.ClickTitle(0);
    EXPECT_EQ(r.OpenStates(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(r.pages[0]->m_top, 28);
    EXPECT_EQ(r.column->m_entries[1].titleY, 128);
    EXPECT_EQ(r.column->m_entries[2].titleY, 298);
    EXPECT_FALSE(r.pages[2]->m_visible);
    // Clicking an open title only closes it: the room is not refilled.
    r.ClickTitle(1);
    EXPECT_EQ(r.OpenStates(), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(r.column->m_pressedTitle, -1);
}

TEST(VerticalFrames, PageThatCannotFitChangesNothing)
{
    const struct {
        const char* name;
        std::vector<FrameSetup> setups;
        int32_t target;
        std::vector<int> before;
    } cases[] = {
        // 300 of room; the 200 page may not be closed, 150 more do not fit.
        {"kept open by priority 1000", {{1000, 200}, {1, 150}}, 1, {1, 0}},
        // Closing both others leaves 300, not more than the 300 wanted.
        {"too tall even alone", {{2, 200}, {1, 50}, {9, 300}}, 2, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        const int32_t height = 300 + 20 * static_cast<int32_t>(c.setups.size()) + 16;
        FramesRig r(height, c.setups);
        // Start from the wanted state whatever the first layout chose.
        for (size_t i = 0; i < c.before.size(); ++i) r.column->m_entries[i].open = static_cast<uint8_t>(c.before[i]);
        r.column->Layout(kFramesPositionOnly);
        std::vector<int32_t> titles;
        for (const auto& e : r.column->m_entries) titles.push_back(e.titleY);
        r.column->Layout(c.target);
        EXPECT_EQ(r.OpenStates(), c.before) << c.name;
        for (size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(r.column->m_entries[i].titleY, titles[i]) << c.name;
        EXPECT_TRUE(r.pages[0]->m_visible) << c.name;
    }
}

TEST(VerticalFrames, PointerStatesAndTitleBars)
{
    FramesRig r(100, {{1, 100}, {5, 150}, {3, 120}});
    r.column->SetRect(0, 0, 200, 376);
    ASSERT_EQ(r.OpenStates(), (std::vector<int>{0, 1, 1}));
    // Entry 1's title spans y 28..47, its page y 48..197.
    r.rig.Script(platform::EventType::MouseMove, 100, 35);
    EXPECT_EQ(r.column->m_hotTitle, 1);
    EXPECT_EQ(r.rig.host.CurrentCursor(), static_cast<int32_t>(platform::CursorKind::Hand));
    EXPECT_EQ(r.rig.window->CaptureList().size(), 1u);
    r.rig.window->RenderFrame(1);
    const ImageBGRA8& s = r.column->m_surface;
    const Pixel8 top = s.Row(28)[100];
    EXPECT_EQ(top.r, 64);
    EXPECT_EQ(top.a, 230);  // hot
    EXPECT_EQ(s.Row(28 + 10)[20].r, 64 * 10 / 18);
    EXPECT_EQ(s.Row(8)[100].a, 200);
    EXPECT_EQ(s.Row(8)[200 - 10].a, 200);  // bars end before column width - 9
    EXPECT_NE(s.Row(8)[200 - 9].a, 200);
    r.rig.Script(platform::EventType::LButtonDown, 100, 35, 1);
    EXPECT_EQ(r.column->m_pressedTitle, 1);
    r.rig.window->RenderFrame(2);
    EXPECT_EQ(s.Row(28)[100].a, 255);  // pressed
    // Off the title before release: the press is forgotten.
    r.rig.Script(platform::EventType::MouseMove, 4, 35);
    EXPECT_EQ(r.column->m_hotTitle, kFramesNoTitle);
    EXPECT_EQ(r.column->m_pressedTitle, -1);
    r.rig.Script(platform::EventType::LButtonUp, 4, 35, 0);
    EXPECT_EQ(r.OpenStates(), (std::vector<int>{0, 1, 1}));
    // Over a page: the page has the pointer, the column lets go.
    r.rig.Script(platform::EventType::MouseMove, 100, 100);
    EXPECT_EQ(r.column->m_hotTitle, kFramesNoTitle);
    EXPECT_TRUE(r.rig.window->CaptureList().empty());
    // Leaving the column while it holds the capture.
    r.rig.Script(platform::EventType::MouseMove, 100, 10);
    r.rig.Script(platform::EventType::MouseMove, 400, 10);
    EXPECT_EQ(r.column->m_hotTitle, -1);
    EXPECT_TRUE(r.rig.window->CaptureList().empty());
}

TEST(VerticalFrames, ReleaseForgetsThePagesSoLaterLayoutAndDrawingLeaveThemAlone)
{
    // A page that the column deletes on release notes whether the column
    // still lists it as it goes.
    class CDyingPage : public CSTabPage {
    public:
        CDyingPage(CSVerticalFrames*& column, int32_t& listed) : CSTabPage(u"Tools"), m_column(column), m_listed(listed)
        {
        }
        ~CDyingPage() override { m_listed = m_column->FindFrame(this); }
        CSVerticalFrames*& m_column;
        int32_t& m_listed;
    };
    FramesRig r(400, {});
    int32_t listed[3] = {-2, -2, -2};
    for (int32_t i = 0; i < 3; ++i) {
        auto* page = new CDyingPage(r.column, listed[i]);
        ASSERT_EQ(r.column->AddFrame(page, i, 80), i);
        page->m_autoDelete = 1;
    }
    ASSERT_TRUE(r.column->m_entries[0].open);
    r.rig.Script(platform::EventType::MouseMove, 100, 10);
    ASSERT_EQ(r.column->m_hotTitle, 0);
    r.rig.window->RenderFrame(1);

    r.column->Release(0);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(listed[i], -1) << i;
    EXPECT_TRUE(r.column->m_entries.empty());
    EXPECT_EQ(r.column->m_hotTitle, -1);
    EXPECT_EQ(r.column->m_pressedTitle, -1);
    // Each of these would reach a deleted page through a kept entry.
    r.column->SetRect(0, 0, 200, 300);
    r.column->Layout(kFramesRelayout);
    r.column->Layout(0);
    r.column->MarkDirty();
    r.rig.window->RenderFrame(2);
    r.rig.Script(platform::EventType::MouseMove, 100, 10);
    r.rig.Script(platform::EventType::LButtonDown, 100, 10, 1);
    r.rig.Script(platform::EventType::LButtonUp, 100, 10, 0);
    EXPECT_TRUE(r.column->m_entries.empty());
}
