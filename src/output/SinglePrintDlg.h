// CSinglePrintDlg: prints the open document's picture on one page (layout
// 184). The user sets the print size in inches (kept in the picture's
// proportions, never larger than the printable page) and places the picture
// left, centre or right and top, centre or bottom; a small preview shows the
// page. On OK the picture is resampled to 300 pixels per inch of print size
// and printed. A job that fails is reported and the dialog stays open.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/PixelBuffers.h"
#include "output/PrintManage.h"
#include "ui/DialogSprite.h"
#include "ui/SMenu.h"

constexpr int32_t kSinglePrintLayout = 184;
constexpr int32_t kSinglePrintWidthId = 1001;
constexpr int32_t kSinglePrintHeightId = 1002;
constexpr int32_t kSinglePrintHorizontalId = 1192;
constexpr int32_t kSinglePrintVerticalId = 1193;
constexpr int32_t kSinglePrintPreviewId = 1099;
constexpr int32_t kSinglePrintDpi = 300;

// Which size fields to write: the one that did not lead, or both.
enum SinglePrintFields : int32_t {
    kWriteWidthOnly = 1,
    kWriteHeightOnly = 2,
    kWriteBothFields = 3,
};

// The largest print size of a w x h picture on a page of pageW x pageH inches.
void SinglePrintMaxSize(int32_t w, int32_t h, double pageW, double pageH, double& maxW, double& maxH);
// trunc(value x 100) / 100.
double TruncHundredths(double value);

// Where a page of pageW x pageH inches sits in a box of boxW x boxH pixels:
// the largest box of the page's proportions, the leftover split in half.
struct PreviewPageBox {
    int32_t left = 0, top = 0, width = 0, height = 0;
};
PreviewPageBox SinglePrintPageBox(int32_t boxW, int32_t boxH, double pageW, double pageH);

class CSinglePrintDlg : public CDialogSprite {
public:
    CSinglePrintDlg();
    ~CSinglePrintDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnOK() override;
    void SetDefaultFocus() override;
    int32_t Draw(uint32_t tick) override;

    // Rewrites the size edits (the leading value is kept, the other follows).
    void WriteSizeFields(int32_t which);
    void SetAlignmentCaptions();
    // An edit's text changed: the width (or the height) leads.
    void OnSizeEdited(bool width);
    // Draws the page and the placed picture into the preview area of the
    // surface and works out the printer rectangle.
    void DrawPreview();
    // The picture's rectangle on the page in printer pixels.
    void ComputePrinterRect();
    // Resamples when needed and runs the one-page job: 1 when the page
    // reached the printer.
    int32_t PrintPicture();

    // Filled by the caller: the picture in 8 bits and the flattened source.
    ScopedImage<ImageBGRA8> m_picture;
    const ImageBGRA16* m_source = nullptr;
    CPrintManage m_print;
    double m_printWidth = 0, m_printHeight = 0;
    double m_pageWidth = 0, m_pageHeight = 0;
    double m_maxWidth = 0, m_maxHeight = 0;
    SpriteRect m_previewRect{};
    int32_t m_printerRect[4] = {0, 0, 0, 0};
    CSMenu m_alignMenu;
    int32_t m_horizontal = 1;  // 0 left, 1 centre, 2 right
    int32_t m_vertical = 1;    // 0 top, 1 centre, 2 bottom
    int32_t m_redraw = 0;

    // Tells the failure of a job; ShowMessageBox by default.
    std::function<void(std::u16string_view)> report;
};

class CBVDoc;
// The edit view's print button: the document flattened over white, in
// working colours and in 8 bits, printed through the dialog. The result of
// the dialog (1 after a print), 0 when it could not open.
int32_t RunSinglePrintDialog(const CBVDoc& doc);
