/*
 * Exercises the batch print dialog without a user: a fixture supplies the configuration folder,
 * the printer, the name prompt and the message sink, and the tests call the dialog's handlers
 * directly and read back its job, controls and PDF. The working order is photos, a size row,
 * copies, an arrangement, then OK. The dialog's callbacks hold the fixture's address, so a fixture
 * has to outlive the dialogs it opens.
 */
#include "output/BatchPrintDlg.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ImageCodec.h"
#include "platform/Utf.h"
#include "support/PdfPages.h"
#include "support/TempDir.h"
#include "ui/STree.h"
#include "ui/SpriteTestKit.h"
#include "ui/UIResources.h"

namespace {

struct BatchRig {
    BatchRig()
    {
        // The value is copied because the pointer from getenv may not survive the setenv that
        // follows. An unset variable and an empty one both leave saved empty, and the destructor
        // then unsets it.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved = old;
        ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        pdf = dir.File("batch.pdf");
        CPrintManage::SetPrinterChooser([this]() {
            platform::PrinterMetrics m;
            // Metrics are in tenths of a millimetre: 2032 / 254 = 8 inches and 2667 / 254 = 10.5
            // inches.
            m.printableWidth = 2032;  // 8 x 10.5 inches
            m.printableHeight = 2667;
            return platform::OpenFilePrinter(pdf, m);
        });
    }
    ~BatchRig()
    {
        // The chooser is static and captured this fixture, so it has to be cleared before the
        // fixture goes away.
        CPrintManage::SetPrinterChooser(nullptr);
        if (saved.empty()) ::unsetenv("XDG_CONFIG_HOME");
        else ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    }
    // Writes a one-colour photo. The preview test searches for this same blue 40, green 90, red
    // 160, so the two places must change together.
    std::u16string Photo(const std::string& name)
    {
        ScopedImage<ImageBGRA8> photo;
        EXPECT_EQ(CreateImageBGRA8(*photo, 300, 200), 1);
        for (int32_t y = 0; y < 200; ++y) {
            for (int32_t x = 0; x < 300; ++x) photo->Row(y)[x] = Pixel8{40, 90, 160, 255};
        }
        EXPECT_EQ(SaveImageFile(*photo, dir.File(name), 0), 1);
        return platform::ToUtf16(dir.File(name));
    }
    // Photos and callbacks are in place before OnInitDialog runs. The name prompt reads the
    // fixture's name when it is called, so a test may set it after opening the dialog.
    std::unique_ptr<CBatchPrintDlg> Open(const std::vector<std::u16string>& photos)
    {
        auto d = std::make_unique<CBatchPrintDlg>();
        for (const std::u16string& p : photos) d->AddPhotoFile(p);
        d->report = [this](std::u16string_view text) { told.emplace_back(text); };
        d->askName = [this](std::u16string& text) {
            text = name;
            return 1;
        };
        d->runPrepare = [](CPrintPrepare& prepare) { return prepare.Run(); };
        EXPECT_EQ(d->CreateFromTemplate(kBatchPrintLayout), 1);
        EXPECT_EQ(d->OnInitDialog(), 1);
        return d;
    }
    // Row 0 is the custom entry (-1 in m_sizeRows); it is selected first so that the typed sizes
    // are the ones used.
    static void Custom(CBatchPrintDlg& d, const char16_t* w, const char16_t* h)
    {
        d.SelectSizeRow(0);
        d.GetControl(kBatchWidthEdit)->SetText(w);
        d.GetControl(kBatchHeightEdit)->SetText(h);
    }
    static int32_t Enabled(CBatchPrintDlg& d, int32_t id) { return d.GetControl(id)->m_enabled; }

    WindowRig rig{1280, 900};
    TempDir dir;
    std::string saved, pdf;
    std::u16string name;
    std::vector<std::u16string> told;
};

}  // namespace

