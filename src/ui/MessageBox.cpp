/*
 * Builds and runs two modal dialogs, a message box and a text input box, and turns their outcome
 * into a plain return value. The Show functions create the dialog on the stack, prepare it with
 * Setup or Create, and enter DoModal only when that succeeded. OnInitDialog relies on what the
 * preparation stored, such as the text, the button set or the length limit. The answer travels
 * back through m_result for the message box and through a bound string for the input box.
 */
#include "ui/MessageBox.h"

#include <algorithm>

#include "platform/Window.h"
#include "ui/DrawPrimitives.h"
#include "ui/EditSprite.h"
#include "ui/LocalFormat.h"
#include "ui/RenderWindow.h"
#include "ui/SStaticText.h"
#include "ui/UIResources.h"

namespace {

// These ids must match the controls in the two layouts: 1010 and 1011 belong to the message box,
// 1002 and 1003 to the input box. The buttons use their result values as ids: 1 OK, 6 Yes, 7 No.
constexpr int32_t kStaticText = 1010;
constexpr int32_t kCheck = 1011;
constexpr int32_t kPromptStatic = 1002;
constexpr int32_t kInputEdit = 1003;
constexpr int32_t kIconCell = 64;

void MoveDown(CSprite* sprite, int32_t by)
{
    // SetRect takes a position and a size, not two corners. A control absent from the layout is
    // skipped.
    if (sprite) sprite->SetRect(sprite->m_left, sprite->m_top + by, sprite->Width(), sprite->Height());
}

}  // namespace

std::u16string CopyTextEllipsis(std::u16string_view text, size_t units)
{
    // With units 10, a text of 8 is kept whole, while one of 9 becomes 7 units plus "..", which
    // with the terminator fills all 10. Below 4 units there is a plain cut without dots, because
    // units - 3 could wrap round; 0 gives an empty string.
    if (units < 4 || text.size() + 1 < units) return std::u16string(text.substr(0, units ? units - 1 : 0));
    std::u16string cut(text.substr(0, units - 3));
    cut += u"..";
    return cut;
}

std::u16string FormatRangeMessage(int32_t minimum, int32_t maximum, int64_t value)
{
    // A table text is used only if it has three signed conversions; 1, 10 and 42 in the built-in
    // text give "Enter a value between 1 and 10 (you entered 42)."
    const char16_t* format = GetLocalFormat(GetUIResources().stringTable, u"dlgUpdateRange", u"ddd",
                                            u"Enter a value between %d and %d (you entered %d).");
    return FormatText(format, {minimum, maximum, value}, 128);
}

CSMessageDlg::~CSMessageDlg()
{
    // The dialog owns the strip, and this also runs for a box whose Setup failed.
    FreeImageBuffer(m_iconStrip);
}

int32_t CSMessageDlg::Setup(std::u16string_view text, int32_t icon, int32_t buttons)
{
    if (!CreateFromTemplate(kMessageBoxLayout)) return 0;
    // The width test must come before the clamp below, whose upper bound would be -1 for a strip
    // narrower than one cell. A strip of 256 pixels has cells 0 to 3, so icon 9 becomes 3.
    if (!LoadSkinImage(m_iconStrip, GetSkinPath(u"messagebox.png")) || m_iconStrip.width < kIconCell) return 0;
    m_text = CopyTextEllipsis(text, kMessageBoxTextUnits);
    m_buttons = buttons;
    m_iconIndex = std::clamp(icon, 0, m_iconStrip.width / kIconCell - 1);
    // The check box stays hidden unless this is set between Setup and OnInitDialog.
    m_checkBox = 0;
    return 1;
}

int32_t CSMessageDlg::OnInitDialog()
{
    auto* label = dynamic_cast<CSStaticText*>(GetControl(kStaticText));
    if (label == nullptr) return 0;
    // The text has to be set before its rendered height is read further down.
    label->SetText(m_text);
    // One layout carries all three buttons, and showing or hiding them selects the variant. Any
    // value other than kMessageBoxYesNo gives the OK form.
    const bool yesNo = m_buttons == kMessageBoxYesNo;
    if (CDialogControl* ok = GetControl(1)) ok->Show(!yesNo);
    if (CDialogControl* yes = GetControl(6)) yes->Show(yesNo);
    if (CDialogControl* no = GetControl(7)) no->Show(yesNo);
    if (CDialogControl* check = GetControl(kCheck)) check->Show(m_checkBox);
    if (yesNo && m_window) {
        m_window->AddHotKey(this, 'Y', 0, 0);
        m_window->AddHotKey(this, 'N', 0, 0);
    }
    const int32_t textHeight = label->TextImage().height;
    // Ten pixels of the label are kept free. A label 100 high with text 130 high has room for 90,
    // so box and label grow by 40 and the controls below move down by 40. The top edge stays put,
    // so the box grows downwards.
    const int32_t room = label->Height() - 10;
    if (textHeight > room) {
        const int32_t extra = textHeight - room;
        m_grownBy = extra;
        SetRect(m_left, m_top, Width(), Height() + extra);
        label->SetRect(label->m_left, label->m_top, label->Width(), label->Height() + extra);
        for (int32_t id : {1, 6, 7, kCheck}) MoveDown(GetControl(id), extra);
    }
    return 1;
}

void CSMessageDlg::Answer(int32_t result)
{
    // If UpdateData fails, m_result keeps its value and no answer is recorded.
    if (UpdateData(1)) m_result = result;
}

