// CProgDlg: a small modal dialog that runs one algorithm over one image with
// nothing but a progress bar, and RunAlgorithmWithProgress, the entry point
// through which the editor's one-shot commands and the album's merges run an
// algorithm modally. The target is the given image, else the current layer
// of the current document; a copy of it is kept, so a failed run, or one the
// user stops with the close button, leaves the target as it was. With a
// selection in the document only the selected pixels change.
#pragma once

#include <cstdint>
#include <string>

#include "app/AlgorithmDialog.h"

constexpr int32_t kProgressDialogLayout = 160;

class CProgDlg : public CAlgorithmDialog {
public:
    CProgDlg(CAlgorithm* algorithm, const void* params, std::u16string_view caption, ImageBGRA16* image);
    ~CProgDlg() override;

    int32_t OnInitDialog() override;
    void StartCompute() override;
    void OnComputeDone(int32_t callerId, int32_t ok) override;
    void OnCancel() override;
    // Limits the algorithm's change to the selection plane (document sized).
    void BlendBySelection(const Gray8* selection);

    CAlgorithm* m_algorithm = nullptr;
    const void* m_params = nullptr;
    std::u16string m_caption;
    ImageBGRA16* m_image = nullptr;
    ImageBGRA16 m_kept{};
    ImageBGRA16* m_target = nullptr;
    // Off for a target that is no layer of the document (the selection
    // then says nothing about its pixels): the result stands whole.
    bool m_limitToSelection = true;

private:
    void RestoreTarget();
};

// Runs the algorithm on image (null: the current layer of the current
// document) behind the progress dialog. The caption is a text, not a key.
// 1 when the run ended with success, else 0 (the image then unchanged).
int32_t RunAlgorithmWithProgress(CAlgorithm* algorithm, const void* params, std::u16string_view caption,
                                 ImageBGRA16* image);

// RunAlgorithmWithProgress for an image that is no layer: a selection in the
// document does not limit the result.
int32_t RunAlgorithmWithProgressWhole(CAlgorithm* algorithm, const void* params, std::u16string_view caption,
                                      ImageBGRA16* image);
