/*
 * Drives printers through a job, from StartDoc over StartPage, DrawImage and EndPage to EndDoc,
 * and judges the result by the PDF that comes out. The file printer's pages are rendered back to
 * pixels so that a two-coloured picture can be measured on them, while the CUPS printer sends its
 * job to a loopback server whose received document is examined. Other tests break the order of
 * steps, abort a job or give unusable paper, and expect a refusal that leaves an existing file as
 * it was. Tests that need outside tools are skipped without them.
 */
#include "platform/Printing.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/LoopbackPrinter.h"
#include "support/PdfPages.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using platform::PrinterMetrics;

// 300 x 150, red with a blue 60 x 30 block in the top left corner, so the
// rendered page tells the picture's place, size and orientation.
std::vector<uint8_t> MarkedPicture(int32_t& width, int32_t& height)
{
    width = 300;
    height = 150;
    std::vector<uint8_t> bgra(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The bytes of a pixel run blue, green, red, alpha, so 255 in p[0] makes the marker
            // blue and 255 in p[2] makes the rest red.
            uint8_t* p = &bgra[(size_t(y) * width + x) * 4];
            const bool marker = x < 60 && y < 30;
            p[0] = marker ? 255 : 0;
            p[1] = 0;
            p[2] = marker ? 0 : 255;
            p[3] = 255;
        }
    }
    return bgra;
}

// Letter paper less a 6.35 mm margin on each side, in units of 0.1 mm: 2159 - 127 = 2032 wide and
// 2794 - 127 = 2667 high. Sheet size and margins are left at their defaults, for a printer that
// reports only its printable area.
PrinterMetrics Letter(int32_t dpi)
{
    PrinterMetrics m;
    m.printableWidth = 2032;
    m.printableHeight = 2667;
    m.dpiX = dpi;
    m.dpiY = dpi;
    return m;
}

// Rendered pages are read with red first, unlike the BGRA source picture. The thresholds leave
// room for small colour shifts on the way through the PDF and the renderer.
bool IsBlue(const uint8_t* rgb) { return rgb[2] > 200 && rgb[0] < 60 && rgb[1] < 60; }
bool IsRed(const uint8_t* rgb) { return rgb[0] > 200 && rgb[1] < 60 && rgb[2] < 60; }

}  // namespace

