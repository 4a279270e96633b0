/*
 * Carries the album's merge command from selected photos to an opened result. The selection is
 * checked and the shots are aligned to one reference before the dialog is built, so unsuitable
 * photos end the command early. A result of 1 means that the merged document went to ui.open.
 */
#include "output/HdrMergeCommand.h"

#include "core/ImageCodec.h"
#include "output/HDRDialog.h"
#include "output/HdrMergeRules.h"
#include "output/MergeSelection.h"
#include "output/MultiShotMerge.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"

namespace {

constexpr int32_t kIconError = 3;

}  // namespace

int32_t MergeHdr(const std::vector<std::u16string>& paths)
{
    MergeCommandUi& ui = GetMergeCommandUi();
    std::vector<uint8_t> keys;
    if (!CheckMergeSelection(paths, MergeMatch::kSameSize, keys)) return 0;
    if (paths.size() < 2 || paths.size() > 3) {
        ui.message(MergeText(u"2or3photo"), kIconError, kMessageBoxOk);
        return 0;
    }
    const int32_t reference = HdrReferenceIndex(keys);
    std::vector<ShotTransform> transforms;
    if (!AlignShotsToReference(paths, static_cast<size_t>(reference), transforms)) return 0;

    CHDRDialog dialog;
    if (!dialog.CreateFromTemplate(kHdrLayout)) return 0;
    dialog.m_reference = reference;
    ui.busy(true, -1);
    for (size_t i = 0; i < paths.size(); ++i) {
        // Keys and transforms run parallel to paths, so one index must serve all three; sorting
        // waits for OnInitDialog.
        if (!dialog.AddInputImage(PhotoDisplayName(paths[i]), paths[i], keys[i], transforms[i])) {
            ui.busy(false, -1);
            ui.message(MergeText(u"unexpect"), kIconError, kMessageBoxOk);
            return 0;
        }
    }
    ui.busy(false, -1);
    if (dialog.DoModal() != 1) return 0;
    const std::u16string path = MergedPhotoPath(paths[static_cast<size_t>(reference)], MergeText(u"merge"));
    // Replaces the source photo's path that AttachDocument gave the document, so the merge opens
    // under its own.
    dialog.m_doc.SetPath(path.c_str());
    ui.open(path, dialog.m_doc);
    return 1;
}
