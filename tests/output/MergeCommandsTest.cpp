// The album's multi-shot and HDR commands on photo files, with the window's
// services stood in for: a burst of shifted crops of one picture merges with
// its shifts found; identical shots give what opening the photo gives; the
// middle photo is the reference; the selection errors; the HDR dialog's
// layer, sliders and coupled weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include "app/DialogTestRig.h"
#include "core/ColorConvert.h"
#include "core/ImageCodec.h"
#include "output/HDRDialog.h"
#include "output/HdrMergeCommand.h"
#include "output/MergeSelection.h"
#include "output/MultiShotCommand.h"
#include "platform/Utf.h"
#include "support/TempDir.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"
#include "ui/SliderSprite.h"

namespace {

using Image = ScopedImage<ImageBGRA8>;

// Mixes two cell numbers into one repeatable value. The arithmetic is unsigned, so overflow wraps
// in a defined way and the same cell gives the same disk in every crop.
uint32_t Mix(uint32_t a, uint32_t b)
{
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    return h ^ (h >> 13);
}

// Coloured disks of random size and place on a gentle ramp: no period, so a
// shift has one best match; a function of the scene position, so crops of
// it match exactly.
Pixel8 Scene(int32_t x, int32_t y)
{
    // The offset keeps both coordinates positive down to -2048. Integer division rounds toward
    // zero, so without it the cells on either side of 0 would merge into one of double width.
    const int32_t X = x + 2048, Y = y + 2048;
    Pixel8 p{static_cast<uint8_t>(80 + x / 40), static_cast<uint8_t>(100 + y / 40), 120, 255};
    // Looking one cell around is enough: a disk's centre lies inside its own 20-pixel cell and its
    // radius is 3 to 10, so it cannot reach past the neighbouring cell.
    for (int32_t j = -1; j <= 1; ++j) {
        for (int32_t i = -1; i <= 1; ++i) {
            const int32_t cx = X / 20 + i, cy = Y / 20 + j;
            const uint32_t h = Mix(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy));
            const int32_t px = cx * 20 + static_cast<int32_t>(h % 20), py = cy * 20 + static_cast<int32_t>((h >> 5) % 20);
            const int32_t r = 3 + static_cast<int32_t>((h >> 10) % 8);
            // Where disks overlap the last one wins. Cells are visited by row and then by column
            // from any pixel, so two disks stack the same way wherever they are seen from.
            if ((X - px) * (X - px) + (Y - py) * (Y - py) <= r * r) {
                p = Pixel8{static_cast<uint8_t>(h >> 14), static_cast<uint8_t>(h >> 20), static_cast<uint8_t>(h >> 26 << 2),
                           255};
            }
        }
    }
    return p;
}

// Pixel (0, 0) of the file shows the scene at (ox, oy), so two crops with different origins are
// exact shifted copies where they overlap. The sum with brighten is clamped to 255 before the
// cast, so bright areas clip as in an overexposed photo instead of wrapping to dark.
std::u16string WriteCrop(const TempDir& dir, const std::string& name, int32_t w, int32_t h, int32_t ox, int32_t oy,
                         int32_t brighten = 0)
{
    Image image;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a string.
    EXPECT_EQ(CreateImageBGRA8(*image, w, h), 1);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            Pixel8 p = Scene(x + ox, y + oy);
            p.b = static_cast<uint8_t>(std::min(255, p.b + brighten));
            p.g = static_cast<uint8_t>(std::min(255, p.g + brighten));
            p.r = static_cast<uint8_t>(std::min(255, p.r + brighten));
            image->Row(y)[x] = p;
        }
    }
    const std::string path = dir.File(name);
    EXPECT_EQ(SaveImageFile(*image, path, 0), 1);
    return platform::ToUtf16(path);
}

