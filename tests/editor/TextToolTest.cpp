// The text tool on an edit page: making, typing into, committing and
// dropping a text layer; opening one again and putting it back exactly; the
// caret keys, pasting, moving; the option panel and its menus; the defaults
// kept in the settings; the font list.
#include "EditorTestKit.h"

#include <cstring>
#include <memory>

#include "app/Settings.h"
#include "core/HistoryEntry.h"
#include "core/TextLayer.h"
#include "editor/EditPage.h"
#include "editor/TextTool.h"
#include "platform/Utf.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// These codes overlap printable characters: 37 is also '%' and 46 is also '.'. The second argument
// of OnKey tells them apart, 1 for a key press and 0 for a typed character, so Key() and Type()
// must not be swapped.
constexpr uint32_t kBackspace = 8, kEnter = 13, kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39,
                   kDown = 40, kInsert = 45, kDelete = 46;

// A page with one plain 400 x 300 layer and the text tool already active, with the tool's dialogs,
// clipboard, modifier keys and font list replaced by fields and fixed answers. The member order
// matters: config is built from dir, and frame, whose pointer goes to the tool, is declared before
// it and so outlives it.
struct TextRig {
    TextRig() : config("XDG_CONFIG_HOME", dir.File("config")), page(u"photo.jpg", 0)
    {
        EditorTempRoot();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        rig.host.SetIdleGrace(20000);
        parent = rig.Probe(0, 0, 1200, 900);
        // The document gets its bottom layer before the page is created. This layer is index 0, so
        // the text layer a click makes is index 1, the default of TextLayer().
        AddLayer(page.m_doc, 400, 300, 1);
        created = page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
        rig.Frame();
        rig.host.PumpPending();
        // One step is put into the history by hand, so Steps() starts at 1 and Last() has an entry
        // to return from the beginning.
        EXPECT_EQ(HistoryAddStep(page.History(), kHistoryDocument, 0, u"open", 0, 0, nullptr, 0), 1);
        EXPECT_EQ(CreateImageBGRA8(*frame, 24, 24), 1);
        // Each question's text is kept in asked, so a test can prove both that the user was asked
        // and that nobody was. The reply is read from answer at the moment of the call, so a test
        // may set it just before leaving the tool.
        tool.messageBox = [this](std::u16string_view text, int32_t icon, int32_t buttons) {
            asked.emplace_back(text);
            EXPECT_EQ(icon, 1);
            EXPECT_EQ(buttons, kMessageBoxYesNo);
            return answer;
        };
        // An empty clipboard is reported as having no text, by returning false.
        tool.clipboardText = [this](std::u16string& text) {
            text = clipboard;
            return !clipboard.empty();
        };
        tool.ctrlDown = [this] { return ctrl; };
        tool.shiftDown = [this] { return shift; };
        // The two faces are listed out of alphabetical order, so that the sorted font list differs
        // from the order given here.
        tool.listFaces = [] { return std::vector<std::u16string>{u"DejaVu Serif", u"DejaVu Sans"}; };
        EXPECT_EQ(tool.Init(kToolText, frame.get(), u"tip"), 1);
        EXPECT_EQ(page.SetActiveTool(&tool), 1);
    }
    // The tool is taken off the page while all members still exist. Leaving a layer that is still
    // being edited can call messageBox, which writes to asked and reads answer. With the default
    // answer of 7 a new layer is dropped here.
    ~TextRig()
    {
        page.SetActiveTool(nullptr);
        page.Release(0);
        SetProgramFolder(u"");
    }
    SpritePoint At(int32_t x, int32_t y) { return ToolImageToView(tool, x, y); }
    // Takes image coordinates and turns them into view coordinates first. The move precedes the
    // press because the tool works out which area lies under the pointer on the move, as the
    // commit button test shows with m_area.
    void Click(int32_t x, int32_t y)
    {
        const SpritePoint v = At(x, y);
        tool.OnMouseMove(0, v.x, v.y, v.x, v.y);
        tool.OnButtonDown(1, v.x, v.y, 0);
        tool.OnButtonUp(1, v.x, v.y, 0);
    }
    // A '\r' goes in as the Enter key, not as a character, which is how "Hi\ryo" becomes two
    // lines. The rest arrives as characters with flag 0.
    void Type(std::u16string_view text)
    {
        for (char16_t c : text) {
            if (c == u'\r') {
                tool.OnKey(kEnter, 1);
            } else {
                tool.OnKey(c, 0);
            }
        }
    }
    void Key(uint32_t key, int times = 1)
    {
        for (int i = 0; i < times; ++i) tool.OnKey(key, 1);
    }
    void Leave() { page.SetActiveTool(nullptr); }
    // Gives null when the layer at the index is not a text layer, so a test should check the
    // result before it relies on the type.
    CTextLayer* TextLayer(int index = 1)
    {
        return dynamic_cast<CTextLayer*>(page.m_doc.GetLayer(index));
    }
    const HistoryEntry& Last() { return page.History().m_entries.back(); }
    size_t Steps() { return page.History().m_entries.size(); }
    static std::u16string Text(const char16_t* key) { return GetLocalString(key); }
    // Delivers the panel's click message straight to the tool. No button is hit-tested, so the
    // item's position and enabled state play no part.
    void Panel(int32_t item)
    {
        SpriteMessage m{};
        m.code = kSmPanelClicked;
        m.p1 = item;
        tool.OnPanelMessage(&m);
    }
    void Menu(int32_t command)
    {
        SpriteMessage m{};
        m.code = kSmMenuCommand;
        m.p1 = command;
        tool.OnPanelMessage(&m);
    }

