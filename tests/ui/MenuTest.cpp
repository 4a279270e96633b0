// The popup menu: building and duplicates, placement, the slide, keys and
// mnemonics, submenu rules, message 11 only after the fade, and the click
// outside handed back to what lies under the menu.
#include <gtest/gtest.h>

#include "SpriteTestKit.h"
#include "ui/SMenu.h"

namespace {

// Shared set-up for the menu tests. The owner is a probe covering the whole window, so it receives
// the menu's messages as well as clicks that miss the menu. The tests declare the rig before their
// menus, so the menus are destroyed first, while the window still exists.
struct MenuRig {
    explicit MenuRig(int32_t w = 640, int32_t h = 480) : rig(w, h)
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        owner = rig.Probe(0, 0, w, h);
        rig.Frame();
    }
    ~MenuRig() { SetProgramFolder(u""); }
    // Item i gets the key 'A' + i and the command 100 + i. The second item is therefore key B with
    // command 101, the number later expected in the messages.
    static void Fill(CSMenu& m, int count)
    {
        for (int i = 0; i < count; ++i) {
            const char16_t key[2] = {static_cast<char16_t>(u'A' + i), 0};
            m.AddItem(key, 100 + i, (std::u16string(u"Item ") + key).c_str(), nullptr);
        }
    }
    // Frames until the menu's animation ends.
    void Settle(CSMenu& m)
    {
        // The limit of 40 frames keeps an animation that never ends from hanging the test; the
        // checks that follow then fail instead.
        for (int i = 0; i < 40 && m.m_animationState != 0; ++i) rig.Frame();
    }
    // Delivers what is pending, then takes and clears the owner's messages, so a call reports only
    // what arrived since the previous one.
    std::vector<SpriteMessage> Pump()
    {
        rig.host.PumpPending();
        auto out = owner->messages;
        owner->messages.clear();
        return out;
    }
    WindowRig rig;
    CProbeSprite* owner = nullptr;
};

}  // namespace

TEST(Menu, BuildMeasuresItemsAndRefusesDuplicates)
{
    MenuRig r;
    CSMenu m;
    m.AddItem(u"R", 1, u"Rotate", nullptr);
    m.AddItem(u"", 0, u"", nullptr);  // separator
    m.AddItemEx(u"L", 2, u"Level", nullptr, u"Ctrl+L", nullptr);
    // An item is refused if either its key or its command is in use, so these two calls leave the
    // count at three.
    m.AddItem(u"R", 9, u"Again", nullptr);  // key taken
    m.AddItem(u"X", 2, u"Again", nullptr);  // command taken
    ASSERT_EQ(m.ItemCount(), 3u);
    // The index counts the separator too. With a nullptr key the search goes by command, and key
    // comparison is case-sensitive here.
    EXPECT_EQ(m.FindItem(u"L", 0), 2);
    EXPECT_EQ(m.FindItem(nullptr, 1), 0);
    EXPECT_EQ(m.FindItem(u"l", 0), -1);
    ASSERT_EQ(m.Build(), 1);
    // Two pixels of border, two rows of 20 and a separator of 10 make 52.
    EXPECT_EQ(m.m_contentHeight, 2 + 20 + 10 + 20);
    const SpriteMenuItem& level = m.Item(2);
    // Only a row with an accelerator pays for the accelerator's image and the extra 50 pixels, so
    // the widest row may be either one.
    const int32_t widest = std::max(m.Item(0).captionImage.width + 13,
                                    level.captionImage.width + 13 + level.acceleratorImage.width + 50);
    EXPECT_EQ(m.m_contentWidth, widest + 5 + 20);
    // An icon found in neither folder fails the build and the menu is not shown.
    CSMenu bad;
    bad.AddItemEx(u"Q", 5, u"Missing", u"no-such-icon.png", nullptr, nullptr);
    // ShowMenu builds the menu itself, so the failed build shows up as its return value, and no
    // popup is left registered in the window.
    EXPECT_EQ(bad.ShowMenu(r.rig.window.get(), true, true, r.owner, 10, 10), 0);
    EXPECT_EQ(r.rig.window->TopPopup(), nullptr);
}

