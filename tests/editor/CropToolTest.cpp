// The crop tool and its ratio presets: the frame geometry (with the zero-
// length and far-point guards), drawing and adjusting a frame through the
// pointer, the ratio lock, the bounded nearest-position search against the
// plain walk, turning, applying (pixels, history, Cropwarning), the preset
// file layout and the ratio dialog.
#include "EditorTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "editor/CropGeometry.h"
#include "editor/CropTool.h"
#include "editor/EditPage.h"
#include "editor/EditTools.h"
#include "editor/LockRatioDlg.h"
#include "editor/RatioPresets.h"
#include "platform/File.h"
#include "platform/Utf.h"
#include "support/TempDir.h"

namespace {

struct CropRig {
    explicit CropRig(int32_t layers = 1, int32_t w = 300, int32_t h = 200) : page(u"photo.jpg", 0)
    {
        EditorTempRoot();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        ConstructEditTools();
        initialised = InitEditTools();
        parent = rig.Probe(0, 0, 1200, 900);
        AddLayer(page.m_doc, w, h, 1);
        for (int32_t i = 1; i < layers; ++i) AddLayer(page.m_doc, w / 2, h / 2, 10 + i);
        created = page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
        Tool().messageBox = [this](std::u16string_view text, int32_t, int32_t) {
            asked.emplace_back(text);
            return answer;
        };
    }
    ~CropRig()
    {
        answer = 7;
        page.SetActiveTool(nullptr);
        Tool().messageBox = nullptr;
        Tool().ratioDialog = nullptr;
        page.Release(0);
        DestroyEditTools();
        SetProgramFolder(u"");
    }
    CCropTool& Tool() { return *static_cast<CCropTool*>(GetEditTool(kToolCrop)); }
    int32_t Activate() { return page.SetActiveTool(&Tool()); }
    SpritePoint Pic(CropPoint d) { return page.m_view.DocumentToPicture(d.x, d.y); }
    // Hover, press, move and release in document points, as the view hands them on.
    void Drag(CropPoint from, CropPoint to)
    {
        DragTool(Tool(), page.m_view, from, to);
    }
    std::vector<CropPoint> Corners()
    {
        return {Tool().m_corners[0], Tool().m_corners[1], Tool().m_corners[2], Tool().m_corners[3]};
    }

    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    int32_t initialised = 0;
    int32_t created = 0;
    int32_t answer = 7;
    std::vector<std::u16string> asked;
};

using Corners = std::vector<CropPoint>;
Corners Upright(int32_t l, int32_t t, int32_t r, int32_t b) { return {{l, t}, {r, t}, {l, b}, {r, b}}; }

std::string Show(const Corners& c)
{
    std::string s;
    for (const CropPoint& p : c) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

}  // namespace

TEST(CropGeometry, GuardsDegenerateLinesFarPointsAndTheCentre)
{
    // Zero-length line: the projection is the line's point, the distance 0.
    EXPECT_EQ(ProjectPointOnLine({5, 9}, {3, 3}, {3, 3}), (CropPoint{3, 3}));
    EXPECT_EQ(PointLineDistance(5, 9, 3, 3, 3, 3), 0.0);
    // Half-way values round up, also below zero, so -1 never lands on column 0.
    EXPECT_EQ(RoundHalfUp(-1.0), -1);
    EXPECT_EQ(RoundHalfUp(-1.5), -1);
    EXPECT_EQ(RoundHalfUp(2.5), 3);
    // Squared lengths beyond 32 bits (a frame 50,000 pixels out) still project right.
    EXPECT_EQ(ProjectPointOnLine({25000, 70000}, {-50000, 0}, {50000, 0}), (CropPoint{25000, 0}));
    EXPECT_EQ(ProjectPointOnLine({7, -4}, {0, 10}, {0, 0}), (CropPoint{0, -4}));
    // atan2 gives the old formula's angle up to whole turns; the centre keeps the fallback.
    const CropPoint c{100, 100};
    for (CropPoint p : {CropPoint{150, 120}, CropPoint{60, 130}, CropPoint{40, 20}, CropPoint{100, 20}}) {
        const double old = p.x < c.x ? 3.1415926535 - std::atan((p.y - c.y) / std::fabs(double(p.x - c.x)))
                                     : std::atan((p.y - c.y) / std::fabs(double(p.x - c.x)));
        const double diff = std::remainder(AngleAroundCentre(p, c, 0) - old, 2 * M_PI);
        EXPECT_NEAR(diff, 0.0, 1e-9) << p.x << "," << p.y;
    }
    EXPECT_EQ(AngleAroundCentre(c, c, 0.25), 0.25);
    // Inside test: top and left edges in, right and bottom out, turned frames too.
    const CropPoint square[4] = {{10, 10}, {20, 10}, {10, 20}, {20, 20}};
    EXPECT_TRUE(PointInCropFrame(square, 10, 10));
    EXPECT_TRUE(PointInCropFrame(square, 19, 19));
    EXPECT_FALSE(PointInCropFrame(square, 20, 15));
    EXPECT_FALSE(PointInCropFrame(square, 15, 20));
    const CropPoint diamond[4] = {{50, 0}, {100, 50}, {0, 50}, {50, 100}};
    EXPECT_TRUE(PointInCropFrame(diamond, 50, 50));
    EXPECT_FALSE(PointInCropFrame(diamond, 5, 5));
    EXPECT_EQ(RoundHalfUp(std::nan("")), -2147483647);
}

TEST(CropTool, DrawsAClampedFrameAndAdjustsItByHandlesAndInside)
{
    CropRig r;
    ASSERT_EQ(r.initialised, 1);
    ASSERT_EQ(r.Activate(), 1);
    CCropTool& t = r.Tool();
    EXPECT_EQ(t.m_framePresent, 0);
    // A drag beyond the picture is clamped to it.
    ASSERT_DOUBLE_EQ(r.page.m_view.Zoom(), 1.0);
    r.Drag({40, 30}, {400, 260});
    EXPECT_EQ(t.m_framePresent, 1);
    EXPECT_EQ(Show(r.Corners()), Show(Upright(40, 30, 299, 199)));
    // The bottom-right corner handle, then the inside dragged toward the border stops there.
    r.Drag({299, 199}, {200, 150});
    EXPECT_EQ(Show(r.Corners()), Show(Upright(40, 30, 200, 150)));
    r.Drag({100, 100}, {20, 90});
    EXPECT_EQ(Show(r.Corners()), Show(Upright(0, 20, 160, 140)));
    r.Drag({100, 100}, {100, -500});  // pointer far above: the frame stops at the top
    EXPECT_EQ(Show(r.Corners()), Show(Upright(0, 0, 160, 120)));
    // Edge handles move one side.
    r.Drag({80, 120}, {80, 180});  // bottom edge midpoint
    EXPECT_EQ(Show(r.Corners()), Show(Upright(0, 0, 160, 180)));
    r.Drag({160, 90}, {250, 40});  // right edge midpoint; the pointer's y plays no part
    EXPECT_EQ(Show(r.Corners()), Show(Upright(0, 0, 250, 180)));
    // The right button changes nothing.
    const SpritePoint p = r.Pic({10, 10});
    EXPECT_EQ(t.OnButtonDown(0, p.x, p.y, 0), 0);
    EXPECT_EQ(Show(r.Corners()), Show(Upright(0, 0, 250, 180)));
}

TEST(CropTool, AClickMakesAPointFrameThatAHandleOpens)
{
    CropRig r;
    ASSERT_EQ(r.Activate(), 1);
    r.Drag({50, 60}, {50, 60});
    EXPECT_EQ(r.Tool().m_framePresent, 1);
    EXPECT_EQ(Show(r.Corners()), Show(Upright(50, 60, 50, 60)));
    // All handles coincide; the first (top-left) takes the press. Its edges had no length.
    r.Drag({50, 60}, {20, 10});
    EXPECT_EQ(Show(r.Corners()), Show(Upright(20, 10, 50, 60)));
    // A vertical-line frame: its side handles have no direction to project
    // on, so they leave it as it is (no division by a zero length); a corner opens it.
    r.Drag({20, 10}, {50, 10});
    EXPECT_EQ(Show(r.Corners()), Show(Upright(50, 10, 50, 60)));
    r.Drag({50, 35}, {80, 35});
    EXPECT_EQ(Show(r.Corners()), Show(Upright(50, 10, 50, 60)));
    r.Drag({50, 60}, {80, 60});
    EXPECT_EQ(Show(r.Corners()), Show(Upright(50, 10, 80, 60)));
}

TEST(CropTool, HandlesAreHitWithinARadiusThatFollowsTheZoom)
{
    struct Case {
        double zoom;
        int32_t hit, miss;  // document offsets from the corner
    };
    for (const Case c : {Case{1.0, 5, 6}, Case{2.0, 2, 3}, Case{0.5, 10, 12}}) {
        CropRig r(1, 400, 300);
        ASSERT_EQ(r.Activate(), 1);
        r.Drag({100, 100}, {300, 200});
        r.page.m_view.SetZoomKeepCentre(c.zoom);
        ASSERT_DOUBLE_EQ(r.page.m_view.Zoom(), c.zoom);
        SpritePoint p = r.Pic({300 + c.hit, 200 - c.hit});
        EXPECT_EQ(r.Tool().HitTest(p.x, p.y), kCropBottomRight) << c.zoom;
        p = r.Pic({300 + c.miss, 200});
        EXPECT_NE(r.Tool().HitTest(p.x, p.y), kCropBottomRight) << c.zoom;
    }
}

TEST(CropTool, RatioLockKeepsTheRatioAndDecidesWhichEdgesCanMove)
{
    struct Case {
        int32_t w, h;
        bool top, right, bottom, left;  // whether each edge handle can change the frame
    };
    for (const Case c : {Case{1, 2, false, false, false, false}, Case{1, 1, false, true, false, true},
                         Case{2, 1, true, true, true, true}}) {
        CropRig r(1, 600, 400);
        ASSERT_EQ(r.Activate(), 1);
        r.Drag({100, 100}, {200, 180});
        r.Tool().ratioDialog = [&c](int32_t& lock, int32_t& w, int32_t& h) {
            lock = 1;
            w = c.w;
            h = c.h;
            return 1;
        };
        SpriteMessage click{};
        click.code = kSmPanelClicked;
        click.p1 = kCropRatioButton;
        r.Tool().OnPanelMessage(&click);
        ASSERT_EQ(r.Tool().m_lock, 1);
        // The frame takes the ratio with its top-left fixed.
        const Corners set = r.Corners();
        EXPECT_EQ(set[0], (CropPoint{100, 100}));
        EXPECT_NEAR(double(set[3].x - 100) / (set[3].y - 100), double(c.w) / c.h, 0.02) << c.w << "/" << c.h;
        // A corner drag keeps the ratio.
        r.Drag(set[3], {set[3].x + 37, set[3].y + 5});
        const Corners dragged = r.Corners();
        EXPECT_NEAR(double(dragged[3].x - 100) / (dragged[3].y - 100), double(c.w) / c.h, 0.02);
        const bool moves[4] = {c.top, c.right, c.bottom, c.left};
        for (int e = 0; e < 4; ++e) {
            const Corners before = r.Corners();
            const CropPoint mid = r.Tool().m_midpoints[e];
            const CropPoint push = e == 0 ? CropPoint{mid.x, mid.y - 20}
                                 : e == 1 ? CropPoint{mid.x + 20, mid.y}
                                 : e == 2 ? CropPoint{mid.x, mid.y + 20}
                                          : CropPoint{mid.x - 20, mid.y};
            r.Drag(mid, push);
            int32_t moved = 0;  // the recomputed side may settle by a rounding pixel
            for (int k = 0; k < 4; ++k) {
                moved = std::max({moved, std::abs(r.Corners()[k].x - before[k].x), std::abs(r.Corners()[k].y - before[k].y)});
            }
            EXPECT_EQ(moved > 1, moves[e]) << c.w << "/" << c.h << " edge " << e;
        }
    }
}

TEST(CropTool, BoundedSearchLandsWhereThePlainWalkLands)
{
    // From the same frame, the ring search and the plain walk of every point
    // end with the same corners and the same remembered point. (A locked
    // corner dragged across its opposite corner makes each try depend on the
    // one before, so neither order is "the" answer there; such drags are left out.)
    struct Case {
        int32_t region;
        CropPoint previous, pointer;
        bool lock;
    };
    const Case cases[] = {
        {kCropBottomRight, {200, 150}, {290, 199}, false}, {kCropBottomRight, {200, 150}, {500, 400}, false},
        {kCropInside, {120, 100}, {-50, 310}, false},      {kCropInside, {120, 100}, {170, 70}, false},
        {kCropTopEdge, {125, 50}, {140, -30}, false},      {kCropTopLeft, {50, 50}, {20, -40}, true},
        {kCropLeftEdge, {50, 100}, {-20, 60}, true},       {kCropBottomRight, {200, 150}, {290, 260}, true},
    };
    for (const Case& c : cases) {
        Corners results[2];
        CropPoint remembered[2];
        for (int way = 0; way < 2; ++way) {
            CropRig r;
            ASSERT_EQ(r.Activate(), 1);
            r.Drag({50, 50}, {200, 150});
            CCropTool& t = r.Tool();
            if (c.lock) t.SetRatio(1, 4, 3);
            t.m_pressPoint = c.previous;
            t.m_pressRect[0] = t.m_corners[0].x;
            t.m_pressRect[1] = t.m_corners[0].y;
            t.m_pressRect[2] = t.m_corners[3].x;
            t.m_pressRect[3] = t.m_corners[3].y;
            t.m_hotRegion = c.region;
            if (way == 0) {
                t.SearchNearest(c.previous, c.pointer);
            } else {
                t.SearchNearestByWalk(c.previous, c.pointer);
            }
            results[way] = r.Corners();
            remembered[way] = t.m_lastSearchPoint;
        }
        EXPECT_EQ(Show(results[0]), Show(results[1])) << c.region << " to " << c.pointer.x << "," << c.pointer.y;
        EXPECT_EQ(remembered[0], remembered[1]);
    }
}

TEST(CropTool, AppliedUprightFrameCropsEveryLayerAsOneStep)
{
    CropRig r(2);
    ASSERT_EQ(r.Activate(), 1);
    ScopedImage<ImageBGRA16> before;
    ASSERT_EQ(CopyImageBGRA16(*before, &r.page.m_doc.m_layers[0]->m_pixels), 1);
    r.Drag({30, 20}, {129, 99});
    const size_t steps = r.page.m_history.m_entries.size();
    // Outside the frame in a two-layer document: no turning.
    SpritePoint far = r.Pic({250, 180});
    EXPECT_EQ(r.Tool().HitTest(far.x, far.y), kCropNoRegion);
    // A double click applies at once and leaves the tool.
    const SpritePoint inside = r.Pic({60, 60});
    EXPECT_EQ(r.Tool().OnDoubleClick(1, inside.x, inside.y, 0), 1);
    EXPECT_EQ(r.page.m_view.CurrentTool(), nullptr);
    EXPECT_TRUE(r.asked.empty());  // nothing asked: the frame was applied
    EXPECT_EQ(r.page.m_doc.m_width, 100);
    EXPECT_EQ(r.page.m_doc.m_height, 80);
    const ImageBGRA16& px = r.page.m_doc.m_layers[0]->m_pixels;
    ASSERT_EQ(px.width, 100);
    for (int32_t y : {0, 41, 79}) {
        EXPECT_EQ(std::memcmp(px.Row(y), before->Row(y + 20) + 30, 100 * sizeof(Pixel16)), 0) << y;
    }
    ASSERT_EQ(r.page.m_history.m_entries.size(), steps + 1);
    EXPECT_EQ(r.page.m_history.m_entries.back().kind, 255);
    EXPECT_EQ(std::u16string(r.page.m_history.m_entries.back().name), u"Crop");
}

TEST(CropTool, LeavingWithAFrameAsksAndNoKeepsTheDocument)
{
    for (int32_t answer : {7, 6}) {
        CropRig r;
        r.answer = answer;
        ASSERT_EQ(r.Activate(), 1);
        r.Drag({10, 10}, {109, 59});
        r.page.SetActiveTool(nullptr);
        ASSERT_EQ(r.asked.size(), 1u);
        EXPECT_EQ(r.asked[0], GetLocalString(u"Cropwarning"));
        EXPECT_EQ(r.page.m_doc.m_width, answer == 6 ? 100 : 300);
        EXPECT_EQ(r.Tool().m_framePresent, 0);
        // Leaving again asks nothing.
        r.asked.clear();
        ASSERT_EQ(r.Activate(), 1);
        r.page.SetActiveTool(nullptr);
        EXPECT_TRUE(r.asked.empty());
    }
}

TEST(CropTool, TurnedFrameInOneLayerAppliesAsPerspectiveCrop)
{
    CropRig r(1, 400, 300);
    ASSERT_EQ(r.Activate(), 1);
    r.Drag({100, 100}, {300, 200});
    CCropTool& t = r.Tool();
    // Outside the frame of a one-layer document turns it about its centre (200, 150).
    const SpritePoint out = r.Pic({380, 150});
    EXPECT_EQ(t.HitTest(out.x, out.y), kCropOutside);
    r.Drag({380, 150}, {380, 170});
    EXPECT_NEAR(t.m_angle, std::atan2(20.0, 180.0), 1e-9);
    const Corners c = r.Corners();
    EXPECT_GT(c[1].y, c[0].y);  // the top edge now slopes down to the right
    EXPECT_EQ(t.m_centre, (CropPoint{200, 150}));
    t.Apply();
    EXPECT_NEAR(r.page.m_doc.m_width, 200, 1);  // mean edge lengths of the rounded corners
    EXPECT_NEAR(r.page.m_doc.m_height, 100, 1);
}

// --- Presets ----------------------------------------------------------------

TEST(RatioPresets, FileLayoutRoundTripAndRefusedRecords)
{
    std::vector<LockRatioPreset> list(2);
    SetRatioPresetName(list[0], u"Wide");
    list[0].width = 16;
    list[0].height = 9;
    SetRatioPresetName(list[1], u"Photo");
    list[1].width = 3;
    list[1].height = 2;
    const std::string bytes = SerializeRatioPresets(list);
    ASSERT_EQ(bytes.size(), 2u + 2 * 72);
    EXPECT_EQ(uint8_t(bytes[0]), 72);
    EXPECT_EQ(uint8_t(bytes[1]), 0);
    EXPECT_EQ(bytes[2], 'W');
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(uint8_t(bytes[2 + 64]), 16);
    EXPECT_EQ(uint8_t(bytes[2 + 68]), 9);
    EXPECT_EQ(uint8_t(bytes[2 + 72 + 64]), 3);
    std::vector<LockRatioPreset> back;
    ASSERT_EQ(ParseRatioPresets(bytes, back), 1);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(RatioPresetName(back[1]), u"Photo");
    EXPECT_EQ(back[1].height, 2);

    // Refused record sizes leave the list as it was.
    for (std::string bad : {std::string("\x00\x00", 2), std::string("\x49\x00", 2), std::string("\x48", 1)}) {
        EXPECT_EQ(ParseRatioPresets(bad, back), 0);
        EXPECT_EQ(back.size(), 2u);
    }
    // Short records read with a zero tail: a 40-byte record has no sides and is dropped,
    // as are records with a negative side; a trailing part record is not read.
    std::string shortRecords("\x28\x00", 2);
    shortRecords += std::string(40, 'A');
    EXPECT_EQ(ParseRatioPresets(shortRecords, back), 1);
    EXPECT_TRUE(back.empty());
    list[1].height = -2;
    std::string mixed = SerializeRatioPresets(list) + "xyz";
    ASSERT_EQ(ParseRatioPresets(mixed, back), 1);
    ASSERT_EQ(back.size(), 1u);
    // A full name without terminator ends inside the record.
    std::string full = SerializeRatioPresets({list[0]});
    for (size_t i = 0; i < 32; ++i) {
        full[2 + 2 * i] = 'n';
        full[3 + 2 * i] = 0;
    }
    ASSERT_EQ(ParseRatioPresets(full, back), 1);
    EXPECT_EQ(RatioPresetName(back[0]).size(), 31u);
}

namespace {

struct DialogRig {
    DialogRig()
    {
        EditorTempRoot();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old != nullptr) saved = old;
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
    }
    ~DialogRig()
    {
        if (saved.empty()) {
            ::unsetenv("XDG_CONFIG_HOME");
        } else {
            ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        }
        SetProgramFolder(u"");
    }
    std::string File() { return config.Path() + "/Marnaq Softwares/lockratio.set"; }
    // A dialog made from its layout and initialised as DoModal does.
    std::unique_ptr<CLockRatioDlg> Open(int32_t lock, int32_t w, int32_t h)
    {
        auto dialog = std::make_unique<CLockRatioDlg>();
        dialog->m_lock = lock;
        dialog->m_ratioWidth = w;
        dialog->m_ratioHeight = h;
        dialog->messageBox = [this](std::u16string_view text, int32_t, int32_t) {
            told.emplace_back(text);
            return 1;
        };
        dialog->askName = [this](std::u16string_view, std::u16string_view, std::u16string& text, int32_t, int32_t,
                                 int32_t) {
            text = name;
            return 1;
        };
        EXPECT_EQ(dialog->CreateFromTemplate(kLockRatioLayout), 1);
        EXPECT_EQ(dialog->OnInitDialog(), 1);
        return dialog;
    }
    void SetEdits(CLockRatioDlg& d, const char16_t* w, const char16_t* h)
    {
        d.GetControl(kLockRatioWidthId)->SetText(w);
        d.GetControl(kLockRatioHeightId)->SetText(h);
    }

