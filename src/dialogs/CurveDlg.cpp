/*
 * Keeps five tone tables in step with one curve box and applies them to the picture. A box edit is
 * copied into the shown channel's part of m_tables and a computation is requested; StartCompute
 * passes the channel's group through the packing into m_runTables and runs from m_before into
 * m_live, and OnOK records those same run tables. The points of channels not on show wait in
 * m_stored, and SelectChannel swaps them with the box's. OnInitDialog must allocate the tables
 * before ResetCurves fills them.
 */
#include "dialogs/CurveDlg.h"

#include <algorithm>
#include <new>

#include "algorithms/ToneTables.h"
#include "core/ColorConvert.h"
#include "core/HistoryEntry.h"
#include "dialogs/AutoCurve.h"
#include "dialogs/DialogControls.h"
#include "platform/WindowEvents.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kIconQuestion = 2;
constexpr int32_t kAnswerYes = 6;

struct ChannelInfo {
    const char16_t* key;
    uint32_t histogramColour;
};
constexpr ChannelInfo kChannels[kCurveChannels] = {
    {u"channelRGB", 0xFF404040}, {u"channelR", 0xFF500000}, {u"channelG", 0xFF005000},
    {u"channelB", 0xFF000050},   {u"channelY", 0xFF404040},
};

struct ToolItem {
    int32_t id;
    uint8_t type;
    int32_t icon;
    const char16_t* tip;
    int32_t left;
};
constexpr ToolItem kTools[] = {
    {kCurveTool8Bit, kPanelToggleButton, 0, u"8bitTip", 0},
    {kCurveTool16Bit, kPanelToggleButton, 1, u"16bitTip", 30},
    {kCurveToolStraight, kPanelToggleButton, 2, nullptr, 70},
    {kCurveToolSmooth, kPanelToggleButton, 3, nullptr, 100},
    {kCurveToolAuto, kPanelPushButton, 5, u"Autocurve", 140},
    {kCurveToolAdaptive, kPanelPushButton, 6, u"Adaptivecurve", 170},
    {kCurveToolEyedropper, kPanelToggleButton, 4, nullptr, 210},
};

// The first table a channel's computation applies and how many follow.
int32_t FirstTable(int32_t channel) { return channel == 4 ? 4 : (channel == 0 ? 0 : 1); }
// Red, green and blue are computed together: for channel 2, FirstTable gives 1 and the count is 3,
// so tables 1 to 3 are applied. Channels 0 and 4 use their own single table.
int32_t TableCount(int32_t channel) { return channel >= 1 && channel <= 3 ? 3 : 1; }

}  // namespace

CCurveDlg::CCurveDlg() : m_ask([](std::u16string_view text) {
                             return ShowMessageBox(text, kIconQuestion, kMessageBoxYesNo);
                         })
{
    // A fixed first point marks a set as empty, since SwitchBoxPoints stops reading there.
    for (auto& set : m_stored) {
        for (CurvePoint& p : set) p = CurvePoint{0, 0, kCurvePointFixed, 1.0, {}};
    }
    m_params.size = sizeof(CurveParams);
}

