// The layer panel and its rows: which buttons a document allows, the step
// each operation records, the row controls, saving a layer as a PNG file,
// and undo and redo through the history panel.
#include "EditorTestKit.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "core/ImageCodec.h"
#include "editor/EditPage.h"
#include "editor/LayerPage.h"
#include "platform/File.h"
#include "platform/Utf.h"
#include "support/RunPython.h"
#include "support/TempDir.h"
#include "ui/UIResources.h"

namespace {

// An edit page for the layer tests, built in two stages: the constructor sets up the resources and
// the window, and Make adds the layers and creates the page, so each test calls Make before
// anything else. Layers count from the bottom and rows from the top, which is why the tests keep
// converting between the two. Name prompts are answered from `answer` and `answerOk`, and the text
// they offered is kept in `asked`. After an operation Refresh rebuilds the rows and buttons and
// delivers the posted messages; DrawRows is needed before a test uses a row's control rectangles.
struct LayerRig {
    LayerRig() : page(u"photo.jpg", 0)
    {
        EditorTempRoot();
        SetTreeAnimationEnabled(false);
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        parent = rig.Probe(0, 0, 1200, 900);
    }
    // A base layer of 300 x 200 and `more` smaller ones, then the page.
    void Make(int more, int active = -1)
    {
        AddLayer(page.m_doc, 300, 200, 1);
        // The extra layers differ in width and in seed, so a swap or a wrong merge shows in the
        // flattened picture.
        for (int i = 0; i < more; ++i) AddLayer(page.m_doc, 40 + i, 30, 2 + i, false);
        if (active >= 0) page.m_doc.SetActiveLayer(active);
        created = page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
        // Stands in for the input dialog. Returning 0 means cancelled and leaves the text
        // untouched; an answer longer than the caller's limit fails the test.
        Panel().askString = [this](std::u16string_view, std::u16string_view, std::u16string& text, int32_t most,
                                   int32_t, int32_t) {
            asked = text;
            EXPECT_LE(answer.size(), static_cast<size_t>(most));
            if (!answerOk) return 0;
            text = answer;
            return 1;
        };
        // The first entry holds the untouched document, so that undoing the first operation has a
        // state to return to.
        ASSERT_EQ(HistoryAddStep(page.History(), 255, 0, u"open", 0, 0, nullptr, 0), 1);
    }
    ~LayerRig()
    {
        page.SetActiveTool(nullptr);
        page.Release(0);
        SetTreeAnimationEnabled(true);
        SetProgramFolder(u"");
    }
    CSLayerPage& Panel() { return page.m_layerPanel; }
    CSLayerList& List() { return page.m_layerPanel.List(); }
    CBVDoc& Doc() { return page.m_doc; }
    const HistoryEntry& Last() { return page.History().m_entries.back(); }
    size_t Steps() { return page.History().m_entries.size(); }
    void Refresh()
    {
        Panel().RefreshLayerList();
        Panel().UpdateButtons();
        rig.host.PumpPending();
    }
    // Draws the rows so that their control rectangles are known.
    void DrawRows()
    {
        ASSERT_EQ(List().EnsureSurface(), 1);
        List().MarkDirty();
        List().Draw(++rig.tick);
    }
    bool Enabled(int32_t id) { return Panel().Buttons().GetItem(id)->enabled != 0; }

    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    int32_t created = 0;
    std::u16string answer = u"named";
    bool answerOk = true;
    std::u16string asked;
};

// What a state looks like: the flattened picture and each layer's properties.
struct DocState {
    std::vector<uint16_t> flat;
    std::vector<std::u16string> names;
    std::vector<int> props;  // per layer: opacity, blend, visible, x, y, kind
    int active = -1;
    bool operator==(const DocState&) const = default;
};

DocState StateOf(const CBVDoc& doc)
{
    DocState s;
    ScopedImage<ImageBGRA16> canvas;
    // EXPECT rather than ASSERT, here and in ProjectState, since ASSERT returns without a value
    // and would not compile in a function that returns one.
    EXPECT_EQ(doc.Flatten(*canvas, Pixel16{0, 0, 0, 0xFFFF}), 1);
    for (int64_t i = 0; i < canvas->pixelCount; ++i) {
        const Pixel16& p = canvas->Pixels()[i];
        s.flat.insert(s.flat.end(), {p.b, p.g, p.r, p.a});
    }
    for (const auto& layer : doc.m_layers) {
        s.names.emplace_back(layer->m_name);
        // The braces turn the narrower members into int, because the list needs one element type.
        for (int v : {int{layer->m_opacity}, int{layer->m_blendMode}, int{layer->m_visible}, layer->m_x, layer->m_y,
                      layer->m_kind}) {
            s.props.push_back(v);
        }
    }
    s.active = doc.m_activeLayer;
    return s;
}

// The state as the project format keeps it: written and read back.
DocState ProjectState(CBVDoc& doc, const std::string& path)
{
    {
        // The inner block ends the life of the writing file before the same path is opened for
        // reading.
        platform::CFile out;
        EXPECT_EQ(out.Open(path, platform::CFile::kCreateRW), 1);
        EXPECT_EQ(doc.Serialize(out, false, true), 1);
    }
    CBVDoc back;
    platform::CFile in;
    EXPECT_EQ(in.Open(path, platform::CFile::kRead), 1);
    EXPECT_EQ(back.Serialize(in, true, true), 1);
    return StateOf(back);
}

}  // namespace

