// The general mask tools of the matting page, driven through a real page,
// view and tool page on a headless window: the polygon tool's add and remove
// with its history entry, the paint tools' strokes (no build-up, one entry
// per stroke, settings per tool), desaturation weights, feathering's border,
// and the re-matte tool's samples and pairs.
#include "MattingPageKit.h"

#include <fstream>

#include "app/Settings.h"
#include "matting/MaskInOutPolygon.h"
#include "matting/MattingColor.h"
#include "platform/Utf.h"
#include "platform/WindowEvents.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

struct ToolRig : PageRig<> {
    explicit ToolRig(const ImageBGRA16& image) : PageRig<>(image) {}

    CMaskToolPage& Tools() { return page.ToolPage(); }
    ImageBGRA16& Result() { return page.Work().m_result; }
    MaskHistory& History() { return page.History(); }
    Pixel16& At(int32_t x, int32_t y) { return Result().Row(y)[x]; }
    // The area point over image point (x, y) at 100 %.
    MaskPoint Area(int32_t x, int32_t y)
    {
        const SpriteRect& d = View().DestRect();
        const SpriteRect& a = View().ImageArea();
        return MaskPoint{d.left - a.left + x, d.top - a.top + y};
    }
    void Select(CMaskTool& tool) { ASSERT_EQ(page.SelectTool(&tool), 1); }
    void Modifiers(CMaskTool& tool, uint32_t held)
    {
        View().m_eventModifiers = held;
        tool.OnModifierKey(16);
    }
    // A press at the first image point, moves through the others, release.
    void Stroke(CMaskTool& tool, std::initializer_list<MaskPoint> points)
    {
        MaskPoint last{};
        bool first = true;
        for (MaskPoint p : points) {
            const MaskPoint a = Area(p.x, p.y);
            if (first) {
                tool.OnMouseMove(0, a.x - 1, a.y, a.x, a.y);
                tool.OnButtonDown(1, a.x, a.y, 0);
                first = false;
            } else {
                tool.OnMouseMove(1, last.x, last.y, a.x, a.y);
            }
            last = a;
        }
        tool.OnButtonUp(1, last.x, last.y, 0);
    }
    void ClickAt(CMaskTool& tool, MaskPoint p)
    {
        const MaskPoint a = Area(p.x, p.y);
        tool.OnMouseMove(0, a.x, a.y, a.x, a.y);
        tool.OnButtonDown(1, a.x, a.y, 0);
        tool.OnButtonUp(1, a.x, a.y, 0);
    }
    // Clicks the points, then the first one again, which closes the shape.
    void Polygon(CMaskTool& tool, std::initializer_list<MaskPoint> points)
    {
        for (MaskPoint p : points) ClickAt(tool, p);
        ClickAt(tool, *points.begin());
    }
    // The rectangle a rectangle patch keeps at the head of its block.
    MaskRect PatchRect(size_t entry)
    {
        MaskRect r{};
        std::ifstream file(platform::ToUtf8(History().m_swapPath), std::ios::binary);
        file.seekg(History().m_entries.at(entry).offset);
        int32_t v[4]{};
        file.read(reinterpret_cast<char*>(v), sizeof v);
        r = MaskRect{v[0], v[1], v[2], v[3]};
        return r;
    }
    void ClickPanel(CPanelSprite& panel, int32_t id)
    {
        SpriteMessage m;
        m.sender = &panel;
        m.code = kSmPanelClicked;
        m.p1 = id;
        View().OnMessage(m);
    }

    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir.File("config")};
};

ScopedImage<ImageBGRA16>& Flat(int32_t w, int32_t h, Pixel16 c)
{
    static ScopedImage<ImageBGRA16> image;
    FillImage(*image, w, h, c);
    return image;
}

void SetBrush(const char16_t* tool, uint32_t size, uint32_t opacity, uint32_t softness)
{
    WriteRegDword(u"PaintSettings", std::u16string(u"PaintSize_") + tool, size);
    WriteRegDword(u"PaintSettings", std::u16string(u"PaintOpacity_") + tool, opacity);
    WriteRegDword(u"PaintSettings", std::u16string(u"PaintSoft_") + tool, softness);
}

