// CCurveDlg: the tone curve (layout 162). A curve box in which the user
// shapes one curve per channel -- master, red, green, blue, luminance -- a
// tool bar with the 8-bit/16-bit and straight/smooth switches, the auto and
// adaptive curves and an eyedropper, a channel menu and a reset button. The
// dialog keeps a 65536-entry table per channel; a computation applies the
// tables of the shown channel's group (master; red, green and blue; or
// luminance). OK records "hisCurve" (StepType 22) with the applied tables
// packed to 132 samples each.
//
// Every computation runs with its tables passed once through that packing,
// so the picture the dialog leaves and the recorded step replayed by a
// scheme are the same, pixel for pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "algorithms/Curve.h"
#include "app/CurveBox.h"
#include "dialogs/CurveDialogBase.h"

constexpr int32_t kCurveLayout = 162;
constexpr int32_t kCurveChannelButton = 1119;
constexpr int32_t kCurveBoxFrame = 1120;
constexpr int32_t kCurveToolFrame = 1121;
constexpr int32_t kCurveResetButton = 1122;
constexpr int32_t kCurveBoxId = 9990;
constexpr int32_t kCurveToolPanelId = 9991;
constexpr int32_t kCurveMenuFirst = 200;  // + channel
// Tool bar items.
constexpr int32_t kCurveTool8Bit = 3001;
constexpr int32_t kCurveTool16Bit = 3002;
constexpr int32_t kCurveToolStraight = 3003;
constexpr int32_t kCurveToolSmooth = 3004;
constexpr int32_t kCurveToolAuto = 3006;
constexpr int32_t kCurveToolAdaptive = 3007;
constexpr int32_t kCurveChannels = 5;
constexpr int32_t kCurveStoredPoints = 10;

class CCurveDlg : public CCurveDialogBase {
public:
    CCurveDlg();

    int32_t Draw(uint32_t tick) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnInitDialog() override;
    int32_t OnOK() override;
    void StartCompute() override;

    // Every curve back to identity in smooth mode, master channel shown, the
    // histogram recounted from the before image.
    void ResetCurves() override;
    // Shows a channel in the box; with store the shown channel's points are
    // kept first. The tables are not touched.
    void SelectChannel(int32_t channel, int32_t store);
    void UpdateControls() override;
    void ShowChannelMenu();
    // 1 auto curve, 0 adaptive curve, on the shown channel (for red, green
    // and blue on all three), then a computation.
    void AutoCurve(int32_t automatic);
    void OnToolClick(int32_t id);
    uint16_t* Table(int32_t channel) { return m_tables.data() + static_cast<size_t>(channel) * kCurveTableSize; }

    // The bit-mode question (a Yes/No box); answers 6 for Yes. Tests put
    // their own.
    std::function<int32_t(std::u16string_view)> m_ask;

    CCurveBox m_box;
    CurvePoint m_stored[kCurveChannels][kCurveStoredPoints]{};
    std::vector<uint16_t> m_tables;     // five tables in channel order
    std::vector<uint16_t> m_runTables;  // the tables of the last computation, as replayed
    CCurve m_algorithm;
    CurveParams m_params{};
    int32_t m_computedChannel = -1;  // channel of the last computation; -1 none yet
};