// Rendered at 254 dpi one pixel is one page unit (0.1 mm), so the picture's
// box on the page is its rectangle in printer pixels scaled by 254 / dpi,
// moved by the printable area's margins.
TEST(Printing, FilePrinterPlacesPictureAtItsRectangle)
{
    if (!HaveTool("pdftoppm") || !HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
    struct Case {
        const char* name;
        PrinterMetrics metrics;
        int32_t left, top, right, bottom;  // printer pixels
        PixelBox expected;                 // page units of the sheet
    };
    // The same printable area, now placed on the full sheet: 6.35 mm is 63.5 units, held as 63.
    PrinterMetrics withMargins = Letter(600);
    withMargins.sheetWidth = 2159;
    withMargins.sheetHeight = 2794;
    withMargins.marginLeft = 63;
    withMargins.marginTop = 63;
    // At 300 dpi, 300 pixels are 300 * 254 / 300 = 254 units and 1500 are 1270. At 600 dpi, 1200
    // pixels are 508 units, and the left margin of 63 moves that edge to 571; the bottom edge is
    // 600 * 254 / 600 + 63 = 317.
    const Case cases[] = {
        {"300 dpi, no margins", Letter(300), 300, 600, 1500, 1200, {254, 508, 1270, 1016}},
        {"600 dpi, letter margins", withMargins, 0, 0, 1200, 600, {63, 63, 571, 317}},
    };
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> picture = MarkedPicture(w, h);
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = dir.File("out.pdf");
        auto printer = platform::OpenFilePrinter(pdf, c.metrics);
        ASSERT_TRUE(printer);
        ASSERT_EQ(printer->StartDoc("Brevant test"), 1);
        ASSERT_EQ(printer->StartPage(), 1);
        ASSERT_EQ(printer->DrawImage(picture.data(), w, h, c.left, c.top, c.right, c.bottom), 1);
        ASSERT_EQ(printer->EndPage(), 1);
        // A page with nothing drawn on it still counts: the document must have two pages, the
        // second one blank.
        ASSERT_EQ(printer->StartPage(), 1);
        ASSERT_EQ(printer->EndPage(), 1);
        ASSERT_EQ(printer->EndDoc(), 1) << printer->LastError();

        EXPECT_EQ(PdfPageCount(pdf), 2);
        EXPECT_EQ(PdfInfoField(pdf, "Title"), "Brevant test");
        RenderedPage page;
        ASSERT_TRUE(RenderPdfPage(pdf, 1, 254, page));
        // A sheet size of zero means that none was given, and the printable area then serves as
        // the whole sheet.
        const int32_t sheetWidth = c.metrics.sheetWidth ? c.metrics.sheetWidth : c.metrics.printableWidth;
        const int32_t sheetHeight = c.metrics.sheetHeight ? c.metrics.sheetHeight : c.metrics.printableHeight;
        EXPECT_NEAR(page.width, sheetWidth, 1);
        EXPECT_NEAR(page.height, sheetHeight, 1);
        const PixelBox box = NonWhiteBox(page);
        // One pixel of slack takes up the rounding of edges that do not fall on a whole pixel.
        EXPECT_NEAR(box.left, c.expected.left, 1);
        EXPECT_NEAR(box.top, c.expected.top, 1);
        EXPECT_NEAR(box.right, c.expected.right, 1);
        EXPECT_NEAR(box.bottom, c.expected.bottom, 1);
        // Upright: the marker is in the top left corner, not mirrored or
        // flipped as bottom-up rows would put it.
        EXPECT_TRUE(IsBlue(page.At(box.left + 10, box.top + 10)));
        EXPECT_TRUE(IsRed(page.At(box.right - 10, box.top + 10)));
        EXPECT_TRUE(IsRed(page.At(box.left + 10, box.bottom - 10)));

        RenderedPage second;
        ASSERT_TRUE(RenderPdfPage(pdf, 2, 50, second));
        // With no coloured pixel on the page, the box comes back with its right edge at 0.
        EXPECT_EQ(NonWhiteBox(second).right, 0);
    }
}

TEST(Printing, FailedStepsEndTheJobAndLeaveTheFileAlone)
{
    TempDir dir;
    const std::string pdf = dir.File("kept.pdf");
    // These bytes act as a marker: if they differ at the end, a failed or aborted job has touched
    // the file.
    WriteBytes(pdf, "earlier print");
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> picture = MarkedPicture(w, h);
    auto printer = platform::OpenFilePrinter(pdf, Letter(300));
    ASSERT_TRUE(printer);

    // Steps out of order.
    EXPECT_EQ(printer->StartPage(), 0);
    EXPECT_EQ(printer->EndPage(), 0);
    EXPECT_EQ(printer->EndDoc(), 0);

    // A job without a finished page is never sent.
    ASSERT_EQ(printer->StartDoc("t"), 1);
    EXPECT_EQ(printer->DrawImage(picture.data(), w, h, 0, 0, 10, 10), 0);  // outside a page
    EXPECT_EQ(printer->EndDoc(), 0);
    EXPECT_FALSE(printer->LastError().empty());

    // A dead job stays dead; an aborted one writes nothing.
    ASSERT_EQ(printer->StartDoc("t"), 1);
    ASSERT_EQ(printer->StartPage(), 1);
    // Left and right are both 10, so the rectangle has no width. That failure ends the job, which
    // is why EndPage is refused below although a page had been started.
    EXPECT_EQ(printer->DrawImage(picture.data(), w, h, 10, 10, 10, 20), 0);  // empty rectangle
    EXPECT_EQ(printer->StartPage(), 0);                                      // twice
    EXPECT_EQ(printer->EndPage(), 0);
    // StartDoc can begin a new job straight after a dead one. This job does get a finished page,
    // so it is AbortDoc that has to keep it from being written.
    ASSERT_EQ(printer->StartDoc("t"), 1);
    ASSERT_EQ(printer->StartPage(), 1);
    ASSERT_EQ(printer->EndPage(), 1);
    printer->AbortDoc();
    EXPECT_EQ(printer->EndDoc(), 0);
    EXPECT_EQ(ReadBytes(pdf), "earlier print");
    // The printer is destroyed before the folder is counted, so files it holds until then have had
    // their chance to go.
    printer.reset();

    // Nothing of ours is left beside the file.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);

    // A missing folder does not prevent opening the printer; the failure shows up at StartDoc,
    // with a text in LastError().
    auto nowhere = platform::OpenFilePrinter(dir.File("missing/out.pdf"), Letter(300));
    ASSERT_TRUE(nowhere);
    EXPECT_EQ(nowhere->StartDoc("t"), 0);
    EXPECT_FALSE(nowhere->LastError().empty());
}

