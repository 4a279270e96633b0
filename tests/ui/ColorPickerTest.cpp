// The colour picker: its layout from dialog 144, hue and saturation of wheel
// hits, clicks on the wheel, the bar and the presets in a modal run, the
// alpha word on OK and Cancel, and the markers and preview after drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "SpriteTestKit.h"
#include "core/ColorConvert.h"
#include "ui/ColorPicker.h"

namespace {

using platform::EventType;

// A 640 by 480 test window with the UI resources loaded, which a picker needs before it can be
// built. Tests declare it ahead of their dialogs, so it is destroyed after them.
struct PickerRig {
    PickerRig() : rig(640, 480)
    {
        // BREVANT_SOURCE_DIR must expand to a string literal, because it is joined to the path by
        // literal concatenation. The folder is set before the load that follows.
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        // An ASSERT macro returns from its function, which a constructor does not allow, so a
        // failed load is recorded here and the test carries on.
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        rig.Frame();
    }
    // The program folder is global state, so it is cleared here for whichever test runs next.
    ~PickerRig() { SetProgramFolder(u""); }
    WindowRig rig;
};

// A picker laid out as a modal run lays it out, not shown.
struct LaidOut {
    // Takes the place of DoModal up to the point where input would be read: create from the
    // template, set the colour, then call OnInitDialog by hand. The colour goes in before the
    // initialisation, and OnInitDialog is skipped when the creation failed.
    LaidOut(const Pixel16& colour = Pixel16{0, 0, 0, 65535})
    {
        ok = dialog.CreateFromTemplate(kColorPickerLayout) == 1;
        dialog.SetColour(colour);
        ok = ok && dialog.OnInitDialog() == 1;
    }
    CColorPickerDlg dialog;
    // Constructors cannot use ASSERT, so the outcome is kept here and the tests check it before
    // they touch the dialog.
    bool ok = false;
};

// Builds an expected colour from HSL. The conversion works in place on a Pixel16 whose fields are
// reused: lightness travels in b, saturation in g and hue in r. So 32768, 65535, 0 gives the
// colour at hue 0, red, at full saturation.
Pixel16 FromHsl(uint16_t lightness, uint16_t saturation, uint16_t hue, uint16_t alpha = 65535)
{
    Pixel16 p{lightness, saturation, hue, alpha};
    HslToRgb16(&p, 1);
    return p;
}

// Compares the channels with EXPECT, so one run shows every channel that differs. A failure is
// reported at these lines and not at the caller, hence the label that names the case.
void ExpectColour(const Pixel16& got, const Pixel16& want, const char* what)
{
    EXPECT_EQ(got.b, want.b) << what;
    EXPECT_EQ(got.g, want.g) << what;
    EXPECT_EQ(got.r, want.r) << what;
    EXPECT_EQ(got.a, want.a) << what;
}

// The expected geometry is computed from the dialog's width and the top of the line control
// instead of being written as fixed numbers, so the template may be resized as long as the parts
// still fit.
TEST(ColorPicker, LayoutFollowsTheLineAndFitsTheDialog)
{
    PickerRig r;
    LaidOut p;
    ASSERT_TRUE(p.ok);
    CColorPickerDlg& d = p.dialog;
    const DialogControlInfo* line = nullptr;
    // The pointer refers into the dialog's own control list, so it holds only while that list
    // stays as it is. If two controls shared the id, the last one would be taken.
    for (const DialogControlInfo& info : d.Controls())
        if (info.controlId == kColorPickerLineId) line = &info;
    ASSERT_NE(line, nullptr);
    const int32_t w = d.Width(), a = line->top;
    // With a width of 270, for example, the centre is at x = (270 - 40) / 2 = 115, the radius is
    // 95 and the bar starts at 230. The wheel then ends at 210, which leaves 20 pixels before the
    // bar.
    EXPECT_EQ(d.WheelCentreX(), (w - 40) / 2);
    EXPECT_EQ(d.WheelCentreY(), a / 2 - 10);
    EXPECT_EQ(d.WheelRadius(), d.WheelCentreX() - 20);
    EXPECT_EQ(d.Bar().left, w - 40);
    EXPECT_EQ(d.Bar().bottom, a - 20);
    EXPECT_EQ(d.PreviewBox().top, a + 8);
    // Our layout: the wheel under the title strip, above the presets, left of
    // the bar; the preview inside the dialog.
    CPanelSprite& panel = d.PresetsPanel();
    EXPECT_GE(d.WheelCentreY() - d.WheelRadius(), 30);
    // The 5 added to the radius is the ring outside the rim in which a click still counts as a
    // wheel hit. These checks keep that ring clear of the presets and of the bar.
    EXPECT_LT(d.WheelCentreY() + d.WheelRadius() + 5, panel.m_top);
    EXPECT_LT(d.WheelCentreX() + d.WheelRadius() + 5, d.Bar().left - 5);
    EXPECT_LT(d.PreviewBox().bottom, d.Height());
    EXPECT_EQ(panel.m_id, kColorPickerPresetsId);
    // The panel is eight cells of 16 pixels wide, 128 in total, so starting 64 left of the wheel's
    // centre puts it in the middle below the wheel.
    EXPECT_EQ(panel.m_left, d.WheelCentreX() - 64);
    EXPECT_EQ(panel.m_bottom, a - 8);
    ASSERT_EQ(panel.ItemCount(), 16);
    // Sixteen items stand in two rows of eight. Item 9 is therefore row 1, column 1, which gives
    // 16 for both left and top.
    EXPECT_EQ(panel.ItemAt(9)->left, 16);
    EXPECT_EQ(panel.ItemAt(9)->top, 16);
    // Swatch: a light outline without corners round the preset's colour.
    const ImageBGRA8& swatch = panel.ItemAt(2)->icon;
    ASSERT_EQ(swatch.width, 12);
    EXPECT_EQ(swatch.Row(0)[0].a, 0);
    EXPECT_EQ(swatch.Row(0)[5].r, 230);
    // The expected red goes through the same 16-bit to 8-bit conversion as the swatch is compared
    // in, so the test does not depend on how that conversion rounds.
    const Pixel8 red = ConvertPixelToBGRA8(Pixel16{0, 0, 65535, 65535});
    EXPECT_EQ(swatch.Row(5)[5].r, red.r);
    EXPECT_EQ(swatch.Row(5)[5].g, red.g);
    // There is no platform colour dialog: its button is hidden.
    ASSERT_NE(d.GetControl(kColorPickerPlatformButton), nullptr);
    EXPECT_EQ(d.GetControl(kColorPickerPlatformButton)->m_visible, 0);
}

// Feeds HitWheel offsets from the centre. The y axis points down, so a dy of -40 lies above the
// centre. Hue grows anticlockwise from the right, with a full turn spread over the 16-bit range.
TEST(ColorPicker, WheelHitsGiveHueAndSaturation)
{
    PickerRig r;
    LaidOut p;
    ASSERT_TRUE(p.ok);
    const int32_t cx = p.dialog.WheelCentreX(), cy = p.dialog.WheelCentreY(), rad = p.dialog.WheelRadius();
    struct Case {
        const char* what;
        int32_t dx, dy, slack;
        bool inside;
        int32_t hue;         // -1: any
        int32_t saturation;  // -1: any
    };
    // A quarter turn is 65535 / 4, cut to 16383, and a half turn is 32767. Straight below is a
    // negative quarter turn wrapped to 16 bits: 65536 - 16383 = 49153. Saturation is the distance
    // as a share of the radius, so 40 of 95 pixels gives 27593. Outside the rim it is held at
    // 65535, because 98 / 95 of that would not fit 16 bits. The centre has no direction, so its
    // hue is left open.
    const Case cases[] = {
        {"centre", 0, 0, 0, true, -1, 0},
        {"straight above", 0, -40, 0, true, 16383, static_cast<int32_t>(std::trunc(40.0 / rad * 65535))},
        {"straight right", 40, 0, 0, true, 0, -1},
        {"straight left", -40, 0, 0, true, 32767, -1},
        {"straight below", 0, 40, 0, true, 49153, -1},
        {"3 outside the rim with slack", rad + 3, 0, 5, true, 0, 65535},
        {"3 outside the rim without slack", rad + 3, 0, 0, false, -1, -1},
        {"6 outside the rim", rad + 6, 0, 5, false, -1, -1},
    };
    for (const Case& c : cases) {
        const CColorPickerDlg::WheelHit hit = p.dialog.HitWheel(cx + c.dx, cy + c.dy, c.slack);
        EXPECT_EQ(hit.inside, c.inside) << c.what;
        if (c.hue >= 0) {
            EXPECT_EQ(hit.hue, c.hue) << c.what;
        }
        if (c.saturation >= 0) {
            EXPECT_EQ(hit.saturation, c.saturation) << c.what;
        }
    }
}

// Modal runs driven by scripted input in window coordinates.
TEST(ColorPicker, ClicksAndKeysDecideTheAnswer)
{
    // The alpha of 1234 is neither 0 nor 65535, so the answers show that alpha carries the outcome
    // and that the caller's own value is replaced.
    const Pixel16 initial{1000, 20000, 40000, 1234};
    struct Case {
        const char* what;
        // Script for a dialog at (left, top); the answer expected.
        std::function<void(platform::CHeadlessWindow&, CColorPickerDlg&, int32_t, int32_t)> script;
        // The answer is a function of the dialog because several expected colours depend on the
        // wheel's radius or the bar's height, known only once a dialog has been laid out.
        std::function<Pixel16(CColorPickerDlg&)> want;
    };
    // Queues a whole click: a move to the spot, a press with the button flag and a release without
    // it. Nothing happens until the modal run reads the queue.
    auto click = [](platform::CHeadlessWindow& h, int32_t x, int32_t y) {
        h.ScriptMouse(EventType::MouseMove, x, y);
        h.ScriptMouse(EventType::LButtonDown, x, y, platform::MK_LBUTTON);
        h.ScriptMouse(EventType::LButtonUp, x, y);
    };
    const Case cases[] = {
        {"Esc cancels: the initial colour with alpha 0",
         [](platform::CHeadlessWindow& h, CColorPickerDlg&, int32_t, int32_t) { h.ScriptKey(platform::VK_ESCAPE); },
         [&](CColorPickerDlg&) { return Pixel16{initial.b, initial.g, initial.r, 0}; }},
        {"OK untouched: the initial colour with alpha 65535",
         [](platform::CHeadlessWindow& h, CColorPickerDlg&, int32_t, int32_t) { h.ScriptKey(platform::VK_RETURN); },
         [&](CColorPickerDlg&) { return Pixel16{initial.b, initial.g, initial.r, 65535}; }},
        {"wheel above the centre; a held drag changes nothing",
         [](platform::CHeadlessWindow& h, CColorPickerDlg& d, int32_t l, int32_t t) {
             // The press lands 40 pixels above the centre and the held move goes elsewhere. The
             // expected colour still belongs to the press point, with lightness set to the middle
             // value 32768 and not kept from the initial colour.
             const int32_t x = l + d.WheelCentreX(), y = t + d.WheelCentreY() - 40;
             h.ScriptMouse(EventType::LButtonDown, x, y, platform::MK_LBUTTON);
             h.ScriptMouse(EventType::MouseMove, x + 30, y + 30, platform::MK_LBUTTON);
             h.ScriptMouse(EventType::LButtonUp, x + 30, y + 30);
             h.ScriptKey(platform::VK_RETURN);
         },
         [](CColorPickerDlg& d) {
             return FromHsl(32768, static_cast<uint16_t>(std::trunc(40.0 / d.WheelRadius() * 65535)), 16383);
         }},
        {"3 outside the rim: pure red at full saturation",
         [&](platform::CHeadlessWindow& h, CColorPickerDlg& d, int32_t l, int32_t t) {
             click(h, l + d.WheelCentreX() + d.WheelRadius() + 3, t + d.WheelCentreY());
             h.ScriptKey(platform::VK_RETURN);
         },
         [](CColorPickerDlg&) { return FromHsl(32768, 65535, 0); }},
        {"6 outside the rim: nothing",
         [&](platform::CHeadlessWindow& h, CColorPickerDlg& d, int32_t l, int32_t t) {
             click(h, l + d.WheelCentreX() + d.WheelRadius() + 6, t + d.WheelCentreY());
             h.ScriptKey(platform::VK_RETURN);
         },
         [&](CColorPickerDlg&) { return Pixel16{initial.b, initial.g, initial.r, 65535}; }},
        {"wheel then above the bar's first row: lightness 0 keeps hue and saturation",
         [&](platform::CHeadlessWindow& h, CColorPickerDlg& d, int32_t l, int32_t t) {
             click(h, l + d.WheelCentreX() + 40, t + d.WheelCentreY());
             // Three rows above the bar's top still counts as the bar, and the result is held at
             // lightness 0 instead of going negative.
             click(h, l + (d.Bar().left + d.Bar().right) / 2, t + d.Bar().top - 3);
             h.ScriptKey(platform::VK_RETURN);
         },
         [](CColorPickerDlg& d) {
             return FromHsl(0, static_cast<uint16_t>(std::trunc(40.0 / d.WheelRadius() * 65535)), 0);
         }},
        {"bar's last row: lightness near white",
         [&](platform::CHeadlessWindow& h, CColorPickerDlg& d, int32_t l, int32_t t) {
             // The leftmost column belongs to the bar. Rows are counted from one below its top, so
             // bottom - 2 is row span - 1, the last one.
             click(h, l + d.Bar().left, t + d.Bar().bottom - 2);
             h.ScriptKey(platform::VK_RETURN);
         },
         [&](CColorPickerDlg& d) {
             // The wheel is not touched in this case, so hue and saturation come from the initial
             // colour, read back from r and g. With a span of 100 the lightness would be 99 *
             // 65535 / 100 = 64879, a little short of white.
             Pixel16 hsl = initial;
             RgbToHsl16(&hsl, 1);
             const int32_t span = d.Bar().bottom - d.Bar().top - 2;
             return FromHsl(static_cast<uint16_t>((span - 1) * 65535 / span), hsl.g, hsl.r);
         }},
        {"preset 2 then OK: red",
         [&](platform::CHeadlessWindow& h, CColorPickerDlg& d, int32_t l, int32_t t) {
             CPanelSprite& panel = d.PresetsPanel();
             // The middle of cell 2 in the upper row: 2 * 16 + 8 = 40 across and 8 down.
             click(h, l + panel.m_left + 40, t + panel.m_top + 8);
             h.ScriptKey(platform::VK_RETURN);
         },
         [](CColorPickerDlg&) { return Pixel16{0, 0, 65535, 65535}; }},
        {"preset 12 then Cancel: the initial colour",
         [&](platform::CHeadlessWindow& h, CColorPickerDlg& d, int32_t l, int32_t t) {
             CPanelSprite& panel = d.PresetsPanel();
             // Preset 12 is column 4 of the lower row. Esc afterwards must discard the choice and
             // bring back the initial colour.
             click(h, l + panel.m_left + 4 * 16 + 8, t + panel.m_top + 16 + 8);
             h.ScriptKey(platform::VK_ESCAPE);
         },
         [&](CColorPickerDlg&) { return Pixel16{initial.b, initial.g, initial.r, 0}; }},
        {"OK button by mouse",
         [&](platform::CHeadlessWindow& h, CColorPickerDlg& d, int32_t l, int32_t t) {
             CDialogControl* ok = d.GetControl(1);
             // The wheel's centre is clicked first, which gives saturation 0 and so a middle grey.
             // The answer then differs from the initial colour and proves that both clicks
             // arrived.
             click(h, l + d.WheelCentreX(), t + d.WheelCentreY());
             click(h, l + (ok->m_left + ok->m_right) / 2, t + (ok->m_top + ok->m_bottom) / 2);
         },
         [](CColorPickerDlg&) { return FromHsl(32768, 0, 0); }},
    };
    for (const Case& c : cases) {
        PickerRig r;
        // The key filter's state lives outside the rig, so a new rig alone would not clear what
        // the previous case pressed.
        ResetKeyRepeatFilter();
        // The geometry of the dialog the run builds, from one laid out alike.
        LaidOut probe(initial);
        ASSERT_TRUE(probe.ok);
        // The whole script is queued before the run starts, because RunColorPicker returns only
        // when its dialog has ended. The dialog's left and top turn positions inside it into
        // window coordinates.
        c.script(r.rig.host, probe.dialog, probe.dialog.m_left, probe.dialog.m_top);
        const Pixel16 got = RunColorPicker(initial);
        ExpectColour(got, c.want(probe.dialog), c.what);
        // An empty queue shows that the run lasted until the last scripted event and did not end
        // on an earlier one.
        EXPECT_EQ(r.rig.host.ScriptedLeft(), 0u) << c.what;
        EXPECT_EQ(OpenModalDialogCount(), 0) << c.what;
    }
}

// Calls OnMessage directly, without a modal run, to show which panel messages are accepted, then
// draws once to check the pixels and marker positions that follow from the choice.
TEST(ColorPicker, PresetShowsInThePreviewAndPutsTheMarkerOnTheRim)
{
    PickerRig r;
    LaidOut p(Pixel16{0, 0, 0, 65535});
    ASSERT_TRUE(p.ok);
    CColorPickerDlg& d = p.dialog;
    SpriteMessage fromPanel;
    fromPanel.sender = &d.PresetsPanel();
    fromPanel.code = kSmPanelClicked;
    // Presets are numbered 0 to 15, so 16 is the first number past the end. It must leave the
    // colour as it was.
    fromPanel.p1 = 16;  // no such preset
    d.OnMessage(fromPanel);
    ExpectColour(d.Colour(), Pixel16{0, 0, 0, 65535}, "id 16");
    fromPanel.p1 = 2;
    fromPanel.sender = nullptr;  // not from the panel
    d.OnMessage(fromPanel);
    ExpectColour(d.Colour(), Pixel16{0, 0, 0, 65535}, "other sender");
    fromPanel.sender = &d.PresetsPanel();
    d.OnMessage(fromPanel);
    ExpectColour(d.Colour(), Pixel16{0, 0, 65535, 65535}, "preset 2");

    d.Show(1);
    // The surface has to exist before Draw fills it and before the pixels below are read. That is
    // why these steps use ASSERT.
    ASSERT_EQ(d.EnsureSurface(), 1);
    d.MarkDirty();
    ASSERT_EQ(d.Draw(1), 1);
    // Red has hue 0 and full saturation, so its marker lies to the right of the centre, at the
    // same height and one pixel inside the rim.
    EXPECT_EQ(d.WheelMarker().x, d.WheelCentreX() + d.WheelRadius() - 1);
    EXPECT_EQ(d.WheelMarker().y, d.WheelCentreY());
    const SpriteRect& box = d.PreviewBox();
    const Pixel8 shown = d.m_surface.Row((box.top + box.bottom) / 2)[(box.left + box.right) / 2];
    const Pixel8 red = ConvertPixelToBGRA8(Pixel16{0, 0, 65535, 65535});
    EXPECT_EQ(shown.r, red.r);
    EXPECT_EQ(shown.g, red.g);
    EXPECT_EQ(shown.b, red.b);
    EXPECT_EQ(shown.a, 255);
    // Red's lightness is the middle: the bar marker sits half-way down.
    const int32_t mid = (d.Bar().top + d.Bar().bottom) / 2;
    EXPECT_NEAR(d.BarMarkerY(), mid, 1);
    // Wheel pixels: opaque inside, nothing mixed in beyond the rim.
    const Pixel8 inner = d.m_surface.Row(d.WheelCentreY())[d.WheelCentreX() + d.WheelRadius() / 2];
    EXPECT_EQ(inner.a, 255);
    EXPECT_EQ(d.WheelColourAt(d.WheelCentreX() + d.WheelRadius() + 1, d.WheelCentreY()).a, 0);
}

TEST(ColorPicker, AnUnbuiltPickerAnswersCancelled)
{
    // No render window: nothing can be built.
    const Pixel16 initial{1, 2, 3, 4};
    // This check has to come before the rig is declared, since the rig would create the window
    // whose absence is tested. The colour comes back unchanged except for alpha, 4 becoming 0.
    ExpectColour(RunColorPicker(initial), Pixel16{1, 2, 3, 0}, "no window");
    // A layout without the line 1057 is refused by the initialisation.
    PickerRig r;
    CColorPickerDlg d;
    DialogLayout layout;
    std::string error;
    // The text is a valid layout and the dialog is created from it, so the refusal comes from the
    // initialisation. DoModal then returns 0 without waiting for input, which is why nothing is
    // scripted.
    ASSERT_EQ(ParseDialogLayout("dialog 144 180 185 \"colorpicker\"\nButton 1 92 160 40 14 \"OK\"\n", layout, error), 1);
    ASSERT_EQ(d.CreateFromLayout(layout), 1);
    EXPECT_EQ(d.DoModal(), 0);
}

}  // namespace
