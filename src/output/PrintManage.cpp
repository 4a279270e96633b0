/*
 * Holds a single printer and feeds one job at a time to it. Selecting drops the printer already
 * held, checks the new one's metrics, copies them to m_devMode and takes ownership; the paper size
 * and pixel conversions then read m_devMode, not the printer. A job runs StartPrintDoc, then
 * StartPage, DrawImage and EndPage for each page, then EndPrintDoc, which releases the printer.
 * The chooser and the message sink are shared by all instances.
 */
#include "output/PrintManage.h"

#include <utility>

#include "platform/SdlWindow.h"
#include "platform/Utf.h"
#include "ui/UIResources.h"

namespace {

// Read on the UI thread only, set once by the dialogs' set-up or by tests.
CPrintManage::PrinterChooser g_chooser;
CPrintManage::MessageSink g_messageSink;

// The inch constant in single precision, as every printed length uses it.
constexpr double kInch = static_cast<double>(2.54f);

void ShowPlainMessage(std::u16string_view text)
{
    if (g_messageSink) {
        g_messageSink(text);
    } else {
        platform::ShowStartupMessage(u"Brevant", text);
    }
}

}  // namespace

CPrintManage::~CPrintManage() { DropPrinter(); }

void CPrintManage::SetPrinterChooser(PrinterChooser chooser) { g_chooser = std::move(chooser); }
void CPrintManage::SetMessageSink(MessageSink sink) { g_messageSink = std::move(sink); }

// The error is read after AbortDoc and before the reset, so LastError() can still answer once the
// printer is gone. With no printer held, the stored text stays as it was.
void CPrintManage::DropPrinter()
{
    if (m_printer) {
        m_printer->AbortDoc();
        m_lastError = m_printer->LastError();
    }
    m_printer.reset();
}

int CPrintManage::SelectPrinter()
{
    DropPrinter();
    if (!g_chooser) return 0;
    return SelectPrinter(g_chooser());
}

int CPrintManage::SelectPrinter(std::unique_ptr<platform::CPrinter> printer)
{
    DropPrinter();
    if (!printer) return 0;
    const platform::PrinterMetrics& m = printer->Metrics();
    if (!m.takesImages) {
        ShowPlainMessage(u"Printer does not support StretchDIBits.");
        return 0;
    }
    // A printer without a printable area would divide every later length by 0.
    if (!platform::ArePrinterMetricsUsable(m)) return 0;
    // Written only after both checks, so a refused printer leaves the earlier metrics in place
    // although HasPrinter() is then false.
    m_devMode.dmPaperWidth = static_cast<int16_t>(m.printableWidth);
    m_devMode.dmPaperLength = static_cast<int16_t>(m.printableHeight);
    m_devMode.dmPrintQuality = static_cast<int16_t>(m.dpiX);
    m_devMode.dmYResolution = static_cast<int16_t>(m.dpiY);
    m_printer = std::move(printer);
    return 1;
}

int CPrintManage::SelectPrinterByName(const std::string& nameOrUri)
{
    // The argument below is evaluated before SelectPrinter's own drop, so without this call the
    // old printer would still be held while the new one is opened.
    DropPrinter();
    return SelectPrinter(platform::OpenCupsPrinter(nameOrUri));
}

int CPrintManage::SelectFilePrinter(const std::string& path, const platform::PrinterMetrics& metrics)
{
    DropPrinter();
    return SelectPrinter(platform::OpenFilePrinter(path, metrics));
}

void CPrintManage::GetPaperSizeInches(double& width, double& height) const
{
    width = PageUnitsToInches(m_devMode.dmPaperWidth);
    height = PageUnitsToInches(m_devMode.dmPaperLength);
}

double CPrintManage::PageUnitsToInches(int32_t units) { return units / 100.0 / kInch; }

int32_t CPrintManage::InchesToPageUnits(double inches) { return static_cast<int32_t>(inches * 254); }

// With 2032 units of width at 300 dpi, kx is 2400, so x = 1016 becomes 1016 x 2400 / 2032 = 1200.
// The product is taken in 64 bits, so it cannot overflow before the division.
void CPrintManage::PageToDevice(int32_t& x, int32_t& y) const
{
    // Without a paper size the point is left unchanged, which also keeps the divisions below from
    // dividing by 0.
    if (m_devMode.dmPaperWidth <= 0 || m_devMode.dmPaperLength <= 0) return;
    double widthInches = 0;
    double heightInches = 0;
    GetPaperSizeInches(widthInches, heightInches);
    const auto kx = static_cast<uint32_t>(m_devMode.dmPrintQuality * widthInches);
    const auto ky = static_cast<uint32_t>(m_devMode.dmYResolution * heightInches);
    x = static_cast<int32_t>(static_cast<uint32_t>(x) * uint64_t{kx} / static_cast<uint32_t>(m_devMode.dmPaperWidth));
    y = static_cast<int32_t>(static_cast<uint32_t>(y) * uint64_t{ky} / static_cast<uint32_t>(m_devMode.dmPaperLength));
}

int CPrintManage::StartPrintDoc()
{
    if (!m_printer) return 0;
    const char16_t* name = GetLocalString(u"bvprtfile");
    const std::string title = name ? platform::ToUtf8(name) : std::string("Brevant");
    return m_printer->StartDoc(title);
}

int CPrintManage::StartPage() { return m_printer ? m_printer->StartPage() : 0; }

int CPrintManage::DrawImage(const ImageBGRA8& image, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!m_printer || !image.HasPixels()) return 0;
    return m_printer->DrawImage(image.data, image.width, image.height, left, top, right, bottom);
}

int CPrintManage::EndPage() { return m_printer ? m_printer->EndPage() : 0; }

int CPrintManage::EndPrintDoc()
{
    if (!m_printer) return 0;
    // The result and the error text must both be taken before the reset destroys the printer.
    const int done = m_printer->EndDoc();
    m_lastError = m_printer->LastError();
    m_printer.reset();
    return done;
}

void CPrintManage::AbortPrintDoc() { DropPrinter(); }

std::string CPrintManage::LastError() const { return m_printer ? m_printer->LastError() : m_lastError; }