    TempDir dir;
    ScopedEnv config;
    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    int32_t created = 0;
    ScopedImage<ImageBGRA8> frame;
    std::vector<std::u16string> asked;
    // 7 means no and 6 means yes. Starting at no means a test that forgets to answer loses the
    // edit instead of recording a step.
    int32_t answer = 7;
    std::u16string clipboard;
    bool ctrl = false;
    bool shift = false;
    CTextTool tool;
};

}  // namespace

TEST(TextTool, ANewLayerTakesTypedTextAndItsCommitIsOneDocumentStep)
{
    TextRig r;
    ASSERT_EQ(r.created, 1);
    r.Click(50, 60);
    ASSERT_EQ(r.page.m_doc.LayerCount(), 2);
    CTextLayer* layer = r.TextLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_x, 50);
    EXPECT_EQ(layer->m_y, 60);
    EXPECT_EQ(layer->m_pixels.width, 8);  // empty: 8 x 8, transparent
    EXPECT_EQ(layer->m_pixels.height, 8);
    EXPECT_EQ(layer->m_pixels.Row(7)[7].a, 0);
    EXPECT_EQ(std::u16string(layer->m_name), r.Text(u"text"));
    EXPECT_EQ(r.page.m_doc.m_activeLayer, 1);
    EXPECT_EQ(r.Steps(), 1u);  // nothing recorded while editing

    // Defaults: size 20, spacing 20: two lines are 20 + 4 + 20 high.
    r.Type(u"Hi\ryo");
    EXPECT_EQ(std::u16string(layer->m_text), u"Hi\ryo");
    EXPECT_EQ(layer->m_pixels.height, 44);
    EXPECT_GT(layer->m_pixels.width, 8);
    uint32_t covered = 0;
    // Adds 1 for each pixel whose 16-bit alpha is above 60000 of 65535, about 92 percent. This
    // proves that glyphs were really drawn, since the empty layer is transparent and a larger size
    // alone would not show it.
    for (int64_t i = 0; i < layer->m_pixels.pixelCount; ++i) covered += layer->m_pixels.Pixels()[i].a > 60000;
    EXPECT_GT(covered, 20u);
    const TextStyleValues style = DecodeTextStyle(layer->m_style);
    EXPECT_EQ(style.size, 20);
    EXPECT_EQ(style.lineSpacing, 20);
    EXPECT_EQ(style.antialias, 1);
    EXPECT_EQ(style.alpha, 65535);

    // (55, 65) lies inside the layer, whose corner is (50, 60). A double click there commits
    // without a question, unlike leaving the tool in another way.
    const SpritePoint v = r.At(55, 65);
    r.tool.OnDoubleClick(1, v.x, v.y, 0);
    EXPECT_EQ(r.page.m_view.CurrentTool(), nullptr);
    EXPECT_TRUE(r.asked.empty());
    ASSERT_EQ(r.Steps(), 2u);
    EXPECT_EQ(std::u16string(r.Last().name), r.Text(u"hisText"));
    EXPECT_EQ(r.Last().kind, kHistoryDocument);
    // A new layer is recorded as a document step with index 0, although the text layer itself is
    // at 1. Editing an existing layer gives a layer step with its own index instead.
    EXPECT_EQ(r.Last().layerIndex, 0);
    // The commit also stores the style as the next default. The fallback passed here is 0, so
    // reading 20 proves that the value was written.
    EXPECT_EQ(ReadRegDword(u"Size", 0, u"TextTool", true), 20u);
    EXPECT_EQ(ReadRegDword(u"Antialias", 0, u"TextTool", true), 1u);
}

