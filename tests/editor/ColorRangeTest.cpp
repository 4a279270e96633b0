// Selection by colour range: the per-pixel rule (hue, saturation and
// lightness weights, the tone trapezoids and how checked boxes combine), the
// mask over an offset layer with the edge pass checked against numpy, the
// preview picture, and the dialog's OK paths (combine modes, the current
// selection as limit, "atleastonesel", "errselcolor") and its check boxes.
#include "EditorTestKit.h"

#include <fstream>
#include <string>
#include <vector>

#include "algorithms/ColorAdjust.h"
#include "core/ColorConvert.h"
#include "editor/ColorRangeMask.h"
#include "editor/EditPage.h"
#include "editor/MaskPage.h"
#include "editor/SelColorDlg.h"
#include "platform/Utf.h"
#include "support/RunPython.h"
#include "support/TempDir.h"
#include "ui/SCheckBox.h"

namespace {

// The channels run blue, green, red, alpha, so the third value is the red one.
constexpr Pixel16 kRed{0, 0, 65535, 65535};
constexpr Pixel16 kGrey{30000, 30000, 30000, 65535};
constexpr Pixel16 kBlack{0, 0, 0, 65535};
constexpr Pixel16 kWhite{65535, 65535, 65535, 65535};

// Takes a pointer to the member to check, and relies on default settings having no box checked.
ColorRangeSettings Only(int32_t ColorRangeSettings::*box)
{
    ColorRangeSettings s;
    s.*box = 1;
    return s;
}

// The rule for one pixel, without any mask or layer. The table needs 65536 entries because it is
// indexed by a 16-bit hue, and it must be built from the band and shift of the same settings that
// are passed on. The mask test below uses this function as its reference.
int32_t Value(const Pixel16& p, const ColorRangeSettings& s)
{
    std::vector<uint8_t> weights(65536);
    BuildHueRangeWeights(weights.data(), s.band[0], s.band[1], s.band[2], s.band[3], s.shift);
    return ColorRangeValue(p, weights.data(), s, GetToneThresholds());
}

// Band and shift belong together: hue 0 lies at the seam of the hue circle, and with the default
// band pure red gets the value 0.
ColorRangeSettings RedPreset()
{
    ColorRangeSettings s = Only(&ColorRangeSettings::hue);
    const ColorRangePreset& red = kColorRangePresets[0];
    std::copy(std::begin(red.band), std::end(red.band), s.band);
    s.shift = red.shift;
    return s;
}

// A grey of luma w (R = G = B = w).
Pixel16 GreyOf(int32_t w)
{
    // Luma is (3R + 6G + B) / 10, so equal channels give exactly w. The argument must lie in
    // 0..65535, or the cast wraps it.
    const auto v = static_cast<uint16_t>(w);
    return {v, v, v, 65535};
}

}  // namespace

TEST(ColorRange, ThresholdsHueAndLightnessFollowTheRule)
{
    const ToneThresholds t = GetToneThresholds();
    // The tone cases of the next test take their ramps from these four limits, so the numbers are
    // pinned here once.
    EXPECT_EQ(t.t64, 3334);
    EXPECT_EQ(t.t100, 8283);
    EXPECT_EQ(t.t160, 22840);
    EXPECT_EQ(t.t192, 34244);

    struct Case {
        const char* name;
        Pixel16 p;
        uint16_t hue;
        int32_t lightness;
    };
    // Lightness is the mean of the largest and smallest channel: 65535 / 2 = 32767. A sixth of the
    // hue circle is 65536 / 6 = 10922, and orange lies a third of that from red: 10922 * 20000 /
    // 60000 = 3640. Green and blue are at 21760 and 43520, slightly off exact thirds. Grey shares
    // hue 0 with red, so hue alone cannot tell them apart.
    const Case cases[] = {
        {"grey", kGrey, 0, 30000},
        {"red", kRed, 0, 32767},
        {"green", {0, 65535, 0, 65535}, 21760, 32767},
        {"blue", {65535, 0, 0, 65535}, 43520, 32767},
        {"yellow: red comes first", {0, 65535, 65535, 65535}, 10922, 32767},
        {"magenta wraps below red", {65535, 0, 65535, 65535}, 65536 - 10922, 32767},
        {"orange, truncated", {0, 20000, 60000, 65535}, 3640, 30000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorRangeHue(c.p), c.hue) << c.name;
        EXPECT_EQ(ColorRangeLightness(c.p), c.lightness) << c.name;
    }
}

