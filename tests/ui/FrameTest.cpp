// The window chrome: zones, the interior skipped by composition, edge drags
// held at the minimum size, caption double-clicks and the title buttons.
#include <gtest/gtest.h>

#include <cstring>

#include "SpriteTestKit.h"
#include "ui/Frame.h"

namespace {

// Runs a window chrome sprite on a simulated host and checks how it sorts points into zones and
// turns mouse input into moves, resizes and maximizing. The rig loads the skin, sizes the chrome
// to the whole logical window and adds it as a top-level sprite; tests then script mouse events
// and read back the frame's fields and the host's geometry. A drag takes its position from the
// host's global cursor, so tests move that cursor and then send a move event to have it noticed.
struct FrameRig {
    FrameRig()
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        rig.Frame();
        W = rig.window->LogicalWidth();
        H = rig.window->LogicalHeight();
        // A fatal gtest assertion cannot be used in a constructor, so the result is kept for each
        // test to assert.
        created = frame.Create(rig.window.get(), nullptr, kChromeSpriteId, 0, 0, W, H, 0);
        rig.window->AddTopLevelSprite(&frame);
    }
    ~FrameRig()
    {
        // The chrome is a member, destroyed before the window it was added to, so it has to leave
        // the window's sprite list first.
        rig.window->RemoveSprite(&frame);
        SetProgramFolder(u"");
    }
    WindowRig rig{1200, 800};
    CFrame frame;
    int32_t W = 0, H = 0;
    int32_t created = 0;
};

}  // namespace

TEST(Frame, ZonesAndTheInteriorLeftToThePages)
{
    FrameRig r;
    ASSERT_EQ(r.created, 1);
    const int32_t W = r.W, H = r.H;
    struct Case {
        int32_t x, y, zone;
    };
    // Points sit on both sides of each border. The left border covers x 0 to 7, while the right
    // one starts at W - 7, so with W = 1200, x = 1192 is still the top edge and 1193 is the
    // corner.
    const Case cases[] = {{0, 0, 0},      {7, 7, 0},          {8, 0, 1},      {W - 8, 0, 1},
                          {W - 7, 3, 2},  {100, 20, 3},       {3, 100, 4},    {100, 100, 5},
                          {W - 1, 100, 6}, {0, H - 1, 8},     {100, H - 7, 9}, {W - 1, H - 1, 10}};
    for (const Case& c : cases) EXPECT_EQ(r.frame.ZoneAt(c.x, c.y), c.zone) << c.x << "," << c.y;
    // The chrome reports no content only for an area wholly inside its borders and below y = 64;
    // the next three calls each cross one limit by a single pixel.
    EXPECT_EQ(r.frame.HasContentIn(8, 64, W - 8, H - 8), 0);
    EXPECT_EQ(r.frame.HasContentIn(7, 64, 100, 100), 1);
    EXPECT_EQ(r.frame.HasContentIn(8, 63, 100, 100), 1);
    EXPECT_EQ(r.frame.HasContentIn(8, 64, W - 7, 100), 1);
    EXPECT_EQ(r.frame.m_close.m_left, W - 29);
    EXPECT_EQ(r.frame.m_minimize.m_left, W - 73);
}

TEST(Frame, LeftEdgeDragStopsAtTheMinimumWidth)
{
    FrameRig r;
    ASSERT_EQ(r.created, 1);
    r.frame.m_maximized = 0;
    int32_t x0 = 0, y0 = 0, w0 = 0, h0 = 0;
    r.rig.host.GetPosition(x0, y0);
    r.rig.host.GetClientSize(w0, h0);
    // The width must leave room for both drags: one asks for 975 and is refused, the other takes
    // off 10 and must stay at 981 or more.
    ASSERT_GT(w0, 1000);
    r.rig.Script(platform::EventType::MouseMove, 2, 300);
    ASSERT_EQ(r.frame.m_zone, 4);
    r.rig.Script(platform::EventType::LButtonDown, 2, 300, 1);
    ASSERT_EQ(r.frame.m_dragging, 1);
    // Narrower than 981: the edge stays.
    r.rig.host.SetGlobalCursor(x0 + w0 - 975, y0 + 300);
    r.rig.Script(platform::EventType::MouseMove, 2, 300, 1);
    int32_t x = 0, y = 0, w = 0, h = 0;
    r.rig.host.GetPosition(x, y);
    r.rig.host.GetClientSize(w, h);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(w, w0);
    // The event still says (2, 300); only the global cursor has moved. The left edge lands on the
    // cursor itself, at x0 + 10, and the right edge must stay where it was.
    r.rig.host.SetGlobalCursor(x0 + 10, y0 + 300);
    r.rig.Script(platform::EventType::MouseMove, 2, 300, 1);
    r.rig.host.GetPosition(x, y);
    r.rig.host.GetClientSize(w, h);
    EXPECT_EQ(x, x0 + 10);
    EXPECT_EQ(x + w, x0 + w0);
    r.rig.Script(platform::EventType::LButtonUp, 2, 300, 0);
    EXPECT_EQ(r.frame.m_dragging, 0);
}

