/*
 * Lets the user order prints of several photos, pack them on the printer's paper, preview the
 * pages and print them. The photos, their copies and the page layout live in m_job, the named
 * sizes in m_sizes. A button message changes one of these, then the lists are refilled and
 * UpdateControls greys the buttons and asks Draw for a new preview. m_sizeRows and m_rows
 * translate list rows back to presets and job rows, so they must be rebuilt whenever presets or
 * copies change. OnOK first prepares the images and then prints, with m_busy holding the other
 * commands off meanwhile.
 */
#include "output/BatchPrintDlg.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "app/ProgDlg.h"
#include "core/ImageCodec.h"
#include "core/ImageResample.h"
#include "output/PagePacking.h"
#include "platform/Utf.h"
#include "ui/DrawPrimitives.h"
#include "ui/EditSprite.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/SButton.h"
#include "ui/STree.h"
#include "ui/UIResources.h"

namespace {

// Falls back to the key itself when the string table has no entry, so the result is never null.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

// A string-table text used as a format when it carries the conversions
// given, else the base text.
std::u16string Format(const char16_t* key, std::u16string_view conversions, const char16_t* fallback,
                      std::initializer_list<FormatArg> args)
{
    return FormatText(GetLocalFormat(GetUIResources().stringTable, key, conversions, fallback), args, 256);
}

std::u16string FormatG(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return platform::ToUtf16(buffer);
}

// empty is set for a missing control as well as for an empty text, and the value is then 0. strtod
// stops at the first character that does not belong to the number: "1.2.3" reads as 1.2, and a
// lone "." reads as 0 with empty left false, which is why SaveCustomSize also tests the value.
double ReadDecimal(CDialogControl* edit, bool& empty)
{
    std::u16string text;
    if (edit != nullptr) edit->GetText(text);
    empty = text.empty();
    return std::strtod(platform::ToUtf8(text.substr(0, 32)).c_str(), nullptr);
}

// Menu ids are this base plus the fit mode, so 200 to 202 stand for modes 0 to 2. The order of
// kFitKeys must match.
constexpr int32_t kFitMenuBase = 200;
constexpr const char16_t* kFitKeys[3] = {u"dlgCropCrop", u"dlgCropLeave", u"dlgCropSmart"};

// A missing control is skipped, and one already in the wanted state is not marked dirty, so
// UpdateControls can run on each edit change without needless repainting.
void Enable(CDialogControl* control, bool on)
{
    if (control == nullptr || control->m_enabled == (on ? 1 : 0)) return;
    control->m_enabled = on ? 1 : 0;
    control->MarkDirty();
}

}  // namespace

CBatchPrintDlg::CBatchPrintDlg() = default;

CBatchPrintDlg::~CBatchPrintDlg()
{
    m_fitMenu.Close(false);
    m_fitMenu.Release(0);
}

// Raw files and files of unknown type (a negative type) are refused with 0 before any decoding is
// tried.
int CBatchPrintDlg::AddPhotoFile(const std::u16string& path)
{
    const int type = GetImageFileType(std::u16string_view(path));
    if (type == kFileTypeRaw || type < 0) return 0;
    return AddPhoto(path, 120);
}

// The thumbnail is loaded first, so a file that cannot be decoded never enters the job. The loaded
// thumbnail then goes to the last photo, the one just added, under the job's lock because
// DrawPreview reads the photos under the same lock.
int CBatchPrintDlg::AddPhoto(const std::u16string& path, int32_t thumbnailSide)
{
    auto thumbnail = std::make_shared<ScopedImage<ImageBGRA8>>();
    if (!LoadPhotoThumbnail(thumbnailSide, std::u16string_view(path), **thumbnail, 1)) return 0;
    if (!m_job.AddPhoto(path)) return 0;
    std::lock_guard<std::mutex> hold(m_job.Lock());
    m_job.m_photos.back().thumbnail = std::move(thumbnail);
    return 1;
}

