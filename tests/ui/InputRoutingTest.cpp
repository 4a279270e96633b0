// Input routing on the headless backend: hit order, popup modality, capture,
// the focus cycle and its frame, hot keys and the key-repeat filter.
#include <gtest/gtest.h>

#include <algorithm>

#include "SpriteTestKit.h"
#include "ui/HoverBase.h"
#include "ui/STip.h"

using platform::EventType;

namespace {

template <class Probe>
int Count(const Probe& s, const std::string& what)
{
    int n = 0;
    for (const ProbeEvent& e : s.events) n += e.what == what;
    return n;
}

}  // namespace

TEST(InputRouting, HitTestPrefersHigherLayersAndSkipsWhatCannotTakeInput)
{
    WindowRig rig;
    CProbeSprite* high = rig.Probe(0, 0, 100, 100, nullptr, 5);
    CProbeSprite* low = rig.Probe(0, 0, 200, 200, nullptr, 3);  // added later, lower layer
    rig.Frame();
    EXPECT_EQ(rig.window->HitTest(50, 50), high);
    EXPECT_EQ(rig.window->HitTest(100, 50), low);  // right edge exclusive
    high->m_enabled = 0;
    EXPECT_EQ(rig.window->HitTest(50, 50), low);
    high->m_enabled = 1;
    high->m_inputFlags = 0;
    EXPECT_EQ(rig.window->HitTest(50, 50), low);
    high->m_inputFlags = kSpriteTakesInput;
    high->Show(0);
    EXPECT_EQ(rig.window->HitTest(50, 50), low);
    // A click reaches the deepest child at its own coordinates.
    CProbeSprite* child = rig.Probe(20, 30, 80, 90, low);
    rig.Script(EventType::LButtonDown, 150, 150);
    rig.Script(EventType::LButtonDown, 25, 35);
    ASSERT_EQ(Count(*child, "down"), 1);
    EXPECT_EQ(child->events.back().x, 5);
    EXPECT_EQ(child->events.back().y, 5);
    EXPECT_EQ(Count(*low, "down"), 2);
}

TEST(InputRouting, ClientPointsAreConvertedToLogicalAtScaleTwo)
{
    WindowRig rig(400, 300, 2.0);
    CProbeSprite* s = rig.Probe(50, 50, 100, 100);
    rig.Frame();
    rig.Script(EventType::LButtonDown, 121, 141);
    ASSERT_EQ(s->events.size(), 1u);
    EXPECT_EQ(s->events[0].x, 10);
    EXPECT_EQ(s->events[0].y, 20);
}

TEST(InputRouting, ShownPopupTakesEveryClickAndKeysOnlyReachSpritesInsideIt)
{
    WindowRig rig;
    CProbeSprite* page = rig.Probe(0, 0, 640, 480);
    page->canFocus = 1;
    rig.Script(EventType::LButtonDown, 5, 5);
    ASSERT_EQ(rig.window->GetFocusSprite(), page);
    auto* popup = rig.Probe<CProbePopup>(100, 100, 300, 300, nullptr, 160);
    CProbeSprite* field = rig.Probe(10, 10, 60, 30, popup);
    field->canFocus = 1;
    rig.window->ShowPopup(popup);
    EXPECT_EQ(rig.window->GetFocusSprite(), popup);
    rig.Script(EventType::LButtonDown, 10, 20);  // outside the popup
    ASSERT_EQ(Count(*popup, "down"), 1);
    EXPECT_EQ(popup->events.back().x, -90);
    EXPECT_EQ(popup->events.back().y, -80);
    EXPECT_EQ(Count(*page, "down"), 1);  // only the click before the popup
    // Focus forced back onto the page: its keys and characters are swallowed.
    rig.window->SetFocusSprite(page, 0);
    rig.Key('A');
    platform::WindowEvent ch;
    ch.type = EventType::Char;
    ch.ch = u'a';
    rig.window->HandleEvent(ch);
    EXPECT_EQ(Count(*page, "key") + Count(*page, "char"), 0);
    rig.window->SetFocusSprite(field, 0);
    rig.window->HandleEvent(ch);
    EXPECT_EQ(Count(*field, "char"), 1);
    // Closing the last popup clears the focus and says so without a sender.
    rig.window->ClosePopup(popup);
    EXPECT_EQ(rig.window->GetFocusSprite(), nullptr);
    rig.host.PumpPending();
    ASSERT_FALSE(field->messages.empty());
    EXPECT_EQ(field->messages.back().code, kSmFocusChanged);
    EXPECT_EQ(field->messages.back().p1, 0);
    EXPECT_EQ(field->messages.back().sender, nullptr);
}

