// The edit view's panels and its own commands, and the page's clipboard and
// close question, on a real page: the item sets of an ordinary and a host
// page, the zoom buttons and menu, the histogram picture, deselecting into
// "Lastarea", smart erase and deletion of the selected pixels (upper and
// bottom layer, the fill colour remembered), adding an image, copy of a
// selected part, paste, and the close question's cases.
#include "EditorTestKit.h"

#include <algorithm>
#include <set>

#include "app/ClipboardImage.h"
#include "algorithms/ImageInpainting.h"
#include "editor/EditPage.h"
#include "editor/LayerList.h"
#include "editor/MaskPage.h"
#include "platform/WindowPng.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/ClipboardOps.h"

namespace {

struct PanelPageRig {
    explicit PanelPageRig(int32_t hostHandOff = 0)
        : config("XDG_CONFIG_HOME", dir.File("config")), page(u"photo.png", 0)
    {
        EditorTempRoot();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        SetMenuAnimationEnabled(false);
        parent = rig.Probe(0, 0, 1200, 900);
        page.m_hostHandOff = hostHandOff;
    }
    void Create()
    {
        created = page.Create(parent, rig.window.get(), 1000, 0, 0, 1000, 700, 1);
        parent->AddChild(&page);
        HistoryAddStep(page.m_history, kHistoryDocument, 0, u"open", 0, 0, nullptr, 0);
        View().messageBox = [this](std::u16string_view text, int32_t, int32_t) {
            told.emplace_back(text);
            return boxAnswer;
        };
        View().runWithProgress = [this](CAlgorithm*, const void* params, std::u16string_view, ImageBGRA16* image) {
            const auto* p = static_cast<const InpaintParams*>(params);
            ScopedImage<Gray8> copy;
            if (p != nullptr && p->mask != nullptr) CopyGray8(*copy, *p->mask);
            runMask = copy->HasPixels() ? std::vector<uint8_t>(copy->data, copy->data + copy->byteSize)
                                        : std::vector<uint8_t>{};
            runMaskWidth = copy->width;
            runImage = image;
            return runAnswer;
        };
    }
    ~PanelPageRig()
    {
        page.SetActiveTool(nullptr);
        page.Release(0);
        SetMenuAnimationEnabled(true);
        SetProgramFolder(u"");
    }
    CSEditView& View() { return page.m_view; }
    CBVDoc& Doc() { return page.m_doc; }
    void Click(CPanelSprite& panel, int32_t id)
    {
        PostSpriteMessage(&View(), kSmPanelClicked, id, 0, &panel);
        rig.host.PumpPending();
    }
    void Select(uint8_t value)
    {
        ASSERT_EQ(CreateGray8(Doc().m_selection, Doc().m_width, Doc().m_height), 1);
        std::fill_n(Doc().m_selection.data, Doc().m_selection.byteSize, value);
    }
    std::set<int32_t> Ids(CPanelSprite& panel)
    {
        std::set<int32_t> ids;
        for (int32_t i = 0; i < panel.ItemCount(); ++i) ids.insert(panel.ItemAt(i)->id);
        return ids;
    }