constexpr Pixel16 kOrange{5000, 20000, 60000, 65535};
constexpr Pixel16 kBlue{60000, 8000, 2000, 65535};

}  // namespace

TEST(MaskTool, ViewToImageRoundsToTheNearestPixel)
{
    ToolRig r(*Flat(40, 30, kOrange));
    CMaskTool& tool = r.Tools().m_polygonTool;
    r.View().SetZoomKeepCentre(2);
    ASSERT_EQ(r.View().Zoom(), 2);
    const SpriteRect& d = r.View().DestRect();
    const SpriteRect& s = r.View().SourceRect();
    const SpriteRect& a = r.View().ImageArea();
    const int32_t want[] = {0, 1, 1, 2};
    for (int32_t k = 0; k < 4; ++k) {
        const MaskPoint p = tool.ViewToImage(d.left - a.left + k, d.top - a.top + k);
        EXPECT_EQ(p.x, s.left + want[k]) << k;
        EXPECT_EQ(p.y, s.top + want[k]) << k;
    }
}

TEST(MaskToolPage, ItemsSelectTheGeneralTools)
{
    ToolRig r(*Flat(40, 30, kOrange));
    CMaskToolPage& tools = r.Tools();
    for (int32_t id = kMaskItemPolygon; id <= kMaskItemFeather; ++id) {
        EXPECT_EQ(tools.m_panel.GetItem(id)->enabled, 1) << id;
        SpriteMessage m;
        m.sender = &tools.m_panel;
        m.code = kSmPanelClicked;
        m.p1 = id;
        tools.OnMessage(m);
        CMaskTool* tool = tools.ToolOfItem(id);
        ASSERT_EQ(r.View().Tool(), tool) << id;
        EXPECT_EQ(r.View().m_shownPanel, tool->m_optionPanel) << id;
        for (int32_t other = kMaskItemPolygon; other <= kMaskItemFeather; ++other) {
            EXPECT_EQ(tools.m_panel.GetItem(other)->checked, other == id ? 1 : 0) << id << " " << other;
        }
    }
}

TEST(ModifySelectTool, PolygonRemovesAlphaByCoverageAsOneRectangleEntry)
{
    ToolRig r(*Flat(40, 30, kOrange));
    CModifySelectTool& tool = r.Tools().m_polygonTool;
    r.Select(tool);
    // Activation stored the result first: the one entry undo goes back to.
    ASSERT_EQ(r.History().m_entries.size(), 1u);
    r.Polygon(tool, {{2, 2}, {12, 2}, {12, 12}, {2, 12}});
    EXPECT_FALSE(tool.Drawing());
    // Coverage 255 inside, 171 on the left edge, 31 at the far corner.
    EXPECT_EQ(r.At(5, 5).a, 0);
    EXPECT_EQ(r.At(2, 5).a, (255 - 171) * 65535 / 255);
    EXPECT_EQ(r.At(12, 12).a, (255 - 31) * 65535 / 255);
    EXPECT_EQ(r.At(13, 5).a, 65535);
    EXPECT_EQ(r.At(5, 5).r, kOrange.r);
    ASSERT_EQ(r.History().m_entries.size(), 2u);
    EXPECT_EQ(r.History().m_entries[1].kind, kMaskRectPatch);
    const MaskRect rect = r.PatchRect(1);
    EXPECT_EQ(rect.left, 2);
    EXPECT_EQ(rect.top, 2);
    EXPECT_EQ(rect.right, 13);
    EXPECT_EQ(rect.bottom, 13);
    UndoMaskHistory(r.History());
    EXPECT_EQ(r.At(5, 5).a, 65535);
    RedoMaskHistory(r.History());
    EXPECT_EQ(r.At(5, 5).a, 0);

    // Completely outside: nothing changes, no entry.
    r.Polygon(tool, {{-20, -20}, {-5, -20}, {-5, -5}});
    EXPECT_EQ(r.History().m_entries.size(), 2u);
    // Two distinct points fill nothing.
    r.Polygon(tool, {{20, 20}, {30, 20}});
    EXPECT_EQ(r.At(25, 20).a, 65535);
    EXPECT_EQ(r.History().m_entries.size(), 2u);
}