// A flat grey file, for cases where only the size, the count or the mean value matters.
std::u16string WriteSolid(const TempDir& dir, const std::string& name, int32_t w, int32_t h, uint8_t v)
{
    Image image;
    EXPECT_EQ(CreateImageBGRA8(*image, w, h), 1);
    std::fill_n(image->Pixels(), image->pixelCount, Pixel8{v, v, v, 255});
    const std::string path = dir.File(name);
    EXPECT_EQ(SaveImageFile(*image, path, 0), 1);
    return platform::ToUtf16(path);
}

// Stands in for the window: records the messages (answering Yes or No), runs
// the alignment directly or answers with fixed transforms, keeps what opens.
struct FakeUi {
    // The callbacks capture this and are stored in the shared MergeCommandUi, so the object has to
    // stay where it was built for as long as they are installed.
    FakeUi()
    {
        MergeCommandUi& ui = GetMergeCommandUi();
        ui.message = [this](std::u16string_view text, int32_t, int32_t buttons) {
            messages.emplace_back(text);
            // A Yes/No question gets the answer the test chose, 6 for Yes or 7 for No; every other
            // box gets 1.
            return buttons == kMessageBoxYesNo ? answer : 1;
        };
        ui.busy = [](bool, int32_t) {};
        // The caption is recorded in both modes, so tests can tell which shots were aligned and in
        // what order. The transform is recorded only when the alignment really runs.
        ui.align = [this](ShakeMapParams& params, std::u16string_view caption, ShotTransform& transform) {
            captions.emplace_back(caption);
            if (identity) {
                transform = ShotTransform{};
                return 1;
            }
            CShakeMap map;
            map.SetImages(nullptr, nullptr, &params);
            const int ok = map.Run();
            transform = map.m_transform;
            transforms.push_back(transform);
            return ok;
        };
        ui.open = [this](const std::u16string& path, const CBVDoc& document) {
            openedPath = path;
            // Keeps the number of messages shown so far, which lets a test prove that a message
            // came before the document opened.
            messagesBeforeOpen = messages.size();
            // The document is copied because the tests inspect it after the command has returned.
            // ASSERT works here since the lambda returns nothing.
            ASSERT_EQ(opened.CopyFrom(document), 1);
        };
    }
    // Takes the callbacks out again before the object they point to is gone.
    ~FakeUi() { ResetMergeCommandUi(); }

    std::vector<std::u16string> messages;
    std::vector<std::u16string> captions;
    std::vector<ShotTransform> transforms;
    int32_t answer = 6;
    // Set for photos too small for the real alignment: each shot then gets a default transform and
    // counts as aligned.
    bool identity = false;
    std::u16string openedPath;
    size_t messagesBeforeOpen = 0;
    CBVDoc opened;
};

// Expected messages come from the same lookup the commands use, so the tests do not depend on the
// wording in the resources.
std::u16string Text(const char16_t* key) { return MergeText(key); }

// The texts have to be loaded before a test asks for one. A failed ASSERT in SetUp keeps the test
// body from running, and TearDown clears the program folder so that it does not carry over into
// other tests.
struct MergeCommands : ::testing::Test {
    void SetUp() override
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        ASSERT_EQ(LoadUIResources(nullptr), 1);
    }
    void TearDown() override { SetProgramFolder(u""); }
    TempDir dir;
};

}  // namespace

