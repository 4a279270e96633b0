#include "dialogs/WBDlg.h"

int32_t CWBDlg::OnInitDialog() { return InitClickDialog(u"WBTip", u"WhiteBalance"); }

void CWBDlg::OnPointPicked(int32_t x, int32_t y)
{
    m_sampled = AverageColorInCircle(RadiusForZoom(1), x, y);
    // The last word of the block says "the given colour" for any opaque sample.
    if (m_sampled.a != 0) m_sampled.a = 65535;
    RequestCompute();
}

void CWBDlg::StartCompute() { RunSampled(m_algorithm); }

int32_t CWBDlg::OnOK()
{
    if (!CClickDlg::OnOK()) return 0;
    AddClickHistory(u"WhiteBalance");
    return 1;
}
