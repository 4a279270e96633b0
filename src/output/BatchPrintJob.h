// CBatchPrintJob: what the batch print dialog orders and arranges: the photos,
// the copies ordered of each (named preset or custom sizes in inches), the
// rows of the copy list, the arrangement of every copy on printer pages, the
// pictures to prepare and the printing of the pages.
//
// Any change to the photos or copies discards the arrangement under the
// job's lock (the preview, drawn on the render thread under the same lock,
// never meets a removed copy), and printing needs a new arrangement. The
// pictures prepared are those of the placed copies, one per distinct photo
// and pixel size, so that every placed copy finds its picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/PixelBuffers.h"
#include "output/PaperSizes.h"
#include "output/PrintPrepare.h"

class CPrintManage;

constexpr int32_t kBatchPrintDpi = 300;

struct PrintCopyItem {
    int32_t preset = -1;  // index into the preset list, -1 for a custom size
    double width = 0;     // inches
    double height = 0;
    int32_t page = -1;    // -1 while not placed
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // the cell, page units
};

struct PrintPhoto {
    std::u16string path;
    std::u16string name;  // file name without folder and extension
    std::vector<PrintCopyItem> copies;
    // Drawn in the page preview; may be empty.
    std::shared_ptr<ScopedImage<ImageBGRA8>> thumbnail;
};

// One row of the copy list.
struct PrintCopyRow {
    bool photoRow = false;
    int32_t preset = -1;  // -1 for custom-size rows and photo rows
    uint32_t photo = 0;
    double width = 0, height = 0;
    int32_t count = 0;    // copies in a preset row
};

// The file name without folder and extension.
std::u16string PrintPhotoName(const std::u16string& path);

class CBatchPrintJob {
public:
    // The printable page in inches and in page units (tenths of a millimetre).
    void SetPage(double widthInches, double heightInches, int32_t widthUnits, int32_t heightUnits);

    // 0 when a photo of that path (ignoring case) is listed already.
    int AddPhoto(const std::u16string& path);
    void RemovePhoto(size_t index);
    // Appends a copy of w x h inches to the photo (or to every photo when
    // photo is -1). 0 for a zero size, 1 when added, -1 when it does not fit
    // the printable page.
    int AddCopies(int32_t photo, int32_t preset, double width, double height);
    // Removes a row: a photo row the photo, a copy row one copy of that row.
    void RemoveRow(const PrintCopyRow& row);
    // The rows of the copy list for this preset list.
    std::vector<PrintCopyRow> CopyRows(size_t presetCount) const;
    int32_t OrderedCopies() const;

    // Places every copy; the page count.
    int32_t Arrange();
    void ClearArrangement();
    int32_t PageCount() const { return m_pageCount; }
    // OK may start the print: there are pages and the arrangement is current.
    bool CanPrint() const { return m_pageCount > 0; }

    // The pictures of the placed copies, one per distinct photo and size.
    std::vector<PrintPrepareItem> PrepareItems(int32_t fitMode) const;
    // Prints every page with the prepared pictures. 1 when the whole job
    // reached the printer; 0 otherwise, the job abandoned (the pages already
    // sent stay sent) and the failing page in failedPage.
    int PrintPages(CPrintManage& print, const CPrintPrepare& prepared, int32_t& failedPage);
    // Called as each page starts (the preview follows the job).
    std::function<void(int32_t page)> onPage;

    // Held while the arrangement changes and while it is drawn.
    std::mutex& Lock() { return m_lock; }

    std::vector<PrintPhoto> m_photos;
    double m_pageWidthInches = 0, m_pageHeightInches = 0;
    int32_t m_pageWidthUnits = 0, m_pageHeightUnits = 0;

private:
    int DrawCopy(CPrintManage& print, const CPrintPrepare& prepared, const PrintPhoto& photo,
                 const PrintCopyItem& copy);

    std::mutex m_lock;
    int32_t m_pageCount = 0;
};

// A quarter turn counter-clockwise: new (row y, column x) = old (row x,
// column width - 1 - y). 0 when the target cannot be made.
int TurnQuarterLeft(const ImageBGRA8& source, ImageBGRA8& target);
