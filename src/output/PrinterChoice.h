// The printer the print dialogs use: a CUPS destination or the print-to-PDF
// printer. BREVANT_PRINTER names it ("pdf:" and a path for the PDF printer,
// else a destination name or an ipp:// address); without it the scheduler's
// default destination, and with no destination at all a PDF in the user's
// home folder.
#pragma once

#include <memory>
#include <string>

#include "platform/Printing.h"

// A US letter page with quarter-inch margins at 300 dpi, for the PDF printer.
platform::PrinterMetrics PdfPrinterMetrics();
// What a BREVANT_PRINTER value (may be empty) and the known destinations
// choose: "pdf" with the path in target, or "cups" with the name.
std::string ResolvePrinterChoice(const std::string& setting, const std::string& firstDestination,
                                 const std::string& home, std::string& target);
std::unique_ptr<platform::CPrinter> ChoosePrinter();
// Installs ChoosePrinter as the print manager's chooser.
void InstallPrinterChoice();
