// The tab frame and its pages: tab extents and hit testing, "icon:[file]"
// captions, activation veto, selection with and without the page-switch
// animation (its frames, its messages, its bounded wait), arrow keys, scroll
// buttons, page removal, the vertical frame's layout and the cube frame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SpriteTestKit.h"
#include "support/RunPython.h"
#include "platform/Clock.h"
#include "platform/SdlWindow.h"
#include "ui/STabFrame.h"
#include "ui/SpriteRegistry.h"
#include "ui/TabSwitchAnimation.h"

namespace {

// A page in one colour that counts its activations; it can refuse them.
class CTestPage : public CSTabPage {
public:
    CTestPage(std::u16string_view caption, Pixel8 colour) : CSTabPage(caption), m_colour(colour) {}
    int32_t OnActivate() override
    {
        ++activations;
        return accept;
    }
    void OnDeactivate() override { ++deactivations; }
    int32_t OnMessage(const SpriteMessage& m) override
    {
        messages.push_back(m.code);
        senders.push_back(m.sender);
        return CSTabPage::OnMessage(m);
    }
    int32_t Draw(uint32_t) override
    {
        if (!m_dirty || !m_surface.HasPixels()) return 0;
        std::fill(m_surface.Pixels(), m_surface.Pixels() + m_surface.pixelCount, m_colour);
        Invalidate(0, 0, 0, 0, 1);
        return 1;
    }
    // A tab image of a given width, as if its caption were that wide.
    void SetTabWidth(int32_t width)
    {
        FreeImageBuffer(m_tabImage);
        ASSERT_EQ(CreateImageBGRA8(m_tabImage, width, 16), 1);
        std::fill(m_tabImage.Pixels(), m_tabImage.Pixels() + m_tabImage.pixelCount, Pixel8{235, 235, 235, 255});
    }

    Pixel8 m_colour;
    int32_t accept = 1;
    int activations = 0;
    int deactivations = 0;
    std::vector<int32_t> messages;
    std::vector<CMessageSprite*> senders;
};

// Records each cube frame: its progress and the colour of each face's snapshot.
class CRecordingFrame : public CSTabFrame {
public:
    struct Drawn {
        int32_t progress;
        Pixel8 first;
        Pixel8 second;
    };
    void DrawSwitchFrame(const ImageBGRA8& first, const ImageBGRA8& second, int32_t l, int32_t t,
                         int32_t r, int32_t b) override
    {
        frames.push_back({m_switchProgress, first.Row(first.height / 2)[first.width / 2],
                          second.Row(second.height / 2)[second.width / 2]});
        CSTabFrame::DrawSwitchFrame(first, second, l, t, r, b);
    }
    int32_t SelectPage(CSTabPage* page, int32_t force) override
    {
        ++selects;
        return CSTabFrame::SelectPage(page, force);
    }
    int32_t OnMessage(const SpriteMessage& m) override
    {
        if (m.code == kSmRefresh) refreshSenders.push_back(m.sender);
        return CSTabFrame::OnMessage(m);
    }
    std::vector<Drawn> frames;
    int selects = 0;
    std::vector<CMessageSprite*> refreshSenders;
};

constexpr Pixel8 kRed{0, 0, 200, 255};
constexpr Pixel8 kBlue{200, 0, 0, 255};
constexpr Pixel8 kGreen{0, 200, 0, 255};

bool Same(Pixel8 a, Pixel8 b) { return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a; }

struct TabRig {
    explicit TabRig(int32_t width = 400, int32_t height = 300, bool vertical = false)
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        SetTabAnimationEnabled(true);
        parent = rig.Probe(0, 0, 640, 480);
        auto f = vertical ? std::unique_ptr<CSTabFrame>(new CSVerticalTabFrame) : std::make_unique<CRecordingFrame>();
        frame = f.get();
        EXPECT_EQ(frame->Create(parent, rig.window.get(), 7, 0, 0, width, height, 1), 1);
        parent->AddChild(frame);
        frame->SetRect(0, 0, width, height);
        rig.owned.push_back(std::move(f));
        // The render thread's part, played by this thread on the fake clock.
        SetTabSwitchWaitStep([this](CRenderWindow& w, uint32_t ms) {
            ++waitSteps;
            rig.host.AdvanceTime(ms);
            if (renderDuringWait) w.RenderFrame(platform::TickCount());
        });
    }
    ~TabRig()
    {
        SetTabSwitchWaitStep(nullptr);
        SetTabAnimationEnabled(true);
        for (CTestPage* p : pages) delete p;  // removed pages are the caller's to delete
        SetProgramFolder(u"");
    }
    CTestPage* Page(std::u16string_view caption, Pixel8 colour = kRed)
    {
        auto* page = new CTestPage(caption, colour);
        pages.push_back(page);
        return page;
    }
    CTestPage* Add(std::u16string_view caption, Pixel8 colour = kRed)
    {
        CTestPage* page = Page(caption, colour);
        EXPECT_GE(frame->AddPage(page), 0);
        return page;
    }
    // Sprite messages posted so far, delivered.
    std::vector<SpriteMessage> Pump()
    {
        rig.host.PumpPending();
        auto m = parent->messages;
        parent->messages.clear();
        return m;
    }
    // One frame of the render thread, 50 ms after the last.
    void Frame()
    {
        rig.host.AdvanceTime(kFramePeriodMs);
        rig.window->RenderFrame(platform::TickCount());
    }
    CRecordingFrame* Recording() { return static_cast<CRecordingFrame*>(frame); }