TEST(ModifySelectTool, ShiftAtTheStartAddsAndBringsTheSourceColourBack)
{
    ToolRig r(*Flat(40, 30, kOrange));
    for (int64_t i = 0; i < r.Result().pixelCount; ++i) r.Result().Pixels()[i] = Pixel16{1, 1, 1, 0};
    CModifySelectTool& tool = r.Tools().m_polygonTool;
    r.Select(tool);
    ASSERT_TRUE(tool.ColourOption());
    r.View().m_eventModifiers = platform::MK_SHIFT;
    r.ClickAt(tool, {2, 2});
    // Shift let go while drawing: the polygon still adds.
    r.Modifiers(tool, 0);
    for (MaskPoint p : {MaskPoint{12, 2}, MaskPoint{12, 12}, MaskPoint{2, 12}, MaskPoint{2, 2}}) r.ClickAt(tool, p);
    EXPECT_FALSE(tool.Drawing());
    EXPECT_EQ(r.At(5, 5).a, 65535);
    EXPECT_EQ(r.At(5, 5).r, kOrange.r);
    EXPECT_EQ(r.At(5, 5).b, kOrange.b);
    const uint32_t a = 171u * 65535u / 255u;
    EXPECT_EQ(r.At(2, 5).a, a);
    EXPECT_EQ(r.At(2, 5).r, (kOrange.r * (a >> 8) + 1 * (255 - (a >> 8))) / 255);
    EXPECT_EQ(r.At(20, 20).a, 0);

    // Without the colour option only the alpha comes back.
    tool.m_colourOption.m_checked = 0;
    r.View().m_eventModifiers = platform::MK_SHIFT;
    r.Polygon(tool, {{20, 20}, {30, 20}, {30, 28}, {20, 28}});
    EXPECT_EQ(r.At(25, 24).a, 65535);
    EXPECT_EQ(r.At(25, 24).r, 1);
}

TEST(ModifySelectTool, RightClickTakesPointsBackAndFreehandEndsOnRelease)
{
    ToolRig r(*Flat(40, 30, kOrange));
    CModifySelectTool& tool = r.Tools().m_polygonTool;
    r.Select(tool);
    const MaskPoint a = r.Area(5, 5), b = r.Area(15, 5);
    tool.OnMouseMove(0, a.x, a.y, a.x, a.y);
    tool.OnButtonDown(1, a.x, a.y, 0);
    tool.OnButtonDown(1, b.x, b.y, 0);
    tool.OnButtonDown(0, b.x, b.y, 0);
    EXPECT_EQ(tool.Points().size(), 1u);
    tool.OnButtonDown(0, b.x, b.y, 0);
    EXPECT_FALSE(tool.Drawing());
    EXPECT_EQ(tool.m_mouseHeld, 0);

    // Ctrl: points come from the moves; steps of one pixel add none.
    r.View().m_eventModifiers = platform::MK_CONTROL;
    tool.OnMouseMove(0, a.x, a.y, a.x, a.y);
    ASSERT_TRUE(tool.Freehand());
    tool.OnButtonDown(1, a.x, a.y, 0);
    const MaskPoint path[] = {r.Area(5, 5), r.Area(6, 5), r.Area(20, 5), r.Area(20, 20), r.Area(5, 20)};
    for (const MaskPoint& p : path) tool.OnMouseMove(1, p.x, p.y, p.x, p.y);
    EXPECT_EQ(tool.Points().size(), 4u);
    tool.OnButtonUp(1, path[4].x, path[4].y, 0);
    EXPECT_FALSE(tool.Drawing());
    EXPECT_EQ(r.At(12, 12).a, 0);  // no Shift: removed
}

