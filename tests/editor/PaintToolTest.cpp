// The brush and the brush tools: mask and stamp numbers, the stroke plane,
// per-tool settings, the four tools' pixels and history steps, and the fold
// of wide-brush strokes into one step.
#include "EditorTestKit.h"

#include <cmath>
#include <cstring>

#include "app/DialogHost.h"
#include "app/Settings.h"
#include "core/HistoryEntry.h"
#include "editor/CameraTool.h"
#include "editor/EditPage.h"
#include "editor/FreePaintTool.h"
#include "editor/PaintBrush.h"
#include "editor/RedeyeTool.h"
#include "editor/RepairTool.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

struct MaskCase {
    int32_t size, softness, side;
};

TEST(PaintBrush, MaskSideAndShape)
{
    // The sides fit size + size * softness / 80 + 1 in whole numbers: 8 at 50 gives 8 + 5 + 1 =
    // 14, 512 at 100 gives 512 + 640 + 1 = 1153, and softness 0 leaves size + 1.
    for (const MaskCase& c : {MaskCase{8, 50, 14}, MaskCase{512, 100, 1153}, MaskCase{10, 0, 11},
                              MaskCase{1, 50, 2}, MaskCase{40, 40, 61}}) {
        PaintBrush brush;
        brush.size = c.size;
        brush.softness = c.softness;
        EXPECT_EQ(BrushMaskSide(c.size, c.softness), c.side) << c.size << "/" << c.softness;
        BuildBrushMask(brush);
        const Gray8& m = *brush.mask;
        ASSERT_EQ(m.width, c.side);
        ASSERT_EQ(m.height, c.side);
        // A size 1 mask is 2 x 2, so mid is 1 and the middle would be the bottom right corner,
        // which cannot be both strongest and empty.
        if (c.size < 8) continue;
        // Strongest in the middle, nothing in the corners; the blur keeps a
        // soft brush's middle below 255.
        const int32_t mid = c.side / 2;
        int top = 0;
        for (int64_t i = 0; i < m.byteSize; ++i) top = std::max<int>(top, m.data[i]);
        EXPECT_GE(m.Row(mid)[mid] + 2, top) << c.size;
        EXPECT_EQ(m.Row(0)[0], 0) << c.size;
        EXPECT_EQ(m.Row(c.side - 1)[c.side - 1], 0) << c.size;
    }
    // Softness 0: a hard disc whose one-pixel edge is darkened by the reshaping
    // (an edge byte v below 128 becomes (128 - e^2/128) v / 128).
    PaintBrush hard;
    // Size 10 at softness 0 gives an 11 x 11 mask, so row and column 5 run through the centre. The
    // rim bytes read below are 128, just not below the limit, so the reshaping leaves them as they
    // are.
    hard.size = 10;
    hard.softness = 0;
    BuildBrushMask(hard);
    // d = 5.5 - c is the disc's edge: row 5, column 0 lies at distance 5.0,
    // inside r + 0.5 = 5.5, with raw value 255 - trunc(0.5 * 255) = 128.
    EXPECT_EQ(hard.mask->Row(5)[0], 128);
    // Column 10, row 5: distance 5.0 as well.
    EXPECT_EQ(hard.mask->Row(5)[10], 128);
}