TEST(InputRouting, PopupShownAgainBeforeTheNextFrameIsModalAgain)
{
    WindowRig rig;
    auto* popup = rig.Probe<CProbePopup>(100, 100, 200, 200, nullptr, 160);
    rig.window->ShowPopup(popup);
    rig.Frame();
    rig.window->ClosePopup(popup);
    rig.window->ShowPopup(popup);
    rig.Frame();
    EXPECT_EQ(rig.window->TopPopup(), popup);
    EXPECT_EQ(rig.window->HitTest(5, 5), popup);
    const auto& list = rig.window->TopLevelSprites();
    EXPECT_EQ(std::count(list.begin(), list.end(), popup), 1);
    EXPECT_EQ(popup->m_dismissed.load(), 0);
}

TEST(InputRouting, CaptureGetsEventsWithTheCaptureFlagAndIsToldWhenDropped)
{
    WindowRig rig;
    CProbeSprite* holder = rig.Probe(100, 100, 150, 150);
    CProbeSprite* other = rig.Probe(300, 300, 400, 400);
    rig.window->SetSpriteCapture(holder);
    EXPECT_TRUE(rig.host.MouseCaptured());
    rig.Script(EventType::MouseMove, 310, 320);
    ASSERT_EQ(Count(*holder, "move"), 1);
    EXPECT_EQ(holder->events.back().x, 210);
    EXPECT_EQ(holder->events.back().flags & kCaptureFlag, kCaptureFlag);
    EXPECT_EQ(Count(*other, "move"), 0);
    // Opening a popup drops every capture; the capturer is told.
    auto* popup = rig.Probe<CProbePopup>(0, 0, 50, 50, nullptr, 160);
    rig.window->ShowPopup(popup);
    EXPECT_TRUE(rig.window->CaptureList().empty());
    EXPECT_EQ(holder->captureLost, 1);
    EXPECT_FALSE(rig.host.MouseCaptured());
    rig.window->SetSpriteCapture(holder);
    rig.window->ClosePopup(popup);
    EXPECT_EQ(holder->captureLost, 2);
}

// A hover control holds the capture while the pointer is over it; one move
// that jumps from it straight onto another control (a fast move, a warp)
// ends that capture and must also reach the control it lands on, or that
// control's first click finds nothing hovered.
TEST(InputRouting, MoveThatEndsTheCaptureAlsoReachesTheSpriteUnderThePointer)
{
    WindowRig rig;
    auto* hover = rig.Probe<CProbeT<CMoveOverSprite>>(100, 100, 150, 150);
    CProbeSprite* other = rig.Probe(300, 300, 400, 400);
    rig.Frame();
    rig.Script(EventType::MouseMove, 120, 120);
    ASSERT_EQ(rig.window->CaptureList().size(), 1u);
    rig.Script(EventType::MouseMove, 310, 320);
    EXPECT_TRUE(rig.window->CaptureList().empty());
    ASSERT_EQ(Count(*hover, "move"), 2);
    ASSERT_EQ(Count(*other, "move"), 1);
    EXPECT_EQ(other->events.back().x, 10);
    EXPECT_EQ(other->events.back().y, 20);
    EXPECT_EQ(other->events.back().flags & kCaptureFlag, 0u);
}

// A tooltip left over the pointer must not swallow the click on what it
// covers.
TEST(InputRouting, ClicksPassThroughAShownTooltip)
{
    WindowRig rig;
    CProbeSprite* button = rig.Probe(100, 100, 300, 150);
    rig.Frame();
    rig.window->ShowTip(110, 105, u"a tip over the button", 0);
    rig.Frame();
    ASSERT_TRUE(rig.window->Tooltip() != nullptr && rig.window->Tooltip()->m_visible);
    EXPECT_EQ(rig.window->HitTest(120, 110), button);
    rig.Script(EventType::LButtonDown, 120, 110);
    EXPECT_EQ(Count(*button, "down"), 1);
}

