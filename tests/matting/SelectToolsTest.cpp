// The selection tools of the edit page, driven through a real page and view
// on a headless window: the ellipse against a numpy evaluation of its rule,
// polygon and freehand areas against the shoelace area, the modes from the
// modifier keys, segment snapping, the polygon's closing and right click,
// degenerate rectangles and the commit on a lost capture. The polygon tools
// fill through the matting polygon fill, as in the program.
#include "editor/EditorTestKit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/MaskPlanes.h"
#include "editor/EditPage.h"
#include "editor/EditTools.h"
#include "editor/FreeSelTool.h"
#include "editor/MaskPage.h"
#include "editor/PolygonSelTool.h"
#include "editor/RectSelTool.h"
#include "editor/RoundSelTool.h"
#include "matting/SelectionShapeFill.h"
#include "platform/Utf.h"
#include "platform/WindowEvents.h"
#include "support/RunPython.h"
#include "support/TempDir.h"

namespace {

using platform::EventType;

// A real edit page holding a 300 x 200 document inside a headless window. Tests speak in document
// coordinates; At turns them into window points, and Mouse sends them through the host's event
// queue, so the tools are reached the way user input reaches them. The tools and the shape fill
// are set up outside the page and fetched by id, so two rigs alive at once would share them.
struct SelectRig {
    SelectRig() : page(u"photo.png")
    {
        EditorTempRoot();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        ConstructEditTools();
        EXPECT_EQ(InitEditTools(), 1);
        // The polygon and freehand tools fill their outlines through this hook, which the
        // destructor empties again.
        SetSelectionShapeFill(FillSelectionOutline);
        parent = rig.Probe(0, 0, 1200, 900);
        AddLayer(page.m_doc, 300, 200, 1);
        EXPECT_EQ(page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1), 1);
        parent->AddChild(&page);
        rig.Frame();
    }
    // The page goes first, while the tools it may still have active exist. Then the shared state
    // is undone, so the next rig starts from the same point.
    ~SelectRig()
    {
        page.Release(0);
        DestroyEditTools();
        SetSelectionShapeFill({});
        SetProgramFolder(u"");
    }
    CSEditView& View() { return page.View(); }
    CBVDoc& Doc() { return page.m_doc; }
    // The cast is unchecked, so T must be a type that the tool with this id really has. The
    // reference is good only until the rig's destructor destroys the tools.
    template <class T>
    T& Use(int32_t id)
    {
        EXPECT_EQ(page.SetActiveTool(GetEditTool(id)), 1);
        return *static_cast<T*>(GetEditTool(id));
    }
    // The window point of a document point (the view is at 100 %).
    SpritePoint At(int32_t dx, int32_t dy)
    {
        // Three steps: document to picture, picture to view by the picture area's origin, then
        // view to window by adding the offset of the view itself and of each parent above it.
        SpritePoint p = View().DocumentToPicture(dx, dy);
        p.x += View().PictureArea().left;
        p.y += View().PictureArea().top;
        for (const CSprite* s = &View(); s != nullptr; s = s->m_parent) {
            p.x += s->m_left;
            p.y += s->m_top;
        }
        return p;
    }
    // The queue is pumped at once, so the effect of an event can be checked right after the call.
    // Callers pass flags 1 while the left button is down and 0 on its release.
    void Mouse(EventType type, int32_t dx, int32_t dy, uint32_t flags = 0)
    {
        const SpritePoint p = At(dx, dy);
        rig.Script(type, p.x, p.y, flags);
        rig.host.PumpPending();
    }
    // The first move puts the pointer over the view before the press, and the halfway move makes
    // the tool track a changing shape rather than jump to the end.
    void Drag(SpritePoint from, SpritePoint to)
    {
        Mouse(EventType::MouseMove, from.x, from.y);
        Mouse(EventType::LButtonDown, from.x, from.y, 1);
        Mouse(EventType::MouseMove, (from.x + to.x) / 2, (from.y + to.y) / 2, 1);
        Mouse(EventType::MouseMove, to.x, to.y, 1);
        Mouse(EventType::LButtonUp, to.x, to.y);
    }
    // Modifier keys as the user holds them, with the pointer over the view.
    void Hold(uint32_t vk, bool down)
    {
        // This move goes to the centre of the document and would become part of a shape being
        // drawn. Tests that change a key in the middle of a drawing therefore call rig.Key
        // directly.
        Mouse(EventType::MouseMove, 150, 100);
        rig.Key(vk, down ? EventType::KeyDown : EventType::KeyUp);
        rig.host.PumpPending();
    }
    // Writes the selection plane directly, past the tools and their modes. A failed ASSERT leaves
    // only this helper; the calling test goes on.
    void SelectAllWith(uint8_t value)
    {
        ASSERT_EQ(CreateGray8(Doc().m_selection, Doc().m_width, Doc().m_height), 1);
        std::fill_n(Doc().m_selection.data, Doc().m_selection.byteSize, value);
    }
    // Divided by 255 this is the selected area in pixels, with partly covered pixels counted by
    // their share. It is 0 both without a selection and for an all-zero one, so tests that must
    // tell these apart ask HasPixels.
    int64_t SelectionSum()
    {
        int64_t sum = 0;
        const Gray8& s = Doc().m_selection;
        for (int64_t i = 0; s.HasPixels() && i < s.byteSize; ++i) sum += s.data[i];
        return sum;
    }
    // Needs an existing selection and a point inside the document, as neither is checked here.
    uint8_t Sel(int32_t x, int32_t y) { return Doc().m_selection.Row(y)[x]; }
    bool HasLastArea()
    {
        for (const auto& m : Doc().m_masks) {
            if (std::u16string(m->name) == LastAreaName()) return true;
        }
        return false;
    }

    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
};