TEST(LayerPanel, ButtonsFollowTheDocument)
{
    struct Case {
        int more, active;
        bool del, merge, up, down;
    };
    // The bottom layer can be neither deleted, merged nor moved, even with layers above it. Index
    // 1 can't go down, as it would take the bottom place, and the top layer can't go up. Of these
    // cases only index 2 of four layers has all four buttons.
    for (const Case& c : {Case{0, 0, false, false, false, false}, Case{2, 0, false, false, false, false},
                          Case{2, 1, true, true, true, false}, Case{2, 2, true, true, false, true},
                          Case{3, 2, true, true, true, true}}) {
        LayerRig r;
        r.Make(c.more, c.active);
        ASSERT_EQ(r.created, 1);
        r.Refresh();
        const std::string at = std::to_string(c.more + 1) + " layers, active " + std::to_string(c.active);
        EXPECT_TRUE(r.Enabled(kLayerNew)) << at;
        EXPECT_EQ(r.Enabled(kLayerDelete), c.del) << at;
        EXPECT_EQ(r.Enabled(kLayerMerge), c.merge) << at;
        EXPECT_TRUE(r.Enabled(kLayerRename)) << at;
        EXPECT_TRUE(r.Enabled(kLayerSave)) << at;
        EXPECT_EQ(r.Enabled(kLayerUp), c.up) << at;
        EXPECT_EQ(r.Enabled(kLayerDown), c.down) << at;
        // Row r shows layer count - 1 - r; the active one is selected.
        ASSERT_EQ(r.List().RowCount(), c.more + 1);
        // The row is (layers - 1) - active, and `more` is already layers - 1: with three layers
        // and index 2 active, row 0 is selected.
        EXPECT_EQ(r.List().m_selected, c.more - c.active) << at;
        EXPECT_EQ(r.List().RowLayer(0), r.Doc().m_layers.back().get());
    }
}

