/*
 * Lets the user choose size and position of one picture on a page, shows a preview and prints it.
 * Sizes are kept in inches and tied to the picture's proportions: an edit in one field goes
 * through OnSizeEdited to WriteSizeFields, which derives the other. Changes only set m_redraw, and
 * the next Draw paints the preview from the 8-bit picture. Printing works from the 16-bit source
 * when it has to resize. RunSinglePrintDialog supplies both images before the dialog is created,
 * and OnInitDialog must have a printer before it can read the page size.
 */
#include "output/SinglePrintDlg.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "algorithms/ImageSize.h"
#include "core/BVDoc.h"
#include "core/ColorConvert.h"
#include "core/ImageResample.h"
#include "ui/DrawPrimitives.h"
#include "ui/EditSprite.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/SButton.h"
#include "ui/UIResources.h"

namespace {

// Falls back to the key itself, so callers always get a string they can show.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

// %g drops trailing zeros, so 8.50 appears as "8.5" and 4.00 as "4".
std::u16string FormatG(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

// A decimal number from an edit of digits and points; 0 when there is none.
double ParseDecimal(const std::u16string& text)
{
    // Characters outside ASCII become '?', at which strtod stops. "1.2.3" gives 1.2, and empty
    // text gives 0.
    std::string narrow;
    for (char16_t c : text.substr(0, 32)) narrow.push_back(c < 128 ? static_cast<char>(c) : '?');
    return std::strtod(narrow.c_str(), nullptr);
}

constexpr const char16_t* kHorizontalKeys[3] = {u"Left", u"Center", u"Right"};
constexpr const char16_t* kVerticalKeys[3] = {u"Top", u"Center", u"Bottom"};
constexpr int32_t kHorizontalMenuBase = 200;
constexpr int32_t kVerticalMenuBase = 300;

}  // namespace

void SinglePrintMaxSize(int32_t w, int32_t h, double pageW, double pageH, double& maxW, double& maxH)
{
    maxW = maxH = 0;
    if (w <= 0 || h <= 0) return;
    // Compares the proportions by cross-multiplying. A 3000 x 2000 picture on an 8 x 10 page has
    // 30000 > 16000, so the width fills the page and the height is 8 * 2000 / 3000, about 5.33.
    if (pageH * w > pageW * h) {
        maxW = pageW;
        maxH = pageW * h / w;
    } else {
        maxW = pageH * w / h;
        maxH = pageH;
    }
}

double TruncHundredths(double value) { return std::trunc(value * 100.0) / 100.0; }

// Fits the page's proportions into the preview area and centres it, as left, top, width and
// height. An 8 x 10 page in a 200 x 300 area needs a height of 250; the spare 50 is halved and
// gives {0, 25, 200, 250}. Sizes of zero or less return the default box.
PreviewPageBox SinglePrintPageBox(int32_t boxW, int32_t boxH, double pageW, double pageH)
{
    PreviewPageBox box;
    if (boxW <= 0 || boxH <= 0 || pageW <= 0 || pageH <= 0) return box;
    if (boxW * pageH < boxH * pageW) {
        const double height = boxW * pageH / pageW;
        const auto e = static_cast<int32_t>(boxH - height);
        box = {0, e / 2, boxW, boxH - e};
    } else {
        const double width = boxH * pageW / pageH;
        const auto e = static_cast<int32_t>(boxW - width);
        box = {e / 2, 0, boxW - e, boxH};
    }
    return box;
}

CSinglePrintDlg::CSinglePrintDlg() = default;

// The menu was shown with this dialog as its target, so it is closed and released before the
// dialog goes away.
CSinglePrintDlg::~CSinglePrintDlg()
{
    m_alignMenu.Close(false);
    m_alignMenu.Release(0);
}

// The order matters: the paper size comes from the selected printer, the largest print size from
// the paper, and the field texts from that. Without pixels or a printer it returns 0 before any
// control is touched.
int32_t CSinglePrintDlg::OnInitDialog()
{
    if (m_source == nullptr || !m_source->HasPixels() || !m_picture->HasPixels()) return 0;
    if (!m_print.SelectPrinter()) return 0;
    for (int32_t id : {kSinglePrintHorizontalId, kSinglePrintVerticalId}) {
        if (auto* button = dynamic_cast<CSButton*>(GetControl(id))) button->m_arrow = 1;
    }
    for (int32_t id : {kSinglePrintWidthId, kSinglePrintHeightId}) {
        if (auto* edit = dynamic_cast<CEditSprite*>(GetControl(id))) {
            edit->m_filter = kEditFilterAllowed;
            edit->m_allowed = u"0123456789.";
            edit->m_maxLength = 8;
        }
    }
    for (const DialogControlInfo& info : m_controls) {
        if (info.controlId == kSinglePrintPreviewId) m_previewRect = {info.left, info.top, info.right, info.bottom};
    }
    m_print.GetPaperSizeInches(m_pageWidth, m_pageHeight);
    SinglePrintMaxSize(m_picture->width, m_picture->height, m_pageWidth, m_pageHeight, m_maxWidth, m_maxHeight);
    // The picture starts at the largest size that fits the page.
    m_printWidth = m_maxWidth;
    m_printHeight = m_maxHeight;
    WriteSizeFields(kWriteBothFields);
    SetAlignmentCaptions();
    return 1;
}

void CSinglePrintDlg::SetDefaultFocus()
{
    if (CDialogControl* edit = GetControl(kSinglePrintWidthId); edit && m_window) m_window->SetFocusSprite(edit, 0);
}

// One side leads and the other is computed from it: the height leads for kWriteWidthOnly, the
// width otherwise. The leading side is held to its limit first, so the derived one stays within
// the page too. Both are then cut to hundredths. The picture must have a size above zero,
// otherwise nothing changes.
void CSinglePrintDlg::WriteSizeFields(int32_t which)
{
    const int32_t w = m_picture->width, h = m_picture->height;
    if (w <= 0 || h <= 0) return;
    if (which != kWriteWidthOnly) {
        m_printWidth = std::min(m_printWidth, m_maxWidth);
        m_printHeight = m_printWidth * h / w;
    } else {
        m_printHeight = std::min(m_printHeight, m_maxHeight);
        m_printWidth = m_printHeight * w / h;
    }
    m_printWidth = TruncHundredths(m_printWidth);
    m_printHeight = TruncHundredths(m_printHeight);
    // The field being typed in is left out, so its text is not replaced under the user's cursor.
    if (which != kWriteHeightOnly) {
        if (CDialogControl* edit = GetControl(kSinglePrintWidthId)) edit->SetText(FormatG(m_printWidth));
    }
    if (which != kWriteWidthOnly) {
        if (CDialogControl* edit = GetControl(kSinglePrintHeightId)) edit->SetText(FormatG(m_printHeight));
    }
    m_redraw = 1;
    MarkDirty();
}

void CSinglePrintDlg::OnSizeEdited(bool width)
{
    CDialogControl* edit = GetControl(width ? kSinglePrintWidthId : kSinglePrintHeightId);
    if (edit == nullptr) return;
    std::u16string text;
    edit->GetText(text);
    double v = ParseDecimal(text);
    const double limit = width ? m_maxWidth : m_maxHeight;
    const bool cut = v > limit;
    // A value above the limit is replaced by the limit, and both fields are then rewritten so that
    // the typed number shows the change.
    if (cut) v = limit;
    // Leaves the last good size in place while a number is incomplete. Typing "0.5" passes through
    // "0" and "0.", both of which parse as 0.
    if (v <= 0.1) return;
    const int32_t w = m_picture->width, h = m_picture->height;
    if (width) {
        m_printWidth = v;
        m_printHeight = v * h / w;
        WriteSizeFields(cut ? kWriteBothFields : kWriteHeightOnly);
    } else {
        m_printHeight = v;
        m_printWidth = v * w / h;
        WriteSizeFields(cut ? kWriteBothFields : kWriteWidthOnly);
    }
}

// Both members index three-entry tables, so they must stay within 0 to 2; OnMessage checks the
// menu range before it sets them.
void CSinglePrintDlg::SetAlignmentCaptions()
{
    if (auto* b = dynamic_cast<CSButton*>(GetControl(kSinglePrintHorizontalId))) b->SetText(Text(kHorizontalKeys[m_horizontal]));
    if (auto* b = dynamic_cast<CSButton*>(GetControl(kSinglePrintVerticalId))) b->SetText(Text(kVerticalKeys[m_vertical]));
}

int32_t CSinglePrintDlg::OnMessage(const SpriteMessage& message)
{
    const auto id = static_cast<int32_t>(message.p1);
    if (message.code == kSmEditChanged && (id == kSinglePrintWidthId || id == kSinglePrintHeightId)) {
        OnSizeEdited(id == kSinglePrintWidthId);
    } else if (message.code == kSmButtonClicked && (id == kSinglePrintHorizontalId || id == kSinglePrintVerticalId)) {
        const bool horizontal = id == kSinglePrintHorizontalId;
        const int32_t base = horizontal ? kHorizontalMenuBase : kVerticalMenuBase;
        const auto* keys = horizontal ? kHorizontalKeys : kVerticalKeys;
        // One menu object serves both buttons, so it is closed and emptied before it is filled
        // with the other set of choices.
        m_alignMenu.Close(false);
        m_alignMenu.m_items.clear();
        for (int32_t i = 0; i < 3; ++i) m_alignMenu.AddItem(u"", base + i, Text(keys[i]), nullptr);
        CDialogControl* button = GetControl(id);
        if (button != nullptr && m_window != nullptr) {
            // The menu opens at the button's top right corner, converted to window coordinates.
            const SpritePoint corner = button->ClientToWindow({button->Width(), 0});
            m_alignMenu.ShowMenu(m_window, true, true, this, corner.x, corner.y);
        }
    } else if (message.code == kSmMenuCommand) {
        // Subtracting the base gives the alignment index, so 201 means horizontally centred and
        // 302 means bottom. The two ranges must not overlap, since both are tested for each
        // command.
        if (id >= kHorizontalMenuBase && id < kHorizontalMenuBase + 3) m_horizontal = id - kHorizontalMenuBase;
        if (id >= kVerticalMenuBase && id < kVerticalMenuBase + 3) m_vertical = id - kVerticalMenuBase;
        SetAlignmentCaptions();
        m_redraw = 1;
        MarkDirty();
    }
    return CDialogSprite::OnMessage(message);
}

int32_t CSinglePrintDlg::Draw(uint32_t tick)
{
    const int32_t drawn = CDialogSprite::Draw(tick);
    // The flag stays set while there is no surface, so the preview is painted once one exists. It
    // is painted after the base class has drawn, and therefore lies on top.
    if (m_redraw && m_surface.HasPixels()) {
        m_redraw = 0;
        DrawPreview();
        Invalidate(0, 0, m_surface.width, m_surface.height);
        return 1;
    }
    return drawn;
}

void CSinglePrintDlg::DrawPreview()
{
    const int32_t W = m_previewRect.right - m_previewRect.left, H = m_previewRect.bottom - m_previewRect.top;
    if (m_pageWidth <= 0 || m_pageHeight <= 0) return;
    PreviewPageBox box = SinglePrintPageBox(W, H, m_pageWidth, m_pageHeight);
    box.left += m_previewRect.left;
    box.top += m_previewRect.top;
    if (m_surface.HasPixels()) {
        // Painting the page area again covers the picture's earlier position and size. The loops
        // are clipped to the surface, because Row is indexed directly.
        for (int32_t y = std::max(box.top, 0); y < std::min(box.top + box.height, m_surface.height); ++y) {
            Pixel8* row = m_surface.Row(y);
            for (int32_t x = std::max(box.left, 0); x < std::min(box.left + box.width, m_surface.width); ++x) {
                row[x] = Pixel8{230, 230, 230, 255};
            }
        }
    }
    // The free space on the page is left after the picture, split evenly or put before it, for
    // index 0, 1 and 2. A 4 inch wide picture on an 8 inch page starts at 0, 2 or 4.
    const double ox = m_horizontal == 0 ? 0 : m_horizontal == 1 ? (m_pageWidth - m_printWidth) / 2 : m_pageWidth - m_printWidth;
    const double oy = m_vertical == 0 ? 0 : m_vertical == 1 ? (m_pageHeight - m_printHeight) / 2 : m_pageHeight - m_printHeight;
    // Inches are scaled to preview pixels: a 200 pixel wide box for an 8 inch page shows a 4 inch
    // print as 100 pixels.
    const auto pw = static_cast<int32_t>(box.width * m_printWidth / m_pageWidth + 0.5);
    const auto ph = static_cast<int32_t>(box.height * m_printHeight / m_pageHeight + 0.5);
    if (pw < 2 || ph < 2) return;
    if (m_surface.HasPixels()) {
        ScopedImage<ImageBGRA8> small;
        if (ResampleImageBGRA8(*m_picture, *small, pw, ph, 2, 0, 0, 0, 0)) {
            const auto x = static_cast<int32_t>(box.width * ox / m_pageWidth) + box.left;
            const auto y = static_cast<int32_t>(box.height * oy / m_pageHeight) + box.top;
            AlphaBlendImage(m_surface, *small, x, y, false, 256, box.left, box.top, box.left + box.width,
                            box.top + box.height);
        }
    }
    ComputePrinterRect();
}

// Works out left, top, right and bottom in printer dots, with the same alignment rule as the
// preview. At 300 dots per inch an offset of 2 and a width of 4 give 600 and 1800. It reads the
// current size and alignment, so it has to run again after either changes.
void CSinglePrintDlg::ComputePrinterRect()
{
    const double ox = m_horizontal == 0 ? 0 : m_horizontal == 1 ? (m_pageWidth - m_printWidth) / 2 : m_pageWidth - m_printWidth;
    const double oy = m_vertical == 0 ? 0 : m_vertical == 1 ? (m_pageHeight - m_printHeight) / 2 : m_pageHeight - m_printHeight;
    const double dpiX = m_print.m_devMode.dmPrintQuality, dpiY = m_print.m_devMode.dmYResolution;
    m_printerRect[0] = static_cast<int32_t>(dpiX * ox);
    m_printerRect[1] = static_cast<int32_t>(dpiY * oy);
    m_printerRect[2] = m_printerRect[0] + static_cast<int32_t>(dpiX * m_printWidth);
    m_printerRect[3] = m_printerRect[1] + static_cast<int32_t>(dpiY * m_printHeight);
}

int32_t CSinglePrintDlg::PrintPicture()
{
    const auto W = static_cast<int32_t>(m_printWidth * kSinglePrintDpi);
    const auto H = static_cast<int32_t>(m_printHeight * kSinglePrintDpi);
    if (W <= 0 || H <= 0 || m_source == nullptr) return 0;
    ScopedImage<ImageBGRA8> resized;
    const ImageBGRA8* page = m_picture.get();
    // When the source already has the wanted width, the 8-bit picture is sent without resampling.
    // Otherwise the 16-bit source is resized and only the result is reduced to 8 bits.
    if (W != m_source->width) {
        CRenderWindow* window = m_window;
        if (window) window->ShowProgress(0, 0, 0, 0);
        CImageSize sizer;
        sizer.m_block.sharpen = 90;
        sizer.m_block.detail = 100;
        sizer.m_rangeStart = -1;
        ScopedImage<ImageBGRA16> big;
        const int resizedOk = CImageSize::ResizeBest(sizer, *m_source, *big, W, H);
        if (window) window->HideProgress();
        if (!resizedOk || !ConvertImageToBGRA8New(*resized, *big)) return 0;
        // The pointer refers to an image owned by this function's scope, which lasts until the job
        // has ended.
        page = resized.get();
    }
    // Done again here because DrawPreview returns before this call when the preview would be under
    // 2 pixels on a side.
    ComputePrinterRect();
    if (!m_print.StartPrintDoc()) return 0;
    // The chain stops at the first call that fails, and the job already started is then aborted. A
    // failed StartPrintDoc returns earlier, with no job to abort.
    if (!m_print.StartPage() ||
        !m_print.DrawImage(*page, m_printerRect[0], m_printerRect[1], m_printerRect[2], m_printerRect[3]) ||
        !m_print.EndPage() || !m_print.EndPrintDoc()) {
        m_print.AbortPrintDoc();
        return 0;
    }
    return 1;
}

int32_t CSinglePrintDlg::OnOK()
{
    const bool hadPrinter = m_print.HasPrinter();
    if (!hadPrinter || !PrintPicture()) {
        // The printer is dropped with a failed job: the user chooses again.
        const std::u16string text = Text(u"printfailed");
        // The report callback takes the place of the message box when one is set.
        if (report) report(text);
        else ShowMessageBox(text, 0, kMessageBoxOk);
        if (!m_print.HasPrinter()) m_print.SelectPrinter();
        return 0;
    }
    // Reached only after a successful print; a failure returns 0 above without the base class
    // handling OK.
    return CDialogSprite::OnOK();
}

int32_t RunSinglePrintDialog(const CBVDoc& doc)
{
    // Declared before the dialog so that it is destroyed after it: the dialog keeps a plain
    // pointer to this image.
    ScopedImage<ImageBGRA16> flat;
    // Flattens onto opaque white, so transparent parts come out as blank paper.
    if (!doc.Flatten(*flat, Pixel16{65535, 65535, 65535, 65535})) return 0;
    CSinglePrintDlg dialog;
    if (!ConvertImageToBGRA8New(*dialog.m_picture, *flat)) return 0;
    dialog.m_source = flat.get();
    if (!dialog.CreateFromTemplate(kSinglePrintLayout)) return 0;
    return dialog.DoModal();
}
