// CDeblurDlg: sharpens a photo blurred by a known blur (layout 211): soft
// (Gaussian), out of focus (a disc) or motion (a line of a direction), of a
// size from 2 to 8 pixels. The blur is shown on a test picture; the preview
// deconvolves only the part of the layer visible in the views, which stay
// at 100%, and follows them when they are scrolled. OK and Apply deconvolve
// the whole layer behind a progress dialog that can be stopped; OK records a
// step that schemes do not replay ("hisDeblur").
#pragma once

#include <cstdint>

#include "algorithms/DeblurDriver.h"
#include "app/FilterDialog.h"

constexpr int32_t kDeblurLayout = 211;
constexpr int32_t kDeblurSizeSlider = 1060;
constexpr int32_t kDeblurDirectionSlider = 1228;
constexpr int32_t kDeblurGaussRadio = 1225;
constexpr int32_t kDeblurDefocusRadio = 1227;
constexpr int32_t kDeblurMotionRadio = 1226;
constexpr int32_t kDeblurTestFrame = 1215;

constexpr int32_t kDeblurKernelSide = 9;
constexpr int32_t kDeblurKernelCells = kDeblurKernelSide * kDeblurKernelSide;

enum DeblurKind : int32_t { kDeblurGauss = 0, kDeblurDefocus = 1, kDeblurMotion = 2 };

// The 9 x 9 kernel of a blur (centre (4, 4)) of size r pixels; direction in
// degrees for motion. Returns the sum of the weights.
int32_t BuildDeblurKernel(int32_t kind, double r, int32_t direction, int32_t* weights);
// Iterations for a kernel of n nonzero cells (1..81): 10 for one cell up to
// 30 for all of them.
int32_t DeblurIterations(int32_t nonzeroCells);

class CDeblurDlg : public CFilterDialog {
public:
    CDeblurDlg();
    ~CDeblurDlg() override;

    int32_t OnInitDialog() override;
    int32_t OnMessage(const SpriteMessage& message) override;
    int32_t Draw(uint32_t tick) override;
    void StartCompute() override;
    int32_t OnOK() override;
    void Apply() override;

    void SetKind(int32_t kind);
    void UpdateRadios();
    // Builds the kernel, blurs the test picture with it, recomputes.
    void UpdateKernel();
    // The part of the layer the preview works on: what the view that last
    // moved shows (right and bottom exclusive).
    SpriteRect PreviewRegion() const;
    // The whole layer deconvolved from the before image behind the progress
    // dialog, then blended and masked. 0 when it failed or was stopped (the
    // layer then holds the before image).
    int32_t DeblurWholeLayer();

    int32_t m_kind = kDeblurGauss;
    ImageBGRA8 m_testPicture{};
    ImageBGRA8 m_blurredTest{};
    int32_t m_kernel[kDeblurKernelCells + 1]{};  // the weights, then their sum
    CDeblurForDlg m_algorithm;
    DeblurParams m_params{};
    const CSPicView* m_regionView = nullptr;
    SpriteRect m_lastRegion{0, 0, 0, 0};

protected:
    // The progress dialog's run; tests replace it.
    virtual int32_t RunWholeLayer();
};
