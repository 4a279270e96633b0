/*
 * Fills a list with the destinations and one closing PDF row, and turns the selected row into a
 * choice string. The row numbers are indexes into m_destinations, with PdfRow() just past the end,
 * so that vector must not change while the dialog is open. The caller sets the destinations,
 * remembered choice and default path before the dialog starts and reads m_choice after OK.
 */
#include "output/PrinterChoiceDlg.h"

#include "platform/Utf.h"
#include "platform/Window.h"
#include "ui/RenderWindow.h"
#include "ui/STree.h"
#include "ui/UIResources.h"

namespace {

const char16_t* Text(const char16_t* key) { return HasLocalString(key) ? GetLocalString(key) : key; }

constexpr std::string_view kPdfPrefix = "pdf:";

}  // namespace

CPrinterChoiceDlg::CPrinterChoiceDlg()
{
    m_askPdfPath = [this](std::u16string& path) -> int32_t {
        if (m_window == nullptr) return 0;
        std::u16string chosen;
        if (!m_window->Platform().ChooseFile(Text(u"PrinterPdfFile"), path, {u"*.pdf"}, true, chosen)) return 0;
        path = chosen;
        return 1;
    };
}

// A choice no longer among the destinations falls back to row 0, the first destination, or the PDF
// row when there are none.
int32_t CPrinterChoiceDlg::RowOfChoice(const std::string& choice) const
{
    if (choice.rfind(kPdfPrefix, 0) == 0) return PdfRow();
    for (size_t i = 0; i < m_destinations.size(); ++i) {
        if (m_destinations[i] == choice) return static_cast<int32_t>(i);
    }
    return 0;
}

int32_t CPrinterChoiceDlg::OnInitDialog()
{
    auto* list = dynamic_cast<CFlatSimpleList*>(GetControl(kPrinterChoiceList));
    if (list == nullptr) return 0;
    // Trimmed before the rows are added, so PdfRow() still matches the list's last row.
    if (m_destinations.size() > kMaxPrinterRows) m_destinations.resize(kMaxPrinterRows);
    list->ClearListItems();
    for (const std::string& name : m_destinations) list->AddListItem(platform::ToUtf16(name), nullptr);
    list->AddListItem(Text(u"PrinterPdf"), nullptr);
    list->SelectRow(RowOfChoice(m_remembered), 1, 0);
    return 1;
}

int32_t CPrinterChoiceDlg::OnOK()
{
    auto* list = dynamic_cast<CFlatSimpleList*>(GetControl(kPrinterChoiceList));
    const int32_t row = list != nullptr ? list->m_selected : -1;
    if (row < 0 || row > PdfRow()) return 0;
    if (row == PdfRow()) {
        // The file question starts from the remembered PDF path, "pdf:" removed, or from the
        // default path when a destination or nothing was remembered.
        std::u16string path = platform::ToUtf16(m_remembered.rfind(kPdfPrefix, 0) == 0
                                                    ? m_remembered.substr(kPdfPrefix.size())
                                                    : m_defaultPdfPath);
        // A cancelled file choice keeps the list open.
        if (!m_askPdfPath || !m_askPdfPath(path) || path.empty()) return 0;
        // The length test comes first because size() - 4 would wrap around on a shorter name.
        // "report" becomes "report.pdf".
        if (path.size() < 4 || path.substr(path.size() - 4) != u".pdf") path += u".pdf";
        m_choice = std::string(kPdfPrefix) + platform::ToUtf8(path);
    } else {
        m_choice = m_destinations[static_cast<size_t>(row)];
    }
    return CDialogSprite::OnOK();
}

int32_t CPrinterChoiceDlg::OnMessage(const SpriteMessage& message)
{
    // A double click on the list acts as OK, and the base class still gets the message.
    if (message.code == kSmTreeDblClk && message.sender == GetControl(kPrinterChoiceList)) OnOK();
    return CDialogSprite::OnMessage(message);
}
