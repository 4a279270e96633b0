/*
 * Turns a blur kind, a size and a direction into an integer kernel and runs a deblurring algorithm
 * with it. Slider and radio changes go through UpdateKernel, which rebuilds m_kernel, renews the
 * blurred test picture and requests a preview of the visible region. OnOK and Apply first settle
 * the preview runs, then run the whole layer again from m_before under a progress dialog. m_kernel
 * holds the weights followed by their sum, which is the divisor, and a sum of 0 stops a run from
 * starting.
 */
#include "dialogs/DeblurDlg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "algorithms/Convolution.h"
#include "app/ProgDlg.h"
#include "core/ColorConvert.h"
#include "core/ImageCodec.h"
#include "dialogs/AntiShakeBlurDlg.h"
#include "dialogs/DialogControls.h"
#include "ui/DrawPrimitives.h"
#include "ui/SliderSprite.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kCentre = 4;
// The base of the program's Gaussian blur, and pi as the blur dialogs write it.
constexpr double kGaussBase = 2.7188282;
constexpr double kPi = 3.1415962;

// The progress dialog of the whole-layer run: it works on the image it is
// given and leaves selection and masks to the filter dialog, which blends and
// masks the result itself.
class CWholeLayerProgress : public CProgDlg {
public:
    using CProgDlg::CProgDlg;
    CBVDoc* GetDocument() override { return nullptr; }
};

// The 16 sample offsets of a cell along one axis: cell - 4.1875 + 0.125 k.
double SampleOffset(int32_t cell, int32_t k)
{
    // With k from 0 to 3 the centre cell 4 is sampled at -0.1875, -0.0625, 0.0625 and 0.1875,
    // evenly about its middle.
    return cell - 4.1875 + 0.125 * k;
}

}  // namespace

// Writes the weights row by row and returns their sum, which the caller stores behind them as
// divisor. direction is in degrees and matters for motion only.
int32_t BuildDeblurKernel(int32_t kind, double r, int32_t direction, int32_t* weights)
{
    const double theta = direction * kPi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    int32_t sum = 0;
    for (int32_t i = 0; i < kDeblurKernelSide; ++i) {
        for (int32_t j = 0; j < kDeblurKernelSide; ++j) {
            int32_t w = 0;
            if (kind == kDeblurGauss) {
                // For r = 2, sigma is about 0.81: the centre weighs 32, a direct neighbour 14.9
                // cut to 14, and cells whose squared distance is 5 or more fall to 0.
                const double sigma = r / 6.5 + 0.5;
                const double d = 2 * sigma * sigma;
                const int32_t q = (i - kCentre) * (i - kCentre) + (j - kCentre) * (j - kCentre);
                w = static_cast<int32_t>(std::pow(kGaussBase, -q / d) * 32);
            } else {
                for (int32_t k = 0; k < 4; ++k) {
                    for (int32_t l = 0; l < 4; ++l) {
                        const double o = SampleOffset(i, k), m = SampleOffset(j, l);
                        // The weight is the number of the cell's 16 samples inside the shape: a
                        // disc of diameter r for defocus, or a bar of length r and width 1 for
                        // motion. Motion with r = 2 and direction 0 gives 8, 16, 8 in the middle
                        // row, a sum of 32.
                        const bool in = kind == kDeblurDefocus
                                            ? std::sqrt(o * o + m * m) <= r / 2
                                            : std::abs(m * c - o * s) < r / 2 && std::abs(m * s + o * c) < 0.5;
                        if (in) ++w;
                    }
                }
            }
            weights[i * kDeblurKernelSide + j] = w;
            sum += w;
        }
    }
    return sum;
}

int32_t DeblurIterations(int32_t nonzeroCells)
{
    // One used cell gives 10 iterations and a full kernel 30. The clamp keeps an empty kernel at
    // 10.
    const int32_t n = std::clamp(nonzeroCells, 1, kDeblurKernelCells);
    return 10 + (n - 1) * 20 / (kDeblurKernelCells - 1);
}

CDeblurDlg::CDeblurDlg()
{
    m_kernel[kDeblurKernelCells] = 1;
    m_params.size = sizeof(DeblurParams);
    m_params.split = 1;
}

CDeblurDlg::~CDeblurDlg()
{
    // A run holds pointers to m_algorithm, m_params and m_kernel, so its thread has to end before
    // the members go.
    if (IsComputing()) WaitForAlgorithmThread(true);
    FreeImageBuffer(m_blurredTest);
    FreeImageBuffer(m_testPicture);
}

