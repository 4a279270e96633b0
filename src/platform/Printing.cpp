/*
 * Builds a PDF with cairo and streams it to a sink, either a file or a CUPS job. The calls run
 * StartDoc, then StartPage, DrawImage and EndPage for a page, then EndDoc; starting or ending
 * something out of turn aborts the job. cairo hands its output to WriteThunk, which passes it to
 * the derived WriteSink, and a failed write shows up later as the surface status that EndPage and
 * EndDoc check. EndDoc commits through CloseSink, while AbortDoc throws the output away and calls
 * AbortSink.
 */
#include "platform/Printing.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// An inch is 254 page units and 72 points, so a sheet 2100 units wide becomes 595.28 points.
constexpr double kPointsPerPageUnit = 72.0 / 254.0;  // page units are 0.1 mm
constexpr int32_t kMaxField = 32767;                 // the dialogs keep these in i16
constexpr int kCupsTimeoutMs = 10000;

bool Positive16(int32_t v) { return v > 0 && v <= kMaxField; }

}  // namespace

// Sizes and resolutions must be 1 to 32767; DrawImage divides by the resolutions. Margins and
// sheet size may be 0, and a sheet of 0 means it is not known.
bool ArePrinterMetricsUsable(const PrinterMetrics& m)
{
    return Positive16(m.printableWidth) && Positive16(m.printableHeight) && Positive16(m.dpiX) &&
           Positive16(m.dpiY) && m.marginLeft >= 0 && m.marginTop >= 0 && m.sheetWidth >= 0 &&
           m.sheetHeight >= 0;
}