TEST(InputRouting, CaptureTimerReleasesACapturerOnceTheCursorIsFarOutside)
{
    WindowRig rig;
    CProbeSprite* holder = rig.Probe(100, 100, 150, 150);
    rig.Frame();
    rig.window->SetSpriteCapture(holder);
    rig.host.SetGlobalCursor(181, 120);  // 31 px right of the edge (150 exclusive)
    rig.host.AdvanceTime(1000);
    rig.host.PumpPending();
    EXPECT_EQ(rig.window->CaptureList().size(), 1u);
    rig.host.SetGlobalCursor(183, 120);
    rig.host.AdvanceTime(1000);
    rig.host.PumpPending();
    EXPECT_TRUE(rig.window->CaptureList().empty());
    EXPECT_EQ(holder->captureLost, 1);
}

// The platform may keep reporting the first global position it saw; the
// check goes by the moves the window has received, and by the platform only
// while it has none (before the first move, after the pointer left).
TEST(InputRouting, CaptureTimerGoesByTheLastMoveNotAStaleGlobalPosition)
{
    WindowRig rig;
    CProbeSprite* holder = rig.Probe(100, 100, 150, 150);
    rig.Frame();
    rig.Script(EventType::MouseMove, 120, 120);
    rig.window->SetSpriteCapture(holder);
    rig.host.SetGlobalCursor(600, 400);  // stale: far outside the holder
    rig.host.AdvanceTime(1000);
    rig.host.PumpPending();
    EXPECT_EQ(rig.window->CaptureList().size(), 1u);
    EXPECT_EQ(holder->captureLost, 0);

    rig.host.SetGlobalCursor(120, 120);  // stale the other way: still over it
    rig.Script(EventType::MouseMove, 183, 120);
    rig.host.AdvanceTime(1000);
    rig.host.PumpPending();
    EXPECT_TRUE(rig.window->CaptureList().empty());
    EXPECT_EQ(holder->captureLost, 1);

    // After the pointer left the window only the platform can tell.
    rig.Script(EventType::MouseMove, 120, 120);
    rig.window->SetSpriteCapture(holder);
    rig.Script(EventType::MouseLeave, 0, 0);
    rig.host.SetGlobalCursor(600, 400);
    rig.host.AdvanceTime(1000);
    rig.host.PumpPending();
    EXPECT_TRUE(rig.window->CaptureList().empty());
}

TEST(InputRouting, TabCyclesTheFocusBothWaysAndShowsTheKeyboardFrame)
{
    WindowRig rig;
    CProbeSprite* a = rig.Probe(0, 0, 10, 10);
    CProbeSprite* panel = rig.Probe(20, 0, 200, 100);  // not focusable itself
    CProbeSprite* b = rig.Probe(10, 10, 30, 30, panel);
    CProbeSprite* c = rig.Probe(40, 10, 60, 30, panel);
    for (CProbeSprite* s : {a, b, c}) s->canFocus = 1;
    auto tab = [&](bool shift) {
        rig.host.AdvanceTime(150);
        if (shift) rig.Key(platform::VK_SHIFT);
        rig.Key(platform::VK_TAB);
        if (shift) rig.Key(platform::VK_SHIFT, EventType::KeyUp);
    };
    tab(false);
    EXPECT_EQ(rig.window->GetFocusSprite(), a);
    tab(true);  // backward from the first: the last
    EXPECT_EQ(rig.window->GetFocusSprite(), c);
    tab(false);  // forward from the last: the first
    EXPECT_EQ(rig.window->GetFocusSprite(), a);
    tab(false);
    EXPECT_EQ(rig.window->GetFocusSprite(), b);
    const FocusFrameState& frame = rig.window->FocusFrame();
    EXPECT_TRUE(frame.shown);
    EXPECT_EQ(frame.opacity, 255);
    EXPECT_EQ(frame.rect.left, 30);
    EXPECT_EQ(frame.rect.top, 10);
    EXPECT_EQ(frame.rect.right, 50);
    // A click gives the faint frame, none at all for sprites that ask so.
    rig.Script(EventType::LButtonDown, 65, 15);
    EXPECT_EQ(rig.window->GetFocusSprite(), c);
    EXPECT_EQ(rig.window->FocusFrame().opacity, 32);
    a->m_inputFlags |= kSpriteNoMouseFocusFrame;
    rig.Script(EventType::LButtonDown, 5, 5);
    EXPECT_EQ(rig.window->FocusFrame().opacity, 0);
    // Tab is not passed on as a key (Shift is).
    for (CProbeSprite* s : {a, b, c})
        for (const ProbeEvent& e : s->events) EXPECT_FALSE(e.what == "key" && e.x == platform::VK_TAB);
}

