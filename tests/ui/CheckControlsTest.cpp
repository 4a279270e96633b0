// Check boxes, radio buttons and labels: cells by state, message 100, the
// disabled state taking no input, text values for dialog data, wrapping and
// separators.
#include <gtest/gtest.h>

#include <cstring>

#include "SpriteTestKit.h"
#include "ui/DrawKit.h"
#include "ui/SCheckBox.h"
#include "ui/SStaticText.h"

namespace {

// Drives real controls through a headless window and reads back three things: the messages their
// parent got, their state fields and the pixels of their surfaces. A test adds controls with Add,
// scripts a press or calls OnKeyDown, then takes the resulting messages with Pump. Pixels are
// current only after a Frame, so look checks come after one. The label test creates and draws its
// controls by itself and borrows just the window and the parent. The program folder is shared
// state, set by the constructor and cleared by the destructor.
struct ControlRig {
    ControlRig()
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 400, 300);
    }
    ~ControlRig() { SetProgramFolder(u""); }
    template <class T>
    T* Add(const char16_t* caption, int32_t id, SpriteRect r)
    {
        // The unique_ptr keeps ownership until the end, when it moves into rig.owned; the parent
        // and the caller get the raw pointer, good for as long as the rig lives.
        auto c = std::make_unique<T>();
        T* raw = c.get();
        raw->Create(rig.window.get(), parent, id, r.left, r.top, r.right, r.bottom, 0);
        parent->AddChild(raw);
        EXPECT_EQ(raw->SetText(caption, r), 1);
        rig.owned.push_back(std::move(c));
        return raw;
    }
    std::vector<SpriteMessage> Pump()
    {
        // Scripted input sits in the host's queue until this call. Clearing the parent's list
        // afterwards means a later Pump returns just what came since.
        rig.host.PumpPending();
        auto m = parent->messages;
        parent->messages.clear();
        return m;
    }
    // The box area equals the given cell of the control icon list.
    static bool ShowsCell(const CSCheckBox& c, int cell)
    {
        const ImageBGRA8& icon = GetUIResources().kit.controlIcons[cell];
        for (int32_t y = 0; y < icon.height; ++y) {
            for (int32_t x = 0; x < icon.width; ++x) {
                // The icon is drawn 2 pixels in from the left and top of the control, so icon
                // pixel (0, 0) is compared with surface pixel (2, 2).
                const Pixel8 a = c.m_surface.Row(y + 2)[x + 2];
                const Pixel8 b = icon.Row(y)[x];
                // Only opaque icon pixels are compared; elsewhere the result also depends on what
                // lies beneath.
                if (b.a == 255 && (a.r != b.r || a.g != b.g || a.b != b.b)) return false;
            }
        }
        return true;
    }

    WindowRig rig;
    CProbeSprite* parent = nullptr;
};

}  // namespace

TEST(CheckControls, CheckBoxFlipsAndReportsAndShowsItsCell)
{
    ControlRig r;
    CSCheckBox* box = r.Add<CSCheckBox>(u"Keep", 11, {10, 10, 200, 34});
    box->SetText(std::u16string(u"1"));  // dialog data: state 1
    r.rig.Frame();
    EXPECT_TRUE(ControlRig::ShowsCell(*box, ControlIcon::kCheckOn));
    // (20, 20) lies inside the box's rectangle, 10..200 by 10..34.
    r.rig.Script(platform::EventType::LButtonDown, 20, 20, 1);
    auto m = r.Pump();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].code, kSmCheckToggled);
    EXPECT_EQ(m[0].p1, 11);
    // p2 carries the state after the flip: the box was at 1, so the press reports 0.
    EXPECT_EQ(m[0].p2, 0);
    std::u16string value;
    box->GetText(value);
    EXPECT_EQ(value, u"0");
    // 32 is Space. The handler is called directly, so the test needs no focus; the state goes from
    // 0 back to 1.
    box->OnKeyDown(32, 1, 0);
    ASSERT_EQ(r.Pump().size(), 1u);
    EXPECT_EQ(box->m_checked.load(), 1);

    // Disabled: the dark look, and neither press nor Space changes it.
    box->m_enabled = 0;
    // The field was written directly, so the repaint has to be asked for by hand.
    box->MarkDirty();
    r.rig.Frame();
    EXPECT_TRUE(ControlRig::ShowsCell(*box, ControlIcon::kCheckOnDisabled));
    r.rig.Script(platform::EventType::LButtonDown, 20, 20, 1);
    box->OnKeyDown(32, 1, 0);
    EXPECT_TRUE(r.Pump().empty());
    EXPECT_EQ(box->m_checked.load(), 1);
    // The caption is painted dark: no pixel brighter than (64, 64, 64).
    int brightest = 0;
    for (int64_t i = 0; i < box->m_surface.pixelCount; ++i) {
        const Pixel8 p = box->m_surface.Pixels()[i];
        // i % width is the pixel's column; starting at 28 leaves the icon out of the measurement.
        if (p.a != 0 && (i % box->m_surface.width) >= 28) brightest = std::max<int>(brightest, p.r);
    }
    // Equality also proves that a caption was painted: with none, the result would stay 0.
    EXPECT_EQ(brightest, 64);
}