    TempDir dir;
    ScopedEnv config;
    WindowRig rig{1200, 900};
    CProbeSprite* parent = nullptr;
    CSEditPage page;
    int32_t created = 0;
    std::vector<std::u16string> told;
    int32_t boxAnswer = 1;
    int32_t runAnswer = 1;
    std::vector<uint8_t> runMask;
    int32_t runMaskWidth = 0;
    ImageBGRA16* runImage = nullptr;
};

// A 32-bit bottom-up bitmap block of w x h pixels of one colour.
std::vector<uint8_t> Dib32(int32_t w, int32_t h, Pixel8 colour)
{
    std::vector<uint8_t> dib = platform::NewDibBlock32(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    for (size_t i = kBitmapInfoHeaderSize; i + 3 < dib.size(); i += 4) {
        dib[i] = colour.b;
        dib[i + 1] = colour.g;
        dib[i + 2] = colour.r;
        dib[i + 3] = colour.a;
    }
    return dib;
}

}  // namespace

TEST(EditViewPanels, OrdinaryAndHostPagesShowTheirItems)
{
    {
    PanelPageRig r;
    AddLayer(r.Doc(), 300, 200, 1);
    r.Create();
    ASSERT_EQ(r.created, 1);
    EXPECT_EQ(r.Ids(r.View().m_topPanel), (std::set<int32_t>{1, 2, 3, 4, 11, 12, 13, 15, 21, 22, 31}));
    EXPECT_EQ(r.Ids(r.View().m_selectionPanel), (std::set<int32_t>{101, 102, 103, 104}));
    // Dialogs that do not exist yet leave their buttons disabled; add image works.
    for (int32_t id : {11, 12, 13, 22}) EXPECT_EQ(r.View().m_topPanel.GetItem(id)->enabled, 0) << id;
    EXPECT_EQ(r.View().m_topPanel.GetItem(15)->enabled, 1);
    EXPECT_EQ(r.View().m_topPanel.GetItem(1)->icon.width, 19);  // the zoom icons at half size
    EXPECT_EQ(r.View().m_topPanel.GetItem(11)->icon.width, 38);
    // The histogram follows the view's right edge.
    const PanelItem* histogram = r.View().m_topPanel.GetItem(21);
    EXPECT_EQ(histogram->right, r.View().Width() - 80);
    }
    PanelPageRig host(1);
    AddLayer(host.Doc(), 300, 200, 1);
    host.Create();
    ASSERT_EQ(host.created, 1);
    EXPECT_EQ(host.Ids(host.View().m_topPanel), (std::set<int32_t>{1, 2, 3, 4, 21, 31, 99}));
}

TEST(EditViewPanels, ZoomButtonsAndMenu)
{
    PanelPageRig r;
    AddLayer(r.Doc(), 2000, 1500, 1);
    r.Create();
    CSEditView& v = r.View();
    const double fit = v.Zoom();
    ASSERT_LT(fit, 1.0);
    // 100 % shows the top-left corner, whatever was visible before.
    v.m_zoom = 2;
    v.SetScroll(900, 700);
    r.Click(v.m_topPanel, 4);
    EXPECT_DOUBLE_EQ(v.Zoom(), 1.0);
    EXPECT_EQ(v.VisibleRect().left, 0);
    EXPECT_EQ(v.VisibleRect().top, 0);
    r.Click(v.m_topPanel, 1);
    EXPECT_GT(v.Zoom(), 1.0);
    r.Click(v.m_topPanel, 3);
    EXPECT_DOUBLE_EQ(v.Zoom(), fit);
    EXPECT_EQ(v.m_topPanel.PressedIndex(), -1);

    r.Click(v.m_topPanel, 31);
    CSMenu& menu = v.m_zoomMenu;
    ASSERT_EQ(menu.ItemCount(), 11u);
    EXPECT_EQ(menu.Item(0).command, 1);
    EXPECT_EQ(std::u16string(menu.Item(0).caption), LocalText(u"bestfit"));
    EXPECT_EQ(menu.Item(1).separator, 1);
    EXPECT_EQ(menu.Item(1).rowHeight, 10);
    EXPECT_EQ(std::u16string(menu.Item(5).caption), u"100%");
    EXPECT_EQ(menu.Item(5).command, 5);
    EXPECT_EQ(r.rig.window->TopPopup(), &menu);
    // Its choice comes back as a command to the view.
    PostSpriteMessage(&v, kSmMenuCommand, 5, 0, &menu);
    r.rig.host.PumpPending();
    EXPECT_DOUBLE_EQ(v.Zoom(), 1.0);
}

TEST(EditViewPanels, HistogramBarsAndTheirLimits)
{
    ScopedImage<ImageBGRA16> image;
    ASSERT_EQ(CreateImageBGRA16(*image, 64, 40), 1);
    FillFlat(*image, Pixel16{0x8000, 0x8000, 0x8000, 0xFFFF});
    image->Pixels()[0] = Pixel16{0, 0, 0xFFFF, 0xFFFF};  // one red pixel: a bar too short to show
    ScopedImage<ImageBGRA8> picture;
    ASSERT_EQ(DrawHistogramPicture(*image, *picture, 38), 1);
    ASSERT_EQ(picture->width, 128);
    ASSERT_EQ(picture->height, 38);
    // Bin 64 holds 2559 of 2560 pixels in every channel and in grey: the
    // scale is 4 x 2560 / 128 = 80, the bars fill the column, and the grey
    // subtraction wraps the colours' 80 round to 220.
    for (int32_t y : {0, 37}) {
        const Pixel8 p = picture->Row(y)[64];
        EXPECT_EQ(p.r, 220) << y;
        EXPECT_EQ(p.g, 220);
        EXPECT_EQ(p.b, 220);
        EXPECT_EQ(p.a, 255);
    }
    const Pixel8 empty = picture->Row(37)[10];
    EXPECT_EQ(empty.r, 0);
    EXPECT_EQ(empty.a, 255);
    // Bin 127 of red holds one pixel: 38 x 1 / 80 = 0, no bar.
    EXPECT_EQ(picture->Row(37)[127].r, 0);

    // A picture of 113025456 pixels of one grey (under 11000 x 11000): 38
    // times that count is 2^32 + 32, which in 32 bits would leave no bar.
    HistogramBins bins{};
    const uint64_t many = 113'025'456;
    bins.red[64] = bins.green[64] = bins.blue[64] = bins.grey[64] = many;
    ASSERT_EQ(DrawHistogramBins(bins, many, many, *picture, 38), 1);
    EXPECT_EQ(picture->Row(0)[64].r, 220);
    EXPECT_EQ(picture->Row(0)[63].r, 0);

    // Fewer than a quarter of the pixels opaque: an empty picture.
    for (int64_t i = 0; i < image->pixelCount * 4 / 5; ++i) image->Pixels()[i].a = 0;
    ASSERT_EQ(DrawHistogramPicture(*image, *picture, 38), 1);
    EXPECT_EQ(picture->Row(37)[64].a, 0);
}

TEST(EditViewPanels, DeselectKeepsLastareaAndHidesThePanel)
{
    PanelPageRig r;
    AddLayer(r.Doc(), 300, 200, 1);
    r.Create();
    r.Select(0);
    r.Doc().m_selection.Row(50)[40] = 255;
    ASSERT_TRUE(r.View().PlaceSelectionPanel());
    // "More" opens the editor's selection menu.
    r.Click(r.View().m_selectionPanel, 104);
    EXPECT_EQ(r.rig.window->TopPopup(), &r.View().m_selectionMenu);
    EXPECT_GT(r.View().m_selectionMenu.ItemCount(), 5u);
    EXPECT_GE(r.View().m_selectionMenu.FindItem(nullptr, 16009), 0);
    r.View().m_selectionMenu.Close(false);
    r.Click(r.View().m_selectionPanel, 101);
    EXPECT_FALSE(r.Doc().m_selection.HasPixels());
    EXPECT_EQ(r.View().m_selectionPanel.m_visible, 0);
    ASSERT_EQ(r.Doc().m_masks.size(), 1u);
    EXPECT_EQ(std::u16string(r.Doc().m_masks[0]->name), LastAreaName());
    const DocMask& kept = *r.Doc().m_masks[0];  // cut to the selected pixels
    EXPECT_EQ(kept.x, 40);
    ASSERT_TRUE(kept.plane.HasPixels());
    EXPECT_EQ(kept.plane.Row(0)[0], 255);
}

TEST(EditViewPanels, DeleteSelectionErasesAnUpperLayerOnlyOverTheDocument)
{
    PanelPageRig r;
    AddLayer(r.Doc(), 100, 80, 1);
    ScopedImage<ImageBGRA16> upper;
    ASSERT_EQ(CreateImageBGRA16(*upper, 60, 40), 1);
    FillFlat(*upper, Pixel16{1000, 2000, 3000, 0xFFFF});
    ASSERT_EQ(r.Doc().AddLayerFromImage(*upper, u"upper", -1), 1);
    CBVLayer& layer = *r.Doc().m_layers[1];
    layer.m_x = -20;  // reaches out of the document on the left
    layer.m_y = 10;
    r.Create();
    r.Select(128);
    r.Doc().m_selection.Row(10)[0] = 0;  // one unselected pixel
    ASSERT_EQ(r.View().DeleteSelection(), 1);
    const ImageBGRA16& px = layer.m_pixels;
    EXPECT_EQ(px.Row(0)[19].a, 0xFFFF);              // left of the document
    EXPECT_EQ(px.Row(0)[20].a, 0xFFFF);              // over an unselected pixel
    EXPECT_EQ(px.Row(0)[21].a, 65535 * 127 / 255);   // 32639
    EXPECT_EQ(px.Row(39)[59].a, 32639);
    EXPECT_EQ(px.Row(39)[59].r, 3000);               // colour kept
    EXPECT_EQ(std::u16string(r.page.m_history.m_entries.back().name), LocalText(u"hisdelsel"));
    EXPECT_EQ(r.page.m_history.m_entries.back().hasStep, 0);
    EXPECT_TRUE(r.Doc().m_selection.HasPixels());  // the selection stays
}

TEST(EditViewPanels, DeleteSelectionOnTheBottomLayerMixesTheRememberedFillColour)
{
    PanelPageRig r;
    AddLayer(r.Doc(), 50, 40, 1);
    FillFlat(r.Doc().m_layers[0]->m_pixels, Pixel16{10000, 20000, 30000, 0xFFFF});
    r.Create();
    r.Select(128);
    std::vector<Pixel16> offered;
    Pixel16 answer{0, 0, 0, 0};
    r.View().pickColour = [&](const Pixel16& initial) {
        offered.push_back(initial);
        return answer;
    };
    const size_t steps = r.page.m_history.m_entries.size();
    // Cancelled: nothing changes.
    EXPECT_EQ(r.View().DeleteSelection(), 0);
    EXPECT_EQ(r.Doc().m_layers[0]->m_pixels.Row(0)[0].b, 10000);
    EXPECT_EQ(r.page.m_history.m_entries.size(), steps);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].r, 0);
    EXPECT_EQ(offered[0].a, 0xFFFF);

    answer = Pixel16{60000, 0, 40000, 0xFFFF};  // b, g, r
    ASSERT_EQ(r.View().DeleteSelection(), 1);
    const Pixel16 p = r.Doc().m_layers[0]->m_pixels.Row(5)[5];
    EXPECT_EQ(p.b, (60000 * 128 + 10000 * 127) / 255);
    EXPECT_EQ(p.g, (0 * 128 + 20000 * 127) / 255);
    EXPECT_EQ(p.r, (40000 * 128 + 30000 * 127) / 255);
    EXPECT_EQ(p.a, 0xFFFF);
    // The next time the picker starts from the colour chosen.
    answer.a = 0;
    r.View().DeleteSelection();
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[2].b, 60000);
    EXPECT_EQ(offered[2].r, 40000);
}

