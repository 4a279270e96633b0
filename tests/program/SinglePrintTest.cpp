// Printing from an edit page: the view's print button opens the single print
// dialog on the opened photo; OK prints it to the PDF printer. The PDF is
// checked with poppler's tools: one page, the picture at 300 pixels per inch
// of its print size (8 x 5.33 inches on the 8 x 10.5 inch page).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "program/ProgramHarness.h"
#include "support/ChildProcess.h"
#include "support/PdfPages.h"

TEST(ProgramPrint, EditPagePrintButtonPrintsThePhotoToThePdfPrinter)
{
    ProgramRun run;
    const std::string photo = run.Out("photo.jpg");
    ASSERT_EQ(std::system(("convert -size 3000x2000 xc:red -fill blue -draw 'rectangle 0,0 2999,199' '" + photo + "'")
                              .c_str()),
              0);
    const std::string pdf = run.Out("print.pdf");
    const pid_t pid = run.Start(OpenPhotoScript("photo.jpg") +
                                    "click 421 94\n"  // the print button of the view's top panel
                                    "dialog dlgPrintSingle\n"
                                    "wait 500\n"
                                    "dump print.png\n"
                                    "press 1\n"
                                    "popup none\n"
                                    "quit\n",
                                {}, {"BREVANT_PRINTER=pdf:" + pdf}, "print");
    ASSERT_GT(pid, 0);
    const ProgramResult result = run.Wait(pid, 120000, "print");
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    ASSERT_EQ(PdfPageCount(pdf), 1);
    std::string list;
    ASSERT_EQ(RunTool({"pdfimages", "-list", pdf}, &list), 0);
    EXPECT_NE(list.find("2400  1599"), std::string::npos) << list;
    // Centred on the page at 30 dpi: 240 x 160 pixels, blue band on top.
    RenderedPage page;
    ASSERT_TRUE(RenderPdfPage(pdf, 1, 30, page));
    const PixelBox box = NonWhiteBox(page);
    EXPECT_NEAR(box.right - box.left, 240, 2);
    EXPECT_NEAR(box.bottom - box.top, 160, 2);
}
