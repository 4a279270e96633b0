/*
 * Turns a click in the before view into an image point for the derived dialog, which can sample a
 * mean colour there and run an algorithm with it. OnMessage unpacks the click and calls
 * OnPointPicked; RunSampled then runs from m_before into m_live and passes m_sampled by address,
 * so m_sampled has to be filled first. OnComputeDone changes the view layout once a run has
 * succeeded.
 */
#include "dialogs/ClickDlg.h"

#include <algorithm>

#include "app/CurveBox.h"
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "platform/WindowEvents.h"
#include "ui/UIResources.h"

namespace {

constexpr size_t kTipLimit = 1024;

}  // namespace

int32_t CClickDlg::InitClickDialog(const char16_t* tipKey, const char16_t* titleKey)
{
    m_tip = std::u16string(GetLocalString(tipKey)).substr(0, kTipLimit - 1);
    if (!CFilterDialog::OnInitDialog()) return 0;
    if (CDialogControl* tip = GetControl(kClickTipId)) {
        tip->SetText(m_tip);
        tip->MarkDirty();
    }
    SetViewMode(kViewBefore);
    m_beforeView.m_reportClicks = 1;
    m_beforeView.m_cursor = static_cast<int32_t>(platform::CursorKind::Cross);
    return SetTitle(GetLocalString(titleKey));
}

int32_t CClickDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmPicViewChanged && message.p1 == 1 && message.sender == &m_beforeView) {
        // One value carries both coordinates, x in the low 16 bits and y in the high ones:
        // 0x00C80064 is x 100, y 200. The unsigned cast keeps the shift from smearing a sign bit
        // into y.
        const auto packed = static_cast<uint32_t>(message.p2);
        OnPointPicked(static_cast<int32_t>(packed & 0xFFFF), static_cast<int32_t>(packed >> 16));
    }
    return CFilterDialog::OnMessage(message);
}

int32_t CClickDlg::RadiusForZoom(int32_t screenRadius) const
{
    // A zoom of zero or less counts as 1, so the division is always defined. A screen radius of 10
    // gives 2 at zoom 4 and 20 at zoom 0.5.
    const double zoom = m_beforeView.m_zoom > 0 ? m_beforeView.m_zoom : 1.0;
    return static_cast<int32_t>(screenRadius / zoom);
}

Pixel16 CClickDlg::AverageColorInCircle(int32_t r, int32_t x, int32_t y) const
{
    // RadiusForZoom can truncate to 0 at a high zoom, hence the lower bound.
    return SampleAverageColor(&m_before, std::max(1, r), x, y);
}

void CClickDlg::RunSampled(CAlgorithm& algorithm)
{
    if (m_live == nullptr) return;
    StartRun(&algorithm, &m_before, m_live, &m_sampled, 0);
}

void CClickDlg::OnComputeDone(int32_t callerId, int32_t ok)
{
    CFilterDialog::OnComputeDone(callerId, ok);
    // The first good result goes next to the picture it came from.
    if (ok == 1 && m_viewMode == kViewBefore) SetViewMode(kViewSideBySide);
}

void CClickDlg::AddClickHistory(const char16_t* nameKey)
{
    if (!m_autoDocument || m_historyTarget == nullptr) return;
    HistoryAddStep(*m_historyTarget, kHistoryLayer, -1, GetLocalString(nameKey), 0, 0, nullptr, 0);
}
