/*
 * Takes a size and a method from the user and turns OK into one background resize. OnOK reads the
 * fields and requests the computation, StartCompute copies the document into m_work and starts the
 * run, and OnComputeDone swaps the result in, records the step and closes the dialog. OnOK itself
 * returns 0 on every path, so the dialog stays open until that last call. Failures at any stage of
 * the run end in OnComputeDone too, which makes the dialog usable again.
 */
#include "dialogs/ImageSizeDlg.h"

#include <cmath>

#include "app/DialogHost.h"
#include "platform/Utf.h"
#include "core/HistoryStore.h"
#include "dialogs/DialogControls.h"
#include "dialogs/SizeDialogHelpers.h"
#include "ui/EditSprite.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

// The position is the method number minus one. The keys also serve as captions when the lookup
// finds no text.
constexpr const char16_t* kMethodKeys[5] = {u"Nearest Neighbor", u"Biliner", u"BiCubic", u"Advanced", u"ISX2"};

const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

bool ImageSizeAsksFirst(int32_t width, int32_t height)
{
    // Multiplied in 64 bits, so large sides cannot wrap. The limit itself does not ask: 6000 x
    // 5000 is exactly 30000000 and passes, 6001 x 5000 asks.
    return static_cast<uint64_t>(static_cast<uint32_t>(width)) * static_cast<uint32_t>(height) > kImageSizeAskAbove;
}

CImageSizeDlg::CImageSizeDlg() : m_messageBox(ShowMessageBox)
{
    m_params.size = sizeof(ImageSizeParams);
}

CImageSizeDlg::~CImageSizeDlg()
{
    // The run works on m_work: it must end before the copy goes.
    if (m_runsInFlight > 0) WaitForAlgorithmThread(true);
    m_runsInFlight = 0;
    m_methodMenu.Close(false);
    m_methodMenu.Release(0);
}

int32_t CImageSizeDlg::OnInitDialog()
{
    if (!CAlgorithmDialog::OnInitDialog()) return 0;
    if (m_document == nullptr || m_document->m_width <= 0 || m_document->m_height <= 0) return 0;
    for (int32_t id : {kImageSizeWidthEdit, kImageSizeHeightEdit}) {
        if (!SetupDigitEdit(*this, id, 7)) return 0;
    }
    m_width = m_document->m_width;
    m_height = m_document->m_height;
    AddDataExchange(kImageSizeWidthEdit, &m_width, kDdxRange, kImageSizeMaxSide, 1);
    AddDataExchange(kImageSizeHeightEdit, &m_height, kDdxRange, kImageSizeMaxSide, 1);
    // Has to be taken before the first SetMethod, which compares the current size with it to tell
    // whether the dialog is narrowed.
    m_fullRect = SpriteRect{m_left, m_top, m_right, m_bottom};
    // Fixed from the document, not from what is typed later, so rounding in the fields does not
    // build up. A document of 3000 x 2000 gives 1.5.
    m_aspect = static_cast<double>(m_width) / m_height;
    AddDataExchange(kImageSizeKeepCheck, &m_keepProportion, kDdxUnsigned);
    SetDropDownButton(*this, kImageSizeMethodButton, nullptr);
    m_method = kResizeBest;
    SetMethod(kResizeBest - 1);
    if (CDialogControl* button = GetControl(kImageSizeMethodButton)) {
        m_progressRect = SpriteRect{button->m_left, button->m_top + 30, button->m_right, button->m_top + 45};
    }
    SetupSlider(*this, kImageSizeDetailSlider, 0, 100, m_detail);
    SetupSlider(*this, kImageSizeSharpenSlider, 0, 100, m_sharpening);
    AddDataExchange(kImageSizeDetailSlider, &m_detail, kDdxUnsigned);
    AddDataExchange(kImageSizeSharpenSlider, &m_sharpening, kDdxUnsigned);
    AddDataExchange(kImageSizeClearEdgeCheck, &m_clearEdge, kDdxUnsigned);
    // Writes the members into the controls, so it comes after every exchange is registered; OnOK
    // goes the other way with UpdateData(1).
    UpdateData(0);
    return 1;
}

