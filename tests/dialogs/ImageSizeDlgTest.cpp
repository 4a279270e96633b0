// The image size dialog: keep proportion, the "toolarge" question, the 2x
// method and the width of the dialog by method; OK resizes the document,
// records the replayable 40-byte step with a zero pointer slot, and undo
// gives the original back; a resize that fails leaves the document as it
// was and the dialog open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <cstring>

#include "app/DialogTestRig.h"
#include "dialogs/DialogFixture.h"
#include "core/HistoryStore.h"
#include "dialogs/DialogLaunchers.h"
#include "dialogs/ImageSizeDlg.h"
#include "platform/Utf.h"
#include "support/TempDir.h"
#include "ui/UIResources.h"

namespace {

// The tests type sizes and pick methods in the dialog, press OK and check the fields, the document
// and its history. A replaced message box stores each question and returns a preset answer, so no
// user is needed, and error reports are counted. Typing is imitated by setting a field's text and
// then sending the edit message, which is what makes the other side follow. A resize runs in the
// background, so the tests that start one pump until computing stops before they look at the
// document.
class CTestImageSizeDlg : public CImageSizeDlg {
public:
    CTestImageSizeDlg()
    {
        // The callback captures this, so it is tied to this very object; a copy of the dialog
        // would still record its questions in the first one.
        m_messageBox = [this](std::u16string_view text, int32_t, int32_t) {
            questions.emplace_back(text);
            return answer;
        };
    }
    void ShowAlgorithmError() override { ++errors; }
    std::vector<std::u16string> questions;
    int32_t answer = 7;  // No
    int errors = 0;
};

struct ImageSizeFixture : NoiseDocumentFixture {
    void SetUp() override
    {
        MakeNoiseDocument(40, 30, 7);
        // Entry 0 is the state that undo returns to, so the tests expect one entry when nothing
        // was recorded and two after a resize.
        AddOpeningStep();
    }
    void Open(CImageSizeDlg& dialog)
    {
        ASSERT_EQ(dialog.CreateFromTemplate(kImageSizeLayout), 1);
        ASSERT_EQ(dialog.OnInitDialog(), 1);
    }
    // Sets the text and reports the edit, so the dialog reacts as to a user. Tests that need two
    // unrelated sides call SetText directly for the side that must not be followed.
    void Type(CImageSizeDlg& dialog, int32_t id, const char* text)
    {
        CDialogControl* edit = dialog.GetControl(id);
        edit->SetText(platform::ToUtf16(text));
        SpriteMessage m{};
        m.code = kSmEditChanged;
        m.sender = edit;
        dialog.OnMessage(m);
    }
    static std::string TextOf(CImageSizeDlg& dialog, int32_t id)
    {
        std::u16string text;
        dialog.GetControl(id)->GetText(text);
        return platform::ToUtf8(text);
    }
    void Settle(CImageSizeDlg& dialog)
    {
        rig.rig.host.PumpPending();
        rig.PumpUntil([&] { return !dialog.IsComputing(); });
    }
};

TEST_F(ImageSizeFixture, KeepProportionFollowsTheOtherSideWithin11To32767)
{
    CTestImageSizeDlg dialog;
    Open(dialog);
    dialog.m_aspect = 4000.0 / 3000.0;
    // The cases build on each other. At 4:3 a width of 1000 gives 750, and a height of 300 gives
    // 400. Width 10 is below the range, so the height keeps the 300 typed before; 11 gives 8.25,
    // shown as 8. 32768 is too large and leaves that 8, while 32767 gives 24575.25, shown as
    // 24575.
    const struct {
        int32_t typedId;
        const char* typed;
        const char* other;  // the other field afterwards
    } cases[] = {
        {kImageSizeWidthEdit, "1000", "750"},  {kImageSizeHeightEdit, "300", "400"},
        {kImageSizeWidthEdit, "10", "300"},    {kImageSizeWidthEdit, "11", "8"},
        {kImageSizeWidthEdit, "32768", "8"},   {kImageSizeWidthEdit, "32767", "24575"},
    };
    for (const auto& c : cases) {
        Type(dialog, c.typedId, c.typed);
        const int32_t otherId = c.typedId == kImageSizeWidthEdit ? kImageSizeHeightEdit : kImageSizeWidthEdit;
        EXPECT_EQ(TextOf(dialog, otherId), c.other) << c.typed;
    }
    // Without keep proportion nothing follows.
    SpriteMessage toggle{};
    toggle.code = kSmCheckToggled;
    toggle.p1 = kImageSizeKeepCheck;
    toggle.p2 = 0;
    dialog.OnMessage(toggle);
    // With the link on, 2000 would have put 1500 into the height; the last value of the table
    // staying there shows that the link is off.
    Type(dialog, kImageSizeWidthEdit, "2000");
    EXPECT_EQ(TextOf(dialog, kImageSizeHeightEdit), "24575");
}

TEST_F(ImageSizeFixture, TheMethodSetsTheCaptionTheWidthAndFor2xTheFields)
{
    CTestImageSizeDlg dialog;
    Open(dialog);
    // Full width and separator position are read before a method is changed, because the narrow
    // layout is measured against them.
    const int32_t full = dialog.Width();
    const int32_t separator = dialog.GetControl(kImageSizeSeparator)->m_left;
    EXPECT_EQ(dialog.m_method, kResizeBest);
    // SetMethod takes a position one below the method's constant, whereas the menu command and
    // m_method use the constant itself.
    dialog.SetMethod(kResizeNearest - 1);
    // The narrow dialog ends one pixel before the separator. The detail slider is hidden and the
    // size fields stay visible.
    EXPECT_EQ(dialog.Width(), separator - 1);
    EXPECT_EQ(dialog.GetControl(kImageSizeDetailSlider)->m_visible.load(), 0);
    EXPECT_EQ(dialog.GetControl(kImageSizeWidthEdit)->m_visible.load(), 1);
    dialog.SetMethod(kResizeBest - 1);
    EXPECT_EQ(dialog.Width(), full);
    EXPECT_EQ(dialog.GetControl(kImageSizeDetailSlider)->m_visible.load(), 1);
    SpriteMessage m{};
    m.code = kSmMenuCommand;
    m.p1 = kResize2x;
    dialog.OnMessage(m);
    EXPECT_EQ(dialog.m_method, kResize2x);
    // The 2x method fills the fields from the document: 40 by 30 becomes 80 by 60.
    EXPECT_EQ(TextOf(dialog, kImageSizeWidthEdit), "80");
    EXPECT_EQ(TextOf(dialog, kImageSizeHeightEdit), "60");
    EXPECT_EQ(dialog.Width(), separator - 1);
}

TEST_F(ImageSizeFixture, TwiceAHugeDocumentIsRefusedByTheRangeCheck)
{
    CBVDoc huge;
    huge.m_width = 20000;
    huge.m_height = 10000;
    // The rig must point to the huge document before the dialog opens. It has a size but no
    // pixels, which is enough because OK is refused before a resize starts.
    rig.document = &huge;
    CTestImageSizeDlg dialog;
    Open(dialog);
    dialog.SetMethod(kResize2x - 1);
    EXPECT_EQ(TextOf(dialog, kImageSizeWidthEdit), "40000");
    // The key presses are queued before OnOK, since the complaint is answered inside that call.
    rig.rig.host.ScriptKey(platform::VK_RETURN, true);  // closes the range complaint
    rig.rig.host.ScriptKey(platform::VK_RETURN, false);
    EXPECT_EQ(dialog.OnOK(), 0);
    EXPECT_FALSE(dialog.IsComputing());
    EXPECT_EQ(dialog.m_result, 0);
}

TEST_F(ImageSizeFixture, MoreThan30MillionPixelsAsksFirstAndNoKeepsTheDialog)
{
    CTestImageSizeDlg dialog;
    Open(dialog);
    Type(dialog, kImageSizeWidthEdit, "6000");
    // Typing 6000 made the height follow to 4500. Setting the text without an edit message
    // replaces it and leaves the width alone: 6000 x 5001 is 30,006,000 pixels, just over the
    // limit.
    dialog.GetControl(kImageSizeHeightEdit)->SetText(u"5001");
    EXPECT_EQ(dialog.OnOK(), 0);
    ASSERT_EQ(dialog.questions.size(), 1u);
    EXPECT_EQ(dialog.questions[0], GetLocalString(u"toolarge"));
    EXPECT_FALSE(dialog.IsComputing());
    EXPECT_EQ(doc.m_width, 40);
    EXPECT_EQ(store.m_entries.size(), 1u);
    const struct {
        int32_t w, h;
        // The limit itself passes: 6000 x 5000 is exactly 30,000,000 and does not ask. The product
        // counts and not the longer side, so 30000000 x 1 passes as well.
        bool asks;
    } cases[] = {{6000, 5000, false}, {6000, 5001, true}, {32768, 32768, true}, {30000000, 1, false}, {1, 1, false}};
    for (const auto& c : cases) EXPECT_EQ(ImageSizeAsksFirst(c.w, c.h), c.asks) << c.w << "x" << c.h;
}

TEST_F(ImageSizeFixture, OkResizesRecordsTheStoredBlockAndUndoRestores)
{
    CTestImageSizeDlg dialog;
    Open(dialog);
    dialog.SetMethod(kResizeBilinear - 1);
    dialog.m_method = kResizeBilinear;
    Type(dialog, kImageSizeWidthEdit, "20");
    EXPECT_EQ(TextOf(dialog, kImageSizeHeightEdit), "15");
    dialog.OnOK();
    Settle(dialog);
    EXPECT_EQ(dialog.m_result, 1);
    EXPECT_EQ(dialog.errors, 0);
    EXPECT_EQ(doc.m_width, 20);
    EXPECT_EQ(doc.m_height, 15);
    EXPECT_EQ(doc.GetCurrentLayerImage()->width, 20);
    ASSERT_EQ(store.m_entries.size(), 2u);
    const HistoryEntry& e = store.m_entries[1];
    EXPECT_EQ(e.hasStep, 1);
    EXPECT_EQ(e.stepType, kStepImageSize);
    ASSERT_EQ(e.paramLength, 40u);
    const uint8_t* p = e.Params();
    int32_t v[10];
    // The 40 bytes are read as ten 32-bit values; just the low half of the first one is compared
    // with the block's size.
    std::memcpy(v, p, sizeof v);
    EXPECT_EQ(v[0] & 0xFFFF, 40);
    EXPECT_EQ(v[1], 20);
    EXPECT_EQ(v[2], 15);
    EXPECT_EQ(v[3], kResizeBilinear);
    // An address would mean nothing when the step is replayed later, so the slot has to be zero in
    // the stored block.
    EXPECT_EQ(v[4], 0);  // the document pointer's slot
    EXPECT_EQ(v[5], 1);  // clear edge
    EXPECT_EQ(v[6], 75);
    EXPECT_EQ(v[7], 35);
    EXPECT_EQ(v[8], 0);
    EXPECT_EQ(v[9], 0);
    ASSERT_EQ(HistoryGoTo(store, 0, 0), 1);
    EXPECT_EQ(doc.m_width, 40);
    // Undo is held to a tolerance below 300 on the 16-bit scale and not to identical pixels,
    // unlike the failed resize, where the layer must not have been touched.
    EXPECT_LT(MaxDifference(*doc.GetCurrentLayerImage(), original), 300);
    EXPECT_TRUE(HasAdjustmentDialog(kCommandImageSize));
}

TEST_F(ImageSizeFixture, AFailedResizeLeavesTheDocumentAndTheDialogOpen)
{
    CTestImageSizeDlg dialog;
    // 32768 x 32768 is over the question's limit, so with the default answer No the dialog would
    // stop there and the failing resize would never be reached.
    dialog.answer = 6;  // Yes to "toolarge"
    Open(dialog);
    dialog.GetControl(kImageSizeWidthEdit)->SetText(u"32768");
    // The product is 2^30 pixels, which at four 16-bit channels each is 8 GiB for one image.
    dialog.GetControl(kImageSizeHeightEdit)->SetText(u"32768");  // beyond what may be allocated
    dialog.OnOK();
    Settle(dialog);
    EXPECT_EQ(dialog.errors, 1);
    EXPECT_EQ(dialog.m_result, 0);
    EXPECT_EQ(dialog.GetControl(1)->m_enabled, 1);
    EXPECT_EQ(doc.m_width, 40);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), original));
    EXPECT_EQ(store.m_entries.size(), 1u);
}

}  // namespace
