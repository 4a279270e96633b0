// Printing from the album: the selected photo goes to the batch print dialog
// by the toolbar's print button; a full-page copy is ordered, arranged and
// printed to the PDF printer. The PDF is checked with poppler's tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "program/ProgramHarness.h"
#include "support/ChildProcess.h"
#include "support/PdfPages.h"

TEST(ProgramPrint, AlbumSelectionPrintsThroughTheBatchPrintDialog)
{
    ProgramRun run;
    const std::string pictures = run.Root() + "/home/Pictures";
    std::filesystem::create_directories(pictures);
    ASSERT_TRUE(WriteTealOrangePhoto(pictures + "/a.jpg"));
    const std::string pdf = run.Out("album.pdf");
    ScriptPauses pauses;
    std::string script = AnimationsOffScript() +
                         "wait 1500\n"
                         "click 480 170\nwait 300\n"  // the photo's cell
                         "dump album.png\n"
                         "click 639 91\n"  // the toolbar's print button
                         "dialog dlgBatchPrint\n"
                         "wait 500\n"
                         "press 207\nwait 300\n"   // a full-page copy
                         "press 1193\nwait 300\n"  // arrange
                         + pauses.Next() +
                         "dump batch.png\n"
                         "press 1\n"
                         "popup none\n"
                         "quit\n";
    const pid_t pid = run.Start(script, {}, {"BREVANT_PRINTER=pdf:" + pdf}, "batch");
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    const ProgramResult result = run.Wait(pid, 120000, "batch");
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // The arranged page in the preview shows the photo (its orange block).
    EXPECT_GT(CountNear(run.Out("batch.png"), Pixel8{0, 165, 255, 255}, 40), 500);
    ASSERT_EQ(PdfPageCount(pdf), 1);
    std::string list;
    ASSERT_EQ(RunTool({"pdfimages", "-list", pdf}, &list), 0);
    // 7.99 x 10.49 inches at 300 per inch, turned upright for the page.
    EXPECT_NE(list.find("2397  3147"), std::string::npos) << list;
    RenderedPage page;
    ASSERT_TRUE(RenderPdfPage(pdf, 1, 20, page));
    const PixelBox box = NonWhiteBox(page);
    EXPECT_NEAR(box.right - box.left, 160, 2);
    EXPECT_NEAR(box.bottom - box.top, 210, 2);
}
