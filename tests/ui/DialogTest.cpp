// Dialogs: the layout format, the control factory, centring, modal runs ended
// by Esc, Enter, the close button and a quit, title drags, data exchange with
// its range check, the frame's alpha cap; the message box and the text input
// box driven by scripted input.
#include <gtest/gtest.h>

#include "SpriteTestKit.h"
#include "ui/DialogSprite.h"
#include "ui/EditSprite.h"
#include "ui/MessageBox.h"
#include "ui/SCheckBox.h"
#include "ui/SStaticText.h"
#include "ui/SliderSprite.h"

namespace {

// The window and resources for the dialog tests, at a chosen display scale. It has to outlive the
// dialogs, so the tests declare it first.
struct DialogRig {
    explicit DialogRig(double scale = 1.0) : rig(640, 480, scale)
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        rig.Frame();
    }
    ~DialogRig() { SetProgramFolder(u""); }
    // Parses a layout that the test expects to be valid. It returns a value, so ASSERT cannot be
    // used; a mistake in the text is reported together with the parser's message.
    static DialogLayout Layout(const char* text)
    {
        DialogLayout layout;
        std::string error;
        EXPECT_EQ(ParseDialogLayout(text, layout, error), 1) << error;
        return layout;
    }
    WindowRig rig;
};

// Sizes are in dialog units: 200 units across are 300 pixels. Ids 1 and 2 are also the results
// that Enter and Esc give. The order matters too, since some tests address a control by its place
// in this list.
constexpr const char* kFourControls =
    "dialog 300 200 100 \"Four\"\n"
    "Button 1 10 70 50 14 \"OK\"\n"
    "Button 2 70 70 50 14 \"Cancel\"\n"
    "Static 50 10 10 100 12 \"Label\"\n"
    "Edit 51 10 30 100 14 \"start\"\n";

TEST(DialogLayout, ParsesAndRejectsMalformedLines)
{
    DialogLayout layout;
    std::string error;
    // One text covers a comment line, an empty line, a line ending in CR LF and escaped quotes
    // inside a caption. None of them may disturb the numbers or end up in the strings.
    ASSERT_EQ(ParseDialogLayout("# c\n\ndialog 7 100 50 \"Cap \\\"q\\\"\"\r\nEdit 3 1 2 30 14 \"\"\n", layout, error), 1);
    EXPECT_EQ(layout.id, 7);
    EXPECT_EQ(layout.caption, u"Cap \"q\"");
    ASSERT_EQ(layout.items.size(), 1u);
    EXPECT_EQ(layout.items[0].className, u"Edit");
    EXPECT_EQ(layout.items[0].height, 14);
    // The empty text at the end is refused as well, because it holds no dialog line.
    const char* bad[] = {
        "Edit 3 1 2 30 14 \"\"\ndialog 7 100 50 \"x\"\n",   // control first
        "dialog 7 100 50 \"x\n",                            // open quote
        "dialog 7 100 50 \"x\"\nEdit 3 1 2 30 \"\"\n",      // a number short
        "dialog 7 100 99999 \"x\"\n",                       // huge size
        "dialog 7 100 50 \"x\"\ndialog 8 100 50 \"y\"\n",   // two dialogs
        "",
    };
    for (const char* text : bad) EXPECT_EQ(ParseDialogLayout(text, layout, error), 0) << text;
    // Fixed base units: 4 horizontal units are 6 pixels, 8 vertical ones 13.
    EXPECT_EQ(DialogUnitsToPixelsX(200), 300);
    // 80 units are ten groups of 8, and ten times 13 pixels is 130.
    EXPECT_EQ(DialogUnitsToPixelsY(80), 130);
}

