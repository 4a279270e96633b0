/*
 * Lifts shadows and lowers highlights by one of two methods, and holds back the first computation
 * for a moment after opening. Draw watches the clock on the render thread and, once the delay is
 * over, posts a message to the dialog; OnMessage then calls StartFirstCompute. The atomic
 * m_firstDue marks the wait as pending, and a slider move or a choice of method clears it and
 * computes straight away. OnOK makes up for a first computation that has not started.
 */
#include "dialogs/EnhanceDynamicDlg.h"

#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"

namespace {

// The sprite message Draw posts when the delay is over.
constexpr intptr_t kFirstComputeTick = 0x4544;

}  // namespace

CEnhanceDynamicDlg::CEnhanceDynamicDlg()
{
    m_params.size = sizeof(EnhanceDynamicParams);
}

CEnhanceDynamicDlg::~CEnhanceDynamicDlg() = default;

int32_t CEnhanceDynamicDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    if (!SetupSlider(*this, kEnhanceShadowSlider, 0, 100, 50) || !SetupSlider(*this, kEnhanceHighlightSlider, 0, 100, 0))
        return 0;
    SetControlChecked(*this, kEnhanceCurveRadio, m_method == 0);
    SetControlChecked(*this, kEnhanceLocalRadio, m_method == 1);
    // 0 means that no due time has been chosen yet. It is written before m_firstDue, because Draw
    // uses m_dueTick as soon as it sees the flag set.
    m_dueTick = 0;
    m_firstDue = 1;
    return 1;
}

int32_t CEnhanceDynamicDlg::Draw(uint32_t tick)
{
    if (m_firstDue.load()) {
        // The delay counts from the first frame drawn, not from OnInitDialog.
        if (m_dueTick == 0) m_dueTick = tick + kEnhanceFirstComputeDelay;
        // The signed difference survives the wrap of the 32-bit tick: from tick 0xFFFFFFF0 the due
        // tick is 984, the difference starts at -1000 and reaches 0 on time. The exchange lets one
        // caller through, so the message is not posted if the flag was cleared since the load
        // above.
        if (static_cast<int32_t>(tick - m_dueTick) >= 0 && m_firstDue.exchange(0)) {
            PostSpriteMessage(this, kSmTimerTick, kFirstComputeTick, 0, this);
        }
    }
    return CFilterDialog::Draw(tick);
}

void CEnhanceDynamicDlg::StartFirstCompute()
{
    m_firstDue = 0;
    // The posted tick may arrive after a slider move has already started a run; m_runStarted then
    // prevents a second one.
    if (!m_runStarted) RequestCompute();
}

void CEnhanceDynamicDlg::SetMethod(int32_t method)
{
    if (method != 0 && method != 1) return;
    m_method = method;
    SetControlChecked(*this, kEnhanceCurveRadio, m_method == 0);
    SetControlChecked(*this, kEnhanceLocalRadio, m_method == 1);
    // This request takes the place of the delayed one, so the wait is called off.
    m_firstDue = 0;
    RequestCompute();
}

int32_t CEnhanceDynamicDlg::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmSliderMoved:
        m_firstDue = 0;
        RequestCompute();
        break;
    case kSmCheckToggled:
        if (message.p1 == kEnhanceCurveRadio) SetMethod(0);
        if (message.p1 == kEnhanceLocalRadio) SetMethod(1);
        break;
    case kSmTimerTick:
        // Both sender and p1 must match, so other timer messages go on to the base class.
        if (message.sender == this && message.p1 == kFirstComputeTick) {
            StartFirstCompute();
            return 1;
        }
        break;
    default:
        break;
    }
    return CFilterDialog::OnMessage(message);
}

void CEnhanceDynamicDlg::StartCompute()
{
    if (m_live == nullptr) return;
    m_params.method = m_method;
    m_params.shadow = SliderValue(*this, kEnhanceShadowSlider);
    m_params.highlight = SliderValue(*this, kEnhanceHighlightSlider);
    // Set only when there is a live layer; until then the first computation still counts as
    // outstanding.
    m_runStarted = 1;
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CEnhanceDynamicDlg::OnOK()
{
    // OK within the first second: the step must hold what the layer shows,
    // so the first computation runs now.
    if (!m_runStarted) StartFirstCompute();
    if (!CFilterDialog::OnOK()) return 0;
    AddHistory(kStepEnhanceDynamic, u"hisEnhanceDynamic", sizeof(EnhanceDynamicParams), &m_params);
    return 1;
}
