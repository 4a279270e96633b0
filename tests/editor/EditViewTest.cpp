// The edit view's geometry, zoom, scrolling, hand drag and the routing of
// input to the current tool.
#include "EditorTestKit.h"

#include "platform/WindowEvents.h"

namespace {

// A 2000 x 1000 document in a 600 x 400 picture area.
struct WideRig : ViewRig {
    // The 440-high view leaves 400 rows below the 40-pixel top panel. Fitting takes the smaller of
    // 600 / 2000 and 400 / 1000, so each test starts at zoom 0.3.
    WideRig()
    {
        AddLayer(doc, 2000, 1000, 1);
        view.ZoomToFit();
    }
    // Writing m_zoom sets only the factor; the SetScroll that follows brings the visible rectangle
    // in line with it. Afterwards 600 x 400 document pixels show from (0, 0), so one view pixel is
    // one document pixel and both axes have room to scroll.
    void ZoomOneAtTopLeft()
    {
        view.m_zoom = 1;
        view.SetScroll(0, 0);
    }
};

}  // namespace

TEST(EditView, BestFitShowsTheWholeDocumentCentredWithoutBars)
{
    WideRig r;
    EXPECT_DOUBLE_EQ(r.view.Zoom(), 0.3);
    const SpriteRect v = r.view.VisibleRect();
    EXPECT_EQ(v.left, 0);
    EXPECT_EQ(v.top, 0);
    EXPECT_EQ(v.right, 2000);
    EXPECT_EQ(v.bottom, 1000);
    // 600 x 300 of picture, centred in the 600 x 400 area under the top panel.
    const SpriteRect i = r.view.ImageRect();
    EXPECT_EQ(i.left, 0);
    // The picture is 1000 * 0.3 = 300 rows high, which leaves 100 of the 400 rows free. Half of
    // them go above it, below the panel: 40 + 50 = 90.
    EXPECT_EQ(i.top, 90);
    EXPECT_EQ(i.right, 600);
    EXPECT_EQ(i.bottom, 390);
    EXPECT_FALSE(r.view.m_hScroll.m_visible);
    EXPECT_FALSE(r.view.m_vScroll.m_visible);
}

// Width / 2000 is seldom exact in binary, so dividing the width by that zoom can land just under
// 2000. Truncating such a result would show 1999 columns and bring up a horizontal bar for the
// missing one.
TEST(EditView, BestFitNeverLosesTheLastColumnToRounding)
{
    for (int32_t width : {561, 854, 997, 1333, 1900}) {
        // The picture area is 1960 high, so the height would allow 1960 / 1200, above 1.6, while
        // no width here reaches 1. The width therefore decides the zoom in each case.
        ViewRig r(width, 2000);  // width-limited
        AddLayer(r.doc, 2000, 1200, 1);
        r.view.ZoomToFit();
        EXPECT_EQ(r.view.VisibleRect().right, 2000) << width;
        EXPECT_EQ(r.view.ImageRect().right - r.view.ImageRect().left, width) << width;
        EXPECT_FALSE(r.view.m_hScroll.m_visible) << width;
    }
}

TEST(EditView, SmallDocumentStaysAtActualSizeCentred)
{
    ViewRig r;
    AddLayer(r.doc, 100, 50, 2);
    r.view.ZoomToFit();
    // The area could hold the document six times enlarged (600 / 100), but fitting only shrinks
    // and stops at 1.
    EXPECT_DOUBLE_EQ(r.view.Zoom(), 1.0);
    const SpriteRect i = r.view.ImageRect();
    EXPECT_EQ(i.left, 250);
    EXPECT_EQ(i.top, 40 + 175);
    EXPECT_EQ(i.right - i.left, 100);
    EXPECT_FALSE(r.view.m_hScroll.m_visible);
    EXPECT_FALSE(r.view.m_vScroll.m_visible);
}