struct CPrinter::Job {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    // Either handle may be null, so a half-built job cleans up as well. Destroying a surface that
    // was not finished can still call WriteThunk, so the printer must outlive its job.
    ~Job()
    {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

CPrinter::CPrinter(std::string name, const PrinterMetrics& metrics)
    : m_metrics(metrics), m_name(std::move(name))
{
    // Without a sheet size the page is the printable area itself. Its corner is then the page's
    // corner, and a margin left in place would shift the picture a second time.
    if (m_metrics.sheetWidth == 0 || m_metrics.sheetHeight == 0) {
        m_metrics.sheetWidth = m_metrics.printableWidth;
        m_metrics.sheetHeight = m_metrics.printableHeight;
        m_metrics.marginLeft = 0;
        m_metrics.marginTop = 0;
    }
}

// Derived destructors abort their own sink; by now the job is gone.
CPrinter::~CPrinter() = default;

// Turns the sink's 1 or 0 into a cairo status. An error sticks to the surface, so one failed write
// is enough to fail the document.
int CPrinter::WriteThunk(void* closure, const unsigned char* data, unsigned int length)
{
    auto* self = static_cast<CPrinter*>(closure);
    if (self->m_discarding) return CAIRO_STATUS_WRITE_ERROR;
    return self->WriteSink(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

void CPrinter::Fail(std::string text)
{
    // A text given here replaces an earlier message; an empty one keeps it.
    if (m_lastError.empty() || !text.empty()) m_lastError = std::move(text);
    AbortDoc();
}

int CPrinter::StartDoc(std::string_view utf8Title)
{
    // An unfinished job is dropped first, so a printer has one job at a time. The metrics are
    // checked before OpenSink, so unusable paper creates neither a file nor a job at the printer.
    AbortDoc();
    m_lastError.clear();
    m_pagesDone = 0;
    if (!ArePrinterMetricsUsable(m_metrics)) {
        m_lastError = "printer reports no usable paper size";
        return 0;
    }
    if (!OpenSink(utf8Title)) {
        // The sink's own message says more, so the general one only fills a gap.
        if (m_lastError.empty()) m_lastError = "the job could not be started";
        return 0;
    }
    auto job = std::make_unique<Job>();
    job->surface = cairo_pdf_surface_create_for_stream(
        [](void* closure, const unsigned char* data, unsigned int length) {
            return static_cast<cairo_status_t>(CPrinter::WriteThunk(closure, data, length));
        },
        this,
                                                       m_metrics.sheetWidth * kPointsPerPageUnit,
                                                       m_metrics.sheetHeight * kPointsPerPageUnit);
    if (cairo_surface_status(job->surface) != CAIRO_STATUS_SUCCESS) {
        AbortSink();
        m_lastError = "cannot create the PDF document";
        return 0;
    }
    // The view need not end in a zero, which cairo's C string requires.
    const std::string title(utf8Title);
    cairo_pdf_surface_set_metadata(job->surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(job->surface, CAIRO_PDF_METADATA_CREATOR, "Brevant");
    job->cr = cairo_create(job->surface);
    if (cairo_status(job->cr) != CAIRO_STATUS_SUCCESS) {
        job.reset();
        AbortSink();
        m_lastError = "cannot create the PDF document";
        return 0;
    }
    // Set only once surface and context both work, so the other methods need to test m_job alone.
    m_job = std::move(job);
    m_pageOpen = false;
    return 1;
}

// Sets a flag only: cairo has a current page from the start, and EndPage is what emits it.
int CPrinter::StartPage()
{
    if (!m_job || m_pageOpen) {
        Fail(m_job ? "page started twice" : "no job");
        return 0;
    }
    m_pageOpen = true;
    return 1;
}

// The rectangle is in printer pixels, counted from the corner of the printable area, with right
// and bottom exclusive. The source is packed at width x 4 bytes a row. Unusable arguments return 0
// and leave the job alive; a failure while drawing aborts it.
int CPrinter::DrawImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t left, int32_t top,
                        int32_t right, int32_t bottom)
{
    if (!m_job || !m_pageOpen) return 0;
    if (!pixels || width <= 0 || height <= 0 || right <= left || bottom <= top) return 0;
    // cairo's image surfaces are limited to 32767 pixels a side.
    if (width > kMaxField || height > kMaxField) return 0;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return 0;
    }
    // A copy, not a wrapper: the PDF surface may keep the source until the
    // page is written, and the caller's buffer may be gone by then. RGB24 has
    // our B, G, R, x byte order on little-endian machines.
    cairo_surface_flush(image);
    unsigned char* out = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int32_t y = 0; y < height; ++y) {
        // Copied by rows because the distance between rows in the image is cairo's choice.
        std::memcpy(out + static_cast<size_t>(y) * stride, pixels + static_cast<size_t>(y) * width * 4,
                    static_cast<size_t>(width) * 4);
    }
    cairo_surface_mark_dirty(image);

    cairo_t* cr = m_job->cr;
    const double ptPerPixelX = 72.0 / m_metrics.dpiX;
    const double ptPerPixelY = 72.0 / m_metrics.dpiY;
    cairo_save(cr);
    // At 300 dpi a pixel is 0.24 points: left = 300 adds 72 points to the margin. The shift comes
    // before the scaling, or it would be scaled too.
    cairo_translate(cr, m_metrics.marginLeft * kPointsPerPageUnit + left * ptPerPixelX,
                    m_metrics.marginTop * kPointsPerPageUnit + top * ptPerPixelY);
    // From here one unit is one image pixel: 1200 pixels across 600 printer pixels (144 points)
    // give a scale of 0.12.
    cairo_scale(cr, (right - left) * ptPerPixelX / width, (bottom - top) * ptPerPixelY / height);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
    // Gives up only this function's reference; cairo holds its own while it needs the image.
    cairo_surface_destroy(image);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        Fail("drawing the picture failed");
        return 0;
    }
    return 1;
}

int CPrinter::EndPage()
{
    if (!m_job || !m_pageOpen) {
        Fail(m_job ? "no page started" : "no job");
        return 0;
    }
    cairo_show_page(m_job->cr);
    m_pageOpen = false;
    // Write errors land on the surface, drawing errors on the context, so both are asked.
    if (cairo_status(m_job->cr) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_status(m_job->surface) != CAIRO_STATUS_SUCCESS) {
        Fail("the page could not be written");
        return 0;
    }
    ++m_pagesDone;
    return 1;
}

int CPrinter::EndDoc()
{
    // A document without a finished page is refused rather than sent empty.
    if (!m_job || m_pageOpen || m_pagesDone == 0) {
        Fail(!m_job ? "no job" : m_pageOpen ? "a page is still open" : "the job has no page");
        return 0;
    }
    cairo_destroy(m_job->cr);
    // Cleared so that the Job destructor does not destroy the context again.
    m_job->cr = nullptr;
    // Writes the end of the document through WriteThunk. The status must be read after this and
    // before the job goes, and the sink may be closed only when it is good.
    cairo_surface_finish(m_job->surface);
    const bool written = cairo_surface_status(m_job->surface) == CAIRO_STATUS_SUCCESS;
    m_job.reset();
    if (!written) {
        AbortSink();
        if (m_lastError.empty()) m_lastError = "the document could not be written";
        return 0;
    }
    if (!CloseSink()) {
        if (m_lastError.empty()) m_lastError = "the printer did not accept the job";
        return 0;
    }
    return 1;
}

void CPrinter::AbortDoc()
{
    // Without a job there is nothing to discard, so StartDoc, Fail and the destructors can call
    // this at any time.
    if (!m_job) return;
    // Destroying an unfinished surface writes the rest of the document: none
    // of it may reach a printer.
    m_discarding = true;
    m_job.reset();
    m_discarding = false;
    m_pageOpen = false;
    AbortSink();
}

// ---------------------------------------------------------------------------
// The file printer.

namespace {

class CFilePrinter final : public CPrinter {
public:
    // The document grows in a temporary file beside the target and takes its name only in
    // CloseSink, so an aborted job leaves an existing file as it was.
    CFilePrinter(std::string path, const PrinterMetrics& metrics)
        : CPrinter("PDF file", metrics), m_path(std::move(path))
    {
    }
    ~CFilePrinter() override
    {
        // Must happen here, while the overrides still exist: the base destructor could no longer
        // reach them. AbortSink follows for a sink without a job, where AbortDoc returns early.
        AbortDoc();
        AbortSink();
    }

protected:
    int OpenSink(std::string_view) override
    {
        AbortSink();
        m_tempPath = m_path + ".XXXXXX";
        m_fd = ::mkstemp(m_tempPath.data());
        if (m_fd < 0) {
            // No file was made, so AbortSink must find no name to delete.
            m_tempPath.clear();
            SetError(std::string("cannot create the file: ") + std::strerror(errno));
            return 0;
        }
        // The mask can only be read by setting it, hence the second call to put it back. mkstemp
        // creates the file for its owner alone; with a mask of 022 it becomes 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_fd, 0666 & ~mask);
        return 1;
    }
    int WriteSink(const unsigned char* data, size_t size) override
    {
        while (size > 0 && m_fd >= 0) {
            // A write may take only part of the data, so the loop goes on with the rest; an
            // interrupted one is repeated.
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return 0;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return m_fd >= 0;
    }
    int CloseSink() override
    {
        if (m_fd < 0) return 0;
        // The data goes to disk before the rename, so the final name does not point at a document
        // still waiting to be written.
        const bool synced = ::fsync(m_fd) == 0;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        if (!synced || !closed || ::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
            SetError(std::string("cannot write the file: ") + std::strerror(errno));
            ::unlink(m_tempPath.c_str());
            m_tempPath.clear();
            return 0;
        }
        m_tempPath.clear();
        return 1;
    }
    void AbortSink() override
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        if (!m_tempPath.empty()) ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }

private:
    std::string m_path;
    std::string m_tempPath;
    int m_fd = -1;
};

// ---------------------------------------------------------------------------
// CUPS destinations.

class CCupsPrinter final : public CPrinter {
public:
    // Takes ownership of all three handles; the destructor frees them after the job has been
    // cancelled, which still needs them.
    CCupsPrinter(std::string name, const PrinterMetrics& metrics, cups_dest_t* dest, http_t* http,
                 cups_dinfo_t* info)
        : CPrinter(std::move(name), metrics), m_dest(dest), m_http(http), m_info(info)
    {
    }
    ~CCupsPrinter() override
    {
        AbortDoc();
        AbortSink();
        if (m_info) cupsFreeDestInfo(m_info);
        if (m_http) httpClose(m_http);
        if (m_dest) cupsFreeDests(1, m_dest);
    }

protected:
    int OpenSink(std::string_view utf8Title) override
    {
        AbortSink();
        const std::string title(utf8Title);
        int jobId = 0;
        const ipp_status_t created = cupsCreateDestJob(m_http, m_dest, m_info, &jobId, title.c_str(), 0, nullptr);
        if (created > IPP_STATUS_OK_CONFLICTING || jobId <= 0) {
            SetError(std::string("the printer refused the job: ") + cupsLastErrorString());
            return 0;
        }
        // Kept before the document starts, so that a refusal below lets AbortSink cancel the job
        // just created.
        m_jobId = jobId;
        const http_status_t started =
            cupsStartDestDocument(m_http, m_dest, m_info, jobId, title.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1);
        // CONTINUE is the server's readiness for data; anything else means no document can follow.
        if (started != HTTP_STATUS_CONTINUE) {
            SetError(std::string("the printer refused the document: ") + cupsLastErrorString());
            AbortSink();
            return 0;
        }
        m_sending = true;
        return 1;
    }
    int WriteSink(const unsigned char* data, size_t size) override
    {
        if (!m_sending) return 0;
        if (cupsWriteRequestData(m_http, reinterpret_cast<const char*>(data), size) != HTTP_STATUS_CONTINUE) {
            SetError(std::string("sending the job failed: ") + cupsLastErrorString());
            return 0;
        }
        return 1;
    }
    int CloseSink() override
    {
        if (!m_sending) return 0;
        // Cleared first, so a later AbortSink does not finish the same document twice.
        m_sending = false;
        const ipp_status_t finished = cupsFinishDestDocument(m_http, m_dest, m_info);
        if (finished > IPP_STATUS_OK_CONFLICTING) {
            SetError(std::string("the printer did not accept the job: ") + cupsLastErrorString());
            CancelJob();
            return 0;
        }
        // The printer has the job now. With the number still set, the destructor would cancel it.
        m_jobId = 0;
        return 1;
    }
    void AbortSink() override
    {
        if (m_sending) {
            m_sending = false;
            // The open request is completed before the cancel, which uses the same connection.
            cupsFinishDestDocument(m_http, m_dest, m_info);
        }
        CancelJob();
    }

private:
    void CancelJob()
    {
        if (m_jobId > 0) cupsCancelDestJob(m_http, m_dest, m_jobId);
        m_jobId = 0;
    }