TEST(TextTool, LeavingANewLayerDropsItOrAsks)
{
    {
        // Nothing typed: no layer is left and nothing is asked.
        TextRig r;
        r.Click(10, 10);
        ASSERT_EQ(r.page.m_doc.LayerCount(), 2);
        r.Leave();
        EXPECT_EQ(r.page.m_doc.LayerCount(), 1);
        EXPECT_TRUE(r.asked.empty());
        EXPECT_EQ(r.Steps(), 1u);
    }
    // No is tried first, then yes, each with a rig of its own so that neither history nor layers
    // carry over.
    for (int32_t answer : {7, 6}) {
        TextRig r;
        r.answer = answer;
        r.Click(10, 10);
        r.Type(u"A");
        // Sent to the view and not to the tool, so this covers the way from the view's key
        // handling to the tool's question.
        r.page.m_view.OnKeyDown(27, 1, 0);  // Escape
        EXPECT_EQ(r.page.m_view.CurrentTool(), nullptr);
        ASSERT_EQ(r.asked.size(), 1u);
        EXPECT_EQ(r.asked[0], r.Text(u"textConfirm"));
        if (answer == 7) {
            EXPECT_EQ(r.page.m_doc.LayerCount(), 1);
            EXPECT_EQ(r.Steps(), 1u);
        } else {
            EXPECT_EQ(r.page.m_doc.LayerCount(), 2);
            ASSERT_EQ(r.Steps(), 2u);
            EXPECT_EQ(r.Last().kind, kHistoryDocument);
        }
    }
}

