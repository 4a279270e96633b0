// The push button: caption fitting and its tooltip, icon folders, the click
// paths (sprite message 1 or window message 0x17F7), hover fade with the
// tooltip shown on the UI thread, toggles and the face brightness.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "SpriteTestKit.h"
#include "ui/SButton.h"
#include "ui/STip.h"

namespace {

class CButtonWindow : public CTestRenderWindow {
public:
    using CTestRenderWindow::CTestRenderWindow;
    void OnButtonMessage(intptr_t id) override { clicks.push_back(id); }
    std::vector<intptr_t> clicks;
};

struct ButtonRig {
    ButtonRig()
    {
        rig.window.reset();
        auto w = std::make_unique<CButtonWindow>(rig.host);
        win = w.get();
        rig.window = std::move(w);
        rig.window->Create(false);
        rig.host.PumpPending();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 400, 300);
    }
    ~ButtonRig() { SetProgramFolder(u""); }
    CSButton* Button(std::u16string_view caption, int32_t id, SpriteRect r, CSprite* in = nullptr)
    {
        auto b = std::make_unique<CSButton>();
        CSButton* raw = b.get();
        CSprite* p = in ? in : parent;
        raw->Create(rig.window.get(), p, id, r.left, r.top, r.right, r.bottom, 0);
        p->AddChild(raw);
        EXPECT_EQ(raw->Init(caption, u"", 0, r), 1);
        rig.owned.push_back(std::move(b));
        return raw;
    }
    // Mouse events in window coordinates.
    void Move(int32_t x, int32_t y) { rig.Script(platform::EventType::MouseMove, x, y); }
    void Click(int32_t x, int32_t y)
    {
        rig.Script(platform::EventType::LButtonDown, x, y, 1);
        rig.Script(platform::EventType::LButtonUp, x, y, 0);
    }
    std::vector<SpriteMessage> Pump()
    {
        rig.host.PumpPending();
        auto m = parent->messages;
        parent->messages.clear();
        return m;
    }

    WindowRig rig;
    CButtonWindow* win = nullptr;
    CProbeSprite* parent = nullptr;
};

}  // namespace

TEST(Button, LongCaptionIsCutAndBecomesTheTooltip)
{
    ButtonRig r;
    const std::u16string longText(40, u'W');
    CSButton* b = r.Button(longText, 5, {10, 10, 90, 40});
    EXPECT_LE(b->CaptionImage().width, 80 - 20);
    EXPECT_EQ(std::u16string(b->TipText()), longText);
    CSButton* s = r.Button(u"OK", 6, {10, 50, 90, 80});
    EXPECT_EQ(s->TipText()[0], 0);
    // Stored caption: 62 units whole, longer cut to 61 + "..".
    CSButton* c = r.Button(std::u16string(70, u'i'), 7, {0, 100, 1000, 130});
    EXPECT_EQ(std::u16string(c->Caption()), std::u16string(61, u'i') + u"..");
}

TEST(Button, IconComesFromTheBasicFolderAndAMissingFileFails)
{
    ButtonRig r;
    CSButton b;
    b.Create(r.rig.window.get(), nullptr, 1, 0, 0, 40, 40, 0);
    EXPECT_EQ(b.Init(u"", u"expand.png", 1, {0, 0, 40, 40}), 1);  // only in basic
    EXPECT_EQ(b.Icon().height, 16);
    CSButton missing;
    missing.Create(r.rig.window.get(), nullptr, 2, 0, 0, 40, 40, 0);
    EXPECT_EQ(missing.Init(u"x", u"no-such-icon.png", 0, {0, 0, 40, 40}), 0);
}

TEST(Button, ClickReachesTheParentOrTheMainWindow)
{
    ButtonRig r;
    CSButton* b = r.Button(u"Go", 42, {10, 10, 90, 40});
    r.Click(20, 20);
    auto m = r.Pump();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].code, kSmButtonClicked);
    EXPECT_EQ(m[0].p1, 42);
    EXPECT_EQ(m[0].sender, b);
    EXPECT_TRUE(r.win->clicks.empty());
    // Enter does the same.
    b->OnKeyDown(13, 1, 0);
    EXPECT_EQ(r.Pump().size(), 1u);

    // Press inside, move out, release outside: nothing.
    r.Move(20, 20);
    r.rig.Script(platform::EventType::LButtonDown, 20, 20, 1);
    r.Move(200, 200);
    r.rig.Script(platform::EventType::LButtonUp, 200, 200, 0);
    EXPECT_TRUE(r.Pump().empty());
    EXPECT_EQ(b->IsPressed(), 0);

    // Inside a sprite that takes no input: window message with the id.
    CProbeSprite* quiet = r.rig.Probe(100, 100, 300, 200, r.parent);
    quiet->m_inputFlags = 0;
    CSButton* inner = r.Button(u"In", 77, {10, 10, 90, 40}, quiet);
    inner->Click();
    r.Pump();
    ASSERT_EQ(r.win->clicks.size(), 1u);
    EXPECT_EQ(r.win->clicks[0], 77);

    // A disabled button takes no click.
    b->m_enabled = 0;
    r.Click(20, 20);
    b->OnKeyDown(13, 1, 0);
    EXPECT_TRUE(r.Pump().empty());
}

