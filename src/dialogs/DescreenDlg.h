// CDescreenDlg: removes the dot pattern of a scanned print (layout 177). The
// pattern size is chosen on a panel of three pictures of "descreen.png"
// (small, medium, big); fast processing works on the brightness only. OK
// records "hisDescreen" with StepType 32.
#pragma once

#include <cstdint>

#include "algorithms/Descreen.h"
#include "app/FilterDialog.h"
#include "core/ImageList.h"
#include "ui/PanelSprite.h"

constexpr int32_t kDescreenLayout = 177;
constexpr int32_t kDescreenSizeFrame = 1121;
constexpr int32_t kDescreenFastCheck = 1169;
constexpr int32_t kDescreenPanelId = 9990;
constexpr int32_t kDescreenFirstSize = 9000;  // + pattern size

class CDescreenDlg : public CFilterDialog {
public:
    CDescreenDlg();
    ~CDescreenDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    void StartCompute() override;
    int32_t OnOK() override;

    // Checks the item of the size and recomputes; other sizes are ignored.
    void SetPatternSize(int32_t size);

    CPanelSprite m_sizePanel;
    ImageList m_frames;
    uint32_t m_fast = 1;
    int32_t m_patternSize = 1;
    DescreenParams m_params{};
    CDescreen m_algorithm;

private:
    void CheckSizeItems();
};