TEST(TextTool, AnOpenedLayerIsPutBackExactlyOnNoAndRecordedAsALayerStepOnYes)
{
    for (int32_t answer : {7, 6}) {
        TextRig r;
        r.Click(30, 40);
        r.Type(u"Ab");
        const SpritePoint v = r.At(31, 41);
        r.tool.OnDoubleClick(1, v.x, v.y, 0);
        ASSERT_EQ(r.page.m_doc.LayerCount(), 2);
        CTextLayer* layer = r.TextLayer();
        // A deep copy is needed because editing renders into the layer's own image. A pointer or
        // reference would change along with it and the comparison at the end would prove nothing.
        ScopedImage<ImageBGRA16> pixels;
        ASSERT_EQ(CopyImageBGRA16(*pixels, &layer->m_pixels), 1);
        const TextStyle style = layer->m_style;
        const size_t steps = r.Steps();

        // Opening it and leaving at once asks; so does changing it.
        ASSERT_EQ(r.page.SetActiveTool(&r.tool), 1);
        r.Click(32, 45);
        EXPECT_EQ(r.page.m_doc.LayerCount(), 2);  // opened, not a new one
        // Opening puts the caret at the end of "Ab", although the click was just 2 pixels from the
        // layer's left edge. The letters typed next are therefore appended.
        EXPECT_EQ(r.tool.m_caret, 2);
        r.Type(u"cd");
        r.Panel(kTextAlignItem);
        r.Panel(kTextBoldItem);
        // Drag from outside the text box moves the layer.
        const SpritePoint a = r.At(300, 250), b = r.At(310, 255);
        r.tool.OnMouseMove(0, a.x, a.y, a.x, a.y);
        r.tool.OnButtonDown(1, a.x, a.y, 0);
        // The drag goes from (300, 250) to (310, 255) in image coordinates. The layer follows by
        // the difference: 30 + 10 = 40 and 40 + 5 = 45.
        r.tool.OnMouseMove(1, a.x, a.y, b.x, b.y);
        r.tool.OnButtonUp(1, b.x, b.y, 0);
        EXPECT_EQ(layer->m_x, 40);
        EXPECT_EQ(layer->m_y, 45);
        EXPECT_EQ(std::u16string(layer->m_text), u"Abcd");

        r.answer = answer;
        r.Leave();
        // One question in all: the earlier double click committed without asking, so this one
        // comes from leaving now.
        ASSERT_EQ(r.asked.size(), 1u);
        if (answer == 7) {
            // The checks go through the pointer taken before the edit, so the old state has to be
            // put back into the same layer object, not into a replacement.
            EXPECT_EQ(layer->m_x, 30);
            EXPECT_EQ(layer->m_y, 40);
            EXPECT_EQ(std::u16string(layer->m_text), u"Ab");
            EXPECT_EQ(std::memcmp(layer->m_style.bytes, style.bytes, sizeof style.bytes), 0);
            // Both sizes must match before the bytes are compared, otherwise memcmp could read
            // past the end of the smaller image.
            ASSERT_EQ(layer->m_pixels.width, pixels->width);
            ASSERT_EQ(layer->m_pixels.height, pixels->height);
            EXPECT_EQ(std::memcmp(layer->m_pixels.data, pixels->data, static_cast<size_t>(pixels->byteSize)), 0);
            EXPECT_EQ(r.Steps(), steps);
        } else {
            EXPECT_EQ(std::u16string(layer->m_text), u"Abcd");
            EXPECT_EQ(DecodeTextStyle(layer->m_style).bold, 1);
            ASSERT_EQ(r.Steps(), steps + 1);
            EXPECT_EQ(r.Last().kind, kHistoryLayer);
            EXPECT_EQ(r.Last().layerIndex, 1);
            EXPECT_EQ(std::u16string(r.Last().name), r.Text(u"hisText"));
        }
    }
}

TEST(TextTool, TheBoxAndCaretAreDrawnAndTheCommitButtonKeepsTheText)
{
    TextRig r;
    r.Click(100, 100);
    r.Type(u"Ok");
    ScopedImage<ImageBGRA8> canvas;
    ASSERT_EQ(CreateImageBGRA8(*canvas, 1000, 660), 1);
    r.tool.Draw(*canvas, 0);
    // The box: the layer grown by the size (20) on every side, in light grey.
    const CTextLayer& layer = *r.TextLayer();
    const SpritePoint tl = r.At(layer.m_x - 20, layer.m_y - 20);
    const SpritePoint br = r.At(layer.m_x + layer.m_pixels.width + 20, layer.m_y + layer.m_pixels.height + 20);
    EXPECT_GT(canvas->Row(tl.y)[(tl.x + br.x) / 2].a, 0);
    // Three rows below the top edge the canvas is still clear, so the box is an outline and not a
    // filled area.
    EXPECT_EQ(canvas->Row(tl.y + 3)[(tl.x + br.x) / 2].a, 0);
    // The caret after "k": a white block as wide as the "k".
    const TextGlyph& k = *r.tool.m_glyphs[1];
    const SpritePoint caret = r.At(layer.m_x + k.right + 1, layer.m_y + k.top + 5);
    EXPECT_EQ(canvas->Row(caret.y)[caret.x].g, 255);
    EXPECT_EQ(canvas->Row(caret.y)[caret.x].a, 255);
    // The commit button at the box's bottom-right corner.
    const SpritePoint button{r.tool.m_commitRect[0] + 8, r.tool.m_commitRect[1] + 8};
    EXPECT_EQ(r.tool.m_commitRect[0], br.x);
    // The move comes first, since it sets m_area to the commit button. The press alone then
    // commits, with no release and no question.
    r.tool.OnMouseMove(0, button.x, button.y, button.x, button.y);
    EXPECT_EQ(r.tool.m_area, kTextAreaCommit);
    r.tool.OnButtonDown(1, button.x, button.y, 0);
    EXPECT_EQ(r.page.m_view.CurrentTool(), nullptr);
    EXPECT_TRUE(r.asked.empty());
    EXPECT_EQ(std::u16string(r.Last().name), r.Text(u"hisText"));
}

