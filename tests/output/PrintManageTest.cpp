#include "output/PrintManage.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PdfPages.h"
#include "support/TempDir.h"

namespace {

platform::PrinterMetrics Letter300()
{
    platform::PrinterMetrics m;
    m.printableWidth = 2032;
    m.printableHeight = 2667;
    m.dpiX = 300;
    m.dpiY = 300;
    return m;
}

// An opaque picture, dark except for a white-free marker: the top row is
// blue so that a picture drawn upside down shows it at the bottom.
void MakePicture(ScopedImage<ImageBGRA8>& picture, int32_t width, int32_t height)
{
    ASSERT_EQ(CreateImageBGRA8(*picture, width, height), 1);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            picture->Row(y)[x] = y < height / 10 ? Pixel8{255, 0, 0, 255} : Pixel8{0, 0, 200, 255};
        }
    }
}

}  // namespace

TEST(PrintManage, UnitConversionsUseTheSinglePrecisionInch)
{
    // 2032 / 100 / 2.5399999618530273
    EXPECT_DOUBLE_EQ(CPrintManage::PageUnitsToInches(2032), 20.32 / static_cast<double>(2.54f));
    EXPECT_NEAR(CPrintManage::PageUnitsToInches(2032), 8.00000012, 1e-8);
    EXPECT_NE(CPrintManage::PageUnitsToInches(2032), 8.0);
    struct Case {
        double inches;
        int32_t units;
    };
    const Case cases[] = {{8.0, 2032}, {4.0, 1016}, {6.0, 1524}, {0.99999, 253}, {-1.5, -381}, {0.0, 0}};
    for (const Case& c : cases) EXPECT_EQ(CPrintManage::InchesToPageUnits(c.inches), c.units) << c.inches;
}

TEST(PrintManage, ChoosingAPrinterKeepsItsMetricsOrRefusesIt)
{
    std::vector<std::u16string> shown;
    CPrintManage::SetMessageSink([&](std::u16string_view text) { shown.emplace_back(text); });
    TempDir dir;
    CPrintManage manager;

    EXPECT_EQ(manager.SelectPrinter(), 0);  // no chooser: as cancelled
    CPrintManage::SetPrinterChooser([] { return std::unique_ptr<platform::CPrinter>(); });
    EXPECT_EQ(manager.SelectPrinter(), 0);
    EXPECT_FALSE(manager.HasPrinter());

    platform::PrinterMetrics m = Letter300();
    m.dpiY = 600;
    ASSERT_EQ(manager.SelectFilePrinter(dir.File("a.pdf"), m), 1);
    EXPECT_EQ(manager.m_devMode.dmPaperWidth, 2032);
    EXPECT_EQ(manager.m_devMode.dmPaperLength, 2667);
    EXPECT_EQ(manager.m_devMode.dmPrintQuality, 300);
    EXPECT_EQ(manager.m_devMode.dmYResolution, 600);
    double w = 0, h = 0;
    manager.GetPaperSizeInches(w, h);
    EXPECT_NEAR(w, 8.0, 1e-6);
    EXPECT_NEAR(h, 10.5, 1e-6);

    // A printable size of 0 is refused before anything divides by it.
    m.printableHeight = 0;
    EXPECT_EQ(manager.SelectFilePrinter(dir.File("b.pdf"), m), 0);
    EXPECT_FALSE(manager.HasPrinter());
    EXPECT_TRUE(shown.empty());

    // A printer that cannot take our pages: the plain message, no printer.
    class NoImages : public platform::CPrinter {
    public:
        NoImages() : CPrinter("no images", Refusing()) {}
        static platform::PrinterMetrics Refusing()
        {
            platform::PrinterMetrics r = Letter300();
            r.takesImages = false;
            return r;
        }

    protected:
        int OpenSink(std::string_view) override { return 1; }
        int WriteSink(const unsigned char*, size_t) override { return 1; }
        int CloseSink() override { return 1; }
        void AbortSink() override {}
    };
    CPrintManage::SetPrinterChooser([] { return std::unique_ptr<platform::CPrinter>(new NoImages()); });
    EXPECT_EQ(manager.SelectPrinter(), 0);
    EXPECT_FALSE(manager.HasPrinter());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], u"Printer does not support StretchDIBits.");

    CPrintManage::SetPrinterChooser(nullptr);
    CPrintManage::SetMessageSink(nullptr);
}