TEST(PaintBrush, StampShowsOpacityAndLabelsWideBrushes)
{
    PaintBrush brush;
    brush.size = 8;
    brush.softness = 50;
    brush.opacity = 1;
    GetBrushMask(brush, 35);
    ASSERT_EQ(brush.stamp->width, 35);
    const Pixel8 centre = brush.stamp->Row(17)[17];
    EXPECT_EQ(centre.r, 240);
    // 255 * 11 / 110 is 25 in whole numbers, where a plain 1 percent would give 2, so a nearly
    // clear brush can still be seen in the stamp.
    EXPECT_EQ(centre.a, 255 * 11 / 110);
    bool onlyGrey = true;
    for (int64_t i = 0; i < brush.stamp->pixelCount; ++i) {
        const Pixel8 p = brush.stamp->Pixels()[i];
        if (p.a != 0 && p.r != 240) onlyGrey = false;
    }
    EXPECT_TRUE(onlyGrey) << "a brush narrower than the stamp carries no number";

    ViewRig fonts;  // the number needs the interface font
    PaintBrush wide;
    wide.size = 100;
    wide.softness = 0;
    GetBrushMask(wide, 35);
    ASSERT_EQ(wide.stamp->width, 35);
    bool labelled = false;
    for (int32_t y = 0; y < 10; ++y) {
        // The label is looked for in the top left 20 x 10 pixels, as visible pixels in a colour
        // other than the stamp's grey 240.
        for (int32_t x = 0; x < 20; ++x) labelled |= wide.stamp->Row(y)[x].r != 240 && wide.stamp->Row(y)[x].a != 0;
    }
    EXPECT_TRUE(labelled);
}

// One stroke in the making: the coverage plane, the brush, and the two values that carry over from
// segment to segment, stroke as the rectangle touched so far and stamped as the way the brush was
// laid. BuildBrushMask must run before the first Segment.
struct PlaneRig {
    explicit PlaneRig(int32_t w = 80, int32_t h = 60)
    {
        EXPECT_EQ(CreateGray8(*plane, w, h), 1);
        // Segments do not lower bytes, so the plane has to start at zero.
        std::memset(plane->data, 0, static_cast<size_t>(plane->byteSize));
    }
    LayerRect Segment(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        return StrokePlaneSegment(*plane, brush, x0, y0, x1, y1, stroke, stamped);
    }
    ScopedImage<Gray8> plane;
    PaintBrush brush;
    LayerRect stroke{0, 0, 0, 0};
    bool stamped = false;
};

TEST(StrokePlane, DabFollowsTheProfileAndOpacityCapsIt)
{
    for (int32_t opacity : {100, 50}) {
        PlaneRig r;
        r.brush.size = 8;
        r.brush.softness = 50;
        r.brush.opacity = opacity;
        BuildBrushMask(r.brush);
        const LayerRect touched = r.Segment(40, 30, 40, 30);
        EXPECT_FALSE(r.stamped);
        // N = 14: h1 = 7, h2 = 7; the segment rectangle is (33, 23, 48, 38).
        EXPECT_EQ(touched.left, 33);
        EXPECT_EQ(touched.top, 23);
        EXPECT_EQ(touched.right, 48);
        EXPECT_EQ(touched.bottom, 38);
        EXPECT_EQ(std::memcmp(&touched, &r.stroke, sizeof touched), 0);
        // Row 7, column 7 is the centre of the 14 x 14 mask. From there to the right edge are
        // columns 7 to 13, so the profile has entries 0 to 6 and the loop below stops before 7.
        const uint8_t* profile = r.brush.mask->Row(7) + 7;
        EXPECT_EQ(r.plane->Row(30)[40], profile[0] * opacity / 100);
        // On the axes the distance is whole: the profile byte itself.
        for (int32_t k = 1; k < 7; ++k) {
            EXPECT_EQ(r.plane->Row(30)[40 + k], profile[k] * opacity / 100) << k;
            EXPECT_EQ(r.plane->Row(30 - k)[40], profile[k] * opacity / 100) << k;
        }
        int maxValue = 0;
        for (int64_t i = 0; i < r.plane->byteSize; ++i) maxValue = std::max<int>(maxValue, r.plane->data[i]);
        EXPECT_EQ(maxValue, profile[0] * opacity / 100);
        // Nothing outside the segment rectangle.
        for (int32_t y = 0; y < 60; ++y) {
            for (int32_t x = 0; x < 80; ++x) {
                if (x >= 33 && x < 48 && y >= 23 && y < 38) continue;
                ASSERT_EQ(r.plane->Row(y)[x], 0) << x << "," << y;
            }
        }
    }
}

