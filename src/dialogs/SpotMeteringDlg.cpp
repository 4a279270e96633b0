/*
 * Samples the clicked spot and starts an exposure run from its average colour, with the shared
 * click handling left to CClickDlg.
 */
#include "dialogs/SpotMeteringDlg.h"

namespace {

constexpr int32_t kSpotScreenRadius = 16;

}  // namespace

int32_t CSpotMeteringDlg::OnInitDialog() { return InitClickDialog(u"SpotMeteringTip", u"SpotMetering"); }

void CSpotMeteringDlg::OnPointPicked(int32_t x, int32_t y)
{
    // The radius is adapted to the zoom, so the disc keeps its size on screen rather than in the
    // picture.
    m_sampled = AverageColorInCircle(RadiusForZoom(kSpotScreenRadius), x, y);
    if (m_sampled.a != 0) RequestCompute();
}

void CSpotMeteringDlg::StartCompute()
{
    if (m_sampled.a != 0) RunSampled(m_algorithm);
}

int32_t CSpotMeteringDlg::OnOK()
{
    if (!CClickDlg::OnOK()) return 0;
    AddClickHistory(u"SpotMetering");
    return 1;
}
