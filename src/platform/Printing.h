// The printing layer: a printer takes a job of pages on which 32-bit pictures
// are stretched into rectangles given in printer pixels. Every page is built
// as PDF (cairo); a CUPS printer receives the PDF as one job document, the
// file printer writes the same PDF to a file. Each step of a job reports its
// own failure, so a job counts as printed only when EndDoc succeeded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What a printer tells about its paper. Lengths in tenths of a millimetre.
struct PrinterMetrics {
    int32_t printableWidth = 0;
    int32_t printableHeight = 0;
    int32_t dpiX = 300;
    int32_t dpiY = 300;
    // The whole sheet and where the printable area sits on it; a sheet of 0
    // is the printable area itself (no margins).
    int32_t sheetWidth = 0;
    int32_t sheetHeight = 0;
    int32_t marginLeft = 0;
    int32_t marginTop = 0;
    // False when the printer cannot take our PDF pages at all.
    bool takesImages = true;
};

// The one test a printer must pass before it is used: a printable area and a
// resolution that are positive and fit the 16-bit fields the print dialogs
// keep them in (a size of 0 would divide by zero everywhere downstream).
bool ArePrinterMetricsUsable(const PrinterMetrics& metrics);

class CPrinter {
public:
    virtual ~CPrinter();
    CPrinter(const CPrinter&) = delete;
    CPrinter& operator=(const CPrinter&) = delete;

    const PrinterMetrics& Metrics() const { return m_metrics; }
    const std::string& Name() const { return m_name; }

    // A job: StartDoc, then per page StartPage, DrawImage..., EndPage, and
    // EndDoc. Every call returns 1 or 0; after a 0 the job is dead (AbortDoc
    // is implied) and further calls return 0 until the next StartDoc.
    int StartDoc(std::string_view utf8Title);
    int StartPage();
    // pixels: width x height B, G, R, A bytes, rows top-down and contiguous;
    // the alpha byte is ignored. The rectangle is in printer pixels from the
    // top left corner of the printable area; an empty rectangle draws nothing
    // and returns 0.
    int DrawImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t left, int32_t top,
                  int32_t right, int32_t bottom);
    int EndPage();
    // Completes the document and hands it over (file renamed into place, CUPS
    // document finished). A job without a finished page is not sent.
    int EndDoc();
    // Drops the job in hand: nothing is written or the CUPS job is cancelled.
    void AbortDoc();

    bool InJob() const { return m_job != nullptr; }
    int32_t PagesDone() const { return m_pagesDone; }
    const std::string& LastError() const { return m_lastError; }

protected:
    CPrinter(std::string name, const PrinterMetrics& metrics);

    // Where the PDF bytes go: opened at StartDoc, written while pages are
    // built, closed once the document is complete, or aborted.
    virtual int OpenSink(std::string_view utf8Title) = 0;
    virtual int WriteSink(const unsigned char* data, size_t size) = 0;
    virtual int CloseSink() = 0;
    virtual void AbortSink() = 0;

    void SetError(std::string text) { m_lastError = std::move(text); }
    PrinterMetrics m_metrics;

private:
    struct Job;
    static int WriteThunk(void* closure, const unsigned char* data, unsigned int length);
    void Fail(std::string text);

    std::string m_name;
    std::unique_ptr<Job> m_job;
    bool m_pageOpen = false;
    bool m_discarding = false;
    int32_t m_pagesDone = 0;
    std::string m_lastError;
};

// The print-to-file printer: writes the job's PDF to path (a temporary file
// beside it, renamed over it only when the document is complete).
std::unique_ptr<CPrinter> OpenFilePrinter(const std::string& path, const PrinterMetrics& metrics);

// A CUPS destination by its name (through the local scheduler) or by an
// ipp:// or ipps:// address (directly). Null when it cannot be reached or its
// paper cannot be read; the metrics come from its default media and
// resolution (300 dpi when it tells none).
std::unique_ptr<CPrinter> OpenCupsPrinter(const std::string& nameOrUri);

// Names of the destinations the local scheduler knows, default first.
std::vector<std::string> ListCupsPrinters();

}  // namespace platform
