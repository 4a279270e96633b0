#include "output/BatchPrintJob.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/ImageCodec.h"
#include "output/PrintManage.h"
#include "platform/Utf.h"
#include "support/PdfPages.h"
#include "support/TempDir.h"

namespace {

// A 300 x 200 landscape photo: grey with a black left quarter.
std::u16string WritePhoto(const TempDir& dir, const std::string& name)
{
    ScopedImage<ImageBGRA8> photo;
    EXPECT_EQ(CreateImageBGRA8(*photo, 300, 200), 1);
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 300; ++x) {
            const uint8_t v = x < 75 ? 0 : 120;
            photo->Row(y)[x] = Pixel8{v, v, v, 255};
        }
    }
    EXPECT_EQ(SaveImageFile(*photo, dir.File(name), 0), 1);
    return platform::ToUtf16(dir.File(name));
}

// 8 x 10.5 inches printable at 300 dpi.
platform::PrinterMetrics Page8By10_5()
{
    platform::PrinterMetrics m;
    m.printableWidth = 2032;
    m.printableHeight = 2667;
    return m;
}

void SetLetterPage(CBatchPrintJob& job) { job.SetPage(8, 10.5, 2032, 2667); }

}  // namespace

TEST(BatchPrintJob, CopiesGroupIntoRowsAndArrangeLargestFirst)
{
    CBatchPrintJob job;
    SetLetterPage(job);
    ASSERT_EQ(job.AddPhoto(u"/p/Sea.jpg"), 1);
    ASSERT_EQ(job.AddPhoto(u"/p/hill.png"), 1);
    EXPECT_EQ(job.AddPhoto(u"/P/sea.JPG"), 0);  // listed already, ignoring case
    EXPECT_EQ(job.m_photos[0].name, u"Sea");

    EXPECT_EQ(job.AddCopies(-1, 0, 4, 6), 1);            // one 4 x 6 for each photo
    EXPECT_EQ(job.AddCopies(0, 0, 6, 4), 1);             // and a second for the first
    EXPECT_EQ(job.AddCopies(0, -1, 0, 5), 0);            // zero: nothing
    EXPECT_EQ(job.AddCopies(0, -1, 9, 9), -1);           // larger than the page
    EXPECT_EQ(job.AddCopies(1, -1, 7.99, 10.49), 1);     // the full-page copy
    EXPECT_EQ(job.OrderedCopies(), 4);

    const std::vector<PrintCopyRow> rows = job.CopyRows(1);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_TRUE(rows[0].photoRow);
    EXPECT_EQ(rows[1].preset, 0);
    EXPECT_EQ(rows[1].count, 2);
    EXPECT_TRUE(rows[2].photoRow);
    EXPECT_EQ(rows[3].preset, -1);  // custom rows come before preset rows
    EXPECT_EQ(rows[3].width, 7.99);
    EXPECT_EQ(rows[4].count, 1);

    // The full page alone on page 0, the three 4 x 6 two to a page after it.
    EXPECT_EQ(job.Arrange(), 3);
    EXPECT_TRUE(job.CanPrint());
    const PrintCopyItem& full = job.m_photos[1].copies[1];
    EXPECT_EQ(full.page, 0);
    const PrintCopyItem& first = job.m_photos[0].copies[0];
    EXPECT_EQ(first.page, 1);
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(first.right, 2032);
    EXPECT_EQ(first.bottom, 1333);
    EXPECT_EQ(job.m_photos[0].copies[1].top, 1333);
    EXPECT_EQ(job.m_photos[1].copies[0].page, 2);

    // Any change discards the arrangement: removing one copy of the preset row.
    job.RemoveRow(rows[1]);
    EXPECT_EQ(job.CopyRows(1)[1].count, 1);
    EXPECT_FALSE(job.CanPrint());
    for (const PrintPhoto& photo : job.m_photos) {
        for (const PrintCopyItem& copy : photo.copies) EXPECT_EQ(copy.page, -1);
    }
    // A custom row goes by its size in either orientation; a photo row takes the photo.
    PrintCopyRow custom = rows[3];
    std::swap(custom.width, custom.height);
    job.Arrange();
    job.RemoveRow(custom);
    EXPECT_EQ(job.m_photos[1].copies.size(), 1u);
    job.RemoveRow(rows[0]);
    ASSERT_EQ(job.m_photos.size(), 1u);
    EXPECT_EQ(job.m_photos[0].name, u"hill");
    EXPECT_EQ(job.PageCount(), 0);
}