TEST(MaskPaintTool, StrokesDoNotBuildUpAndEachIsOneEntry)
{
    ToolRig r(*Flat(60, 50, kOrange));
    for (int64_t i = 0; i < r.Result().pixelCount; ++i) r.Result().Pixels()[i].a = 0;
    SetBrush(u"MaskPaintTool", 9, 50, 0);
    CMaskFreePaint& tool = r.Tools().m_paintTool;
    r.Select(tool);
    // Back and forth over the same place in one stroke.
    r.Stroke(tool, {{20, 20}, {30, 20}, {20, 20}, {30, 20}});
    const uint32_t once = 127u * 65535u / 255u;  // the centre: 255 x 50 %
    EXPECT_EQ(r.At(25, 20).a, once);
    EXPECT_EQ(r.At(20, 20).a, once);
    EXPECT_EQ(r.At(25, 35).a, 0);
    ASSERT_EQ(r.History().m_entries.size(), 2u);  // the first state, the stroke
    EXPECT_EQ(r.History().m_entries[1].kind, kMaskRectPatch);
    const MaskRect rect = r.PatchRect(1);
    EXPECT_LE(rect.left, 16);
    EXPECT_GE(rect.right, 34);
    EXPECT_LE(rect.top, 16);
    EXPECT_GE(rect.bottom, 24);
    EXPECT_LT(rect.right, 40);
    // A second stroke paints again from the new state.
    r.Stroke(tool, {{25, 20}});
    EXPECT_EQ(r.At(25, 20).a, ((255u - 127u) * once + 127u * 65535u) / 255u);
    EXPECT_EQ(r.History().m_entries.size(), 3u);

    // A press on the margin beside the picture stamps nothing, adds nothing.
    const MaskPoint margin = r.Area(-100, 10);
    tool.OnButtonDown(1, margin.x, margin.y, 0);
    tool.OnButtonUp(1, margin.x, margin.y, 0);
    EXPECT_EQ(r.History().m_entries.size(), 3u);
    // A dab on the last column is cut at the image's edge.
    r.Stroke(tool, {{59, 40}});
    EXPECT_EQ(r.At(59, 40).a, once);
    EXPECT_EQ(tool.m_strokeRect.right, 60);
    EXPECT_EQ(r.History().m_entries.size(), 4u);
}

TEST(MaskPaintTool, ShiftErasesAndTheColourOptionRestoresTheSource)
{
    ToolRig r(*Flat(60, 50, kOrange));
    for (int64_t i = 0; i < r.Result().pixelCount; ++i) r.Result().Pixels()[i] = Pixel16{7, 7, 7, 30000};
    SetBrush(u"MaskPaintTool", 9, 100, 0);
    CMaskFreePaint& tool = r.Tools().m_paintTool;
    r.Select(tool);
    r.Stroke(tool, {{10, 10}});
    EXPECT_EQ(r.At(10, 10).a, 65535);
    EXPECT_EQ(r.At(10, 10).r, kOrange.r);
    EXPECT_EQ(r.At(10, 10).g, kOrange.g);
    r.ClickPanel(tool.m_panel, kMaskColourOptionItem);
    EXPECT_EQ(tool.m_colourOption, 0);
    r.Stroke(tool, {{30, 10}});
    EXPECT_EQ(r.At(30, 10).a, 65535);
    EXPECT_EQ(r.At(30, 10).r, 7);
    // Shift held at the press: the stroke erases, also after Shift is let go.
    r.View().m_eventModifiers = platform::MK_SHIFT;
    const MaskPoint a = r.Area(40, 30), b = r.Area(45, 30);
    tool.OnButtonDown(1, a.x, a.y, 0);
    r.Modifiers(tool, 0);
    tool.OnMouseMove(1, a.x, a.y, b.x, b.y);
    tool.OnButtonUp(1, b.x, b.y, 0);
    EXPECT_EQ(r.At(40, 30).a, 0);
    EXPECT_EQ(r.At(45, 30).a, 0);
}