    WindowRig rig;
    CProbeSprite* parent = nullptr;
    CSTabFrame* frame = nullptr;
    std::vector<CTestPage*> pages;
    int waitSteps = 0;
    bool renderDuringWait = true;
};

}  // namespace

TEST(TabFrame, ExtentsFollowTabImagesAndHitTestingClipsToTheStrip)
{
    TabRig r;
    int32_t l = 5, rt = 5;
    r.frame->GetTabExtent(0, l, rt);
    EXPECT_EQ(l, 5);  // no pages: nothing written
    const int32_t widths[] = {40, 60, 50};
    for (int32_t w : widths) r.Add(u"x")->SetTabWidth(w);
    const struct {
        int32_t index, left, right;
    } cases[] = {{0, 0, 60}, {1, 60, 140}, {2, 140, 210}, {-1, -1, -1}, {3, -1, -1}};
    for (const auto& c : cases) {
        r.frame->GetTabExtent(c.index, l, rt);
        EXPECT_EQ(l, c.left) << c.index;
        EXPECT_EQ(rt, c.right) << c.index;
    }
    // Strip from x 8, y 0..32, both ends exclusive.
    EXPECT_EQ(r.frame->HitTab(8 + 30, 16), 0);
    EXPECT_EQ(r.frame->HitTab(8 + 100, 16), 1);
    EXPECT_EQ(r.frame->HitTab(8 + 60, 16), -1);
    EXPECT_EQ(r.frame->HitTab(8 + 30, 0), -1);
    EXPECT_EQ(r.frame->HitTab(8 + 30, 32), -1);
    EXPECT_EQ(r.frame->HitTab(8 + 250, 16), -1);
    r.frame->m_switchingEnabled = 0;
    EXPECT_EQ(r.frame->HitTab(8 + 30, 16), -1);
}

TEST(TabFrame, IconCaptionsPutTheIconBeforeTheText)
{
    TabRig r;
    ImageBGRA8 icon{};
    ASSERT_EQ(LoadSkinImage(icon, GetSkinPath(u"add.png")), 1);
    CTestPage* page = r.Add(u"icon:[add.png]Edit");
    CTestPage* plain = r.Add(u"Edit");
    const ImageBGRA8& tab = page->TabImage();
    const ImageBGRA8& text = plain->TabImage();
    ASSERT_TRUE(tab.HasPixels() && text.HasPixels());
    EXPECT_EQ(tab.width, icon.width + 5 + text.width);
    EXPECT_EQ(tab.height, std::max(icon.height, text.height));
    // Icon columns carry the icon, the gap is transparent, the text is light
    // grey with the text's coverage as alpha.
    for (int32_t y = 0; y < icon.height; ++y) {
        for (int32_t x = 0; x < icon.width; ++x) ASSERT_TRUE(Same(tab.Row(y)[x], icon.Row(y)[x])) << x << "," << y;
        for (int32_t x = icon.width; x < icon.width + 5; ++x) ASSERT_EQ(tab.Row(y)[x].a, 0);
    }
    int32_t covered = 0;
    for (int32_t y = 0; y < text.height; ++y) {
        for (int32_t x = 0; x < text.width; ++x) {
            const Pixel8 a = tab.Row(y)[icon.width + 5 + x];
            const Pixel8 b = text.Row(y)[x];
            ASSERT_TRUE(Same(a, b));
            if (b.a) {
                ++covered;
                EXPECT_EQ(b.r, 235);
            }
        }
    }
    EXPECT_GT(covered, 10);
    FreeImageBuffer(icon);
    // An icon only in the basic folder is found there.
    EXPECT_GE(r.frame->AddPage(r.Page(u"icon:[defwndicon.png]Doc")), 0);
}

TEST(TabFrame, CaptionsThatCannotBeBuiltAreNotAdded)
{
    TabRig r;
    const char16_t* bad[] = {
        u"icon:[add.png",                         // no closing bracket
        u"icon:[missing.png]x",                   // in neither folder
        u"icon:[../skin/add.png]x",               // not a plain file name
        u"icon:[aaaaaaaaaaaaaaaaaaaaa.png]Long",  // cut to 29 + ".." before the "]"
    };
    for (const char16_t* caption : bad) {
        CTestPage* page = r.Page(caption);
        EXPECT_EQ(r.frame->AddPage(page), -1) << platform::ToUtf8(caption);
        EXPECT_EQ(r.frame->FindPage(page), -1);
    }
    EXPECT_EQ(r.frame->PageCount(), 0);
    EXPECT_EQ(std::u16string(r.Page(std::u16string(31, u'a'))->Caption()), std::u16string(29, u'a') + u"..");
    EXPECT_EQ(std::u16string(r.Page(std::u16string(30, u'a'))->Caption()), std::u16string(30, u'a'));
}

TEST(TabFrame, FirstPageBecomesCurrentQuietlyAndLaterPagesAreHidden)
{
    TabRig r;
    CTestPage* a = r.Add(u"A");
    CTestPage* b = r.Add(u"B");
    EXPECT_EQ(r.frame->AddPage(b), 1);  // already there
    EXPECT_EQ(r.frame->GetCurrentPage(), a);
    EXPECT_EQ(a->activations, 1);
    EXPECT_EQ(b->activations, 0);
    EXPECT_TRUE(a->m_visible);
    EXPECT_FALSE(b->m_visible);
    EXPECT_EQ(a->m_id, kTabFirstPageId);
    EXPECT_EQ(b->m_id, kTabFirstPageId + 1);
    const SpriteRect area = r.frame->PageArea();
    EXPECT_EQ(area.left, 10);
    EXPECT_EQ(area.top, 34);
    EXPECT_EQ(area.right, 390);
    EXPECT_EQ(area.bottom, 290);
    EXPECT_EQ(a->m_top, 34);
    EXPECT_TRUE(r.Pump().empty());
    EXPECT_EQ(r.waitSteps, 0);
}

