// The hue range selector: handle drags kept in order and inside 0..0xFFFF,
// the band dragged as a whole up to the strip's end, which press grabs what,
// message 102 when a drag ends, the cursor per part, the shifted spectrum
// and a disabled selector.
#include <gtest/gtest.h>

#include "SpriteTestKit.h"
#include "ui/DrawKit.h"
#include "ui/RangeSelector.h"

namespace {

using platform::EventType;

// A 216 x 40 selector at (20, 20) of an input-taking parent: the strip is
// (8, 8, 208, 32), 200 pixels wide.
struct RangeRig {
    RangeRig()
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 400, 300);
        auto s = std::make_unique<CRangeSelector>();
        sel = s.get();
        EXPECT_EQ(sel->Create(rig.window.get(), parent, 77, 20, 20, 236, 60, 2), 1);
        parent->AddChild(sel);
        rig.owned.push_back(std::move(s));
        rig.Frame();
    }
    ~RangeRig() { SetProgramFolder(u""); }

    void Move(int32_t x, int32_t y, uint32_t flags = 0) { rig.Script(EventType::MouseMove, x + 20, y + 20, flags); }
    // Hover, press, move and release, in selector coordinates.
    void DragFrom(int32_t x, int32_t y, int32_t toX)
    {
        Move(x, y);
        rig.Script(EventType::LButtonDown, x + 20, y + 20, platform::MK_LBUTTON);
        Move(toX, y, platform::MK_LBUTTON);
        rig.Script(EventType::LButtonUp, toX + 20, y + 20);
    }
    // A point on handle i that no handle tested before it covers.
    SpritePoint OnHandle(int32_t i) const
    {
        const SpriteRect& r = sel->HandleRect(i);
        return {i == 3 ? r.right - 2 : r.left + 2, r.top + 6};
    }
    int RangePosts()
    {
        rig.host.PumpPending();
        int n = 0;
        for (const SpriteMessage& m : parent->messages) {
            if (m.code == kSmRangeChanged) {
                EXPECT_EQ(m.p1, 77);
                EXPECT_EQ(m.sender, sel);
                ++n;
            }
        }
        parent->messages.clear();
        return n;
    }
    std::vector<int32_t> Values() const { return {sel->Value(0), sel->Value(1), sel->Value(2), sel->Value(3)}; }

    WindowRig rig;
    CProbeSprite* parent = nullptr;
    CRangeSelector* sel = nullptr;
};

TEST(RangeSelector, DefaultsAndHandlePlaces)
{
    RangeRig r;
    EXPECT_EQ(r.Values(), (std::vector<int32_t>{35000, 39000, 43000, 46000}));
    EXPECT_EQ(r.sel->Strip().right, 208);
    // x = 8 + 200 v / 0xFFFF: 114, 127, 139, 148.
    EXPECT_EQ(r.sel->HandleRect(0).left, 107);
    EXPECT_EQ(r.sel->HandleRect(1).left, 120);
    EXPECT_EQ(r.sel->HandleRect(2).left, 132);
    EXPECT_EQ(r.sel->HandleRect(3).left, 141);
    EXPECT_EQ(r.sel->HandleRect(3).top, 25);
    EXPECT_EQ(r.sel->ValueAtX(108), 100 * 0xFFFF / 200);
}

TEST(RangeSelector, HandleDragsStayInOrderAndInRange)
{
    struct Case {
        const char* what;
        int32_t handle;
        int32_t toX;
        std::vector<int32_t> values;
    };
    const Case cases[] = {
        {"handle 1 past handle 0 stops there", 1, 20, {35000, 35000, 43000, 46000}},
        {"handle 2 past handle 3 stops there", 2, 200, {35000, 39000, 46000, 46000}},
        {"handle 3 beyond the strip stops at the top", 3, 300, {35000, 39000, 43000, 0xFFFF}},
        {"handle 0 beyond the strip stops at 0", 0, -50, {0, 39000, 43000, 46000}},
        {"handle 1 inside its neighbours", 1, 130, {35000, 122 * 0xFFFF / 200, 43000, 46000}},
    };
    for (const Case& c : cases) {
        RangeRig r;
        const SpritePoint p = r.OnHandle(c.handle);
        r.Move(p.x, p.y);
        ASSERT_EQ(r.sel->HoveredPart(), c.handle) << c.what;
        r.DragFrom(p.x, p.y, c.toX);
        EXPECT_EQ(r.Values(), c.values) << c.what;
        EXPECT_EQ(r.RangePosts(), 1) << c.what;
        EXPECT_EQ(r.sel->DraggedPart(), CRangeSelector::kNoPart);
        EXPECT_TRUE(r.rig.window->CaptureList().empty());
    }
}