TEST(Menu, PlacementFlipsAndTheUpwardMenuScrolls)
{
    MenuRig r;
    const int32_t W = r.rig.window->LogicalWidth(), H = r.rig.window->LogicalHeight();
    // The positions below assume room for a 102-pixel menu above the anchor.
    ASSERT_GT(H, 200);
    CSMenu m;
    MenuRig::Fill(m, 5);  // 102 px high
    // The two flags ask for right and down. Only 30 pixels remain below the anchor and 10 to its
    // right, so both directions flip.
    ASSERT_EQ(m.ShowMenu(r.rig.window.get(), true, true, r.owner, W - 10, H - 30), 1);
    EXPECT_EQ(m.m_upward, 1);
    EXPECT_EQ(m.m_right, W - 10);  // no room on the right: opens to the left of the point
    EXPECT_EQ(m.m_boxBottom, H - 30);
    // The sprite is taller than the visible box: its bottom is the window's, while m_boxBottom
    // stays at the anchor.
    EXPECT_EQ(m.m_bottom, H);  // a full-height column
    m.Close(false);
    CSMenu left;
    MenuRig::Fill(left, 5);
    // Here both flags are false: 10 pixels to the left and 50 above are too few, so both flip the
    // other way.
    ASSERT_EQ(left.ShowMenu(r.rig.window.get(), false, false, r.owner, 10, 50), 1);
    EXPECT_EQ(left.m_left, 10);   // asked left without room: right of the point
    EXPECT_EQ(left.m_upward, 0);  // asked up without room: downward
    left.Close(false);

    // Upward with less than 20 px to spare above: starts 20 px down, scrolled.
    CSMenu up;
    MenuRig::Fill(up, 5);
    // Above the anchor there are 112 - 102 = 10 pixels, less than the 20 kept free. The box starts
    // at 20 and has 92 pixels for 102 of content, which leaves 10 to scroll.
    ASSERT_EQ(up.ShowMenu(r.rig.window.get(), false, true, r.owner, 10, 112), 1);
    ASSERT_EQ(up.m_upward, 1);
    EXPECT_EQ(up.m_boxTop, 20);
    EXPECT_EQ(up.m_scrollOffset, 10);
    EXPECT_TRUE(up.m_scrollBar.m_visible.load());
    const SpriteMenuItem& last = up.Item(up.ItemCount() - 1);
    EXPECT_EQ(last.y + last.rowHeight, 112 - 1);  // next to the anchor
    up.Close(false);
}

TEST(Menu, SlideStartsFourOrTwoTimesAsFar)
{
    MenuRig r;
    for (int count : {10, 11}) {
        CSMenu m;
        MenuRig::Fill(m, count);
        // The start positions are read before a frame runs, since frames move the rows towards
        // their resting place.
        ASSERT_EQ(m.ShowMenu(r.rig.window.get(), true, true, r.owner, 10, 5), 1);
        const SpriteMenuItem& it = m.Item(3);
        const int k = count <= 10 ? 4 : 2;
        // The distance from the anchor at y = 5 is multiplied, not the position itself. A row
        // resting 60 pixels below it starts 240 below with ten items, but 120 below with eleven.
        EXPECT_EQ(it.slideY, 5 + k * (it.y - 5)) << count;
        m.Close(false);
    }
}