TEST(TabFrame, RefusedActivationKeepsTheCurrentPage)
{
    TabRig r;
    CTestPage* a = r.Add(u"A");
    CTestPage* b = r.Add(u"B");
    b->accept = 0;
    EXPECT_EQ(r.frame->SelectPage(b, 0), 0);
    EXPECT_EQ(b->activations, 1);
    EXPECT_EQ(a->deactivations, 0);
    EXPECT_EQ(r.frame->GetCurrentPage(), a);
    EXPECT_TRUE(a->m_visible);
    EXPECT_FALSE(b->m_visible);
    // Disabled switching ignores unforced selections (and tab hits), not forced ones.
    b->accept = 1;
    r.frame->m_switchingEnabled = 0;
    EXPECT_EQ(r.frame->SelectPage(b, 0), 0);
    EXPECT_EQ(b->activations, 1);
    SetTabAnimationEnabled(false);
    EXPECT_EQ(r.frame->SelectPage(b, 1), 1);
    EXPECT_EQ(r.frame->GetCurrentPage(), b);
    // Not a page of this frame.
    CTestPage* stranger = r.Page(u"S");
    EXPECT_EQ(r.frame->SelectPage(stranger, 1), 0);
}

TEST(TabFrame, WithoutAnimationPagesSwitchAtOnceAndNothingIsPosted)
{
    TabRig r;
    r.rig.host.SetTicks(0x90000000u);  // past half the clock's range
    CTestPage* a = r.Add(u"A", kRed);
    CTestPage* b = r.Add(u"B", kBlue);
    r.Frame();
    SetTabAnimationEnabled(false);
    EXPECT_EQ(r.frame->SelectPage(b, 0), 1);
    EXPECT_EQ(a->deactivations, 1);
    EXPECT_FALSE(a->m_visible);
    EXPECT_TRUE(b->m_visible);
    EXPECT_EQ(r.frame->m_current, 1);
    EXPECT_EQ(r.frame->m_previous, 0);
    EXPECT_EQ(r.waitSteps, 0);
    EXPECT_TRUE(r.Recording()->frames.empty());
    EXPECT_FALSE(r.frame->m_oldSnapshot.HasPixels());
    r.Frame();
    r.Frame();
    EXPECT_EQ(r.frame->m_animationState, 0);  // the glide ended with the frame
    EXPECT_TRUE(r.Pump().empty());
    EXPECT_TRUE(a->messages.empty());
    EXPECT_TRUE(b->messages.empty());
    // The new page is what the window shows.
    const SpriteRect area = r.frame->PageArea();
    const uint32_t shown = r.rig.host.PixelAt(area.left + 50, area.top + 50);
    EXPECT_EQ(shown & 0xFFFFFF, 0x0000C8u);
}

TEST(TabFrame, AnimatedSwitchTurnsTheSnapshotsInSixFramesThenTellsParentAndPage)
{
    TabRig r;
    CTestPage* a = r.Add(u"A", kRed);
    CTestPage* b = r.Add(u"B", kBlue);
    r.Frame();
    EXPECT_EQ(r.frame->SelectPage(b, 0), 1);
    const auto& frames = r.Recording()->frames;
    ASSERT_EQ(frames.size(), 6u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].progress, 64 + 32 * static_cast<int32_t>(i));
        // Moving right: the old page is the left face.
        EXPECT_TRUE(Same(frames[i].first, kRed));
        EXPECT_TRUE(Same(frames[i].second, kBlue));
    }
    EXPECT_EQ(r.frame->m_animationState, 0);
    EXPECT_EQ(r.frame->m_switchProgress, 255);
    // The highlight glided during the switch and ends under the new tab.
    int32_t l = 0, rt = 0;
    r.frame->GetTabExtent(1, l, rt);
    EXPECT_EQ(r.frame->m_highlightLeft, l);
    EXPECT_EQ(r.frame->m_highlightRight, rt);
    EXPECT_FALSE(r.frame->m_oldSnapshot.HasPixels());
    EXPECT_FALSE(r.frame->m_newSnapshot.HasPixels());
    EXPECT_FALSE(a->m_visible);
    EXPECT_TRUE(b->m_visible);
    EXPECT_EQ(a->deactivations, 1);
    auto posted = r.Pump();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].code, kSmTabChanged);
    EXPECT_EQ(posted[0].p1, 1);
    EXPECT_EQ(posted[0].p2, reinterpret_cast<intptr_t>(b));
    EXPECT_EQ(posted[0].sender, r.frame);
    // The frame's 20000 to itself reaches the pages; the first full redraw
    // after the switch sends the current page one more, from the frame.
    EXPECT_EQ(r.Recording()->refreshSenders, std::vector<CMessageSprite*>{r.frame});
    const size_t before = b->messages.size();
    EXPECT_GE(before, 1u);
    r.Frame();
    r.rig.host.PumpPending();
    EXPECT_EQ(b->messages.size(), before + 1);
    EXPECT_EQ(b->messages.back(), kSmRefresh);
    EXPECT_EQ(b->senders.back(), r.frame);
    EXPECT_EQ(r.frame->m_relayoutPending, 0);

    // Back to the left: the new page is the left face now.
    r.Recording()->frames.clear();
    EXPECT_EQ(r.frame->SelectPage(a, 0), 1);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_TRUE(Same(frames[0].first, kRed));
    EXPECT_TRUE(Same(frames[0].second, kBlue));
    EXPECT_EQ(r.frame->m_switchDirection, 1);
}

