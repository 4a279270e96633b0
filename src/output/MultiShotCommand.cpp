/*
 * Checks a selection of photo paths, has the shots aligned to one of them, then sums and averages
 * the aligned pictures into a new document. MergeMultiShot does the checks and the alignment and
 * passes its transforms on to MergeAlignedShots, which decodes the photos one at a time, so a
 * single shot is in memory beside the sums. Both report through the shared MergeCommandUi. Once
 * the busy display is on, each way out switches it off before a message is shown or the document
 * is opened.
 */
#include "output/MultiShotCommand.h"

#include "core/BVDoc.h"
#include "core/ImageCodec.h"
#include "output/MergeSelection.h"
#include "output/MultiShotMerge.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"

namespace {

constexpr int32_t kIconInfo = 0;
constexpr int32_t kIconError = 3;

}  // namespace

int32_t MergeMultiShot(const std::vector<std::u16string>& paths)
{
    MergeCommandUi& ui = GetMergeCommandUi();
    std::vector<uint8_t> keys;
    if (!CheckMergeSelection(paths, MergeMatch::kSameScene, keys)) return 0;
    if (paths.size() < 2) {
        ui.message(MergeText(u"2photoatleast"), kIconError, kMessageBoxOk);
        return 0;
    }
    // The 16-bit sums hold kMaxMergedShots photos: a longer burst is refused
    // before any work.
    if (paths.size() > static_cast<size_t>(kMaxMergedShots)) {
        ui.message(MergeText(u"Cannotalign"), kIconError, kMessageBoxOk);
        return 0;
    }
    // Half the count, rounded down: index 2 of five photos, index 1 of two.
    const size_t reference = paths.size() / 2;
    std::vector<ShotTransform> transforms;
    if (!AlignShotsToReference(paths, reference, transforms)) return 0;
    return MergeAlignedShots(transforms, paths, reference);
}

int32_t MergeAlignedShots(const std::vector<ShotTransform>& transforms, const std::vector<std::u16string>& paths,
                          size_t reference)
{
    MergeCommandUi& ui = GetMergeCommandUi();
    // Transforms and paths are paired by index, so only the part both lists cover is used.
    const size_t n = std::min(transforms.size(), paths.size());
    if (n == 0 || reference >= n) {
        ui.message(MergeText(u"Cannotalign"), kIconError, kMessageBoxOk);
        return 0;
    }
    ui.busy(true, 0);
    // The transforms map reference coordinates, so the average has the
    // reference's size; the reference is loaded first to fix it.
    ScopedImage<ImageBGRA16> sums;
    int32_t merged = 0;
    for (size_t step = 0; step < n; ++step) {
        // The reference comes first and the rest keep their list order: with five photos and
        // reference 2 the indexes run 2, 0, 1, 3, 4.
        const size_t i = step == 0 ? reference : (step <= reference ? step - 1 : step);
        ScopedImage<ImageBGRA8> shot;
        if (!LoadPhotoImage(*shot, std::u16string_view(paths[i]))) {
            ui.busy(false, -1);
            ui.message(MergeText(u"unexpect"), kIconError, kMessageBoxOk);
            return 0;
        }
        if (step == 0 && !StartShotAccumulator(*sums, shot->width, shot->height)) {
            ui.busy(false, -1);
            ui.message(MergeText(u"unexpect"), kIconError, kMessageBoxOk);
            return 0;
        }
        // Another size, or an invalid transform, is left out silently.
        if (AccumulateShot(*sums, *shot, transforms[i])) ++merged;
        // Loading and summing fill the display up to 90: with four photos it shows 22, 45, 67 and
        // 90.
        ui.busy(true, static_cast<int32_t>(90 * (step + 1) / n));
    }
    // The reference counts as one, so at least one more shot has to have been added.
    if (merged < 2) {
        ui.busy(false, -1);
        ui.message(MergeText(u"Cannotalign"), kIconError, kMessageBoxOk);
        return 0;
    }
    // The sums become colours here, which has to happen before they are used as a layer.
    FinishShotAverage(*sums);
    ui.busy(false, -1);
    ui.message(MergeText(u"Sharpensuggest"), kIconInfo, kMessageBoxOk);

    CBVDoc document;
    const std::u16string name = PhotoDisplayName(paths[0]);
    if (!document.AddLayerFromImage(*sums, name.c_str(), -1)) {
        ui.message(MergeText(u"unexpect"), kIconError, kMessageBoxOk);
        return 0;
    }
    // Folder and title come from the first photo of the list, not from the reference.
    const std::u16string path = MergedPhotoPath(paths[0], MergeText(u"merge"));
    document.SetPath(path.c_str());
    document.m_modified = 0;
    ui.open(path, document);
    return 1;
}
