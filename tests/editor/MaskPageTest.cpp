// Selection commands and named masks: what each command leaves as the
// selection, the "Lastarea" mask they keep, the radius limits, and storing,
// loading and deleting masks in the mask panel.
#include "EditorTestKit.h"

#include <cstring>

#include "algorithms/ChannelOP.h"
#include "editor/EditPage.h"
#include "editor/MaskPage.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kAll = 16001, kInvert = 16002, kNone = 16003;

// An edit page in a test window over an 80 x 60 document. Prompts and message boxes are answered
// from fields of the rig, so a test sets answer, answerOk or boxAnswer before it runs a command.
// The hooks capture this, so a rig must stay where it was built.
struct MaskRig {
    MaskRig() : page(u"photo.jpg", 0)
    {
        EditorTempRoot();
        SetTreeAnimationEnabled(false);
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 1200, 900);
        AddLayer(page.m_doc, 80, 60, 1);
        // ASSERT macros cannot be used in a constructor, so the result is kept and each test that
        // builds a rig asserts it first.
        created = page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
        page.askString = [this](std::u16string_view, std::u16string_view, std::u16string& text, int32_t, int32_t,
                                int32_t) {
            // The text is handed over even when the prompt reports a cancel, so a command that
            // ignored the return value would be caught.
            text = answer;
            return answerOk ? 1 : 0;
        };
        Masks().askString = page.askString;
        lastArea = LastAreaName();
        Masks().messageBox = [this](std::u16string_view text, int32_t, int32_t) {
            told.emplace_back(text);
            return boxAnswer;
        };
    }
    ~MaskRig()
    {
        // The page goes first, while the window and parent it was created in still exist.
        page.Release(0);
        SetTreeAnimationEnabled(true);
        SetProgramFolder(u"");
    }
    CSMaskPage& Masks() { return page.m_maskPanel; }
    CBVDoc& Doc() { return page.m_doc; }
    // A rectangle selected at full strength.
    void Select(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        // The right and bottom edges are exclusive: (10, 5, 30, 25) selects 20 x 20 pixels. A
        // failed ASSERT here leaves this helper but not the calling test.
        ASSERT_EQ(CreateGray8(Doc().m_selection, Doc().m_width, Doc().m_height), 1);
        for (int32_t y = 0; y < Doc().m_height; ++y) {
            for (int32_t x = 0; x < Doc().m_width; ++x) {
                // Each pixel is written, so nothing of an earlier selection shows through. An
                // empty rectangle gives a plane of zeros, which is not the same as a document
                // without a selection.
                Doc().m_selection.Row(y)[x] = (x >= left && x < right && y >= top && y < bottom) ? 255 : 0;
            }
        }
    }
    std::vector<uint8_t> Selection()
    {
        std::vector<uint8_t> out;
        const Gray8& s = Doc().m_selection;
        for (int32_t y = 0; s.HasPixels() && y < s.height; ++y) out.insert(out.end(), s.Row(y), s.Row(y) + s.width);
        return out;
    }
    const DocMask* Mask(std::u16string_view name)
    {
        for (const auto& m : Doc().m_masks) {
            // An exact comparison, case included. The pointer stays owned by the document and is
            // dead once that mask is removed.
            if (name == m->name) return m.get();
        }
        return nullptr;
    }
    // The selection a mask gives back.
    std::vector<uint8_t> MaskAsSelection(const DocMask& mask)
    {
        Gray8 plane{};
        EXPECT_EQ(CreateGray8(plane, Doc().m_width, Doc().m_height), 1);
        // A mask may cover only part of the canvas, so it is laid out on a full-size plane to
        // compare byte for byte with Selection().
        CopyChannelToSelection(mask, plane);
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < plane.height; ++y) out.insert(out.end(), plane.Row(y), plane.Row(y) + plane.width);
        FreeGray8(plane);
        return out;
    }

    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    int32_t created = 0;
    std::u16string answer;
    bool answerOk = true;
    int32_t boxAnswer = 6;
    std::vector<std::u16string> told;
    std::u16string lastArea;
};

}  // namespace

