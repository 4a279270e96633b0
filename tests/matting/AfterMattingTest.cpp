// What a finished cut-out does to the edit document: separate, a new
// background from a file, the fill behind the subject, and the choice
// dialog's cards and its Discard question.
#include "MattingPageKit.h"

#include <cstring>

#include "core/BVDoc.h"
#include "matting/AfterMattingActions.h"
#include "matting/AfterMattingDlg.h"
#include "platform/Utf.h"
#include "platform/WindowPng.h"
#include "ui/SpriteMessage.h"
#include "ui/UIResources.h"

namespace {

// A 20 x 10 cut-out: opaque colour c in the 3 x 2 block at (5, 2), alpha
// 30000 at (9, 9), transparent elsewhere.
void MakeCutOut(ImageBGRA16& result, Pixel16 c)
{
    FillImage(result, 20, 10, Pixel16{0, 0, 0, 0});
    for (int32_t y = 2; y < 4; ++y) {
        for (int32_t x = 5; x < 8; ++x) result.Row(y)[x] = c;
    }
    result.Row(9)[9] = Pixel16{c.b, c.g, c.r, 30000};
}

int32_t AddPhotoLayer(CBVDoc& doc, Pixel16 c, int32_t kind)
{
    ScopedImage<ImageBGRA16> photo;
    FillImage(*photo, 20, 10, c);
    if (!doc.AddLayerFromImage(*photo, u"photo", -1)) return 0;
    doc.GetActiveLayer()->m_kind = kind;
    return 1;
}

}  // namespace

TEST(AfterMatting, SeparateLeavesTheBackgroundAndAddsTheSubject)
{
    CBVDoc doc;
    ASSERT_EQ(AddPhotoLayer(doc, Pixel16{1, 2, 3, 65535}, 0), 1);
    ScopedImage<ImageBGRA16> result;
    MakeCutOut(*result, Pixel16{100, 200, 300, 65535});
    CBVLayer* kept = AddMatteLayer(doc, *result, true);
    ASSERT_EQ(kept, doc.GetLayer(0));
    ASSERT_EQ(doc.LayerCount(), 2);
    EXPECT_EQ(doc.m_activeLayer, 1);
    const ImageBGRA16& background = kept->m_pixels;
    EXPECT_EQ(background.Row(2)[5].a, 0);       // the subject left it
    EXPECT_EQ(background.Row(9)[9].a, 65535 - 30000);
    EXPECT_EQ(background.Row(0)[0].a, 65535);   // the rest stays
    EXPECT_EQ(background.Row(2)[5].r, 3);       // colours untouched
    const CBVLayer* subject = doc.GetLayer(1);
    EXPECT_EQ(subject->m_x, 5);
    EXPECT_EQ(subject->m_y, 2);
    EXPECT_EQ(subject->m_pixels.width, 5);   // columns 5..9
    EXPECT_EQ(subject->m_pixels.height, 8);  // rows 2..9

    // A cut-out of another size changes nothing, not even the alpha.
    CBVDoc other;
    ASSERT_EQ(AddPhotoLayer(other, Pixel16{1, 2, 3, 65535}, 0), 1);
    ScopedImage<ImageBGRA16> small;
    FillImage(*small, 4, 4, Pixel16{0, 0, 0, 0});
    EXPECT_EQ(AddMatteLayer(other, *small, true), nullptr);
    EXPECT_EQ(other.LayerCount(), 1);
    EXPECT_EQ(other.GetLayer(0)->m_pixels.Row(0)[0].a, 65535);
}

TEST(AfterMatting, NewBackgroundKeepsTheDocumentsPathAndCentresTheSubject)
{
    TempDir dir;
    const std::string file = dir.File("beach.png");
    std::vector<uint8_t> bgra(40 * 30 * 4, 0);
    for (size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i] = 200;  // blue
        bgra[i + 3] = 255;
    }
    ASSERT_EQ(platform::WriteFramePng(file, bgra.data(), 40, 30, 40 * 4), 1);

    CBVDoc doc;
    ASSERT_EQ(AddPhotoLayer(doc, Pixel16{1, 2, 3, 65535}, 0), 1);
    doc.SetPath(u"/photos/portrait.jpg");
    ScopedImage<ImageBGRA16> result;
    MakeCutOut(*result, Pixel16{100, 200, 300, 65535});

    // A file that is no picture: the document stays as it was.
    EXPECT_EQ(ReplaceBackgroundWithImage(*result, doc, 1, platform::ToUtf16(dir.File("missing.png"))), 0);
    EXPECT_EQ(doc.m_width, 20);
    EXPECT_EQ(doc.LayerCount(), 1);

    ASSERT_EQ(ReplaceBackgroundWithImage(*result, doc, 1, platform::ToUtf16(file)), 1);
    EXPECT_EQ(std::u16string(doc.m_path), u"/photos/portrait.jpg");
    EXPECT_EQ(doc.m_width, 40);
    EXPECT_EQ(doc.m_height, 30);
    ASSERT_EQ(doc.LayerCount(), 2);
    const CBVLayer* subject = doc.GetLayer(1);
    EXPECT_EQ(std::u16string(subject->m_name), u"photo");
    EXPECT_EQ(subject->m_x, 10);  // (40 - 20) / 2
    EXPECT_EQ(subject->m_y, 10);  // (30 - 10) / 2
    // The selection is the subject's alpha where the layer lies.
    ASSERT_TRUE(doc.m_selection.HasPixels());
    EXPECT_EQ(doc.m_selection.Row(12)[15], 255);
    EXPECT_EQ(doc.m_selection.Row(19)[19], 30000 >> 8);
    EXPECT_EQ(doc.m_selection.Row(0)[0], 0);
    EXPECT_EQ(doc.m_selection.Row(11)[11], 0);
}