int32_t CDeblurDlg::OnInitDialog()
{
    if (!CFilterDialog::OnInitDialog()) return 0;
    if (!LoadImageFile(std::u16string_view(GetSkinPath(u"blurtest.png")), m_testPicture)) return 0;
    CSliderSprite* size = SetupSlider(*this, kDeblurSizeSlider, 4, 16, 4, 2);
    if (size == nullptr || !SetupSlider(*this, kDeblurDirectionSlider, -90, 90, 0)) return 0;
    size->SetSuffix(u"px");
    size->UpdateValueText();
    for (CSPicView* view : {&m_beforeView, &m_afterView}) {
        view->m_zoomLocked = 1;
        view->m_toolbar.Show(0);
        view->SetZoom(1.0);
    }
    UpdateRadios();
    UpdateKernel();
    return 1;
}

void CDeblurDlg::UpdateRadios()
{
    SetControlChecked(*this, kDeblurGaussRadio, m_kind == kDeblurGauss);
    SetControlChecked(*this, kDeblurDefocusRadio, m_kind == kDeblurDefocus);
    SetControlChecked(*this, kDeblurMotionRadio, m_kind == kDeblurMotion);
    EnableControl(*this, kDeblurDirectionSlider, m_kind == kDeblurMotion);
}

void CDeblurDlg::SetKind(int32_t kind)
{
    if (kind < kDeblurGauss || kind > kDeblurMotion) return;
    m_kind = kind;
    UpdateRadios();
    UpdateKernel();
}

void CDeblurDlg::UpdateKernel()
{
    double r = 2.0;
    // m_value counts in parts of m_scale, so a value of 5 at scale 2 means 2.5. Without a usable
    // slider r stays 2.0.
    if (auto* size = dynamic_cast<CSliderSprite*>(GetControl(kDeblurSizeSlider)); size && size->m_scale > 0) {
        r = static_cast<double>(size->m_value) / size->m_scale;
    }
    const int32_t direction = SliderValue(*this, kDeblurDirectionSlider);
    m_kernel[kDeblurKernelCells] = BuildDeblurKernel(m_kind, r, direction, m_kernel);
    if (!m_testPicture.HasPixels()) return;
    // The illustration: the test picture blurred by the kernel.
    ScopedImage<ImageBGRA16> wide;
    ScopedImage<ImageBGRA16> blurred;
    ImageBGRA8 shown{};
    if (!CreateImageBGRA16(*wide, m_testPicture.width, m_testPicture.height)) return;
    ConvertImageFromSrgb(*wide, m_testPicture);
    const ConvKernel kernel{m_kernel, m_kernel[kDeblurKernelCells], kDeblurKernelSide, kDeblurKernelSide, kCentre,
                            kCentre};
    if (!ConvolveImageBGRA16(kernel, *wide, *blurred) || !ConvertImageToBGRA8New(shown, *blurred)) {
        FreeImageBuffer(shown);
        return;
    }
    {
        // The slow work is done before the lock is taken, so Draw waits just for the swap. The
        // pixels of shown pass to m_blurredTest, which is why they are not freed here.
        platform::CSingleLock lock(m_lock);
        FreeImageBuffer(m_blurredTest);
        m_blurredTest = shown;
    }
    MarkDirty();
    RequestCompute();
}

int32_t CDeblurDlg::Draw(uint32_t tick)
{
    const bool full = m_dirty.load() && m_surface.HasPixels();
    int32_t changed = CFilterDialog::Draw(tick);
    if (!full) return changed;
    platform::CSingleLock lock(m_lock);
    CDialogControl* frame = GetControl(kDeblurTestFrame);
    if (frame != nullptr && m_blurredTest.HasPixels()) {
        const int32_t x = frame->m_left, y = frame->m_top;
        AlphaBlendImage(m_surface, m_blurredTest, x, y, false, 256);
        Invalidate(x, y, x + m_blurredTest.width, y + m_blurredTest.height);
        changed = 1;
    }
    return changed;
}

SpriteRect CDeblurDlg::PreviewRegion() const
{
    const CSPicView* view = m_regionView;
    if (view == nullptr) view = m_viewMode == kViewBefore ? &m_beforeView : &m_afterView;
    const SpriteRect& v = view->m_visible;
    return SpriteRect{std::clamp(v.left, 0, m_before.width), std::clamp(v.top, 0, m_before.height),
                      std::clamp(v.right, 0, m_before.width), std::clamp(v.bottom, 0, m_before.height)};
}