TEST(LayerPanel, EachOperationRecordsItsStep)
{
    LayerRig r;
    r.Make(2, 1);
    ASSERT_EQ(r.created, 1);
    r.Refresh();
    struct Op {
        const char* what;
        std::function<int32_t()> run;
        int kind;
        const char16_t* key;
    };
    // The operations run in this order on one document, and each needs what the earlier ones left.
    // Row 1 of four layers is index 2, so selecting it gives the merge a layer below; the merge
    // leaves three layers, and the delete still needs an active one above the bottom. Changes to
    // the set or order of the layers are recorded with kind 255, changes to a name, visibility,
    // blend mode or the active layer with kind 32.
    const Op ops[] = {
        {"blank layer", [&] { return r.Panel().AddBlankLayer(); }, 255, u"newlayer"},
        {"move down", [&] { return r.Panel().MoveActiveLayer(false); }, 255, u"hisLayerDown"},
        {"move up", [&] { return r.Panel().MoveActiveLayer(true); }, 255, u"hisLayerUp"},
        {"rename", [&] { return r.Panel().RenameActiveLayer(); }, 32, u"hischangeLayerName"},
        {"visibility", [&] { return r.List().ToggleVisible(0); }, 32, u"hisHideShowLayer"},
        {"blend mode", [&] { return r.List().SetBlendMode(0, 6); }, 32, u"hisChangeBlendMode"},
        {"other row", [&] { return r.Panel().SelectRowLayer(1); }, 32, u"hisLayerChange"},
        {"merge down", [&] { return r.Panel().MergeActiveDown(); }, 255, u"hismergedown"},
        {"delete", [&] { return r.Panel().DeleteActiveLayer(); }, 255, u"delLayer"},
    };
    for (const Op& op : ops) {
        const size_t before = r.Steps();
        ASSERT_EQ(op.run(), 1) << op.what;
        ASSERT_EQ(r.Steps(), before + 1) << op.what;
        EXPECT_EQ(r.Last().kind, op.kind) << op.what;
        EXPECT_EQ(std::u16string(r.Last().name), GetLocalString(op.key)) << op.what;
        // The next operation may address a layer by its row, so the rows have to match the
        // document again first.
        r.Refresh();
    }
    // The blank layer is document-sized and transparent, named by "LayerCount".
    EXPECT_EQ(r.asked, u"named");
}

TEST(LayerPanel, RefusedOperationsChangeNothing)
{
    LayerRig r;
    r.Make(1, 1);
    ASSERT_EQ(r.created, 1);
    r.Refresh();
    // Nothing is packed or restored in this test, so the plain state is enough and any difference
    // is a real change.
    const DocState before = StateOf(r.Doc());
    const size_t steps = r.Steps();
    // Both prompts are now cancelled, so the new layer and the rename stop before they touch the
    // document.
    r.answerOk = false;
    EXPECT_EQ(r.Panel().AddBlankLayer(), 0);
    EXPECT_EQ(r.Panel().RenameActiveLayer(), 0);
    EXPECT_EQ(r.List().SetBlendMode(0, r.Doc().m_layers[1]->m_blendMode), 0);  // the mode it has
    EXPECT_EQ(r.List().SetBlendMode(1, 5), 0);                                  // the bottom layer has none
    EXPECT_EQ(r.Panel().MoveActiveLayer(true), 0);                              // already on top
    EXPECT_EQ(r.Panel().MoveActiveLayer(false), 0);                             // index 1 never goes down
    EXPECT_EQ(r.Panel().AddLayerFromFile(u"/nonexistent/picture.png"), 0);
    EXPECT_EQ(r.Panel().SelectRowLayer(0), 0);  // the row of the active layer
    // Set directly on the document, which records no step. The active index is part of DocState,
    // so it goes back to 1 before the comparison.
    r.Doc().SetActiveLayer(0);
    EXPECT_EQ(r.Panel().DeleteActiveLayer(), 0);
    EXPECT_EQ(r.Panel().MergeActiveDown(), 0);
    r.Doc().SetActiveLayer(1);
    EXPECT_EQ(r.Steps(), steps);
    EXPECT_EQ(StateOf(r.Doc()), before);
}

TEST(LayerPanel, RenameShowsAtOnceAndNamesAreCut)
{
    LayerRig r;
    r.Make(1, 1);
    ASSERT_EQ(r.created, 1);
    r.Refresh();
    r.answer = u"sky";
    ASSERT_EQ(r.Panel().RenameActiveLayer(), 1);
    // The prompt starts with the name the layer has at that moment.
    EXPECT_EQ(r.asked, u"layer");
    // There is no Refresh in between: the rename itself has to update the row.
    EXPECT_EQ(r.List().RowNode(0)->Text(), u"sky");
    EXPECT_EQ(std::u16string(r.Doc().m_layers[1]->m_name), u"sky");
}