TEST(ColorRange, PixelValuesOfHueTonesAndTheirCombinations)
{
    const ToneThresholds t = GetToneThresholds();
    // Checked tones add up: a pixel counts if either tone takes it, and the midtones between the
    // two stay at 0.
    ColorRangeSettings highlightAndShadow = Only(&ColorRangeSettings::highlight);
    highlightAndShadow.shadow = 1;
    ColorRangeSettings redMidtones = RedPreset();
    redMidtones.midtone = 1;
    // This band spans the whole hue circle, so a grey's 0 can only come from its missing
    // saturation.
    ColorRangeSettings everyBand = Only(&ColorRangeSettings::hue);
    everyBand.band[0] = 0, everyBand.band[1] = 0, everyBand.band[2] = 65536, everyBand.band[3] = 65536;
    struct Case {
        const char* name;
        Pixel16 p;
        ColorRangeSettings s;
        int32_t value;
    };
    // Near-white red has lightness (65535 + 60000) / 2 = 62767. Then (65536 - 62767) / 22 = 125,
    // times 256 is 32000, and 32000 * 255 / 65536 = 124. The halfway shadow has luma (3334 + 8283)
    // / 2 = 5808, so it loses 2474 * 255 / 4949 = 127 and keeps 128. The integer divisions must
    // stay in this order to give the same values. Edge has no value of its own for a single pixel,
    // since it depends on the neighbours.
    const Case cases[] = {
        {"grey has no hue value in any band", kGrey, everyBand, 0},
        {"pure red with the red preset", kRed, RedPreset(), 255},
        {"pure red outside the default band", kRed, Only(&ColorRangeSettings::hue), 0},
        {"near-white red loses its hue value", {60000, 60000, 65535, 65535}, RedPreset(),
         (65536 - 62767) / 22 * 256 * 255 / 65536},
        {"shadow: black", kBlack, Only(&ColorRangeSettings::shadow), 255},
        {"shadow: at T64", GreyOf(t.t64 - 1), Only(&ColorRangeSettings::shadow), 255},
        {"shadow: halfway down", GreyOf((t.t64 + t.t100) / 2), Only(&ColorRangeSettings::shadow),
         255 - ((t.t64 + t.t100) / 2 - t.t64) * 255 / (t.t100 - t.t64)},
        {"shadow: luma T100", GreyOf(t.t100), Only(&ColorRangeSettings::shadow), 0},
        {"highlight: white", kWhite, Only(&ColorRangeSettings::highlight), 255},
        {"highlight: below T160", GreyOf(t.t160 - 1), Only(&ColorRangeSettings::highlight), 0},
        {"midtone: between T100 and T160", GreyOf(15000), Only(&ColorRangeSettings::midtone), 255},
        {"highlight and shadow united: black", kBlack, highlightAndShadow, 255},
        {"highlight and shadow united: white", kWhite, highlightAndShadow, 255},
        {"highlight and shadow united: a midtone", GreyOf(15000), highlightAndShadow, 0},
        {"red and midtone: both must hold (red's luma is a highlight)", kRed, redMidtones,
         TrapezoidWeight(3 * 65535 / 10, t.t64, t.t100, t.t160, t.t192) * 255 / 255},
        {"edge alone selects everything before the edge pass", kGrey, Only(&ColorRangeSettings::edge), 255},
    };
    for (const Case& c : cases) EXPECT_EQ(Value(c.p, c.s), c.value) << c.name;
}