TEST(StrokePlane, CrossingNeverLowersAndTouchesOnlyTheSegment)
{
    PlaneRig r(400, 300);
    r.brush.size = 20;
    r.brush.softness = 60;
    r.brush.opacity = 70;
    BuildBrushMask(r.brush);
    r.Segment(50, 50, 200, 150);
    ScopedImage<Gray8> before;
    ASSERT_EQ(CopyGray8(*before, *r.plane), 1);
    // This line crosses the first one, and at the crossing the plane may keep or gain strength but
    // not lose it.
    const LayerRect second = r.Segment(200, 50, 50, 150);
    for (int64_t i = 0; i < r.plane->byteSize; ++i) ASSERT_GE(r.plane->data[i], before->data[i]) << i;
    // A short segment far away touches only its own neighbourhood.
    const int32_t n = r.brush.mask->width;
    const LayerRect small = r.Segment(300, 250, 303, 251);
    // The mask reaches n / 2 to the left and n - n / 2 to the right, which differ by one when n is
    // odd. The extra 1 makes the right and bottom edges exclusive.
    EXPECT_EQ(small.left, 300 - n / 2);
    EXPECT_EQ(small.right, 303 + (n - n / 2) + 1);
    EXPECT_EQ(small.top, 250 - n / 2);
    EXPECT_EQ(small.bottom, std::min(251 + (n - n / 2) + 1, 300));
    // The stroke's rectangle is the union: its left edge comes from the long lines, its right and
    // bottom edges from the last short one.
    EXPECT_EQ(r.stroke.left, second.left);
    EXPECT_EQ(r.stroke.right, small.right);
    EXPECT_EQ(r.stroke.bottom, small.bottom);
}

TEST(StrokePlane, WideMasksAreStampedAndReportTheirRectangle)
{
    PlaneRig r(1300, 1300);
    r.brush.size = 512;
    r.brush.softness = 100;
    BuildBrushMask(r.brush);
    ASSERT_EQ(r.brush.mask->width, 1153);
    const LayerRect touched = r.Segment(600, 600, 610, 600);
    EXPECT_TRUE(r.stamped);
    EXPECT_EQ(touched.left, 600 - 576);
    // The rectangle of whole stamps ends at 610 - 576 + 1153 = 1187, one less than the rule in the
    // tests above would give (610 + 577 + 1 = 1188).
    EXPECT_EQ(touched.right, 610 - 576 + 1153);
    EXPECT_EQ(touched.top, 24);
    // Column 605 lies between the two ends, so the stamps must follow each other closely enough to
    // leave no dip there.
    EXPECT_GE(r.plane->Row(600)[605], r.brush.mask->Row(576)[576]);
    // A centre outside the plane lays nothing.
    PlaneRig off(1300, 1300);
    off.brush.size = 512;
    off.brush.softness = 100;
    BuildBrushMask(off.brush);
    // Placed here the mask would still reach column 571 of the plane, yet nothing is laid, because
    // the centre decides.
    EXPECT_TRUE(off.Segment(-5, -5, -5, -5).IsEmpty());
}

