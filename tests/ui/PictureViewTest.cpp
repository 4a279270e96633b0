/*
 * Drives the picture view mostly by direct calls, with real window events for the keys and the
 * toolbar, and checks the zoom, the visible part of the picture and the messages sent to the
 * parent. Each test builds its own rig, in which a probe parent collects what the view reports.
 * Messages are queued, so a test pumps them before it reads them. Setting a picture fits it to the
 * view, and this is the zoom from which most tests start. The rectangles of the drawn parts are
 * read after a call to Draw.
 */
#include <gtest/gtest.h>

#include "SpriteTestKit.h"
#include "platform/WindowEvents.h"
#include "ui/PictureView.h"
#include "ui/SButton.h"

namespace {

struct ViewRig {
    // Borders take 8 pixels of the width and 39 of the height, so the default size leaves a square
    // of 500 and a large square picture fits at 500 / side.
    ViewRig(int32_t w = 508, int32_t h = 539)
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 800, 700);
        view.m_inputFlags = 3;
        EXPECT_EQ(view.Create(rig.window.get(), parent, 7, 0, 0, w, h, 1), 1);
        parent->AddChild(&view);
        view.SetRect(0, 0, w, h);  // view rectangle 500 x 500 at (4, 35)
    }
    ~ViewRig()
    {
        // The view is released while its window still exists: rig is declared first and is
        // therefore destroyed last.
        view.Release(0);
        for (ImageBGRA8* p : {&picture}) FreeImageBuffer(*p);
        SetProgramFolder(u"");
    }
    void Picture(int32_t w, int32_t h)
    {
        // Frees the previous picture, so a test may call this several times.
        FreeImageBuffer(picture);
        ASSERT_EQ(CreateImageBGRA8(picture, w, h), 1);
        // Each pixel holds its own position, x in blue and y in green (both modulo 256), so a
        // drawn pixel tells which source pixel it came from.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                picture.Row(y)[x] = Pixel8{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 128, 255};
        view.SetImage(&picture, u"photo");
    }
    std::vector<SpriteMessage> Pump()
    {
        rig.host.PumpPending();
        // Hands over the messages and clears the list, so the next call returns only what arrived
        // after this one.
        auto out = parent->messages;
        parent->messages.clear();
        return out;
    }
    WindowRig rig;
    CProbeSprite* parent = nullptr;
    CSPicView view;
    ImageBGRA8 picture{};
};

}  // namespace

TEST(PictureView, BestFitNeverEnlargesAndShrinksToTheView)
{
    ViewRig r;
    r.Picture(200, 100);
    // 500 / 200 would allow 2.5, but the fit stops at 1.
    EXPECT_DOUBLE_EQ(r.view.m_zoom, 1.0);
    r.Picture(2000, 1000);
    EXPECT_DOUBLE_EQ(r.view.m_zoom, 0.25);
    EXPECT_EQ(r.view.m_visible.right, 2000);
    auto m = r.Pump();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().code, kSmPicViewChanged);
    EXPECT_EQ(m.back().p1, 0);
}

// A zoom between two steps goes to the next step in the asked direction, as 2.5 goes down to 2;
// beyond the ends it comes back to the limit, as 25 goes to 20. EXPECT_DOUBLE_EQ allows only a few
// units in the last place, so the expected values need these exact digits: 2.0 / 3 would not match
// 0.66666666666.
TEST(PictureView, ZoomStepsAndLimits)
{
    ViewRig r;
    r.Picture(1000, 1000);
    struct Case {
        double from;
        bool in;
        double to;
    } cases[] = {
        {20, true, 20},  {0.1, false, 0.1}, {0.05, true, 0.1}, {25, false, 20},
        {0.5, true, 0.66666666666}, {1, false, 0.66666666666}, {10, true, 20}, {2.5, false, 2},
    };
    for (const Case& c : cases) {
        r.view.m_zoom = c.from;
        r.view.StepZoom(c.in, 500, 500);
        EXPECT_DOUBLE_EQ(r.view.m_zoom, c.to) << c.from << (c.in ? " in" : " out");
    }
    // Centred on the given point: at zoom 2 a 500 px view shows 250 picture px.
    r.view.m_zoom = 1;
    // The point is in picture pixels, far enough from the edges that 475 to 725 needs no clamping.
    r.view.StepZoom(true, 600, 400);
    EXPECT_EQ(r.view.m_visible.left, 600 - 125);
    EXPECT_EQ(r.view.m_visible.top, 400 - 125);
    EXPECT_EQ(r.view.m_visible.right, 600 + 125);
}

