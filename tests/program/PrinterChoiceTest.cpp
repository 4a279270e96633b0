// Printing from the album's selection with the printer picked from the
// printer choice: the PDF file printer, its file named through the file
// chooser. The pages are checked with poppler's tools, and the choice is
// remembered for the next print.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "program/ProgramHarness.h"
#include "support/ChildProcess.h"
#include "support/PdfPages.h"
#include "support/TempDir.h"

TEST(ProgramPrint, AlbumSelectionPrintsToThePdfPrinterPickedFromTheList)
{
    ProgramRun run;
    const std::string pictures = run.Root() + "/home/Pictures";
    std::filesystem::create_directories(pictures);
    ASSERT_TRUE(WriteTealOrangePhoto(pictures + "/a.jpg"));
    const std::string pdf = run.Out("picked.pdf");
    ScriptPauses pauses;
    std::string script = AnimationsOffScript() +
                         "wait 1500\n"
                         "click 480 170\nwait 300\n"  // the photo's cell
                         "click 639 91\n"             // the toolbar's print button
                         "dialog dlgChoosePrinter\n"
                         "wait 300\n"
                         "dump printers.png\n"
                         "click 640 346\n"  // the list's only row: the PDF printer
                         "wait 300\n"
                         "choose " + run.Out("picked") + "\n"
                         "press OK\n"
                         "dialog dlgBatchPrint\n"
                         "wait 500\n"
                         "press 207\nwait 300\n"   // a full-page copy
                         "press 1193\nwait 300\n"  // arrange
                         + pauses.Next() +
                         "dump batch.png\n"
                         "press 1\n"
                         "popup none\n"
                         "quit\n";
    // No scheduler: the list holds the PDF printer alone.
    const pid_t pid = run.Start(script, {}, {"CUPS_SERVER=" + run.Out("no-scheduler")}, "batch");
    ASSERT_GT(pid, 0);
    pauses.AnswerAll(run);
    const ProgramResult result = run.Wait(pid, 120000, "batch");
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    ASSERT_EQ(PdfPageCount(pdf), 1);
    std::string list;
    ASSERT_EQ(RunTool({"pdfimages", "-list", pdf}, &list), 0);
    EXPECT_NE(list.find("2397  3147"), std::string::npos) << list;
    const std::string registry = ReadBytes(run.RegistryFile());
    EXPECT_NE(registry.find("\"Printer\"=text:\"pdf:" + pdf + "\""), std::string::npos) << registry;
}
