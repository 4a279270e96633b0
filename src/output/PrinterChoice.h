// The printer the print dialogs use: a CUPS destination or the print-to-PDF
// printer. BREVANT_PRINTER names it ("pdf:" and a path for the PDF printer,
// else a destination name or an ipp:// address); without it the user picks
// one from the printer choice, which opens on the choice remembered in
// Print\Printer (the same form) and remembers the new one.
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
// The remembered choice (empty when none) and remembering one.
inline constexpr const char16_t* kPrinterSection = u"Print";
inline constexpr const char16_t* kPrinterValue = u"Printer";
std::string RememberedPrinterChoice();
void RememberPrinterChoice(const std::string& choice);
// BREVANT_PRINTER's printer, else the user's pick; null when cancelled.
std::unique_ptr<platform::CPrinter> ChoosePrinter();
// Installs ChoosePrinter as the print manager's chooser.
void InstallPrinterChoice();
