// The canvas size dialog: the anchor table against ImageMagick's gravity and
// extent, the added area's colour (a cancelled picker keeps it), the digit
// edits, the whole-document step that undo takes back, and the grid's
// arrows around the anchor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <cstdio>
#include <string>
#include <vector>

#include "app/DialogTestRig.h"
#include "dialogs/DialogFixture.h"
#include "core/DocGeometry.h"
#include "core/HistoryStore.h"
#include "dialogs/CavasSizeDlg.h"
#include "dialogs/DialogLaunchers.h"
#include "platform/Utf.h"
#include "support/TempDir.h"
#include "ui/EditSprite.h"

namespace {

// The loop below passes one number to CanvasAnchorOffset and also uses it as the index here, so
// this order has to match the anchor constants. It does not run row by row: 0 is the centre, 1 the
// top left corner, 4 the left side, 5 the bottom left corner and 8 the bottom side.
constexpr const char* kGravity[9] = {"Center",    "NorthWest", "North", "NorthEast", "West",
                                     "SouthWest", "East",      "SouthEast", "South"};

// Where ImageMagick puts a w x h red picture extended to W x H with a
// gravity: the top-left red pixel of its raw RGB output; false without it.
bool MagickOffset(const char* gravity, int32_t w, int32_t h, int32_t W, int32_t H, int32_t& x, int32_t& y)
{
    // The raw RGB output has no header, so pixel i starts at byte i * 3. Error text is thrown away
    // and cannot mix with the pixels.
    const std::string command = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                " xc:red -background black -gravity " + gravity + " -extent " + std::to_string(W) +
                                "x" + std::to_string(H) + " -depth 8 rgb:- 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    // The buffer holds exactly one picture, for 103 x 102 that is 31518 bytes. popen succeeds even
    // when the shell finds no such command, so the short read is what reveals a missing convert.
    std::vector<unsigned char> rgb(static_cast<size_t>(W) * H * 3);
    const size_t got = fread(rgb.data(), 1, rgb.size(), pipe);
    // Closed before the count is looked at, so both outcomes release the pipe.
    pclose(pipe);
    if (got != rgb.size()) return false;
    // Scanning row by row makes the first red pixel the top left corner of the old picture. In a
    // 103 wide result a hit at i = 104 gives x = 1 and y = 1. The two limits reject black by its
    // red value and white by its green value.
    for (int32_t i = 0; i < W * H; ++i) {
        if (rgb[i * 3] > 200 && rgb[i * 3 + 1] < 50) {
            x = i % W;
            y = i / W;
            return true;
        }
    }
    return false;
}

// ImageMagick halves the two sizes separately for a centred side (W / 2 -
// w / 2); the dialog halves the growth ((W - w) >> 1). They agree whenever
// the old size is even or the new one odd; otherwise ImageMagick's picture
// lies one pixel further right or down.
int32_t MagickCentre(int32_t newSize, int32_t oldSize)
{
    // Each division drops its own half: for 101 to 102 this is 51 - 50 = 1, while (102 - 101) >> 1
    // is 0.
    return newSize / 2 - oldSize / 2;
}

TEST(CanvasAnchor, OffsetsMatchImageMagickGravity)
{
    // The rows cover odd growth from an even size, an odd size growing to an even one (where the
    // two halvings differ), no growth at all, and different growth on each axis. In the last row 7
    // to 20 gives 7 by ImageMagick and 6 by the dialog, while 5 to 9 gives 2 by both.
    const struct {
        int32_t w, h, W, H;
    } sizes[] = {{100, 100, 103, 102}, {101, 101, 102, 102}, {100, 100, 100, 100}, {7, 5, 20, 9}};
    for (const auto& s : sizes) {
        for (int32_t anchor = 0; anchor < 9; ++anchor) {
            // No row shrinks the picture, so a real offset is at least 0 and -1 shows an output
            // that was not written.
            int32_t x = -1, y = -1, mx = -1, my = -1;
            CanvasAnchorOffset(anchor, s.W, s.H, s.w, s.h, x, y);
            ASSERT_TRUE(MagickOffset(kGravity[anchor], s.w, s.h, s.W, s.H, mx, my)) << "convert failed";
            const bool centredX = anchor == kAnchorCentre || anchor == kAnchorTopCentre || anchor == kAnchorBottomCentre;
            const bool centredY = anchor == kAnchorCentre || anchor == kAnchorMiddleLeft || anchor == kAnchorMiddleRight;
            // For a centred side the difference between the two halvings is added before
            // comparing, 1 for 101 to 102. A side held at an edge gets 0 and must match
            // ImageMagick exactly.
            EXPECT_EQ(x + (centredX ? MagickCentre(s.W, s.w) - ((s.W - s.w) >> 1) : 0), mx)
                << "anchor " << anchor << " " << s.w << "->" << s.W;
            EXPECT_EQ(y + (centredY ? MagickCentre(s.H, s.h) - ((s.H - s.h) >> 1) : 0), my)
                << "anchor " << anchor << " " << s.h << "->" << s.H;
            // Checks the dialog's halving on its own, so that a mistake in the correction above
            // cannot hide one in the offset.
            if (centredX) {
                EXPECT_EQ(x, (s.W - s.w) >> 1);
            }
            if (centredY) {
                EXPECT_EQ(y, (s.H - s.h) >> 1);
            }
        }
    }
    int32_t x = -1, y = -1;
    // The odd pixel of growth goes to the right: 1 >> 1 = 0. In the next call growth of 3 and 2
    // both give 1.
    CanvasAnchorOffset(kAnchorCentre, 102, 102, 101, 101, x, y);
    EXPECT_EQ(x, 0);
    CanvasAnchorOffset(kAnchorCentre, 103, 102, 100, 100, x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
}

// Starts each test with a 20 x 10 noise document and one history entry. Entry 0 is therefore the
// state to go back to, and a step made by the dialog becomes entry 1.
struct CanvasFixture : NoiseDocumentFixture {
    void SetUp() override
    {
        MakeNoiseDocument(20, 10, 3, true);
        AddOpeningStep();
    }
    void Open(CCavasSizeDlg& dialog)
    {
        ASSERT_EQ(dialog.CreateFromTemplate(kCavasSizeLayout), 1);
        // The document and the message box have to be in place before OnInitDialog. The box is
        // replaced by a counter that answers 1, so no real box waits for a user.
        dialog.m_document = &doc;
        dialog.m_messageBox = [this](std::u16string_view, int32_t, int32_t) { return ++boxes, 1; };
        ASSERT_EQ(dialog.OnInitDialog(), 1);
    }
    void Click(CCavasSizeDlg& dialog, CPanelSprite& panel, int32_t id)
    {
        // Sends the message a panel sends when an item is clicked. The sender tells the colour
        // panel from the anchor panel, and for the anchor panel the item id is the anchor itself.
        SpriteMessage m{};
        m.code = kSmPanelClicked;
        m.sender = &panel;
        m.p1 = id;
        dialog.OnMessage(m);
    }

    int boxes = 0;
};

TEST_F(CanvasFixture, OkGrowsTheCanvasAroundTheAnchorInTheFillColourAndUndoRestores)
{
    CCavasSizeDlg dialog;
    int picks = 0;
    // Stands in for the colour picker, with alpha telling a choice from a cancel. Pixel16 lists
    // blue, green, red, alpha, so the second value is opaque red.
    dialog.m_pickColour = [&picks](const Pixel16& current) {
        // The first pick is cancelled (alpha 0), the second gives red.
        return ++picks == 1 ? Pixel16{current.b, current.g, current.r, 0} : Pixel16{0, 0, 65535, 65535};
    };
    Open(dialog);
    Click(dialog, dialog.m_colourPanel, kCavasColourButton);
    EXPECT_EQ(dialog.m_fill.a, 65535);  // still opaque black
    EXPECT_EQ(dialog.m_fill.r, 0);
    Click(dialog, dialog.m_colourPanel, kCavasColourButton);
    EXPECT_EQ(dialog.m_fill.r, 65535);
    // With the bottom right corner held, all the growth goes to the left and the top: 25 - 20 = 5
    // columns and 13 - 10 = 3 rows.
    Click(dialog, dialog.m_anchorPanel, kAnchorBottomRight);
    dialog.GetControl(kCavasWidthEdit)->SetText(u"25");
    dialog.GetControl(kCavasHeightEdit)->SetText(u"13");
    ASSERT_EQ(dialog.OnOK(), 1);
    EXPECT_EQ(dialog.m_result, 1);
    ASSERT_EQ(doc.m_width, 25);
    ASSERT_EQ(doc.m_height, 13);
    const ImageBGRA16& layer = *doc.GetCurrentLayerImage();
    ASSERT_EQ(layer.width, 25);
    // The old picture now starts at column 5, row 3, so this corner pixel belongs to the added
    // area and must have the picked colour.
    const Pixel16 added = layer.Row(0)[0];
    EXPECT_EQ(added.r, 65535);
    EXPECT_EQ(added.g, 0);
    EXPECT_EQ(added.a, 65535);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            // Exact equality shows that the old pixels are moved and not resampled.
            const Pixel16 a = layer.Row(y + 3)[x + 5], b = original.Row(y)[x];
            ASSERT_TRUE(a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a) << x << "," << y;
        }
    }
    ASSERT_EQ(store.m_entries.size(), 2u);
    // The resize is kept in the history without a replayable step.
    EXPECT_EQ(store.m_entries[1].hasStep, 0);
    EXPECT_EQ(std::u16string(store.m_entries[1].name), std::u16string(GetLocalString(u"hisCavasSize")));
    // Going to entry 0 undoes the resize. The pixels are then compared with a tolerance, unlike
    // the exact check above.
    ASSERT_EQ(HistoryGoTo(store, 0, 0), 1);
    EXPECT_EQ(doc.m_width, 20);
    EXPECT_LT(MaxDifference(*doc.GetCurrentLayerImage(), original), 300);
    EXPECT_TRUE(HasAdjustmentDialog(kCommandCanvasSize));
}

