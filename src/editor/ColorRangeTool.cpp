/*
 * Runs the dialog modally and returns 0 whatever it answers.
 */
#include "editor/ColorRangeTool.h"

#include "editor/SelColorDlg.h"

int32_t CColorRangeTool::Activate()
{
    if (m_view == nullptr) return 0;
    CSelColorDlg dialog(m_view);
    if (dialog.CreateFromTemplate(kSelColorLayout)) dialog.DoModal();
    return 0;
}