// A 4 x 6 inch copy centred in the bottom half of a letter page: the page
// units of its cell go to printer pixels as the print dialogs place copies,
// and the rendered PDF (one pixel = one page unit at 254 dpi) shows the
// picture there.
TEST(PrintManage, CopyLandsAtItsPlaceOnTheFilePrinterPage)
{
    if (!HaveTool("pdftoppm") || !HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
    TempDir dir;
    const std::string pdf = dir.File("job.pdf");
    CPrintManage manager;
    ASSERT_EQ(manager.SelectFilePrinter(pdf, Letter300()), 1);

    const int32_t sw = CPrintManage::InchesToPageUnits(6);
    const int32_t sh = CPrintManage::InchesToPageUnits(4);
    const int32_t cell[4] = {0, 1333, 2032, 2667};
    const int32_t dx = (cell[2] - cell[0] - sw) / 2;
    const int32_t dy = (cell[3] - cell[1] - sh) / 2;
    const int32_t page[4] = {cell[0] + dx, cell[1] + dy, cell[2] - dx, cell[3] - dy};
    int32_t left = page[0], top = page[1], right = page[2], bottom = page[3];
    manager.PageToDevice(left, top);
    manager.PageToDevice(right, bottom);
    EXPECT_EQ(left, 300);  // 254 x 2400 / 2032
    EXPECT_EQ(right, 2100);

    ScopedImage<ImageBGRA8> picture;
    MakePicture(picture, 1800, 1200);
    const Pixel8 firstBefore = picture->Row(0)[0];
    ASSERT_EQ(manager.StartPrintDoc(), 1);
    ASSERT_EQ(manager.StartPage(), 1);
    ASSERT_EQ(manager.DrawImage(*picture, left, top, right, bottom), 1);
    ASSERT_EQ(manager.EndPage(), 1);
    ASSERT_EQ(manager.EndPrintDoc(), 1) << manager.LastError();
    // The caller's picture is read, not turned upside down.
    EXPECT_EQ(picture->Row(0)[0].b, firstBefore.b);
    EXPECT_EQ(picture->Row(0)[0].r, firstBefore.r);
    // The end of a job drops the printer: a second job needs a new choice.
    EXPECT_FALSE(manager.HasPrinter());
    EXPECT_EQ(manager.StartPrintDoc(), 0);

    ASSERT_EQ(PdfPageCount(pdf), 1);
    // Embedded at its own resolution, not resampled: 1800 x 1200 at 300 ppi.
    std::string images;
    ASSERT_EQ(RunTool({"pdfimages", "-list", pdf}, &images), 0);
    std::istringstream lines(images);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    std::getline(lines, line);
    std::istringstream fields(line);
    std::string pageNo, num, type, width, height, color, comp, bpc, enc, interp, object, id, xppi, yppi;
    fields >> pageNo >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object >> id >>
        xppi >> yppi;
    EXPECT_EQ(width, "1800");
    EXPECT_EQ(height, "1200");
    EXPECT_EQ(xppi, "300");
    EXPECT_EQ(yppi, "300");
    RenderedPage rendered;
    ASSERT_TRUE(RenderPdfPage(pdf, 1, 254, rendered));
    const PixelBox box = NonWhiteBox(rendered);
    EXPECT_NEAR(box.left, page[0], 1);
    EXPECT_NEAR(box.top, page[1], 1);
    EXPECT_NEAR(box.right, page[2], 1);
    EXPECT_NEAR(box.bottom, page[3], 1);
    const uint8_t* topLeft = rendered.At(box.left + 5, box.top + 5);
    EXPECT_GT(topLeft[2], 200);  // blue marker row at the top
    EXPECT_LT(topLeft[0], 60);
}

TEST(PrintManage, FailedJobIsNotCountedAsPrinted)
{
    TempDir dir;
    const std::string pdf = dir.File("none.pdf");
    CPrintManage manager;
    ASSERT_EQ(manager.SelectFilePrinter(pdf, Letter300()), 1);
    ASSERT_EQ(manager.StartPrintDoc(), 1);
    EXPECT_EQ(manager.EndPrintDoc(), 0);  // no page was finished
    EXPECT_FALSE(manager.LastError().empty());
    EXPECT_FALSE(std::filesystem::exists(pdf));

    ASSERT_EQ(manager.SelectFilePrinter(pdf, Letter300()), 1);
    ASSERT_EQ(manager.StartPrintDoc(), 1);
    ASSERT_EQ(manager.StartPage(), 1);
    manager.AbortPrintDoc();
    EXPECT_FALSE(manager.HasPrinter());
    EXPECT_EQ(manager.EndPage(), 0);
    EXPECT_EQ(manager.EndPrintDoc(), 0);
    EXPECT_FALSE(std::filesystem::exists(pdf));

    ScopedImage<ImageBGRA8> picture;
    MakePicture(picture, 10, 10);
    EXPECT_EQ(manager.DrawImage(*picture, 0, 0, 10, 10), 0);  // no printer
}