TEST(Menu, KeysMoveTheBarOverSelectableItems)
{
    MenuRig r;
    CSMenu m;
    m.AddItem(u"A", 1, u"One", nullptr);
    m.AddItem(u"B", 2, u"Two", nullptr);
    m.AddItem(u"", 0, u"", nullptr);
    m.AddItem(u"C", 3, u"Three", nullptr);
    m.AddItem(u"D", 4, u"Four", nullptr);
    // EnableItem takes the command, not the index, as the one-item menu further down shows with
    // command 9.
    m.EnableItem(4, 0);
    ASSERT_EQ(m.ShowMenu(r.rig.window.get(), true, true, r.owner, 10, 10), 1);
    m.OnKeyDown(38, 1, 0);  // Up with nothing hot: the last selectable
    EXPECT_EQ(m.m_hot, 3);
    // The bar does not wrap round: past the last selectable item it is parked out of sight at
    // -100, and the next Down begins at the top again.
    m.OnKeyDown(40, 1, 0);  // only a disabled item after it: nothing hot
    EXPECT_EQ(m.m_hot, -1);
    EXPECT_EQ(m.m_barTargetY, -100);
    m.OnKeyDown(40, 1, 0);
    EXPECT_EQ(m.m_hot, 0);
    m.OnKeyDown(40, 1, 0);
    m.OnKeyDown(40, 1, 0);  // over the separator
    EXPECT_EQ(m.m_hot, 3);
    // Key 36 goes to the first selectable item and 35 to the last one, which is index 3 because
    // index 4 is disabled.
    m.OnKeyDown(36, 1, 0);
    EXPECT_EQ(m.m_hot, 0);
    m.OnKeyDown(35, 1, 0);
    EXPECT_EQ(m.m_hot, 3);
    m.OnKeyDown(38, 1, 0);
    EXPECT_EQ(m.m_hot, 1);
    m.Close(false);
    // A menu with nothing selectable hides the bar.
    CSMenu dead;
    dead.AddItem(u"Z", 9, u"Off", nullptr);
    dead.EnableItem(9, 0);
    ASSERT_EQ(dead.ShowMenu(r.rig.window.get(), true, true, r.owner, 10, 10), 1);
    dead.OnKeyDown(40, 1, 0);
    EXPECT_EQ(dead.m_hot, -1);
    EXPECT_EQ(dead.m_barTargetY, -100);
    dead.Close(false);
}

TEST(Menu, CommandArrivesOnlyAfterTheFadeAndASingleItemFadesInOneStep)
{
    MenuRig r;
    CSMenu m;
    MenuRig::Fill(m, 3);
    ASSERT_EQ(m.ShowMenu(r.rig.window.get(), true, true, r.owner, 10, 10), 1);
    // The menu has to finish appearing first, so that the state seen after Enter belongs to
    // closing.
    r.Settle(m);
    EXPECT_EQ(m.m_opacity, 255);
    m.OnKeyDown(40, 1, 0);
    m.OnKeyDown(40, 1, 0);
    // Two Downs make index 1 hot, so Enter chooses command 101. State 2 means the menu is fading
    // out; the command is held back until that ends.
    m.OnKeyDown(13, 1, 0);
    EXPECT_EQ(m.m_animationState, 2);
    r.rig.Frame();
    EXPECT_TRUE(r.Pump().empty());  // still fading
    r.Settle(m);
    auto msgs = r.Pump();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].code, kSmMenuCommand);
    EXPECT_EQ(msgs[0].p1, 101);
    // Closing empties the menu, so it has to be filled again before it can be shown once more.
    EXPECT_EQ(m.ItemCount(), 0u);  // released on close
    EXPECT_EQ(r.rig.window->TopPopup(), nullptr);

    CSMenu one;
    MenuRig::Fill(one, 1);
    ASSERT_EQ(one.ShowMenu(r.rig.window.get(), true, true, r.owner, 10, 10), 1);
    // With a single item one frame is enough to reach full opacity, and one more after Esc to lose
    // it.
    r.rig.Frame();
    EXPECT_EQ(one.m_opacity, 255);
    one.OnKeyDown(27, 1, 0);  // Esc: cancelled
    r.rig.Frame();
    EXPECT_EQ(one.m_opacity, 0);
    r.Settle(one);
    EXPECT_TRUE(r.Pump().empty());
    EXPECT_FALSE(one.m_visible.load());
}