TEST(EditViewPanels, SmartEraseOfAnUpperLayerUsesTheSelectionUnderItAndDropsIt)
{
    PanelPageRig r;
    AddLayer(r.Doc(), 100, 80, 1);
    AddLayer(r.Doc(), 40, 30, 2);
    CBVLayer& layer = *r.Doc().m_layers[1];
    layer.m_x = 70;  // columns 70..109: 30 over the document
    layer.m_y = 0;
    r.Create();
    r.Select(0);
    for (int32_t x = 60; x < 100; ++x) r.Doc().m_selection.Row(5)[x] = 255;
    r.Click(r.View().m_selectionPanel, 103);
    ASSERT_EQ(r.runImage, &layer.m_pixels);
    ASSERT_EQ(r.runMaskWidth, 40);
    EXPECT_EQ(r.runMask[5 * 40 + 0], 255);   // document column 70
    EXPECT_EQ(r.runMask[5 * 40 + 29], 255);  // document column 99
    EXPECT_EQ(r.runMask[5 * 40 + 30], 0);    // outside the document
    EXPECT_FALSE(r.Doc().m_selection.HasPixels());
    EXPECT_EQ(std::u16string(r.page.m_history.m_entries.back().name), LocalText(u"hismarterase"));

    // A failed run says so and keeps the selection as it was.
    r.Select(255);
    r.runAnswer = 0;
    EXPECT_EQ(r.View().SmartEraseSelection(&r.Doc().m_selection), 0);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.told[0], LocalText(u"smarterasefaild"));
    EXPECT_EQ(r.Doc().m_selection.Row(0)[0], 255);
}

