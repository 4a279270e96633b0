/*
 * Turns a list of photos and ordered copies into printed pages. SetPage comes first, since
 * AddCopies tests sizes against it and Arrange packs into it; Arrange then gives each copy a page
 * and a cell. PrepareItems lists the pictures needed for the placed copies, and once they are made
 * PrintPages walks the pages while DrawCopy finds each picture by photo path and pixel size. The
 * mutex m_lock guards changes to the copies and the page count, and it is not recursive, so a
 * method must not call another locking one while holding it.
 */
#include "output/BatchPrintJob.h"

#include <algorithm>

#include "output/PagePacking.h"
#include "output/PrintManage.h"
#include "platform/Utf.h"

namespace {

// Folds only A to Z, so paths that differ in the case of an accented letter count as different
// photos.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
}

// Compares exactly, without a tolerance, which works because CopyRows passes a copy's width and
// height unchanged into its row. 4 x 6 equals 6 x 4.
bool SameSize(double w1, double h1, double w2, double h2)
{
    return (w1 == w2 && h1 == h2) || (w1 == h2 && h1 == w2);
}

// Truncates: 2.125 inches at 300 dpi is 637.5 and becomes 637. PrepareItems and DrawCopy must both
// size pictures through this function, or the lookup of a prepared picture would miss.
int32_t Pixels(double inches) { return static_cast<int32_t>(inches * kBatchPrintDpi); }

}  // namespace

std::u16string PrintPhotoName(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind(u'.');
    // A dot in first place is kept, so ".scan" stays whole, while "a.b.jpg" becomes "a.b".
    if (dot != std::u16string::npos && dot > 0) name.resize(dot);
    if (name.size() > 255) name.resize(255);
    return name;
}

void CBatchPrintJob::SetPage(double widthInches, double heightInches, int32_t widthUnits, int32_t heightUnits)
{
    m_pageWidthInches = widthInches;
    m_pageHeightInches = heightInches;
    m_pageWidthUnits = widthUnits;
    m_pageHeightUnits = heightUnits;
    // Cells packed for the old page do not fit the new one, so every copy goes back to unplaced.
    ClearArrangement();
}

