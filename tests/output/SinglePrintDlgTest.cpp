/*
 * Drives the single-picture print dialog through typed sizes, menu commands and OK, then measures
 * what came out as a PDF in a temporary folder or at a loopback IPP server. The rig installs a
 * process-wide printer chooser that reads the rig's fields when it is called, so a test sets those
 * fields before it opens a dialog. Open makes the picture and loads the layout, OnInitDialog must
 * succeed next, and only then are sizes typed or OnOK called. Messages the dialog reports are
 * collected in the rig, which is how a silent success is told from a failure.
 */
#include "output/SinglePrintDlg.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ColorConvert.h"
#include "platform/Utf.h"
#include "support/LoopbackPrinter.h"
#include "support/PdfPages.h"
#include "support/TempDir.h"
#include "ui/SpriteTestKit.h"
#include "ui/UIResources.h"

namespace {

SpriteMessage Msg(int32_t code, intptr_t p1)
{
    SpriteMessage m;
    m.code = code;
    m.p1 = p1;
    return m;
}

// 8 x 10.5 inches printable (tenths of a millimetre) at 300 dpi.
platform::PrinterMetrics Page8By10_5()
{
    platform::PrinterMetrics m;
    // An inch is 254 tenths of a millimetre: 2032 / 254 = 8 and 2667 / 254 = 10.5. The resolution
    // is left at the struct's default.
    m.printableWidth = 2032;
    m.printableHeight = 2667;
    return m;
}

// The rig must outlive the dialogs it opens: they hold a raw pointer to its source picture and a
// report callback that captures it. Declare the rig first in a test, so that it is destroyed last.
struct SingleRig {
    SingleRig()
    {
        SetProgramFolder(platform::ToUtf16(BREVANT_SOURCE_DIR "/resources/"));
        EXPECT_EQ(LoadUIResources(nullptr), 1);
        pdf = dir.Path() + "/single.pdf";
        CPrintManage::SetPrinterChooser(
            [this]() -> std::unique_ptr<platform::CPrinter> {
                // A null printer stands for a user who chose none. Otherwise a non-empty uri wins
                // over the PDF file.
                if (!chooserOn) return nullptr;
                if (!uri.empty()) return platform::OpenCupsPrinter(uri);
                return platform::OpenFilePrinter(pdf, Page8By10_5());
            });
    }
    // The chooser captures this rig but is stored statically, so it has to go before the rig's
    // fields do.
    ~SingleRig() { CPrintManage::SetPrinterChooser(nullptr); }

    // A w x h picture: the top tenth blue, the rest red.
    std::unique_ptr<CSinglePrintDlg> Open(int32_t w, int32_t h)
    {
        EXPECT_EQ(CreateImageBGRA16(*source, w, h), 1);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                source->Row(y)[x] = y < h / 10 ? Pixel16{65535, 0, 0, 65535} : Pixel16{0, 0, 65535, 65535};
            }
        }
        auto d = std::make_unique<CSinglePrintDlg>();
        // The dialog gets its own 8-bit copy, while m_source points at the rig's 16-bit picture. A
        // second Open rebuilds that same picture, so do not print from an earlier dialog
        // afterwards.
        EXPECT_EQ(ConvertImageToBGRA8New(*d->m_picture, *source), 1);
        d->m_source = source.get();
        d->report = [this](std::u16string_view text) { told.emplace_back(text); };
        EXPECT_EQ(d->CreateFromTemplate(kSinglePrintLayout), 1);
        return d;
    }
    static std::u16string EditText(CSinglePrintDlg& d, int32_t id)
    {
        std::u16string text;
        d.GetControl(id)->GetText(text);
        return text;
    }
    static void Type(CSinglePrintDlg& d, int32_t id, const char16_t* text)
    {
        d.GetControl(id)->SetText(text);
        // The change message is sent by hand, with the control's id in p1, so the dialog
        // recalculates from the new text.
        d.OnMessage(Msg(kSmEditChanged, id));
    }

    WindowRig rig{1200, 900};
    TempDir dir;
    std::string pdf, uri;
    bool chooserOn = true;
    ScopedImage<ImageBGRA16> source;
    std::vector<std::u16string> told;
};

}  // namespace