TEST(MaskPaintTool, BrushSettingsAreKeptPerTool)
{
    ToolRig r(*Flat(60, 50, kOrange));
    CMaskFreePaint& paint = r.Tools().m_paintTool;
    CMaskFeatherTool& feather = r.Tools().m_featherTool;
    r.Select(paint);
    EXPECT_EQ(paint.m_brush.size, 8);
    EXPECT_EQ(paint.m_brush.opacity, 100);
    EXPECT_EQ(paint.m_brush.softness, 50);
    int32_t limit = 0;
    paint.m_brushDialog = [&limit](PaintBrush& brush, int32_t max) {
        limit = max;
        brush.size = 20;
        brush.opacity = 40;
        return 1;
    };
    r.ClickPanel(paint.m_panel, kMaskBrushButton);
    EXPECT_EQ(limit, 6);  // max(50 / 8, 60 / 20)
    r.Select(feather);
    EXPECT_EQ(ReadRegDword(u"PaintSize_MaskPaintTool", 0, u"PaintSettings", true), 20u);
    EXPECT_EQ(ReadRegDword(u"PaintOpacity_MaskPaintTool", 0, u"PaintSettings", true), 40u);
    EXPECT_EQ(feather.m_brush.size, 8);
    r.Select(paint);
    EXPECT_EQ(paint.m_brush.size, 20);
    EXPECT_EQ(CMaskPaintTool::BrushSizeLimitFor(4000, 3000), 375);
    // A cancelled dialog changes nothing.
    paint.m_brushDialog = [](PaintBrush& brush, int32_t) {
        brush.size = 99;
        return 0;
    };
    paint.OpenBrushDialog();
    EXPECT_EQ(paint.m_brush.mask->width, BrushMaskSide(20, 50));
}

TEST(MaskDesatTool, WeightsFollowTheHueDistanceAroundTheCircle)
{
    CMaskDesatTool tool;
    tool.m_hue = 10000;
    tool.BuildWeights();
    const struct {
        int32_t d;
        uint8_t w;
    } cases[] = {{0, 255}, {2499, 255}, {2500, 255}, {3000, 204}, {4999, 0}, {5000, 0}, {20000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(tool.m_weights[static_cast<size_t>(10000 + c.d)], c.w) << c.d;
        EXPECT_EQ(tool.m_weights[static_cast<size_t>(10000 - c.d < 0 ? 0 : 10000 - c.d)], c.d <= 10000 ? c.w : 0);
    }
    tool.m_hue = 1000;
    tool.BuildWeights();
    EXPECT_EQ(tool.m_weights[65535 - 1000], 255);  // 2001 apart across 0
    EXPECT_EQ(tool.m_weights[65535 - 5000], 0);
}

TEST(MaskDesatTool, PicksThenGreysThatHueOnly)
{
    ScopedImage<ImageBGRA16> photo;
    FillImage(*photo, 60, 50, kOrange);
    for (int32_t y = 0; y < 50; ++y) {
        for (int32_t x = 30; x < 60; ++x) photo->Row(y)[x] = kBlue;
    }
    ToolRig r(*photo);
    // A transparent pixel picks from the source (blue there, red in the result).
    r.At(40, 10) = Pixel16{0, 0, 65535, 16};
    SetBrush(u"MaskDesatTool", 9, 100, 0);
    CMaskDesatTool& tool = r.Tools().m_desatTool;
    r.Select(tool);
    ASSERT_EQ(tool.m_picking, 1);
    const MaskPoint pick = r.Area(40, 10);
    tool.OnButtonDown(1, pick.x, pick.y, 0);
    EXPECT_EQ(tool.m_picking, 0);
    EXPECT_EQ(tool.m_hue, HueOf(kBlue));
    EXPECT_EQ(r.History().m_entries.size(), 0u);  // picking paints nothing
    r.Stroke(tool, {{40, 30}});
    const uint16_t grey = static_cast<uint16_t>((3u * kBlue.r + 6u * kBlue.g + kBlue.b) / 10u);
    EXPECT_EQ(r.At(40, 30).r, grey);
    EXPECT_EQ(r.At(40, 30).b, grey);
    EXPECT_EQ(r.At(40, 30).a, 65535);
    r.Stroke(tool, {{10, 30}});
    EXPECT_EQ(r.At(10, 30).r, kOrange.r);  // another hue
    // A right press picks again.
    tool.OnButtonDown(0, pick.x, pick.y, 0);
    EXPECT_EQ(tool.m_picking, 1);
    EXPECT_EQ(tool.m_hue, -1);
}

TEST(MaskFeatherTool, SoftensInsideAndNeverTouchesTheBorder)
{
    ScopedImage<ImageBGRA16> photo;
    FillImage(*photo, 20, 20, kOrange);
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 10; ++x) photo->Row(y)[x].a = 0;
    }
    ToolRig r(*photo);
    SetBrush(u"MaskFeatherTool", 40, 100, 0);
    CMaskFeatherTool& tool = r.Tools().m_featherTool;
    r.Select(tool);
    r.Stroke(tool, {{10, 10}});
    EXPECT_EQ(r.At(9, 10).a, 65535 * 3 / 9);
    EXPECT_EQ(r.At(10, 10).a, 65535 * 6 / 9);
    EXPECT_EQ(r.At(5, 5).a, 0);
    for (int32_t k = 0; k < 20; ++k) {
        EXPECT_EQ(r.At(k, 0).a, k < 10 ? 0 : 65535);
        EXPECT_EQ(r.At(k, 19).a, k < 10 ? 0 : 65535);
        EXPECT_EQ(r.At(0, k).a, 0);
        EXPECT_EQ(r.At(19, k).a, 65535);
    }
}