TEST(Menu, SubmenuStaysForTheNeighbourAndMnemonicsSearchTheParent)
{
    MenuRig r;
    CSMenu main, sub;
    MenuRig::Fill(sub, 2);  // A, B
    main.AddItem(u"X", 1, u"First", nullptr);
    main.AddItemEx(u"S", 2, u"More", nullptr, nullptr, &sub);
    main.AddItem(u"Y", 3, u"Third", nullptr);
    main.AddItem(u"Z", 4, u"Fourth", nullptr);
    main.AddItem(u"W", 5, u"Fifth", nullptr);
    ASSERT_EQ(main.ShowMenu(r.rig.window.get(), true, true, r.owner, 10, 10), 1);
    r.Settle(main);
    // Making the item with a submenu hot opens it at once, one pixel to the right of the parent,
    // and it becomes the top popup.
    main.SetHot(1);
    ASSERT_EQ(main.m_openSubmenu, &sub);
    EXPECT_EQ(r.rig.window->TopPopup(), &sub);
    EXPECT_EQ(sub.m_left, main.m_right + 1);
    // Keeping the submenu open over an adjacent row lets the pointer cross that row on its way
    // without losing it.
    main.SetHot(2);  // the neighbour keeps it
    EXPECT_TRUE(sub.m_visible.load());
    main.SetHot(4);  // two away hides it
    EXPECT_FALSE(sub.m_visible.load());
    EXPECT_EQ(main.m_openSubmenu, nullptr);
    EXPECT_EQ(r.rig.window->TopPopup(), &main);

    main.SetHot(1);
    r.Settle(sub);
    // Unlike FindItem, the mnemonic ignores case: 'z' finds the key Z. The submenu passes the
    // search up, and the parent closes with its own item chosen.
    sub.OnKeyDown('z', 1, 0);  // not in the submenu, but in its parent
    EXPECT_EQ(main.m_animationState, 2);
    // m_chosen holds the index 3, whereas the message carries that item's command, 4.
    EXPECT_EQ(main.m_chosen, 3);
    r.Settle(main);
    auto msgs = r.Pump();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].p1, 4);
    EXPECT_FALSE(sub.m_visible.load());
    EXPECT_EQ(r.rig.window->TopPopup(), nullptr);
}

TEST(Menu, ClickOutsideClosesAtOnceAndReachesWhatLiesBelowMoveFirst)
{
    MenuRig r;
    CSMenu m;
    MenuRig::Fill(m, 3);
    ASSERT_EQ(m.ShowMenu(r.rig.window.get(), true, true, r.owner, 10, 10), 1);
    r.Settle(m);
    // Events from opening the menu are discarded, so the order below consists of the click alone.
    r.owner->events.clear();
    // The real release is already waiting when the menu takes the press.
    r.rig.host.ScriptMouse(platform::EventType::LButtonUp, 400, 300, 0);
    // The press is handed back to the owner and must overtake the release already queued.
    // Otherwise the owner would see "up" before "down".
    r.rig.Script(platform::EventType::LButtonDown, 400, 300, 1);
    // No frame has run since the press, so the menu went without a fade.
    EXPECT_FALSE(m.m_visible.load());
    EXPECT_EQ(r.rig.window->TopPopup(), nullptr);
    r.rig.host.PumpPending();
    std::vector<std::string> order;
    for (const auto& e : r.owner->events) order.push_back(e.what);
    EXPECT_EQ(order, (std::vector<std::string>{"move", "down", "up"}));
    ASSERT_FALSE(r.owner->events.empty());
    EXPECT_EQ(r.owner->events[0].x, 400);
    EXPECT_TRUE(r.Pump().empty());  // no command
}