// The modulo joins the last corner to the first, so the list must not need a repeated first point.
// The absolute value makes the winding direction irrelevant. For the corners (30, 30), (200, 30),
// (200, 150), (30, 150) the terms sum to 40800, giving 20400 = 170 x 120.
double Shoelace(const std::vector<SpritePoint>& p)
{
    double twice = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const SpritePoint& a = p[i];
        const SpritePoint& b = p[(i + 1) % p.size()];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::abs(twice) / 2;
}

// The ellipse rule evaluated by numpy, independently of our loop: prints the
// number of pixels that differ from the plane in the file, per line of input.
const char* const kEllipseReference = R"(
import sys
import numpy as np
for line in sys.stdin.read().splitlines():
    path, w, h, l, t, r, b = line.split()
    w, h, l, t, r, b = map(int, (w, h, l, t, r, b))
    got = np.fromfile(path, np.uint8).reshape(h, w)
    j = np.arange(w, dtype=float)[None, :, None, None]
    i = np.arange(h, dtype=float)[:, None, None, None]
    s = np.array([-1.0, 0.0, 1.0])[None, None, :, None]
    tt = np.array([-1.0, 0.0, 1.0])[None, None, None, :]
    u = 2 * (j - l) / (r - l) - 1 + s / (r - l)
    v = 2 * (i - t) / (b - t) - 1 + tt / (b - t)
    count = (np.sqrt(u * u + v * v) <= 1).sum(axis=(2, 3))
    want = (count * 255 // 9).astype(np.uint8)
    print((got != want).sum())
)";

}  // namespace