namespace {

// Orange subject (opaque) on the left, blue backdrop (transparent) on the
// right, a half-transparent band between.
struct MatteRig : ToolRig {
    MatteRig() : ToolRig(Photo())
    {
        for (int32_t y = 0; y < 50; ++y) {
            for (int32_t x = 25; x < 60; ++x) At(x, y).a = x < 35 ? 32768 : 0;
        }
    }
    static const ImageBGRA16& Photo()
    {
        static ScopedImage<ImageBGRA16> image;
        if (!image->HasPixels()) {
            FillImage(*image, 60, 50, kOrange);
            for (int32_t y = 0; y < 50; ++y) {
                for (int32_t x = 30; x < 60; ++x) image->Row(y)[x] = kBlue;
                // A mix of the two in column 29.
                image->Row(y)[29] = Pixel16{32500, 14000, 31000, 65535};
            }
        }
        return *image;
    }
    void Hover(CMaskReMatte& tool, int32_t x, int32_t y, uint32_t modifiers)
    {
        View().m_eventModifiers = modifiers;
        const MaskPoint a = Area(x, y);
        tool.OnMouseMove(0, a.x, a.y, a.x, a.y);
    }
    void Click(CMaskReMatte& tool, int32_t x, int32_t y, int32_t left = 1)
    {
        const MaskPoint a = Area(x, y);
        tool.OnButtonDown(left, a.x, a.y, 0);
        tool.OnButtonUp(1, a.x, a.y, 0);
    }
};

}  // namespace

TEST(MaskReMatte, ClicksTakeSamplesWhereTheResultIsClear)
{
    MatteRig r;
    SetBrush(u"MaskMatteTool", 5, 100, 0);
    CMaskReMatte& tool = r.Tools().m_matteTool;
    r.Select(tool);
    const size_t entries = r.History().m_entries.size();
    r.Hover(tool, 5, 5, 0);
    EXPECT_EQ(tool.m_hoverClass, kReMatteAddFore);
    EXPECT_EQ(r.View().Mode(), kMaskViewOriginal);  // the source colours show
    r.Click(tool, 5, 5);
    ASSERT_EQ(tool.m_fore.size(), 1u);
    EXPECT_EQ(tool.m_fore[0].r, kOrange.r);
    r.Hover(tool, 30, 10, 0);
    EXPECT_EQ(tool.m_hoverClass, kReMattePaint);
    EXPECT_EQ(r.View().Mode(), kMaskViewNormal);
    r.Hover(tool, 50, 10, 0);
    EXPECT_EQ(tool.m_hoverClass, kReMatteAddBack);
    r.Click(tool, 50, 10);
    ASSERT_EQ(tool.m_back.size(), 1u);
    EXPECT_EQ(r.History().m_entries.size(), entries);
    // With both kinds every click paints, unless Shift is held.
    r.Hover(tool, 5, 5, 0);
    EXPECT_EQ(tool.m_hoverClass, kReMattePaint);
    r.Hover(tool, 5, 5, platform::MK_SHIFT);
    EXPECT_EQ(tool.m_hoverClass, kReMatteAddFore);
    for (int k = 0; k < 7; ++k) r.Click(tool, 5 + k, 5);
    EXPECT_EQ(tool.m_fore.size(), 6u);
    // A used slot removes its sample; the later ones move up.
    tool.m_fore[2] = Pixel16{1, 2, 3, 65535};
    r.ClickPanel(tool.m_panel, kReMatteForeSlot + 1);
    ASSERT_EQ(tool.m_fore.size(), 5u);
    EXPECT_EQ(tool.m_fore[1].b, 1);
    // A right press empties both lists.
    r.Hover(tool, 30, 10, 0);
    r.Click(tool, 30, 10, 0);
    EXPECT_TRUE(tool.m_fore.empty());
    EXPECT_TRUE(tool.m_back.empty());
}