// An edit page with a bottom layer and an upper half-transparent layer, the
// user's settings in a private folder, and a dialog host pointing at the
// page (the progress dialog of red-eye and repair).
struct PaintRig {
    PaintRig() : config("XDG_CONFIG_HOME", dir.File("config")), page(u"photo.jpg", 0)
    {
        EditorTempRoot();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        rig.host.SetIdleGrace(20000);
        parent = rig.Probe(0, 0, 1200, 900);
        AddLayer(page.m_doc, 60, 40, 1);
        AddLayer(page.m_doc, 60, 40, 2, false);
        page.m_doc.SetActiveLayer(1);
        created = page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
        rig.Frame();
        rig.host.PumpPending();
        // Gives the history a first entry, so that a step recorded by a tool has something to go
        // back to.
        EXPECT_EQ(HistoryAddStep(page.History(), kHistoryDocument, 0, u"open", 0, 0, nullptr, 0), 1);
        DialogHost& host = GetDialogHost();
        // The dialog host is global and both functions capture this rig, so the destructor resets
        // it.
        host.currentDoc = [this] { return &page.m_doc; };
        host.currentHistory = [this] { return &page.History(); };
        EXPECT_EQ(CreateImageBGRA8(*frame, 24, 24), 1);
        for (CPaintTool* tool : {static_cast<CPaintTool*>(&paint), static_cast<CPaintTool*>(&clone),
                                 static_cast<CPaintTool*>(&redeye), static_cast<CPaintTool*>(&repair)}) {
            tool->m_showMessage = [this](std::u16string_view text, int32_t, int32_t) {
                messages.emplace_back(text);
                return 1;
            };
        }
    }
    ~PaintRig()
    {
        // The tools are declared after page and so are destroyed before it; the active one has to
        // be put down here, while both still exist. Doing so also stores its settings and may fold
        // its strokes.
        page.SetActiveTool(nullptr);
        page.Release(0);
        GetDialogHost() = DialogHost{};
        SetProgramFolder(u"");
    }
    template <class T>
    void Use(T& tool, int32_t id)
    {
        // Settings are read on activation, so a test writes them before calling this. It may be
        // called again for the same tool.
        ASSERT_EQ(tool.Init(id, frame.get(), u"tip"), 1);
        ASSERT_EQ(page.SetActiveTool(&tool), 1);
    }
    SpritePoint At(CTool& tool, int32_t x, int32_t y) { return ToolImageToView(tool, x, y); }
    void Stroke(CTool& tool, std::initializer_list<SpritePoint> docPoints)
    {
        SpritePoint last{-1, -1};
        bool first = true;
        for (SpritePoint d : docPoints) {
            const SpritePoint v = At(tool, d.x, d.y);
            if (first) {
                // The pointer first arrives without a button, then the button goes down. One point
                // in the list makes a dab; the list must not be empty, or the release would come
                // without a press.
                tool.OnMouseMove(0, v.x - 1, v.y, v.x, v.y);
                tool.OnButtonDown(1, v.x, v.y, 0);
                first = false;
            } else {
                tool.OnMouseMove(1, last.x, last.y, v.x, v.y);
            }
            last = v;
        }
        tool.OnButtonUp(1, last.x, last.y, 0);
    }
    CBVLayer& Layer(int i) { return *page.m_doc.m_layers[static_cast<size_t>(i)]; }
    const HistoryEntry& Last() { return page.History().m_entries.back(); }
    std::u16string LastName() { return Last().name; }
    static std::u16string Text(const char16_t* key) { return GetLocalString(key); }

    // Members are built in this order: the folder, then the variable that points the settings into
    // it, then the page, which must not find the user's own settings.
    TempDir dir;
    ScopedEnv config;
    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    int32_t created = 0;
    ScopedImage<ImageBGRA8> frame;
    std::vector<std::u16string> messages;
    // The tools go after the page has put its tool down.
    CFreePaintTool paint;
    CCameraTool clone;
    CRedeyeTool redeye;
    CRepairTool repair;
};