TEST(ColorRange, MaskCoversTheOffsetLayerAndTheEdgePassMatchesNumpy)
{
    CBVDoc doc;
    AddLayer(doc, 40, 30, 7);   // the bottom layer fixes 40 x 30
    AddLayer(doc, 25, 20, 11);  // an upper layer hanging over the left edge
    CBVLayer& layer = *doc.m_layers[1];
    // The layer is 25 x 20, so at (-6, 8) it covers document columns 0..18 and rows 8..27. The
    // mask takes the size of the document, not of the layer.
    layer.m_x = -6;
    layer.m_y = 8;
    ASSERT_EQ(doc.SetActiveLayer(1), 1);

    // All three tones: nearly every pixel has a value for the edges to scale.
    ColorRangeSettings tones = Only(&ColorRangeSettings::shadow);
    tones.midtone = tones.highlight = 1;
    ColorRangeSettings edgeTones = tones;
    edgeTones.edge = 1;
    ScopedImage<Gray8> plain;
    ASSERT_EQ(BuildColorRangeMask(doc, tones, *plain), 1);
    ScopedImage<Gray8> edges;
    ASSERT_EQ(BuildColorRangeMask(doc, edgeTones, *edges), 1);
    ASSERT_EQ(plain->width, 40);
    ASSERT_EQ(plain->height, 30);
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            // A document pixel (x, y) reads layer pixel (x + 6, y - 8), for example (0, 8) reads
            // (6, 0). Pixels the active layer does not cover must be 0, although the bottom layer
            // has content there.
            const bool covered = x < 19 && y >= 8 && y < 28;
            if (!covered) EXPECT_EQ(plain->Row(y)[x], 0) << x << "," << y;
            else EXPECT_EQ(plain->Row(y)[x], Value(layer.m_pixels.Row(y - 8)[x + 6], tones)) << x << "," << y;
        }
    }

    TempDir dir;
    // The stream is a temporary, closed at the end of its statement, so the file is complete
    // before Python opens it.
    auto save = [&dir](const std::string& name, const void* data, size_t bytes) {
        const std::string path = dir.Path() + "/" + name;
        std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
        return path;
    };
    // The script splits this line at white space, so the temporary path must not contain any. The
    // images are written as raw bytes and reshaped by width and height alone, which requires rows
    // without padding. The table turns 16-bit luma into the 8-bit values on which the edge pass
    // works.
    const std::string input =
        save("plain", plain->data, static_cast<size_t>(plain->byteSize)) + " " +
        save("edges", edges->data, static_cast<size_t>(edges->byteSize)) + " " +
        save("layer", layer.m_pixels.data, static_cast<size_t>(layer.m_pixels.byteSize)) + " " +
        save("encode", SrgbEncodeTable.data(), SrgbEncodeTable.size());
    bool ok = false;
    // Computes the edge pass a second time, independently. The outermost rows and columns of the
    // covered box become 0, as they lack neighbours. Inside, the sums of the three pixels above
    // and below, and left and right, are subtracted; the larger difference, capped at 255, scales
    // the mask. With differences of -60 and 20, a mask value of 200 becomes 200 * 60 / 255 = 47.
    const std::string out = RunPython(R"(
import sys
import numpy as np
plain, edges, layer, encode = sys.stdin.read().split()
m = np.fromfile(plain, np.uint8).reshape(30, 40).astype(np.int64)
got = np.fromfile(edges, np.uint8).reshape(30, 40)
px = np.fromfile(layer, np.uint16).reshape(20, 25, 4).astype(np.int64)
enc = np.fromfile(encode, np.uint8)
b, g, r = px[..., 0], px[..., 1], px[..., 2]
grey = np.zeros((30, 40), np.int64)
grey[8:28, 0:19] = enc[(3 * r + 6 * g + b) // 10][:, 6:25]
want = m.copy()
top, bottom, left, right = 8, 28, 0, 19
want[top, left:right] = 0
want[bottom - 1, left:right] = 0
want[top:bottom, left] = 0
want[top:bottom, right - 1] = 0
for y in range(top + 1, bottom - 1):
    for x in range(left + 1, right - 1):
        gv = grey[y - 1, x - 1:x + 2].sum() - grey[y + 1, x - 1:x + 2].sum()
        gh = grey[y - 1:y + 2, x - 1].sum() - grey[y - 1:y + 2, x + 1].sum()
        e = min(255, max(abs(gv), abs(gh)))
        want[y, x] = m[y, x] * e // 255
print((want != got).sum(), (want > 0).sum() > 20)
)",
                                      input, ok);
    ASSERT_TRUE(ok);
    // The first number counts differing pixels. The second value demands more than 20 selected
    // ones, so two blank masks cannot pass as equal.
    EXPECT_EQ(out, "0 True\n");

    // A box narrower than 3 pixels is left as it is.
    layer.m_x = -23;
    // At x = -23 only columns 0 and 1 of the document are covered. Both would be border columns,
    // and clearing the border would leave nothing of the mask.
    ScopedImage<Gray8> narrow;
    ASSERT_EQ(BuildColorRangeMask(doc, edgeTones, *narrow), 1);
    int64_t sum = 0;
    ScopedImage<Gray8> narrowPlain;
    ASSERT_EQ(BuildColorRangeMask(doc, tones, *narrowPlain), 1);
    for (int64_t i = 0; i < narrow->byteSize; ++i) sum += narrow->data[i] != narrowPlain->data[i];
    EXPECT_EQ(sum, 0);

    // Without any layer there is nothing to build from, and the call reports 0.
    CBVDoc empty;
    ScopedImage<Gray8> none;
    EXPECT_EQ(BuildColorRangeMask(empty, Only(&ColorRangeSettings::shadow), *none), 0);
}