TEST(PictureView, OriginIsKeptInsideThePictureAndScreenMapsBack)
{
    ViewRig r;
    r.Picture(1000, 800);
    r.view.SetZoom(2.0);
    // At zoom 2 the view shows 250 picture pixels each way, so the largest top is 800 - 250 = 550
    // and the smallest left is 0.
    r.view.SetOrigin(-20, 900);
    EXPECT_EQ(r.view.m_visible.left, 0);
    EXPECT_EQ(r.view.m_visible.bottom, 800);
    EXPECT_EQ(r.view.m_visible.top, 550);
    const SpritePoint p = r.view.ScreenToImage(4 + 101, 35 + 10);
    EXPECT_EQ(p.x, 51);  // 50.5 rounds up
    EXPECT_EQ(p.y, 555);
    // A point outside the view rectangle gives (0, 0), not the nearest visible pixel, which would
    // be (0, 550).
    const SpritePoint outside = r.view.ScreenToImage(2, 2);
    EXPECT_EQ(outside.x, 0);
    EXPECT_EQ(outside.y, 0);
}

TEST(PictureView, ShortDragIsAClickLongDragPans)
{
    ViewRig r;
    r.Picture(2000, 2000);
    r.view.SetZoom(1.0);
    // Leaves room to pan in every direction, so the clamping of the origin cannot hide a movement.
    r.view.SetOrigin(500, 500);
    r.view.m_reportClicks = 1;
    r.Pump();
    r.view.OnLButtonDown(100, 100, 0);
    r.view.OnMouseMove(104, 103, 0);
    r.view.OnLButtonUp(104, 103, 0);
    auto m = r.Pump();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().p1, 1);
    const SpritePoint at = r.view.ScreenToImage(104, 103);
    // The click position is packed in picture pixels, x in the low 16 bits and y above them.
    EXPECT_EQ(m.back().p2, at.x + (static_cast<intptr_t>(at.y) << 16));

    const int32_t left = r.view.m_visible.left;
    r.view.OnLButtonDown(100, 100, 0);
    r.view.OnMouseMove(140, 100, 0);
    EXPECT_EQ(r.view.m_visible.left, left - 40);  // the grabbed point stays under the pointer
    r.view.OnLButtonUp(140, 100, 0);
    m = r.Pump();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().p1, 10);
    EXPECT_EQ(r.view.m_dragging, 0);
}

TEST(PictureView, NavigatorOnlyWhenLessThanHalfIsVisibleInALargeView)
{
    ViewRig r;
    r.Picture(800, 800);
    r.view.FitImage();
    r.view.Draw(1);
    // A navigator that is not shown has an empty rectangle.
    EXPECT_EQ(r.view.m_navigator.right, r.view.m_navigator.left);
    // Now 250 of 800 pixels show in each direction, about 31 percent. The following Draw places
    // the navigator, so it has to come before the press.
    r.view.SetZoom(2.0);
    r.view.Draw(2);
    EXPECT_EQ(r.view.m_navigator.right - r.view.m_navigator.left, 150);
    EXPECT_EQ(r.view.m_navigator.right, r.view.m_view.right - 1);
    // A press in its top-left corner centres the view there.
    r.view.OnLButtonDown(r.view.m_navigator.left, r.view.m_navigator.top, 0);
    // Centring on the corner would put the origin at a negative position, which is clamped to 0.
    EXPECT_EQ(r.view.m_visible.left, 0);
    EXPECT_EQ(r.view.m_visible.top, 0);
}

TEST(PictureView, NoNavigatorInASmallView)
{
    // Far less than half of the picture shows here too, so it is the size of the view that keeps
    // the navigator away.
    ViewRig small(300, 300);
    small.Picture(800, 800);
    small.view.SetZoom(2.0);
    small.view.Draw(1);
    EXPECT_EQ(small.view.m_navigator.right, small.view.m_navigator.left);
}

TEST(PictureView, LockedZoomAcceptsOnlyOne)
{
    ViewRig r;
    r.Picture(1000, 1000);
    // Locked only after the fit has set 500 / 1000 = 0.5, so the checks below show that a refused
    // zoom leaves the old value standing.
    r.view.m_zoomLocked = 1;
    r.view.SetZoom(2.0);
    EXPECT_DOUBLE_EQ(r.view.m_zoom, 0.5);
    r.view.OnMouseWheel(100, 100, 120);
    EXPECT_DOUBLE_EQ(r.view.m_zoom, 0.5);
    r.view.SetZoom(1.0);
    EXPECT_DOUBLE_EQ(r.view.m_zoom, 1.0);
}