TEST(SelectionCommands, AllInvertNoneKeepTheReplacedSelection)
{
    MaskRig r;
    ASSERT_EQ(r.created, 1);
    // Invert without a selection: nothing, not even the modified flag.
    r.Doc().m_modified = 0;
    r.page.SelectAllInvertNone(kInvert);
    EXPECT_EQ(r.Doc().m_modified, 0);
    EXPECT_FALSE(r.Doc().m_selection.HasPixels());

    // Select all without a selection stores no mask.
    r.page.SelectAllInvertNone(kAll);
    EXPECT_EQ(r.Doc().m_modified, 1);
    EXPECT_TRUE(r.Doc().m_masks.empty());
    EXPECT_EQ(r.Selection(), std::vector<uint8_t>(80 * 60, 255));

    r.Select(10, 5, 30, 25);
    const std::vector<uint8_t> first = r.Selection();
    // The first call stores the rectangle and inverts; the second stores that inverted state over
    // it and inverts back. A selected byte goes 255, 0, 255.
    r.page.SelectAllInvertNone(kInvert);
    r.page.SelectAllInvertNone(kInvert);
    EXPECT_EQ(r.Selection(), first);
    // Two stores under one name: one mask, holding the inverted selection.
    ASSERT_EQ(r.Doc().m_masks.size(), 1u);
    ASSERT_NE(r.Mask(r.lastArea), nullptr);
    std::vector<uint8_t> inverted = first;
    for (uint8_t& b : inverted) b = static_cast<uint8_t>(255 - b);
    EXPECT_EQ(r.MaskAsSelection(*r.Mask(r.lastArea)), inverted);

    // Dropping the selection stores it too: the mask held the inverted state until now and holds
    // the rectangle afterwards.
    r.page.SelectAllInvertNone(kNone);
    EXPECT_FALSE(r.Doc().m_selection.HasPixels());
    EXPECT_EQ(r.MaskAsSelection(*r.Mask(r.lastArea)), first);
}

TEST(SelectionCommands, RadiusCommandsClampAndKeepTheLastArea)
{
    // The field what is more than a label: its first word picks the reference operation below,
    // with anything other than expand, shrink and edge taken as feather. The refused inputs leave
    // the loop before that.
    struct Case {
        const char* what;
        int32_t (CSEditPage::*run)();
        std::u16string answer;
        int32_t expectRadius;  // 0: nothing changes
    };
    // The upper limits tried are 32 for expand and 256 for feather. Letters, an empty text and 0
    // all count as no radius.
    const Case cases[] = {
        {"expand 100", &CSEditPage::ExpandSelection, u"100", 32},
        {"expand 3", &CSEditPage::ExpandSelection, u"3", 3},
        {"shrink 2", &CSEditPage::ShrinkSelection, u"2", 2},
        {"edge 4", &CSEditPage::SelectionEdgeBand, u"4", 4},
        {"feather 1000", &CSEditPage::FeatherSelection, u"1000", 256},
        {"letters", &CSEditPage::ExpandSelection, u"ab", 0},
        {"zero", &CSEditPage::FeatherSelection, u"0", 0},
        {"empty", &CSEditPage::ShrinkSelection, u"", 0},
    };
    for (const Case& c : cases) {
        MaskRig r;
        ASSERT_EQ(r.created, 1);
        r.Select(20, 15, 50, 40);
        const std::vector<uint8_t> before = r.Selection();
        r.answer = c.answer;
        EXPECT_EQ((r.page.*c.run)(), c.expectRadius > 0 ? 1 : 0) << c.what;
        if (c.expectRadius == 0) {
            EXPECT_EQ(r.Selection(), before) << c.what;
            EXPECT_TRUE(r.Doc().m_masks.empty()) << c.what;
            continue;
        }
        // The same operation run directly with the clamped radius on the kept selection.
        ScopedImage<Gray8> expected;
        Gray8 plane{};
        ASSERT_EQ(CreateGray8(plane, 80, 60), 1);
        ASSERT_NE(r.Mask(r.lastArea), nullptr) << c.what;
        CopyChannelToSelection(*r.Mask(r.lastArea), plane);
        CChannelOP op;
        const std::string what = c.what;
        int ok = 0;
        if (what.starts_with("expand")) {
            ok = op.Dilate(plane, *expected, c.expectRadius);
        } else if (what.starts_with("shrink")) {
            ok = op.Erode(plane, *expected, c.expectRadius, true);
        } else if (what.starts_with("edge")) {
            ok = op.EdgeBand(c.expectRadius, plane, *expected);
        } else {
            // Feathering blurs with half the radius: 1000 is limited to 256 and arrives here as
            // 128.0.
            ok = op.BlurMask(*expected, c.expectRadius * 0.5, plane);
        }
        ASSERT_EQ(ok, 1) << c.what;
        std::vector<uint8_t> want;
        for (int32_t y = 0; y < expected->height; ++y) want.insert(want.end(), expected->Row(y), expected->Row(y) + expected->width);
        EXPECT_EQ(r.Selection(), want) << c.what;
        EXPECT_EQ(r.MaskAsSelection(*r.Mask(r.lastArea)), before) << c.what;
        FreeGray8(plane);
    }
}

