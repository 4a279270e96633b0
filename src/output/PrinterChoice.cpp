#include "output/PrinterChoice.h"

#include <cstdlib>

#include "output/PrintManage.h"

platform::PrinterMetrics PdfPrinterMetrics()
{
    platform::PrinterMetrics m;
    m.printableWidth = 2032;   // 8 x 10.5 inches in tenths of a millimetre
    m.printableHeight = 2667;
    m.dpiX = 300;
    m.dpiY = 300;
    m.sheetWidth = 2159;       // 8.5 x 11 inches
    m.sheetHeight = 2794;
    m.marginLeft = 63;
    m.marginTop = 63;
    return m;
}

std::string ResolvePrinterChoice(const std::string& setting, const std::string& firstDestination,
                                 const std::string& home, std::string& target)
{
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

std::unique_ptr<platform::CPrinter> ChoosePrinter()
{
    const char* setting = std::getenv("BREVANT_PRINTER");
    const char* home = std::getenv("HOME");
    std::string first;
    if (setting == nullptr || *setting == '\0') {
        const std::vector<std::string> names = platform::ListCupsPrinters();
        if (!names.empty()) first = names.front();
    }
    std::string target;
    const std::string kind =
        ResolvePrinterChoice(setting ? setting : "", first, home ? home : "", target);
    if (kind == "pdf") return platform::OpenFilePrinter(target, PdfPrinterMetrics());
    return platform::OpenCupsPrinter(target);
}

void InstallPrinterChoice() { CPrintManage::SetPrinterChooser(ChoosePrinter); }