// Keys through the window to the focused view: plus and minus zoom only
// with Ctrl held, and Ctrl is the window's, so a change made while a popup or
// another sprite had the focus counts once the view has it back.
TEST(PictureView, CtrlWithPlusOrMinusZoomsByTheWindowsKeyState)
{
    ViewRig r;
    r.Picture(1000, 1000);
    ASSERT_DOUBLE_EQ(r.view.m_zoom, 0.5);
    auto key = [&r](uint32_t vk, platform::EventType type = platform::EventType::KeyDown) {
        // Without the reset, a key sent again could be taken for a repeat of the one before.
        ResetKeyRepeatFilter();
        r.rig.Key(vk, type);
    };
    auto focus = [&r](CMessageSprite* s) { r.rig.window->SetFocusSprite(s, 0); };
    focus(&r.view);
    key(platform::VK_ADD);
    key(platform::VK_OEM_MINUS);
    EXPECT_DOUBLE_EQ(r.view.m_zoom, 0.5);
    key(platform::VK_CONTROL);
    // Covers the keypad and the main row. Each step starts from the zoom the one before left, so
    // their order matters; the last returns to 0.5 with Ctrl still down.
    const struct {
        uint32_t vk;
        double zoom;
    } steps[] = {{platform::VK_ADD, 0.66666666666}, {platform::VK_OEM_PLUS, 1.0},
                 {platform::VK_SUBTRACT, 0.66666666666}, {platform::VK_OEM_MINUS, 0.5}};
    for (const auto& s : steps) {
        key(s.vk);
        EXPECT_DOUBLE_EQ(r.view.m_zoom, s.zoom) << s.vk;
    }

    // Released while a popup had the focus: plus alone does nothing after.
    auto* popup = r.rig.Probe<CProbePopup>(600, 600, 700, 680, nullptr, 160);
    r.rig.window->ShowPopup(popup);
    key(platform::VK_CONTROL, platform::EventType::KeyUp);
    r.rig.window->ClosePopup(popup);
    focus(&r.view);
    key(platform::VK_ADD);
    EXPECT_DOUBLE_EQ(r.view.m_zoom, 0.5);

    // Pressed while another sprite had the focus: plus zooms after.
    CProbeSprite* other = r.rig.Probe(700, 0, 800, 20);
    // The probe must accept the focus, or Ctrl would not be pressed while another sprite has it.
    other->canFocus = 1;
    focus(other);
    key(platform::VK_CONTROL);
    focus(&r.view);
    key(platform::VK_ADD);
    EXPECT_DOUBLE_EQ(r.view.m_zoom, 0.66666666666);
}

TEST(PictureView, ToolbarAndMenuCommands)
{
    ViewRig r;
    r.Picture(2000, 2000);
    SpriteMessage m;
    m.code = kSmButtonClicked;
    m.p1 = 0x10004;  // real size
    r.view.OnMessage(m);
    EXPECT_DOUBLE_EQ(r.view.m_zoom, 1.0);
    // The real size starts at the left edge; a centred view would start at (2000 - 500) / 2 = 750.
    EXPECT_EQ(r.view.m_visible.left, 0);
    m.p1 = 0x10002;  // zoom out
    r.view.OnMessage(m);
    EXPECT_DOUBLE_EQ(r.view.m_zoom, 0.66666666666);
    m.code = kSmMenuCommand;
    // Menu commands have their own numbers: 2 sets zoom 8 and 1 goes back to the fit, 500 / 2000 =
    // 0.25.
    m.p1 = 2;
    r.view.OnMessage(m);
    EXPECT_DOUBLE_EQ(r.view.m_zoom, 8.0);
    m.p1 = 1;
    r.view.OnMessage(m);
    EXPECT_DOUBLE_EQ(r.view.m_zoom, 0.25);
}

TEST(PictureView, DrawsTheScaledPictureCentredWithTheZoomLabel)
{
    ViewRig r;
    r.Picture(250, 100);
    r.view.Draw(1);
    // 125 is half of the 500 - 250 pixels left over at zoom 1.
    EXPECT_EQ(r.view.m_shown.left, 4 + 125);
    EXPECT_EQ(r.view.m_shown.right - r.view.m_shown.left, 250);
    const Pixel8 p = r.view.m_surface.Row(r.view.m_shown.top + 7)[r.view.m_shown.left + 9];
    EXPECT_EQ(p.b, 9);
    EXPECT_EQ(p.g, 7);
    EXPECT_GT(r.view.m_zoomLabel.right, r.view.m_zoomLabel.left);
}

// Real pointer input through the window, as a user reaches the view's own
// toolbar: the zoom-in button (cell 0) sits at (4, 4) in the view.
TEST(PictureView, ToolbarButtonsTakeHoverAndClicksThroughTheView)
{
    ViewRig r;
    r.Picture(2000, 2000);
    r.Pump();
    ASSERT_DOUBLE_EQ(r.view.m_zoom, 0.25);
    CSButton* zoomIn = r.view.m_toolbar.m_items[0].button;
    ASSERT_NE(zoomIn, nullptr);
    // Parent and view both start at the window's origin, so window and view coordinates are the
    // same here.
    r.rig.Script(platform::EventType::MouseMove, 15, 15);
    EXPECT_EQ(zoomIn->IsHovered(), 1);
    r.rig.Script(platform::EventType::LButtonDown, 15, 15);
    r.rig.Script(platform::EventType::LButtonUp, 15, 15);
    // The zoom is read after pumping, so that a click still waiting in the queue has been handled.
    r.Pump();
    EXPECT_DOUBLE_EQ(r.view.m_zoom, 0.333333333);

    // Pressed and released without a move first (the button never hovered).
    r.rig.Script(platform::EventType::MouseMove, 300, 300);
    EXPECT_EQ(zoomIn->IsHovered(), 0);
    // Called on the view itself, so no mouse move reaches the button before the press.
    r.view.OnLButtonDown(15, 15, 0);
    r.view.OnLButtonUp(15, 15, 0);
    r.Pump();
    EXPECT_DOUBLE_EQ(r.view.m_zoom, 0.5);
}