TEST(EditView, FitBeforeLayoutWaitsForTheViewSize)
{
    CBVDoc doc;
    AddLayer(doc, 2000, 1000, 3);
    WindowRig rig(1200, 900);
    SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
    ASSERT_EQ(LoadUIResources(nullptr), 1);
    CProbeSprite* parent = rig.Probe(0, 0, 1200, 900);
    CSEditView view;
    ASSERT_EQ(view.Create(rig.window.get(), parent, 1, 0, 0, 0, 0, 2), 1);
    parent->AddChild(&view);
    view.SetDocument(&doc);
    // The view still has zero size here, so no factor can be computed. The request has to be
    // remembered until SetRect supplies a size, which then gives the same 0.3 as fitting
    // afterwards.
    view.ZoomToFit();
    view.SetRect(0, 0, 600, 440);
    EXPECT_DOUBLE_EQ(view.Zoom(), 0.3);
    view.Release(0);
}

// A step goes to the next entry of a fixed list, and the start need not be on it: 0.3 goes in to
// 0.333333333. The ends are 0.1 and 20; a zoom beyond an end comes back to that end.
TEST(EditView, ZoomStepsAndClamps)
{
    WideRig r;
    struct Case {
        const char* name;
        double from;
        bool in;
        double to;
    } cases[] = {
        {"8 in", 8, true, 9},
        {"9 in", 9, true, 10},
        {"10 in", 10, true, 20},
        {"20 in stays", 20, true, 20},
        {"above 20 out", 25, false, 20},
        {"0.1 out stays", 0.1, false, 0.1},
        {"below 0.1 in", 0.05, true, 0.1},
        {"menu 66% out", 0.666667, false, 0.66666666666},
        {"fit 0.3 in", 0.3, true, 0.333333333},
        {"1 out", 1, false, 0.66666666666},
    };
    for (const Case& c : cases) {
        r.view.m_zoom = c.from;
        r.view.ZoomStep(c.in, 1000, 500);
        // The comparison tolerates only a few units in the last place, so the expected values must
        // repeat the list's shortened decimals; 2.0 / 3 would fail.
        EXPECT_DOUBLE_EQ(r.view.Zoom(), c.to) << c.name;
    }
}

TEST(EditView, ZoomStepCentresTheDocumentPoint)
{
    WideRig r;
    r.view.m_zoom = 1;
    r.view.ZoomStep(true, 1000, 500);  // 1.5: 400 x 266 document pixels visible
    const SpriteRect v = r.view.VisibleRect();
    // Half the visible width is 600 / (2 * 1.5) = 200, which puts the left edge at 800. Vertically
    // 133.33 is truncated to 133, giving 367.
    EXPECT_EQ(v.left, 1000 - static_cast<int32_t>(600 / 3.0));
    EXPECT_EQ(v.top, 500 - static_cast<int32_t>(400 / 3.0));
    EXPECT_TRUE(r.view.m_hScroll.m_visible);
    // The bar counts in document pixels, not view pixels: range 2000, page 400 and position 800 at
    // this zoom.
    EXPECT_EQ(r.view.m_hScroll.m_maximum, 2000);
    EXPECT_EQ(r.view.m_hScroll.m_page, v.right - v.left);
    EXPECT_EQ(r.view.m_hScroll.m_position, v.left);
}

TEST(EditView, ScrollClampsToTheDocumentEdges)
{
    WideRig r;
    r.ZoomOneAtTopLeft();
    // Each axis is clamped on its own and the visible size stays 600 x 400. The largest left is
    // therefore 2000 - 600 = 1400 and the largest top 1000 - 400 = 600.
    r.view.SetScroll(-50, 1000000);
    SpriteRect v = r.view.VisibleRect();
    EXPECT_EQ(v.left, 0);
    EXPECT_EQ(v.right, 600);
    EXPECT_EQ(v.bottom, 1000);
    EXPECT_EQ(v.top, 600);
    r.view.SetScroll(1000000, -5);
    v = r.view.VisibleRect();
    EXPECT_EQ(v.right, 2000);
    EXPECT_EQ(v.left, 1400);
    EXPECT_EQ(v.top, 0);
}