TEST(SelectionCommands, ShrinkingANarrowSelectionLeavesNone)
{
    MaskRig r;
    ASSERT_EQ(r.created, 1);
    r.Select(10, 10, 16, 40);  // 6 wide
    r.answer = u"4";
    // Taking 4 from both sides needs more than 8 columns and the selection has 6, so nothing
    // survives. The plane is then dropped altogether, not left full of zeros, and the replaced
    // selection is still kept as a mask.
    r.page.ShrinkSelection();
    EXPECT_FALSE(r.Doc().m_selection.HasPixels());
    ASSERT_NE(r.Mask(r.lastArea), nullptr);
    // Cancel and no selection change nothing.
    r.answerOk = false;
    r.Select(10, 10, 40, 40);
    EXPECT_EQ(r.page.ExpandSelection(), 0);
    FreeGray8(r.Doc().m_selection);
    r.answerOk = true;
    EXPECT_EQ(r.page.ExpandSelection(), 0);
}

TEST(MaskPanel, NamesOfferedAndCut)
{
    MaskRig r;
    ASSERT_EQ(r.created, 1);
    EXPECT_EQ(NextMaskName(r.Doc()), u"01");
    r.Select(0, 0, 10, 10);
    r.Masks().StoreSelection(u"03");
    r.Masks().StoreSelection(u"sky");
    // One more than the highest number in use: neither the count plus one (03) nor the first gap
    // (01), and the name without a number is passed over.
    EXPECT_EQ(NextMaskName(r.Doc()), u"04");
    r.Masks().StoreSelection(u"abcdefghijklmnopqrstuvwxyz0123456789");
    // 36 characters become 31: the first 29 and two dots.
    EXPECT_EQ(std::u16string(r.Doc().m_masks.back()->name), u"abcdefghijklmnopqrstuvwxyz012..");
    EXPECT_EQ(r.Masks().List().RowCount(), 3);

    // The store button asks for the name and, for a taken one, whether to replace.
    r.answer = u"SKY";
    r.boxAnswer = 7;
    // SKY is taken because sky exists, so names are compared without case. The box answer 7
    // declines and the store reports 0.
    EXPECT_EQ(r.Masks().NewMaskFromSelection(), 0);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.told[0], LocalText(u"Areaexist"));
    r.answer = u"05";
    EXPECT_EQ(r.Masks().NewMaskFromSelection(), 1);
    EXPECT_EQ(r.Doc().m_masks.size(), 4u);
}

TEST(MaskPanel, StoringAnEmptySelectionRemovesTheSameNamedMask)
{
    MaskRig r;
    ASSERT_EQ(r.created, 1);
    r.Select(5, 5, 20, 20);
    r.Masks().StoreSelection(u"keep");
    const DocMask* mask = r.Mask(u"keep");
    ASSERT_NE(mask, nullptr);
    // The mask is cut to the selected bounds: 20 - 5 = 15 columns starting at (5, 5).
    EXPECT_EQ(mask->x, 5);
    EXPECT_EQ(mask->y, 5);
    EXPECT_EQ(mask->plane.width, 15);
    r.Select(0, 0, 0, 0);
    // The plane exists but is all zeros. Storing it under a name that differs only in case deletes
    // the mask, so the pointer mask must not be used from here on.
    r.Masks().StoreSelection(u"KEEP");
    EXPECT_TRUE(r.Doc().m_masks.empty());
    EXPECT_EQ(r.Masks().List().RowCount(), 0);
}