TEST(FreePaintTool, DabOnTransparentPixelsGivesAlpha65280AndARectangleStep)
{
    PaintRig r;
    ASSERT_EQ(r.created, 1);
    // Clear pixels with a colour of their own: the paint must replace that colour, not mix with
    // it.
    FillFlat(r.Layer(1).m_pixels, Pixel16{100, 200, 300, 0});
    r.Layer(1).m_pixels.Row(5)[5] = Pixel16{0, 0, 0, 65535};
    // A hard brush: its middle has full coverage.
    WriteRegDword(u"PaintSettings", u"PaintSoft_FreePaintTool", 0);
    CFreePaintTool& tool = r.paint;
    r.Use(tool, kToolFreePaint);
    EXPECT_EQ(tool.m_brush.size, 8);  // empty settings
    const size_t steps = r.page.History().m_entries.size();
    r.Stroke(tool, {{20, 20}});
    const Pixel16 centre = r.Layer(1).m_pixels.Row(20)[20];
    // Full coverage is 255 and 255 * 256 = 65280, so one dab on a clear pixel stops a little short
    // of 65535.
    EXPECT_EQ(centre.a, 65280);
    EXPECT_EQ(centre.r, 65535);  // white when nothing was chosen
    EXPECT_EQ(centre.g, 65535);
    const Pixel16 far = r.Layer(1).m_pixels.Row(5)[5];
    EXPECT_EQ(far.a, 65535);
    EXPECT_EQ(far.r, 0);
    ASSERT_EQ(r.page.History().m_entries.size(), steps + 1);
    EXPECT_EQ(r.Last().kind, kHistoryRect);
    EXPECT_EQ(r.Last().stepType, kToolFreePaint);
    EXPECT_EQ(r.LastName(), r.Text(u"hisFreePaint"));
    const LayerRect rect = HistoryEntryRect(r.Last());
    EXPECT_EQ(rect.left, 16);  // N = 9: from 20 - 4 to 20 + 5 + 1
    EXPECT_EQ(rect.right, 26);

    // A partly covered opaque pixel keeps full alpha; a second stroke over
    // the first recomputes from its own start and does not build up.
    FillFlat(r.Layer(1).m_pixels, Pixel16{0, 0, 0, 65535});
    // The members run blue, green, red, alpha, so this is a pure red.
    tool.SetPaintColor(Pixel16{0, 0, 30000, 65535});
    r.Stroke(tool, {{30, 20}, {34, 20}, {30, 20}});
    // Column 38 is 4 from the turn at 34, on the rim of the 9-wide disc, and gets only part of the
    // paint. Column 32 is on the line and gets exactly the chosen red.
    const Pixel16 rim = r.Layer(1).m_pixels.Row(20)[38];
    EXPECT_GT(rim.r, 0);
    EXPECT_LT(rim.r, 30000);
    EXPECT_EQ(rim.a, 65535);
    EXPECT_EQ(r.Layer(1).m_pixels.Row(20)[32].r, 30000);

    // Undo takes the stroke away.
    ASSERT_EQ(HistoryGoTo(r.page.History(), r.page.History().m_current - 1, 1), 1);
    EXPECT_NE(r.page.m_doc.m_layers[1]->m_pixels.Row(20)[32].r, 30000);
}

TEST(PaintTool, SettingsAreKeptPerToolAndLimitedWhenRead)
{
    PaintRig r;
    CFreePaintTool& paint = r.paint;
    CCameraTool& clone = r.clone;
    r.Use(paint, kToolFreePaint);
    paint.m_brush.size = 20;
    paint.m_brush.opacity = 40;
    paint.m_brush.softness = 0;
    paint.SetPaintColor(Pixel16{1, 2, 3, 65535});
    // Switching tools puts the first one down, which is when its settings are written; the clone
    // tool has none stored and starts from the defaults.
    r.Use(clone, kToolCamera);
    EXPECT_EQ(clone.m_brush.size, 8);
    EXPECT_EQ(clone.m_brush.opacity, 100);
    EXPECT_EQ(clone.m_brush.softness, 50);
    r.page.SetActiveTool(&paint);
    EXPECT_EQ(paint.m_brush.size, 20);
    EXPECT_EQ(paint.m_brush.opacity, 40);
    EXPECT_EQ(paint.m_brush.softness, 0);
    EXPECT_EQ(paint.m_color.r, 3);
    EXPECT_EQ(paint.m_color.b, 1);
    // The tool object would have kept these fields anyway, so the stored value is read as well.
    EXPECT_EQ(ReadRegDword(u"PaintSize_FreePaintTool", 0, u"PaintSettings", true), 20u);
    // Values from the file are held to what the dialog offers.
    WriteRegDword(u"PaintSettings", u"PaintSize_CameraTool", 1000000);
    WriteRegDword(u"PaintSettings", u"PaintOpacity_CameraTool", 0);
    r.page.SetActiveTool(&clone);
    EXPECT_EQ(clone.m_brush.size, kBrushMaxSize);
    EXPECT_EQ(clone.m_brush.opacity, 1);
}

