// The hover base's opacity glide and the scroll bar: orientation, thumb
// geometry, page jumps, thumb drag clamping and arrow repeats.
#include <gtest/gtest.h>

#include "SpriteTestKit.h"
#include "ui/HoverBase.h"
#include "ui/SScrollBar.h"

namespace {

// Runs a hover sprite and scroll bars through scripted mouse events and checks their state, their
// painted pixels and the codes they post. Each test builds a BarRig, which loads the resources,
// makes a 600 by 400 probe parent and places controls in it by rectangle. Posted messages reach
// the parent only when the host is pumped, so Codes pumps first, then returns the codes and clears
// the list. Each call to Codes therefore reports just what came since the one before.
struct BarRig {
    BarRig()
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 600, 400);
    }
    ~BarRig() { SetProgramFolder(u""); }
    template <class T = CSScrollBar>
    T* Add(SpriteRect r)
    {
        auto c = std::make_unique<T>();
        T* raw = c.get();
        raw->Create(rig.window.get(), parent, 9, r.left, r.top, r.right, r.bottom, 0);
        parent->AddChild(raw);
        // Moving the unique_ptr leaves the object where it is, so raw and the parent's child
        // pointer stay valid for as long as the rig lives.
        rig.owned.push_back(std::move(c));
        return raw;
    }
    std::vector<int32_t> Codes()
    {
        rig.host.PumpPending();
        std::vector<int32_t> codes;
        for (const auto& m : parent->messages) codes.push_back(m.code);
        parent->messages.clear();
        return codes;
    }
    WindowRig rig;
    CProbeSprite* parent = nullptr;
};

}  // namespace

TEST(HoverBase, OpacityGlidesUpAndBack)
{
    BarRig r;
    auto* s = r.Add<CMoveOverSprite>({10, 10, 60, 60});
    s->Draw(1);
    EXPECT_EQ(s->m_opacity, 192);
    r.rig.Script(platform::EventType::MouseMove, 20, 20);
    ASSERT_EQ(s->m_hovered.load(), 1);
    std::vector<int32_t> seen;
    while (s->Draw(1)) seen.push_back(s->m_opacity);
    ASSERT_GE(seen.size(), 4u);
    // The values fit a step of a third of the distance left to 255, cut to a whole number: 192 +
    // 63/3 = 213, 213 + 42/3 = 227, 227 + 28/3 = 236.
    EXPECT_EQ(std::vector<int32_t>(seen.begin(), seen.begin() + 4), (std::vector<int32_t>{213, 227, 236, 242}));
    // By the same step the rise ends short of 255: at 253 the rest is 2, and 2/3 gives 0.
    EXPECT_EQ(seen.back(), 253);
    r.rig.Script(platform::EventType::MouseMove, 300, 300);
    EXPECT_EQ(s->m_hovered.load(), 0);
    while (s->Draw(1)) {
    }
    // The way down has to land exactly on the resting value, with no remainder left as on the way
    // up.
    EXPECT_EQ(s->m_opacity, 192);
}

TEST(ScrollBar, OrientationAndThumbGeometry)
{
    BarRig r;
    auto* v = r.Add({0, 0, 20, 130});
    auto* h = r.Add({0, 200, 131, 221});
    EXPECT_FALSE(v->IsHorizontal());
    EXPECT_TRUE(h->IsHorizontal());
    v->m_maximum = 100;
    v->m_page = 20;
    v->m_position = 80;
    int32_t start = 0, end = 0;
    v->ComputeThumb(start, end);
    // Each arrow takes 15 of the 130 pixels, which leaves 100 for 100 values: the thumb starts at
    // 15 + 80 = 95 and, with a page of 20, ends at 115.
    EXPECT_EQ(start, 15 + 100 * 80 / 100);
    EXPECT_EQ(end, 130 - 15);  // exactly at the far end
    // A track click after the thumb goes a page on but never past 80.
    v->m_position = 75;  // thumb 90..110
    r.rig.Script(platform::EventType::MouseMove, 10, 112);
    r.rig.Script(platform::EventType::LButtonDown, 10, 112, 1);
    // 75 + 20 would be 95; the limit is maximum less page, 100 - 20 = 80.
    EXPECT_EQ(v->m_position.load(), 80);
    r.rig.Script(platform::EventType::LButtonUp, 10, 112, 0);
    // Before the thumb: a page back, not below the minimum.
    r.rig.Script(platform::EventType::LButtonDown, 10, 20, 1);
    EXPECT_EQ(v->m_position.load(), 60);
    r.rig.Script(platform::EventType::LButtonUp, 10, 20, 0);
    // One code 8 for each page jump; the two releases add nothing.
    EXPECT_EQ(r.Codes(), (std::vector<int32_t>{8, 8}));

    // The thumb is painted across the bar, 2 pixels inside; no thumb when min == max.
    r.rig.Frame();
    v->ComputeThumb(start, end);
    // In a bar 20 pixels wide, columns 2 and 17 are the outermost ones the thumb covers.
    EXPECT_EQ(v->m_surface.Row(start + 1)[2].r, 235);
    EXPECT_EQ(v->m_surface.Row(start + 1)[17].g, 235);
    h->m_minimum = 5;
    h->m_maximum = 5;
    h->ComputeThumb(start, end);
    EXPECT_EQ(start, end);
    r.rig.Frame();
    int thumbPixels = 0;
    // Scans the stretch between the arrows, 131 - 2 x 15 = 101 pixels, for the thumb's colour.
    for (int32_t x = 15; x < 116; ++x) thumbPixels += h->m_surface.Row(10)[x].r == 235 && h->m_surface.Row(10)[x].b == 235;
    EXPECT_EQ(thumbPixels, 0);
    EXPECT_EQ(h->m_surface.width, 131);
}