TEST(EditViewPanels, AddImageLoadsAFileAsTheTopLayer)
{
    PanelPageRig r;
    AddLayer(r.Doc(), 100, 80, 1);
    r.Create();
    std::vector<uint8_t> bgra(20 * 10 * 4, 200);
    const std::string file = r.dir.File("add.png");
    ASSERT_EQ(platform::WriteFramePng(file, bgra.data(), 20, 10, 80), 1);
    r.rig.host.ScriptChooserAnswer(platform::ToUtf16(file));
    r.Click(r.View().m_topPanel, 15);
    ASSERT_EQ(r.Doc().LayerCount(), 2);
    EXPECT_EQ(r.Doc().m_layers[1]->m_pixels.width, 20);
    EXPECT_EQ(r.Doc().m_layers[1]->m_x, 40);  // centred
    EXPECT_EQ(r.page.m_history.m_entries.back().kind, kHistoryDocument);
    EXPECT_EQ(std::u16string(r.page.m_history.m_entries.back().name), LocalText(u"hisaddimage"));

    r.rig.host.ScriptChooserAnswer(platform::ToUtf16(r.dir.File("missing.png")));
    r.Click(r.View().m_topPanel, 15);
    EXPECT_EQ(r.Doc().LayerCount(), 2);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.told[0], LocalText(u"Cannotopenfile"));
}