TEST(RangeSelector, MovesDuringADragPostNothingUntilRelease)
{
    RangeRig r;
    const SpritePoint p = r.OnHandle(3);
    r.Move(p.x, p.y);
    r.rig.Script(EventType::LButtonDown, p.x + 20, p.y + 20, platform::MK_LBUTTON);
    r.Move(180, p.y, platform::MK_LBUTTON);
    EXPECT_EQ(r.sel->Value(3), 172 * 0xFFFF / 200);
    EXPECT_EQ(r.RangePosts(), 0);
    r.rig.Script(EventType::LButtonUp, 190 + 20, p.y + 20);
    EXPECT_EQ(r.sel->Value(3), 182 * 0xFFFF / 200);
    EXPECT_EQ(r.RangePosts(), 1);
}

TEST(RangeSelector, BandDragMovesAllHandlesAndStopsAtTheEnds)
{
    RangeRig r;
    // Value at x 130 lies between value 0 and value 3: the band.
    r.Move(130, 15);
    ASSERT_EQ(r.sel->HoveredPart(), CRangeSelector::kBand);
    r.DragFrom(130, 15, 140);
    // Each handle moved by ten pixels' worth of value.
    const std::vector<int32_t> moved = r.Values();
    EXPECT_EQ(moved[0], (107 + 10 - 8 + 7) * 0xFFFF / 200);
    EXPECT_EQ(moved[3], (141 + 10 - 8 + 7) * 0xFFFF / 200);
    EXPECT_EQ(r.RangePosts(), 1);

    // Far to the right: handle 3 ends on the strip's right end.
    r.DragFrom(150, 15, 400);
    EXPECT_EQ(r.sel->Value(3), 0xFFFF);
    EXPECT_EQ(r.sel->HandleRect(3).left, r.sel->Strip().right - 7);
    const int32_t gap = r.sel->Value(3) - r.sel->Value(0);
    EXPECT_GT(gap, 0);
    // Far to the left: handle 0 ends at 0, the band keeps its width.
    r.Move(r.sel->HandleRect(0).left + 12, 15);
    ASSERT_EQ(r.sel->HoveredPart(), CRangeSelector::kBand);
    r.DragFrom(r.sel->HandleRect(0).left + 12, 15, -300);
    EXPECT_EQ(r.sel->Value(0), 0);
    EXPECT_EQ(r.sel->HandleRect(0).left, r.sel->Strip().left - 7);
    EXPECT_NEAR(r.sel->Value(3) - r.sel->Value(0), gap, 2 * 0xFFFF / 200);  // whole pixels
    for (int i = 1; i < 4; ++i) EXPECT_LE(r.sel->Value(i - 1), r.sel->Value(i));
}

TEST(RangeSelector, PressesGrabTheirPartOrNothing)
{
    struct Case {
        const char* what;
        int32_t x, y;
        int32_t part;
        int32_t cursor;
    };
    const int32_t hand = GetUIResources().handCursor >= 0 ? GetUIResources().handCursor
                                                          : static_cast<int32_t>(platform::CursorKind::Hand);
    const int32_t arrow = static_cast<int32_t>(platform::CursorKind::Arrow);
    const Case cases[] = {
        {"band", 130, 15, CRangeSelector::kBand, static_cast<int32_t>(platform::CursorKind::SizeWE)},
        {"strip left of value 0", 60, 15, CRangeSelector::kNoPart, arrow},
        {"strip right of value 3", 190, 15, CRangeSelector::kNoPart, arrow},
        {"shift marker", 5, 5, CRangeSelector::kShiftMarker, hand},
        {"handle 2 over handle 3", 142, 30, 2, hand},
    };
    for (const Case& c : cases) {
        RangeRig r;
        r.Move(c.x, c.y);
        EXPECT_EQ(r.rig.host.CurrentCursor(), c.cursor) << c.what;
        r.rig.Script(EventType::LButtonDown, c.x + 20, c.y + 20, platform::MK_LBUTTON);
        EXPECT_EQ(r.sel->DraggedPart(), c.part) << c.what;
        EXPECT_EQ(r.rig.window->CaptureList().size(), c.part == CRangeSelector::kNoPart ? 0u : 1u) << c.what;
        r.rig.Script(EventType::LButtonUp, c.x + 20, c.y + 20);
        EXPECT_EQ(r.RangePosts(), c.part == CRangeSelector::kNoPart ? 0 : 1) << c.what;
    }
}