int32_t CBatchPrintDlg::OnInitDialog()
{
    // The paper size comes from the printer, and the scale, the size list and the page layout all
    // depend on it, so nothing is set up without one.
    if (!m_print.SelectPrinter()) return 0;
    double w = 0, h = 0;
    m_print.GetPaperSizeInches(w, h);
    m_job.SetPage(w, h, m_print.m_devMode.dmPaperWidth, m_print.m_devMode.dmPaperLength);
    if (auto* fit = dynamic_cast<CSButton*>(GetControl(kBatchFitMode))) fit->m_arrow = 1;
    for (int32_t id : {kBatchWidthEdit, kBatchHeightEdit}) {
        if (auto* edit = dynamic_cast<CEditSprite*>(GetControl(id))) {
            edit->m_filter = kEditFilterAllowed;
            // There is no minus sign among the allowed characters, so a negative size cannot be
            // typed.
            edit->m_allowed = u"0123456789.";
            edit->m_maxLength = 8;
        }
    }
    LoadPaperSizes(m_sizes);
    // Sorting has to come before the lists are filled: m_sizeRows and the copies refer to presets
    // by index, and a later sort would make them point at other sizes.
    SortPaperSizesByArea(m_sizes.presets);
    for (const DialogControlInfo& info : m_controls) {
        if (info.controlId == kBatchPreview) m_previewRect = {info.left, info.top, info.right, info.bottom};
    }
    const int32_t pageH = std::max<int32_t>(m_job.m_pageHeightUnits, 1);
    // A page fills the preview's height, and its width follows from the same scale. With a preview
    // 1000 by 500 pixels and a page of 800 by 1000 units the scale is 0.5, the pitch 400 + 4 =
    // 404, two pages are visible, and the margin is (1000 - 808) / 2 = 96 on both sides.
    m_scale = static_cast<double>(m_previewRect.bottom - m_previewRect.top) / pageH;
    // The 4 pixels are the gap between pages; DrawPreview steps by the same amount, and the two
    // must stay equal.
    const int32_t pitch = static_cast<int32_t>(m_job.m_pageWidthUnits * m_scale) + 4;
    // At least one page counts as visible, even when it is wider than the preview; drawing is
    // clipped to the rectangle.
    m_pagesVisible = std::max(1, (m_previewRect.right - m_previewRect.left) / std::max(pitch, 1));
    const int32_t margin = std::max(0, ((m_previewRect.right - m_previewRect.left) - m_pagesVisible * pitch) / 2);
    m_previewRect.left += margin;
    m_previewRect.right -= margin;
    FillSizeList();
    FillCopyList();
    UpdateControls();
    return 1;
}

void CBatchPrintDlg::SetDefaultFocus()
{
    // Row 0 is the custom size, the one row for which AddCopies reads the width and height edits.
    if (SelectedSizeRow() != 0) SelectSizeRow(0);
    if (CDialogControl* edit = GetControl(kBatchWidthEdit); edit && m_window) m_window->SetFocusSprite(edit, 0);
}

// The list control holds the selection and the dialog keeps no copy of it. The const_cast is there
// because GetControl is not const. Without the list the answer is -1, which callers treat as no
// selection.
int32_t CBatchPrintDlg::SelectedSizeRow() const
{
    auto* list = dynamic_cast<CSTree*>(const_cast<CBatchPrintDlg*>(this)->GetControl(kBatchSizeList));
    return list != nullptr ? list->m_selected : -1;
}

int32_t CBatchPrintDlg::SelectedCopyRow() const
{
    auto* list = dynamic_cast<CSTree*>(const_cast<CBatchPrintDlg*>(this)->GetControl(kBatchCopyList));
    return list != nullptr ? list->m_selected : -1;
}

