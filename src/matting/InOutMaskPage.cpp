/*
 * Connects the marks drawn on the page to the matting run and the run's result back to the page.
 * RunFromMarks records the run mode, and StartMatting lends the two marker planes to the algorithm
 * and starts it. OnAlgorithmDone then shapes the result with the level curve, restarts the history
 * and settles the state of the create button.
 */
#include "matting/InOutMaskPage.h"

#include "core/StringEllipsis.h"
#include "matting/MaskLevelCurve.h"
#include "ui/UIResources.h"

CInOutMaskPage::CInOutMaskPage(std::u16string_view caption)
    : CMaskPage(caption, kPageKindMatting | kPageKindInOutMatting)
{
    m_params.size = sizeof(InOutMattingParams);
    m_params.mode = 0;
    m_params.inside = nullptr;
    m_params.outside = nullptr;
    m_paramPage.m_owner = this;
}

CInOutMaskPage::~CInOutMaskPage() = default;

int32_t CInOutMaskPage::CreateParamPage()
{
    // Existing planes are kept, so marks already drawn are not wiped. If they cannot be made, the
    // frame is not added.
    if (m_work.m_markers.empty() && !m_work.CreateMarkerPlanes()) return 0;
    char16_t caption[kTabCaptionUnits]{};
    const char16_t* text = GetLocalString(u"masksettings");
    CopyStringEllipsis(caption, kTabCaptionUnits, text != nullptr ? text : u"masksettings");
    m_paramPage.SetCaption(caption);
    SyncShowFlags();
    return m_column.AddFrame(&m_paramPage, kFramesKeepOpenPriority, kInOutParamHeight) >= 0 ? 1 : 0;
}

void CInOutMaskPage::SyncShowFlags()
{
    m_view.m_showInside = m_paramPage.m_showInside != 0;
    m_view.m_showOutside = m_paramPage.m_showOutside != 0;
    m_work.m_dirty = 1;
}

void CInOutMaskPage::RunFromMarks()
{
    m_runMode = kInOutRunFromMarks;
    // The tool buttons are released only when the view really let go of its tool.
    if (SelectTool(nullptr)) ReleaseToolButtons();
    Rerun();
    // Nothing was handed over (marks missing, thread down): the button
    // must not stay disabled.
    if (!IsRunning()) m_paramPage.UpdateItems();
}

int32_t CInOutMaskPage::StartMatting()
{
    // Both planes are needed, since index 0 becomes inside and index 1 outside. The block only
    // borrows their pointers, so the planes must stay alive and keep their size while the run
    // reads them.
    if (m_work.m_markers.size() < 2) return 0;
    m_params.mode = static_cast<uint8_t>(m_runMode);
    m_params.inside = m_work.m_markers[0].get();
    m_params.outside = m_work.m_markers[1].get();
    return StartRun(&m_algorithm, &m_params, 0);
}

int32_t CInOutMaskPage::OnAlgorithmDone(int32_t callerId, int32_t result)
{
    // Only a successful run touches the result, the thumbnail state and the history; after a
    // failure the earlier history stays.
    if (result == 1) {
        ApplyMaskLevelCurve(m_paramPage.m_curve, m_paramPage.m_thumbnail, m_work.m_result);
        m_paramPage.MarkDirty();
        AddMaskHistory(m_history, kMaskReset, nullptr);
        UpdateButtons();
    }
    CSButton& create = m_paramPage.m_create;
    create.SetText(GetLocalString(u"maskinoutapply") != nullptr ? GetLocalString(u"maskinoutapply")
                                                                 : u"maskinoutapply");
    m_paramPage.SetCreateEnabled(true);
    // The button is enabled before this call because the call may start the next run, and the
    // check below must have the last word.
    CMaskPage::OnAlgorithmDone(callerId, result);
    // A run asked for during this one has just started: the button waits
    // for its end.
    if (IsRunning()) m_paramPage.SetCreateEnabled(false);
    return 1;
}