TEST(RangeSelector, ShiftMarkerShiftsTheSpectrum)
{
    RangeRig r;
    auto firstColumn = [&r] {
        r.sel->MarkDirty();
        r.rig.Frame();
        return r.sel->m_surface.Row(20)[8];
    };
    const Pixel8 red = firstColumn();
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.g, 10);
    EXPECT_LT(red.b, 10);
    // Dragging the marker to the strip's middle shifts by half the hues.
    r.DragFrom(5, 5, 108);
    EXPECT_EQ(r.sel->m_shift, 0x8000);
    EXPECT_EQ(r.sel->MarkerRect().left, 101);
    EXPECT_EQ(r.RangePosts(), 1);
    const Pixel8 cyan = firstColumn();
    EXPECT_LT(cyan.r, 10);
    EXPECT_GT(cyan.g, 200);
    EXPECT_GT(cyan.b, 200);
    // The marker stays on the strip's scale.
    r.DragFrom(102, 5, 500);
    EXPECT_EQ(r.sel->m_shift, 0xFFFF);
    EXPECT_EQ(r.Values(), (std::vector<int32_t>{35000, 39000, 43000, 46000}));
}

TEST(RangeSelector, DisabledIgnoresTheMouseAndDrawsDimmed)
{
    RangeRig r;
    r.sel->m_enabled = 0;
    r.sel->MarkDirty();
    r.rig.Frame();
    EXPECT_EQ(r.sel->m_surface.Row(20)[50].a, 78);  // alpha word 20000
    const SpritePoint p = r.OnHandle(1);
    r.DragFrom(p.x, p.y, 10);
    EXPECT_EQ(r.sel->Value(1), 39000);
    EXPECT_EQ(r.RangePosts(), 0);
}

TEST(RangeSelector, ACaptureLostMidDragStillReportsTheMove)
{
    RangeRig r;
    const SpritePoint p = r.OnHandle(0);
    r.Move(p.x, p.y);
    r.rig.Script(EventType::LButtonDown, p.x + 20, p.y + 20, platform::MK_LBUTTON);
    r.Move(50, p.y, platform::MK_LBUTTON);
    r.rig.window->ReleaseSpriteCapture(r.sel);  // as when a popup opens
    EXPECT_EQ(r.sel->DraggedPart(), CRangeSelector::kNoPart);
    EXPECT_EQ(r.RangePosts(), 1);
    r.Move(10, p.y);
    EXPECT_EQ(r.sel->Value(0), 42 * 0xFFFF / 200);

    // Reset puts the default band back.
    r.sel->Reset();
    EXPECT_EQ(r.Values(), (std::vector<int32_t>{35000, 39000, 43000, 46000}));
}

TEST(RangeSelector, HandlesAndMarkerBlendAtTheSelectorsOpacity)
{
    // An opaque pixel of a cell over the clear ground takes the alpha
    // (opacity x 255) >> 8: 255 when enabled gives 254, 128 when disabled 127.
    struct Case {
        const char* what;
        int32_t enabled;
        uint8_t alpha;
    };
    for (const Case& c : {Case{"enabled", 1, 254}, Case{"disabled", 0, 127}}) {
        RangeRig r;
        r.sel->m_enabled = c.enabled;
        r.sel->MarkDirty();
        r.rig.Frame();
        const ImageBGRA8& s = r.sel->m_surface;
        auto check = [&](const ImageBGRA8& cell, int32_t left, int32_t top, int32_t firstClearRow,
                         int32_t lastClearRow) {
            int checked = 0;
            for (int32_t y = std::max(0, firstClearRow - top); y < cell.height && top + y <= lastClearRow; ++y) {
                for (int32_t x = 0; x < cell.width; ++x) {
                    if (cell.Row(y)[x].a != 255) continue;
                    EXPECT_EQ(s.Row(top + y)[left + x].a, c.alpha) << c.what << " " << x << "," << y;
                    ++checked;
                }
            }
            EXPECT_GT(checked, 0) << c.what;
        };
        const ImageList& icons = GetUIResources().kit.controlIcons;
        // Handle 0 below the strip's outline (rows 33 on), the marker above
        // the outline (rows 2 to 6).
        const SpriteRect& h0 = r.sel->HandleRect(0);
        check(icons[ControlIcon::kRangeOuter], h0.left, h0.top, 33, 39);
        check(icons[ControlIcon::kShiftMarker], r.sel->MarkerRect().left, 1, 2, 6);
    }
}