void CBatchPrintDlg::SelectSizeRow(int32_t row)
{
    if (auto* list = dynamic_cast<CSTree*>(GetControl(kBatchSizeList)); list && row < list->RowCount()) {
        list->SelectRow(row, 1, 0);
    }
}

void CBatchPrintDlg::SelectCopyRow(int32_t row)
{
    if (auto* list = dynamic_cast<CSTree*>(GetControl(kBatchCopyList)); list && row < list->RowCount()) {
        list->SelectRow(row, 1, 0);
    }
}

// Presets too large for the page are left out, so a row number is not a preset index; m_sizeRows
// gets one entry per row to translate. With three presets of which preset 1 does not fit, it holds
// {-1, 0, 2}, and row 2 means preset 2. The -1 at row 0 marks the custom size.
void CBatchPrintDlg::FillSizeList()
{
    auto* list = dynamic_cast<CFlatSimpleList*>(GetControl(kBatchSizeList));
    if (list == nullptr) return;
    list->ClearListItems();
    m_sizeRows.clear();
    list->AddListItem(Text(u"dlgCustomPrintSize"), nullptr);
    m_sizeRows.push_back(-1);
    for (size_t i = 0; i < m_sizes.presets.size(); ++i) {
        const PaperSizePreset& p = m_sizes.presets[i];
        if (!PrintSizeFits(p.width, p.height, m_job.m_pageWidthInches, m_job.m_pageHeightInches, 0)) continue;
        list->AddListItem(PaperSizeName(p), nullptr);
        m_sizeRows.push_back(static_cast<int32_t>(i));
    }
}

// Rebuilds the rows from the job and keeps the user on the same photo. The photo of the selected
// row is noted before m_rows is replaced, since row numbers shift when copies come or go. The
// photo's own row is selected afterwards, even if one of its copy rows was selected before.
void CBatchPrintDlg::FillCopyList()
{
    auto* list = dynamic_cast<CFlatSimpleList*>(GetControl(kBatchCopyList));
    if (list == nullptr) return;
    const int32_t selected = SelectedCopyRow();
    const int32_t keepPhoto =
        selected >= 0 && static_cast<size_t>(selected) < m_rows.size() ? static_cast<int32_t>(m_rows[selected].photo) : -1;
    list->ClearListItems();
    list->m_rowHeight = 24;
    m_rows = m_job.CopyRows(m_sizes.presets.size());
    int32_t again = -1;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const PrintCopyRow& row = m_rows[r];
        std::u16string text;
        if (row.photoRow) {
            text = m_job.m_photos[row.photo].name;
            if (static_cast<int32_t>(row.photo) == keepPhoto) again = static_cast<int32_t>(r);
        } else if (row.preset < 0) {
            // A copy without a preset has no name to show, so its size in inches is given instead.
            text = Format(u"CustomizeCopy", u"ff", u"%.2f x %.2f in", {row.width, row.height});
        } else {
            text = FormatText(u"%s(%d)", {PaperSizeName(m_sizes.presets[static_cast<size_t>(row.preset)]), row.count});
        }
        list->AddListItem(text, nullptr);
    }
    // again stays -1 when nothing was selected or the photo has left the job, and then no row is
    // selected.
    if (again >= 0) SelectCopyRow(again);
}