TEST(AfterMatting, FillBehindTheSubjectTakesTheSurroundings)
{
    // A textured background: blue 1000..5990, red 40000..44990.
    ScopedImage<ImageBGRA16> layer;
    FillImage(*layer, 256, 256, Pixel16{0, 0, 0, 65535});
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            const auto v = static_cast<uint16_t>((x * 37 + y * 53) % 500 * 10);
            layer->Row(y)[x] = Pixel16{static_cast<uint16_t>(1000 + v), 20000, static_cast<uint16_t>(40000 + v), 65535};
        }
    }
    ScopedImage<Gray8> mask;
    ASSERT_EQ(CreateGray8(*mask, 256, 256), 1);
    std::memset(mask->data, 0, static_cast<size_t>(mask->byteSize));
    for (int32_t y = 120; y < 136; ++y) {
        for (int32_t x = 120; x < 136; ++x) {
            layer->Row(y)[x] = Pixel16{60000, 0, 0, 65535};  // the subject's colour
            mask->Row(y)[x] = 255;
        }
    }
    ASSERT_EQ(InpaintMaskedArea(*layer, *mask), 1);
    for (int32_t y = 120; y < 136; ++y) {
        for (int32_t x = 120; x < 136; ++x) {
            const Pixel16 p = layer->Row(y)[x];
            ASSERT_TRUE(p.b >= 1000 && p.b < 6000 && p.r >= 40000 && p.r < 45000 && p.g == 20000)
                << x << "," << y << ": " << p.b << " " << p.g << " " << p.r;
        }
    }
    ScopedImage<Gray8> none;
    EXPECT_EQ(InpaintMaskedArea(*layer, *none), 0);
}

struct DialogRig {
    DialogRig()
    {
        MattingTempRoot();
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
    }
    ~DialogRig() { SetProgramFolder(u""); }
    WindowRig rig{1200, 900};
};

TEST(AfterMattingDialog, CardsChooseAndOnlyAConfirmedDiscardCloses)
{
    DialogRig r;
    CBVDoc doc;
    ASSERT_EQ(AddPhotoLayer(doc, Pixel16{1, 2, 3, 65535}, 0), 1);  // a background layer
    CAfterMattingDlg dialog;
    dialog.m_document = &doc;
    int32_t answer = 7;
    static int32_t* answerOf = nullptr;
    answerOf = &answer;
    dialog.m_askDiscard = [] { return *answerOf; };
    ASSERT_EQ(dialog.CreateFromTemplate(kAfterMattingLayout), 1);
    ASSERT_EQ(dialog.OnInitDialog(), 1);

    // Five cards on a 3 x 2 grid; the change card spans two cells.
    ASSERT_EQ(dialog.m_panel.ItemCount(), 5);
    const int32_t b = dialog.m_panel.Width() / 3, d = dialog.m_panel.Height() / 2;
    const SpriteRect wide = dialog.CardRect(kMatteChangeBackground);
    EXPECT_EQ(wide.right - wide.left, 2 * b);
    EXPECT_EQ(dialog.CardRect(kMatteDuplicate).left, 2 * b);
    EXPECT_EQ(dialog.CardRect(kMatteDuplicate).top, d);
    // A background layer cannot hold transparency.
    EXPECT_EQ(dialog.m_panel.GetItem(kMatteDeleteBackground)->enabled, 0);
    EXPECT_EQ(dialog.m_panel.GetItem(kMatteSeparate)->enabled, 0);
    EXPECT_EQ(dialog.m_panel.GetItem(kMatteDuplicate)->enabled, 1);

    // Enter and Discard only ask; No keeps the dialog.
    dialog.OnOK();
    EXPECT_EQ(dialog.m_result, 0);
    dialog.OnCancel();
    EXPECT_EQ(dialog.m_result, 0);
    answer = 6;
    dialog.OnCancel();
    EXPECT_EQ(dialog.m_result, 2);

    // A card click chooses.
    dialog.m_result = 0;
    SpriteMessage click;
    click.code = kSmPanelClicked;
    click.sender = &dialog.m_panel;
    click.p1 = kMatteDuplicate;
    dialog.OnMessage(click);
    EXPECT_EQ(dialog.m_result, kAfterMattingChosen);
    EXPECT_EQ(dialog.m_action, kMatteDuplicate);
    dialog.Release(0);
}