TEST(TabFrame, SwitchWaitIsBoundedWhenNoFrameIsDrawn)
{
    TabRig r;
    r.Add(u"A", kRed);
    CTestPage* b = r.Add(u"B", kBlue);
    r.Frame();
    r.renderDuringWait = false;
    const uint32_t start = platform::TickCount();
    EXPECT_EQ(r.frame->SelectPage(b, 0), 1);
    const uint32_t waited = platform::TickCount() - start;
    EXPECT_GE(waited, kTabSwitchSpanMs + kTabSwitchWaitMarginMs);
    EXPECT_LE(waited, kTabSwitchSpanMs + kTabSwitchWaitMarginMs + kTabSwitchWaitStepMs);
    EXPECT_EQ(r.frame->m_animationState & kTabPageSwitch, 0);
    EXPECT_FALSE(r.frame->m_oldSnapshot.HasPixels());
    EXPECT_FALSE(r.pages[0]->m_visible);
    EXPECT_TRUE(b->m_visible);
}

TEST(TabFrame, FrameTheRenderThreadDoesNotDrawSwitchesWithoutAnimation)
{
    // No frame would ever end the switch: the page shows at once, quietly.
    const struct {
        const char* name;
        int32_t height;
        void (*prepare)(TabRig&);
    } cases[] = {
        {"parent hidden", 300, [](TabRig& r) { r.parent->Show(0); }},
        {"outside the window's sprites", 300,
         [](TabRig& r) {
             std::erase(r.parent->m_children, r.frame);
             r.frame->m_parent = nullptr;
         }},
        {"no page area", 30, [](TabRig&) {}},
    };
    for (const auto& c : cases) {
        TabRig r(400, c.height);
        CTestPage* a = r.Add(u"A");
        CTestPage* b = r.Add(u"B");
        c.prepare(r);
        EXPECT_EQ(r.frame->SelectPage(b, 0), 1) << c.name;
        EXPECT_EQ(r.waitSteps, 0) << c.name;
        EXPECT_TRUE(r.Recording()->frames.empty()) << c.name;
        EXPECT_TRUE(r.Pump().empty()) << c.name;
        EXPECT_EQ(r.frame->GetCurrentPage(), b) << c.name;
        EXPECT_TRUE(b->m_visible) << c.name;
        EXPECT_FALSE(a->m_visible) << c.name;
        EXPECT_EQ(a->deactivations, 1) << c.name;
    }
}

TEST(TabFrame, SelectionWithoutAnimationShowsThePageAtOnce)
{
    TabRig r;  // animation on, frame shown
    CTestPage* a = r.Add(u"A", kRed);
    CTestPage* b = r.Add(u"B", kBlue);
    r.Frame();
    const int selectsBefore = r.Recording()->selects;
    EXPECT_EQ(r.frame->SelectPageWithoutAnimation(b, 0), 1);
    EXPECT_EQ(r.Recording()->selects, selectsBefore + 1);  // through the slot
    EXPECT_EQ(r.waitSteps, 0);
    EXPECT_TRUE(r.Recording()->frames.empty());
    EXPECT_TRUE(r.Pump().empty());
    EXPECT_EQ(a->deactivations, 1);
    EXPECT_FALSE(a->m_visible);
    EXPECT_TRUE(b->m_visible);
    // Later selections animate again.
    EXPECT_EQ(r.frame->SelectPage(a, 0), 1);
    EXPECT_EQ(r.Recording()->frames.size(), 6u);
}

TEST(TabFrame, ArrowKeysStepThroughPagesAndStopAtTheEnds)
{
    TabRig r;
    SetTabAnimationEnabled(false);
    CTestPage* a = r.Add(u"A");
    r.Add(u"B");
    CTestPage* c = r.Add(u"C");
    const struct {
        uint32_t key;
        int32_t expected;
    } steps[] = {{platform::VK_LEFT, 0}, {platform::VK_UP, 0},    {platform::VK_RIGHT, 1},
                 {platform::VK_DOWN, 2}, {platform::VK_RIGHT, 2}, {platform::VK_LEFT, 1}};
    for (const auto& s : steps) {
        r.frame->OnKeyDown(s.key, 1, 0);
        EXPECT_EQ(r.frame->m_current, s.expected) << s.key;
    }
    EXPECT_EQ(a->activations, 1);  // never re-selected at the first tab
    EXPECT_EQ(c->activations, 1);
}