int32_t CCurveDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    CDialogControl* boxFrame = GetControl(kCurveBoxFrame);
    if (boxFrame == nullptr || GetControl(kCurveToolFrame) == nullptr) return 0;
    // A square of the frame's width standing on its bottom edge.
    const int32_t side = boxFrame->Width();
    boxFrame->Show(0);
    if (!m_box.Create(m_window, this, kCurveBoxId, boxFrame->m_left, boxFrame->m_bottom - side, boxFrame->m_right,
                      boxFrame->m_bottom, 2))
        return 0;
    AddChild(&m_box);
    // kTools uses icon indexes up to 6, so seven frames are needed, more than LoadCurveToolIcons
    // itself asks for.
    if (!LoadCurveToolIcons(m_toolIcons) || m_toolIcons.Count() < 7) return 0;
    if (!CreateToolPanel(kCurveToolFrame, kCurveToolPanelId)) return 0;
    for (const ToolItem& t : kTools) {
        if (!m_toolPanel.AddItem(t.id, t.type, nullptr, t.tip ? GetLocalString(t.tip) : nullptr,
                                 &m_toolIcons[t.icon], t.left, 0, t.left + 30, 30))
            return 0;
    }
    SetDropDownButton(*this, kCurveChannelButton, nullptr);
    m_box.SetModes(1, 1);
    try {
        // Five tables of 65536 entries make 327680 values in each vector. They have to exist
        // before ResetCurves, which writes through Table() and hands the box a pointer to them.
        m_tables.assign(static_cast<size_t>(kCurveChannels) * kCurveTableSize, 0);
        m_runTables.assign(m_tables.size(), 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ResetCurves();
    return 1;
}

void CCurveDlg::ResetCurves()
{
    m_box.m_smooth = 1;
    m_box.m_histogramSource = &m_before;
    BuildChannelHistograms(&m_box);
    for (auto& set : m_stored) {
        for (CurvePoint& p : set) p = CurvePoint{0, 0, kCurvePointFixed, 1.0, {}};
        set[0] = CurvePoint{0, 0, kCurvePointEnd, 1.0, {}};
        set[1] = CurvePoint{65535, 65535, kCurvePointEnd, 1.0, {}};
    }
    for (int32_t c = 0; c < kCurveChannels; ++c) {
        uint16_t* t = Table(c);
        for (int32_t i = 0; i < kCurveTableSize; ++i) t[i] = static_cast<uint16_t>(i);
    }
    // The box holds a raw pointer into m_tables, so the vector must not be resized while the box
    // uses it.
    m_box.m_referenceTables = m_tables.data();
    // Store is 0 here: with 1 the box's old points would be saved over the straight line just put
    // in the shown channel's set.
    SelectChannel(0, 0);
    UpdateControls();
}

void CCurveDlg::SelectChannel(int32_t channel, int32_t store)
{
    if (channel < 0 || channel >= kCurveChannels) return;
    const int32_t current = m_box.m_channel;
    CurvePoint* keep = store && current >= 0 && current < kCurveChannels ? m_stored[current] : nullptr;
    SwitchBoxPoints(m_box, channel, keep, m_stored[channel], kCurveStoredPoints, kChannels[channel].histogramColour);
}

void CCurveDlg::UpdateControls()
{
    m_toolPanel.SetItemCheck(kCurveTool8Bit, m_box.m_valueMode == 1);
    m_toolPanel.SetItemCheck(kCurveTool16Bit, m_box.m_valueMode == 2);
    m_toolPanel.SetItemCheck(kCurveToolStraight, !m_box.m_smooth);
    m_toolPanel.SetItemCheck(kCurveToolSmooth, m_box.m_smooth != 0);
    m_toolPanel.SetItemCheck(kCurveToolEyedropper, m_eyedropper);
    const int32_t channel = std::clamp(m_box.m_channel, 0, kCurveChannels - 1);
    SetDropDownButton(*this, kCurveChannelButton, GetLocalString(kChannels[channel].key));
    UpdateEyedropperIcon();
    m_toolPanel.MarkDirty();
}

void CCurveDlg::ShowChannelMenu()
{
    m_chooserMenu.Close(false);
    m_chooserMenu.m_items.clear();
    for (int32_t c = 0; c < kCurveChannels; ++c) {
        // The item number carries the channel: 202 stands for channel 2, and OnMessage takes
        // kCurveMenuFirst off again.
        m_chooserMenu.AddItem(u"", kCurveMenuFirst + c, GetLocalString(kChannels[c].key), nullptr);
    }
    ShowChooserMenu(kCurveChannelButton);
}

void CCurveDlg::OnToolClick(int32_t id)
{
    switch (id) {
    case kCurveTool8Bit:
    case kCurveTool16Bit:
        // Asked also when the mode is on already: the curves start over.
        if (m_ask && m_ask(GetLocalString(u"bitmodeChangeWarning")) == kAnswerYes) {
            ResetCurves();
            const int32_t mode = id == kCurveTool8Bit ? 1 : 2;
            m_box.SetModes(mode, mode);
            RequestCompute();
        }
        break;
    case kCurveToolStraight:
    case kCurveToolSmooth:
        m_box.m_smooth = id == kCurveToolSmooth ? 1 : 0;
        CCurveBox::BuildCurveTable(&m_box, 1);
        // The new table has to be copied over, because StartCompute reads m_tables and not the
        // box.
        std::copy(m_box.m_table.begin(), m_box.m_table.end(), Table(m_box.m_channel));
        RequestCompute();
        break;
    case kCurveToolEyedropper:
        SetEyedropper(!m_eyedropper);
        break;
    case kCurveToolAuto:
    case kCurveToolAdaptive:
        AutoCurve(id == kCurveToolAuto ? 1 : 0);
        break;
    default:
        break;
    }
    // Runs after a No as well, so that the toggle buttons go back to the mode the box really has.
    UpdateControls();
}

void CCurveDlg::AutoCurve(int32_t automatic)
{
    // The shown channel goes last, so the box ends on the channel it started with: with green
    // shown the order is 1, 3, 2. Master and luminance are handled alone.
    const int32_t current = std::clamp(m_box.m_channel, 0, kCurveChannels - 1);
    std::vector<int32_t> order;
    if (current >= 1 && current <= 3) {
        for (int32_t c = 1; c <= 3; ++c) {
            if (c != current) order.push_back(c);
        }
    }
    order.push_back(current);
    std::vector<uint64_t> bins;
    for (const int32_t c : order) {
        if (m_box.m_channel != c) SelectChannel(c, 1);
        const uint64_t count = CountCurveHistogram(m_before, c, bins);
        // The adaptive curve leaves these bounds as they are, so its end points span the full
        // range while the shape comes from the table alone.
        int32_t lo = 0, hi = 65535;
        if (automatic) {
            AutoCurveBounds(bins, count, lo, hi);
            BuildAutoCurveTable(lo, hi, m_box.m_valueMode == 1, Table(c));
        } else {
            BuildAdaptiveCurveTable(bins, count, Table(c));
        }
        CurvePoint* set = m_stored[c];
        for (int32_t i = 0; i < kCurveStoredPoints; ++i) set[i] = CurvePoint{0, 0, kCurvePointFixed, 0.0, {}};
        set[0] = CurvePoint{lo, 0, kCurvePointEnd, 0.0, {}};
        set[1] = CurvePoint{hi, 65535, kCurvePointEnd, 0.0, {}};
        {
            // The box shows the table as computed, not one rebuilt from the points.
            platform::CSingleLock guard(m_box.m_lock);
            std::copy_n(Table(c), kCurveTableSize, m_box.m_table.begin());
            m_box.m_points.assign(set, set + 2);
        }
        m_box.MarkDirty();
    }
    UpdateData(1);
    RequestCompute();
}

int32_t CCurveDlg::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmButtonClicked:
        if (message.p1 == kCurveChannelButton) {
            ShowChannelMenu();
        } else if (message.p1 == kCurveResetButton) {
            ResetCurves();
            RequestCompute();
        }
        break;
    case kSmMenuCommand:
        if (message.p1 >= kCurveMenuFirst && message.p1 < kCurveMenuFirst + kCurveChannels) {
            SelectChannel(static_cast<int32_t>(message.p1) - kCurveMenuFirst, 1);
            UpdateControls();
            return 1;
        }
        break;
    case kSmPanelClicked:
        if (message.sender == &m_toolPanel) OnToolClick(static_cast<int32_t>(message.p1));
        break;
    case kSmPicViewChanged:
        OnEyedropperClick(message);
        break;
    case kSmCurveEdited:
        if (message.sender == &m_box) {
            std::copy(m_box.m_table.begin(), m_box.m_table.end(), Table(m_box.m_channel));
            RequestCompute();
        }
        break;
    default:
        break;
    }
    return CFilterDialog::OnMessage(message);
}