TEST(ScrollBar, DragStopsAtMaximumLessPage)
{
    BarRig r;
    auto* v = r.Add({0, 0, 20, 230});  // usable length 200
    v->m_maximum = 100;
    v->m_page = 20;
    v->m_position = 0;
    r.rig.Script(platform::EventType::MouseMove, 10, 20);
    r.rig.Script(platform::EventType::LButtonDown, 10, 20, 1);  // on the thumb
    ASSERT_EQ(v->m_dragging, 1);
    // The usable 200 pixels stand for 100 values, so 40 x 100 / 200 = 20.
    r.rig.Script(platform::EventType::MouseMove, 10, 60, 1);  // 40 px = 20 values
    EXPECT_EQ(v->m_position.load(), 20);
    r.rig.Script(platform::EventType::MouseMove, 10, 900, 1);
    EXPECT_EQ(v->m_position.load(), 80);
    r.rig.Script(platform::EventType::MouseMove, 10, -500, 1);
    EXPECT_EQ(v->m_position.load(), 0);
    // One code per move that changed the position, including the two that were clamped.
    EXPECT_EQ(r.Codes(), (std::vector<int32_t>{8, 8, 8}));
    // Moving without the button ends the drag.
    r.rig.Script(platform::EventType::MouseMove, 10, 100, 0);
    r.rig.Script(platform::EventType::MouseMove, 10, 120, 0);
    EXPECT_EQ(v->m_position.load(), 0);
}

TEST(ScrollBar, HeldArrowRepeatsAbout250MsApartAtTwentyFramesAndStops)
{
    BarRig r;
    auto* v = r.Add({0, 0, 20, 130});
    v->m_maximum = 100;
    v->m_page = 10;
    r.rig.Script(platform::EventType::MouseMove, 10, 125);
    r.rig.Script(platform::EventType::LButtonDown, 10, 125, 1);
    ASSERT_EQ(v->m_heldArrow.load(), 2);
    uint32_t tick = 100000;
    std::vector<uint32_t> posted;
    for (int frame = 0; frame < 20; ++frame, tick += 50) {
        v->Draw(tick);
        // Pumping in every frame ties a post to the tick of the frame that caused it.
        if (!r.Codes().empty()) posted.push_back(tick);
    }
    ASSERT_GE(posted.size(), 3u);
    EXPECT_EQ(posted[0], 100000u);  // the first frame after the press
    // Twenty frames of 50 ms span ticks 0 to 950, room for posts at 0, 250, 500 and 750.
    for (size_t i = 1; i < posted.size(); ++i) EXPECT_EQ(posted[i] - posted[i - 1], 250u);
    // Leaving the arrow stops it.
    r.rig.Script(platform::EventType::MouseMove, 10, 60, 1);
    EXPECT_EQ(v->m_heldArrow.load(), -1);
    for (int frame = 0; frame < 10; ++frame, tick += 50) v->Draw(tick);
    EXPECT_TRUE(r.Codes().empty());
    // Arrow 1, then the release stops it.
    r.rig.Script(platform::EventType::MouseMove, 10, 5);
    r.rig.Script(platform::EventType::LButtonDown, 10, 5, 1);
    // Jumps well past the 250 ms interval, so the repeat of the earlier press can't hold this one
    // back.
    tick += 1000;
    v->Draw(tick);
    EXPECT_EQ(r.Codes(), (std::vector<int32_t>{6}));
    r.rig.Script(platform::EventType::LButtonUp, 10, 5, 0);
    for (int frame = 0; frame < 10; ++frame, tick += 50) v->Draw(tick);
    EXPECT_TRUE(r.Codes().empty());
}