    WindowRig rig{1200, 900};
    TempDir config;
    std::string saved;
    std::u16string name;
    std::vector<std::u16string> told;
};

std::u16string EditText(CLockRatioDlg& d, int32_t id)
{
    std::u16string text;
    d.GetControl(id)->GetText(text);
    return text;
}

}  // namespace

TEST(LockRatioDialog, PresetsAreAddedSortedReplacedChosenAndRemoved)
{
    DialogRig r;
    auto d = r.Open(0, 300, 200);
    EXPECT_EQ(d->GetControl(kLockRatioWidthId)->m_enabled, 0);  // lock off: edits disabled
    EXPECT_EQ(EditText(*d, kLockRatioWidthId), u"300");
    d->FillPresetMenu();
    EXPECT_EQ(d->m_presetMenu.m_items.size(), 2u);  // only add and remove

    r.SetEdits(*d, u"16", u"9");
    r.name = u"wide";
    d->AddPreset();
    r.SetEdits(*d, u"4", u"3");
    r.name = u"Classic";
    d->AddPreset();
    // Same name in other letters: the numbers change, the first name stays.
    r.SetEdits(*d, u"21", u"9");
    r.name = u"WIDE";
    d->AddPreset();
    ASSERT_EQ(d->m_presets.presets.size(), 2u);

    // The file holds what the dialog saved; the menu lists the names sorted.
    std::string bytes;
    ASSERT_EQ(platform::ReadWholeFile(r.File(), bytes), 1);
    std::vector<LockRatioPreset> stored;
    ASSERT_EQ(ParseRatioPresets(bytes, stored), 1);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(RatioPresetName(stored[0]), u"wide");
    EXPECT_EQ(stored[0].width, 21);
    d->FillPresetMenu();
    ASSERT_EQ(d->m_presetMenu.m_items.size(), 5u);
    EXPECT_EQ(RatioPresetName(d->m_presets.presets[0]), u"Classic");

    // Choosing preset 2 ("wide") locks and enables the edits.
    SpriteMessage choose{};
    choose.code = kSmMenuCommand;
    choose.p1 = 2;
    d->OnMessage(choose);
    EXPECT_EQ(d->m_lock, 1);
    EXPECT_EQ(d->m_ratioWidth, 21);
    EXPECT_EQ(EditText(*d, kLockRatioHeightId), u"9");
    EXPECT_EQ(d->GetControl(kLockRatioWidthId)->m_enabled, 1);

    // Remove goes by the numbers, not the name.
    r.SetEdits(*d, u"4", u"3");
    d->RemovePreset();
    ASSERT_EQ(d->m_presets.presets.size(), 1u);
    EXPECT_EQ(RatioPresetName(d->m_presets.presets[0]), u"wide");

    // A second opening reads the saved file anew.
    auto again = r.Open(1, 1, 1);
    EXPECT_EQ(again->m_presets.presets.size(), 1u);
}

TEST(LockRatioDialog, ZeroIsRefusedAndAnUnreadableFileKeepsTheDialogShut)
{
    DialogRig r;
    auto d = r.Open(1, 3, 2);
    r.SetEdits(*d, u"0", u"5");
    EXPECT_EQ(d->UpdateData(1), 0);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.told[0], GetLocalString(u"Valuenotzero"));
    r.SetEdits(*d, u"7", u"5");
    EXPECT_EQ(d->UpdateData(1), 1);
    EXPECT_EQ(d->m_ratioWidth, 7);

    ASSERT_EQ(platform::WriteFileAtomic(r.File(), "\x50\x00", 2), 1);  // record size 80
    CLockRatioDlg bad;
    ASSERT_EQ(bad.CreateFromTemplate(kLockRatioLayout), 1);
    EXPECT_EQ(bad.OnInitDialog(), 0);
}