TEST(TabFrame, ScrollButtonsAppearWithThreeOverflowingTabs)
{
    TabRig r(300, 200);  // strip 8..250: 242 wide
    SetTabAnimationEnabled(false);
    r.Add(u"A")->SetTabWidth(130);
    r.Add(u"B")->SetTabWidth(130);
    r.frame->UpdateScrollButtons();
    // Two tabs (300 wide) overflow, yet the right button stays hidden.
    EXPECT_FALSE(r.frame->m_rightButton.m_visible);
    EXPECT_FALSE(r.frame->m_leftButton.m_visible);
    r.Add(u"C")->SetTabWidth(130);
    r.frame->UpdateScrollButtons();
    EXPECT_TRUE(r.frame->m_rightButton.m_visible);
    EXPECT_EQ(r.frame->m_rightButton.m_left, 300 - 25);
    EXPECT_EQ(r.frame->m_leftButton.m_left, 300 - 45);
    EXPECT_EQ(r.frame->m_rightButton.m_top, 6);

    // Clicks arrive as the buttons' messages. Extents: 0-150, 150-300, 300-450.
    const struct {
        CSButton* button;
        int32_t target;
        bool left, right;
    } clicks[] = {{&r.frame->m_rightButton, 150, true, true},
                  {&r.frame->m_rightButton, 300, true, false},
                  {&r.frame->m_rightButton, 300, true, false},
                  {&r.frame->m_leftButton, 150, true, true},
                  {&r.frame->m_leftButton, 0, false, true}};
    for (const auto& c : clicks) {
        c.button->Click();
        r.rig.host.PumpPending();
        EXPECT_EQ(r.frame->m_scrollTarget, c.target);
        EXPECT_EQ(r.frame->m_leftButton.m_visible != 0, c.left) << c.target;
        EXPECT_EQ(r.frame->m_rightButton.m_visible != 0, c.right) << c.target;
    }
}

TEST(TabFrame, ClickingATabSelectsItAndTheHotTabGetsTheHand)
{
    TabRig r;
    SetTabAnimationEnabled(false);
    r.Add(u"A")->SetTabWidth(40);
    CTestPage* b = r.Add(u"B");
    b->SetTabWidth(40);
    // Tab B spans x 8+60..8+120 in the frame, which sits at the window's origin.
    r.rig.Script(platform::EventType::MouseMove, 100, 16);
    EXPECT_EQ(r.frame->m_hotTab, 1);
    EXPECT_EQ(r.rig.host.CurrentCursor(), static_cast<int32_t>(platform::CursorKind::Hand));
    ASSERT_EQ(r.rig.window->CaptureList().size(), 1u);
    r.rig.Script(platform::EventType::LButtonDown, 100, 16, 1);
    r.rig.Script(platform::EventType::LButtonUp, 100, 16, 0);
    EXPECT_EQ(r.frame->GetCurrentPage(), b);
    EXPECT_TRUE(r.rig.window->CaptureList().empty());
    // Over the current tab: no hand. Down on one tab, up on another: nothing.
    r.rig.Script(platform::EventType::MouseMove, 100, 16);
    EXPECT_EQ(r.rig.host.CurrentCursor(), static_cast<int32_t>(platform::CursorKind::Arrow));
    r.rig.Script(platform::EventType::MouseMove, 30, 16);
    r.rig.Script(platform::EventType::LButtonDown, 30, 16, 1);
    r.rig.Script(platform::EventType::MouseMove, 100, 16);
    r.rig.Script(platform::EventType::LButtonUp, 100, 16, 0);
    EXPECT_EQ(r.frame->GetCurrentPage(), b);
    // Leaving the tabs along the strip releases the capture; into the page
    // the page has the pointer.
    r.rig.Script(platform::EventType::MouseMove, 200, 16);
    EXPECT_EQ(r.frame->m_hotTab, -1);
    EXPECT_TRUE(r.rig.window->CaptureList().empty());
    r.rig.Script(platform::EventType::MouseMove, 100, 16);
    ASSERT_EQ(r.rig.window->CaptureList().size(), 1u);
    r.rig.Script(platform::EventType::MouseMove, 200, 150);
    EXPECT_TRUE(r.rig.window->CaptureList().empty());
}

TEST(TabFrame, HotTabStaysWhileThePointerIsOnAChildOverIt)
{
    // A frame that puts a close button over the hovered tab acts on the hot
    // tab when that button is clicked: moving onto the button must keep it.
    TabRig r;
    SetTabAnimationEnabled(false);
    r.Add(u"A")->SetTabWidth(40);  // 0..60
    r.Add(u"B")->SetTabWidth(40);  // 60..120
    CSButton& button = r.frame->m_leftButton;
    button.SetRect(8 + 120 - 20, 8, 16, 16);
    button.Show(1);
    r.rig.Script(platform::EventType::MouseMove, 8 + 70, 16);
    ASSERT_EQ(r.frame->m_hotTab, 1);
    r.rig.Script(platform::EventType::MouseMove, 8 + 110, 16);
    EXPECT_EQ(r.frame->m_hotTab, 1);
    EXPECT_TRUE(button.IsHovered());
    const auto& capture = r.rig.window->CaptureList();
    EXPECT_EQ(std::find(capture.begin(), capture.end(), r.frame), capture.end());
}

TEST(TabFrame, StripDrawsTheHighlightGlideAndTheHotTabBrighter)
{
    TabRig r;
    SetTabAnimationEnabled(false);
    r.Add(u"A")->SetTabWidth(40);
    r.Add(u"B")->SetTabWidth(40);
    r.Frame();
    EXPECT_EQ(r.frame->m_highlightLeft, 0);
    EXPECT_EQ(r.frame->m_highlightRight, 60);
    {
        platform::CSingleLock guard(r.frame->m_lock);
        r.frame->m_current = 1;  // extent 60..120
        r.frame->DrawTabStrip(100);
        EXPECT_EQ(r.frame->m_highlightLeft, 30);
        EXPECT_EQ(r.frame->m_highlightRight, 90);
        r.frame->DrawTabStrip(255);
        EXPECT_EQ(r.frame->m_highlightLeft, 60);
        EXPECT_EQ(r.frame->m_highlightRight, 120);
        r.frame->m_current = 0;
    }
    // Tab images are placed centred: x = 8 + l + (l..r room - 40) / 2 = 8 + 60 + 10.
    auto brightness = [&](int32_t hot) {
        platform::CSingleLock guard(r.frame->m_lock);
        r.frame->m_hotTab = hot;
        r.frame->DrawTabStrip(255);
        const Pixel8 p = r.frame->m_surface.Row(16)[8 + 60 + 10 + 20];
        return static_cast<int32_t>(p.r);
    };
    const int32_t plain = brightness(-1);
    const int32_t hot = brightness(1);
    EXPECT_GT(hot, plain);
    EXPECT_LE(hot, 235);
}