void CCurveDlg::StartCompute()
{
    if (m_live == nullptr || m_tables.empty()) return;
    const int32_t channel = std::clamp(m_box.m_channel, 0, kCurveChannels - 1);
    const int32_t first = FirstTable(channel), count = TableCount(channel);
    for (int32_t i = first; i < first + count; ++i) {
        // The run reads this packed and expanded copy, so later edits in m_tables do not reach it,
        // and OnOK can record exactly what was applied.
        RoundTripCurveTable(Table(i), m_runTables.data() + static_cast<size_t>(i) * kCurveTableSize);
    }
    m_params.size = sizeof(CurveParams);
    m_params.channel = channel;
    // For the colour group this is 3 * 65536 = 196608 entries, starting at entry 65536 of
    // m_runTables.
    m_params.entries = static_cast<uint32_t>(count * kCurveTableSize);
    m_params.tables = m_runTables.data() + static_cast<size_t>(first) * kCurveTableSize;
    m_computedChannel = channel;
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CCurveDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    m_chooserMenu.Close(false);
    // Nothing was computed: the picture is unchanged and no step is kept.
    if (m_computedChannel < 0 || !m_autoDocument || m_historyTarget == nullptr) return 1;
    std::vector<uint8_t> block;
    // m_computedChannel is used because the box may show another channel by now than the one last
    // computed.
    const uint16_t* tables = m_runTables.data() + static_cast<size_t>(FirstTable(m_computedChannel)) * kCurveTableSize;
    if (!PackCurveStep(m_computedChannel, tables, block)) return 1;
    AddHistory(kStepCurve, u"hisCurve", static_cast<uint16_t>(block.size()), block.data());
    return 1;
}