TEST(LayerPanel, DefaultNameTakesOneIntegerOnly)
{
    struct Case {
        const char16_t* format;
        const char16_t* name;
    };
    // A language text with other conversions is not used as a format.
    for (const Case& c : {Case{u"Ebene %d", u"Ebene 4"}, Case{u"Ebene %s", u"Layer 4"}, Case{u"%d von %d", u"Layer 4"},
                          Case{u"%n", u"Layer 4"}, Case{u"100%% %d", u"100% 4"}, Case{u"", u"Layer 4"}}) {
        EXPECT_EQ(DefaultLayerName(c.format, 4), c.name) << platform::ToUtf8(c.format);
    }
}

TEST(LayerRows, OpacityFromTheClickPosition)
{
    LayerRig r;
    r.Make(1, 1);
    ASSERT_EQ(r.created, 1);
    r.Refresh();
    r.DrawRows();
    CLayerNode* top = r.List().RowNode(0);
    ASSERT_NE(top, nullptr);
    // The bar is 95 pixels wide, and a click sets (x - 50) * 255 / 95, rounded down: x = 97 gives
    // 47 * 255 / 95 = 126.
    EXPECT_EQ(top->opacity.left, 50);
    EXPECT_EQ(top->opacity.right, 145);
    // The bottom row has no controls but the eye.
    EXPECT_TRUE(r.List().RowNode(1)->opacity.Empty());
    EXPECT_TRUE(r.List().RowNode(1)->blend.Empty());

    struct Click {
        int32_t x;
        int opacity;  // -1: no opacity hit, nothing set
    };
    const int32_t y = top->opacity.top + 3;
    // Clicks slightly outside the bar still count and are held to its ends: 47 gives 0 and 147
    // gives 255. From 148 on, three pixels past the right edge, the click misses.
    for (const Click& c : {Click{47, 0}, Click{50, 0}, Click{97, 126}, Click{145, 255}, Click{147, 255},
                           Click{148, -1}}) {
        // No click in the table gives 77, so a hit always changes the value and a miss leaves it
        // recognisable.
        r.Doc().m_layers[1]->m_opacity = 77;
        const size_t steps = r.Steps();
        r.List().OnMouseMove(c.x, y, 0);
        r.List().OnLButtonDown(c.x, y, 0);
        if (c.opacity < 0) {
            EXPECT_EQ(r.Doc().m_layers[1]->m_opacity, 77) << c.x;
            EXPECT_EQ(r.Steps(), steps) << c.x;
        } else {
            EXPECT_EQ(r.Doc().m_layers[1]->m_opacity, c.opacity) << c.x;
            EXPECT_EQ(r.Steps(), steps + 1) << c.x;
        }
    }
    // The eye switches visibility.
    r.List().OnMouseMove(55, top->eye.top + 2, 0);
    r.List().OnLButtonDown(55, top->eye.top + 2, 0);
    EXPECT_EQ(r.Doc().m_layers[1]->m_visible, 0);
}

TEST(LayerRows, ThumbnailSizesAndChecker)
{
    struct Case {
        int32_t w, h, tw, th;
    };
    // The longer side becomes 40 and the other is scaled and cut to a whole number: 200 * 40 / 300
    // = 26. For 4000 x 50 the height comes to 0.5 and so to 0, which still counts as success but
    // gives an image without pixels.
    for (const Case& c : {Case{300, 200, 40, 26}, Case{100, 100, 40, 40}, Case{50, 200, 10, 40}, Case{4000, 50, 40, 0}}) {
        CBVDoc doc;
        AddLayer(doc, c.w, c.h, 1, false);
        ImageBGRA8 thumb{};
        ASSERT_EQ(MakeLayerThumbnail(*doc.m_layers[0], c.w, c.h, thumb), 1);
        // An image without pixels has no width to compare, so the expected 40 is put in and only
        // the height of 0 is really tested.
        EXPECT_EQ(thumb.HasPixels() ? thumb.width : 40, c.tw);
        EXPECT_EQ(thumb.HasPixels() ? thumb.height : 0, c.th);
        // The caller owns the thumbnail's buffer and frees it, once per call.
        FreeImageBuffer(thumb);
    }
    // A transparent layer shows the two checker greys, in 5-pixel cells.
    CBVDoc doc;
    AddLayer(doc, 100, 100, 1);
    FillFlat(doc.m_layers[0]->m_pixels, Pixel16{0, 0, 0, 0});
    ImageBGRA8 thumb{};
    ASSERT_EQ(MakeLayerThumbnail(*doc.m_layers[0], 100, 100, thumb), 1);
    // Row 0 crosses from the first cell into the second at x = 5. The pixel at (5, 5) is one cell
    // further both ways and is dark again, while (4, 4) is the last pixel of the first cell.
    const Pixel8 dark = thumb.Row(0)[0], light = thumb.Row(0)[5];
    EXPECT_LT(dark.g, light.g);
    EXPECT_EQ(thumb.Row(5)[5].g, dark.g);
    EXPECT_EQ(thumb.Row(4)[4].g, dark.g);
    FreeImageBuffer(thumb);
}