TEST_F(CanvasFixture, TheSameSizeStillRecordsAStep)
{
    CCavasSizeDlg dialog;
    Open(dialog);
    // The edits are left as OnInitDialog filled them, so OK runs with 20 x 10 and still adds an
    // entry.
    ASSERT_EQ(dialog.OnOK(), 1);
    EXPECT_EQ(store.m_entries.size(), 2u);
    EXPECT_TRUE(SamePixels(*doc.GetCurrentLayerImage(), original));
}

TEST_F(CanvasFixture, ASmallerSizeIsRefusedByTheRangeCheck)
{
    CCavasSizeDlg dialog;
    Open(dialog);
    dialog.GetControl(kCavasWidthEdit)->SetText(u"19");
    // The keys are queued before OnOK because the complaint is modal: OnOK would not return until
    // something closes it.
    rig.rig.host.ScriptKey(platform::VK_RETURN, true);  // closes the range complaint
    rig.rig.host.ScriptKey(platform::VK_RETURN, false);
    EXPECT_EQ(dialog.OnOK(), 0);
    // A result of 0 means the dialog has not been closed, so the user can correct the number.
    EXPECT_EQ(dialog.m_result, 0);
    EXPECT_EQ(doc.m_width, 20);
    EXPECT_EQ(store.m_entries.size(), 1u);
}