TEST_F(MergeCommands, BurstOfShiftedCropsMergesWithItsShiftsFound)
{
    FakeUi fake;
    // Both sides exceed the 1024 pixels that the real alignment needs. The origins (0, 0), (6, 4)
    // and (12, 9) give the two outer shots different distances from the middle one.
    const std::vector<std::u16string> paths = {WriteCrop(dir, "burst_a.png", 1100, 1040, 0, 0),
                                               WriteCrop(dir, "burst_b.png", 1100, 1040, 6, 4),
                                               WriteCrop(dir, "burst_c.png", 1100, 1040, 12, 9)};
    ASSERT_EQ(MergeMultiShot(paths), 1) << (fake.messages.empty() ? "" : platform::ToUtf8(fake.messages[0]));
    // The middle photo is the reference: the other two were aligned to it,
    // shot a at +6, +4 and shot c at -6, -5 from it.
    ASSERT_EQ(fake.captions.size(), 2u);
    EXPECT_EQ(fake.captions[0], FormatText(Text(u"BuildMap"), {u"burst_a.png"}));
    EXPECT_EQ(fake.captions[1], FormatText(Text(u"BuildMap"), {u"burst_c.png"}));
    ASSERT_EQ(fake.transforms.size(), 2u);
    // c and f lead from a reference pixel to the same spot in the shot. Reference pixel (0, 0)
    // shows scene point (6, 4), which shot a has at (6, 4) and shot c at (-6, -5).
    EXPECT_NEAR(fake.transforms[0].c, 6, 0.05);
    EXPECT_NEAR(fake.transforms[0].f, 4, 0.05);
    EXPECT_NEAR(fake.transforms[1].c, -6, 0.05);
    EXPECT_NEAR(fake.transforms[1].f, -5, 0.05);

    // "Sharpensuggest", then the average opens as title(merge).ext of the
    // first photo; inside the part all three cover it matches the reference.
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0], Text(u"Sharpensuggest"));
    EXPECT_EQ(fake.messagesBeforeOpen, 1u);
    EXPECT_EQ(fake.openedPath, platform::ToUtf16(dir.File("burst_a(merge).png")));
    ASSERT_EQ(fake.opened.LayerCount(), 1);
    const ImageBGRA16& merged = *fake.opened.GetCurrentLayerImage();
    ASSERT_EQ(merged.width, 1100);
    ASSERT_EQ(merged.height, 1040);
    EXPECT_EQ(fake.opened.m_modified, 0);
    int64_t off = 0, far = 0;
    // The 20-pixel margin leaves out the borders that the shifts of up to 6 pixels uncover in one
    // shot or another.
    for (int32_t y = 20; y < 1020; y += 3) {
        for (int32_t x = 20; x < 1080; x += 3) {
            const Pixel8 got = ConvertPixelToBGRA8(merged.Row(y)[x]);
            // The result lies in the reference's frame, hence the origin of burst_b.
            const Pixel8 want = Scene(x + 6, y + 4);
            const int d = std::max({std::abs(got.b - want.b), std::abs(got.g - want.g), std::abs(got.r - want.r)});
            off += d > 1;
            far += d > 3;
        }
    }
    EXPECT_EQ(far, 0);
    // The loops take 334 rows of 354 samples, 118236 in all. Fewer than 200 may be off by 2 or 3
    // levels, and none by more.
    EXPECT_LT(off, 200);
}

TEST_F(MergeCommands, IdenticalShotsGiveWhatOpeningThePhotoGives)
{
    FakeUi fake;
    fake.identity = true;
    const std::u16string photo = WriteCrop(dir, "same.png", 64, 48, 100, 30);
    ASSERT_EQ(MergeMultiShot({photo, photo, photo}), 1);
    // The comparison is with the photo as the program opens it, not with Scene, so the conversion
    // to 16-bit pixels happens on both sides.
    CBVDoc direct;
    ASSERT_GE(direct.OpenImage(photo), 1);
    EXPECT_TRUE(SamePixels(*fake.opened.GetCurrentLayerImage(), *direct.GetCurrentLayerImage()));
}