TEST(MaskReMatte, StrokeMixesTheBestPairsEstimate)
{
    MatteRig r;
    SetBrush(u"MaskMatteTool", 9, 100, 0);
    CMaskReMatte& tool = r.Tools().m_matteTool;
    r.Select(tool);
    // Without samples a stroke changes nothing but still is an entry.
    ScopedImage<ImageBGRA16> before;
    ASSERT_EQ(CopyImageBGRA16(*before, &r.Result()), 1);
    r.Stroke(tool, {{29, 20}});
    EXPECT_EQ(std::memcmp(before->data, r.Result().data, static_cast<size_t>(before->byteSize)), 0);
    EXPECT_EQ(r.History().m_entries.back().kind, kMaskRectPatch);

    // The same colour as subject and backdrop explains nothing.
    tool.AddSwatchColour(true, kBlue);
    tool.AddSwatchColour(false, kBlue);
    r.Stroke(tool, {{29, 20}, {29, 30}});
    EXPECT_EQ(std::memcmp(before->data, r.Result().data, static_cast<size_t>(before->byteSize)), 0);

    tool.ClearSwatches();
    tool.AddSwatchColour(true, Pixel16{1, 2, 3, 65535});
    tool.AddSwatchColour(true, kOrange);
    tool.AddSwatchColour(false, kBlue);
    r.Stroke(tool, {{29, 10}, {29, 40}, {29, 10}, {27, 25}});
    const Gray8& plane = *tool.m_plane;
    int32_t covered = 0;
    for (int32_t y = 0; y < 50; ++y) {
        for (int32_t x = 0; x < 60; ++x) {
            const uint32_t g = plane.Row(y)[x];
            const Pixel16& s = before->Row(y)[x];
            Pixel16 n{};
            Pixel16 want = s;
            if (g != 0 && tool.FindBestPair(MatteRig::Photo().Row(y)[x], n)) {
                want = Pixel16{static_cast<uint16_t>((g * n.b + (255 - g) * s.b) / 255),
                               static_cast<uint16_t>((g * n.g + (255 - g) * s.g) / 255),
                               static_cast<uint16_t>((g * n.r + (255 - g) * s.r) / 255),
                               static_cast<uint16_t>((g * n.a + (255 - g) * s.a) / 255)};
            }
            covered += g != 0;
            const Pixel16& got = r.At(x, y);
            ASSERT_TRUE(got.b == want.b && got.g == want.g && got.r == want.r && got.a == want.a) << x << "," << y;
        }
    }
    EXPECT_GT(covered, 200);
    // The subject's own colour: alpha 1 and its colour kept.
    EXPECT_EQ(r.At(27, 25).a, 65535);
    EXPECT_EQ(r.At(27, 25).r, kOrange.r);
    // The mixed column lies between.
    EXPECT_GT(r.At(29, 20).a, 10000);
    EXPECT_LT(r.At(29, 20).a, 60000);
}

TEST(MaskReMatte, CancelledColourChooserChangesNothing)
{
    MatteRig r;
    CMaskReMatte& matte = r.Tools().m_matteTool;
    r.Select(matte);
    ResetKeyRepeatFilter();
    r.rig.host.ScriptKey(platform::VK_ESCAPE);
    r.ClickPanel(matte.m_panel, kReMatteBackSlot);
    EXPECT_EQ(r.rig.host.ScriptedLeft(), 0u);  // the chooser took the key
    EXPECT_TRUE(matte.m_back.empty());

    CMaskDesatTool& desat = r.Tools().m_desatTool;
    r.Select(desat);
    ResetKeyRepeatFilter();
    r.rig.host.ScriptKey(platform::VK_ESCAPE);
    r.ClickPanel(desat.m_panel, kMaskDesatHueItem);
    EXPECT_EQ(r.rig.host.ScriptedLeft(), 0u);
    EXPECT_EQ(desat.m_picking, 1);
    EXPECT_EQ(desat.m_hue, -1);
}

