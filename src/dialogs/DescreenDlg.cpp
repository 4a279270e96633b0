/*
 * Removes a print's dot pattern at one of three sizes, picked on a picture panel built over a
 * frame of the layout. A click on the panel ends in SetPatternSize, which stores the size, moves
 * the check mark and requests a computation. StartCompute gathers size and check box into
 * m_params, which OnOK then records.
 */
#include "dialogs/DescreenDlg.h"

#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kFrameWidth = 60;
constexpr int32_t kFixedStrength = 50;
constexpr const char16_t* kSizeKeys[3] = {u"dlgSmall", u"dlgMedium", u"dlgBig"};

}  // namespace

CDescreenDlg::CDescreenDlg()
{
    m_params.size = sizeof(DescreenParams);
}

CDescreenDlg::~CDescreenDlg() = default;

int32_t CDescreenDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    m_frames.Clear();
    // The loop below indexes frames 0 to 2, so a picture strip with fewer than three frames stops
    // the dialog from opening.
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"descreen.png")), m_frames, kFrameWidth) ||
        m_frames.Count() < 3)
        return 0;
    if (!CreatePanelOverFrame(*this, m_sizePanel, kDescreenPanelId, kDescreenSizeFrame)) return 0;
    m_sizePanel.m_layoutMode = 2;
    // Whole-pixel columns: a panel 100 wide gives c = 33 and items at 0-33, 33-66 and 66-99,
    // leaving the last pixel column empty.
    const int32_t c = m_sizePanel.Width() / 3, h = m_sizePanel.Height();
    for (int32_t i = 0; i < 3; ++i) {
        if (!m_sizePanel.AddItem(kDescreenFirstSize + i, kPanelToggleButton, GetLocalString(kSizeKeys[i]), nullptr,
                                 &m_frames[i], i * c, 0, (i + 1) * c, h))
            return 0;
    }
    // Ties the check box to m_fast. It has to come before UpdateData(0) below; StartCompute uses
    // m_fast after its own UpdateData(1).
    AddDataExchange(kDescreenFastCheck, &m_fast, kDdxUnsigned);
    CheckSizeItems();
    UpdateData(0);
    RequestCompute();
    return 1;
}

void CDescreenDlg::CheckSizeItems()
{
    // m_patternSize stays within 0 to 2, so exactly one item ends up checked.
    for (int32_t i = 0; i < 3; ++i) m_sizePanel.SetItemCheck(kDescreenFirstSize + i, i == m_patternSize ? 1 : 0);
    m_sizePanel.MarkDirty();
}

void CDescreenDlg::SetPatternSize(int32_t size)
{
    if (size < 0 || size > 2) return;
    m_patternSize = size;
    CheckSizeItems();
    RequestCompute();
}

int32_t CDescreenDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmPanelClicked && message.sender == &m_sizePanel) {
        // Item ids run on from kDescreenFirstSize: 9002 gives size 2, the big pattern. An id
        // outside the three items gives a size that SetPatternSize ignores.
        SetPatternSize(static_cast<int32_t>(message.p1) - kDescreenFirstSize);
        return 1;
    }
    if (message.code == kSmCheckToggled && message.p1 == kDescreenFastCheck) RequestCompute();
    return CFilterDialog::OnMessage(message);
}

void CDescreenDlg::StartCompute()
{
    if (m_live == nullptr || !UpdateData(1)) return;
    m_params.patternSize = m_patternSize;
    m_params.strength = kFixedStrength;
    m_params.lumaOnly = m_fast != 0 ? 1 : 0;
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CDescreenDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    AddHistory(kStepDescreen, u"hisDescreen", sizeof(DescreenParams), &m_params);
    return 1;
}