// The rule tests nine points per pixel, the pixel's own position and half a pixel to each side,
// and stores count x 255 / 9 rounded down. In the "tiny" case pixel (10, 10) has one point inside,
// at u = -0.667, v = -0.5, and gets 28; pixel (11, 11) has all nine and gets 255.
TEST(SelectionTools, EllipseMatchesAnIndependentEvaluationOfItsRule)
{
    struct Case {
        const char* name;
        int32_t w, h, l, t, r, b;
    };
    const Case cases[] = {
        {"wide", 300, 200, 37, 21, 251, 170},
        {"tiny", 40, 30, 10, 10, 13, 12},
        {"circle", 101, 101, 0, 0, 100, 100},
        {"past the edges", 120, 90, -30, 50, 140, 200},
        {"one pixel high", 50, 20, 5, 5, 45, 6},
    };
    TempDir dir;
    std::string input;
    for (const Case& c : cases) {
        ScopedImage<Gray8> plane;
        ASSERT_EQ(BuildEllipseMask(*plane, c.w, c.h, c.l, c.t, c.r, c.b), 1) << c.name;
        // The address difference is the case's index, which works because the loop takes c by
        // reference. Each plane needs its own file, since Python reads them all after the loop.
        const std::string path = dir.Path() + "/" + std::to_string(&c - cases) + ".raw";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(plane->data), static_cast<std::streamsize>(plane->byteSize));
        // The script splits each line at whitespace into exactly seven fields, so the path must
        // contain no spaces.
        input += path + " " + std::to_string(c.w) + " " + std::to_string(c.h) + " " + std::to_string(c.l) + " " +
                 std::to_string(c.t) + " " + std::to_string(c.r) + " " + std::to_string(c.b) + "\n";
    }
    bool ok = false;
    const std::string out = RunPython(kEllipseReference, input, ok);
    ASSERT_TRUE(ok);
    // One count of differing pixels per case; a new case above needs another "0\n" here.
    EXPECT_EQ(out, "0\n0\n0\n0\n0\n");

    ScopedImage<Gray8> none;
    // Left equals right, and the rule divides by that width, so the builder has to refuse and
    // leave the plane without pixels.
    EXPECT_EQ(BuildEllipseMask(*none, 10, 10, 3, 3, 3, 8), 0);
    EXPECT_FALSE(none->HasPixels());
}

TEST(SelectionTools, EllipseDragCommitsItsRectangleAndAddsItsEdgeOnce)
{
    SelectRig r;
    auto& tool = r.Use<CRoundSelTool>(kToolRoundSel);
    // A level between 0 and 255 lets both the inside of the ellipse and its partly covered edge
    // show in the result of the union.
    r.SelectAllWith(128);
    const Gray8 before = r.Doc().m_selection;
    // Copied before the drag, because the drag changes the selection it is taken from.
    ScopedImage<Gray8> expected;
    ASSERT_EQ(CopyGray8(*expected, before), 1);

    r.Hold(platform::VK_SHIFT, true);
    EXPECT_EQ(tool.Mode(), kSelectionAdd);
    r.Drag({40, 30}, {201, 150});
    r.Hold(platform::VK_SHIFT, false);

    EXPECT_FALSE(tool.IsDrawing());
    EXPECT_EQ(tool.m_dragging, 0);
    ScopedImage<Gray8> shape;
    // The drag's end points serve unchanged as left, top, right and bottom: the width is 201 - 40
    // = 161, with no extra pixel added.
    ASSERT_EQ(BuildEllipseMask(*shape, 300, 200, 40, 30, 201, 150), 1);
    UnionMask(*expected, *shape);
    ASSERT_TRUE(r.Doc().m_selection.HasPixels());
    EXPECT_EQ(0, std::memcmp(r.Doc().m_selection.data, expected->data, static_cast<size_t>(expected->byteSize)));
    EXPECT_FALSE(r.HasLastArea());  // add mode keeps no "Lastarea"
    EXPECT_TRUE(tool.Points().empty());
}

