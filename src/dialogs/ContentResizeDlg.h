// CContentResizeDlg: shrinks the current layer by seam carving while keeping
// its important content. The dialog covers the workspace: at the left the
// tip, the protect mask (none, the selection or a named mask) and the ratio
// presets; at the right a preview of the carved layer in a frame that
// stands for the layer's full size, with a corner handle that sets the
// target (each drag changes one side only, whichever edge is nearer the
// pointer). Opening, and every protect change, runs the analysis (progress
// and Cancel stay available); the end of every analysis and every target
// change compute a preview at the target. OK writes a result of the current
// analysis at the current target into the layer (computing it first when
// the last one is stale) and records the whole-document step "CAR", which
// schemes do not replay.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "algorithms/ContentAwareScale.h"
#include "app/AlgorithmDialog.h"
#include "editor/RatioPresets.h"
#include "ui/SMenu.h"

constexpr int32_t kContentResizeLayout = 151;
constexpr int32_t kContentResizeAnalyseLabel = 1002;
constexpr int32_t kContentResizePresetButton = 1052;
constexpr int32_t kContentResizeSeparator = 1057;
constexpr int32_t kContentResizeProtectButton = 1066;
constexpr int32_t kContentResizeAnalysisRun = 100;
constexpr int32_t kContentResizePreviewRun = 0;
constexpr int32_t kContentResizeCustom = 200;
constexpr int32_t kContentResizeFirstPreset = 201;

// The presets that suit a w x h document, in list order: all for a square
// one, those with width >= height for a landscape one, height >= width for a
// portrait one.
std::vector<LockRatioPreset> PresetsForOrientation(const std::vector<LockRatioPreset>& presets, int32_t width,
                                                   int32_t height);

class CContentResizeDlg : public CAlgorithmDialog {
public:
    CContentResizeDlg();
    ~CContentResizeDlg() override;

    int32_t OnInitDialog() override;
    void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override;
    int32_t Draw(uint32_t tick) override;
    void OnMouseMove(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonDown(int32_t x, int32_t y, uint32_t flags) override;
    void OnLButtonUp(int32_t x, int32_t y, uint32_t flags) override;
    void OnCaptureLost() override;
    int32_t OnSetCursor(int32_t x, int32_t y) override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t OnOK() override;
    void StartCompute() override;
    void OnComputeDone(int32_t callerId, int32_t ok) override;

    void LoadShownPresets();
    void StartAnalysis();
    // The target from the handle (the layer's size before the first
    // preview), at least 1 x 1, and a preview computed for it.
    void UpdateTarget();
    void ApplyRatio(int32_t ratioWidth, int32_t ratioHeight);
    void ShowPresetMenu();
    void ShowProtectMenu();
    void ProtectChanged();
    // The frame for the layer's full size fitted into the preview area, and
    // the handle at the current target.
    void LayoutFrame();
    bool InHandleBox(int32_t x, int32_t y) const;
    // The frame's part that the result fills (top-left aligned).
    SpriteRect DrawnRect() const;

    RatioPresetList m_presetList;
    std::vector<LockRatioPreset> m_shownPresets;
    CSMenu m_menu;
    Gray8* m_protect = nullptr;  // null, the document's selection or m_ownPlane
    Gray8 m_ownPlane{};
    int32_t m_chosenMask = -1;
    int32_t m_ratio[2] = {0, 0};
    ImageBGRA16 m_carved{};
    ImageBGRA8 m_preview{};   // sprite lock
    ImageBGRA8 m_scaled{};    // render thread
    int32_t m_previewVersion = 0;  // sprite lock
    int32_t m_scaledVersion = -1;
    ImageBGRA16* m_layerImage = nullptr;
    CContentAwareScale m_algorithm;
    ContentAwareScaleParams m_params{};
    int32_t m_analysing = 0;
    SpriteRect m_previewArea{};
    SpriteRect m_outer{};
    SpritePoint m_handle{-1, -1};
    int32_t m_dragging = 0;
    ImageBGRA8 m_corner{};
    int32_t m_targetWidth = 0;
    int32_t m_targetHeight = 0;
    // What the last finished preview was computed from: its target and the
    // analysis it used; OK writes only a result that matches both.
    int32_t m_analysisCount = 0;
    int32_t m_resultAnalysis = -1;
    int32_t m_resultWidth = 0;
    int32_t m_resultHeight = 0;
    int32_t m_okPending = 0;

    // The boxes; ShowMessageBox by default.
    std::function<int32_t(std::u16string_view, int32_t, int32_t)> m_messageBox;

private:
    void EnableButtons(bool enabled);
    void SetButtonCaption(int32_t id, const char16_t* text);
    void ClearProtect();
    // Writes the result into the layer and records the step.
    void FinishOK();
};