TEST(TabFrame, RemovingTheCurrentPageSelectsAnother)
{
    SetTabAnimationEnabled(false);
    const struct {
        const char* name;
        int32_t previous;  // selected before the one removed
        int32_t removed;
        int32_t expectedPage;  // index before removal of the page that becomes current
    } cases[] = {
        {"previous page when valid", 0, 2, 0},
        {"page before when previous is gone", -1, 2, 1},
        {"first page: the next becomes first", 1, 0, 1},
    };
    for (const auto& c : cases) {
        TabRig r;
        SetTabAnimationEnabled(false);
        for (const char16_t* name : {u"A", u"B", u"C"}) r.Add(name);
        if (c.previous >= 0) r.frame->SelectPage(r.pages[static_cast<size_t>(c.previous)], 0);
        r.frame->SelectPage(r.pages[static_cast<size_t>(c.removed)], 0);
        if (c.previous < 0) r.frame->m_previous = -1;
        CTestPage* removed = r.pages[static_cast<size_t>(c.removed)];
        CTestPage* expected = r.pages[static_cast<size_t>(c.expectedPage)];
        r.frame->RemovePage(removed);
        EXPECT_EQ(r.frame->GetCurrentPage(), expected) << c.name;
        EXPECT_TRUE(expected->m_visible) << c.name;
        EXPECT_EQ(r.frame->PageCount(), 2) << c.name;
        EXPECT_EQ(r.frame->FindPage(removed), -1) << c.name;
        EXPECT_FALSE(removed->IsAliveInRegistry()) << c.name;
        EXPECT_TRUE(removed->m_autoDelete && removed->m_closed && removed->m_dismissed) << c.name;
        const auto& kids = r.frame->m_children;
        EXPECT_EQ(std::find(kids.begin(), kids.end(), removed), kids.end()) << c.name;
    }
}

TEST(TabFrame, ReleaseDeletesItsPagesOnlyOnceNoDrawCanReachThem)
{
    // What a page deleted by the frame's release sees as it goes: whether the
    // frame still lists it, and whether a drawing thread could take the
    // window's lock or the frame's (and so read the list) at that moment.
    struct Seen {
        int32_t listed = -2;
        bool windowFree = true;
        bool frameFree = true;
    };
    class CDyingPage : public CTestPage {
    public:
        CDyingPage(std::u16string_view caption, CSTabFrame& frame, CRenderWindow& window, Seen& seen)
            : CTestPage(caption, kRed), m_frame(frame), m_window(window), m_seen(seen)
        {
        }
        ~CDyingPage() override
        {
            m_seen.listed = m_frame.FindPage(this);
            auto takes = [](platform::CCriticalSection& lock) {
                return std::async(std::launch::async, [&lock] {
                           const bool got = lock.TryLock();
                           if (got) lock.Unlock();
                           return got;
                       }).get();
            };
            m_seen.windowFree = takes(m_window.WindowLock());
            m_seen.frameFree = takes(m_frame.m_lock);
        }
        CSTabFrame& m_frame;
        CRenderWindow& m_window;
        Seen& m_seen;
    };

    TabRig r;
    SetTabAnimationEnabled(false);
    Seen seen[2];
    for (int i = 0; i < 2; ++i) {
        auto* page = new CDyingPage(i == 0 ? u"A" : u"B", *r.frame, *r.rig.window, seen[i]);
        ASSERT_EQ(r.frame->AddPage(page), i);
        page->m_autoDelete = 1;
    }
    r.frame->SelectPage(r.frame->PageAt(1), 0);
    r.Frame();
    r.frame->Release(0);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.listed, -1);
        EXPECT_FALSE(s.windowFree);
        EXPECT_FALSE(s.frameFree);
    }
    EXPECT_EQ(r.frame->PageCount(), 0);
    EXPECT_EQ(r.frame->GetCurrentPage(), nullptr);
    EXPECT_EQ(r.frame->m_current, -1);
    EXPECT_EQ(r.frame->m_hotTab, -1);
    // Later frames of the released frame find nothing to draw from.
    r.frame->MarkDirty();
    r.Frame();
}