TEST(PaintTool, HiddenLayerRefusesAndNothingIsFolded)
{
    PaintRig r;
    CFreePaintTool& tool = r.paint;
    ASSERT_EQ(tool.Init(kToolFreePaint, r.frame.get(), u"tip"), 1);
    // The upper layer is the active one, so the tool meets a hidden layer, tells the user and is
    // not made current.
    r.Layer(1).m_visible = 0;
    const size_t steps = r.page.History().m_entries.size();
    r.page.SetActiveTool(&tool);
    EXPECT_EQ(r.page.View().CurrentTool(), nullptr);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], r.Text(u"paintinvisible"));
    EXPECT_EQ(r.page.History().m_entries.size(), steps);
}

TEST(PaintTool, WideStrokesFoldIntoOneStepOfTheirOwn)
{
    PaintRig r;
    // 512 at 100 gives the 1153 mask that is laid by stamps, and the strokes of such a wide brush
    // are folded when the tool is put down.
    WriteRegDword(u"PaintSettings", u"PaintSize_FreePaintTool", 512);
    WriteRegDword(u"PaintSettings", u"PaintSoft_FreePaintTool", 100);
    CFreePaintTool& tool = r.paint;
    r.Use(tool, kToolFreePaint);
    const int32_t start = r.page.History().m_current;
    r.Stroke(tool, {{10, 10}});
    r.Stroke(tool, {{50, 30}, {40, 30}});
    EXPECT_EQ(r.page.History().m_current, start + 2);
    ScopedImage<ImageBGRA16> painted;
    ASSERT_EQ(CopyImageBGRA16(*painted, &r.Layer(1).m_pixels), 1);
    r.page.SetActiveTool(nullptr);
    // start + 2 goes back to start + 1: the two stroke steps are replaced by one of kind
    // kHistoryLayer that covers both.
    ASSERT_EQ(r.page.History().m_current, start + 1);
    EXPECT_EQ(r.Last().kind, kHistoryLayer);
    EXPECT_EQ(r.LastName(), r.Text(u"hisFreePaint"));
    EXPECT_EQ(std::memcmp(r.Layer(1).m_pixels.data, painted->data, static_cast<size_t>(painted->byteSize)), 0);
    // Undo of the one step gives the layer from before the activation.
    ASSERT_EQ(HistoryGoTo(r.page.History(), start, 1), 1);
    EXPECT_NE(std::memcmp(r.Layer(1).m_pixels.data, painted->data, static_cast<size_t>(painted->byteSize)), 0);
    ASSERT_EQ(HistoryGoTo(r.page.History(), start + 1, 1), 1);

    // The next activation without a stroke folds nothing, and a step of
    // another kind in between stops the fold.
    r.Use(tool, kToolFreePaint);
    r.page.SetActiveTool(nullptr);
    EXPECT_EQ(r.page.History().m_current, start + 1);
    // This stroke is step start + 2 and the foreign one start + 3. Folding would have to swallow
    // the foreign step, so both stay.
    r.Use(tool, kToolFreePaint);
    r.Stroke(tool, {{10, 10}});
    ASSERT_EQ(HistoryAddStep(r.page.History(), kHistoryProperties, 0, u"other", 0, 0, nullptr, 0), 1);
    r.page.SetActiveTool(nullptr);
    EXPECT_EQ(r.page.History().m_current, start + 3);
    EXPECT_EQ(r.LastName(), u"other");
}