TEST(SelectionTools, PolygonAndFreehandAreasAreWithinOnePercentOfTheShoelaceArea)
{
    SelectRig r;
    // A concave polygon, closed by a click within 2 pixels of its first corner.
    const std::vector<SpritePoint> corners = {{20, 20}, {250, 30}, {140, 90}, {260, 180}, {30, 160}};
    r.Use<CPolygonSelTool>(kToolPolygon);
    for (const SpritePoint& c : corners) {
        r.Mouse(EventType::MouseMove, c.x, c.y);
        r.Mouse(EventType::LButtonDown, c.x, c.y, 1);
        r.Mouse(EventType::LButtonUp, c.x, c.y);
    }
    // Two pixels right of and one below the first corner: this click closes the outline and
    // commits it, and is not a corner of its own.
    r.Mouse(EventType::MouseMove, 22, 21);
    r.Mouse(EventType::LButtonDown, 22, 21, 1);
    r.Mouse(EventType::LButtonUp, 22, 21);
    const double polygon = static_cast<double>(r.SelectionSum()) / 255;
    // The corners enclose 24650 pixels, so the sum may be off by 246.5.
    EXPECT_NEAR(polygon, Shoelace(corners), Shoelace(corners) * 0.01);

    // A freehand circle of radius 70, points 2 pixels or more apart.
    std::vector<SpritePoint> path;
    // Steps of 2 degrees at radius 70 are about 2.44 pixels long before rounding.
    for (int k = 0; k < 180; ++k) {
        const double a = k * 2 * M_PI / 180;
        path.push_back({static_cast<int32_t>(std::lround(150 + 70 * std::cos(a))),
                        static_cast<int32_t>(std::lround(100 + 70 * std::sin(a)))});
    }
    r.Use<CFreeSelTool>(kToolFreeSel);
    r.Mouse(EventType::MouseMove, path[0].x, path[0].y);
    r.Mouse(EventType::LButtonDown, path[0].x, path[0].y, 1);
    for (size_t k = 1; k < path.size(); ++k) r.Mouse(EventType::MouseMove, path[k].x, path[k].y, 1);
    r.Mouse(EventType::LButtonUp, path.back().x, path.back().y);
    // The tool is in replace mode, so the sum holds the circle alone; a polygon left in the
    // selection would push it past the tolerance.
    const double freehand = static_cast<double>(r.SelectionSum()) / 255;
    EXPECT_NEAR(freehand, Shoelace(path), Shoelace(path) * 0.01);
    EXPECT_TRUE(r.HasLastArea());  // the polygon, replaced by the circle
}

TEST(SelectionTools, ModifierKeysSetTheModeOnlyWhileNoShapeIsDrawn)
{
    SelectRig r;
    auto& tool = r.Use<CRectSelTool>(kToolRectSel);
    r.Drag({10, 10}, {110, 110});
    EXPECT_EQ(r.Sel(50, 50), 255);
    EXPECT_EQ(r.Sel(150, 150), 0);
    EXPECT_FALSE(r.HasLastArea());  // there was no selection to keep

    r.Hold(platform::VK_SHIFT, true);
    EXPECT_EQ(tool.Mode(), kSelectionAdd);
    // The add cursor is looked up as the one right after the replace cursor, so this relies on the
    // order of the cursor ids.
    EXPECT_EQ(r.rig.host.CurrentCursor(), LoadSelectToolCursor(r.rig.window.get(), kCursorShapeReplace + 1));
    // Lies apart from the first rectangle, so the checks below can tell that both survive.
    r.Drag({150, 150}, {200, 190});
    r.Hold(platform::VK_SHIFT, false);
    EXPECT_EQ(tool.Mode(), kSelectionReplace);
    EXPECT_EQ(r.Sel(50, 50), 255);
    EXPECT_EQ(r.Sel(170, 170), 255);

    r.Hold(platform::VK_CONTROL, true);
    EXPECT_EQ(tool.Mode(), kSelectionSubtract);
    r.Hold(platform::VK_SHIFT, true);  // both: unchanged
    EXPECT_EQ(tool.Mode(), kSelectionSubtract);
    r.Hold(platform::VK_SHIFT, false);
    // Pressing Shift during the drag does not change the mode.
    r.Mouse(EventType::MouseMove, 40, 40);
    r.Mouse(EventType::LButtonDown, 40, 40, 1);
    r.Mouse(EventType::MouseMove, 60, 60, 1);
    // Sent without Hold, whose pointer move would pull the open rectangle to (150, 100). The drag
    // must finish as a subtraction although Control is already up.
    r.rig.Key(platform::VK_CONTROL, EventType::KeyUp);
    EXPECT_EQ(tool.Mode(), kSelectionSubtract);
    r.Mouse(EventType::MouseMove, 80, 80, 1);
    r.Mouse(EventType::LButtonUp, 80, 80);
    // (60, 60) lies in the subtracted square from 40 to 80; (30, 30) is in the first rectangle but
    // outside that square.
    EXPECT_EQ(r.Sel(60, 60), 0);
    EXPECT_EQ(r.Sel(30, 30), 255);
    EXPECT_EQ(r.Sel(170, 170), 255);

    // A new replace shape keeps the old selection as "Lastarea", once.
    r.Hold(platform::VK_CONTROL, false);
    // Both drags find a selection to keep, so the second would leave two masks of that name if the
    // earlier one were not replaced.
    r.Drag({0, 0}, {20, 20});
    r.Drag({0, 0}, {30, 30});
    int lastAreas = 0;
    for (const auto& m : r.Doc().m_masks) lastAreas += std::u16string(m->name) == LastAreaName();
    EXPECT_EQ(lastAreas, 1);
    EXPECT_EQ(r.Sel(170, 170), 0);
}

