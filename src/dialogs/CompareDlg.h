// CCompareDlg: the current layer next to three automatically made variants,
// each from a different algorithm with fixed settings, on copies of at most
// 1280 x 1280 pixels. The user clicks the view to keep (a check mark moves
// onto it); OK computes that variant on the whole layer and commits it.
// Zooming one view zooms the other three to the same place. What the
// variants are and how the result is committed belongs to a subclass
// (RunVariant, Commit); this class runs them in turn, one at a time.
#pragma once

#include <cstdint>

#include "app/AlgorithmDialog.h"
#include "ui/PictureView.h"
#include "ui/SOverlay.h"

constexpr int32_t kCompareLayout = 160;
constexpr int32_t kCompareViewFirst = 9990;  // the layer, then variants 1 to 3
constexpr int32_t kCompareCheckId = 9995;
constexpr int32_t kCompareFullRun = 5;       // the chosen variant at full size
constexpr int32_t kComparePreviewLimit = 1280;

// The preview size of a w x h layer: unscaled up to 1280 x 1280, else fitted
// into it keeping its shape.
void ComparePreviewSize(int32_t w, int32_t h, int32_t& outW, int32_t& outH);

class CCompareDlg : public CAlgorithmDialog {
public:
    CCompareDlg();
    ~CCompareDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnOK() override;
    void StartCompute() override;
    void OnComputeDone(int32_t callerId, int32_t ok) override;

    // kind 1 to 3: computes that variant's preview; kind 5: the chosen one
    // at full size (the layer unchanged: the dialog just closes).
    virtual void RunVariant(int32_t kind);
    // Records the committed result and closes the dialog.
    virtual void Commit();

    // Moves the check mark onto view index (0 the layer, 1 to 3).
    void Choose(int32_t index);

    CSPicView m_views[4];
    ImageBGRA16 m_small[4]{};
    CSOverlay m_check;
    ImageBGRA8 m_checkImage{};
    int32_t m_chosen = 0;
    ImageBGRA16 m_full{};
};