// Brings the controls in line with the selection, the edits, the job and m_busy. It changes none
// of these, so it can be called after any change; the methods that alter the job or the presets
// end with it.
void CBatchPrintDlg::UpdateControls()
{
    const bool idle = m_busy == 0;
    const bool copyRow = SelectedCopyRow() >= 0;
    const int32_t sizeRow = SelectedSizeRow();
    bool noWidth = true, noHeight = true;
    ReadDecimal(GetControl(kBatchWidthEdit), noWidth);
    ReadDecimal(GetControl(kBatchHeightEdit), noHeight);
    Enable(GetControl(kBatchRemove), copyRow && idle);
    Enable(GetControl(kBatchAddCopy), copyRow && sizeRow >= 0 && idle);
    Enable(GetControl(kBatchAddCopyAll), sizeRow >= 0 && idle);
    // Saving needs the custom row with both edits filled, while deleting needs a preset row, so
    // the two buttons are never enabled together.
    Enable(GetControl(kBatchSaveSize), sizeRow == 0 && !noWidth && !noHeight && idle);
    Enable(GetControl(kBatchDeleteSize), sizeRow > 0 && idle);
    Enable(GetControl(kBatchFullPage), idle);
    Enable(GetControl(kBatchAddPhoto), idle);
    Enable(GetControl(kBatchWidthEdit), idle);
    Enable(GetControl(kBatchHeightEdit), idle);
    if (auto* fit = dynamic_cast<CSButton*>(GetControl(kBatchFitMode))) {
        fit->SetText(Text(kFitKeys[std::clamp(m_fitMode, 0, 2)]));
        Enable(fit, idle);
    }
    const int32_t pages = m_job.PageCount();
    Enable(GetControl(kBatchArrange), m_job.OrderedCopies() > 0 && idle);
    // With 5 pages and 2 visible, forward is enabled at first page 2 (2 + 2 < 5) and greyed at 3,
    // where the last page is already in view.
    Enable(GetControl(kBatchPageForward), m_firstPage + m_pagesVisible < pages && idle);
    Enable(GetControl(kBatchPageBack), m_firstPage >= 1 && idle);
    Enable(GetControl(1), m_job.CanPrint() && idle);
    if (CDialogControl* text = GetControl(kBatchPageText)) {
        // Pages are counted from 0 inside and from 1 in the text. With 3 pages, 2 visible and
        // first page 1, this gives "Pages 2-3 of 3". The text is cleared when there are no pages.
        text->SetText(pages > 0 ? Format(u"pagescount", u"ddd", u"Pages %d-%d of %d",
                                         {m_firstPage + 1, std::min(pages - 1, m_firstPage + m_pagesVisible - 1) + 1,
                                          pages})
                                : std::u16string());
    }
    // The preview is not painted here; Draw does it on its next call, after the controls.
    m_redraw = 1;
    MarkDirty();
}

// Adds one size to the photo of the selected copy row, or to every photo. The size comes from the
// preset behind the selected row, or from the edits when that row is the custom one. Returns 1
// only when copies were added.
int CBatchPrintDlg::AddCopies(bool everyPhoto)
{
    const int32_t sizeRow = SelectedSizeRow();
    if (sizeRow < 0 || static_cast<size_t>(sizeRow) >= m_sizeRows.size()) return 0;
    int32_t preset = m_sizeRows[static_cast<size_t>(sizeRow)];
    double w = 0, h = 0;
    if (preset >= 0) {
        w = m_sizes.presets[static_cast<size_t>(preset)].width;
        h = m_sizes.presets[static_cast<size_t>(preset)].height;
    } else {
        bool noWidth = true, noHeight = true;
        w = ReadDecimal(GetControl(kBatchWidthEdit), noWidth);
        h = ReadDecimal(GetControl(kBatchHeightEdit), noHeight);
        if (noWidth || noHeight) return 0;
    }
    // A photo index of -1 asks the job for every photo.
    int32_t photo = -1;
    if (!everyPhoto) {
        const int32_t row = SelectedCopyRow();
        if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return 0;
        photo = static_cast<int32_t>(m_rows[static_cast<size_t>(row)].photo);
    }
    const int added = m_job.AddCopies(photo, preset, w, h);
    // A negative result means that the size does not fit the page and is reported; zero means that
    // nothing was added, and the lists are left as they are.
    if (added < 0) {
        if (report) report(Text(u"Cannotfitin"));
        else ShowMessageBox(Text(u"Cannotfitin"), 0, kMessageBoxOk);
    }
    if (added <= 0) return 0;
    // New copies can change the layout, so the preview starts again at the first page.
    m_firstPage = 0;
    FillCopyList();
    UpdateControls();
    return 1;
}