TEST(PageClipboard, CopyOfASelectionOverAnOffsetLayerTakesThePartOverTheLayer)
{
    PanelPageRig r;
    AddLayer(r.Doc(), 100, 80, 1);
    ScopedImage<ImageBGRA16> upper;
    ASSERT_EQ(CreateImageBGRA16(*upper, 30, 20), 1);
    FillFlat(*upper, Pixel16{0, 0, 0xFFFF, 0xFFFF});
    ASSERT_EQ(r.Doc().AddLayerFromImage(*upper, u"upper", -1), 1);
    r.Doc().m_layers[1]->m_x = 10;
    r.Doc().m_layers[1]->m_y = 10;
    r.Create();
    // A selection from (0, 0) to (19, 14) with a soft column at x 19.
    r.Select(0);
    for (int32_t y = 0; y < 15; ++y) {
        for (int32_t x = 0; x < 20; ++x) r.Doc().m_selection.Row(y)[x] = x == 19 ? 100 : 255;
    }
    r.page.CopyToClipboard();
    const auto& formats = r.rig.host.MemoryClipboard().Formats();
    ASSERT_EQ(formats.count(platform::kCfDib), 1u);
    const std::vector<uint8_t>& dib = formats.at(platform::kCfDib);
    ScopedImage<ImageBGRA8> image;
    ASSERT_EQ(ParseDibBlock(dib.data(), dib.size(), *image), DibParse::kImage);
    // Only the 10 x 5 part over the layer (columns 10..19, rows 10..14).
    ASSERT_EQ(image->width, 10);
    ASSERT_EQ(image->height, 5);
    EXPECT_EQ(dib.size(), 40u + 10 * 5 * 4);
    EXPECT_EQ(image->Row(0)[0].r, 255);
    EXPECT_EQ(image->Row(0)[0].a, 255);
    EXPECT_EQ(image->Row(4)[9].a, 100);

    // Without a selection: the whole layer at its own size.
    FreeGray8(r.Doc().m_selection);
    r.page.CopyToClipboard();
    ASSERT_EQ(ParseDibBlock(formats.at(platform::kCfDib).data(), formats.at(platform::kCfDib).size(), *image),
              DibParse::kImage);
    EXPECT_EQ(image->width, 30);
    EXPECT_EQ(image->height, 20);
}

