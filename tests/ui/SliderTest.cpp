// The value slider: value texts with scale and suffix, rounding and limits,
// typed values (fractions included), steps, drags that post only on release,
// and dialog data in raw units.
#include <gtest/gtest.h>

#include "SpriteTestKit.h"
#include "ui/ParseRational.h"
#include "ui/SliderSprite.h"

namespace {

// Checks CSliderSprite from typed text and input through to the messages its parent receives. The
// slider holds an integer in raw units: SetValue and typed values are multiplied by the scale,
// while SetText and GetText pass raw numbers. SliderRig sets the range, scale and suffix before
// Create and then renders a frame, because the mouse tests need a placed thumb. Posts pumps the
// host, returns the slider's own messages and drops all the others, so each call covers the time
// since the last.
struct SliderRig {
    explicit SliderRig(int32_t minimum = 0, int32_t maximum = 100, int32_t scale = 1, const char16_t* suffix = u"")
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 400, 300);
        auto s = std::make_unique<CSliderSprite>();
        slider = s.get();
        slider->m_minimum = minimum;
        slider->m_maximum = maximum;
        slider->m_scale = scale;
        slider->SetSuffix(suffix);
        EXPECT_EQ(slider->Create(rig.window.get(), parent, 5, 10, 10, 310, 30, 2), 1);
        parent->AddChild(slider);
        // The rig owns the slider, while the parent and the member pointer refer to the same
        // object, which the move leaves in place.
        rig.owned.push_back(std::move(s));
        rig.Frame();  // places the thumb
    }
    ~SliderRig() { SetProgramFolder(u""); }
    std::vector<SpriteMessage> Posts()
    {
        rig.host.PumpPending();
        std::vector<SpriteMessage> out;
        for (const SpriteMessage& m : parent->messages)
            if (m.code == kSmSliderMoved) out.push_back(m);
        parent->messages.clear();
        return out;
    }
    std::u16string Text() const { return slider->ValueText(); }

    WindowRig rig;
    CProbeSprite* parent = nullptr;
    CSliderSprite* slider = nullptr;
};

TEST(ParseRational, NumbersAndFractions)
{
    struct Case {
        const char16_t* text;
        int32_t ok;
        double value;
    };
    // A sign may stand on either side of the slash. Text left over after a number fails, as does
    // the single character for one half, and a denominator as small as 1e-9 is refused like 0.
    const Case cases[] = {
        {u"2.5", 1, 2.5}, {u"-3", 1, -3},      {u"1/2", 1, 0.5},  {u"3/-4", 1, -0.75},
        {u"", 0, 0},      {u"a1", 0, 0},       {u"1/0", 0, 0},    {u"1/1e-9", 0, 0},
        {u"1/x", 0, 0},   {u"12abc", 0, 0},    {u"1/", 0, 0},     {u"\u00bd", 0, 0},
    };
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(ParseRational(c.text, v), c.ok) << platform::ToUtf8(c.text);
        // On failure only the return code is checked, not what is left in v.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
}

TEST(Slider, ValueTextsAndRounding)
{
    {
        // The block destroys this rig before the next one is built; otherwise its destructor would
        // clear the program folder that the second rig had set.
        SliderRig tenths(0, 1000, 10, u" px");
        tenths.slider->SetValue(false, 5.5);
        EXPECT_EQ(tenths.slider->m_value, 55);
        EXPECT_EQ(tenths.Text(), u"5.5 px");
        tenths.slider->SetValue(false, 0.25);  // 2.5 raw rounds away from zero
        EXPECT_EQ(tenths.slider->m_value, 3);
    }

    SliderRig percent(-100, 100, 1, u"%");
    percent.slider->SetValue(false, 55);
    EXPECT_EQ(percent.Text(), u"55%");
    percent.slider->SetValue(false, -2.5);
    // Halves round away from zero on the negative side as well: -2.5 becomes -3, not -2.
    EXPECT_EQ(percent.slider->m_value, -3);
    percent.slider->SetValue(false, 1e12);  // limited, no overflow
    EXPECT_EQ(percent.slider->m_value, 100);
    EXPECT_TRUE(percent.Posts().empty());
}

TEST(Slider, NotifyPostsRawValueAndScaleButSameValueSilentDoesNothing)
{
    SliderRig r(0, 1000, 10);
    r.slider->SetValue(true, 3);
    auto posts = r.Posts();
    ASSERT_EQ(posts.size(), 1u);
    // The message carries the raw value, 3 x 10 = 30, with the scale beside it, so the receiver
    // can work out 30 / 10 = 3.
    EXPECT_EQ(posts[0].p1, 30);
    EXPECT_EQ(posts[0].p2, 10);
    // Rendering clears the dirty flag left by the change, so the check below sees only what the
    // repeated value does.
    r.rig.Frame();
    r.slider->SetValue(false, 3);
    EXPECT_EQ(r.slider->m_dirty, 0);
    EXPECT_TRUE(r.Posts().empty());
}