TEST(Printing, PrinterWithoutUsablePaperIsRefused)
{
    struct Case {
        const char* name;
        int32_t width, height, dpi;
    };
    // Each row spoils one value of otherwise usable Letter metrics. The 40000 would fit an
    // unsigned 16-bit number but exceeds 32767, the largest signed one.
    const Case cases[] = {
        {"zero width", 0, 2667, 300},
        {"zero height", 2032, 0, 300},
        {"zero dpi", 2032, 2667, 0},
        {"negative", -2032, 2667, 300},
        {"beyond 16 bits", 40000, 2667, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrinterMetrics m = Letter(c.dpi);
        m.printableWidth = c.width;
        m.printableHeight = c.height;
        EXPECT_FALSE(platform::ArePrinterMetricsUsable(m));
        // The refusal is a null printer at opening, before any job could start.
        EXPECT_FALSE(platform::OpenFilePrinter("/tmp/never.pdf", m));
    }
    EXPECT_TRUE(platform::ArePrinterMetricsUsable(Letter(300)));
}

TEST(Printing, CupsJobReachesLoopbackPrinter)
{
    if (!HaveTool("ippeveprinter") || !HaveTool("dbus-daemon") || !HaveTool("pdfinfo")) {
        GTEST_SKIP() << "cups-ipp-utils, dbus or poppler-utils missing";
    }
    TempDir dir;
    LoopbackPrinter server(dir.Path());
    ASSERT_TRUE(server.Ready()) << "ippeveprinter did not start";

    auto printer = platform::OpenCupsPrinter(server.Uri());
    ASSERT_TRUE(printer);
    // Letter with 6.35 mm margins at 600 dpi, as the loopback printer reports.
    const PrinterMetrics& m = printer->Metrics();
    EXPECT_EQ(m.printableWidth, 2032);
    EXPECT_EQ(m.printableHeight, 2667);
    EXPECT_EQ(m.sheetWidth, 2159);
    EXPECT_EQ(m.marginLeft, 63);
    EXPECT_EQ(m.dpiX, 600);
    EXPECT_EQ(m.dpiY, 600);
    EXPECT_TRUE(m.takesImages);

    int32_t w = 0, h = 0;
    const std::vector<uint8_t> picture = MarkedPicture(w, h);
    ASSERT_EQ(printer->StartDoc("Brevant loopback"), 1) << printer->LastError();
    ASSERT_EQ(printer->StartPage(), 1);
    // At 600 dpi this is a picture of 2 x 1 inches, placed one inch from the left and top of the
    // printable area.
    ASSERT_EQ(printer->DrawImage(picture.data(), w, h, 600, 600, 1800, 1200), 1);
    ASSERT_EQ(printer->EndPage(), 1);
    ASSERT_EQ(printer->EndDoc(), 1) << printer->LastError();

    // The document may reach the spool folder after EndDoc has returned, so it is waited for
    // instead of looked up once.
    const std::string received = server.WaitForDocument(10000);
    ASSERT_FALSE(received.empty()) << "no document in the spool folder";
    EXPECT_EQ(PdfPageCount(received), 1);
    EXPECT_EQ(PdfInfoField(received, "Title"), "Brevant loopback");
}

TEST(Printing, UnreachableCupsPrinterIsNotOpened)
{
    const int port = LoopbackPrinter::FreePort();
    ASSERT_GT(port, 0);
    // Nothing may be listening on this port, and the failure has to appear here as a null printer,
    // not later at StartDoc.
    EXPECT_FALSE(platform::OpenCupsPrinter("ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print"));
    EXPECT_FALSE(platform::OpenCupsPrinter(""));
}
