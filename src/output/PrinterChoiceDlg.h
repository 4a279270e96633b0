// CPrinterChoiceDlg: the list the user picks a printer from (layout 214): the
// scheduler's destinations, default first, then the PDF file printer, which
// asks where to write the file. The choice comes out in the form
// BREVANT_PRINTER takes ("pdf:" and the file's path, or a destination's
// name); the caller remembers it and the list opens on it next time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/DialogSprite.h"

constexpr int32_t kPrinterChoiceLayout = 214;
constexpr int32_t kPrinterChoiceList = 1004;
// The list shows at most this many destinations (a scheduler may know many).
constexpr size_t kMaxPrinterRows = 256;

class CPrinterChoiceDlg : public CDialogSprite {
public:
    // Asks where the PDF file printer writes (initial path in, chosen path
    // out): 1, or 0 when cancelled. The desktop's file chooser by default.
    using AskPdfPath = std::function<int32_t(std::u16string& path)>;

    CPrinterChoiceDlg();

    int32_t OnInitDialog() override;
    int32_t OnOK() override;
    int32_t OnMessage(const SpriteMessage& message) override;

    // The list's rows: one per destination, the PDF printer last.
    int32_t PdfRow() const { return static_cast<int32_t>(m_destinations.size()); }
    // The row the list opens on for a remembered choice.
    int32_t RowOfChoice(const std::string& choice) const;

    std::vector<std::string> m_destinations;
    std::string m_remembered;  // the last choice, may be empty
    std::string m_choice;      // set by OK
    // Where the PDF printer writes when nothing is remembered.
    std::string m_defaultPdfPath;
    AskPdfPath m_askPdfPath;
};
