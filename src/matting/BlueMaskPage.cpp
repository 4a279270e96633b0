/*
 * Drives the chroma key from a picked backdrop colour. A pick message leads to PickKeyColor, which
 * replaces the sample and asks for a rerun; StartMatting gathers the sample and the panel's
 * settings into m_params and starts the algorithm; OnAlgorithmDone finishes the result. The panel
 * reads m_samples and the algorithm's table back to draw its key strip.
 */
#include "matting/BlueMaskPage.h"

#include <algorithm>
#include <cstdio>

#include "app/CurveBox.h"
#include "core/StringEllipsis.h"
#include "ui/MessageBox.h"
#include "ui/UIResources.h"

CBlueMaskPage::CBlueMaskPage(std::u16string_view caption) : CMaskPage(caption, kPageKindMatting)
{
    InitChromakeyParams(m_params);
    // The panel's OnCreate fails without an owner and takes its initial ticks from m_params, so
    // both are prepared here.
    m_paramPage.m_owner = this;
}

CBlueMaskPage::~CBlueMaskPage() = default;

int32_t CBlueMaskPage::CreateParamPage()
{
    char16_t caption[kTabCaptionUnits]{};
    const char16_t* text = GetLocalString(u"masksettings");
    CopyStringEllipsis(caption, kTabCaptionUnits, text != nullptr ? text : u"masksettings");
    m_paramPage.SetCaption(caption);
    return m_column.AddFrame(&m_paramPage, kFramesKeepOpenPriority, kBlueParamHeight) >= 0 ? 1 : 0;
}

int32_t CBlueMaskPage::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmColourPicked) {
        const MaskPoint p = UnpackPickPoint(message.p2);
        PickKeyColor(p.x, p.y);
    }
    return CMaskPage::OnMessage(message);
}

int32_t CBlueMaskPage::PickKeyColor(int32_t x, int32_t y)
{
    const Pixel16 colour = SampleAverageColor(&m_work.m_source, kKeySampleRadius, x, y);
    // An alpha of 0 means no usable colour: the earlier sample stays and nothing runs.
    if (colour.a == 0) return 0;
    m_samples.clear();
    m_samples.push_back(KeyColorSample{x, y, colour});
    if (SelectTool(nullptr)) ReleaseToolButtons();
    m_paramPage.MarkDirty();
    Rerun();
    return 1;
}

int32_t CBlueMaskPage::StartMatting()
{
    if (m_samples.empty()) return 0;
    m_params.keyCount = 0;
    for (const KeyColorSample& s : m_samples) {
        if (m_params.keyCount >= kChromakeyMaxKeys) break;
        m_params.keyColors[m_params.keyCount++] = s.colour;
    }
    m_params.edgeRefine = m_paramPage.m_edgeRefine.m_checked.load() != 0 ? 1 : 0;
    m_params.feather = m_paramPage.m_feather.m_checked.load() != 0 ? 1 : 0;
    m_params.removeReflection = m_paramPage.m_reflection.m_checked.load() != 0 ? 1 : 0;
    // Clamped before narrowing, because -1 would turn into 65535 as an unsigned 16-bit value.
    m_params.sensitivity = static_cast<uint16_t>(std::clamp(m_paramPage.Sensitivity(), 0, 100));
    return StartRun(&m_algorithm, &m_params, 0);
}

int32_t CBlueMaskPage::OnAlgorithmDone(int32_t callerId, int32_t result)
{
    // A cancelled run reports kChromakeyCancelled: the result then holds
    // intermediate data, which neither the curve nor the history may take.
    if (result == 1) {
        // The curve comes before the history reset, so the history starts from the adjusted mask.
        m_paramPage.ApplyMaskLevelCurve(m_work.m_result);
        m_paramPage.UpdateKeyStrip();
        AddMaskHistory(m_history, kMaskReset, nullptr);
        UpdateButtons();
    }
    const bool nearGrey = result == 1 && m_algorithm.NearGreyFlag() != 0;
    CMaskPage::OnAlgorithmDone(callerId, result);
    if (nearGrey && m_warnOnce) {
        // Cleared before the box opens, so another run finishing meanwhile cannot raise a second
        // warning.
        m_warnOnce = 0;
        Message(u"badchromakeycolor", 0, kMessageBoxOk);
    }
    return 1;
}