TEST(CheckControls, RadioOnlySetsAndLeavesItsSiblingsToTheOwner)
{
    ControlRig r;
    CSRatioButton* a = r.Add<CSRatioButton>(u"One", 21, {10, 10, 200, 34});
    CSRatioButton* b = r.Add<CSRatioButton>(u"Two", 22, {10, 40, 200, 64});
    r.rig.Frame();
    EXPECT_TRUE(ControlRig::ShowsCell(*a, ControlIcon::kRadioOff));
    // This hits only the first button, whose rectangle ends at y = 34; the second starts at 40.
    r.rig.Script(platform::EventType::LButtonDown, 20, 20, 1);
    auto m = r.Pump();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].p1, 21);
    EXPECT_EQ(m[0].p2, 1);
    r.rig.Frame();
    EXPECT_TRUE(ControlRig::ShowsCell(*a, ControlIcon::kRadioOn));
    // Pressing the checked one again, or Space on it: nothing.
    r.rig.Script(platform::EventType::LButtonDown, 20, 20, 1);
    a->OnKeyDown(32, 1, 0);
    EXPECT_TRUE(r.Pump().empty());
    EXPECT_EQ(a->m_checked.load(), 1);
    b->OnKeyDown(32, 1, 0);
    EXPECT_EQ(r.Pump().size(), 1u);
    EXPECT_EQ(a->m_checked.load(), 1);  // not cleared by its sibling
    b->m_enabled = 0;
    b->MarkDirty();
    r.rig.Frame();
    EXPECT_TRUE(ControlRig::ShowsCell(*b, ControlIcon::kRadioOnDisabled));
}

TEST(CheckControls, LongCaptionWrapsToTheWidthLess35)
{
    ControlRig r;
    CSCheckBox* one = r.Add<CSCheckBox>(u"short", 1, {0, 0, 300, 40});
    CSCheckBox* wrapped = r.Add<CSCheckBox>(u"several words,of a caption that-wraps", 2, {0, 0, 120, 80});
    // 120 - 35 leaves 85 pixels for the text. The short caption has 265 and serves as the one-line
    // height below.
    EXPECT_LE(wrapped->CaptionImage().width, 120 - 35);
    EXPECT_GE(wrapped->CaptionImage().height, 2 * one->CaptionImage().height);
}

TEST(CheckControls, StaticTextIsALabelOrASeparator)
{
    ControlRig r;
    struct Case {
        SpriteRect rect;
        bool separator;
    };
    // A side of 1 to 4 pixels makes a line, lying or standing; 30 pixels of height make a text
    // label.
    const Case cases[] = {{{0, 0, 120, 1}, true},  {{0, 0, 120, 2}, true},  {{0, 0, 120, 4}, true},
                          {{0, 0, 1, 60}, true},   {{0, 0, 4, 60}, true},   {{0, 0, 120, 30}, false}};
    for (const Case& c : cases) {
        CSStaticText label;
        ASSERT_EQ(label.CreateText(u"Label text", r.parent, r.rig.window.get(), 1000, c.rect.left,
                                   c.rect.top, c.rect.right, c.rect.bottom),
                  1);
        // Draw is called directly, since the label was never added to the parent and no frame
        // would reach it.
        ASSERT_EQ(label.Draw(1), 1);
        const Pixel8 corner = label.m_surface.Row(0)[0];
        if (c.separator) {
            EXPECT_EQ(corner.a, 255) << c.rect.right << "x" << c.rect.bottom;
            EXPECT_EQ(corner.r, 128);
            // A line fades from grey 128 to nearly black, so its far end is sampled: for 120 x 1
            // that is column 119 of row 0, for 1 x 60 it is row 59.
            const Pixel8 far = c.rect.bottom < 5 ? label.m_surface.Row(0)[c.rect.right - 1]
                                                 : label.m_surface.Row(c.rect.bottom - 1)[0];
            EXPECT_LT(far.r, 10);
        } else {
            int brightest = 0;
            for (int64_t i = 0; i < label.m_surface.pixelCount; ++i) {
                const Pixel8 p = label.m_surface.Pixels()[i];
                if (p.a != 0) brightest = std::max<int>(brightest, p.r);
            }
            EXPECT_EQ(brightest, 128);  // grey text, not a line
        }
        std::u16string text;
        label.GetText(text);
        // A separator keeps its text although it doesn't show it.
        EXPECT_EQ(text, u"Label text");
    }
}