void CImageSizeDlg::SetDefaultFocus()
{
    CDialogControl* edit = GetControl(kImageSizeWidthEdit);
    if (edit != nullptr && m_window != nullptr) m_window->SetFocusSprite(edit, 0);
}

void CImageSizeDlg::SetMethod(int32_t index)
{
    if (index < 0 || index > 4) return;
    if (auto* button = dynamic_cast<CSButton*>(GetControl(kImageSizeMethodButton))) {
        button->SetText(Text(kMethodKeys[index]));
        button->MarkDirty();
    }
    const int32_t fullWidth = m_fullRect.right - m_fullRect.left;
    CDialogControl* separator = GetControl(kImageSizeSeparator);
    const bool full = index == kResizeBest - 1;
    if (full) {
        // Back to the whole rectangle, where the dialog stands now.
        if (Width() != fullWidth || Height() != m_fullRect.bottom - m_fullRect.top) {
            SetRect(m_left, m_top, fullWidth, m_fullRect.bottom - m_fullRect.top);
        }
    } else if (Width() == fullWidth && separator != nullptr) {
        // The narrow dialog ends just before the separator: with that at 300 the width becomes
        // 299. The width test skips this when the dialog is narrow already.
        SetRect(m_left, m_top, separator->m_left - 1, Height());
    }
    // The right-hand column goes with the width: controls are not clipped to
    // the dialog.
    if (separator != nullptr) {
        for (const DialogControlInfo& info : m_controls) {
            if (info.control != nullptr && info.control->m_left >= separator->m_left) info.control->Show(full ? 1 : 0);
        }
    }
    // The 2x method has one possible result, so typed sizes are replaced: 1500 x 1000 shows 3000 x
    // 2000.
    if (index == kResize2x - 1 && m_document != nullptr) {
        m_width = 2 * m_document->m_width;
        m_height = 2 * m_document->m_height;
        UpdateData(0);
    }
    MarkDirty();
}

void CImageSizeDlg::ShowMethodMenu()
{
    m_methodMenu.Close(false);
    m_methodMenu.m_items.clear();
    // Commands are 1..5, the method numbers themselves, which OnMessage stores unchanged. The
    // items are cleared first because the menu is filled again at each opening.
    for (int32_t i = 0; i < 5; ++i) m_methodMenu.AddItem(u"", i + 1, Text(kMethodKeys[i]), nullptr);
    CDialogControl* button = GetControl(kImageSizeMethodButton);
    if (button == nullptr || m_window == nullptr) return;
    const SpritePoint corner = button->ClientToWindow({button->Width(), 0});
    m_methodMenu.ShowMenu(m_window, true, false, this, corner.x, corner.y);
}

// Works on the text of the two fields only; m_width and m_height get their values when OnOK reads
// the fields. The ratio needs no zero check, since OnInitDialog refuses a document with an empty
// side.
void CImageSizeDlg::FollowEdit(int32_t id)
{
    if (!m_keepProportion) return;
    const int32_t otherId = id == kImageSizeWidthEdit ? kImageSizeHeightEdit : kImageSizeWidthEdit;
    CDialogControl* edit = GetControl(id);
    CDialogControl* other = GetControl(otherId);
    if (edit == nullptr || other == nullptr) return;
    std::u16string text;
    edit->GetText(text);
    if (text.size() > 32) text.resize(32);
    int64_t v = 0;
    for (char16_t c : text) {
        // Reading stops at the first character that is no digit; an empty field gives 0 and fails
        // the range test below.
        if (c < u'0' || c > u'9') break;
        v = v * 10 + (c - u'0');
    }
    // Below 11 the user is probably still typing, so the other field is left alone until the
    // number grows.
    if (v < 11 || v > 32767) return;
    // The ratio is width over height, so a width is divided and a height multiplied. With 1.5, a
    // width of 300 gives 200, and a height of 201 gives 301.5, rounded to 302.
    const double follow = id == kImageSizeWidthEdit ? v / m_aspect : m_aspect * v;
    const auto value = static_cast<int64_t>(follow + 0.5);
    other->SetText(platform::ToUtf16(std::to_string(value)));
    other->MarkDirty();
}