// Runs at scales 1 and 2 with the same expected sizes: layout is done in logical pixels, so the
// scale may change the window's logical size but not the dialog's.
TEST(Dialog, FactoryBuildsEveryControlAndCentresInLogicalPixels)
{
    for (double scale : {1.0, 2.0}) {
        DialogRig r(scale);
        CDialogSprite dialog;
        ASSERT_EQ(dialog.CreateFromLayout(DialogRig::Layout(kFourControls)), 1);
        ASSERT_EQ(dialog.Controls().size(), 4u);
        EXPECT_EQ(dialog.m_children.size(), 5u);  // and the close button
        CDialogControl* label = dialog.GetControl(50);
        ASSERT_NE(dynamic_cast<CSStaticText*>(label), nullptr);
        // Two numbers are in play: GetControl looks up the template's id, 50, while the sprite
        // itself carries 1002.
        EXPECT_EQ(label->m_id, 1002);
        auto* edit = dynamic_cast<CEditSprite*>(dialog.GetControl(51));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->TextValue(), u"start");
        // Controls are moved down by 30 pixels to clear the title strip, while the dialog's height
        // grows by 25.
        EXPECT_EQ(dialog.Controls()[0].top, DialogUnitsToPixelsY(70) + 30);
        EXPECT_EQ(dialog.Width(), 300);
        EXPECT_EQ(dialog.Height(), DialogUnitsToPixelsY(100) + 25);
        EXPECT_EQ(dialog.m_left, (r.rig.window->LogicalWidth() - 300) / 2);
        EXPECT_EQ(dialog.m_top, (r.rig.window->LogicalHeight() - dialog.Height()) / 2);
        EXPECT_GT(dialog.m_layer, 159);  // above the backdrop
        EXPECT_LT(dialog.m_layer, 170);  // below the focus frame
        // Creating a dialog does not show it; that is left to Show or to a modal run.
        EXPECT_EQ(dialog.m_visible, 0);
    }
}

// A button's caption chooses its class. With text after it, #C makes a check box and #R a
// CSRatioButton, and the prefix is cut from the text. A bare #C or # has nothing left to show, so
// it stays a plain button with its caption whole.
TEST(Dialog, ButtonPrefixesPickTheControlAndUnknownClassesFail)
{
    DialogRig r;
    CDialogSprite dialog;
    ASSERT_EQ(dialog.CreateFromLayout(DialogRig::Layout("dialog 301 200 100 \"x\"\n"
                                                        "Button 10 5 5 80 12 \"#CShow next time\"\n"
                                                        "Button 11 5 20 80 12 \"#Rone\"\n"
                                                        "Button 12 5 35 80 12 \"#C\"\n"
                                                        "Button 13 5 50 80 12 \"#\"\n"
                                                        "msctls_trackbar32 14 5 65 150 12 \"\"\n")),
              1);
    // The cast gives null both for a missing control and for one of another class, so the single
    // check after it covers both.
    auto* check = dynamic_cast<CSCheckBox*>(dialog.GetControl(10));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(std::u16string(check->m_text.get()), u"Show next time");
    EXPECT_NE(dynamic_cast<CSRatioButton*>(dialog.GetControl(11)), nullptr);
    auto* plain = dynamic_cast<CSButton*>(dialog.GetControl(12));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::u16string(plain->Caption()), u"#C");
    EXPECT_NE(dynamic_cast<CSButton*>(dialog.GetControl(13)), nullptr);
    EXPECT_NE(dynamic_cast<CSliderSprite*>(dialog.GetControl(14)), nullptr);

    CDialogSprite combo;
    // The parser accepts the ComboBox line, as it does not judge class names. It is the factory
    // that refuses it, and then the whole creation returns 0.
    EXPECT_EQ(combo.CreateFromLayout(DialogRig::Layout("dialog 302 200 100 \"x\"\nComboBox 3 5 5 80 12 \"\"\n")), 0);
    // Class names are matched by case: Static is known, static is not.
    EXPECT_EQ(DialogKindFromClass(u"static"), kDialogUnknown);
}