TEST_F(MergeCommands, FiveShotsAlignToTheThirdAndInvalidTransformsAreLeftOut)
{
    FakeUi fake;
    fake.identity = true;
    std::vector<std::u16string> five;
    // p2 is the reference and is not aligned to itself, so it has no caption in the list below.
    for (int i = 0; i < 5; ++i) five.push_back(WriteSolid(dir, "p" + std::to_string(i) + ".png", 32, 32, 100));
    ASSERT_EQ(MergeMultiShot(five), 1);
    EXPECT_EQ(fake.captions, (std::vector<std::u16string>{FormatText(Text(u"BuildMap"), {u"p0.png"}),
                                                           FormatText(Text(u"BuildMap"), {u"p1.png"}),
                                                           FormatText(Text(u"BuildMap"), {u"p3.png"}),
                                                           FormatText(Text(u"BuildMap"), {u"p4.png"})}));

    // Shots of 60, 200 (transform invalid) and 90: the mean of 60 and 90; a
    // photo of another size is left out too.
    const std::vector<std::u16string> three = {WriteSolid(dir, "s60.png", 16, 16, 60),
                                               WriteSolid(dir, "s200.png", 16, 16, 200),
                                               WriteSolid(dir, "s90.png", 16, 16, 90),
                                               WriteSolid(dir, "big.png", 20, 16, 250)};
    // There is one transform for each path, four in all. The entry for big.png stays valid, so
    // only its size can keep it out of the merge.
    std::vector<ShotTransform> transforms(4);
    transforms[1].valid = 0;
    ASSERT_EQ(MergeAlignedShots(transforms, three, 0), 1);
    // (60 + 90) / 2 = 75; with the 200 counted in, the mean would be about 117.
    EXPECT_EQ(ConvertPixelToBGRA8(fake.opened.GetCurrentLayerImage()->Row(8)[8]).g, 75);

    // Fewer than two merged: "Cannotalign", nothing opens.
    fake.messages.clear();
    // The earlier merge filled these records, so they are cleared before the failing call is
    // checked.
    fake.openedPath.clear();
    // Now only the shot of 60 is left, one short of the two a merge needs.
    transforms[2].valid = 0;
    EXPECT_EQ(MergeAlignedShots(transforms, three, 0), 0);
    EXPECT_EQ(fake.messages, std::vector<std::u16string>{Text(u"Cannotalign")});
    EXPECT_TRUE(fake.openedPath.empty());
}

TEST_F(MergeCommands, SelectionErrorsEndWithOneMessageAndOpenNothing)
{
    const std::u16string a = WriteSolid(dir, "a.png", 40, 30, 80);
    const std::u16string b = WriteSolid(dir, "b.png", 40, 30, 120);
    const std::u16string c = WriteSolid(dir, "c.png", 40, 30, 160);
    const std::u16string d = WriteSolid(dir, "d.png", 40, 30, 200);
    const std::u16string narrow = WriteSolid(dir, "narrow.png", 30, 30, 120);
    // Neither this file nor gone.png is ever written. That the two give different messages shows a
    // raw photo is refused without its contents being read.
    const std::u16string raw = platform::ToUtf16(dir.File("shot.dng"));
    const std::u16string missing = platform::ToUtf16(dir.File("gone.png"));
    using Command = int32_t (*)(const std::vector<std::u16string>&);
    struct Case {
        const char* name;
        Command command;
        std::vector<std::u16string> paths;
        std::u16string message;
        int32_t answer = 6;
    };
    // Built inside the test body because the texts exist only after SetUp has loaded them.
    const Case cases[] = {
        {"raw in the middle (multi-shot)", MergeMultiShot, {a, raw, b}, Text(u"cannotmergeraw")},
        {"raw last (HDR)", MergeHdr, {a, b, raw}, Text(u"cannotmergeraw")},
        {"one photo (multi-shot)", MergeMultiShot, {a}, Text(u"2photoatleast")},
        {"one photo (HDR)", MergeHdr, {a}, Text(u"2or3photo")},
        {"four photos (HDR)", MergeHdr, {a, b, c, d}, Text(u"2or3photo")},
        {"a thumbnail that cannot load", MergeMultiShot, {a, missing}, Text(u"unexpect")},
        // Photos under 1024 pixels cannot be aligned.
        {"small photos (multi-shot)", MergeMultiShot, {a, b}, Text(u"unexpect")},
        {"small photos (HDR)", MergeHdr, {a, c}, Text(u"unexpect")},
        // Another size is asked about; No ends without a further message.
        {"No to photonotsame (HDR)", MergeHdr, {a, narrow}, FormatText(Text(u"photonotsame"), {u"narrow.png"}), 7},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so messages from one case cannot count toward the next.
        FakeUi fake;
        fake.answer = c.answer;
        EXPECT_EQ(c.command(c.paths), 0) << c.name;
        // Comparing the whole list also fails on a second message, not just on a wrong one.
        EXPECT_EQ(fake.messages, std::vector<std::u16string>{c.message}) << c.name;
        EXPECT_TRUE(fake.openedPath.empty()) << c.name;
    }
}