TEST(Button, HoverFadesInAndTheTipComesOnTheSixthFrameOncePerEntry)
{
    ButtonRig r;
    CSButton* b = r.Button(u"Tip", 1, {10, 10, 90, 40});
    b->SetTipText(u"the tip");
    CSTip* tip = r.rig.window->Tooltip();
    r.rig.Frame();
    r.Move(20, 20);
    ASSERT_EQ(b->IsHovered(), 1);
    for (int frame = 1; frame <= 5; ++frame) {
        r.rig.Frame();
        r.rig.host.PumpPending();
        EXPECT_EQ(b->FadeStep(), frame);
        EXPECT_FALSE(tip->m_visible.load()) << frame;
    }
    r.rig.Frame();  // step 5 -> 6: posted, not shown on the render side
    EXPECT_EQ(b->FadeStep(), 6);
    EXPECT_FALSE(tip->m_visible.load());
    r.rig.host.PumpPending();
    EXPECT_TRUE(tip->m_visible.load());
    EXPECT_EQ(r.rig.window->PendingMessageCount(), 0u);
    r.rig.Frame();
    EXPECT_EQ(b->FadeStep(), 6);
    EXPECT_EQ(r.rig.window->PendingMessageCount(), 0u);  // once per entry
    // Leaving hides the tip and fades out one step a frame.
    r.Move(300, 250);
    EXPECT_FALSE(tip->m_visible.load());
    r.rig.Frame();
    EXPECT_EQ(b->FadeStep(), 5);

    // A tip posted while hovered is dropped when the cursor left before it ran.
    for (int i = 0; i < 6; ++i) r.rig.Frame();
    r.Move(20, 20);
    for (int i = 0; i < 6; ++i) r.rig.Frame();
    r.Move(300, 250);
    r.rig.host.PumpPending();
    EXPECT_FALSE(tip->m_visible.load());
}

TEST(Button, FaceBrightnessFollowsTheStepAndToggleKeepsIt)
{
    ButtonRig r;
    CSButton* b = r.Button(u"", 3, {10, 10, 90, 40});
    b->m_toggleMode = 1;
    ASSERT_TRUE(b->Face().HasPixels());
    const int32_t cx = b->Width() / 2, cy = b->Height() / 2;
    const uint8_t faceRed = b->Face().Row(cy)[cx].r;
    auto alphaAt = [&] { return b->m_surface.Row(cy)[cx].a; };
    r.rig.Frame();
    EXPECT_EQ(alphaAt(), std::min(255, (faceRed * 68) >> 8));
    r.Click(20, 20);
    r.Pump();
    EXPECT_EQ(b->m_toggled.load(), 1);
    r.Move(20, 20);
    r.rig.Frame();
    EXPECT_EQ(b->FadeStep(), 14);
    EXPECT_EQ(alphaAt(), std::min(255, (faceRed * 468) >> 8));
    r.Move(300, 250);
    r.rig.Frame();
    r.rig.Frame();
    EXPECT_EQ(b->FadeStep(), 14);  // toggled keeps its highlight
    r.Click(20, 20);
    r.Pump();
    EXPECT_EQ(b->m_toggled.load(), 0);
    r.Move(300, 250);
    for (int i = 0; i < 15; ++i) r.rig.Frame();
    EXPECT_EQ(b->FadeStep(), 0);
    // Without a face only a faint square: level / 4.
    b->ClearFace();
    r.rig.Frame();
    EXPECT_EQ(alphaAt(), 68 / 4);
}

// A quick second click arrives from the window as a double-click in place of
// its press; each click of a fast series must still count (three quick
// clicks on a slider's plus are three steps).
TEST(Button, QuickClicksEachCountWhenTheWindowReportsADoubleClick)
{
    ButtonRig r;
    CSButton* b = r.Button(u"+", 9, {10, 10, 40, 40});
    r.Click(20, 20);
    r.rig.Script(platform::EventType::LButtonDblClk, 20, 20, 1);
    r.rig.Script(platform::EventType::LButtonUp, 20, 20, 0);
    r.Click(20, 20);
    const auto m = r.Pump();
    ASSERT_EQ(m.size(), 3u);
    for (const SpriteMessage& message : m) EXPECT_EQ(message.sender, b);

    // A double-click outside the button presses nothing.
    r.rig.Script(platform::EventType::LButtonDblClk, 200, 200, 1);
    r.rig.Script(platform::EventType::LButtonUp, 200, 200, 0);
    EXPECT_TRUE(r.Pump().empty());
    EXPECT_EQ(b->IsPressed(), 0);
}