TEST(EditView, KeepCentreZoomAndScrollBarMessages)
{
    WideRig r;
    r.ZoomOneAtTopLeft();
    r.view.SetScroll(700, 300);  // centre (1000, 500)
    // Zoom 2 halves the visible size to 300 x 200, so keeping the centre at (1000, 500) moves the
    // top-left from (700, 300) to (850, 400).
    r.view.SetZoomKeepCentre(2);
    SpriteRect v = r.view.VisibleRect();
    EXPECT_EQ((v.left + v.right) / 2, 1000);
    EXPECT_EQ((v.top + v.bottom) / 2, 500);

    // Arrow codes move by 16 view pixels, the position code to the bar's value.
    r.view.OnMessage(SpriteMessage{&r.view.m_hScroll, &r.view, kSmScrollArrow2, 0, 0, 0});
    // 16 view pixels at zoom 2 are 8 document pixels, so left goes from 850 to 858.
    EXPECT_EQ(r.view.VisibleRect().left, v.left + 8);
    // The message itself carries only zeros, so the bar's position must be set before it is sent.
    r.view.m_vScroll.m_position = 123;
    r.view.OnMessage(SpriteMessage{&r.view.m_vScroll, &r.view, kSmScrollChanged, 0, 0, 0});
    EXPECT_EQ(r.view.VisibleRect().top, 123);
    // Menu item 1 fits, items 2..10 are fixed factors.
    r.view.OnMessage(SpriteMessage{nullptr, &r.view, kSmMenuCommand, 5, 0, 0});
    EXPECT_DOUBLE_EQ(r.view.Zoom(), 1);
    r.view.OnMessage(SpriteMessage{nullptr, &r.view, kSmMenuCommand, 1, 0, 0});
    EXPECT_DOUBLE_EQ(r.view.Zoom(), 0.3);
}

TEST(EditView, ConversionsBetweenPictureAndDocument)
{
    WideRig r;
    r.ZoomOneAtTopLeft();
    // The centre (300, 200) is kept, so columns 150 to 449 and rows 100 to 299 are visible.
    r.view.SetZoomKeepCentre(2);
    const SpriteRect v = r.view.VisibleRect();
    const SpritePoint d = r.view.PictureToDocument(100, 60);
    EXPECT_EQ(d.x, v.left + 50);
    EXPECT_EQ(d.y, v.top + 30);
    const SpritePoint back = r.view.DocumentToPicture(d.x, d.y);
    EXPECT_EQ(back.x, 100);
    EXPECT_EQ(back.y, 60);
    // The view form is limited to the visible rectangle.
    const SpritePoint limited = r.view.ViewToDocument(100000, -100000);
    // The rectangle's right edge is exclusive, so the last visible column is 450 - 1 = 449.
    EXPECT_EQ(limited.x, v.right - 1);
    EXPECT_EQ(limited.y, 0);
}

TEST(EditView, WheelZoomsOverThePictureOnly)
{
    WideRig r;
    r.view.OnMouseWheel(300, 240, 120);
    EXPECT_DOUBLE_EQ(r.view.Zoom(), 0.333333333);
    r.view.OnMouseWheel(300, 240, -120);
    // The fitted 0.3 is not a step, so a notch in and a notch out do not return to it; the second
    // goes from 0.333333333 to 0.25.
    EXPECT_DOUBLE_EQ(r.view.Zoom(), 0.25);
    r.view.OnMouseWheel(300, 20, 120);  // over the top panel
    // At 0.25 the picture is 500 x 250 and starts at row 40 + 75 = 115, so row 60 lies in the
    // empty margin.
    r.view.OnMouseWheel(300, 60, 120);  // over the picture area, outside the image
    EXPECT_DOUBLE_EQ(r.view.Zoom(), 0.25);
}