TEST(BatchPrintJob, PlacedCopiesArePreparedOncePerSizeAndPrintedIntoAPdf)
{
    TempDir dir;
    CBatchPrintJob job;
    SetLetterPage(job);
    job.AddPhoto(WritePhoto(dir, "a.png"));
    job.AddCopies(0, 0, 4, 6);
    job.AddCopies(0, 0, 4, 6);
    job.AddCopies(0, -1, 6, 4);  // the same picture as the preset copies
    job.AddCopies(0, -1, 2, 3);
    // The preset is given a new size after ordering: the copies keep theirs,
    // and what is prepared is what is placed.
    for (PrintPhoto& photo : job.m_photos) photo.copies[0].preset = 0;
    EXPECT_TRUE(job.PrepareItems(kPrintFitCrop).empty());  // nothing placed yet
    ASSERT_EQ(job.Arrange(), 2);
    CPrintPrepare prepare;
    prepare.m_items = job.PrepareItems(kPrintFitCrop);
    ASSERT_EQ(prepare.m_items.size(), 2u);
    EXPECT_EQ(prepare.m_items[0].width, 1200);
    EXPECT_EQ(prepare.m_items[0].height, 1800);
    EXPECT_EQ(prepare.m_items[1].width, 600);
    ASSERT_EQ(prepare.Run(), 1);

    CPrintManage print;
    const std::string pdf = dir.File("batch.pdf");
    ASSERT_EQ(print.SelectFilePrinter(pdf, Page8By10_5()), 1);
    std::vector<int32_t> pages;
    job.onPage = [&](int32_t page) { pages.push_back(page); };
    int32_t failed = 0;
    ASSERT_EQ(job.PrintPages(print, prepare, failed), 1) << print.LastError();
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(pages, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(PdfPageCount(pdf), 2);
    std::string list;
    ASSERT_EQ(RunTool({"pdfimages", "-list", pdf}, &list), 0);
    // Three 4 x 6 copies in landscape cells (no turn) and the 2 x 3.
    size_t big = 0;
    for (size_t at = list.find("1800  1200"); at != std::string::npos; at = list.find("1800  1200", at + 1)) ++big;
    EXPECT_EQ(big, 3u) << list;
    EXPECT_NE(list.find(" 900   600"), std::string::npos) << list;
    // Page 1 at 20 dpi: the top copy centred in the top half, 120 x 80 pixels.
    RenderedPage page;
    ASSERT_TRUE(RenderPdfPage(pdf, 1, 20, page));
    const PixelBox box = NonWhiteBox(page);
    EXPECT_NEAR(box.right - box.left, 120, 2);
    EXPECT_NEAR(box.left, (160 - 120) / 2, 2);
    EXPECT_NEAR(box.top, (105 - 80) / 2, 2);
}

TEST(BatchPrintJob, AFailedCopyEndsTheJobAndIsReported)
{
    TempDir dir;
    CBatchPrintJob job;
    SetLetterPage(job);
    job.AddPhoto(WritePhoto(dir, "a.png"));
    job.AddCopies(0, -1, 2, 3);
    CPrintManage print;
    const std::string pdf = dir.File("none.pdf");
    ASSERT_EQ(print.SelectFilePrinter(pdf, Page8By10_5()), 1);
    CPrintPrepare nothingPrepared;
    int32_t failed = 0;
    EXPECT_EQ(job.PrintPages(print, nothingPrepared, failed), 0);  // not arranged
    job.Arrange();
    EXPECT_EQ(job.PrintPages(print, nothingPrepared, failed), 0);  // no picture for the copy
    EXPECT_EQ(failed, 0);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_FALSE(print.HasPrinter());
}

TEST(BatchPrintJob, QuarterTurnIsCounterClockwise)
{
    ScopedImage<ImageBGRA8> src, dst;
    ASSERT_EQ(CreateImageBGRA8(*src, 3, 2), 1);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 3; ++x) src->Row(y)[x] = Pixel8{static_cast<uint8_t>(10 * y + x), 0, 0, 255};
    }
    ASSERT_EQ(TurnQuarterLeft(*src, *dst), 1);
    ASSERT_EQ(dst->width, 2);
    ASSERT_EQ(dst->height, 3);
    EXPECT_EQ(dst->Row(0)[0].b, 2);   // the top right corner comes to the top left
    EXPECT_EQ(dst->Row(2)[1].b, 10);  // the bottom left to the bottom right
}