TEST(BatchPrintDialog, OrderArrangePrintAndEveryChangeNeedsANewArrangement)
{
    BatchRig r;
    const std::u16string a = r.Photo("a.png"), b = r.Photo("b.png");
    CBatchPrintDlg refuses;
    EXPECT_EQ(refuses.AddPhotoFile(u"/x/shot.cr2"), 0);  // camera raw
    EXPECT_EQ(refuses.AddPhotoFile(u"/x/notes.txt"), 0);
    auto d = r.Open({a, b});
    EXPECT_EQ(BatchRig::Enabled(*d, 1), 0);
    EXPECT_EQ(BatchRig::Enabled(*d, kBatchArrange), 0);

    BatchRig::Custom(*d, u"9", u"12");
    EXPECT_EQ(d->AddCopies(true), 0);  // larger than the page
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.told[0], GetLocalString(u"Cannotfitin"));
    BatchRig::Custom(*d, u"4", u"6");
    ASSERT_EQ(d->AddCopies(true), 1);
    d->FullPageCopy();  // no copy row selected: a full page for both photos
    // One 4 x 6 and one full page for each of two photos make 4 copies; the list adds a row for
    // each photo, 2 + 4 = 6.
    EXPECT_EQ(d->m_job.OrderedCopies(), 4);
    auto* copies = dynamic_cast<CSTree*>(d->GetControl(kBatchCopyList));
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(copies->RowCount(), 6);

    // Arrange goes through the button message here, so the dialog's message routing is covered
    // too.
    d->OnMessage([] { SpriteMessage m; m.code = kSmButtonClicked; m.p1 = kBatchArrange; return m; }());
    EXPECT_EQ(d->m_job.PageCount(), 3);  // two full pages, the 4 x 6 pair on the third
    EXPECT_EQ(BatchRig::Enabled(*d, 1), 1);
    std::u16string pages;
    d->GetControl(kBatchPageText)->GetText(pages);
    EXPECT_FALSE(pages.empty());
    // The preview shows the photo's thumbnail on the pages.
    // The surface the dialog draws on once shown.
    if (!d->m_surface.HasPixels()) {
        ASSERT_EQ(CreateImageBGRA8(d->m_surface, d->m_dialogWidth, d->m_dialogHeight), 1);
    }
    {
        d->DrawPreview();
        int64_t photoPixels = 0;
        for (int32_t y = d->m_previewRect.top; y < d->m_previewRect.bottom; ++y) {
            for (int32_t x = d->m_previewRect.left; x < d->m_previewRect.right; ++x) {
                const Pixel8 p = d->m_surface.Row(y)[x];
                // The tolerance of 8 in each channel leaves room for small changes when the photo
                // is scaled down.
                if (std::abs(p.b - 40) < 8 && std::abs(p.g - 90) < 8 && std::abs(p.r - 160) < 8) ++photoPixels;
            }
        }
        EXPECT_GT(photoPixels, 1000);
    }

    // Removing a copy discards the arrangement: Print waits for a new one.
    d->SelectCopyRow(1);
    // Row 0 is the photo and row 1 its 4 x 6 copy, so one copy goes and the photo stays: 4 - 1 =
    // 3.
    d->RemoveSelectedRow();
    EXPECT_EQ(d->m_job.OrderedCopies(), 3);
    EXPECT_EQ(d->m_job.PageCount(), 0);
    EXPECT_EQ(BatchRig::Enabled(*d, 1), 0);
    EXPECT_EQ(d->OnOK(), 0);

    d->Arrange();
    // The first message told was the size refusal, so only a second one can explain a failure
    // here. Two full pages and the single 4 x 6 left give the three PDF pages checked below.
    ASSERT_EQ(d->OnOK(), 1) << (r.told.size() > 1 ? platform::ToUtf8(r.told.back()) : "");
    EXPECT_EQ(d->m_result, 1);
    EXPECT_EQ(PdfPageCount(r.pdf), 3);
}

TEST(BatchPrintDialog, SavedSizesAreListedWhenTheyFitAndDeletedAgain)
{
    BatchRig r;
    auto d = r.Open({r.Photo("a.png")});
    BatchRig::Custom(*d, u"5", u"7");
    r.name = u"5x7";
    d->SaveCustomSize();
    BatchRig::Custom(*d, u"7", u"5");  // the same size turned: nothing new
    d->SaveCustomSize();
    ASSERT_EQ(d->m_sizes.presets.size(), 1u);
    // A preset larger than the page is kept but not listed.
    AddOrReplacePaperSize(d->m_sizes.presets, u"poster", 20, 30);
    d->FillSizeList();
    // -1 is the custom row and 0 the index of the 5 x 7 preset; the 20 x 30 poster at index 1 has
    // no row.
    EXPECT_EQ(d->m_sizeRows, (std::vector<int32_t>{-1, 0}));

    d->SelectSizeRow(1);
    ASSERT_EQ(d->AddCopies(true), 1);
    d->SelectSizeRow(1);
    d->DeleteSelectedSize();
    EXPECT_EQ(d->m_sizes.presets.size(), 1u);  // the poster is left
    // The copy keeps its size as a custom copy.
    ASSERT_EQ(d->m_rows.size(), 2u);
    // Deleting preset 0 moves the poster to index 0, so a copy that kept its old index would now
    // name the wrong size.
    EXPECT_EQ(d->m_rows[1].preset, -1);
    EXPECT_EQ(d->m_rows[1].width, 5.0);

    // Reading the list afresh shows that the deletion reached the stored settings, not just the
    // dialog's own list.
    PaperSizeList again;
    LoadPaperSizes(again);
    ASSERT_EQ(again.presets.size(), 1u);
    EXPECT_EQ(PaperSizeName(again.presets[0]), u"poster");
}

TEST(BatchPrintDialog, AFailedPreparationOrJobIsReportedAndTheDialogStaysOpen)
{
    BatchRig r;
    auto d = r.Open({r.Photo("a.png")});
    BatchRig::Custom(*d, u"2", u"3");
    ASSERT_EQ(d->AddCopies(true), 1);
    d->Arrange();
    // The photo went away: the preparation fails.
    std::remove(platform::ToUtf8(d->m_job.m_photos[0].path).c_str());
    EXPECT_EQ(d->OnOK(), 0);
    EXPECT_NE(d->m_result, 1);
    ASSERT_FALSE(r.told.empty());
    EXPECT_NE(r.told.back().find(u"a"), std::u16string::npos);
    EXPECT_EQ(d->m_busy, 0);
    // The failed run leaves the arrangement in place, which is why Print stays enabled.
    EXPECT_EQ(BatchRig::Enabled(*d, 1), 1);  // the user may try again
}