TEST(SinglePrint, MaximumSizeFollowsThePicturesProportions)
{
    struct Case {
        int32_t w, h;
        double pw, ph, mw, mh;
    };
    // The picture's ratio is compared with the page's, 8 / 10.5 = 0.76. For 3000 x 2000 it is 1.5,
    // so the width is 8 and the height 8 * 2000 / 3000 = 5.33; for 2000 x 3000 the height is 10.5
    // and the width 7.
    const Case cases[] = {
        {3000, 2000, 8, 10.5, 8, 16.0 / 3},   // wider than the page: the width leads
        {2000, 3000, 8, 10.5, 7, 10.5},       // taller: the height leads
        {800, 1050, 8, 10.5, 8, 10.5},        // the page's own proportions
    };
    for (const Case& c : cases) {
        double mw = 0, mh = 0;
        SinglePrintMaxSize(c.w, c.h, c.pw, c.ph, mw, mh);
        EXPECT_DOUBLE_EQ(mw, c.mw) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(mh, c.mh) << c.w << "x" << c.h;
    }
    // Cut, not rounded: rounding would give 5.34, and a rounded size could exceed the maximum.
    EXPECT_DOUBLE_EQ(TruncHundredths(5.3399), 5.33);
    // A wide box: the page fills the height, the leftover split in half.
    const PreviewPageBox box = SinglePrintPageBox(201, 100, 8, 10);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.height, 100);
    EXPECT_EQ(box.width, 80);  // 201 - trunc(201 - 80)
    EXPECT_EQ(box.left, 60);
}

TEST(SinglePrint, OpensAtTheLargestSizeAndKeepsTypedSizesInProportion)
{
    SingleRig r;
    auto d = r.Open(3000, 2000);
    ASSERT_EQ(d->OnInitDialog(), 1);
    EXPECT_EQ(SingleRig::EditText(*d, kSinglePrintWidthId), u"8");
    EXPECT_EQ(SingleRig::EditText(*d, kSinglePrintHeightId), u"5.33");

    // The other side follows the picture's 3:2 ratio: 6 * 2 / 3 = 4 here, and 3 * 3 / 2 = 4.5 when
    // the height is typed below.
    SingleRig::Type(*d, kSinglePrintWidthId, u"6");
    EXPECT_DOUBLE_EQ(d->m_printHeight, 4.0);
    EXPECT_EQ(SingleRig::EditText(*d, kSinglePrintHeightId), u"4");
    SingleRig::Type(*d, kSinglePrintWidthId, u"0.1");  // 0.1 or less changes nothing
    EXPECT_DOUBLE_EQ(d->m_printWidth, 6.0);
    SingleRig::Type(*d, kSinglePrintHeightId, u"3");
    EXPECT_DOUBLE_EQ(d->m_printWidth, 4.5);
    EXPECT_EQ(SingleRig::EditText(*d, kSinglePrintWidthId), u"4.5");
    SingleRig::Type(*d, kSinglePrintWidthId, u"99");  // above the maximum: both rewritten
    EXPECT_EQ(SingleRig::EditText(*d, kSinglePrintWidthId), u"8");
    EXPECT_EQ(SingleRig::EditText(*d, kSinglePrintHeightId), u"5.33");

    // Centre across, bottom down: the printer rectangle touches the page's foot.
    d->OnMessage(Msg(kSmMenuCommand, 302));
    d->ComputePrinterRect();
    // The full 8 inches fill the width, 8 * 300 = 2400, so centring leaves no margin. The foot is
    // 10.5 * 300 = 3150 and the top is 300 * 5.17, about 1551.
    EXPECT_EQ(d->m_printerRect[0], 0);
    EXPECT_EQ(d->m_printerRect[2], 2400);
    EXPECT_EQ(d->m_printerRect[3], 3150);
    EXPECT_EQ(d->m_printerRect[1], static_cast<int32_t>(300 * (10.5 - 5.33)));
}