void CBatchPrintDlg::RemoveSelectedRow()
{
    const int32_t row = SelectedCopyRow();
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return;
    // The row entry itself tells the job what to remove. FillCopyList must follow, because m_rows
    // still describes the job as it was.
    m_job.RemoveRow(m_rows[static_cast<size_t>(row)]);
    m_firstPage = 0;
    FillCopyList();
    UpdateControls();
}

void CBatchPrintDlg::SaveCustomSize()
{
    bool noWidth = true, noHeight = true;
    const double w = ReadDecimal(GetControl(kBatchWidthEdit), noWidth);
    const double h = ReadDecimal(GetControl(kBatchHeightEdit), noHeight);
    // Written as !(w > 0) so that a value that is not a number is turned away too.
    if (noWidth || noHeight || !(w > 0) || !(h > 0)) return;
    for (const PaperSizePreset& p : m_sizes.presets) {
        // A size counts as known in either orientation: with 4 x 6 in the list, 6 x 4 is not saved
        // again. The test comes before the question, so no name is asked for in vain.
        if ((p.width == w && p.height == h) || (p.width == h && p.height == w)) return;
    }
    std::u16string name;
    const int32_t answered = askName ? askName(name)
                                     : ShowStringInputDialog(Text(u"dlgPreset"), Text(u"Give a name"), name,
                                                             kPaperSizeNameInput);
    if (answered != 1 || name.empty()) return;
    // Copies keep their own sizes when a preset of theirs is given a new one.
    if (!AddOrReplacePaperSize(m_sizes.presets, name, w, h)) return;
    SavePaperSizes(m_sizes);
    FillSizeList();
    FillCopyList();
    UpdateControls();
}

void CBatchPrintDlg::DeleteSelectedSize()
{
    const int32_t sizeRow = SelectedSizeRow();
    // Row 0 is the custom size and has no preset to delete. Later rows hold a real index in
    // m_sizeRows, so the erase below never sees -1.
    if (sizeRow <= 0 || static_cast<size_t>(sizeRow) >= m_sizeRows.size()) return;
    const int32_t preset = m_sizeRows[static_cast<size_t>(sizeRow)];
    m_sizes.presets.erase(m_sizes.presets.begin() + preset);
    // The copies of that preset become custom copies of their own size; those
    // of later presets follow their preset's new index.
    for (PrintPhoto& photo : m_job.m_photos) {
        // If preset 2 is deleted, a copy with preset 2 gets -1, one with preset 3 gets 2, and one
        // with preset 1 is left alone.
        for (PrintCopyItem& copy : photo.copies) {
            if (copy.preset == preset) copy.preset = -1;
            else if (copy.preset > preset) --copy.preset;
        }
    }
    SavePaperSizes(m_sizes);
    FillSizeList();
    FillCopyList();
    UpdateControls();
}

// Selects the custom row and writes the page size into the edits, so that AddCopies takes its size
// from there. The hundredth of an inch taken off outweighs the rounding of FormatG and keeps the
// copy inside the page: 8.5 becomes 8.49. With no copy row selected, every photo gets one.
void CBatchPrintDlg::FullPageCopy()
{
    SelectSizeRow(0);
    if (CDialogControl* e = GetControl(kBatchWidthEdit)) e->SetText(FormatG(m_job.m_pageWidthInches - 0.01));
    if (CDialogControl* e = GetControl(kBatchHeightEdit)) e->SetText(FormatG(m_job.m_pageHeightInches - 0.01));
    AddCopies(SelectedCopyRow() < 0);
}

void CBatchPrintDlg::Arrange()
{
    m_job.Arrange();
    m_firstPage = 0;
    UpdateControls();
}

