// CPrintPrepare: turns every ordered batch-print copy into a finished picture
// of exactly its printed size in printer pixels and writes it to a dump file
// in the private temporary folder, so that printing only reads files. Runs
// on the algorithm thread; for each copy it loads the photo (kept while
// consecutive copies come from the same photo), fits it to the copy's aspect
// ratio (centred crop, white pad, or crop where the edge energy is greatest),
// resizes it with the best resampler and writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "algorithms/Algorithm.h"

enum PrintFitMode : int32_t {
    kPrintFitCrop = 0,       // "dlgCropCrop": cut to the copy's aspect, centred
    kPrintFitLeave = 1,      // "dlgCropLeave": pad with white to the copy's aspect, centred
    kPrintFitSmartCrop = 2,  // "dlgCropSmart": cut where the edge energy is greatest
};

// One copy to prepare, filled by the batch print dialog.
struct PrintPrepareItem {
    const std::u16string* sourcePath = nullptr;  // owned by the dialog's photo list
    std::u16string outputPath;                   // the dump file to write
    int32_t width = 0;                           // printer pixels
    int32_t height = 0;
    int32_t fitMode = kPrintFitCrop;
    int32_t photoIndex = -1;  // the key of the loaded-photo cache
};

// A new dump file name in the private temporary folder for copy-list row
// row ("prt%03d" then the time); empty on failure.
std::u16string MakePrintDumpName(int32_t row);

class CPrintPrepare : public CAlgorithm {
public:
    CPrintPrepare() = default;
    ~CPrintPrepare() override;

    // Prepares every item in order: 1 when all were written or the run was
    // cancelled (after the item in work), 0 when an item failed; its index is
    // then in FailedIndex() and the items after it are not prepared.
    int Run() override;

    // The output path of the first item whose source is the same path (the
    // same pointer or an equal text) and whose size is width x height in
    // either order; null when none.
    const std::u16string* FindPreparedPrintItem(const std::u16string* sourcePath, int32_t width,
                                                int32_t height) const;

    // The caller replaces the list before each run and leaves it alone
    // during the run.
    std::vector<PrintPrepareItem> m_items;
    int32_t FailedIndex() const { return m_failedIndex; }
    // How many photos were decoded since construction (the cache at work).
    int32_t LoadCount() const { return m_loadCount; }

    // The steps of one copy, open for tests. Fit makes F from the cached
    // photo for a copy of width x height (already turned to the photo's
    // orientation); 0 when the cut or pad is empty or cannot be allocated.
    int Fit(int32_t fitMode, int32_t width, int32_t height, ImageBGRA16& fitted);
    // Loads the photo into the cache unless it holds photoIndex already.
    int LoadPhoto(const std::u16string& path, int32_t photoIndex, bool withProfiles);
    const ImageBGRA16& CachedPhoto() const { return m_photo; }
    const std::vector<uint8_t>& RowProfile() const { return m_rowProfile; }
    const std::vector<uint8_t>& ColumnProfile() const { return m_columnProfile; }

private:
    int PrepareItem(const PrintPrepareItem& item, int32_t low, int32_t high);
    int BuildEnergyProfiles();
    int SmartCrop(int32_t cw, int32_t ch, ImageBGRA16& fitted);

    int32_t m_failedIndex = -1;
    int32_t m_photoIndex = -1;
    ImageBGRA16 m_photo{};  // working colours
    // Sized to the cached photo: one mean edge energy per row and per column.
    std::vector<uint8_t> m_rowProfile;
    std::vector<uint8_t> m_columnProfile;
    int32_t m_loadCount = 0;
};