TEST(Slider, TypedValuesAndDialogData)
{
    {
        SliderRig r;
        // A number beyond the range still counts as accepted and is limited to 100; text that is
        // no number returns 0 and leaves the value alone.
        EXPECT_EQ(r.slider->ApplyTypedValue(u"150"), 1);
        EXPECT_EQ(r.slider->m_value, 100);
        EXPECT_EQ(r.slider->ApplyTypedValue(u"abc"), 0);
        EXPECT_EQ(r.slider->m_value, 100);
    }

    SliderRig tenths(0, 100, 10);
    EXPECT_EQ(tenths.slider->ApplyTypedValue(u"1/2"), 1);
    // 1/2 is 0.5 in shown units, and 0.5 x 10 = 5 raw.
    EXPECT_EQ(tenths.slider->m_value, 5);
    tenths.slider->SetText(u"42");  // raw units both ways
    EXPECT_EQ(tenths.slider->m_value, 42);
    std::u16string text;
    tenths.slider->GetText(text);
    EXPECT_EQ(text, u"42");
    // One post for the typed value and one for SetText, so setting dialog data notifies too.
    EXPECT_EQ(tenths.Posts().size(), 2u);
}

TEST(Slider, ValueButtonOpensTheInputBox)
{
    SliderRig r(0, 100, 10);
    // The repeat filter's state lives outside the rig, so an earlier test could otherwise affect
    // the scripted keys.
    ResetKeyRepeatFilter();
    // The box opens with the caret after the current value "0": Backspace, then a fraction.
    r.rig.host.ScriptKey(platform::VK_BACK);
    r.rig.host.ScriptText(u"1/2");
    r.rig.host.ScriptKey(platform::VK_RETURN);
    // The keys are queued beforehand because the call comes back only after the box has closed.
    r.slider->OpenValueInput();
    EXPECT_EQ(r.slider->m_value, 5);
    auto posts = r.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].p1, 5);
}

TEST(Slider, StepsFromKeysWheelAndButtons)
{
    // Track is 300 - 85 = 215 pixels: a range of 1000 moves 4 raw units a step.
    SliderRig wide(0, 1000, 1);
    // 1000 / 215 is 4.65, cut to 4.
    EXPECT_EQ(wide.slider->Step(), 4);
    wide.slider->OnKeyDown(platform::VK_RIGHT, 1, 0);
    EXPECT_EQ(wide.slider->m_value, 4);
    // A negative wheel delta raises the value and a positive one lowers it.
    wide.slider->OnMouseWheel(0, 0, -120);
    EXPECT_EQ(wide.slider->m_value, 8);
    wide.slider->OnMouseWheel(0, 0, 120);
    wide.slider->OnKeyDown(platform::VK_LEFT, 1, 0);
    wide.slider->OnKeyDown(platform::VK_LEFT, 1, 0);
    // From 8 the wheel goes back to 4 and the first left key to 0; the second stops at the
    // minimum.
    EXPECT_EQ(wide.slider->m_value, 0);
    wide.slider->m_plus.Click();
    // A button's click reaches the slider as a posted message, so the value changes only after
    // pumping.
    wide.rig.host.PumpPending();
    EXPECT_EQ(wide.slider->m_value, 4);
    wide.slider->m_minus.Click();
    wide.rig.host.PumpPending();
    EXPECT_EQ(wide.slider->m_value, 0);
    // A disabled slider ignores input.
    wide.slider->m_enabled = 0;
    wide.slider->OnKeyDown(platform::VK_RIGHT, 1, 0);
    EXPECT_EQ(wide.slider->m_value, 0);
}

TEST(Slider, DragPostsOnlyOnReleaseAndClampsAndTrackClickJumps)
{
    SliderRig r;
    r.slider->SetValue(false, 50);
    // The thumb's rectangle is updated by rendering; without this frame it would still be the one
    // for value 0.
    r.rig.Frame();
    const SpriteRect thumb = r.slider->m_thumb;
    ASSERT_GT(thumb.right, thumb.left);
    const int32_t x0 = (thumb.left + thumb.right) / 2;
    r.slider->OnLButtonDown(x0, 10, platform::MK_LBUTTON);
    ASSERT_EQ(r.slider->m_dragging, 1);
    r.slider->OnMouseMove(x0 + 20, 10, platform::MK_LBUTTON);
    EXPECT_GT(r.slider->m_value, 50);
    r.slider->OnMouseMove(1, 10, platform::MK_LBUTTON);  // far left of the track
    EXPECT_EQ(r.slider->m_value, 0);
    // The value has changed twice by now, yet nothing is posted until the release.
    EXPECT_TRUE(r.Posts().empty());
    r.slider->OnLButtonUp(1, 10, 0);
    EXPECT_EQ(r.slider->m_dragging, 0);
    auto posts = r.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].p1, 0);
    // A press on the track away from the thumb jumps there.
    r.rig.Frame();
    const int32_t t = r.slider->m_thumbImage.width;
    // The thumb's centre can travel the track's width less the thumb's, starting half a thumb in.
    // Three quarters of that way is about 75 of 100, give or take one for whole pixels.
    const int32_t target = r.slider->m_track.left + t / 2 + (r.slider->m_track.right - r.slider->m_track.left - t) * 3 / 4;
    r.slider->OnLButtonDown(target, 10, platform::MK_LBUTTON);
    EXPECT_EQ(r.slider->m_value, r.slider->XToValue(target));
    EXPECT_NEAR(r.slider->m_value, 75, 1);
    // The jump is posted at the press itself, with no release needed.
    EXPECT_EQ(r.Posts().size(), 1u);
}

}  // namespace