TEST(Menu, PointerHighlightsAndClicksAnItemAndTheScrollBarScrolls)
{
    MenuRig r;
    CSMenu m;
    MenuRig::Fill(m, 4);
    ASSERT_EQ(m.ShowMenu(r.rig.window.get(), true, true, r.owner, 100, 50), 1);
    r.Settle(m);
    const SpriteMenuItem& third = m.Item(2);
    const int32_t x = m.m_left + 30, y = third.y + 10;
    r.rig.Script(platform::EventType::MouseMove, x, y);
    EXPECT_EQ(m.m_hot, 2);
    EXPECT_EQ(r.rig.host.CurrentCursor(), static_cast<int32_t>(platform::CursorKind::Hand));
    // The first line of a row counts as its edge and leaves the highlight as it was.
    r.rig.Script(platform::EventType::MouseMove, x, third.y);  // on the row's edge: unchanged
    EXPECT_EQ(m.m_hot, 2);
    // The press alone chooses the item; the command arrives although no release is sent.
    r.rig.Script(platform::EventType::LButtonDown, x, y, 1);
    r.Settle(m);
    auto msgs = r.Pump();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].p1, 102);

    // Scroll bar messages move the rows, within the content.
    CSMenu tall;
    MenuRig::Fill(tall, 5);
    ASSERT_EQ(tall.ShowMenu(r.rig.window.get(), false, true, r.owner, 100, 112), 1);
    ASSERT_EQ(tall.m_scrollOffset, 10);
    const int32_t before = tall.Item(0).y;
    // The message is built by hand, as if the bar had sent it. One arrow step covers the whole 10
    // pixels of scroll, and the rows move down by the same amount.
    tall.OnMessage(SpriteMessage{&tall.m_scrollBar, &tall, kSmScrollArrow1, 0, 0, 0});
    EXPECT_EQ(tall.m_scrollOffset, 0);
    EXPECT_EQ(tall.Item(0).y, before + 10);
    tall.OnMessage(SpriteMessage{&tall.m_scrollBar, &tall, kSmScrollArrow2, 0, 0, 0});
    EXPECT_EQ(tall.m_scrollOffset, 10);  // no further than the content
    tall.Close(false);
}

TEST(Menu, ASubmenuWorksEachTimeItIsOpened)
{
    MenuRig r;
    CSMenu sub, main;  // the main menu's items point at the submenu
    // The same two objects serve all three rounds, so state left over from a previous closing
    // would show in the second or third. Round 1 chooses with the keyboard, the others with the
    // mouse.
    for (int round = 0; round < 3; ++round) {
        // Filled afresh before each showing, as the pages do.
        main.Release(0);
        // By now main has let go of the item that points at sub, so sub is emptied with no parent
        // item referring to it.
        sub.Release(0);
        MenuRig::Fill(sub, 3);
        main.AddItemEx(u"S", 0, u"More", nullptr, nullptr, &sub);
        main.AddItem(u"X", 1, u"Second", nullptr);
        main.AddItem(u"Y", 2, u"Third", nullptr);
        ASSERT_EQ(main.ShowMenu(r.rig.window.get(), true, true, r.owner, 10, 10), 1);
        r.Settle(main);
        // Hovering over the first row is what opens the submenu here, not a call to SetHot.
        r.rig.Script(platform::EventType::MouseMove, main.m_left + 30, main.m_top + main.Item(0).y + 10);
        ASSERT_EQ(main.m_openSubmenu, &sub) << round;
        r.Settle(sub);
        ASSERT_TRUE(sub.IsShown()) << round;
        if (round == 1) {
            sub.OnKeyDown(40, 1, 0);
            // The second Down reaches index 1, the same item the mouse rounds click, so command
            // 101 is expected in all three.
            sub.OnKeyDown(40, 1, 0);
            sub.OnKeyDown(13, 1, 0);
        } else {
            const int32_t x = sub.m_left + 30, y = sub.m_top + sub.Item(1).y + 10;
            r.rig.Script(platform::EventType::MouseMove, x, y);
            r.rig.Script(platform::EventType::LButtonDown, x, y, 1);
            // The release comes when the choice is already made and must not produce a second
            // command.
            r.rig.Script(platform::EventType::LButtonUp, x, y, 0);
        }
        r.Settle(sub);
        auto msgs = r.Pump();
        ASSERT_EQ(msgs.size(), 1u) << round;
        EXPECT_EQ(msgs[0].code, kSmMenuCommand);
        EXPECT_EQ(msgs[0].p1, 101) << round;
        // Choosing in the submenu closes the parent as well, though only the submenu was waited
        // for.
        EXPECT_FALSE(main.m_visible.load());
        EXPECT_EQ(r.rig.window->TopPopup(), nullptr);
    }
}