TEST(SelectionTools, RectangleOrEllipseWithoutWidthOrHeightCommitsNothing)
{
    for (int32_t id : {kToolRectSel, kToolRoundSel}) {
        // Built inside the loop, so each tool starts with a new document and the previous rig is
        // gone before the next sets up the shared tools.
        SelectRig r;
        r.Use<CRectSelTool>(id);
        r.SelectAllWith(200);
        r.Hold(platform::VK_SHIFT, true);  // add: the selection must stay as it is
        // The first drag has height but no width, the second neither.
        r.Drag({50, 20}, {50, 120});
        r.Drag({60, 60}, {60, 60});
        r.Hold(platform::VK_SHIFT, false);
        EXPECT_EQ(r.SelectionSum(), int64_t{200} * 300 * 200) << id;

        // Replace mode: the press removed the selection, nothing came instead.
        r.Drag({10, 40}, {200, 40});
        EXPECT_FALSE(r.Doc().m_selection.HasPixels()) << id;
        EXPECT_TRUE(r.HasLastArea()) << id;
    }
}

TEST(SelectionTools, LosingTheCaptureCommitsTheFreehandShapeDrawnSoFar)
{
    SelectRig r;
    auto& tool = r.Use<CFreeSelTool>(kToolFreeSel);
    const std::vector<SpritePoint> path = {{30, 30}, {200, 30}, {200, 150}, {30, 150}};
    r.Mouse(EventType::MouseMove, path[0].x, path[0].y);
    r.Mouse(EventType::LButtonDown, path[0].x, path[0].y, 1);
    // The first move repeats the press position and must add no point, which is why four points
    // are expected below and not five.
    for (const SpritePoint& p : path) r.Mouse(EventType::MouseMove, p.x, p.y, 1);
    ASSERT_TRUE(tool.IsDrawing());
    EXPECT_EQ(tool.Points().size(), 4u);

    // A popup that opens mid-drag takes every capture away.
    CProbePopup* popup = r.rig.Probe<CProbePopup>(900, 800, 1000, 850);
    r.rig.window->ShowPopup(popup);
    r.rig.host.PumpPending();
    EXPECT_FALSE(tool.IsDrawing());
    EXPECT_EQ(tool.m_dragging, 0);
    // The open outline is closed from (30, 150) back to (30, 30), giving the full 170 x 120
    // rectangle.
    EXPECT_NEAR(static_cast<double>(r.SelectionSum()) / 255, 170.0 * 120, 170.0 * 120 * 0.01);
    r.rig.window->ClosePopup(popup);
    // The button comes up only after the commit, and this late release must neither commit again
    // nor change the selection.
    r.Mouse(EventType::LButtonUp, 30, 150);
    EXPECT_NEAR(static_cast<double>(r.SelectionSum()) / 255, 170.0 * 120, 170.0 * 120 * 0.01);
}

