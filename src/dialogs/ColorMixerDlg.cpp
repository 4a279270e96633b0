/*
 * Edits a block of four weight rows through one set of four sliders. m_channel says which row the
 * sliders stand for: ShowChannel loads them from it, and OnMessage writes them back when one
 * moves. The output menu changes the channel and the mode together, channel Y going with mode 1
 * and the colour channels with mode 0. Runs and history steps both use m_params directly.
 */
#include "dialogs/ColorMixerDlg.h"

#include "core/HistoryEntry.h"
#include "dialogs/DialogControls.h"
#include "ui/UIResources.h"

namespace {

// Indexed by channel number, in the same order as the menu ids from kMixerMenuFirstChannel on.
constexpr const char16_t* kChannelKeys[] = {u"dlgRed", u"dlgGreen", u"dlgBlue", u"dlgY"};
constexpr int32_t kMenuRowHeight = 20;
constexpr int32_t kSeparatorHeight = 10;

}  // namespace

ColorMixerParams DefaultColorMixerParams()
{
    ColorMixerParams p{};
    p.size = sizeof(ColorMixerParams);
    p.mode = 0;
    // Each row holds the red, green and blue weights and then the constant. With 100 for its own
    // channel and 0 elsewhere, an output equals its source; the luminance weights also add up to
    // 100.
    p.redOut = {100, 0, 0, 0};
    p.greenOut = {0, 100, 0, 0};
    p.blueOut = {0, 0, 100, 0};
    p.lumaOut = {30, 60, 10, 0};
    return p;
}

CColorMixerDlg::CColorMixerDlg() : m_params(DefaultColorMixerParams()) {}

CColorMixerDlg::~CColorMixerDlg()
{
    m_outputMenu.Close(false);
    m_outputMenu.Release(0);
}

// Returns a reference into m_params, so writing to the row changes the block the next run uses. A
// number outside 1 to 3 gives the red row.
ColorMixerRow& CColorMixerDlg::Row(int32_t channel)
{
    switch (channel) {
    case 1: return m_params.greenOut;
    case 2: return m_params.blueOut;
    case 3: return m_params.lumaOut;
    default: return m_params.redOut;
    }
}

int32_t CColorMixerDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    m_params = DefaultColorMixerParams();
    if (!SetDropDownButton(*this, kMixerOutputButton, nullptr)) return 0;
    // The loop relies on the four slider ids being consecutive, 1103 to 1106.
    for (int32_t id = kMixerRedSlider; id <= kMixerConstantSlider; ++id) {
        if (!SetupSlider(*this, id, -200, 200, 0)) return 0;
    }
    ShowChannel();
    return 1;
}

void CColorMixerDlg::ShowChannel()
{
    SetDropDownButton(*this, kMixerOutputButton, GetLocalString(kChannelKeys[m_channel]));
    const ColorMixerRow row = Row(m_channel);
    // The values are taken out before any slider is set, because OnMessage answers a slider change
    // by writing all four sliders into this same row.
    const int32_t values[4] = {row.red, row.green, row.blue, row.constant};
    for (int32_t i = 0; i < 4; ++i) SetSliderValue(*this, kMixerRedSlider + i, values[i], true);
}

int32_t CColorMixerDlg::OnOutputChoice(int32_t id)
{
    if (id == kMixerMenuRgb) {
        // Choosing the mode already in use changes nothing, so the current colour channel is kept.
        // A real switch from Y goes to red.
        if (m_params.mode == 1) {
            m_params.mode = 0;
            m_channel = 0;
            ShowChannel();
            RequestCompute();
        }
        return 1;
    }
    if (id == kMixerMenuLuma) {
        if (m_params.mode == 0) {
            m_params.mode = 1;
            m_channel = kMixerChannelY;
            ShowChannel();
            RequestCompute();
        }
        return 1;
    }
    // Accepts ids 202 to 205, which become channels 0 to 3; 205, for example, is Y. For other ids
    // the 0 lets OnMessage pass the command on to the base.
    if (id < kMixerMenuFirstChannel || id > kMixerMenuFirstChannel + kMixerChannelY) return 0;
    const int32_t channel = id - kMixerMenuFirstChannel;
    if (channel == m_channel) return 1;
    m_channel = channel;
    // Going from red to green keeps mode 0 and only reloads the sliders; going from red to Y also
    // switches the mode and requests a run.
    const int32_t mode = channel == kMixerChannelY ? 1 : 0;
    if (mode != m_params.mode) {
        m_params.mode = mode;
        RequestCompute();
    }
    ShowChannel();
    return 1;
}