// A modal run returns 1 for OK and 2 for cancel. A quit counts as a cancel. The script is queued
// before DoModal, which does not return until the dialog has ended.
TEST(Dialog, ModalRunsEndByEscEnterCloseButtonAndQuit)
{
    struct Case {
        const char* what;
        std::function<void(platform::CHeadlessWindow&)> script;
        int32_t result;
    };
    const Case cases[] = {
        {"esc", [](platform::CHeadlessWindow& h) { h.ScriptKey(platform::VK_ESCAPE); }, 2},
        {"enter", [](platform::CHeadlessWindow& h) { h.ScriptKey(platform::VK_RETURN); }, 1},
        {"quit", [](platform::CHeadlessWindow& h) { h.PostQuit(); }, 2},
    };
    for (const Case& c : cases) {
        DialogRig r;
        ResetKeyRepeatFilter();
        CDialogSprite dialog;
        ASSERT_EQ(dialog.CreateFromLayout(DialogRig::Layout(kFourControls)), 1);
        c.script(r.rig.host);
        EXPECT_EQ(dialog.DoModal(), c.result) << c.what;
        EXPECT_EQ(OpenModalDialogCount(), 0) << c.what;
        // The run must also take its dialog off the window's popups, or the window would go on
        // referring to a dialog that is about to be destroyed.
        EXPECT_EQ(r.rig.window->TopPopup(), nullptr) << c.what;
        // The quit has to survive the dialog's own loop, so that the loop outside it sees the quit
        // too and can end.
        if (std::string(c.what) == "quit") {
            EXPECT_TRUE(r.rig.host.QuitPending());
        }
    }
    // The close button's click is a cancel.
    DialogRig r;
    CDialogSprite dialog;
    ASSERT_EQ(dialog.CreateFromLayout(DialogRig::Layout(kFourControls)), 1);
    dialog.m_closeButton.Click();
    // This dialog is not in a modal run, so the test itself lets the waiting messages through
    // before it reads the result.
    r.rig.host.PumpPending();
    EXPECT_EQ(dialog.m_result, 2);
}

// When OnInitDialog returns 0, DoModal returns 0 at once without reading input. The count of open
// modal dialogs must be back at 0, as no later step would lower it.
TEST(Dialog, RefusedInitLeavesTheCountAlone)
{
    struct Refusing : CDialogSprite {
        int32_t OnInitDialog() override { return 0; }
    };
    DialogRig r;
    Refusing dialog;
    ASSERT_EQ(dialog.CreateFromLayout(DialogRig::Layout(kFourControls)), 1);
    EXPECT_EQ(dialog.DoModal(), 0);
    EXPECT_EQ(OpenModalDialogCount(), 0);
}

TEST(Dialog, TitleStripDragKeepsTheSize)
{
    DialogRig r;
    CDialogSprite dialog;
    // The four numbers are left, top, right and bottom, so the size is 300 by 155 instead of the
    // one in the layout.
    ASSERT_EQ(dialog.CreateFromLayout(DialogRig::Layout(kFourControls), 100, 100, 400, 255), 1);
    EXPECT_EQ(dialog.m_left, 100);  // an explicit rectangle is kept
    // Positions are relative to the dialog. Row 40 is the first below the title strip and starts
    // no drag; row 39 is the last that does.
    dialog.OnLButtonDown(60, 40, platform::MK_LBUTTON);
    EXPECT_EQ(dialog.m_dragging, 0);
    dialog.OnLButtonDown(60, 39, platform::MK_LBUTTON);
    ASSERT_EQ(dialog.m_dragging, 1);
    // The pointer went 20 right and 10 down from the press point, so the corner moves from 100,
    // 100 to 120, 110. Right and bottom have to move along, or the size would change.
    dialog.OnMouseMove(80, 49, platform::MK_LBUTTON);
    EXPECT_EQ(dialog.m_left, 120);
    EXPECT_EQ(dialog.m_top, 110);
    EXPECT_EQ(dialog.Width(), 300);
    EXPECT_EQ(dialog.Height(), 155);
    dialog.OnLButtonUp(80, 49, 0);
    EXPECT_EQ(dialog.m_dragging, 0);
}

