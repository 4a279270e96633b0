// CFreeRotateDlg straightens a photo by any angle from -180 to 180 degrees;
// CBarrelDistortDlg, derived from it, corrects barrel and pincushion
// distortion. Both cover the workspace with a preview of the whole picture,
// two draggable guide lines (they only help the eye), the slider and "Auto
// Crop". Previews are computed from the layer into a working copy and never
// cropped; the document changes only when OK's final computation succeeds:
// the layer becomes the result (all alpha opaque), the document its size,
// the selection and the named masks go, and the replayable 24-byte step is
// recorded. A failed final computation leaves the document untouched, tells
// "algorithmerror" and keeps the dialog open. OK with the slider at 0 closes
// as Cancel.
//
// Threads: the preview picture is replaced on the UI thread under the
// sprite's lock and drawn on the render thread; its scaled copy is made once
// per result and display size, in Draw.
#pragma once

#include <cstdint>

#include "algorithms/FreeRotate.h"
#include "app/AlgorithmDialog.h"
#include "core/ImageList.h"

constexpr int32_t kFreeRotateLayout = 141;
constexpr int32_t kFreeRotateSeparator = 1057;
constexpr int32_t kFreeRotateSlider = 1058;
constexpr int32_t kFreeRotateAutoCrop = 1059;
constexpr int32_t kFreeRotatePreviewRun = 1;
constexpr int32_t kFreeRotateFinalRun = 100;

class CFreeRotateDlg : public CAlgorithmDialog {
public:
    CFreeRotateDlg();
    ~CFreeRotateDlg() override;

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

    // The display rectangle of the preview inside the preview area for the
    // working copy's size (the area inset by 10, fitted to the picture).
    SpriteRect DisplayRect() const;
    // Which guide a point is on: 2 the horizontal (wins), 1 the vertical, 0 none.
    int32_t GuideAt(int32_t x, int32_t y, int32_t reach) const;

    int32_t m_sliderValue = 0;
    int32_t m_autoCrop = 1;
    SpriteRect m_previewArea{};
    ImageBGRA16 m_working{};   // the last preview result
    ImageBGRA16 m_final{};     // OK's result until it replaces the layer
    ImageBGRA8 m_preview{};    // m_working in 8 bits; sprite lock
    ImageBGRA8 m_scaled{};     // m_preview at the display size; render thread
    int32_t m_previewVersion = 0;  // sprite lock
    int32_t m_scaledVersion = -1;  // render thread
    ImageBGRA16* m_layerImage = nullptr;
    ImageList m_icons;
    int32_t m_iconBase = 0;
    int32_t m_guideX = 0;
    int32_t m_guideY = 0;
    int32_t m_guideDrag = 0;

protected:
    // The algorithm's block from the slider value (whole units) and the
    // auto-crop option, and the run.
    virtual int32_t RunAlgorithm(int32_t sliderValue, int32_t autoCrop, ImageBGRA16* destination, int32_t callerId);
    // The finished step: its name key, kind and step type; the block.
    virtual void RecordStep();
    void ShowPreviewOf(const ImageBGRA16& image);

    CRotate m_rotate;
    RotateParams m_params{};
};

class CBarrelDistortDlg : public CFreeRotateDlg {
public:
    CBarrelDistortDlg();
    int32_t OnInitDialog() override;

protected:
    int32_t RunAlgorithm(int32_t sliderValue, int32_t autoCrop, ImageBGRA16* destination, int32_t callerId) override;
    void RecordStep() override;

    CBarrelDistort m_barrel;
    BarrelParams m_barrelParams{};
};