void CBatchPrintDlg::ShowPage(int32_t delta)
{
    const int32_t next = m_firstPage + delta;
    // Moving forward stops once the last page is in view, by the same test that greys the forward
    // button.
    if (next < 0 || (delta > 0 && m_firstPage + m_pagesVisible >= m_job.PageCount())) return;
    m_firstPage = next;
    UpdateControls();
}

// Handles the dialog's own buttons, menu and lists, then passes the message on to the base class
// in every case.
int32_t CBatchPrintDlg::OnMessage(const SpriteMessage& message)
{
    const auto id = static_cast<int32_t>(message.p1);
    if (message.code == kSmButtonClicked) {
        switch (id) {
        case kBatchArrange: Arrange(); break;
        case kBatchPageBack: ShowPage(-1); break;
        case kBatchPageForward: ShowPage(1); break;
        case kBatchAddPhoto: {
            std::u16string path;
            if (m_window != nullptr &&
                m_window->Platform().ChooseFile(Text(u"dlgAddPhoto"), u"", {}, false, path) && !path.empty()) {
                AddPhoto(path, 100);
                FillCopyList();
                UpdateControls();
            }
            break;
        }
        case kBatchRemove: RemoveSelectedRow(); break;
        case kBatchAddCopy: AddCopies(false); break;
        case kBatchAddCopyAll: AddCopies(true); break;
        case kBatchSaveSize: SaveCustomSize(); break;
        case kBatchDeleteSize: DeleteSelectedSize(); break;
        case kBatchFullPage: FullPageCopy(); break;
        case kBatchFitMode: {
            m_fitMenu.Close(false);
            // The same menu object is used each time; without clearing it, the three entries would
            // be added again at every click.
            m_fitMenu.m_items.clear();
            for (int32_t i = 0; i < 3; ++i) m_fitMenu.AddItem(u"", kFitMenuBase + i, Text(kFitKeys[i]), nullptr);
            CDialogControl* button = GetControl(kBatchFitMode);
            if (button != nullptr && m_window != nullptr) {
                // The menu opens at the button's top right corner, converted to the window's
                // coordinates.
                const SpritePoint corner = button->ClientToWindow({button->Width(), 0});
                m_fitMenu.ShowMenu(m_window, true, true, this, corner.x, corner.y);
            }
            break;
        }
        default: break;
        }
    } else if (message.code == kSmMenuCommand && id >= kFitMenuBase && id <= kFitMenuBase + 2) {
        // Command id 201 gives fit mode 1. The mode takes effect in OnOK, when the items are
        // prepared.
        m_fitMode = id - kFitMenuBase;
        UpdateControls();
    } else if (message.code == kSmTreeDblClk && message.sender == GetControl(kBatchSizeList) && m_busy == 0) {
        // A double click on a size works like the add buttons: for the selected photo, or for all
        // photos when no copy row is selected.
        AddCopies(SelectedCopyRow() < 0);
    } else if ((message.code == kSmSelectionChanged && m_busy == 0) || message.code == kSmEditChanged) {
        UpdateControls();
    }
    return CDialogSprite::OnMessage(message);
}

// The base class draws the dialog first and the preview goes over it. m_redraw stays set until the
// surface has pixels, so a request made before then is not lost.
int32_t CBatchPrintDlg::Draw(uint32_t tick)
{
    const int32_t drawn = CDialogSprite::Draw(tick);
    if (m_redraw && m_surface.HasPixels()) {
        m_redraw = 0;
        DrawPreview();
        Invalidate(0, 0, m_surface.width, m_surface.height);
        return 1;
    }
    return drawn;
}