TEST(PageClipboard, PasteAddsALayerAboveTheActiveOne)
{
    PanelPageRig r;
    AddLayer(r.Doc(), 100, 80, 1);
    AddLayer(r.Doc(), 30, 20, 2);
    r.Create();
    r.Doc().SetActiveLayer(0);
    ASSERT_EQ(PutClipboardBytes(0, platform::kCfDib, nullptr), 1);
    EXPECT_EQ(r.page.PasteFromClipboard(), 0);  // an empty block
    const std::vector<uint8_t> dib = Dib32(7, 5, Pixel8{0, 0, 255, 0});
    ASSERT_EQ(PutClipboardBytes(dib.size(), platform::kCfDib, dib.data()), 1);
    ASSERT_EQ(r.page.PasteFromClipboard(), 1);
    ASSERT_EQ(r.Doc().LayerCount(), 3);
    const CBVLayer& pasted = *r.Doc().m_layers[1];
    EXPECT_EQ(std::u16string(pasted.m_name), LocalText(u"pastelayer"));
    EXPECT_EQ(pasted.m_pixels.width, 7);
    EXPECT_EQ(pasted.m_pixels.Row(0)[0].a, 0xFFFF);  // alpha all 0: opaque
    const HistoryEntry& e = r.page.m_history.m_entries.back();
    EXPECT_EQ(std::u16string(e.name), LocalText(u"hisPaste"));
    EXPECT_EQ(e.kind, kHistoryDocument);
    EXPECT_EQ(e.hasStep, 0);
}

TEST(PageClose, TheQuestionOnlyWhenStepsAreUnsavedAndAHiddenPageThatCannotShowStays)
{
    PanelPageRig r;
    AddLayer(r.Doc(), 100, 80, 1);
    r.Create();
    EXPECT_EQ(r.page.QueryClose(), 1);  // nothing since opening
    EXPECT_TRUE(r.told.empty());
    HistoryAddStep(r.page.m_history, kHistoryDocument, 0, u"step", 0, 0, nullptr, 0);
    r.page.m_savedIndex = 1;
    r.page.m_history.m_current = 0;  // undone below the saved state
    EXPECT_EQ(r.page.QueryClose(), 1);
    EXPECT_TRUE(r.told.empty());
    r.page.m_history.m_current = 1;
    r.page.m_savedIndex = 0;
    r.boxAnswer = 7;  // No: closes without writing
    EXPECT_EQ(r.page.QueryClose(), 1);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.told[0], LocalText(u"onclosesave"));
    r.boxAnswer = 6;  // Yes, but the save does not complete
    EXPECT_EQ(r.page.QueryClose(), 0);
    int32_t saves = 0;
    GetEditViewDialogs().save = [&saves](CSEditView&) { return ++saves, 1; };
    EXPECT_EQ(r.page.QueryClose(), 1);
    GetEditViewDialogs().save = nullptr;
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(r.page.m_savedIndex, 1);

    // A hidden page whose document cannot be read back asks nothing and stays.
    r.page.m_savedIndex = 0;
    r.told.clear();
    r.page.Show(0);
    r.page.showForClose = [](CSEditPage&) { return false; };
    EXPECT_EQ(r.page.QueryClose(), 0);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.told[0], LocalText(u"unexpect"));
}

TEST(PageClose, AHostPageWhoseHandBackReturnsStaysOpen)
{
    PanelPageRig r(1);
    AddLayer(r.Doc(), 100, 80, 1);
    r.Create();
    HistoryAddStep(r.page.m_history, kHistoryDocument, 0, u"step", 0, 0, nullptr, 0);
    int32_t handed = 0;
    r.page.handBack = [&handed](CSEditPage&) { ++handed; };
    r.boxAnswer = 6;
    EXPECT_EQ(r.page.QueryClose(), 0);
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(r.told[0], LocalText(u"pluginapplyask"));
    r.boxAnswer = 7;
    EXPECT_EQ(r.page.QueryClose(), 1);
    EXPECT_EQ(handed, 1);
}