int CBatchPrintJob::AddPhoto(const std::u16string& path)
{
    for (const PrintPhoto& photo : m_photos) {
        if (SameIgnoringCase(photo.path, path)) return 0;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    PrintPhoto photo;
    photo.path = path;
    photo.name = PrintPhotoName(path);
    m_photos.push_back(std::move(photo));
    // A zero count makes CanPrint and PrintPages refuse until Arrange has run again.
    m_pageCount = 0;
    return 1;
}

void CBatchPrintJob::RemovePhoto(size_t index)
{
    if (index >= m_photos.size()) return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_photos.erase(m_photos.begin() + static_cast<std::ptrdiff_t>(index));
    m_pageCount = 0;
}

int CBatchPrintJob::AddCopies(int32_t photo, int32_t preset, double width, double height)
{
    // The negated tests refuse a NaN along with zero and negative sizes.
    if (!(width > 0) || !(height > 0)) return 0;
    if (!PrintSizeFits(width, height, m_pageWidthInches, m_pageHeightInches, 0)) return -1;
    if (photo >= static_cast<int32_t>(m_photos.size())) return 0;
    // Must come before the lock below: ClearArrangement takes the same mutex itself, and locking
    // it twice on one thread would hang.
    ClearArrangement();
    std::lock_guard<std::mutex> hold(m_lock);
    for (size_t i = 0; i < m_photos.size(); ++i) {
        if (photo >= 0 && static_cast<size_t>(photo) != i) continue;
        PrintCopyItem copy;
        copy.preset = preset;
        copy.width = width;
        copy.height = height;
        m_photos[i].copies.push_back(copy);
    }
    return 1;
}

// Takes away a single copy even when the row stands for several, so a preset row with count 3
// comes back from CopyRows with 2. A custom row removes the first custom copy of its size, in
// either orientation.
void CBatchPrintJob::RemoveRow(const PrintCopyRow& row)
{
    if (row.photo >= m_photos.size()) return;
    if (row.photoRow) {
        RemovePhoto(row.photo);
        return;
    }
    ClearArrangement();
    std::lock_guard<std::mutex> hold(m_lock);
    auto& copies = m_photos[row.photo].copies;
    for (auto it = copies.begin(); it != copies.end(); ++it) {
        const bool match = row.preset >= 0 ? it->preset == row.preset
                                           : it->preset < 0 && SameSize(it->width, it->height, row.width, row.height);
        if (match) {
            copies.erase(it);
            return;
        }
    }
}

// Each photo gives a head row, then one row per custom copy in the order added, then one row per
// used preset by ascending index. Copies with presets 2, -1, 0, 2 give the custom row, preset 0
// with count 1 and preset 2 with count 2. An index at or past presetCount is listed as custom,
// which also keeps it from reading beyond counts.
std::vector<PrintCopyRow> CBatchPrintJob::CopyRows(size_t presetCount) const
{
    std::vector<PrintCopyRow> rows;
    for (size_t p = 0; p < m_photos.size(); ++p) {
        PrintCopyRow head;
        head.photoRow = true;
        head.photo = static_cast<uint32_t>(p);
        rows.push_back(head);
        std::vector<int32_t> counts(presetCount, 0);
        std::vector<const PrintCopyItem*> first(presetCount, nullptr);
        for (const PrintCopyItem& copy : m_photos[p].copies) {
            if (copy.preset < 0 || static_cast<size_t>(copy.preset) >= presetCount) {
                PrintCopyRow row;
                row.photo = static_cast<uint32_t>(p);
                row.width = copy.width;
                row.height = copy.height;
                row.count = 1;
                rows.push_back(row);
            } else {
                if (counts[static_cast<size_t>(copy.preset)]++ == 0) first[static_cast<size_t>(copy.preset)] = &copy;
            }
        }
        for (size_t k = 0; k < presetCount; ++k) {
            if (counts[k] == 0) continue;
            PrintCopyRow row;
            row.preset = static_cast<int32_t>(k);
            row.photo = static_cast<uint32_t>(p);
            row.width = first[k]->width;
            row.height = first[k]->height;
            row.count = counts[k];
            rows.push_back(row);
        }
    }
    return rows;
}

int32_t CBatchPrintJob::OrderedCopies() const
{
    int32_t n = 0;
    for (const PrintPhoto& photo : m_photos) n += static_cast<int32_t>(photo.copies.size());
    return n;
}

int32_t CBatchPrintJob::Arrange()
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<PrintPlacement> placements;
    for (const PrintPhoto& photo : m_photos) {
        for (const PrintCopyItem& copy : photo.copies) placements.push_back({copy.width, copy.height});
    }
    CPagePacking packing;
    m_pageCount = packing.Arrange(placements, m_pageWidthUnits, m_pageHeightUnits);
    // Placements carry no link to their copy and are matched by position alone, so this walk must
    // visit photos and copies in the same order as the one that filled the vector.
    size_t k = 0;
    for (PrintPhoto& photo : m_photos) {
        for (PrintCopyItem& copy : photo.copies) {
            const PrintPlacement& p = placements[k++];
            copy.page = p.page;
            copy.left = p.left;
            copy.top = p.top;
            copy.right = p.right;
            copy.bottom = p.bottom;
        }
    }
    return m_pageCount;
}

void CBatchPrintJob::ClearArrangement()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_pageCount = 0;
    for (PrintPhoto& photo : m_photos) {
        for (PrintCopyItem& copy : photo.copies) {
            copy.page = -1;
            copy.left = copy.top = copy.right = copy.bottom = 0;
        }
    }
}

// Needs a current arrangement, since unplaced copies are passed over. Orientation does not matter
// to the match: a 4 x 6 copy asks for 1200 x 1800 pixels, and a 6 x 4 copy of the same photo
// reuses that item.
std::vector<PrintPrepareItem> CBatchPrintJob::PrepareItems(int32_t fitMode) const
{
    std::vector<PrintPrepareItem> items;
    for (size_t p = 0; p < m_photos.size(); ++p) {
        for (const PrintCopyItem& copy : m_photos[p].copies) {
            if (copy.page < 0) continue;
            const int32_t w = Pixels(copy.width), h = Pixels(copy.height);
            const bool known = std::any_of(items.begin(), items.end(), [&](const PrintPrepareItem& item) {
                return item.photoIndex == static_cast<int32_t>(p) &&
                       ((item.width == w && item.height == h) || (item.width == h && item.height == w));
            });
            if (known) continue;
            PrintPrepareItem item;
            // Points into m_photos, so the items are valid only while no photo is added or
            // removed.
            item.sourcePath = &m_photos[p].path;
            item.outputPath = MakePrintDumpName(static_cast<int32_t>(items.size()));
            item.width = w;
            item.height = h;
            item.fitMode = fitMode;
            item.photoIndex = static_cast<int32_t>(p);
            items.push_back(std::move(item));
        }
    }
    return items;
}

