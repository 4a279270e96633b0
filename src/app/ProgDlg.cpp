/*
 * Runs one algorithm over an image behind a small modal window that closes itself. Initialisation
 * picks the target, copies its pixels aside and asks for the compute; the run then reads the copy
 * and writes into the target. Success blends the result by the selection and ends with OK, while a
 * failed run takes the cancel path, which copies the kept pixels back. The copy therefore has to
 * exist before the run starts and stay until it has ended.
 */
#include "app/ProgDlg.h"

#include <cstring>

#include "app/DialogHost.h"
#include "app/FilterBlend.h"
#include "core/BVDoc.h"
#include "ui/TextRender.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kWidth = 300;
constexpr int32_t kHeight = 70;
constexpr int32_t kCaptionWidth = 200;

}  // namespace

CProgDlg::CProgDlg(CAlgorithm* algorithm, const void* params, std::u16string_view caption, ImageBGRA16* image)
    : m_algorithm(algorithm), m_params(params), m_caption(caption), m_image(image)
{
}

CProgDlg::~CProgDlg()
{
    // The run must not outlive the kept copy it reads.
    if (m_runsInFlight > 0) WaitForAlgorithmThread(true);
    m_runsInFlight = 0;
    FreeImageBuffer(m_kept);
}

int32_t CProgDlg::OnInitDialog()
{
    if (!CAlgorithmDialog::OnInitDialog()) return 0;
    const int32_t centreX = m_left + Width() / 2;
    const int32_t centreY = m_top + Height() / 2;
    // With the template's centre at (400, 300) the corner comes to (250, 260), so the 70 high box
    // ends at 330.
    SetRect(centreX - kWidth / 2, centreY - 40, kWidth, kHeight);
    m_closeButton.SetRect(273, 7, 20, 20);
    for (int32_t id : {1, 2}) {
        if (CDialogControl* button = GetControl(id)) button->Show(0);
    }
    m_progressRect = {10, 40, 290, 60};
    if (!m_caption.empty()) {
        // Drawn into a local image first, so a failed rendering leaves the present title image
        // alone; on success m_titleImage takes over the pixels.
        ImageBGRA8 image{};
        int cut = 0;
        if (!RenderText(GetUIResources().kit, m_caption, image, nullptr, 0, kCaptionWidth, cut)) {
            FreeImageBuffer(image);
            return 0;
        }
        FreeImageBuffer(m_titleImage);
        m_titleImage = image;
        m_title = m_caption;
    }
    m_target = m_image;
    if (m_target == nullptr && m_document != nullptr) m_target = m_document->GetCurrentLayerImage();
    // Has to come before RequestCompute, since StartCompute hands m_kept to the run as its source.
    if (m_target != nullptr && !CopyImageBGRA16(m_kept, m_target)) return 0;
    RequestCompute();
    return 1;
}

void CProgDlg::StartCompute()
{
    if (m_algorithm == nullptr) return;
    if (m_target == nullptr) {
        // Without a target the algorithm gets its parameters and no images.
        StartRun(m_algorithm, nullptr, nullptr, m_params, 0);
    } else {
        StartRun(m_algorithm, &m_kept, m_target, m_params, 0);
    }
}

void CProgDlg::RestoreTarget()
{
    if (m_target == nullptr || !m_kept.HasPixels()) return;
    if (m_target->byteSize == m_kept.byteSize && m_target->HasPixels()) {
        // In place: the layer keeps its own block.
        std::memcpy(m_target->data, m_kept.data, static_cast<size_t>(m_kept.byteSize));
        m_target->width = m_kept.width;
        m_target->height = m_kept.height;
    } else {
        CopyImageBGRA16(*m_target, &m_kept);
    }
}

void CProgDlg::OnComputeDone(int32_t, int32_t ok)
{
    if (ok) {
        // The blend needs the finished result and the kept original together, so it comes before
        // the dialog closes.
        if (m_document != nullptr && m_limitToSelection) {
            if (const Gray8* selection = m_document->GetSelection()) BlendBySelection(selection);
        }
        MarkDocumentChanged(m_document);
        CAlgorithmDialog::OnOK();
        return;
    }
    OnCancel();
}

void CProgDlg::OnCancel()
{
    CAlgorithmDialog::OnCancel();
    RestoreTarget();
    MarkDocumentChanged(m_document);
}

void CProgDlg::BlendBySelection(const Gray8* selection)
{
    if (m_target == nullptr || selection == nullptr || m_document == nullptr) return;
    if (!m_target->HasPixels() || m_target->pixelCount != m_kept.pixelCount) return;
    // A selection of another size than the document cannot be laid over the layer; the result then
    // stands whole.
    if (selection->width != m_document->m_width || selection->height != m_document->m_height) return;
    int32_t x0 = 0, y0 = 0;
    LayerOffsetOfImage(m_document, m_target, x0, y0);
    ApplyMaskPixels(*m_target, m_kept, *selection, x0, y0);
}

int32_t RunAlgorithmWithProgress(CAlgorithm* algorithm, const void* params, std::u16string_view caption,
                                 ImageBGRA16* image)
{
    CProgDlg dialog(algorithm, params, caption, image);
    if (!dialog.CreateFromTemplate(kProgressDialogLayout)) return 0;
    return dialog.DoModal() == 1 ? 1 : 0;
}

int32_t RunAlgorithmWithProgressWhole(CAlgorithm* algorithm, const void* params, std::u16string_view caption,
                                      ImageBGRA16* image)
{
    CProgDlg dialog(algorithm, params, caption, image);
    // OnComputeDone reads this flag, so it is set before the modal loop starts.
    dialog.m_limitToSelection = false;
    if (!dialog.CreateFromTemplate(kProgressDialogLayout)) return 0;
    return dialog.DoModal() == 1 ? 1 : 0;
}