TEST(CameraTool, SourceOffsetAndClearing)
{
    PaintRig r;
    CBVLayer& layer = r.Layer(1);
    // Three kinds of pixels: a dull, partly clear ground, bright opaque columns 0 to 9 to clone
    // from, and bright but clear columns 11 to 13 that must not be taken.
    FillFlat(layer.m_pixels, Pixel16{1000, 1000, 1000, 40000});
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 10; ++x) layer.m_pixels.Row(y)[x] = Pixel16{60000, 60000, 60000, 65535};
        for (int32_t x = 11; x < 14; ++x) layer.m_pixels.Row(y)[x] = Pixel16{60000, 60000, 60000, 0};  // transparent
    }
    CCameraTool& tool = r.clone;
    WriteRegDword(u"PaintSettings", u"PaintSoft_CameraTool", 0);
    r.Use(tool, kToolCamera);
    const size_t steps = r.page.History().m_entries.size();
    // First click: only the source.
    const SpritePoint s = r.At(tool, 5, 20);
    tool.OnButtonDown(1, s.x, s.y, 0);
    tool.OnButtonUp(1, s.x, s.y, 0);
    EXPECT_EQ(tool.m_sourceX.load(), 5);
    EXPECT_FALSE(tool.HasOffset());
    EXPECT_EQ(r.page.History().m_entries.size(), steps);
    // Second press sets offset = source - destination and paints.
    r.Stroke(tool, {{35, 20}});
    EXPECT_EQ(tool.m_offsetX.load(), -30);
    EXPECT_EQ(tool.m_offsetY.load(), 0);
    const Pixel16 cloned = layer.m_pixels.Row(20)[35];
    EXPECT_EQ(cloned.r, 60000);
    EXPECT_EQ(cloned.a, 40000);  // alpha untouched
    EXPECT_EQ(r.Last().kind, kHistoryRect);
    EXPECT_EQ(r.LastName(), r.Text(u"hisCamera"));
    // The offset stays: a stroke at 42 takes column 12, which is transparent.
    r.Stroke(tool, {{42, 30}});
    EXPECT_EQ(tool.m_offsetX.load(), -30);
    EXPECT_EQ(layer.m_pixels.Row(30)[42].r, 1000);
    // The right button forgets both; the next click is a new source.
    tool.OnButtonDown(0, s.x, s.y, 0);
    EXPECT_EQ(tool.m_sourceX.load(), -1);
    EXPECT_FALSE(tool.HasOffset());
    // Source off the layer: nothing to take, the destination keeps its value.
    const SpritePoint edge = r.At(tool, 2, 2);
    tool.OnButtonDown(1, edge.x, edge.y, 0);
    r.Stroke(tool, {{55, 5}});
    EXPECT_EQ(tool.m_offsetX.load(), -53);
    EXPECT_EQ(tool.m_offsetY.load(), -3);
    // The offset is now (2 - 55, 2 - 5) = (-53, -3), so the source for (10, 1) is (-43, -2),
    // outside the layer.
    r.Stroke(tool, {{10, 1}});
    EXPECT_EQ(layer.m_pixels.Row(1)[10].r, 1000);
    for (int64_t i = 0; i < layer.m_pixels.pixelCount; ++i) {
        const uint16_t a = layer.m_pixels.Pixels()[i].a;
        // These are the three alphas the layer was set up with; cloning takes over colour and
        // leaves alpha alone.
        ASSERT_TRUE(a == 40000 || a == 65535 || a == 0) << i;
    }
}

TEST(PaintTools, WholeLayerStepsAreNamedByTool)
{
    struct Case {
        const char* what;
        CPaintTool* tool;
        int32_t id;
        const char16_t* key;
    };
    PaintRig r;
    for (const Case& c : {Case{"paint", &r.paint, kToolFreePaint, u"hisFreePaint"},
                          Case{"clone", &r.clone, kToolCamera, u"hisCamera"},
                          Case{"red-eye", &r.redeye, kToolRedeye, u"hisRedeye"},
                          Case{"repair", &r.repair, kToolRepair, u"hismarterase"}}) {
        r.Use(*c.tool, c.id);
        // Called directly, without a stroke. Each Use puts the tool before it down, so one page
        // serves for the four.
        c.tool->RecordLayerStep();
        EXPECT_EQ(r.Last().kind, kHistoryLayer) << c.what;
        EXPECT_EQ(r.LastName(), r.Text(c.key)) << c.what;
    }
}