void CBatchPrintDlg::DrawPreview()
{
    // Clips to both the preview rectangle and the surface, so a page or copy that reaches outside
    // never writes beyond the pixel rows.
    auto fill = [this](int32_t l, int32_t t, int32_t r, int32_t b, Pixel8 colour) {
        l = std::max({l, m_previewRect.left, 0});
        r = std::min({r, m_previewRect.right, m_surface.width});
        t = std::max({t, m_previewRect.top, 0});
        b = std::min({b, m_previewRect.bottom, m_surface.height});
        for (int32_t y = t; y < b; ++y) {
            for (int32_t x = l; x < r; ++x) m_surface.Row(y)[x] = colour;
        }
    };
    fill(m_previewRect.left, m_previewRect.top, m_previewRect.right, m_previewRect.bottom, Pixel8{0, 0, 0, 255});
    // Held for the whole drawing, so that photos and their thumbnails do not change under the
    // loops.
    std::lock_guard<std::mutex> hold(m_job.Lock());
    const auto pw = static_cast<int32_t>(m_job.m_pageWidthUnits * m_scale);
    const auto ph = static_cast<int32_t>(m_job.m_pageHeightUnits * m_scale);
    int32_t x = m_previewRect.left;
    for (int32_t page = m_firstPage; page < m_job.PageCount() && page < m_firstPage + m_pagesVisible; ++page) {
        // The page being printed is drawn in a brighter grey than the others; m_printingPage is -1
        // when no page is being printed.
        const uint8_t grey = page == m_printingPage ? 255 : 230;
        fill(x, m_previewRect.top, x + pw, m_previewRect.top + ph, Pixel8{grey, grey, grey, 255});
        for (const PrintPhoto& photo : m_job.m_photos) {
            for (const PrintCopyItem& copy : photo.copies) {
                if (copy.page != page) continue;
                int32_t cw = CPrintManage::InchesToPageUnits(copy.width), ch = CPrintManage::InchesToPageUnits(copy.height);
                const int32_t cellW = copy.right - copy.left, cellH = copy.bottom - copy.top;
                // A cell smaller than the copy in one direction means that the copy was packed
                // turned. A 400 x 600 copy in a 620 x 420 cell is swapped to 600 x 400, and dx and
                // dy become 10, which centres it.
                if (cellW < cw || cellH < ch) std::swap(cw, ch);
                // Limiting the size to the cell keeps dx and dy from going negative.
                cw = std::min(cw, cellW);
                ch = std::min(ch, cellH);
                const int32_t dx = (cellW - cw) / 2, dy = (cellH - ch) / 2;
                const int32_t x0 = static_cast<int32_t>((copy.left + dx) * m_scale) + x;
                const int32_t x1 = static_cast<int32_t>((copy.right - dx) * m_scale) + x;
                const int32_t y0 = static_cast<int32_t>((copy.top + dy) * m_scale) + m_previewRect.top;
                const int32_t y1 = static_cast<int32_t>((copy.bottom - dy) * m_scale) + m_previewRect.top;
                if (!DrawThumbnail(photo, x0, y0, x1 - x0, y1 - y0)) {
                    // Without a usable thumbnail a plain block marks the copy, one pixel smaller
                    // on each side so that neighbours stay apart.
                    fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, Pixel8{150, 110, 70, 255});
                }
            }
        }
        x += pw + 4;
    }
}

// Stretches the thumbnail to the given rectangle, turning it when one is upright and the other
// lies flat. Returns 0 when there is nothing to draw or a step fails, and DrawPreview then fills a
// block.
int CBatchPrintDlg::DrawThumbnail(const PrintPhoto& photo, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!photo.thumbnail || !(*photo.thumbnail)->HasPixels() || w < 2 || h < 2) return 0;
    const ImageBGRA8& thumb = **photo.thumbnail;
    const bool turn = (w > h && thumb.height > thumb.width) || (w < h && thumb.width > thumb.height);
    ScopedImage<ImageBGRA8> sized, turned;
    // Resized before turning, so the sides are exchanged here: a 90 x 60 thumbnail for a 40 x 60
    // rectangle is resized to 60 x 40, and the quarter turn makes it 40 x 60.
    if (!ResampleImageBGRA8(thumb, *sized, turn ? h : w, turn ? w : h, 2, 0, 0, 0, 0)) return 0;
    const ImageBGRA8* drawn = sized.get();
    if (turn) {
        if (!TurnQuarterLeft(*sized, *turned)) return 0;
        drawn = turned.get();
    }
    AlphaBlendImage(m_surface, *drawn, x, y, false, 256, m_previewRect.left, m_previewRect.top, m_previewRect.right,
                    m_previewRect.bottom);
    return 1;
}