namespace {

struct HdrFixture : ::testing::Test {
    void TearDown() override { ResetMergeCommandUi(); }
    // Gives null when the id belongs to no slider; Value and Move use the result unchecked, so
    // they need a slider's id.
    static CSliderSprite* Slider(CDialogSprite& dialog, int32_t id)
    {
        return dynamic_cast<CSliderSprite*>(dialog.GetControl(id));
    }
    static int32_t Value(CDialogSprite& dialog, int32_t id) { return Slider(dialog, id)->m_value; }
    // Imitates a drag: the slider's own value and the message both carry the new position. It
    // returns only after the computation has settled, so the caller can check weights and pixels
    // at once.
    void Move(CHDRDialog& dialog, int32_t id, int32_t value)
    {
        CSliderSprite* slider = Slider(dialog, id);
        slider->m_value = value;
        SpriteMessage m{};
        m.code = kSmSliderMoved;
        m.p1 = value;
        m.p2 = 1;
        m.sender = slider;
        dialog.OnMessage(m);
        Settle(dialog);
    }
    // Waits for a pending restart as well as for the running computation, because a change made
    // while computing may leave another run to do. Queued messages are handled first, since before
    // that the dialog could look idle.
    void Settle(CAlgorithmDialog& dialog)
    {
        rig.rig.host.PumpPending();
        rig.PumpUntil([&] { return !dialog.IsComputing() && !dialog.m_restartPending; });
    }
    DialogRig rig;
    TempDir dir;
};

}  // namespace

TEST_F(HdrFixture, TwoExposuresTheDarkerIsTheLayerAndTheMidToneIsOff)
{
    // Both crops share one origin and differ only in brightness, so the default transforms given
    // below line them up exactly.
    const std::u16string dark = WriteCrop(dir, "dark.png", 64, 48, 0, 0, 0);
    const std::u16string bright = WriteCrop(dir, "bright.png", 64, 48, 0, 0, 60);
    CHDRDialog dialog;
    ASSERT_EQ(dialog.CreateFromTemplate(kHdrLayout), 1);
    // Added bright first: the dialog sorts them.
    ASSERT_EQ(dialog.AddInputImage(u"bright.png", bright, 150, ShotTransform{}), 1);
    ASSERT_EQ(dialog.AddInputImage(u"dark.png", dark, 90, ShotTransform{}), 1);
    // A file that cannot be loaded adds no input. With its key of 10 it would otherwise have been
    // sorted to the front.
    EXPECT_EQ(dialog.AddInputImage(u"gone.png", platform::ToUtf16(dir.File("gone.png")), 10, ShotTransform{}), 0);
    // Counts in the order of adding, so 1 names dark.png. It has to be set before OnInitDialog,
    // which sorts the inputs.
    dialog.m_reference = 1;
    ASSERT_EQ(dialog.OnInitDialog(), 1);
    Settle(dialog);
    EXPECT_EQ(dialog.GetDocument(), &dialog.m_doc);
    EXPECT_EQ(std::u16string(dialog.m_doc.m_path), dark);
    EXPECT_EQ(dialog.m_doc.m_width, 64);
    EXPECT_EQ(dialog.m_inputs[0]->name, u"dark.png");
    EXPECT_EQ(Value(dialog, kHdrShadowSlider), 30);
    EXPECT_EQ(Value(dialog, kHdrHighlightSlider), 70);
    EXPECT_EQ(Value(dialog, kHdrMidToneSlider), 0);
    EXPECT_EQ(Value(dialog, kHdrEnhanceSlider), 25);
    EXPECT_EQ(Value(dialog, kHdrRadiusSlider), 10);
    EXPECT_EQ(Slider(dialog, kHdrRadiusSlider)->m_maximum, 128);
    EXPECT_EQ(dialog.GetControl(kHdrMidToneSlider)->m_enabled, 0);
    // The start weights in 1/256: highlight 179, shadow 76.
    EXPECT_EQ(dialog.m_params.weight0, 179);
    EXPECT_EQ(dialog.m_params.weight1, 0);
    EXPECT_EQ(dialog.m_params.weight2, 76);
    // The darkest exposure takes the highlight weight. With two inputs the middle place stays null
    // and its weight stays 0.
    EXPECT_EQ(dialog.m_params.shot0, dialog.m_inputs[0]->image.get());
    EXPECT_EQ(dialog.m_params.shot1, nullptr);

    Move(dialog, kHdrShadowSlider, 40);
    // With the mid tone off, the two remaining sliders always share 100, so 40 for the shadows
    // leaves 60.
    EXPECT_EQ(Value(dialog, kHdrHighlightSlider), 60);
    // The merge wrote the layer: it no longer equals the dark exposure.
    EXPECT_FALSE(SamePixels(*dialog.m_doc.GetCurrentLayerImage(), *dialog.m_inputs[0]->image));
    dialog.Release(0);
}