TEST(MaskPanel, LoadingKeepsTheSelectionItReplaces)
{
    MaskRig r;
    ASSERT_EQ(r.created, 1);
    r.Select(5, 5, 20, 20);
    const std::vector<uint8_t> a = r.Selection();
    r.Masks().StoreSelection(u"a");
    r.Select(30, 30, 50, 50);
    const std::vector<uint8_t> b = r.Selection();
    ASSERT_EQ(r.Masks().LoadMaskAsSelection(0), 1);
    EXPECT_EQ(r.Selection(), a);
    ASSERT_NE(r.Mask(r.lastArea), nullptr);
    EXPECT_EQ(r.MaskAsSelection(*r.Mask(r.lastArea)), b);
    // Loading the "Lastarea" mask swaps the two.
    ASSERT_EQ(r.Masks().LoadMaskAsSelection(1), 1);
    EXPECT_EQ(r.Selection(), b);
    EXPECT_EQ(r.MaskAsSelection(*r.Mask(r.lastArea)), a);
    EXPECT_EQ(r.Masks().LoadMaskAsSelection(7), 0);
}

TEST(MaskPanel, AMaskOfAnotherCanvasSizeIsRefusedAndDeleted)
{
    MaskRig r;
    ASSERT_EQ(r.created, 1);
    r.Select(5, 5, 20, 20);
    r.Masks().StoreSelection(u"old");
    r.Doc().m_masks[0]->docWidth = 40;  // stored before the canvas changed
    r.Select(30, 30, 50, 50);
    const std::vector<uint8_t> current = r.Selection();
    EXPECT_EQ(r.Masks().LoadMaskAsSelection(0), 0);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.told[0], LocalText(u"failedmaskbycavaschanged"));
    EXPECT_EQ(r.Mask(u"old"), nullptr);
    // A refused load still clears the selection, and what was selected is found under the kept
    // name.
    EXPECT_FALSE(r.Doc().m_selection.HasPixels());
    ASSERT_NE(r.Mask(r.lastArea), nullptr);
    EXPECT_EQ(r.MaskAsSelection(*r.Mask(r.lastArea)), current);
}

TEST(MaskPanel, ThumbnailsShowTheMaskWhereItLies)
{
    DocMask mask;
    ASSERT_EQ(CreateGray8(mask.plane, 10, 10), 1);
    std::memset(mask.plane.Row(0), 200, 10);
    for (int32_t y = 1; y < 10; ++y) std::memset(mask.plane.Row(y), 200, 10);
    // 2000 columns shrink to 40, a factor of 50; 10 rows would come to 0.2 and are held at 1.
    ASSERT_EQ(MakeMaskThumbnail(mask, 2000, 10), 1);
    EXPECT_EQ(mask.thumbnail.width, 40);
    EXPECT_EQ(mask.thumbnail.height, 1);
    // A 100 x 100 document with the mask at (50, 0): the left half is transparent.
    mask.x = 50;
    // At 40 / 100 the mask covers thumbnail columns 20 to 23 and rows 0 to 3, so column 20 is its
    // first opaque one and row 10 lies below it.
    ASSERT_EQ(MakeMaskThumbnail(mask, 100, 100), 1);
    EXPECT_EQ(mask.thumbnail.width, 40);
    EXPECT_EQ(mask.thumbnail.Row(0)[0].a, 0);
    EXPECT_EQ(mask.thumbnail.Row(0)[20].a, 255);
    EXPECT_EQ(mask.thumbnail.Row(0)[20].g, 200);
    EXPECT_EQ(mask.thumbnail.Row(10)[20].a, 0);
}