TEST(Frame, CaptionDoubleClickAndTitleButtons)
{
    FrameRig r;
    ASSERT_EQ(r.created, 1);
    // Starting from the normal state makes the double-click's switch to maximized visible.
    r.frame.m_maximized = 0;
    r.rig.Script(platform::EventType::MouseMove, 300, 20);
    r.rig.Script(platform::EventType::LButtonDblClk, 300, 20, 1);
    EXPECT_EQ(r.frame.m_maximized, 1);
    EXPECT_TRUE(r.rig.host.IsMaximized());
    // The middle button now shows restore.png.
    ScopedImage<ImageBGRA8> restore;
    ASSERT_EQ(LoadSkinImage(*restore, GetSkinPath(u"restore.png")), 1);
    EXPECT_EQ(r.frame.m_restore.Icon().pixelCount, restore->pixelCount);
    EXPECT_EQ(std::memcmp(r.frame.m_restore.Icon().data, restore->data, restore->byteSize), 0);

    // A press over a title button does not start a drag; its click restores.
    const int32_t bx = r.frame.m_restore.m_left + 5, by = 12;
    // The move comes first so that the button is hovered when the press arrives.
    r.rig.Script(platform::EventType::MouseMove, bx, by);
    r.rig.Script(platform::EventType::LButtonDown, bx, by, 1);
    EXPECT_EQ(r.frame.m_dragging, 0);
    r.rig.Script(platform::EventType::LButtonUp, bx, by, 0);
    // The button's click reaches the frame through the message queue, so the state is checked only
    // after pumping.
    r.rig.host.PumpPending();
    EXPECT_EQ(r.frame.m_maximized, 0);
    EXPECT_FALSE(r.rig.host.IsMaximized());
}

TEST(Frame, CaptionDragKeepsThePressPointUnderTheCursorAtScale15)
{
    platform::SetScaleOverride(1.5);
    WindowRig rig(1800, 1200, 1.5);
    SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
    ASSERT_EQ(LoadUIResources(nullptr), 1);
    rig.Frame();
    CFrame frame;
    ASSERT_EQ(frame.Create(rig.window.get(), nullptr, kChromeSpriteId, 0, 0,
                           rig.window->LogicalWidth(), rig.window->LogicalHeight(), 0), 1);
    rig.window->AddTopLevelSprite(&frame);
    frame.m_maximized = 0;
    int32_t x0 = 0, y0 = 0;
    rig.host.GetPosition(x0, y0);
    // Device (150, 30) is logical (100, 20), in the caption.
    rig.Script(platform::EventType::MouseMove, 150, 30);
    rig.Script(platform::EventType::LButtonDown, 150, 30, 1);
    ASSERT_EQ(frame.m_zone, 3);
    // The cursor goes 40 right and 25 down from the press point in device pixels. The window must
    // move by exactly that, not by the logical distance, which would be about 27 and 17.
    rig.host.SetGlobalCursor(x0 + 150 + 40, y0 + 30 + 25);
    rig.Script(platform::EventType::MouseMove, 150, 30, 1);
    int32_t x = 0, y = 0;
    rig.host.GetPosition(x, y);
    EXPECT_EQ(x, x0 + 40);
    EXPECT_EQ(y, y0 + 25);
    rig.Script(platform::EventType::LButtonUp, 150, 30, 0);
    rig.window->RemoveSprite(&frame);
    SetProgramFolder(u"");
}
