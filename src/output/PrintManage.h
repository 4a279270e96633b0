// CPrintManage: the program's one wrapper around a printer. It keeps the
// chosen printer and its metrics (printable size in tenths of a millimetre,
// resolution), converts between inches and page units, and runs a job of
// pages on which pictures are stretched into rectangles of printer pixels.
// The print dialogs hold one as a value member.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/PixelBuffers.h"
#include "platform/Printing.h"

// The four printer metrics the print dialogs read directly, kept in the
// 16-bit fields of the platform's device-mode record.
struct PrintDeviceMode {
    int16_t dmPaperWidth = 0;    // printable width, tenths of a millimetre
    int16_t dmPaperLength = 0;   // printable height, tenths of a millimetre
    int16_t dmPrintQuality = 0;  // horizontal dots per inch
    int16_t dmYResolution = 0;   // vertical dots per inch
};

class CPrintManage {
public:
    // Runs the printer-choice dialog: the chosen printer, or null when the
    // user cancels.
    using PrinterChooser = std::function<std::unique_ptr<platform::CPrinter>()>;
    // Shows the plain system message box (the refusal of a printer).
    using MessageSink = std::function<void(std::u16string_view text)>;

    CPrintManage() = default;
    virtual ~CPrintManage();
    CPrintManage(const CPrintManage&) = delete;
    CPrintManage& operator=(const CPrintManage&) = delete;

    // Drops the printer held and asks the chooser for one: 1 when a printer
    // usable for images was chosen, 0 otherwise (no chooser installed counts
    // as a cancel).
    int SelectPrinter();
    // The same with a printer chosen by the caller (a name, the file printer).
    int SelectPrinter(std::unique_ptr<platform::CPrinter> printer);
    // A CUPS destination by name or ipp:// address.
    int SelectPrinterByName(const std::string& nameOrUri);
    // The print-to-file printer writing PDF to path.
    int SelectFilePrinter(const std::string& path, const platform::PrinterMetrics& metrics);

    bool HasPrinter() const { return m_printer != nullptr; }
    platform::CPrinter* Printer() const { return m_printer.get(); }

    // Printable width and height in inches.
    void GetPaperSizeInches(double& width, double& height) const;
    // units / 100 / 2.54, the inch constant held in single precision.
    static double PageUnitsToInches(int32_t units);
    // inches x 254, truncated toward zero.
    static int32_t InchesToPageUnits(double inches);
    // A point in page units (from the printable area's top left) to printer
    // pixels: x x trunc(dpi x printable inches) / printable width, unsigned
    // integer division; the same for y.
    void PageToDevice(int32_t& x, int32_t& y) const;

    // A job. StartPrintDoc names it by the string-table text "bvprtfile".
    // Every step returns 1 or 0; a failed step drops the job (nothing more
    // reaches the printer). EndPrintDoc completes it and, like the end of a
    // job always does, drops the printer: a second job needs a new choice.
    // Without a printer every step fails.
    int StartPrintDoc();
    int StartPage();
    // Draws the whole image stretched into the rectangle of printer pixels.
    // The image is read, never changed.
    int DrawImage(const ImageBGRA8& image, int32_t left, int32_t top, int32_t right, int32_t bottom);
    int EndPage();
    int EndPrintDoc();
    // Abandons a job in hand and drops the printer.
    void AbortPrintDoc();
    // What went wrong last, for the log; empty when nothing did.
    std::string LastError() const;

    static void SetPrinterChooser(PrinterChooser chooser);
    static void SetMessageSink(MessageSink sink);

    PrintDeviceMode m_devMode;

private:
    void DropPrinter();

    std::unique_ptr<platform::CPrinter> m_printer;
    std::string m_lastError;  // of the printer last dropped
};