TEST(TextTool, TheBottomLayerIsNeverOpenedEvenAsAText)
{
    TextRig r;
    auto bottom = std::make_unique<CTextLayer>();
    ASSERT_EQ(bottom->CopyFrom(*r.page.m_doc.m_layers[0]), 1);
    // Three characters are copied without a terminator, so the text ends there because the rest of
    // m_text is already zero.
    std::copy_n(u"Old", 3, bottom->m_text);
    r.page.m_doc.m_layers[0] = std::move(bottom);
    // The click lies over the bottom text layer and would open it if index 0 were allowed. An
    // empty new layer shows that it was passed over.
    r.Click(50, 50);
    ASSERT_EQ(r.page.m_doc.LayerCount(), 2);  // a new layer above it
    EXPECT_EQ(r.tool.GlyphText(), u"");
    EXPECT_EQ(std::u16string(r.TextLayer(0)->m_text), u"Old");
}

TEST(TextTool, CaretKeys)
{
    TextRig r;
    r.Click(20, 20);
    r.Key(kBackspace);  // at 0: nothing
    r.Type(u"bc");
    r.Key(kHome);
    r.Key(kBackspace);
    r.Type(u"a");
    EXPECT_EQ(r.tool.GlyphText(), u"abc");
    // Five steps in a text of three characters stop at 3, just past the last one. Moving left
    // stops at 0 in the same way.
    r.Key(kRight, 5);
    EXPECT_EQ(r.tool.m_caret, 3);
    r.Key(kLeft, 5);
    EXPECT_EQ(r.tool.m_caret, 0);
    r.Key(kDelete);
    EXPECT_EQ(r.tool.GlyphText(), u"bc");
    r.Key(kEnd);
    r.Key(kDelete);  // at the end: nothing
    r.Key(kBackspace);
    EXPECT_EQ(r.tool.GlyphText(), u"b");

    // Lines "abcdefg", "ab", "xyz".
    r.Key(kBackspace);
    // The breaks are characters too. Line one takes 0 to 6 with its break at 7, line two takes 8
    // and 9 with its break at 10, and line three takes 11 to 13, so the end of the text is 14.
    r.Type(u"abcdefg\rab\rxyz");
    // Home goes to the start of the whole text and not of the current line: from 14, Home and five
    // steps right give 5.
    r.Key(kHome);
    r.Key(kRight, 5);
    r.Key(kUp);  // first line: nothing
    EXPECT_EQ(r.tool.m_caret, 5);
    r.Key(kDown);  // onto a shorter line: before its break
    EXPECT_EQ(r.tool.m_caret, 10);
    r.Key(kDown);
    // The column comes from the present caret: 10 is column 2 of "ab", and 11 + 2 = 13. The
    // earlier column 5 is not remembered, as that would have ended at 14.
    EXPECT_EQ(r.tool.m_caret, 13);
    r.Key(kDown);  // last line: nothing
    EXPECT_EQ(r.tool.m_caret, 13);
    r.Key(kEnd);
    r.Key(kUp);  // from the end of the text
    // From 14, column 3 of the last line, the caret is held at the break of the shorter line, 10.
    // The next Up takes column 2 from there.
    EXPECT_EQ(r.tool.m_caret, 10);
    r.Key(kUp);
    EXPECT_EQ(r.tool.m_caret, 2);
}

