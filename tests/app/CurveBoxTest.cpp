// The curve box: its tables in both value modes against an independent numpy
// evaluation of the formulas, the worked values, the drag limits of each
// point kind, the add and remove rules, and the disc average of the
// eyedroppers against a plain reference.
#include <gtest/gtest.h>

#include <sstream>

#include "DialogTestRig.h"
#include "app/CurveBox.h"
#include "support/RunPython.h"
#include "support/TempDir.h"

namespace {

struct Points {
    const char* what;
    int32_t valueMode;
    int32_t smooth;
    std::vector<std::pair<int32_t, int32_t>> xy;
};

void SetPoints(CCurveBox& box, const Points& p)
{
    box.m_points.clear();
    for (size_t i = 0; i < p.xy.size(); ++i) {
        CurvePoint point;
        point.x = p.xy[i].first;
        point.y = p.xy[i].second;
        point.kind = i == 0 || i + 1 == p.xy.size() ? kCurvePointEnd : kCurvePointFree;
        box.m_points.push_back(point);
    }
    box.m_valueMode = p.valueMode;
    box.m_smooth = p.smooth;
    CCurveBox::BuildCurveTable(&box, 0);
}

std::string Reference(const std::string& input)
{
    bool ok = false;
    const std::string out =
        RunPython(ReadBytes(BREVANT_SOURCE_DIR "/tests/app/curve_reference.py"), input, ok);
    EXPECT_TRUE(ok);
    return out;
}

const Points kCurves[] = {
    {"no points", 2, 1, {}},
    {"one point", 2, 1, {{100, 200}}},
    {"identity smooth", 2, 1, {{0, 0}, {65535, 65535}}},
    {"identity straight", 2, 0, {{0, 0}, {32768, 32768}, {65535, 65535}}},
    {"four smooth", 2, 1, {{0, 0}, {8000, 16000}, {32767, 16000}, {65535, 0}}},
    {"four straight", 2, 0, {{0, 0}, {8000, 16000}, {32767, 16000}, {65535, 0}}},
    {"raised start", 2, 1, {{0, 20000}, {30000, 50000}, {65535, 60000}}},
    {"bottom edge start", 2, 1, {{5000, 0}, {40000, 30000}, {60000, 65535}}},
    {"overshooting", 2, 1, {{0, 0}, {1000, 65535}, {2000, 0}, {65535, 65535}}},
    {"levels identity", 1, 1, {{0, 0}, {65535, 65535}}},
    {"levels four smooth", 1, 1, {{0, 0}, {8000, 16000}, {32767, 16000}, {65535, 0}}},
    {"levels four straight", 1, 0, {{0, 0}, {8000, 16000}, {32767, 16000}, {65535, 0}}},
    {"levels shared level", 1, 0, {{0, 0}, {100, 5000}, {110, 20000}, {65535, 65535}}},
    {"levels shared smooth", 1, 1, {{0, 0}, {100, 5000}, {110, 20000}, {65535, 65535}}},
    {"levels bottom start", 1, 1, {{3000, 0}, {30000, 40000}, {65535, 65535}}},
};

TEST(CurveBox, TablesMatchAnIndependentEvaluation)
{
    std::ostringstream input;
    for (const Points& p : kCurves) {
        input << "curve " << p.valueMode << ' ' << p.smooth << ' ' << p.xy.size();
        for (auto [x, y] : p.xy) input << ' ' << x << ' ' << y;
        input << '\n';
    }
    std::istringstream expected(Reference(input.str()));
    CCurveBox box;
    for (const Points& p : kCurves) {
        SetPoints(box, p);
        int mismatches = 0;
        for (int32_t u = 0; u < kCurveTableSize; ++u) {
            int64_t want = -1;
            expected >> want;
            if (box.m_table[static_cast<size_t>(u)] != want && ++mismatches <= 3) {
                ADD_FAILURE() << p.what << " at " << u << ": " << box.m_table[static_cast<size_t>(u)] << " != " << want;
            }
        }
        EXPECT_EQ(mismatches, 0) << p.what;
    }
}

TEST(CurveBox, WorkedValues)
{
    CCurveBox box;
    SetPoints(box, kCurves[4]);  // four points, smooth, 16-bit
    EXPECT_NEAR(box.m_points[0].slope, 2.75585, 1e-5);
    EXPECT_NEAR(box.m_points[3].slope, -0.59338, 1e-5);
    const std::pair<int32_t, int32_t> values[] = {
        {0, 0}, {4000, 10268}, {8000, 16000}, {20000, 18390}, {32767, 16000}, {50000, 8851}, {65534, 1}, {65535, 0}};
    for (auto [u, v] : values) EXPECT_EQ(box.m_table[static_cast<size_t>(u)], v) << u;
    SetPoints(box, kCurves[9]);  // 8-bit identity: slightly above the identity
    const std::pair<int32_t, int32_t> levels[] = {{1000, 1007}, {10000, 10084}, {32768, 33056}, {60000, 60536},
                                                  {64954, 65535}, {65535, 65535}};
    for (auto [u, v] : levels) EXPECT_EQ(box.m_table[static_cast<size_t>(u)], v) << u;
    SetPoints(box, kCurves[7]);  // below the first point on the bottom edge: 0
    EXPECT_EQ(box.m_table[4999], 0);
    SetPoints(box, kCurves[6]);
    EXPECT_EQ(box.m_table[0], 20000);
}

// A plot one pixel per value: pixel (v, 65535 - w) is value (v, w).
struct DragBox {
    DragBox() { box.m_plot = {0, 0, 65535, 65535}; }
    void Add(int32_t x, int32_t y, int32_t kind)
    {
        CurvePoint p;
        p.x = x;
        p.y = y;
        p.kind = kind;
        box.m_points.push_back(p);
    }
    void Move(int32_t index, int32_t x, int32_t y) { box.MovePoint(index, x, 65535 - y); }
    std::pair<int32_t, int32_t> At(int32_t i) const { return {box.m_points[static_cast<size_t>(i)].x, box.m_points[static_cast<size_t>(i)].y}; }
    CCurveBox box;
};

TEST(CurveBox, DragLimitsByKind)
{
    using P = std::pair<int32_t, int32_t>;
    DragBox d;
    d.Add(0, 0, kCurvePointEnd);
    d.Add(10000, 10000, kCurvePointFree);
    d.Add(10150, 20000, kCurvePointFree);
    d.Add(30000, 30000, kCurvePointFixed);
    d.Add(40000, 40000, kCurvePointX);
    d.Add(50000, 50000, kCurvePointY);
    d.Add(65535, 65535, kCurvePointEnd);
    d.Move(0, 3000, 1000);  // X > Y: onto the bottom edge
    EXPECT_EQ(d.At(0), (P{3000, 0}));
    d.Move(0, 500, 500);  // X = Y: onto the left edge
    EXPECT_EQ(d.At(0), (P{0, 500}));
    d.Move(6, 60000, 62000);  // X < Y: onto the top edge
    EXPECT_EQ(d.At(6), (P{60000, 65535}));
    d.Move(6, 61000, 61000);  // X = Y: onto the right edge
    EXPECT_EQ(d.At(6), (P{65535, 61000}));
    d.Move(1, 5, 777);  // 100 from its left neighbour at most
    EXPECT_EQ(d.At(1), (P{100, 777}));
    d.Move(2, 20000, 5);  // neighbours 100 and 30000: up to 29900
    EXPECT_EQ(d.At(2), (P{20000, 5}));
    d.Move(1, 60000, 1);  // right neighbour at 20000
    EXPECT_EQ(d.At(1), (P{19900, 1}));
    d.Move(3, 1, 1);
    EXPECT_EQ(d.At(3), (P{30000, 30000}));  // fixed
    d.Move(4, 45000, 1);
    EXPECT_EQ(d.At(4), (P{45000, 40000}));  // x only
    d.Move(5, 1, 7);
    EXPECT_EQ(d.At(5), (P{50000, 7}));  // y only

    // Neighbours closer than 200: the point lands on next x - 100.
    DragBox close;
    close.Add(0, 0, kCurvePointEnd);
    close.Add(100, 100, kCurvePointFree);
    close.Add(150, 150, kCurvePointEnd);
    close.Move(1, 120, 120);
    EXPECT_EQ(close.At(1).first, 50);
}

TEST(CurveBox, AddAndRemoveRules)
{
    DragBox d;
    d.Add(0, 0, kCurvePointEnd);
    d.Add(65535, 65535, kCurvePointEnd);
    CCurveBox::BuildCurveTable(&d.box, 0);
    // Handles as Draw would place them, on the one-pixel-per-value plot.
    auto place = [&d] {
        for (CurvePoint& p : d.box.m_points) {
            p.handle[0] = p.x - 5;
            p.handle[2] = p.x + 5;
            p.handle[1] = 65535 - p.y - 5;
            p.handle[3] = 65535 - p.y + 5;
        }
    };
    for (int i = 1; i <= 9; ++i) {
        place();
        const int32_t x = i * 6000;
        d.box.m_hover = -2;
        d.box.OnLButtonDown(x, 65535 - x, 0);
        d.box.OnLButtonUp(x, 65535 - x, 0);
    }
    EXPECT_EQ(d.box.m_points.size(), 10u);
    EXPECT_EQ(d.box.m_points[3].x, 18000);
    EXPECT_EQ(d.box.m_points[3].y, 18000);  // on the curve as it was
    place();
    d.box.OnLButtonUp(57000, 65535 - 57000, 0);  // an eleventh: refused
    EXPECT_EQ(d.box.m_points.size(), 10u);

    d.box.m_hover = 0;  // the first point stays
    d.box.OnRButtonDown(0, 0, 0);
    d.box.m_hover = 9;  // the end point stays
    d.box.OnRButtonDown(0, 0, 0);
    EXPECT_EQ(d.box.m_points.size(), 10u);
    d.box.m_hover = 4;
    d.box.OnRButtonDown(0, 0, 0);
    EXPECT_EQ(d.box.m_points.size(), 9u);
}

TEST(CurveBox, DiscAverageMatchesAPlainReference)
{
    ScopedImage<ImageBGRA16> image;
    FillNoise(*image, 20, 15, 9);
    struct Case {
        int32_t r, x, y;
    };
    const Case cases[] = {{1, 3, 4}, {5, 0, 0}, {5, 10, 7}, {3, 19, 14}, {2, -1, 3}, {0, 4, 4}, {6, 40, 40}};
    std::ostringstream input;
    for (const Case& c : cases) {
        input << "disc 20 15 " << c.r << ' ' << c.x << ' ' << c.y;
        for (int64_t i = 0; i < image->pixelCount; ++i) {
            const Pixel16 p = image->Pixels()[i];
            input << ' ' << p.b << ' ' << p.g << ' ' << p.r << ' ' << p.a;
        }
        input << '\n';
    }
    std::istringstream expected(Reference(input.str()));
    for (const Case& c : cases) {
        const Pixel16 got = SampleAverageColor(image.get(), c.r, c.x, c.y);
        int b = 0, g = 0, r = 0, a = 0;
        expected >> b >> g >> r >> a;
        EXPECT_EQ((std::array<int, 4>{got.b, got.g, got.r, got.a}), (std::array<int, 4>{b, g, r, a}))
            << c.r << " at " << c.x << "," << c.y;
    }
    // Radius 1 is the pixel itself.
    const Pixel16 one = SampleAverageColor(image.get(), 1, 7, 2);
    EXPECT_EQ(std::memcmp(&one, &image->Row(2)[7], 8), 0);
}

TEST(CurveBox, HistogramsCountTheSource)
{
    ScopedImage<ImageBGRA16> image;
    ASSERT_EQ(CreateImageBGRA16(*image, 2, 1), 1);
    image->Pixels()[0] = Pixel16{160, 320, 1600, 65535};
    image->Pixels()[1] = Pixel16{65535, 65535, 65535, 65535};
    CCurveBox box;
    box.m_histogramSource = image.get();
    BuildChannelHistograms(&box);
    EXPECT_EQ(box.m_histograms[0][(3 * 1600 + 6 * 320 + 160) / 160], 1u);
    EXPECT_EQ(box.m_histograms[1][100], 1u);
    EXPECT_EQ(box.m_histograms[2][20], 1u);
    EXPECT_EQ(box.m_histograms[3][10], 1u);
    EXPECT_EQ(box.m_histograms[0][4095], 1u);
}

}  // namespace