TEST(ColorRange, PreviewShowsTheMaskAsGreyOrAsTransparencyOverTheCheckerboard)
{
    CBVDoc doc;
    AddLayer(doc, 20, 10, 3);
    FillFlat(doc.m_layers[0]->m_pixels, kRed);
    ScopedImage<Gray8> mask;
    ASSERT_EQ(CreateGray8(*mask, 20, 10), 1);
    // The mask is made by hand, so the preview is tested apart from the colour rule: the left ten
    // columns are selected, the right ten are not.
    for (int32_t x = 0; x < 20; ++x) {
        for (int32_t y = 0; y < 10; ++y) mask->Row(y)[x] = x < 10 ? 255 : 0;
    }
    const Pixel8 red = ConvertPixelToBGRA8(kRed);
    ImageBGRA8 out{};
    ASSERT_EQ(BuildColorRangePreview(doc, *mask, kColorRangePreviewMask, out), 1);
    EXPECT_EQ(out.Row(0)[0].r, 255);
    EXPECT_EQ(out.Row(0)[0].g, 255);
    EXPECT_EQ(out.Row(0)[15].r, 0);
    // The same image is handed in again, so this call has to cope with a picture that already
    // holds pixels; it is freed once, at the end.
    ASSERT_EQ(BuildColorRangePreview(doc, *mask, kColorRangePreviewTransparent, out), 1);
    EXPECT_EQ(out.Row(0)[0].r, red.r);
    EXPECT_EQ(out.Row(0)[0].a, 255);
    // Cells are 8 pixels wide and high: x = 12 falls in column 1, x = 17 in column 2, y = 9 in row
    // 1. An odd sum of column and row is dark, an even one light.
    EXPECT_EQ(out.Row(0)[12].r, 160);  // cell (1, 0): dark
    EXPECT_EQ(out.Row(0)[17].r, 240);  // cell (2, 0): light
    EXPECT_EQ(out.Row(9)[17].g, 160);  // cell (2, 1): dark
    FreeImageBuffer(out);
}