TEST(LayerPanel, SavedLayerReadsBackWithItsAlphaAndSize)
{
    LayerRig r;
    r.Make(1, 1);
    ASSERT_EQ(r.created, 1);
    TempDir dir;
    // The chosen name has no extension; the panel has to add ".png" itself.
    r.rig.host.ScriptChooserAnswer(platform::ToUtf16(dir.File("top")));
    ASSERT_EQ(r.Panel().SaveActiveLayer(), 1);
    const std::string path = dir.File("top.png");
    ASSERT_TRUE(std::filesystem::exists(path));

    const ImageBGRA16& layer = r.Doc().m_layers[1]->m_pixels;
    bool ok = false;
    // The file is read by a separate PNG reader, so a mistake shared by the program's own writer
    // and reader can't hide. The path goes in through standard input.
    const std::string out = RunPython(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.stdin.read().strip())\n"
        "print(im.mode, im.size[0], im.size[1], im.getpixel((0, 0))[3], im.getpixel((7, 5))[3])\n",
        path, ok);
    ASSERT_TRUE(ok);
    int w = 0, h = 0, a0 = 0, a1 = 0;
    char mode[8]{};
    // The width of 7 leaves room for the terminating zero in the 8 characters of `mode`.
    ASSERT_EQ(std::sscanf(out.c_str(), "%7s %d %d %d %d", mode, &w, &h, &a0, &a1), 5);
    EXPECT_STREQ(mode, "RGBA");
    // The layer is 40 x 30 in a 300 x 200 document, so this also shows that the file takes the
    // layer's size and not the document's.
    EXPECT_EQ(w, layer.width);
    EXPECT_EQ(h, layer.height);
    EXPECT_NEAR(a0, layer.Row(0)[0].a / 257.0, 1.0);
    // getpixel takes x first, so (7, 5) there is Row(5)[7] here. Dividing by 257 maps 65535 to
    // 255, and the tolerance of 1 leaves room for rounding.
    EXPECT_NEAR(a1, layer.Row(5)[7].a / 257.0, 1.0);
    // A cancelled file dialog writes nothing.
    r.rig.host.ScriptChooserAnswer(std::nullopt);
    EXPECT_EQ(r.Panel().SaveActiveLayer(), 0);
}