TEST(TabFrame, ReleaseWhileTheRenderThreadDrawsEndsAndFreesItsPages)
{
    // The frame's pages are deleted on this thread while another draws the
    // window every 100 microseconds; releases at varied moments must neither
    // hang (lock order) nor let a frame read a page that is gone.
    for (int round = 0; round < 50; ++round) {
        TabRig r;
        SetTabAnimationEnabled(false);
        for (int i = 0; i < 3; ++i) {
            auto* page = new CTestPage(u"Page", kRed);
            ASSERT_GE(r.frame->AddPage(page), 0);
            page->m_autoDelete = 1;
        }
        std::atomic<bool> stop{false};
        std::thread render([&] {
            for (uint32_t tick = 1; !stop; ++tick) {
                {
                    platform::CSingleLock guard(r.frame->m_lock);
                    r.frame->MarkDirty();
                }
                r.rig.window->RenderFrame(tick);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        std::this_thread::sleep_for(std::chrono::microseconds(round * 37 % 400));
        r.frame->Release(0);
        stop = true;
        render.join();
        EXPECT_EQ(r.frame->PageCount(), 0);
    }
}

TEST(TabFrame, RemovingAnotherPageKeepsTheCurrentOne)
{
    TabRig r;
    SetTabAnimationEnabled(false);
    CTestPage* a = r.Add(u"A");
    r.Add(u"B");
    CTestPage* c = r.Add(u"C");
    r.frame->SelectPage(c, 0);
    r.frame->RemovePage(a);
    EXPECT_EQ(r.frame->GetCurrentPage(), c);
    EXPECT_EQ(r.frame->m_current, 1);
    EXPECT_EQ(c->activations, 1);
    r.frame->RemovePage(a);  // no longer there: nothing happens
    EXPECT_EQ(r.frame->PageCount(), 2);
    // The last page goes: nothing is current.
    r.frame->RemovePage(r.pages[1]);
    r.frame->RemovePage(c);
    EXPECT_EQ(r.frame->GetCurrentPage(), nullptr);
    EXPECT_EQ(r.frame->PageCount(), 0);
}

TEST(TabFrame, VerticalFrameHasItsStripAlongTheBottom)
{
    TabRig r(400, 500, true);
    CTestPage* a = r.Add(u"A");
    EXPECT_EQ(r.frame->m_stripTop, 465);
    EXPECT_EQ(r.frame->m_stripBottom, 497);
    const SpriteRect area = r.frame->PageArea();
    EXPECT_EQ(area.top, 10);
    EXPECT_EQ(area.bottom, 460);
    EXPECT_EQ(a->m_top, 5);  // added pages sit at 5 until the next layout
    r.frame->SetRect(0, 0, 400, 500);
    EXPECT_EQ(a->m_top, 10);
    EXPECT_EQ(a->m_bottom, 460);
    EXPECT_EQ(r.frame->m_leftButton.m_top, 471);
    SpriteRect focus;
    r.frame->GetFocusRect(focus);
    EXPECT_EQ(focus.left, 0);
    EXPECT_EQ(focus.top, 467);
    EXPECT_EQ(focus.right, 358);
    EXPECT_EQ(focus.bottom, 495);
}

TEST(TabSwitchAnimation, CubeFrameFacesShadingAndSeam)
{
    const int32_t W = 100, H = 50;
    ScopedImage<ImageBGRA8> first, second, dst;
    ASSERT_EQ(CreateImageBGRA8(*first, W, H), 1);
    ASSERT_EQ(CreateImageBGRA8(*second, W, H), 1);
    ASSERT_EQ(CreateImageBGRA8(*dst, W + 20, H + 20), 1);
    std::fill(first->Pixels(), first->Pixels() + first->pixelCount, Pixel8{100, 100, 100, 255});
    std::fill(second->Pixels(), second->Pixels() + second->pixelCount, Pixel8{200, 200, 200, 255});
    const Pixel8 untouched{1, 2, 3, 4};
    std::fill(dst->Pixels(), dst->Pixels() + dst->pixelCount, untouched);
    const platform::WinRect area{10, 10, 10 + W, 10 + H};
    // Progress 64, direction 0: seam at 75; c = 175 * 50 / 200 = 43, d = 31;
    // kA = |64 - 55| + 8 = 17, kB = |64 - 39| + 8 = 33.
    DrawCubeSwitchFrame(*dst, *first, *second, area, 64, 0);
    const int32_t mid = 10 + H / 2;
    EXPECT_EQ(dst->Row(mid)[10 + 40].r, (100 + 17) / 2);
    EXPECT_EQ(dst->Row(mid)[10 + 74].r, (100 + 17) / 2);
    EXPECT_EQ(dst->Row(mid)[10 + 80].r, (200 + 33) / 2);
    EXPECT_EQ(dst->Row(mid)[10 + 0].r, 0);  // source column 0 is outside
    // The left face's outer edge is 43 high: its corners are black.
    EXPECT_EQ(dst->Row(10)[10 + 1].r, 0);
    EXPECT_EQ(dst->Row(mid)[10 + 1].r, (100 + 17) / 2);
    for (int32_t y = 10; y < 10 + H; ++y) {
        for (int32_t x = 10; x < 10 + W; ++x) ASSERT_EQ(dst->Row(y)[x].a, 255);
    }
    EXPECT_TRUE(Same(dst->Row(9)[50], untouched));
    EXPECT_TRUE(Same(dst->Row(mid)[9], untouched));
    EXPECT_TRUE(Same(dst->Row(mid)[10 + W], untouched));
    // A face of no width draws nothing: direction 1 at progress 0.
    std::fill(dst->Pixels(), dst->Pixels() + dst->pixelCount, untouched);
    DrawCubeSwitchFrame(*dst, *first, *second, area, 0, 1);
    EXPECT_TRUE(Same(dst->Row(mid)[50], untouched));
    // Snapshots of another size are refused rather than read out of bounds.
    const platform::WinRect wider{0, 0, W + 20, H};
    DrawCubeSwitchFrame(*dst, *first, *second, wider, 128, 0);
    EXPECT_TRUE(Same(dst->Row(mid)[50], untouched));
}

TEST(TabFrame, RenderThreadPlaysTheSwitchWhileTheUiThreadWaits)
{
    // A real window and render thread on SDL's dummy driver: the UI thread
    // keeps presenting while it waits, and locks never cross.
    if (std::getenv("DISPLAY") == nullptr || std::getenv("SDL_VIDEODRIVER") == nullptr) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    }
    platform::SetScaleOverride(1.0);
    SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
    ASSERT_EQ(LoadUIResources(nullptr), 1);
    SetTabAnimationEnabled(true);
    SetTabSwitchWaitStep(nullptr);
    platform::CSdlWindow host;
    ASSERT_EQ(host.Create(u"tabs", 400, 300), 1);
    auto window = std::make_unique<CTestRenderWindow>(host);
    ASSERT_EQ(window->Create(true), 1);
    auto frame = std::make_unique<CRecordingFrame>();
    ASSERT_EQ(frame->Create(nullptr, window.get(), 7, 0, 0, 400, 300, 1), 1);
    frame->SetRect(0, 0, 400, 300);
    window->AddTopLevelSprite(frame.get());
    auto a = std::make_unique<CTestPage>(u"A", kRed);
    auto b = std::make_unique<CTestPage>(u"B", kBlue);
    ASSERT_EQ(frame->AddPage(a.get()), 0);
    ASSERT_EQ(frame->AddPage(b.get()), 1);
    EXPECT_EQ(frame->SelectPage(b.get(), 0), 1);
    // All six frames drawn: the render thread played the switch, the wait
    // did not merely run out.
    EXPECT_EQ(frame->frames.size(), 6u);
    EXPECT_TRUE(b->m_visible);
    EXPECT_FALSE(a->m_visible);
    window->Destroy();  // the render thread ends before the sprites go
    frame->m_autoDelete = 1;
    frame.release();  // the window deletes its top-level sprites
    window.reset();
    a.reset();
    b.reset();
    SetProgramFolder(u"");
    platform::SetScaleOverride(0);
}

// The cube frame read straight from its definition, in Python: C integer
// division truncates, so it is spelled out.
constexpr const char* kCubeReference = R"(
import math, sys
def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q
vals = list(map(int, sys.stdin.read().split()))
W, H, p, direction = vals[:4]
px = vals[4:]
first = [px[3*i:3*i+3] for i in range(W*H)]
second = [px[3*(W*H+i):3*(W*H+i)+3] for i in range(W*H)]
s = (p*W) >> 8 if direction == 0 else W - ((p*W) >> 8)
n = W - s
out = []
c = tdiv((n + 100) * H, W + 100)
d = tdiv((s + 100) * H, W + 100)
A = math.log(0.5) / math.log(c / (c + H))
B = math.log(0.5) / math.log(H / (d + H))
kA = abs(64 - tdiv(64 * c, H)) + 8
kB = abs(64 - tdiv(64 * d, H)) + 8
top, bottom = 0, H
for y in range(H):
    dy = (y - tdiv(top + bottom, 2)) * H
    for i in range(W):
        if i < n:
            t = i / n; h = int((1 - t) * c + t * H); x = int(W * t ** A); src, k = first, kA
        else:
            v = (i - n) / s; h = int((1 - v) * H + v * d); x = int(W * v ** B); src, k = second, kB
        sy = tdiv(dy, h) + tdiv(H, 2) if h else -1
        if 0 < x < W and 0 < sy < H:
            out.append(' '.join(str((ch + k) // 2) for ch in src[sy * W + x]))
        else:
            out.append('0 0 0')
print('\n'.join(out))
)";

TEST(TabSwitchAnimation, CubeFrameMatchesAnIndependentReading)
{
    std::mt19937 rng(7);
    const struct {
        int32_t w, h, progress, direction;
    } cases[] = {{37, 23, 64, 0}, {37, 23, 160, 1}, {50, 10, 224, 0}, {16, 40, 96, 1}};
    for (const auto& c : cases) {
        ScopedImage<ImageBGRA8> first, second, dst;
        ASSERT_EQ(CreateImageBGRA8(*first, c.w, c.h), 1);
        ASSERT_EQ(CreateImageBGRA8(*second, c.w, c.h), 1);
        ASSERT_EQ(CreateImageBGRA8(*dst, c.w, c.h), 1);
        std::ostringstream input;
        input << c.w << ' ' << c.h << ' ' << c.progress << ' ' << c.direction << '\n';
        for (ImageBGRA8* img : {first.get(), second.get()}) {
            for (int64_t i = 0; i < img->pixelCount; ++i) {
                Pixel8& p = img->Pixels()[i];
                p = Pixel8{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 255};
                input << int(p.b) << ' ' << int(p.g) << ' ' << int(p.r) << ' ';
            }
        }
        DrawCubeSwitchFrame(*dst, *first, *second, platform::WinRect{0, 0, c.w, c.h}, c.progress, c.direction);
        bool ok = false;
        std::istringstream expected(RunPython(kCubeReference, input.str(), ok));
        ASSERT_TRUE(ok);
        int mismatches = 0;
        for (int64_t i = 0; i < dst->pixelCount; ++i) {
            int b = -1, g = -1, r = -1;
            expected >> b >> g >> r;
            const Pixel8 p = dst->Pixels()[i];
            if (p.b != b || p.g != g || p.r != r || p.a != 255) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << c.w << "x" << c.h << " p" << c.progress << " d" << c.direction;
    }
}