namespace {

// An edit page of a 64 x 32 photo, red on the left half and grey on the
// right, with the dialog built from its layout (not run modally: its
// messages are handed to it directly).
struct DialogRig {
    DialogRig() : page(u"photo.png")
    {
        EditorTempRoot();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 1200, 900);
        // The photo is in the document before the page is created, and its pixels are overwritten
        // to give two flat halves with a known answer for each colour setting.
        AddLayer(page.m_doc, 64, 32, 1);
        ImageBGRA16& px = page.m_doc.m_layers[0]->m_pixels;
        for (int32_t y = 0; y < 32; ++y) {
            for (int32_t x = 0; x < 64; ++x) px.Row(y)[x] = x < 32 ? kRed : kGrey;
        }
        EXPECT_EQ(page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1), 1);
        parent->AddChild(&page);
        dialog = std::make_unique<CSelColorDlg>(&page.View());
        // Collects the messages the dialog would tell the user, so a test can count and compare
        // them. It is in place before the controls are built and initialised.
        dialog->tell = [this](std::u16string_view text) { told.emplace_back(text); };
        EXPECT_EQ(dialog->CreateFromTemplate(kSelColorLayout), 1);
        EXPECT_EQ(dialog->OnInitDialog(), 1);
    }
    ~DialogRig()
    {
        // The dialog goes first because it was built on the page's view.
        dialog->Release(0);
        dialog.reset();
        page.Release(0);
        SetProgramFolder(u"");
    }
    // Clicks the box as a user would, then pumps so that the dialog has reacted before the caller
    // looks. The function returns void because ASSERT_NE needs that; a wrong id ends only this
    // helper, not the calling test.
    void Toggle(int32_t id)
    {
        auto* box = dynamic_cast<CSCheckBox*>(dialog->GetControl(id));
        ASSERT_NE(box, nullptr) << id;
        box->OnLButtonDown(2, 2, 1);
        rig.host.PumpPending();
    }
    // The result of the cast is used unchecked, so the id must name a check box of this dialog.
    bool Checked(int32_t id) { return dynamic_cast<CSCheckBox*>(dialog->GetControl(id))->m_checked != 0; }
    // Imitates a choice from the preset menu. Commands count from 1 while the preset table counts
    // from 0, so command 1 is the red preset.
    void Preset(int32_t command)
    {
        SpriteMessage m;
        m.sender = &dialog->m_presetMenu;
        m.code = kSmMenuCommand;
        m.p1 = command;
        dialog->OnMessage(m);
    }
    // Needs an existing selection; tests that expect none ask HasPixels instead.
    uint8_t Sel(int32_t x, int32_t y) { return page.m_doc.m_selection.Row(y)[x]; }
    // Replaces the document's selection directly, bypassing the page. The range is half open: (0,
    // 8) selects rows 0..7.
    void SelectRows(int32_t from, int32_t to)
    {
        Gray8& s = page.m_doc.m_selection;
        ASSERT_EQ(CreateGray8(s, 64, 32), 1);
        for (int32_t y = 0; y < 32; ++y) std::fill_n(s.Row(y), 64, static_cast<uint8_t>(y >= from && y < to ? 255 : 0));
    }
    // Searches the saved masks by name. No test removes the entry, so a check for its absence has
    // to come before the OK that creates it.
    bool HasLastArea()
    {
        for (const auto& m : page.m_doc.m_masks) {
            if (std::u16string(m->name) == LastAreaName()) return true;
        }
        return false;
    }

    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    std::unique_ptr<CSelColorDlg> dialog;
    std::vector<std::u16string> told;
};

}  // namespace

TEST(ColorRangeDialog, StartsEmptyAndOkWithoutACheckedBoxSaysSo)
{
    DialogRig r;
    EXPECT_TRUE(r.Checked(kSelColorFromAll));
    EXPECT_TRUE(r.Checked(kSelColorReplace));
    EXPECT_TRUE(r.Checked(kSelColorPreviewTransparent));
    for (int32_t id : {kSelColorHue, kSelColorHighlight, kSelColorMidtone, kSelColorShadow, kSelColorEdge}) {
        EXPECT_FALSE(r.Checked(id)) << id;
    }
    // The hue range stays disabled until Hue is checked, yet it already holds its starting value.
    EXPECT_EQ(r.dialog->m_range.m_enabled, 0);
    EXPECT_NE(r.dialog->GetControl(kSelColorPreviewButton)->m_visible, 1);
    EXPECT_EQ(r.dialog->m_range.Value(0), 35000);

    // OnOK returns 0 when it refuses: one message, no result set and no selection made.
    EXPECT_EQ(r.dialog->OnOK(), 0);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.told[0], GetLocalString(u"atleastonesel"));
    EXPECT_EQ(r.dialog->m_result, 0);
    EXPECT_FALSE(r.page.m_doc.m_selection.HasPixels());
}