TEST(EditView, HandDragKeepsTheGrabbedPointUnderThePointer)
{
    WideRig r;
    r.ZoomOneAtTopLeft();
    r.view.OnLButtonDown(300, 240, platform::MK_LBUTTON);
    ASSERT_TRUE(r.view.IsHandDragging());
    EXPECT_EQ(r.rig.window->CaptureList().size(), 1u);
    // The pointer moves 100 pixels left and up, so the visible rectangle moves 100 right and down.
    // At zoom 1 the view and document distances are equal.
    r.view.OnMouseMove(200, 140, platform::MK_LBUTTON);
    EXPECT_EQ(r.view.VisibleRect().left, 100);
    EXPECT_EQ(r.view.VisibleRect().top, 100);
    r.view.OnLButtonUp(200, 140, 0);
    EXPECT_FALSE(r.view.IsHandDragging());
    EXPECT_TRUE(r.rig.window->CaptureList().empty());
    // Nothing to pan when the whole document is shown.
    r.view.OnMessage(SpriteMessage{nullptr, &r.view, kSmMenuCommand, 1, 0, 0});
    r.view.OnLButtonDown(300, 240, platform::MK_LBUTTON);
    EXPECT_FALSE(r.view.IsHandDragging());
}

TEST(EditView, AutoScrollStepsNearTheEdges)
{
    WideRig r;
    r.ZoomOneAtTopLeft();
    r.view.SetScroll(500, 300);
    // Column 2 is near the left edge and row 200 near none, so only the horizontal axis moves, by
    // 64. The second call is near the right and bottom edges and moves both axes by 64.
    r.view.AutoScroll(2, 200);
    EXPECT_EQ(r.view.VisibleRect().left, 436);
    r.view.AutoScroll(598, 438);
    EXPECT_EQ(r.view.VisibleRect().left, 500);
    EXPECT_EQ(r.view.VisibleRect().top, 364);
}

TEST(EditView, ToolGetsPictureAreaPointsUnlessSpaceIsHeld)
{
    WideRig r;
    r.ZoomOneAtTopLeft();
    CSpyTool tool;
    r.view.SetTool(&tool);
    EXPECT_EQ(tool.m_view, &r.view);
    EXPECT_TRUE(r.view.m_overlay.m_visible);
    r.view.OnLButtonDown(300, 240, platform::MK_LBUTTON);
    r.view.OnMouseMove(310, 250, platform::MK_LBUTTON);
    r.view.OnLButtonUp(310, 250, 0);
    r.view.OnRButtonDown(5, 45, 0);
    r.view.OnLButtonDblClk(6, 46, 0);
    ASSERT_EQ(tool.Names(), (std::vector<std::string>{"down", "move", "up", "rdown", "dbl"}));
    EXPECT_EQ(tool.events[0].a, 300);
    // The tool's points have their origin at the picture area, so the 40 rows of the top panel are
    // taken off: 240 becomes 200, and 45 becomes 5 for the right press.
    EXPECT_EQ(tool.events[0].b, 200);
    EXPECT_EQ(tool.events[3].b, 5);
    EXPECT_FALSE(r.view.IsHandDragging());

    // Over the top panel the tool gets nothing unless it drags.
    tool.events.clear();
    r.view.OnLButtonDown(300, 20, platform::MK_LBUTTON);
    EXPECT_TRUE(tool.events.empty());
    // A drag that began over the picture must keep receiving moves after the pointer leaves it, so
    // the tool's own dragging flag overrides the area check.
    tool.m_dragging = 1;
    r.view.OnMouseMove(300, 20, platform::MK_LBUTTON);
    EXPECT_EQ(tool.Names(), std::vector<std::string>{"move"});
    tool.m_dragging = 0;

    // Space turns presses into hand drags; releasing it gives them back.
    tool.events.clear();
    r.view.OnKeyDown(platform::VK_SPACE, 0, 0);
    r.view.OnLButtonDown(300, 240, platform::MK_LBUTTON);
    EXPECT_TRUE(r.view.IsHandDragging());
    r.view.OnLButtonUp(300, 240, 0);
    r.view.OnKeyUp(platform::VK_SPACE, 0);
    EXPECT_TRUE(tool.events.empty());
    r.view.OnLButtonDown(300, 240, platform::MK_LBUTTON);
    EXPECT_EQ(tool.Names(), std::vector<std::string>{"down"});
    // The tool is declared after the rig and is destroyed first. Detaching it keeps the view from
    // holding a dead pointer while the rig releases it.
    r.view.SetTool(nullptr);
}