TEST(MaskInOutPolygon, ReplacesUnitesAndCutsItsOwnMarks)
{
    ToolRig r(*Flat(40, 30, kOrange));
    ASSERT_EQ(r.page.Work().CreateMarkerPlanes(), 1);
    CMaskInOutPolygon inside;
    inside.m_planeIndex = 0;
    int changes = 0;
    inside.onMarksChanged = [&changes] { ++changes; };
    r.Select(inside);
    EXPECT_EQ(r.View().Mode(), kMaskViewOriginal);
    const Gray8& marks = *r.page.Work().m_markers[0];
    // Without modifier: the polygon's coverage becomes the marks.
    r.Polygon(inside, {{2, 2}, {12, 2}, {12, 12}, {2, 12}});
    ASSERT_TRUE(marks.HasPixels());
    EXPECT_EQ(marks.Row(5)[5], 255);
    EXPECT_EQ(marks.Row(5)[2], 171);
    EXPECT_EQ(marks.Row(20)[20], 0);
    r.Polygon(inside, {{20, 20}, {30, 20}, {30, 28}, {20, 28}});
    EXPECT_EQ(marks.Row(5)[5], 0);  // replaced
    EXPECT_EQ(marks.Row(24)[25], 255);
    // Shift unites, Ctrl cuts away.
    r.View().m_eventModifiers = platform::MK_SHIFT;
    r.Polygon(inside, {{2, 2}, {12, 2}, {12, 12}, {2, 12}});
    EXPECT_EQ(marks.Row(5)[5], 255);
    EXPECT_EQ(marks.Row(24)[25], 255);
    r.View().m_eventModifiers = platform::MK_CONTROL;
    r.Polygon(inside, {{20, 20}, {30, 20}, {30, 28}, {20, 28}});
    EXPECT_EQ(marks.Row(24)[25], 0);
    EXPECT_EQ(marks.Row(5)[5], 255);
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(r.History().m_entries.empty());  // marks are no history steps

    // Cutting from an empty plane leaves it empty.
    CMaskInOutPolygon outside;
    outside.m_planeIndex = 1;
    r.Select(outside);
    r.Polygon(outside, {{2, 2}, {12, 2}, {12, 12}, {2, 12}});
    EXPECT_FALSE(r.page.Work().m_markers[1]->HasPixels());
    // Leaving brings the mode back.
    ASSERT_EQ(r.page.SelectTool(nullptr), 1);
    EXPECT_EQ(r.View().Mode(), kMaskViewNormal);
}

TEST(MaskPaintTool, StrokeStopsStampingWhileItsCentreIsOffTheImage)
{
    ToolRig r(*Flat(60, 50, kOrange));
    for (int64_t i = 0; i < r.Result().pixelCount; ++i) r.Result().Pixels()[i].a = 0;
    SetBrush(u"MaskPaintTool", 3, 100, 0);
    CMaskFreePaint& tool = r.Tools().m_paintTool;
    r.Select(tool);
    // A dab, a move that ends past the edge, down outside, back in on row
    // 30 and on to column 50.
    r.Stroke(tool, {{40, 10}, {70, 10}, {70, 30}, {55, 30}, {50, 30}});
    EXPECT_EQ(r.At(40, 10).a, 65535);
    EXPECT_EQ(r.At(50, 10).a, 0);      // a move that ends outside stamps nothing
    EXPECT_EQ(r.At(59, 20).a, 0);      // nothing while outside
    EXPECT_EQ(r.At(57, 30).a, 0);      // the way back in does not stamp
    EXPECT_EQ(r.At(52, 30).a, 65535);  // the next move inside does
    EXPECT_EQ(r.History().m_entries.size(), 2u);
}