TEST(Dialog, DataExchangeKindsAndRangeCheck)
{
    DialogRig r;
    CDialogSprite dialog;
    ASSERT_EQ(dialog.CreateFromLayout(DialogRig::Layout(kFourControls)), 1);
    int32_t value = 42;
    // The upper limit is passed before the lower one: this allows 0 to 100.
    dialog.AddDataExchange(51, &value, kDdxRange, 100, 0);
    dialog.AddDataExchange(999, &value, kDdxInt);  // no such control: not added
    EXPECT_EQ(dialog.m_exchange.size(), 1u);
    // UpdateData(0) writes the variables into the controls, and UpdateData(1) reads the controls
    // back into the variables.
    ASSERT_EQ(dialog.UpdateData(0), 1);
    auto* edit = dynamic_cast<CEditSprite*>(dialog.GetControl(51));
    EXPECT_EQ(edit->TextValue(), u"42");
    struct Case {
        int32_t kind;
        const char16_t* text;
        int32_t ok;
        int32_t value;
    };
    // Reading stops at the first character that is no digit, so -12x gives -12 and abc gives 0,
    // which is within the range. The unsigned 3000000000 keeps its bits in a signed variable and
    // shows as 3000000000 - 4294967296 = -1294967296.
    const Case cases[] = {
        {kDdxRange, u"100", 1, 100}, {kDdxRange, u"101", 0, 7}, {kDdxRange, u"-1", 0, 7},
        {kDdxRange, u"abc", 1, 0},   {kDdxInt, u"-12x", 1, -12}, {kDdxUnsigned, u"-3", 0, 7},
        {kDdxUnsigned, u"3000000000", 1, -1294967296},
    };
    for (const Case& c : cases) {
        // The entry is changed in place and keeps its limits of 0 and 100. The plain integer kind
        // ignores them, which is why -12 passes there.
        dialog.m_exchange[0].kind = c.kind;
        // A starting value of 7 shows that a refused text leaves the variable untouched.
        value = 7;
        edit->SetTextValue(c.text);
        if (!c.ok) {  // the complaint's box is answered with Enter on its OK
            ResetKeyRepeatFilter();
            // These keys must be queued before UpdateData, because the complaint's box runs
            // modally inside that call and would otherwise find no input.
            r.rig.host.ScriptKey(platform::VK_RETURN);
            r.rig.host.ScriptKey(platform::VK_RETURN, false);
        }
        EXPECT_EQ(dialog.UpdateData(1), c.ok) << platform::ToUtf8(c.text);
        EXPECT_EQ(value, c.value) << platform::ToUtf8(c.text);
    }
    std::u16string text = u"old";
    // The 3 is the edit's place in the layout, counted from 0, and not its id 51.
    dialog.m_exchange[0] = {3, &text, kDdxString, 0, 0};
    edit->SetTextValue(u"\u00e9t\u00e9");
    EXPECT_EQ(dialog.UpdateData(1), 1);
    EXPECT_EQ(text, u"\u00e9t\u00e9");
    // The three numbers are looked for one by one, so the wording round them may change freely.
    const std::u16string message = FormatRangeMessage(0, 100, 101);
    EXPECT_NE(message.find(u"0"), std::u16string::npos);
    EXPECT_NE(message.find(u"100"), std::u16string::npos);
    EXPECT_NE(message.find(u"101"), std::u16string::npos);
}

TEST(Dialog, SmallFramesAreCappedAtAlpha220)
{
    DialogRig r;
    CDialogSprite dialog;
    ASSERT_EQ(dialog.CreateFromLayout(DialogRig::Layout(kFourControls)), 1);
    dialog.Show(1);
    ASSERT_EQ(dialog.EnsureSurface(), 1);
    dialog.MarkDirty();
    ASSERT_EQ(dialog.Draw(1), 1);
    uint8_t top = 0;
    // Searches the drawn surface for its highest alpha. Comparing it with exactly 220 shows both
    // that no pixel goes above the cap and that some pixel reaches it.
    for (int64_t i = 0; i < dialog.m_surface.pixelCount; ++i) top = std::max(top, dialog.m_surface.Pixels()[i].a);
    EXPECT_EQ(top, 220);
}

TEST(MessageBox, AnswersFromKeysAndButtons)
{
    struct Case {
        int32_t buttons;
        std::vector<uint32_t> keys;
        int32_t result;
    };
    // Yes answers 6, No 7 and OK 1. Where keys are to be ignored, a key that does answer follows
    // them, so the run ends and the result shows that the earlier ones had no effect.
    const Case cases[] = {
        {kMessageBoxYesNo, {'Y'}, 6},
        {kMessageBoxYesNo, {'N'}, 7},
        {kMessageBoxYesNo, {platform::VK_ESCAPE, platform::VK_RETURN, 'Y'}, 6},  // Esc and Enter ignored
        {kMessageBoxOk, {'Y', 'N', platform::VK_RETURN}, 1},                   // focus is on OK
    };
    for (const Case& c : cases) {
        DialogRig r;
        ResetKeyRepeatFilter();
        // A release follows every press, so that the next key arrives as a new press and not while
        // the last one is still held.
        for (uint32_t k : c.keys) {
            r.rig.host.ScriptKey(k, true);
            r.rig.host.ScriptKey(k, false);
        }
        EXPECT_EQ(ShowMessageBox(u"Question?", 1, c.buttons), c.result);
    }
    // A quit during a Yes/No box answers No.
    DialogRig r;
    r.rig.host.PostQuit();
    // A Yes/No box has no cancel result, so the quit is turned into 7, the answer that agrees to
    // nothing.
    EXPECT_EQ(ShowMessageBox(u"Question?", 1, kMessageBoxYesNo), 7);
}