TEST(RedeyeTool, TintWhileHeldThenTheAlgorithmAndATempPaintingStep)
{
    PaintRig r;
    r.page.m_doc.SetActiveLayer(0);
    CBVLayer& layer = r.Layer(0);
    FillFlat(layer.m_pixels, Pixel16{8000, 8000, 8000, 65535});
    for (int32_t y = 16; y < 24; ++y) {
        for (int32_t x = 26; x < 34; ++x) layer.m_pixels.Row(y)[x] = Pixel16{3000, 3000, 30000, 65535};
    }
    CRedeyeTool& tool = r.redeye;
    WriteRegDword(u"PaintSettings", u"PaintSoft_Redeye", 0);
    r.Use(tool, kToolRedeye);
    const SpritePoint v = r.At(tool, 30, 20);
    tool.OnMouseMove(0, v.x - 1, v.y, v.x, v.y);
    // Done by hand instead of with Stroke, because the tint has to be read between press and
    // release.
    tool.OnButtonDown(1, v.x, v.y, 0);
    const Pixel16 tinted = layer.m_pixels.Row(20)[30];
    // The tint mixes in pure green at 127 of 255: red falls to 30000 * 128 / 255 = 15058 and green
    // rises to 34144.
    EXPECT_EQ(tinted.r, 30000 * (255 - 127) / 255);
    EXPECT_EQ(tinted.g, (127 * 65535 + 3000 * 128) / 255);
    tool.OnButtonUp(1, v.x, v.y, 0);
    const Pixel16 fixed = layer.m_pixels.Row(20)[30];
    EXPECT_LT(fixed.r, 30000);            // the red went down
    // The tint had raised green to 34144, so a value below 8000 shows that it was taken off again
    // on release.
    EXPECT_LT(fixed.g, 8000);             // no green left
    EXPECT_EQ(layer.m_pixels.Row(2)[2].r, 8000);
    EXPECT_EQ(r.Last().kind, kHistoryRect);
    EXPECT_EQ(r.LastName(), r.Text(u"hisTempPainting"));
}

TEST(RepairTool, FailedSmartEraseRestoresTheLayerWithoutAStep)
{
    PaintRig r;
    // A radius of about 100 around (30, 20) reaches well past the farthest corner, about 36 away,
    // so the mark covers the whole 60 x 40 layer.
    WriteRegDword(u"PaintSettings", u"PaintSize_Repair", 200);
    CBVLayer& layer = r.Layer(1);
    ScopedImage<ImageBGRA16> before;
    ASSERT_EQ(CopyImageBGRA16(*before, &layer.m_pixels), 1);
    CRepairTool& tool = r.repair;
    r.Use(tool, kToolRepair);
    const size_t steps = r.page.History().m_entries.size();
    // The whole layer marked: nothing is left to fill from.
    r.Stroke(tool, {{30, 20}});
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], r.Text(u"smarterasefaild"));
    EXPECT_EQ(std::memcmp(layer.m_pixels.data, before->data, static_cast<size_t>(before->byteSize)), 0);
    EXPECT_EQ(r.page.History().m_entries.size(), steps);

    // A small mark in a textured area is filled and recorded.
    FillPattern(layer.m_pixels, 7);
    // One strong blue pixel under the mark: filling from the surroundings must replace it.
    layer.m_pixels.Row(20)[30] = Pixel16{60000, 0, 0, 65535};
    // Changing the size does not touch the mask built earlier, so the mask is rebuilt by hand.
    tool.m_brush.size = 8;
    BuildBrushMask(tool.m_brush);
    r.Stroke(tool, {{30, 20}});
    EXPECT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.LastName(), r.Text(u"hisTempPainting"));
    const Pixel16 filled = layer.m_pixels.Row(20)[30];
    EXPECT_FALSE(filled.b == 60000 && filled.g == 0 && filled.r == 0);
    EXPECT_EQ(layer.m_pixels.Row(2)[2].a, 65535);  // unmarked pixels keep their values
}

}  // namespace
