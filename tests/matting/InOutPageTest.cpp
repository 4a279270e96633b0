// The in/out page and its panel (which items the marks enable, the create
// button through a run and a rerun, the show switches, the curve) and the
// dot tool (where it may act, the clamped plus at the border, taking dots
// back).
#include "MattingPageKit.h"

#include <algorithm>

#include "matting/InOutMaskPage.h"

namespace {

// Starts nothing: each start records the parameters it would hand over and
// stands for a run in flight until EndRun.
class CCountingInOutPage : public CInOutMaskPage {
public:
    CCountingInOutPage() : CInOutMaskPage(u"In/out") {}
    int32_t StartMatting() override
    {
        if (m_work.m_markers.size() < 2) return 0;
        m_params.mode = static_cast<uint8_t>(m_runMode);
        m_params.inside = m_work.m_markers[0].get();
        m_params.outside = m_work.m_markers[1].get();
        ++starts;
        ++m_runsInFlight;
        return 1;
    }
    void EndRun(int32_t result)
    {
        SpriteMessage m;
        m.code = kSmAlgorithm;
        m.p1 = kAlgorithmEndBase;
        m.p2 = result;
        OnMessage(m);
    }
    int starts = 0;
};

const ImageBGRA16& GreyPhoto()
{
    static ScopedImage<ImageBGRA16> image;
    if (!image->HasPixels()) FillImage(*image, 40, 30, Pixel16{30000, 30000, 30000, 65535});
    return *image;
}

// A plane of the photo's size, value v inside [l, r) x [t, b), 0 elsewhere.
void Rect(Gray8& plane, int32_t l, int32_t t, int32_t r, int32_t b, uint8_t v = 255)
{
    ASSERT_EQ(CreateGray8(plane, 40, 30), 1);
    std::fill(plane.data, plane.data + plane.byteSize, uint8_t{0});
    for (int32_t y = t; y < b; ++y) std::fill(plane.Row(y) + l, plane.Row(y) + r, v);
}

struct InOutRig : PageRig<CCountingInOutPage> {
    InOutRig() : PageRig<CCountingInOutPage>(GreyPhoto()) {}
    CInOutParamPage& P() { return page.ParamPage(); }
    PanelItem& Item(int32_t id) { return *P().m_panel.GetItem(id); }
    // Draws a polygon mark through the tool, as a closed shape hands it over.
    void Mark(CMaskInOutPolygon& tool, int32_t l, int32_t t, int32_t r, int32_t b)
    {
        ASSERT_EQ(page.SelectTool(&tool), 1);
        ScopedImage<Gray8> filled;
        Rect(*filled, l, t, r, b);
        tool.MergeIntoMarks(*filled);
    }
    void MarkBoth()
    {
        Mark(P().m_inPolygon, 15, 10, 25, 20);
        Mark(P().m_outPolygon, 5, 3, 35, 27);
    }
    void PanelClick(int32_t id)
    {
        SpriteMessage m;
        m.code = kSmPanelClicked;
        m.sender = &P().m_panel;
        m.p1 = id;
        P().OnMessage(m);
    }
    void Create()
    {
        SpriteMessage m;
        m.code = kSmButtonClicked;
        m.sender = &P().m_create;
        m.p1 = kInOutCreate;
        P().OnMessage(m);
    }
    const Gray8& Plane(int32_t i) { return *page.Work().m_markers[static_cast<size_t>(i)]; }
};

std::u16string Local(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

TEST(InOutPage, ItemsFollowTheMarks)
{
    InOutRig r;
    EXPECT_EQ(r.page.PageKind(), static_cast<uint32_t>(kPageKindMatting | kPageKindInOutMatting));
    ASSERT_EQ(r.page.Work().m_markers.size(), 2u);
    EXPECT_FALSE(r.Plane(0).HasPixels());
    EXPECT_EQ(r.Item(kInOutInInject).enabled, 0);
    EXPECT_EQ(r.Item(kInOutOutInject).enabled, 0);
    EXPECT_EQ(r.Item(kInOutShowIn).checked, 1);
    EXPECT_EQ(r.Item(kInOutShowOut).checked, 1);
    EXPECT_EQ(r.P().m_create.m_enabled, 0);
    EXPECT_EQ(r.P().m_create.m_opacity, kInOutButtonDisabledOpacity);

    // The panel selects the tool and checks its item; the mark enables only
    // the dots of its own plane.
    r.PanelClick(kInOutInPolygon);
    EXPECT_EQ(r.View().Tool(), &r.P().m_inPolygon);
    EXPECT_EQ(r.Item(kInOutInPolygon).checked, 1);
    EXPECT_EQ(r.View().Mode(), kMaskViewOriginal);
    r.Mark(r.P().m_inPolygon, 15, 10, 25, 20);
    EXPECT_EQ(r.Item(kInOutInInject).enabled, 1);
    EXPECT_EQ(r.Item(kInOutOutInject).enabled, 0);
    EXPECT_EQ(r.P().m_create.m_enabled, 0);

    r.Mark(r.P().m_outPolygon, 5, 3, 35, 27);
    EXPECT_EQ(r.Item(kInOutInPolygon).checked, 0);
    EXPECT_EQ(r.Item(kInOutOutPolygon).checked, 1);
    EXPECT_EQ(r.Item(kInOutOutInject).enabled, 1);
    EXPECT_EQ(r.P().m_create.m_enabled, 1);
    EXPECT_EQ(r.P().m_create.m_opacity, 255);
    EXPECT_EQ(r.Plane(1).Row(2)[20], 0);
    EXPECT_EQ(r.Plane(1).Row(3)[20], 255);
}

TEST(InOutPage, CreateRunsFromTheMarksAndASecondPressGivesOneRerun)
{
    InOutRig r;
    r.MarkBoth();
    ASSERT_NE(r.View().Tool(), nullptr);
    EXPECT_EQ(r.P().m_create.Caption(), Local(u"maskinoutcreat"));
    r.Create();
    EXPECT_EQ(r.page.starts, 1);
    EXPECT_EQ(r.page.Params().mode, kInOutRunFromMarks);
    EXPECT_EQ(r.page.Params().inside, &r.Plane(0));
    EXPECT_EQ(r.page.Params().outside, &r.Plane(1));
    EXPECT_EQ(r.View().Tool(), nullptr);
    EXPECT_EQ(r.Item(kInOutOutPolygon).checked, 0);
    EXPECT_EQ(r.P().m_create.m_enabled, 0);
    EXPECT_EQ(r.P().m_create.m_opacity, kInOutButtonDisabledOpacity);
    // The disabled button ignores a press; the action itself asked twice
    // during one run gives one run after it.
    r.Create();
    EXPECT_EQ(r.page.starts, 1);
    r.page.RunFromMarks();
    r.page.RunFromMarks();
    EXPECT_EQ(r.page.starts, 1);
    r.page.EndRun(1);
    EXPECT_EQ(r.page.starts, 2);
    EXPECT_EQ(r.P().m_create.Caption(), Local(u"maskinoutapply"));
    EXPECT_EQ(r.P().m_create.m_enabled, 0);  // the rerun is in flight
    r.page.EndRun(1);
    EXPECT_EQ(r.page.starts, 2);
    EXPECT_EQ(r.P().m_create.m_enabled, 1);
    EXPECT_EQ(r.P().m_create.m_opacity, 255);
    EXPECT_TRUE(r.boxes.empty());
}

TEST(InOutPage, FinishedRunTakesTheCurveAndFailedRunLeavesTheHistory)
{
    InOutRig r;
    r.MarkBoth();
    CCurveBox& curve = r.P().m_curve;
    curve.m_points[0].y = 65535;
    curve.m_points[1].y = 0;
    CCurveBox::BuildCurveTable(&curve, 0);
    // A curve edit starts nothing.
    SpriteMessage edit;
    edit.code = kSmCurveEdited;
    edit.sender = &curve;
    r.P().OnMessage(edit);
    EXPECT_EQ(r.page.starts, 0);

    r.Create();
    r.page.EndRun(1);
    EXPECT_EQ(r.page.Work().m_result.Row(15)[20].a, 0);  // 65535 through the inverting curve
    ASSERT_EQ(r.page.History().m_entries.size(), 1u);

    r.page.Work().m_result.Row(15)[20].a = 1234;
    r.Create();
    r.page.EndRun(0);
    EXPECT_EQ(r.boxes.size(), 1u);  // "algorithmerror"
    EXPECT_EQ(r.page.Work().m_result.Row(15)[20].a, 1234);
    EXPECT_EQ(r.page.History().m_entries.size(), 1u);
    EXPECT_EQ(r.P().m_create.m_enabled, 1);
}

TEST(InOutPage, ShowSwitchesChangeOnlyTheView)
{
    InOutRig r;
    r.MarkBoth();
    r.PanelClick(kInOutShowIn);
    EXPECT_EQ(r.P().m_showInside, 0);
    EXPECT_FALSE(r.View().m_showInside);
    EXPECT_TRUE(r.View().m_showOutside);
    EXPECT_EQ(r.Item(kInOutShowIn).checked, 0);
    EXPECT_EQ(r.page.Work().m_dirty.load(), 1);
    // The marks stay and the next run still uses them.
    r.Create();
    ASSERT_EQ(r.page.starts, 1);
    EXPECT_EQ(r.page.Params().inside->Row(15)[20], 255);
    r.PanelClick(kInOutShowIn);
    r.PanelClick(kInOutShowOut);
    EXPECT_TRUE(r.View().m_showInside);
    EXPECT_FALSE(r.View().m_showOutside);
    EXPECT_EQ(r.Item(kInOutShowOut).checked, 0);
}

TEST(InOutPage, DotToolsAreBoundToTheirPlanes)
{
    InOutRig r;
    r.MarkBoth();
    r.PanelClick(kInOutOutInject);
    ASSERT_EQ(r.View().Tool(), &r.P().m_outInject);
    EXPECT_EQ(r.P().m_outInject.DotValue(), 0);
    EXPECT_EQ(r.P().m_inInject.DotValue(), 255);
    EXPECT_EQ(r.View().Mode(), kMaskViewOriginal);
    r.PanelClick(kInOutInInject);
    EXPECT_EQ(r.View().Tool(), &r.P().m_inInject);
    EXPECT_EQ(r.Item(kInOutOutInject).checked, 0);
    EXPECT_EQ(r.Item(kInOutInInject).checked, 1);
}

// The dot tool on bare work data: with no view, view and image points are
// the same.
struct InjectRig {
    InjectRig(int32_t planeIndex)
    {
        EXPECT_EQ(work.CreateMarkerPlanes(), 1);
        tool.m_work = &work;
        tool.m_planeIndex = planeIndex;
        tool.Activate();
    }
    void Marks()
    {
        Rect(*work.m_markers[0], 15, 10, 25, 20);
        Rect(*work.m_markers[1], 5, 3, 35, 27);
    }
    int32_t Press(int32_t isLeft, int32_t x, int32_t y)
    {
        tool.OnMouseMove(0, x, y, x, y);
        return tool.OnButtonDown(isLeft, x, y, 0);
    }
    Gray8& Plane() { return *work.m_markers[static_cast<size_t>(tool.m_planeIndex)]; }
    int32_t Count(uint8_t v)
    {
        return static_cast<int32_t>(std::count(Plane().data, Plane().data + Plane().byteSize, v));
    }
    MaskWorkData work;
    CInjectTool tool;
};

TEST(InjectTool, ActsOnlyInTheBandBetweenTheMarks)
{
    struct Case {
        int32_t plane, x, y, acts;
    } const cases[] = {
        {0, 10, 5, 1},   // band
        {0, 20, 15, 0},  // inside already
        {0, 2, 1, 0},    // beyond the outer mark
        {1, 10, 5, 1},
        {1, 20, 15, 0},
        {1, 2, 1, 0},
        {0, -5, 5, 0},   // clamped onto column 0: beyond the outer mark
    };
    for (const Case& c : cases) {
        InjectRig r(c.plane);
        r.Marks();
        EXPECT_EQ(r.Press(1, c.x, c.y), c.acts) << c.plane << " " << c.x << "," << c.y;
        EXPECT_EQ(r.tool.m_canAct, c.acts);
        EXPECT_EQ(r.tool.Dots().size(), static_cast<size_t>(c.acts));
    }
}

TEST(InjectTool, DotsAndTheirUndo)
{
    InjectRig in(0);
    in.Marks();
    const int32_t before = in.Count(255);
    ASSERT_EQ(in.Press(1, 10, 5), 1);
    EXPECT_EQ(in.Count(255), before + 5);
    EXPECT_EQ(in.Plane().Row(4)[10], 255);
    EXPECT_EQ(in.Plane().Row(5)[11], 255);
    EXPECT_EQ(in.work.m_dirty.load(), 1);
    // A second dot overlapping the inside mark; two right clicks write the
    // plain opposite value, also over what the mark held before.
    ASSERT_EQ(in.Press(1, 14, 12), 1);
    EXPECT_EQ(in.Press(0, 12, 8), 1);
    EXPECT_EQ(in.Press(0, 12, 8), 1);
    EXPECT_EQ(in.Plane().Row(5)[10], 0);
    EXPECT_EQ(in.Plane().Row(12)[15], 0);  // was the inside mark
    EXPECT_EQ(in.Count(255), before - 1);  // (15, 12) of the mark is gone
    EXPECT_TRUE(in.tool.Dots().empty());
    EXPECT_EQ(in.Press(0, 12, 8), 1);  // nothing left to take back
    EXPECT_EQ(in.Count(255), before - 1);
}

TEST(InjectTool, DotAtTheBorderAndMissingMarks)
{
    // The outer mark reaches the left edge: the left arm falls onto column
    // 0 again, so four pixels change.
    InjectRig out(1);
    out.Marks();
    Rect(*out.work.m_markers[1], 0, 0, 35, 27);
    const int32_t zeros = out.Count(0);
    ASSERT_EQ(out.Press(1, 0, 5), 1);
    EXPECT_EQ(out.Count(0), zeros + 4);
    EXPECT_EQ(out.Plane().Row(5)[0], 0);
    EXPECT_EQ(out.Plane().Row(5)[1], 0);

    // The outside instance with an empty inside plane does nothing.
    InjectRig bare(1);
    Rect(*bare.work.m_markers[1], 5, 3, 35, 27);
    EXPECT_EQ(bare.Press(1, 10, 5), 0);
    EXPECT_EQ(bare.Count(255), 30 * 24);
    // No planes at all.
    MaskWorkData none;
    CInjectTool lone;
    lone.m_work = &none;
    EXPECT_EQ(lone.OnMouseMove(0, 1, 1, 1, 1), 0);
    EXPECT_EQ(lone.OnButtonDown(1, 1, 1, 0), 0);
}