TEST(MessageBox, CloseButtonOfYesNoAnswersNoAndLongTextsGrow)
{
    DialogRig r;
    CSMessageDlg box;
    // 1100 characters are cut to 1023: the first 1021 and two dots. With the terminator that makes
    // 1024.
    ASSERT_EQ(box.Setup(std::u16string(1100, u'w'), 3, kMessageBoxYesNo), 1);
    EXPECT_EQ(box.m_text.size(), 1023u);
    EXPECT_EQ(box.m_text.substr(1021), u"..");
    // Height and button position are noted before OnInitDialog, because that call measures the
    // text and enlarges the box. The buttons must move down by the same amount as the box grows.
    const int32_t height = box.Height();
    const int32_t yesTop = box.GetControl(6)->m_top;
    ASSERT_EQ(box.OnInitDialog(), 1);
    EXPECT_GT(box.m_grownBy, 0);
    EXPECT_EQ(box.Height(), height + box.m_grownBy);
    EXPECT_EQ(box.GetControl(6)->m_top, yesTop + box.m_grownBy);
    EXPECT_EQ(box.GetControl(1)->m_visible, 0);
    // Command 2 is what the close button sends. In a Yes/No box it must become 7.
    box.OnCommand(2);
    EXPECT_EQ(box.m_result, 7);

    CSMessageDlg small;
    ASSERT_EQ(small.Setup(std::u16string(1022, u'w').substr(0, 10), 0, kMessageBoxOk), 1);
    ASSERT_EQ(small.OnInitDialog(), 1);
    EXPECT_EQ(small.m_grownBy, 0);
    // 1022 characters and a terminator fit into 1024, so the text comes back whole and without
    // dots.
    EXPECT_EQ(CopyTextEllipsis(std::u16string(1022, u'a'), 1024).size(), 1022u);
}

// The blocks end the life of one rig before the next is made, so that a single window exists at a
// time.
TEST(StringInput, TypedTextComesBackLimitedAndTheBoxFlipsAtTheEdges)
{
    {
        DialogRig r;
        ResetKeyRepeatFilter();
        // Five characters are typed behind the x already in the buffer. The limit of 4 counts that
        // x too, so three of them fit and the last two are dropped.
        r.rig.host.ScriptText(u"\u00c5bc\u4e2d\u6587");
        r.rig.host.ScriptKey(platform::VK_RETURN);
        std::u16string buffer = u"x";
        EXPECT_EQ(ShowStringInputDialog(u"Name", u"Type a name", buffer, 4), 1);
        EXPECT_EQ(buffer, u"x\u00c5bc");  // the edit stops at 4
    }
    {
        DialogRig r;
        r.rig.host.ScriptKey(platform::VK_ESCAPE);
        std::u16string buffer = u"keep";
        EXPECT_EQ(ShowStringInputDialog(u"Name", u"Prompt", buffer, 8), 0);
        // After a cancel the caller's text must be unchanged, so the buffer is written on OK
        // alone.
        EXPECT_EQ(buffer, u"keep");
    }
    DialogRig r;
    CSStringDialog dialog;
    ASSERT_EQ(dialog.Create(u"T", u"P", u"", 8), 1);
    const int32_t w = dialog.Width(), h = dialog.Height();
    // With 10 pixels left to the right and below, the dialog cannot open down and right from this
    // point. It is put on the other side instead, its bottom-right corner at the point. The later
    // position 10, 20 has room and is used as it is.
    const int32_t x = r.rig.window->LogicalWidth() - 10, y = r.rig.window->LogicalHeight() - 10;
    PlaceDialogAt(dialog, x, y);  // near the bottom-right corner: opens up and left
    EXPECT_EQ(dialog.m_left, x - w);
    EXPECT_EQ(dialog.m_top, y - h);
    PlaceDialogAt(dialog, 10, 20);
    EXPECT_EQ(dialog.m_left, 10);
    EXPECT_EQ(dialog.m_top, 20);
}

}  // namespace