TEST(ColorRangeDialog, RedPresetSelectsTheRedHalfInEachCombineMode)
{
    DialogRig r;
    r.Preset(1);
    EXPECT_TRUE(r.Checked(kSelColorHue));
    EXPECT_FALSE(r.Checked(kSelColorMidtone));
    EXPECT_EQ(r.dialog->m_range.m_enabled, 1);
    EXPECT_EQ(r.dialog->m_range.m_shift, 20000);
    // A change only marks the preview as due; the picture is built on the next timer tick, which
    // clears the mark.
    EXPECT_EQ(r.dialog->m_previewDue, 1);

    // The preview follows on the timer: the red half opaque, grey shows the board.
    SpriteMessage tick;
    tick.code = kSmTimerTick;
    r.dialog->OnMessage(tick);
    EXPECT_EQ(r.dialog->m_previewDue, 0);
    ASSERT_TRUE(r.dialog->m_previewPicture.HasPixels());
    EXPECT_EQ(r.dialog->m_previewPicture.Row(0)[0].r, ConvertPixelToBGRA8(kRed).r);
    EXPECT_EQ(r.dialog->m_previewPicture.Row(0)[40].r, 160);  // cell (5, 0): dark

    // Replace, over rows 0..7 selected: the selection becomes the red half
    // and the old one is kept as "Lastarea".
    r.SelectRows(0, 8);
    // The pixel (5, 20) is red but lay outside the old selection, and (40, 2) is grey but lay
    // inside it, so together they show that Replace ignores what was selected. The dialog is not
    // closed by this, and the later steps go on with the red preset still set.
    ASSERT_EQ(r.dialog->OnOK(), 1);
    EXPECT_EQ(r.Sel(5, 20), 255);
    EXPECT_EQ(r.Sel(40, 2), 0);
    EXPECT_TRUE(r.HasLastArea());

    // Subtract from rows 0..7: only their grey part stays.
    r.SelectRows(0, 8);
    // The rows are selected anew before each mode because the previous OK overwrote them.
    r.Toggle(kSelColorSubtract);
    EXPECT_EQ(r.dialog->m_combineMode, 2);
    ASSERT_EQ(r.dialog->OnOK(), 1);
    EXPECT_EQ(r.Sel(5, 2), 0);
    EXPECT_EQ(r.Sel(40, 2), 255);
    EXPECT_EQ(r.Sel(5, 20), 0);

    // Add to rows 0..7.
    r.SelectRows(0, 8);
    r.Toggle(kSelColorAdd);
    ASSERT_EQ(r.dialog->OnOK(), 1);
    EXPECT_EQ(r.Sel(40, 2), 255);
    EXPECT_EQ(r.Sel(5, 20), 255);
    EXPECT_EQ(r.Sel(40, 20), 0);

    // Subtract with no selection leaves none.
    FreeGray8(r.page.m_doc.m_selection);
    r.Toggle(kSelColorSubtract);
    ASSERT_EQ(r.dialog->OnOK(), 1);
    // OK still succeeds, but the document is left without a selection image rather than with one
    // full of zeros.
    EXPECT_FALSE(r.page.m_doc.m_selection.HasPixels());
}

TEST(ColorRangeDialog, CurrentSelectionLimitsTheResultAndWithoutOneNothingIsKept)
{
    DialogRig r;
    r.Toggle(kSelColorFromSelection);
    EXPECT_EQ(r.dialog->m_fromAll, 0);
    EXPECT_FALSE(r.Checked(kSelColorFromAll));
    r.Preset(1);
    // No selection: built from the whole layer, no "Lastarea".
    ASSERT_EQ(r.dialog->OnOK(), 1);
    EXPECT_EQ(r.Sel(5, 20), 255);
    EXPECT_FALSE(r.HasLastArea());

    r.SelectRows(10, 20);
    // The mode is still Replace, yet the old selection now acts as a limit: the column x = 5 is
    // red all the way down, but only rows 10..19 survive. This time there was an old selection to
    // keep, so the saved area appears.
    ASSERT_EQ(r.dialog->OnOK(), 1);
    EXPECT_EQ(r.Sel(5, 15), 255);
    EXPECT_EQ(r.Sel(5, 5), 0);
    EXPECT_EQ(r.Sel(5, 25), 0);
    EXPECT_TRUE(r.HasLastArea());
}

TEST(ColorRangeDialog, EdgeUnchecksTheOthersAndNoActiveLayerIsAnError)
{
    DialogRig r;
    r.Toggle(kSelColorHue);
    r.Toggle(kSelColorShadow);
    // The exclusion works in one direction: checking Edge clears the boxes checked before it,
    // while a tone checked later joins it.
    r.Toggle(kSelColorEdge);
    EXPECT_TRUE(r.Checked(kSelColorEdge));
    EXPECT_FALSE(r.Checked(kSelColorHue));
    EXPECT_FALSE(r.Checked(kSelColorShadow));
    r.Toggle(kSelColorMidtone);  // a tone afterwards keeps Edge
    EXPECT_TRUE(r.Checked(kSelColorEdge));
    EXPECT_TRUE(r.Checked(kSelColorMidtone));

    // Edge and Midtone are still checked, so the test for an empty choice passes and the missing
    // layer is what makes OK fail.
    r.page.m_doc.m_activeLayer = -1;
    EXPECT_EQ(r.dialog->OnOK(), 0);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.told[0], GetLocalString(u"errselcolor"));
    EXPECT_FALSE(r.page.m_doc.m_selection.HasPixels());
}