TEST(TextTool, PasteTakesPrintableCharactersAndOneBreakPerLine)
{
    TextRig r;
    r.Click(20, 20);
    r.Type(u"[]");
    r.Key(kLeft);
    r.clipboard = u"x\r\ny\tz\u00e9";
    r.tool.OnKey(u'v', 0);  // without Ctrl: a letter
    r.ctrl = true;
    // The modifier is asked for through the callback at the time of the key, so the same key is a
    // letter or a paste depending on ctrl. The tab is dropped and "\r\n" becomes a single break.
    r.tool.OnKey(u'V', 0);
    r.ctrl = false;
    EXPECT_EQ(r.tool.GlyphText(), u"[vx\nyz\u00e9]");
    r.shift = true;
    r.Key(kInsert);
    // The first paste left the caret behind the pasted text, so the second one lands between it
    // and the bracket.
    EXPECT_EQ(r.tool.GlyphText(), u"[vx\nyz\u00e9x\nyz\u00e9]");

    // The text stops at 1023 characters, typed or pasted.
    r.clipboard = std::u16string(2000, u'q');
    r.Key(kInsert);
    EXPECT_EQ(r.tool.m_glyphs.size(), 1023u);
    r.Type(u"w");
    EXPECT_EQ(r.tool.m_glyphs.size(), 1023u);
    // There were 13 characters, so 1010 of the 2000 are taken at the caret. The closing bracket
    // behind the caret is moved to the last index, 1022, and not pushed out by the paste.
    EXPECT_EQ(r.TextLayer()->m_text[1022], u']');
}

TEST(TextTool, ClickingPlacesTheCaretInTheLineUnderThePointer)
{
    TextRig r;
    r.Click(100, 100);
    r.Type(u"abc\rdef");
    // A reference to the live list. The indices count the break: a, b, c are 0 to 2, the break is
    // 3, and d, e, f are 4 to 6.
    const auto& g = r.tool.m_glyphs;
    const CTextLayer& layer = *r.TextLayer();
    // Over the middle of "e" (the caret takes a glyph from 5 pixels left of it).
    const int32_t ex = layer.m_x + (g[5]->left + g[5]->right) / 2 - 5;
    r.Click(ex, layer.m_y + g[5]->top + 2);
    EXPECT_EQ(r.tool.m_caret, 5);
    // Five pixels left of the layer is still inside the box, which reaches 20 pixels beyond it.
    // The click therefore places the caret and does not start a move.
    r.Click(layer.m_x - 5, layer.m_y + 2);  // left of line 0
    EXPECT_EQ(r.tool.m_caret, 0);
    r.Click(layer.m_x + layer.m_pixels.width + 2, layer.m_y + 2);  // right of line 0: before its break
    EXPECT_EQ(r.tool.m_caret, 3);
    r.Click(layer.m_x + layer.m_pixels.width + 2, layer.m_y + layer.m_pixels.height - 2);
    EXPECT_EQ(r.tool.m_caret, 7);  // the last line ends after its last letter
}