void CSMessageDlg::OnCommand(int32_t id)
{
    // Id 2 in a question counts as No and skips UpdateData, as nothing is being accepted. The
    // rest, OK included, is left to the base class.
    if (id == 6 || id == 7) Answer(id);
    else if (id == 2 && m_buttons == kMessageBoxYesNo) m_result = 7;
    else CDialogSprite::OnCommand(id);
}

void CSMessageDlg::OnKeyDown(uint32_t key, uint32_t, uint32_t)
{
    if (m_buttons != kMessageBoxYesNo) return;
    if (key == 'Y') Answer(6);
    else if (key == 'N') Answer(7);
}

int32_t CSMessageDlg::Draw(uint32_t tick)
{
    if (!CDialogSprite::Draw(tick)) return 0;
    if (m_iconStrip.HasPixels()) {
        // The whole strip is shifted left so that the wanted cell lands at x 10, and the clip
        // rectangle hides the others. For index 2 the strip starts at -118, which puts its third
        // cell at 10 to 74.
        AlphaBlendImage(m_surface, m_iconStrip, 10 - m_iconIndex * kIconCell, 40, true, 256, 10, 40,
                        10 + kIconCell, 40 + kIconCell);
    }
    if (CDialogControl* ok = GetControl(1)) {
        // The hidden OK button still gives the position of the rule in a question, which is why
        // OnInitDialog moves it along with the visible ones.
        const int32_t y = ok->m_top - 10;
        if (y >= 0 && y < m_surface.height) DrawGradientLine(m_surface, 0x808080, 0x000000, true, 10, y, Width() - 10, y, 4.0);
    }
    return 1;
}

int32_t ShowMessageBox(std::u16string_view text, int32_t icon, int32_t buttons)
{
    const int32_t failed = buttons == kMessageBoxYesNo ? 7 : -1;
    CSMessageDlg box;
    if (!box.Setup(text, icon, buttons)) return failed;
    const int32_t result = box.DoModal();
    // Closed without an answer (close button, quit): a question answers No.
    if (result == 0 || (result == 2 && buttons == kMessageBoxYesNo)) return failed;
    return result;
}

int32_t CSStringDialog::Create(std::u16string_view title, std::u16string_view prompt, std::u16string_view initial,
                               int32_t maxLength)
{
    if (!CreateFromTemplate(kStringDialogLayout)) return 0;
    if (!SetTitle(title)) return 0;
    m_prompt.assign(prompt.substr(0, 255));
    auto* label = dynamic_cast<CSStaticText*>(GetControl(kPromptStatic));
    if (label == nullptr) return 0;
    label->SetText(m_prompt);
    // Zero or a negative length means the general limit of 4096, and then the edit control keeps
    // its own maximum.
    m_maxLength = maxLength > 0 ? maxLength : 4096;
    auto* edit = dynamic_cast<CEditSprite*>(GetControl(kInputEdit));
    if (edit == nullptr) return 0;
    if (m_maxLength < 4096) edit->m_maxLength = m_maxLength;
    if (!initial.empty()) {
        m_initial.assign(initial.substr(0, 63));
        edit->SetTextValue(m_initial);
    }
    return 1;
}

int32_t CSStringDialog::OnInitDialog()
{
    auto* edit = dynamic_cast<CEditSprite*>(GetControl(kInputEdit));
    if (edit == nullptr) return 0;
    // Data exchange writes the entered text to m_resultText, which ShowStringInputDialog reads
    // after DoModal.
    AddDataExchange(kInputEdit, &m_resultText, kDdxString);
    if (m_maxLength < 4096) edit->m_maxLength = m_maxLength;
    edit->m_filter = m_filter;
    // m_hasAllowed tells a list that was never given from an empty one; without a list the filter
    // falls back to accepting everything.
    if (m_filter == kEditFilterAllowed) {
        if (m_hasAllowed) edit->m_allowed = m_allowed.substr(0, 255);
        else edit->m_filter = kEditFilterAll;
    }
    SetDefaultFocus();
    return 1;
}

void CSStringDialog::SetDefaultFocus()
{
    if (CDialogControl* edit = GetControl(kInputEdit); edit && m_window) m_window->SetFocusSprite(edit, 0);
}

void PlaceDialogAt(CDialogSprite& dialog, int32_t x, int32_t y)
{
    if (dialog.m_window == nullptr) return;
    int32_t left = x, top = y;
    const int32_t w = dialog.Width(), h = dialog.Height();
    // In a window 800 wide, a dialog 300 wide placed at x 600 would end at 900, so it moves to 300
    // and its right edge meets the point.
    if (left + w > dialog.m_window->LogicalWidth()) left -= w;
    if (top + h > dialog.m_window->LogicalHeight()) top -= h;
    dialog.SetRect(left, top, w, h);
}

int32_t ShowStringInputDialog(std::u16string_view title, std::u16string_view prompt, std::u16string& buffer,
                              int32_t maxLength, int32_t x, int32_t y)
{
    CSStringDialog dialog;
    if (!dialog.Create(title, prompt, buffer, maxLength)) return 0;
    // Only x is tested, so y has no effect when x is -1. Placing comes after Create because the
    // flip needs the dialog's size.
    if (x != -1) PlaceDialogAt(dialog, x, y);
    if (dialog.DoModal() != 1) return 0;
    const size_t n = maxLength > 0 ? static_cast<size_t>(maxLength) : 4096;
    // The caller's buffer is written only on OK; any other ending leaves it as it was.
    buffer = dialog.m_resultText.substr(0, n);
    return 1;
}