TEST(SelectionTools, PolygonSnapsWithShiftTakesBackCornersAndShowsTheClosingCursor)
{
    SelectRig r;
    auto& tool = r.Use<CPolygonSelTool>(kToolPolygon);
    r.Mouse(EventType::MouseMove, 100, 100);
    r.Mouse(EventType::LButtonDown, 100, 100, 1);
    r.Mouse(EventType::LButtonUp, 100, 100);
    ASSERT_EQ(tool.Mode(), kSelectionReplace);
    r.rig.Key(platform::VK_SHIFT, EventType::KeyDown);  // during the drawing: snapping
    EXPECT_EQ(tool.Mode(), kSelectionReplace);
    struct Case {
        SpritePoint to, snapped;
    };
    // Distances are measured from the corner at (100, 100). For (160, 115) dx is 60 and dy 15,
    // under 60 / 3, so y returns to 100. For (140, 130) neither is under a third of the other, so
    // x stays and y moves by dx, to 140.
    const Case cases[] = {
        {{160, 115}, {160, 100}},  // dy < dx / 3: horizontal
        {{95, 40}, {100, 40}},     // dx < dy / 3: vertical
        {{140, 130}, {140, 140}},  // otherwise 45 degrees, downwards
        {{60, 70}, {60, 60}},      // and upwards
    };
    for (const Case& c : cases) {
        const SpritePoint got = tool.ConstrainSegment(c.to);
        EXPECT_EQ(got.x, c.snapped.x);
        EXPECT_EQ(got.y, c.snapped.y);
    }
    // The same snapping through real input: the click at y = 115 must store a corner at y = 100.
    r.Mouse(EventType::MouseMove, 160, 115);
    r.Mouse(EventType::LButtonDown, 160, 115, 1);
    r.Mouse(EventType::LButtonUp, 160, 115);
    r.rig.Key(platform::VK_SHIFT, EventType::KeyUp);
    ASSERT_EQ(tool.Points().size(), 2u);
    EXPECT_EQ(tool.Points()[1].y, 100);

    // Right presses take back the last corner, never the first.
    r.Mouse(EventType::RButtonDown, 150, 150);
    r.Mouse(EventType::RButtonDown, 150, 150);
    ASSERT_EQ(tool.Points().size(), 1u);
    EXPECT_EQ(tool.Points()[0].x, 100);

    // Near the first corner the cursor says "close".
    const int32_t closing = LoadSelectToolCursor(r.rig.window.get(), kCursorPolygonClose);
    ASSERT_GE(closing, 0);
    // Two pixels away on each axis still counts as near; the move to (110, 98) below, ten away in
    // x, does not.
    r.Mouse(EventType::MouseMove, 102, 98);
    EXPECT_EQ(r.rig.host.CurrentCursor(), closing);
    r.Mouse(EventType::MouseMove, 110, 98);
    EXPECT_EQ(r.rig.host.CurrentCursor(), LoadSelectToolCursor(r.rig.window.get(), kCursorPolygonReplace));

    // Two corners only: the double click commits nothing, and the next press
    // starts a new outline.
    r.Mouse(EventType::LButtonDown, 110, 98, 1);
    r.Mouse(EventType::LButtonUp, 110, 98);
    r.Mouse(EventType::LButtonDblClk, 110, 98, 1);
    EXPECT_FALSE(r.Doc().m_selection.HasPixels());
    EXPECT_TRUE(tool.Points().empty());
    EXPECT_FALSE(tool.IsDrawing());
}