TEST(TextTool, OptionPanelChangesTheStyle)
{
    TextRig r;
    r.Click(20, 20);
    r.Type(u"Abc");
    // Alignment cycles left, centre, right, left with its icon.
    for (uint8_t expected : {1, 2, 0}) {
        r.Panel(kTextAlignItem);
        EXPECT_EQ(r.tool.Style().alignment, expected);
        const PanelItem* item = r.tool.m_panel.GetItem(kTextAlignItem);
        // The alignment icons start at index 3 of the panel images, so left, centre and right are
        // 3, 4 and 5.
        const ImageBGRA8& frame = r.tool.m_panelImages[3 + expected];
        ASSERT_EQ(item->icon.width, frame.width);
        EXPECT_EQ(std::memcmp(item->icon.data, frame.data, static_cast<size_t>(frame.byteSize)), 0);
    }
    // Line spacing: -10 marks the first item; the last one sets 70.
    TextStyleValues s = r.tool.Style();
    s.lineSpacing = -10;
    r.tool.SetStyle(s);
    // Pressing the item brings the menu's check marks up to date with the style, so they are read
    // after this and not right after SetStyle.
    r.Panel(kTextLinespaceItem);
    ASSERT_EQ(r.tool.m_spacingMenu.ItemCount(), 9u);
    EXPECT_EQ(r.tool.m_spacingMenu.Item(0).command, 3000800);
    EXPECT_EQ(r.tool.m_spacingMenu.Item(0).checked, 1);
    EXPECT_EQ(r.tool.m_spacingMenu.Item(1).checked, 0);
    r.Menu(3000808);
    EXPECT_EQ(r.tool.Style().lineSpacing, 70);
    EXPECT_EQ(DecodeTextStyle(r.TextLayer()->m_style).lineSpacing, 70);

    // Size: 999 is 256; 0 and a word change nothing.
    struct SizeCase {
        const char16_t* typed;
        int32_t size;
    };
    // The order counts, because the size carries over: "0" and "big" expect the 30 set by the
    // first case. "12px" gives 12 since the leading digits are enough.
    for (const SizeCase& c : {SizeCase{u"30", 30}, SizeCase{u"0", 30}, SizeCase{u"big", 30}, SizeCase{u"999", 256},
                              SizeCase{u"12px", 12}}) {
        // The lambda holds a reference to the current case and is replaced on each pass. Set a new
        // one before pressing the size item after this loop.
        r.tool.askSize = [&c](std::u16string& text, int32_t, int32_t) {
            text = c.typed;
            return 1;
        };
        r.Panel(kTextSizeItem);
        EXPECT_EQ(r.tool.Style().size, c.size) << platform::ToUtf8(c.typed);
    }

    // The colour re-composes without rendering glyphs; the face renders all.
    const int32_t renders = r.tool.m_glyphRenders, compositions = r.tool.m_compositions;
    // The channel order is blue, green, red, alpha, so 60000 is the red looked for below.
    r.tool.pickColour = [](const Pixel16&) { return Pixel16{100, 200, 60000, 65535}; };
    r.Panel(kTextColorItem);
    EXPECT_EQ(r.tool.m_glyphRenders, renders);
    EXPECT_EQ(r.tool.m_compositions, compositions + 1);
    bool red = false;
    const ImageBGRA16& px = r.TextLayer()->m_pixels;
    // Red has to be exactly 60000 wherever alpha is above 0: the colour is stored undiluted and
    // coverage goes into alpha.
    for (int64_t i = 0; i < px.pixelCount; ++i) red = red || (px.Pixels()[i].a > 0 && px.Pixels()[i].r == 60000);
    EXPECT_TRUE(red);
    ASSERT_EQ(r.tool.m_fonts.size(), 2u);
    EXPECT_EQ(r.tool.m_fonts[0]->face, u"DejaVu Sans");  // sorted
    // The command is 30001000 plus the index in the sorted list, so this picks index 1, the Serif
    // face. Its three new renders are the letters of "Abc".
    r.Menu(30001001);
    EXPECT_EQ(r.tool.Style().face, u"DejaVu Serif");
    EXPECT_EQ(r.tool.m_glyphRenders, renders + 3);
    r.Panel(kTextFontItem);
    ASSERT_EQ(r.tool.m_fontMenu.ItemCount(), 2u);
    EXPECT_EQ(r.tool.m_fontMenu.Item(1).checked, 1);
    EXPECT_EQ(r.tool.m_fontMenu.Item(0).command, 30001000);

    // A long face name is cut to fit its 80 pixels.
    s = r.tool.Style();
    s.face = u"DejaVu Sans Condensed Bold Oblique Extra";
    r.tool.SetStyle(s);
    r.tool.UpdatePanel();
    const PanelItem* face = r.tool.m_panel.GetItem(kTextFontItem);
    EXPECT_GT(face->icon.width, 40);
    EXPECT_LT(face->icon.width, 80);
    EXPECT_EQ(std::u16string(face->caption), u"DejaVu Sans Co..");  // 16 characters

    // Hidden without a layer.
    r.Leave();
    EXPECT_EQ(r.tool.m_panel.GetItem(kTextBoldItem)->visible, 0);
}