// Width and height change places: a source 3 wide and 2 high gives a target 2 wide and 3 high,
// whose top row is the source's rightmost column read downwards.
int TurnQuarterLeft(const ImageBGRA8& source, ImageBGRA8& target)
{
    if (!CreateImageBGRA8(target, source.height, source.width)) return 0;
    for (int32_t y = 0; y < target.height; ++y) {
        Pixel8* row = target.Row(y);
        for (int32_t x = 0; x < target.width; ++x) row[x] = source.Row(x)[source.width - 1 - y];
    }
    return 1;
}

int CBatchPrintJob::DrawCopy(CPrintManage& print, const CPrintPrepare& prepared, const PrintPhoto& photo,
                             const PrintCopyItem& copy)
{
    const std::u16string* file = prepared.FindPreparedPrintItem(&photo.path, Pixels(copy.width), Pixels(copy.height));
    if (file == nullptr) return 0;
    ScopedImage<ImageBGRA8> picture;
    if (!ReadBGRImageDump(*picture, platform::ToUtf8(*file))) return 0;
    const int32_t cellW = copy.right - copy.left, cellH = copy.bottom - copy.top;
    ScopedImage<ImageBGRA8> turned;
    const ImageBGRA8* page = picture.get();
    // One picture serves both orientations of a size, so it is turned when it lies across its
    // cell. A square picture or cell needs no turn.
    if ((picture->width > picture->height && cellW < cellH) || (picture->height > picture->width && cellW > cellH)) {
        if (!TurnQuarterLeft(*picture, *turned)) return 0;
        page = turned.get();
    }
    int32_t sw = CPrintManage::InchesToPageUnits(copy.width), sh = CPrintManage::InchesToPageUnits(copy.height);
    if (cellW < sw || cellH < sh) std::swap(sw, sh);
    // The packing takes a copy up to 5 units larger than its cell: such a copy
    // is drawn to the cell.
    sw = std::min(sw, cellW);
    sh = std::min(sh, cellH);
    if (sw <= 0 || sh <= 0) return 0;
    // Centres the copy in a larger cell: with cellW 1040 and sw 1016, dx is 12 on both sides. An
    // odd spare is rounded down, so a cell of 1041 draws 1017 units wide.
    const int32_t dx = (cellW - sw) / 2, dy = (cellH - sh) / 2;
    int32_t left = copy.left + dx, top = copy.top + dy, right = copy.right - dx, bottom = copy.bottom - dy;
    print.PageToDevice(left, top);
    print.PageToDevice(right, bottom);
    return print.DrawImage(*page, left, top, right, bottom);
}

// A failedPage of -1 with result 0 means that no page was begun: nothing was arranged or the
// document could not be started. Otherwise it holds the zero-based page that failed.
int CBatchPrintJob::PrintPages(CPrintManage& print, const CPrintPrepare& prepared, int32_t& failedPage)
{
    failedPage = -1;
    if (m_pageCount <= 0) return 0;
    if (!print.StartPrintDoc()) return 0;
    for (int32_t p = 0; p < m_pageCount; ++p) {
        if (onPage) onPage(p);
        bool ok = print.StartPage() != 0;
        for (const PrintPhoto& photo : m_photos) {
            for (const PrintCopyItem& copy : photo.copies) {
                // After the first failure ok stays false, so the remaining copies are skipped and
                // the page ends in AbortPrintDoc without EndPage.
                if (ok && copy.page == p) ok = DrawCopy(print, prepared, photo, copy) != 0;
            }
        }
        if (!ok || !print.EndPage()) {
            failedPage = p;
            print.AbortPrintDoc();
            return 0;
        }
    }
    if (!print.EndPrintDoc()) {
        // All pages have been ended by now, so a failure to close the document is put down to the
        // last one.
        failedPage = m_pageCount - 1;
        return 0;
    }
    return 1;
}
