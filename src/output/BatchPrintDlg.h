// CBatchPrintDlg: the batch print dialog (layout 185). The user gathers
// photos, orders copies of them in named or custom sizes in inches, has all
// copies arranged on printer pages, looks at the pages and prints them. The
// photos, copies and arrangement live in a CBatchPrintJob; the named sizes in
// papersize.set. Any change to photos or copies discards the arrangement and
// disables Print until the copies are arranged again. A failed preparation or
// job is reported and the dialog stays open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "output/BatchPrintJob.h"
#include "output/PaperSizes.h"
#include "output/PrintManage.h"
#include "output/PrintPrepare.h"
#include "ui/DialogSprite.h"
#include "ui/SMenu.h"

constexpr int32_t kBatchPrintLayout = 185;
enum BatchPrintControl : int32_t {
    kBatchWidthEdit = 1001,
    kBatchHeightEdit = 1002,
    kBatchSizeList = 1004,
    kBatchPreview = 1099,
    kBatchArrange = 1193,
    kBatchFitMode = 1194,
    kBatchCopyList = 1195,
    kBatchPageBack = 1196,
    kBatchPageForward = 1197,
    kBatchPageText = 1198,
    kBatchAddPhoto = 201,
    kBatchRemove = 202,
    kBatchAddCopy = 203,
    kBatchAddCopyAll = 204,
    kBatchSaveSize = 205,
    kBatchDeleteSize = 206,
    kBatchFullPage = 207,
};

class CBatchPrintDlg : public CDialogSprite {
public:
    CBatchPrintDlg();
    ~CBatchPrintDlg() override;

    // The album adds its selection before the dialog runs: 0 for a camera
    // raw file or a file of no known type.
    int AddPhotoFile(const std::u16string& path);
    // A photo with a thumbnail of longer side at most thumbnailSide; 0 when
    // listed already or the thumbnail cannot be made.
    int AddPhoto(const std::u16string& path, int32_t thumbnailSide);

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnOK() override;
    void SetDefaultFocus() override;
    int32_t Draw(uint32_t tick) override;

    void FillSizeList();
    void FillCopyList();
    void UpdateControls();
    // Copies of the selected size to the selected row's photo, or to every
    // photo. 1 when added.
    int AddCopies(bool everyPhoto);
    void RemoveSelectedRow();
    void SaveCustomSize();
    void DeleteSelectedSize();
    void FullPageCopy();
    void Arrange();
    void ShowPage(int32_t delta);
    void DrawPreview();
    // The photo's thumbnail stretched over the copy's rectangle, turned a
    // quarter when its orientation differs; 0 when there is none to draw.
    int DrawThumbnail(const PrintPhoto& photo, int32_t x, int32_t y, int32_t w, int32_t h);

    int32_t SelectedSizeRow() const;
    int32_t SelectedCopyRow() const;
    void SelectSizeRow(int32_t row);
    void SelectCopyRow(int32_t row);

    CBatchPrintJob m_job;
    PaperSizeList m_sizes;
    CPrintManage m_print;
    CPrintPrepare m_prepare;
    int32_t m_fitMode = kPrintFitSmartCrop;
    std::vector<PrintCopyRow> m_rows;    // the copy list's rows
    std::vector<int32_t> m_sizeRows;     // preset of each size-list row, -1 custom
    int32_t m_busy = 0;                  // 1 preparing, 2 printing
    int32_t m_firstPage = 0;
    int32_t m_pagesVisible = 1;
    int32_t m_printingPage = -1;
    double m_scale = 0;                  // dialog pixels per page unit
    SpriteRect m_previewRect{};
    CSMenu m_fitMenu;
    int32_t m_redraw = 0;

    // Tells a message (refusals, failures); ShowMessageBox by default.
    std::function<void(std::u16string_view)> report;
    // Asks for a preset name; ShowStringInputDialog by default.
    std::function<int32_t(std::u16string& name)> askName;
    // Runs the preparation; behind the progress dialog by default.
    std::function<int32_t(CPrintPrepare& prepare)> runPrepare;
};

// The album's print command: the dialog on the given files.
int32_t RunBatchPrintDialog(const std::vector<std::u16string>& paths);