int32_t CImageSizeDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked && message.p1 == kImageSizeMethodButton) {
        ShowMethodMenu();
    } else if (message.code == kSmMenuCommand) {
        const auto command = static_cast<int32_t>(message.p1);
        if (command >= 1 && command <= 5) {
            m_method = command;
            SetMethod(command - 1);
        }
    } else if (message.code == kSmEditChanged && message.sender != nullptr) {
        if (message.sender == GetControl(kImageSizeWidthEdit)) FollowEdit(kImageSizeWidthEdit);
        if (message.sender == GetControl(kImageSizeHeightEdit)) FollowEdit(kImageSizeHeightEdit);
    } else if (message.code == kSmCheckToggled) {
        // Only the check boxes: a half-typed size is not complained about yet.
        if (message.p1 == kImageSizeKeepCheck) m_keepProportion = message.p2 != 0 ? 1 : 0;
        if (message.p1 == kImageSizeClearEdgeCheck) m_clearEdge = message.p2 != 0 ? 1 : 0;
    }
    return CAlgorithmDialog::OnMessage(message);
}

int32_t CImageSizeDlg::OnOK()
{
    // A second OK during a run is ignored, so the parameters and the copy in use stay untouched.
    if (IsComputing()) return 0;
    if (!UpdateData(1)) return 0;
    // Only the answer 6 goes ahead; any other returns to the dialog with the fields as typed.
    if (ImageSizeAsksFirst(m_width, m_height) && m_messageBox(Text(u"toolarge"), 2, kMessageBoxYesNo) != 6) return 0;
    // Stays disabled for the whole run; the failure path of OnComputeDone enables it again.
    EnableOkButton(*this, false);
    RequestCompute();
    return 0;
}

void CImageSizeDlg::StartCompute()
{
    if (m_document == nullptr) return;
    // The resize works on a copy: the edit view keeps drawing the document
    // meanwhile, and a failed or cancelled resize leaves it as it was.
    if (!m_work.CopyFrom(*m_document)) {
        // Reported as a failed run, so the message and the button are handled in one place.
        OnComputeDone(kImageSizeRunId, 0);
        return;
    }
    m_params = ImageSizeParams{};
    m_params.size = sizeof(ImageSizeParams);
    m_params.width = m_width;
    m_params.height = m_height;
    m_params.method = m_method;
    // The thread gets a pointer to the member, so m_work must neither be cleared nor destroyed
    // before the run ends.
    m_params.document = &m_work;
    m_params.clearEdge = m_clearEdge;
    m_params.detail = m_detail;
    m_params.sharpen = m_sharpening;
    if (!StartRun(&m_algorithm, nullptr, nullptr, &m_params, kImageSizeRunId)) OnComputeDone(kImageSizeRunId, 0);
}

void CImageSizeDlg::OnComputeDone(int32_t callerId, int32_t ok)
{
    if (callerId != kImageSizeRunId) return;
    if (!ok || m_document == nullptr) {
        m_work.Clear();
        m_restartPending = 0;
        ShowAlgorithmError();
        EnableOkButton(*this, true);
        return;
    }
    // The swap brings in the copy's active layer, so the document's own index is saved and put
    // back.
    const int32_t active = m_document->m_activeLayer;
    SwapDocumentBody(*m_document, m_work);
    m_document->m_activeLayer = active;
    m_document->m_modified = 1;
    // After the swap m_work holds the old, unresized content, which is dropped here.
    m_work.Clear();
    MarkDocumentChanged(m_document);
    if (m_autoDocument && m_historyTarget != nullptr) {
        // The stored block: the document pointer's slot is written as 0.
        uint8_t stored[kImageSizeStoredSize];
        WriteImageSizeStored(m_params, stored);
        HistoryAddStep(*m_historyTarget, kHistoryDocument, -1, Text(u"hisIS"), 1, kStepImageSize, stored,
                       kImageSizeStoredSize);
    }
    // The base class is called directly: this class's own OnOK would start another resize.
    CAlgorithmDialog::OnOK();
}