// Runs in two stages, m_busy being 1 while the images are prepared and 2 while the pages are
// printed. On both failure paths m_busy returns to 0 before UpdateControls, which would otherwise
// leave the buttons grey. m_result is set only after printing succeeded.
int32_t CBatchPrintDlg::OnOK()
{
    if (!m_job.CanPrint() || m_busy != 0) return 0;
    auto tell = [this](const std::u16string& text) {
        if (report) report(text);
        else ShowMessageBox(text, 3, kMessageBoxOk);
    };
    m_prepare.m_items = m_job.PrepareItems(m_fitMode);
    m_busy = 1;
    UpdateControls();
    int32_t prepared = 0;
    if (runPrepare) {
        prepared = runPrepare(m_prepare);
    } else {
        // RunAlgorithmWithProgress takes an image argument; the prepared copies are kept in
        // m_prepare, and this single pixel is not read here.
        ScopedImage<ImageBGRA16> unused;
        CreateImageBGRA16(*unused, 1, 1);
        prepared = RunAlgorithmWithProgress(&m_prepare, nullptr, Text(u"PreparingCopies"), unused.get());
    }
    if (!prepared || m_prepare.FailedIndex() >= 0) {
        const int32_t failed = m_prepare.FailedIndex();
        std::u16string name;
        if (failed >= 0 && static_cast<size_t>(failed) < m_prepare.m_items.size()) {
            // The failed index counts prepared items, not photos, so the name is found through the
            // item's photoIndex.
            name = m_job.m_photos[static_cast<size_t>(m_prepare.m_items[static_cast<size_t>(failed)].photoIndex)].name;
        }
        tell(Format(u"errwhenprintprepare", u"s", u"The copies of %s could not be prepared.", {name}));
        m_busy = 0;
        UpdateControls();
        return 0;
    }
    m_busy = 2;
    if (!m_print.HasPrinter()) m_print.SelectPrinter();
    m_job.onPage = [this](int32_t page) {
        m_printingPage = page;
        // Scrolls so that the printed page follows the one before it, without running past the
        // end. With 5 pages and 2 visible, page 2 shows pages 1 and 2, and page 4 shows 3 and 4.
        m_firstPage = std::max(0, std::min(page - 1, m_job.PageCount() - m_pagesVisible));
        m_redraw = 1;
        MarkDirty();
    };
    int32_t failedPage = -1;
    // When there is still no printer, PrintPages is not called and the attempt counts as failed.
    const int printed = m_print.HasPrinter() && m_job.PrintPages(m_print, m_prepare, failedPage);
    m_printingPage = -1;
    m_busy = 0;
    if (!printed) {
        // The job was abandoned and the printer dropped: choose it again so
        // that the user can try once more.
        tell(Text(u"printfailed"));
        m_print.SelectPrinter();
        UpdateControls();
        return 0;
    }
    m_result = 1;
    return 1;
}

int32_t RunBatchPrintDialog(const std::vector<std::u16string>& paths)
{
    CBatchPrintDlg dialog;
    // Photos go in before the dialog is created, so that FillCopyList in OnInitDialog already
    // finds them. Files that AddPhotoFile refuses are passed over without a message.
    for (const std::u16string& path : paths) dialog.AddPhotoFile(path);
    if (!dialog.CreateFromTemplate(kBatchPrintLayout)) return 0;
    return dialog.DoModal();
}