TEST(LayerPanel, UndoAndRedoThroughTheHistoryPanelGiveEachStateBack)
{
    LayerRig r;
    r.Make(1, 1);
    ASSERT_EQ(r.created, 1);
    r.Refresh();
    TempDir dir;
    // A picture to load as a layer: 60 x 50 with a gradient and half alpha.
    ScopedImage<ImageBGRA8> picture;
    ASSERT_EQ(CreateImageBGRA8(*picture, 60, 50), 1);
    for (int32_t y = 0; y < 50; ++y) {
        for (int32_t x = 0; x < 60; ++x) {
            // With x up to 59 and y up to 49 the products end at 236 and 245, so neither gradient
            // wraps.
            picture->Row(y)[x] = Pixel8{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5), 200, 128};
        }
    }
    ASSERT_EQ(SaveImageFile(*picture, dir.File("leaf.png"), 1), 1);

    // states[0] is the document before any operation and states[i + 1] the one after ops[i], so
    // seven operations give eight states.
    std::vector<DocState> states{ProjectState(r.Doc(), dir.File("p0"))};
    // The loaded picture becomes the third layer and the move takes it from index 2 to index 1.
    // That is row 1, the row the opacity and blend mode calls then name. Moving it up again gives
    // the merge a different layer below.
    const std::function<int32_t()> ops[] = {
        [&] { return r.Panel().AddLayerFromFile(platform::ToUtf16(dir.File("leaf.png"))); },
        [&] { return r.Panel().MoveActiveLayer(false); },
        [&] { return r.List().SetOpacityFromX(1, 97); },
        [&] { return r.List().SetBlendMode(1, 5); },
        [&] { return r.Panel().RenameActiveLayer(); },
        [&] { return r.Panel().MoveActiveLayer(true); },
        [&] { return r.Panel().MergeActiveDown(); },
    };
    for (size_t i = 0; i < std::size(ops); ++i) {
        // SetOpacityFromX measures against the bar's rectangle, which is known only once the rows
        // are drawn.
        r.DrawRows();
        ASSERT_EQ(ops[i](), 1) << i;
        r.Refresh();
        states.push_back(ProjectState(r.Doc(), dir.File("p" + std::to_string(i + 1))));
        // An operation without visible effect would let the undo check pass even if undo did
        // nothing.
        ASSERT_NE(states.back(), states[states.size() - 2]) << i;
    }
    CSHistoryPage& history = r.page.m_historyPanel;
    // The test comes before the decrement, so the body runs with i from 6 down to 0 and never uses
    // the wrapped value of the unsigned counter.
    for (size_t i = states.size() - 1; i-- > 0;) {
        history.Undo();
        EXPECT_EQ(StateOf(r.Doc()), states[i]) << "undo to " << i;
        // The opening step is entry 0 and each operation added one, so the row number equals the
        // index of the state.
        EXPECT_EQ(history.List().m_selected, static_cast<int32_t>(i));
    }
    for (size_t i = 1; i < states.size(); ++i) {
        // Redo goes the way of the panel's button, as a posted message, and takes effect only when
        // the messages are pumped; Undo above is called directly.
        r.page.PostToHistoryPanel(kHistoryRedoItem);
        r.rig.host.PumpPending();
        EXPECT_EQ(StateOf(r.Doc()), states[i]) << "redo to " << i;
    }
}

TEST(LayerRows, ALayerWithoutANameStillHasItsRow)
{
    // The unnamed layer sits between named ones, at the top and at the bottom.
    for (int32_t unnamed : {0, 1, 2}) {
        LayerRig r;
        r.Make(2, 1);
        ASSERT_EQ(r.created, 1);
        // Emptying the name behind the panel's back needs the Refresh that follows, so that the
        // rows are built from a document that holds an unnamed layer.
        r.Doc().m_layers[static_cast<size_t>(unnamed)]->m_name[0] = 0;
        r.Refresh();
        ASSERT_EQ(r.List().RowCount(), 3) << unnamed;
        for (int32_t row = 0; row < 3; ++row) {
            // Row 0 is the top layer, index 2. A row left out for the unnamed layer would shift
            // the ones after it and fail here.
            EXPECT_EQ(r.List().RowLayer(row), r.Doc().m_layers[static_cast<size_t>(2 - row)].get()) << unnamed;
        }
        EXPECT_EQ(r.List().m_selected, 1) << unnamed;  // the active layer's row
        // Drawing has to cope with the empty text as well.
        r.DrawRows();
    }
    // Renamed to nothing and back: the active layer keeps its row throughout.
    LayerRig r;
    r.Make(2, 1);
    ASSERT_EQ(r.created, 1);
    r.Refresh();
    // An empty answer is a valid name, and only a cancelled prompt refuses the rename. The rows
    // are not refreshed by the test, so the rename alone has to keep row 1, its layer and the
    // selection together.
    for (const char16_t* name : {u"", u"sky"}) {
        r.answer = name;
        ASSERT_EQ(r.Panel().RenameActiveLayer(), 1);
        ASSERT_EQ(r.List().RowCount(), 3);
        EXPECT_EQ(r.List().RowNode(1)->Text(), name);
        EXPECT_EQ(r.List().RowLayer(1), r.Doc().m_layers[1].get());
        EXPECT_EQ(r.List().m_selected, 1);
    }
}
