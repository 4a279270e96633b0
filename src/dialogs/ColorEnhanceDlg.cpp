/*
 * Runs one of three fixed colour enhancements, either on the small previews or at full size on the
 * current layer. RunVariant sets up the parameter blocks, picks source and destination from the
 * kind, and starts the matching algorithm. For the full run the result goes to m_full, and the
 * base class copies it into the layer before it calls Commit.
 */
#include "dialogs/ColorEnhanceDlg.h"

#include "core/BVDoc.h"
#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "app/DialogHost.h"
#include "ui/UIResources.h"

namespace {

// Indexed by m_chosen. Entry 0 has no name because the unchanged layer records no step.
constexpr const char16_t* kVariantNames[4] = {nullptr, u"ColorContrasty", u"SaturateImprove", u"PaintRGB"};

}  // namespace

void CColorEnhanceDlg::RunVariant(int32_t kind)
{
    m_filmParams = FilmAdjustParams{};
    m_filmParams.size = sizeof(FilmAdjustParams);
    m_filmParams.colorBoost = 20;
    m_colourParams = ColorAdjustParams{};
    m_colourParams.size = sizeof(ColorAdjustParams);
    m_colourParams.saturation = 25;
    m_contrastParams = ColorContrastParams{};
    m_contrastParams.size = sizeof(ColorContrastParams);
    m_contrastParams.strength = 150;

    int32_t variant = kind;
    ImageBGRA16* source = nullptr;
    ImageBGRA16* destination = nullptr;
    if (kind >= 1 && kind <= 3) {
        // Each preview reads the untouched copy in slot 0 and writes its own slot, so the variants
        // do not build on each other.
        source = &m_small[0];
        destination = &m_small[kind];
    } else if (kind == kCompareFullRun) {
        if (m_chosen == 0) {
            OnCancel();  // the unchanged layer: nothing to do
            return;
        }
        // The variant selects the algorithm, while kind is still passed as the caller id. With
        // choice 2, the colour adjustment runs but reports as kCompareFullRun, so OnComputeDone
        // does not take it for a preview.
        variant = m_chosen;
        source = m_document != nullptr ? m_document->GetCurrentLayerImage() : nullptr;
        if (source == nullptr) return;
        FreeImageBuffer(m_full);
        if (!CreateImageBGRA16(m_full, source->width, source->height)) {
            // A failed allocation is reported like a failed run, which makes the base enable the
            // OK button again.
            OnComputeDone(kCompareFullRun, 0);
            return;
        }
        destination = &m_full;
    } else {
        return;
    }
    switch (variant) {
    case 1: StartRun(&m_film, source, destination, &m_filmParams, kind); break;
    case 2: StartRun(&m_colour, source, destination, &m_colourParams, kind); break;
    case 3: StartRun(&m_contrast, source, destination, &m_contrastParams, kind); break;
    default: break;
    }
}

void CColorEnhanceDlg::Commit()
{
    WaitForAlgorithmThread(false);
    if (m_document != nullptr) m_document->m_modified = 1;
    MarkDocumentChanged(m_document);
    if (m_autoDocument && m_historyTarget != nullptr && m_chosen >= 1 && m_chosen <= 3) {
        HistoryAddStep(*m_historyTarget, kHistoryDocument, -1, GetLocalString(kVariantNames[m_chosen]), 0, 0,
                       nullptr, 0);
    }
    CAlgorithmDialog::OnOK();
}