TEST_F(HdrFixture, ThreeExposuresCoupleTheWeightsAndMergeFromTheAlbum)
{
    const std::u16string low = WriteCrop(dir, "low.png", 64, 48, 0, 0, 0);
    const std::u16string mid = WriteCrop(dir, "mid.png", 64, 48, 0, 0, 40);
    const std::u16string high = WriteCrop(dir, "high.png", 64, 48, 0, 0, 80);
    CHDRDialog dialog;
    ASSERT_EQ(dialog.CreateFromTemplate(kHdrLayout), 1);
    // Equal keys: the named reference comes first among them and is the layer.
    ASSERT_EQ(dialog.AddInputImage(u"high.png", high, 200, ShotTransform{}), 1);
    ASSERT_EQ(dialog.AddInputImage(u"low.png", low, 100, ShotTransform{}), 1);
    ASSERT_EQ(dialog.AddInputImage(u"mid.png", mid, 100, ShotTransform{}), 1);
    dialog.m_reference = 2;
    ASSERT_EQ(dialog.OnInitDialog(), 1);
    Settle(dialog);
    EXPECT_EQ(dialog.m_inputs[0]->name, u"mid.png");
    EXPECT_EQ(dialog.m_inputs[1]->name, u"low.png");
    EXPECT_EQ(std::u16string(dialog.m_doc.m_path), low);
    EXPECT_EQ(dialog.GetControl(kHdrMidToneSlider)->m_enabled, 1);

    // Shadow 20 -> 60 from S20 M30 H50: M 15, H 25; weights H 64, M 38, S 153.
    Move(dialog, kHdrShadowSlider, 60);
    // Raising the shadow to 60 leaves 40 for the other two, which keep their ratio of 30 to 50: 40
    // * 30 / 80 = 15 and 40 * 50 / 80 = 25.
    EXPECT_EQ(Value(dialog, kHdrMidToneSlider), 15);
    EXPECT_EQ(Value(dialog, kHdrHighlightSlider), 25);
    EXPECT_EQ(dialog.m_params.weight0, 64);
    EXPECT_EQ(dialog.m_params.weight1, 38);
    EXPECT_EQ(dialog.m_params.weight2, 153);
    // Shadow to 100 and back to 0: all three at 0 merge with equal shares.
    Move(dialog, kHdrShadowSlider, 100);
    // At 100 the other two fell to 0, and with no ratio left between them they stay there when the
    // shadow goes back down.
    Move(dialog, kHdrShadowSlider, 0);
    EXPECT_EQ(Value(dialog, kHdrMidToneSlider) + Value(dialog, kHdrHighlightSlider), 0);
    // Weights of 0 all round would leave nothing to merge, so each exposure gets a third: 256 / 3
    // rounded down is 85.
    EXPECT_EQ(dialog.m_params.weight0, 85);
    EXPECT_EQ(dialog.m_params.weight2, 85);
    dialog.Release(0);
}
