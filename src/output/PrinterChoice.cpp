/*
 * Turns a printer choice, held as one string, into an open printer. ChoosePrinter takes the string
 * from the environment or from the dialog, and ResolvePrinterChoice splits it into a kind and a
 * target for the PDF or the CPrinter opened through CUPS. The dialog's choice is also stored in
 * the settings for next time.
 */
#include "output/PrinterChoice.h"

#include <cstdlib>

#include "app/Settings.h"
#include "output/PrintManage.h"
#include "output/PrinterChoiceDlg.h"
#include "platform/Utf.h"

platform::PrinterMetrics PdfPrinterMetrics()
{
    platform::PrinterMetrics m;
    m.printableWidth = 2032;   // 8 x 10.5 inches in tenths of a millimetre
    m.printableHeight = 2667;
    m.dpiX = 300;
    m.dpiY = 300;
    m.sheetWidth = 2159;       // 8.5 x 11 inches
    m.sheetHeight = 2794;
    // Half of what the sheet has beyond the printable area, (2159 - 2032) / 2 = 63.5, cut to a
    // whole unit; the height gives the same.
    m.marginLeft = 63;
    m.marginTop = 63;
    return m;
}

std::string ResolvePrinterChoice(const std::string& setting, const std::string& firstDestination,
                                 const std::string& home, std::string& target)
{
    // "pdf:/tmp/a.pdf" yields "pdf" with the target "/tmp/a.pdf".
    if (setting.rfind("pdf:", 0) == 0 && setting.size() > 4) {
        target = setting.substr(4);
        return "pdf";
    }
    if (!setting.empty()) {
        target = setting;
        return "cups";
    }
    if (!firstDestination.empty()) {
        target = firstDestination;
        return "cups";
    }
    target = (home.empty() ? std::string(".") : home) + "/Brevant print.pdf";
    return "pdf";
}

namespace {

std::unique_ptr<platform::CPrinter> OpenChosenPrinter(const std::string& choice)
{
    const char* home = std::getenv("HOME");
    std::string target;
    const std::string kind = ResolvePrinterChoice(choice, "", home ? home : "", target);
    if (kind == "pdf") return platform::OpenFilePrinter(target, PdfPrinterMetrics());
    return platform::OpenCupsPrinter(target);
}

}  // namespace

std::string RememberedPrinterChoice()
{
    char16_t buffer[kMaxRegText + 1] = {};
    ReadRegString(buffer, kPrinterSection, kPrinterValue, u"", std::size(buffer), true);
    return platform::ToUtf8(buffer);
}

void RememberPrinterChoice(const std::string& choice)
{
    const std::u16string text = platform::ToUtf16(choice);
    // A path the settings would cut is not worth remembering.
    if (text.size() <= kMaxRegText) WriteRegString(kPrinterSection, kPrinterValue, text);
}

std::unique_ptr<platform::CPrinter> ChoosePrinter()
{
    const char* setting = std::getenv("BREVANT_PRINTER");
    // An empty variable counts as unset. A value given here skips the dialog and leaves the
    // remembered choice untouched.
    if (setting != nullptr && *setting != '\0') return OpenChosenPrinter(setting);
    const char* home = std::getenv("HOME");
    CPrinterChoiceDlg dialog;
    dialog.m_destinations = platform::ListCupsPrinters();
    dialog.m_remembered = RememberedPrinterChoice();
    dialog.m_defaultPdfPath = (home && *home ? std::string(home) : std::string(".")) + "/Brevant print.pdf";
    if (!dialog.CreateFromTemplate(kPrinterChoiceLayout) || dialog.DoModal() != 1) return nullptr;
    // Stored before opening, so the dialog starts on this choice next time even when the printer
    // fails to open.
    RememberPrinterChoice(dialog.m_choice);
    return OpenChosenPrinter(dialog.m_choice);
}

// Has to run before SelectPrinter() is called without a printer, which otherwise returns 0 as for
// a cancel.
void InstallPrinterChoice() { CPrintManage::SetPrinterChooser(ChoosePrinter); }