int32_t CColorMixerDlg::OnMessage(const SpriteMessage& message)
{
    if (message.code == kSmButtonClicked && message.p1 == kMixerOutputButton) {
        m_outputMenu.Close(false);
        // The menu is rebuilt at each click, so the check marks show the present mode and channel
        // and no items pile up.
        m_outputMenu.m_items.clear();
        m_outputMenu.AddItem(u"", kMixerMenuRgb, GetLocalString(u"dlgCMRGB"), nullptr);
        m_outputMenu.CheckItem(kMixerMenuRgb, m_params.mode == 0);
        m_outputMenu.AddItem(u"", kMixerMenuLuma, GetLocalString(u"dlgCMYUV"), nullptr);
        m_outputMenu.CheckItem(kMixerMenuLuma, m_params.mode == 1);
        m_outputMenu.AddItem(u"", 0, nullptr, nullptr);
        m_outputMenu.m_items.back()->rowHeight = kSeparatorHeight;
        for (int32_t i = 0; i <= kMixerChannelY; ++i) {
            m_outputMenu.AddItem(u"", kMixerMenuFirstChannel + i, GetLocalString(kChannelKeys[i]), nullptr);
            m_outputMenu.CheckItem(kMixerMenuFirstChannel + i, i == m_channel);
            m_outputMenu.m_items.back()->rowHeight = kMenuRowHeight;
        }
        ShowMenuUnder(m_outputMenu, *this, kMixerOutputButton);
    } else if (message.code == kSmMenuCommand && OnOutputChoice(static_cast<int32_t>(message.p1))) {
        // Only a recognised choice ends here; other menu commands still reach the base.
        return 1;
    } else if (message.code == kSmSliderMoved) {
        ColorMixerRow& row = Row(m_channel);
        row.red = SliderValue(*this, kMixerRedSlider);
        row.green = SliderValue(*this, kMixerRedSlider + 1);
        row.blue = SliderValue(*this, kMixerRedSlider + 2);
        row.constant = SliderValue(*this, kMixerConstantSlider);
        RequestCompute();
    }
    return CFilterDialog::OnMessage(message);
}

void CColorMixerDlg::StartCompute()
{
    if (m_live == nullptr) return;
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CColorMixerDlg::OnOK()
{
    if (!CFilterDialog::OnOK()) return 0;
    // Reached only when the base accepted the OK; otherwise the menu stays as it is and no step is
    // recorded.
    m_outputMenu.Close(false);
    AddHistory(kStepColorMix, u"hisColorMix", sizeof(ColorMixerParams), &m_params);
    return 1;
}

void CColorMixerDlg::OnCancel()
{
    m_outputMenu.Close(false);
    CFilterDialog::OnCancel();
}

void CColorMixerDlg::Apply()
{
    CFilterDialog::Apply();
    // The applied result is the new start: the identity again, same channel.
    const int32_t channel = m_channel;
    m_params = DefaultColorMixerParams();
    m_channel = channel;
    // The defaults are in mode 0. With Y still selected, the mode has to be set back to 1, or the
    // sliders would show a row that does not belong to the mode.
    if (m_channel == kMixerChannelY) m_params.mode = 1;
    ShowChannel();
}