TEST(TextTool, DefaultsComeFromTheSettingsHeldInRangeAndADamagedStyleIsNotWritten)
{
    TextRig r;
    // Written after the tool was activated but before a layer exists. The values still take
    // effect, so they are read when the click makes the layer.
    WriteRegDword(u"TextTool", u"Size", 40);
    WriteRegDword(u"TextTool", u"R", 1000);
    WriteRegDword(u"TextTool", u"Linespace", 500);
    WriteRegDword(u"TextTool", u"Alignment", 9);
    WriteRegString(u"TextTool", u"Font", u"DejaVu Serif");
    r.Click(20, 20);
    TextStyleValues s = r.tool.Style();
    EXPECT_EQ(s.size, 40);
    EXPECT_EQ(s.red, 1000);
    // The two bad values are treated differently: 500 is cut to the largest spacing, 70, while
    // alignment 9 falls back to 0 and not to the nearest valid value, 2.
    EXPECT_EQ(s.lineSpacing, 70);
    EXPECT_EQ(s.alignment, 0);
    EXPECT_EQ(s.face, u"DejaVu Serif");

    r.Type(u"x");
    // An alignment of 7 is outside 0 to 2, while the size of 33 is valid. That the stored size
    // stays 40 shows that one bad field stops the whole style from being written.
    s.alignment = 7;
    s.size = 33;
    r.tool.SetStyle(s);
    const size_t steps = r.Steps();
    r.tool.Commit();
    EXPECT_EQ(r.Steps(), steps + 1);  // the step is still recorded
    EXPECT_EQ(ReadRegDword(u"Size", 0, u"TextTool", true), 40u);
    EXPECT_EQ(ReadRegDword(u"Alignment", 0, u"TextTool", true), 9u);
}

namespace {

// A face whose sample cannot be made.
class CBrokenFaceTextTool : public CTextTool {
public:
    // Returns 0 for one face to stand for a failed sample and leaves the others to the real
    // method. This works because EnumerateFonts calls the virtual method for its faces.
    int32_t AddFontEntry(const std::u16string& face, int32_t charset) override
    {
        if (face == u"Broken") return 0;
        return CTextTool::AddFontEntry(face, charset);
    }
};

}  // namespace

TEST(TextTool, AFaceThatCannotBeRenderedIsSkippedAndTheOthersStay)
{
    CBrokenFaceTextTool tool;
    tool.listFaces = [] { return std::vector<std::u16string>{u"DejaVu Serif", u"Broken", u"DejaVu Sans", u"@Vertical"}; };
    tool.EnumerateFonts();
    // Two of four remain: "Broken" was refused and the name starting with '@' is left out as well.
    // Neither the page nor Init is needed for this.
    ASSERT_EQ(tool.m_fonts.size(), 2u);
    EXPECT_EQ(tool.m_fonts[0]->face, u"DejaVu Sans");
    EXPECT_EQ(tool.m_fonts[1]->face, u"DejaVu Serif");
    // The sample: "ABCdef" at a quarter of 64 pixels, black with coverage as alpha.
    const ImageBGRA8& sample = tool.m_fonts[0]->sample;
    EXPECT_EQ(sample.height, 16);
    EXPECT_GT(sample.width, 20);
    uint8_t most = 0;
    for (int64_t i = 0; i < sample.pixelCount; ++i) {
        EXPECT_EQ(sample.Pixels()[i].r, 0);
        most = std::max(most, sample.Pixels()[i].a);
    }
    EXPECT_GT(most, 200);
    // Leading spaces are skipped and reading stops at the first character that is not a digit. A
    // minus sign gives 0, which the panel takes as no change, and a number too long for an integer
    // is held at 256.
    EXPECT_EQ(LeadingSize(u" 48 px"), 48);
    EXPECT_EQ(LeadingSize(u"-4"), 0);
    EXPECT_EQ(LeadingSize(u"99999999999999999999"), 256);
}