TEST(InputRouting, KeyRepeatFilterDropsOnlyQuickRepeatsOfTheSameKey)
{
    WindowRig rig;
    CProbeSprite* s = rig.Probe(0, 0, 10, 10);
    s->canFocus = 1;
    rig.window->SetFocusSprite(s, 0);
    rig.Key('A');
    rig.host.AdvanceTime(99);
    rig.Key('A');
    EXPECT_EQ(Count(*s, "key"), 1);
    rig.Key('B');  // another key at once
    EXPECT_EQ(Count(*s, "key"), 2);
    rig.host.AdvanceTime(100);
    rig.Key('B');
    EXPECT_EQ(Count(*s, "key"), 3);
}

TEST(InputRouting, HeldModifiersFollowEveryKeyWhateverHasTheFocus)
{
    WindowRig rig;
    constexpr uint32_t kAlt = 0x20;
    EXPECT_EQ(rig.window->KeyStateHeld(), 0u);
    rig.Key(platform::VK_SHIFT);  // nothing has the focus
    rig.Key(platform::VK_CONTROL);
    rig.Key(platform::VK_MENU);
    EXPECT_EQ(rig.window->KeyStateHeld(), platform::MK_SHIFT | platform::MK_CONTROL | kAlt);
    auto* popup = rig.Probe<CProbePopup>(100, 100, 300, 300, nullptr, 160);
    rig.window->ShowPopup(popup);
    rig.Key(platform::VK_CONTROL, EventType::KeyUp);
    rig.Key('A', EventType::KeyUp);  // other keys leave the modifiers alone
    EXPECT_EQ(rig.window->KeyStateHeld(), platform::MK_SHIFT | kAlt);
    rig.window->ClosePopup(popup);
    rig.Key(platform::VK_MENU, EventType::KeyUp);
    EXPECT_EQ(rig.window->KeyStateHeld(), platform::MK_SHIFT);
    // A window that is not active gets no key-ups: it reports nothing held.
    platform::WindowEvent e;
    e.type = EventType::Activate;
    e.wParam = 0;
    rig.window->HandleEvent(e);
    EXPECT_EQ(rig.window->KeyStateHeld(), 0u);
    // Shift was let go elsewhere: back in the window, it is not held.
    e.wParam = 1;
    rig.window->HandleEvent(e);
    EXPECT_EQ(rig.window->KeyStateHeld(), 0u);
}

TEST(InputRouting, HotKeysMatchModifiersAndTheFocusStillGetsTheKey)
{
    WindowRig rig;
    CProbeSprite* owner = rig.Probe(0, 0, 10, 10);
    CProbeSprite* focus = rig.Probe(20, 0, 30, 10);
    owner->canFocus = 1;
    focus->canFocus = 1;
    rig.window->SetFocusSprite(focus, 0);
    rig.window->AddHotKey(owner, 'S', 1, 0);
    rig.window->AddHotKey(owner, 'S', 1, 0);  // no duplicate
    rig.Key('S');
    EXPECT_EQ(Count(*owner, "key"), 0);
    EXPECT_EQ(Count(*focus, "key"), 1);
    rig.Key(platform::VK_SHIFT);
    rig.host.AdvanceTime(150);
    rig.Key('S');
    EXPECT_EQ(Count(*owner, "key"), 1);
    EXPECT_EQ(Count(*focus, "key"), 3);  // Shift itself and the second S
    rig.window->RemoveHotKeys(owner);
    rig.host.AdvanceTime(150);
    rig.Key('S');
    EXPECT_EQ(Count(*owner, "key"), 1);
}

TEST(InputRouting, DestroyedSpriteLeavesFocusCaptureAndHotKeys)
{
    WindowRig rig;
    auto* s = new CProbeSprite;
    ASSERT_EQ(s->Create(rig.window.get(), nullptr, 0, 0, 0, 10, 10, 0), 1);
    s->m_inputFlags = kSpriteTakesInput;
    s->canFocus = 1;
    rig.window->AddTopLevelSprite(s);
    rig.window->SetFocusSprite(s, 1);
    rig.window->SetSpriteCapture(s);
    rig.window->AddHotKey(s, 'Q', 0, 0);
    delete s;
    EXPECT_EQ(rig.window->GetFocusSprite(), nullptr);
    EXPECT_TRUE(rig.window->CaptureList().empty());
    const auto& list = rig.window->TopLevelSprites();
    EXPECT_EQ(std::find(list.begin(), list.end(), static_cast<CSprite*>(s)), list.end());
    rig.Key('Q');  // nothing left to reach
    rig.Script(EventType::MouseMove, 5, 5);
    rig.host.PumpPending();
}