namespace {

// On a window: Draw places the handles the pointer finds; the end of a drag
// (release or a lost capture) posts 10005 to the parent.
TEST(CurveBox, DragOnTheWindowNotifiesTheParentAtItsEnd)
{
    DialogRig rig;
    CProbeSprite* parent = rig.rig.Probe(0, 0, 300, 300);
    CCurveBox box;
    ASSERT_EQ(box.Create(rig.rig.window.get(), parent, 5, 0, 0, 200, 200, 1), 1);
    parent->AddChild(&box);
    for (int32_t v : {0, 65535}) {
        CurvePoint p;
        p.x = p.y = v;
        p.kind = kCurvePointEnd;
        box.m_points.push_back(p);
    }
    for (int32_t mode : {1, 2}) {
        box.SetModes(mode, mode);  // both modes draw
        ASSERT_EQ(box.Draw(1), 1);
    }
    EXPECT_EQ(box.m_plot.left, 12);
    EXPECT_EQ(box.m_plot.bottom, 187);
    EXPECT_EQ(box.m_points[1].handle[0], 192 - 5);

    box.OnMouseMove(102, 97, 0);  // on the diagonal, between the points
    EXPECT_EQ(box.m_hover, -2);
    box.OnMouseMove(192, 7, 0);
    ASSERT_EQ(box.m_hover, 1);
    box.OnLButtonDown(192, 7, 0);
    EXPECT_EQ(box.m_dragging, 1);
    box.OnMouseMove(192, 97, kCaptureFlag);  // the last point slides down the right edge
    EXPECT_EQ(box.m_points[1].x, 65535);
    EXPECT_EQ(box.m_points[1].y, 32767);
    EXPECT_EQ(box.m_table[65535], 32767);
    box.OnLButtonUp(192, 97, 0);
    EXPECT_EQ(box.m_dragging, 0);
    box.m_dragging = 1;
    box.OnCaptureLost();
    rig.rig.host.PumpPending();
    int notes = 0;
    for (const SpriteMessage& m : parent->messages) notes += m.code == kSmCurveEdited && m.sender == &box;
    EXPECT_EQ(notes, 2);
    parent->m_children.clear();
    box.Release(0);
}

}  // namespace