TEST(RangeSelector, DisablingEndsTheHandCursorAndADragInProgress)
{
    RangeRig r;
    const int32_t arrow = static_cast<int32_t>(platform::CursorKind::Arrow);
    // Hovered, then disabled by the owner: the cursor no longer promises a grab.
    const SpritePoint h = r.OnHandle(2);
    r.Move(h.x, h.y);
    ASSERT_NE(r.rig.host.CurrentCursor(), arrow);
    r.sel->m_enabled = 0;
    r.Move(h.x + 1, h.y);
    EXPECT_EQ(r.rig.host.CurrentCursor(), arrow);
    EXPECT_EQ(r.sel->HoveredPart(), CRangeSelector::kNoPart);

    // Disabled in the middle of a drag: the release ends it where the last
    // move left it, and the owner hears of the change.
    r.sel->m_enabled = 1;
    const SpritePoint p = r.OnHandle(1);
    r.Move(p.x, p.y);
    r.rig.Script(EventType::LButtonDown, p.x + 20, p.y + 20, platform::MK_LBUTTON);
    r.Move(135, p.y, platform::MK_LBUTTON);
    const int32_t moved = r.sel->Value(1);
    EXPECT_EQ(moved, 127 * 0xFFFF / 200);
    r.sel->m_enabled = 0;
    r.rig.Script(EventType::LButtonUp, 60 + 20, p.y + 20);
    EXPECT_EQ(r.sel->DraggedPart(), CRangeSelector::kNoPart);
    EXPECT_TRUE(r.rig.window->CaptureList().empty());
    EXPECT_EQ(r.RangePosts(), 1);
    EXPECT_EQ(r.sel->Value(1), moved);
    // Enabled again, a move with the button up drags nothing.
    r.sel->m_enabled = 1;
    r.Move(125, p.y);
    EXPECT_EQ(r.sel->Value(1), moved);
}

TEST(RangeSelector, SetValuesKeepsOrderAndRangeAndMovesTheHitAreas)
{
    struct Case {
        const char* what;
        int32_t values[4];
        int32_t shift;
        std::vector<int32_t> want;
        int32_t wantShift;
    };
    const Case cases[] = {
        {"an owner's preset", {14563, 16803, 24925, 29966}, 18204, {14563, 16803, 24925, 29966}, 18204},
        {"out of order and out of range", {5000, 3000, 70000, -1}, 70000, {5000, 5000, 0xFFFF, 0xFFFF}, 0xFFFF},
        {"all below zero", {-5, -4, -3, -2}, -1, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        RangeRig r;
        r.sel->SetValues(c.values, c.shift);
        EXPECT_EQ(r.Values(), c.want) << c.what;
        EXPECT_EQ(r.sel->m_shift, c.wantShift) << c.what;
        EXPECT_EQ(r.sel->m_dirty.load(), 1) << c.what;
        // Input sees the new places before the next frame draws them.
        EXPECT_EQ(r.sel->HandleRect(3).left, 8 + 200 * c.want[3] / 0xFFFF - 7) << c.what;
        EXPECT_EQ(r.sel->MarkerRect().left, 200 * c.wantShift / 65536 + 1) << c.what;
    }
    RangeRig r;
    const int32_t preset[4] = {7712, 15904, 24096, 32288};
    r.sel->SetValues(preset, 20000);
    r.Move(70, 15);  // value 22937: inside the new band, outside the old one
    EXPECT_EQ(r.sel->HoveredPart(), CRangeSelector::kBand);
}

}  // namespace