TEST(SinglePrint, PrintsThePageAt300PixelsPerInchIntoAPdf)
{
    SingleRig r;
    auto d = r.Open(3000, 2000);
    ASSERT_EQ(d->OnInitDialog(), 1);
    d->OnMessage(Msg(kSmMenuCommand, 300));  // top
    ASSERT_EQ(d->OnOK(), 1);
    EXPECT_EQ(d->m_result, 1);
    EXPECT_TRUE(r.told.empty());
    // A missing tool fails this test, whereas the loopback test below skips.
    ASSERT_TRUE(HaveTool("pdfimages"));
    EXPECT_EQ(PdfPageCount(r.pdf), 1);
    std::string list;
    ASSERT_EQ(RunTool({"pdfimages", "-list", r.pdf}, &list), 0);
    // 8 x 5.33 inches at 300 per inch: 2400 x 1599 pixels.
    EXPECT_NE(list.find("2400  1599"), std::string::npos) << list;
    RenderedPage page;
    ASSERT_TRUE(RenderPdfPage(r.pdf, 1, 30, page));
    // The blue and red picture is the only thing not white, so its box gives the printed position
    // and height whatever the page's size. The tolerances absorb edge pixels blended by the
    // renderer.
    const PixelBox box = NonWhiteBox(page);
    EXPECT_NEAR(box.top, 0, 1);
    EXPECT_NEAR(box.bottom - box.top, 160, 2);  // 5.33 in at 30 dpi
}

TEST(SinglePrint, AFailedJobIsReportedAndTheDialogStaysOpen)
{
    SingleRig r;
    auto d = r.Open(600, 400);
    ASSERT_EQ(d->OnInitDialog(), 1);
    // The PDF cannot be written: its folder is gone.
    std::filesystem::remove_all(r.dir.Path());
    EXPECT_EQ(d->OnOK(), 0);
    // A result of 1 is what a successful print leaves, so anything else means the dialog was not
    // closed as printed.
    EXPECT_NE(d->m_result, 1);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.told[0], GetLocalString(u"printfailed"));

    // No printer chosen, or no picture: the dialog does not open.
    r.chooserOn = false;
    auto none = r.Open(60, 40);
    EXPECT_EQ(none->OnInitDialog(), 0);
    r.chooserOn = true;
    // The chooser works again here, so the refusal can only come from the picture that was never
    // set.
    CSinglePrintDlg empty;
    ASSERT_EQ(empty.CreateFromTemplate(kSinglePrintLayout), 1);
    EXPECT_EQ(empty.OnInitDialog(), 0);
}

TEST(SinglePrint, AJobReachesALoopbackIppPrinter)
{
    if (!HaveTool("ippeveprinter") || !HaveTool("dbus-daemon") || !HaveTool("pdfinfo")) {
        GTEST_SKIP() << "cups-ipp-utils, dbus or poppler-utils missing";
    }
    SingleRig r;
    LoopbackPrinter server(r.dir.Path());
    ASSERT_TRUE(server.Ready()) << "ippeveprinter did not start";
    // Set before Open, so that the chooser returns the network printer instead of the PDF file.
    r.uri = server.Uri();
    auto d = r.Open(600, 400);
    ASSERT_EQ(d->OnInitDialog(), 1);
    // The height becomes 2 * 400 / 600 = 1.33 inches. At 300 per inch that would be 399 rows, so
    // the 400 expected below are the picture's own rows, not rescaled ones.
    SingleRig::Type(*d, kSinglePrintWidthId, u"2");
    ASSERT_EQ(d->OnOK(), 1) << d->m_print.LastError();
    const std::string received = server.WaitForDocument(20000);
    ASSERT_FALSE(received.empty()) << "no document in the spool folder";
    EXPECT_EQ(PdfPageCount(received), 1);
    std::string list;
    ASSERT_EQ(RunTool({"pdfimages", "-list", received}, &list), 0);
    // 2 inches at 300 per inch is the source's own width: printed as it is.
    EXPECT_NE(list.find(" 600   400"), std::string::npos) << list;
}