    cups_dest_t* m_dest;
    http_t* m_http;
    cups_dinfo_t* m_info;
    int m_jobId = 0;
    bool m_sending = false;
};

// The resolution the printer defaults to, in dots per inch; 300 when it
// tells none.
void ReadResolution(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, PrinterMetrics& m)
{
    ipp_attribute_t* attr = cupsFindDestDefault(http, dest, info, "printer-resolution");
    // The values already in m stay when the printer names no resolution.
    if (!attr || ippGetValueTag(attr) != IPP_TAG_RESOLUTION) return;
    int yres = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    int xres = ippGetResolution(attr, 0, &yres, &units);
    if (units == IPP_RES_PER_CM) {
        // Rounded to the nearest: 118 dots per centimetre are 299.72 per inch and become 300.
        xres = static_cast<int>(xres * 2.54 + 0.5);
        yres = static_cast<int>(yres * 2.54 + 0.5);
    }
    if (xres > 0 && yres > 0) {
        m.dpiX = xres;
        m.dpiY = yres;
    }
}

}  // namespace

std::unique_ptr<CPrinter> OpenFilePrinter(const std::string& path, const PrinterMetrics& metrics)
{
    // Nothing is created on disk yet; that waits for StartDoc.
    if (path.empty() || !ArePrinterMetricsUsable(metrics)) return nullptr;
    return std::make_unique<CFilePrinter>(path, metrics);
}

// Returns null when the printer cannot be found or reached or names no default paper. Each early
// return frees what was obtained so far; at the end the printer object takes it all over.
std::unique_ptr<CPrinter> OpenCupsPrinter(const std::string& nameOrUri)
{
    if (nameOrUri.empty()) return nullptr;
    cups_dest_t* dest = nullptr;
    const bool isUri = nameOrUri.rfind("ipp://", 0) == 0 || nameOrUri.rfind("ipps://", 0) == 0;
    if (isUri) {
        dest = cupsGetDestWithURI(nullptr, nameOrUri.c_str());
        // Connecting goes to the printer's own address only when the
        // destination names it; otherwise CUPS tries to look it up by DNS-SD.
        if (dest) {
            dest->num_options = cupsAddOption("printer-uri-supported", nameOrUri.c_str(), dest->num_options,
                                              &dest->options);
        }
    } else {
        dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nameOrUri.c_str(), nullptr);
    }
    if (!dest) return nullptr;
    char resource[1024] = {};
    http_t* http = cupsConnectDest(dest, CUPS_DEST_FLAGS_NONE, kCupsTimeoutMs, nullptr, resource,
                                   sizeof(resource), nullptr, nullptr);
    if (!http) {
        cupsFreeDests(1, dest);
        return nullptr;
    }
    httpSetTimeout(http, kCupsTimeoutMs / 1000.0, nullptr, nullptr);
    cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
    cups_size_t size{};
    if (!info || !cupsGetDestMediaDefault(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
        if (info) cupsFreeDestInfo(info);
        httpClose(http);
        cupsFreeDests(1, dest);
        return nullptr;
    }
    // CUPS gives hundredths of a millimetre; page units are tenths.
    PrinterMetrics m;
    m.sheetWidth = size.width / 10;
    m.sheetHeight = size.length / 10;
    m.marginLeft = size.left / 10;
    m.marginTop = size.top / 10;
    // Subtracted before the division, so only one rounding occurs: 21590 less 423 on each side
    // gives 2074.
    m.printableWidth = (size.width - size.left - size.right) / 10;
    m.printableHeight = (size.length - size.top - size.bottom) / 10;
    ReadResolution(http, dest, info, m);
    m.takesImages = cupsCheckDestSupported(http, dest, info, "document-format", CUPS_FORMAT_PDF) != 0;
    const std::string name = dest->name ? dest->name : nameOrUri;
    return std::make_unique<CCupsPrinter>(name, m, dest, http, info);
}

std::vector<std::string> ListCupsPrinters()
{
    std::vector<std::string> names;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        if (!dests[i].name) continue;
        if (dests[i].is_default) {
            // The default printer goes to the front; the others keep the order CUPS gives.
            names.insert(names.begin(), dests[i].name);
        } else {
            names.emplace_back(dests[i].name);
        }
    }
    cupsFreeDests(count, dests);
    return names;
}

}  // namespace platform