int32_t CDeblurDlg::OnMessage(const SpriteMessage& message)
{
    switch (message.code) {
    case kSmSliderMoved:
        UpdateKernel();
        break;
    case kSmCheckToggled:
        if (message.p1 == kDeblurGaussRadio) SetKind(kDeblurGauss);
        if (message.p1 == kDeblurDefocusRadio) SetKind(kDeblurDefocus);
        if (message.p1 == kDeblurMotionRadio) SetKind(kDeblurMotion);
        break;
    case kSmPicViewChanged: {
        const auto* view = dynamic_cast<const CSPicView*>(message.sender);
        if ((view != &m_beforeView && view != &m_afterView) || (message.p1 != 0 && message.p1 != 10)) break;
        // A pan ends with 10; keys and the overview box move without a drag.
        if (message.p1 == 0 && view->m_dragging) break;
        // The base class handles the change first, and the region is read after it. m_lastRegion
        // is what the last preview covered, so an unchanged region requests no new run.
        const int32_t result = CFilterDialog::OnMessage(message);
        m_regionView = view;
        const SpriteRect r = PreviewRegion();
        if (r.left != m_lastRegion.left || r.top != m_lastRegion.top || r.right != m_lastRegion.right ||
            r.bottom != m_lastRegion.bottom)
            RequestCompute();
        return result;
    }
    default:
        break;
    }
    return CFilterDialog::OnMessage(message);
}

namespace {

void FillDeblurParams(DeblurParams& params, const int32_t* kernel)
{
    int32_t cells = 0;
    // The loop ends before the sum's place, so only true weights are counted for the iterations.
    for (int32_t i = 0; i < kDeblurKernelCells; ++i) cells += kernel[i] != 0 ? 1 : 0;
    params.size = sizeof(DeblurParams);
    params.kernel = kernel;
    params.kernelWidth = kDeblurKernelSide;
    params.kernelHeight = kDeblurKernelSide;
    params.centreX = kCentre;
    params.centreY = kCentre;
    params.divisor = kernel[kDeblurKernelCells];
    params.iterations = DeblurIterations(cells);
    params.split = 1;
    params.limitMode = 2;
    params.reserved = 0;
}

}  // namespace

void CDeblurDlg::StartCompute()
{
    if (m_live == nullptr || m_kernel[kDeblurKernelCells] == 0) return;
    FillDeblurParams(m_params, m_kernel);
    m_lastRegion = PreviewRegion();
    m_algorithm.m_left = m_lastRegion.left;
    m_algorithm.m_top = m_lastRegion.top;
    m_algorithm.m_right = m_lastRegion.right;
    m_algorithm.m_bottom = m_lastRegion.bottom;
    StartRun(&m_algorithm, &m_before, m_live, &m_params, 0);
}

int32_t CDeblurDlg::RunWholeLayer()
{
    CWholeLayerProgress progress(&m_algorithm, &m_params, GetLocalString(u"dlgDeblur"), m_live);
    if (!progress.CreateFromTemplate(kProgressDialogLayout)) return 0;
    return progress.DoModal() == 1 ? 1 : 0;
}

int32_t CDeblurDlg::DeblurWholeLayer()
{
    // The copies below use the byte size of m_before, so m_live must have the same.
    if (m_live == nullptr || !m_before.HasPixels() || m_live->byteSize != m_before.byteSize ||
        m_kernel[kDeblurKernelCells] == 0)
        return 0;
    // The run reads the layer as the opening state and writes it back.
    std::memcpy(m_live->data, m_before.data, static_cast<size_t>(m_before.byteSize));
    FillDeblurParams(m_params, m_kernel);
    // No rectangle: the whole layer.
    m_algorithm.m_left = m_algorithm.m_top = m_algorithm.m_right = m_algorithm.m_bottom = 0;
    const int32_t ok = RunWholeLayer();
    if (!ok) {
        // Puts back the opening state, since a stopped run may have changed part of the layer. The
        // emptied m_lastRegion makes the next view change request a preview again.
        std::memcpy(m_live->data, m_before.data, static_cast<size_t>(m_before.byteSize));
        m_lastRegion = SpriteRect{0, 0, 0, 0};
    } else {
        FinishRun();
    }
    m_afterView.m_redrawPicture = 1;
    m_afterView.MarkDirty();
    return ok;
}

int32_t CDeblurDlg::OnOK()
{
    // Preview runs use the same m_algorithm, m_params and m_live, so they are settled before the
    // whole-layer run refills them.
    SettleRuns();
    if (!DeblurWholeLayer()) {
        // Stopped or failed: the dialog stays, with its preview back.
        RequestCompute();
        return 0;
    }
    if (!CFilterDialog::OnOK()) return 0;
    // The step is recorded only once the base class has accepted the OK.
    AddPlainLayerStep(*this, u"hisDeblur");
    return 1;
}

void CDeblurDlg::Apply()
{
    SettleRuns();
    // A failed run skips the base class's Apply, so the dialog keeps its opening state and just
    // asks for its preview again.
    if (!DeblurWholeLayer()) {
        RequestCompute();
        return;
    }
    CFilterDialog::Apply();
}