TEST_F(CanvasFixture, TheEditsTakeSevenDigitsOnly)
{
    CCavasSizeDlg dialog;
    Open(dialog);
    auto* edit = dynamic_cast<CEditSprite*>(dialog.GetControl(kCavasWidthEdit));
    ASSERT_NE(edit, nullptr);
    // Emptied first so that the digits of the current width do not count towards the limit.
    edit->SetTextValue(u"");
    // The letters are dropped, which leaves 12345678, and the eighth digit is then refused.
    for (char16_t c : std::u16string(u"1a2b345678")) edit->OnChar(c, 1, 0);
    EXPECT_EQ(edit->TextValue(), u"1234567");
}

TEST_F(CanvasFixture, TheAnchorsNeighboursPointAwayFromIt)
{
    CCavasSizeDlg dialog;
    Open(dialog);
    // Compares the pixels and not the image's address, and gives false for an item that does not
    // exist.
    auto sameAs = [&](int32_t id, const ImageBGRA8& image) {
        const PanelItem* item = dialog.m_anchorPanel.GetItem(id);
        return item != nullptr && item->icon.width == image.width &&
               std::memcmp(item->icon.data, image.data, static_cast<size_t>(image.byteSize)) == 0;
    };
    // Centre: left, up, right and down arrows around it, marks on the corners.
    EXPECT_TRUE(sameAs(kAnchorMiddleLeft, dialog.m_arrows[0]));
    EXPECT_TRUE(sameAs(kAnchorTopCentre, dialog.m_arrows[1]));
    EXPECT_TRUE(sameAs(kAnchorMiddleRight, dialog.m_arrows[2]));
    EXPECT_TRUE(sameAs(kAnchorBottomCentre, dialog.m_arrows[3]));
    EXPECT_TRUE(sameAs(kAnchorTopLeft, dialog.m_cellMark));
    EXPECT_EQ(dialog.m_anchorPanel.GetItem(kAnchorCentre)->checked, 1);
    Click(dialog, dialog.m_anchorPanel, kAnchorTopRight);
    EXPECT_EQ(dialog.m_anchor, kAnchorTopRight);
    EXPECT_EQ(dialog.m_anchorPanel.GetItem(kAnchorCentre)->checked, 0);
    // With the top right corner as anchor, the cell to its left gets the left arrow and the cell
    // below it the down arrow. The centre now touches the anchor only diagonally, so it gets the
    // plain mark.
    EXPECT_TRUE(sameAs(kAnchorTopCentre, dialog.m_arrows[0]));
    EXPECT_TRUE(sameAs(kAnchorMiddleRight, dialog.m_arrows[3]));
    EXPECT_TRUE(sameAs(kAnchorCentre, dialog.m_cellMark));
}

}  // namespace