TEST(EditView, KeysReachTheToolAndEscapeDropsIt)
{
    WideRig r;
    CSpyTool tool;
    r.view.SetTool(&tool);
    r.view.OnKeyDown(platform::VK_SHIFT, 0, 0);
    r.view.OnKeyUp(platform::VK_SHIFT, 0);
    r.view.OnKeyDown(platform::VK_LEFT, 0, 0);
    r.view.OnKeyDown('Q', 0, 0);  // not a tool key
    r.view.OnChar(u'q', 0, 0);
    r.view.OnChar(u'\b', 0, 0);   // characters below 32 are keys, not text
    ASSERT_EQ(tool.Names(), (std::vector<std::string>{"modifier", "modifier", "key", "key"}));
    // The second value tells the two sources apart: 1 for a virtual key, 0 for a typed character.
    // 'Q' as a key is not passed on, and the letter arrives once, through OnChar.
    EXPECT_EQ(tool.events[2].b, 1);
    EXPECT_EQ(tool.events[3].a, 'q');
    EXPECT_EQ(tool.events[3].b, 0);

    // Delete the tool leaves alone becomes the delete-selection command.
    const size_t before = r.rig.window->PendingMessageCount();
    r.view.OnKeyDown(platform::VK_DELETE, 0, 0);
    EXPECT_EQ(r.rig.window->PendingMessageCount(), before + 1);
    // A nonzero answer means the tool has used the key, so the view posts no command and the count
    // stays at one more than before.
    tool.keyAnswer = 1;
    r.view.OnKeyDown(platform::VK_DELETE, 0, 0);
    EXPECT_EQ(r.rig.window->PendingMessageCount(), before + 1);

    r.view.OnKeyDown(platform::VK_ESCAPE, 0, 0);
    EXPECT_EQ(r.view.CurrentTool(), nullptr);
    EXPECT_FALSE(r.view.m_overlay.m_visible);
    // Without a tool a double click goes nowhere, also over the panel.
    r.view.OnLButtonDblClk(300, 20, 0);
    r.view.OnCaptureLost();
    // The last event is still the key from before the tool was dropped, so neither the double
    // click nor the capture loss reached it.
    EXPECT_EQ(tool.Names().back(), "key");
}

TEST(EditView, CaptureLossCancelsTheTool)
{
    WideRig r;
    CSpyTool tool;
    r.view.SetTool(&tool);
    r.view.OnCaptureLost();
    EXPECT_EQ(tool.Names(), std::vector<std::string>{"cancel"});
    r.view.SetTool(nullptr);
}

TEST(EditView, SelectionPanelSitsAboveTheSelectionCorner)
{
    WideRig r;
    r.ZoomOneAtTopLeft();
    ASSERT_EQ(CreateGray8(r.doc.m_selection, 2000, 1000), 1);
    std::fill_n(r.doc.m_selection.data, r.doc.m_selection.byteSize, 0);
    r.doc.m_selection.Row(100)[150] = 255;
    // The corner combines the smallest column and the smallest row of the selected pixels, which
    // may come from different pixels. The one at (90, 100) is itself unselected.
    r.doc.m_selection.Row(120)[90] = 255;  // corner: column 90, row 100
    ASSERT_TRUE(r.view.PlaceSelectionPanel());
    EXPECT_EQ(r.view.m_selectionPanel.m_left, 90);
    EXPECT_EQ(r.view.m_selectionPanel.m_top, 40 + 100 - 20);
    CSpyTool tool;
    r.view.SetTool(&tool);
    // The spy reports the ordinary group by default, which keeps the panel away. The group is
    // asked for on each placement, so changing it below works without setting the tool again.
    EXPECT_FALSE(r.view.PlaceSelectionPanel());
    tool.group = kToolGroupSelection;
    EXPECT_TRUE(r.view.PlaceSelectionPanel());
    // Columns 500 to 1099 are now visible, and the corner's column 90 lies to the left of them.
    r.view.SetScroll(500, 0);  // corner scrolled out of view
    EXPECT_FALSE(r.view.PlaceSelectionPanel());
    r.view.SetTool(nullptr);
}