int32_t CCurveDlg::Draw(uint32_t tick)
{
    // The flag is read before the base class draws, as drawing may clear it; the marker is added
    // only on a full redraw.
    const bool full = m_dirty.load() && m_surface.HasPixels();
    int32_t changed = CFilterDialog::Draw(tick);
    if (!full || SampleLuma(m_sample) == 0) return changed;
    // The sampled colour's place on the box's input axis, joined to the
    // eyedropper button.
    int32_t v = SampleLuma(m_sample);
    if (m_box.m_channel == 1) v = m_sample.r;
    if (m_box.m_channel == 2) v = m_sample.g;
    if (m_box.m_channel == 3) v = m_sample.b;
    const int32_t W = m_box.Width();
    // The axis starts 12 pixels in and ends 8 before the right edge. With W = 276 in 16-bit mode,
    // v = 65535 gives 12 + 256 = 268 and v = 32768 gives 12 + 128 = 140. In 8-bit mode the linear
    // value is first turned into an sRGB one from 0 to 255.
    const int32_t x = m_box.m_valueMode == 2 ? m_box.m_left + 12 + v * (W - 20) / 65535
                                             : m_box.m_left + 12 + SrgbEncodeTable[static_cast<size_t>(v)] * (W - 20) / 255;
    const int32_t bottom = m_box.m_bottom;
    const int32_t panelTop = m_toolPanel.m_top;
    // 225 is the eyedropper item's left edge of 210 plus half its 30 pixels, which meets the
    // button when the strip and the box share a left edge. With bottom 600 and panelTop 640 the
    // cross line lies at (640 + 600 + 12) / 2 = 626.
    DrawEyedropperMarker(x, bottom + 1, (panelTop + bottom + 12) / 2, m_box.m_left + 225);
    Invalidate(m_box.m_left, bottom, m_box.m_right, panelTop);
    return 1;
}
