/*
 * Connects the batch and scheme dialogs with the application hooks. ConvertPhotosInBatch fills a
 * batch dialog with a list of paths, while ApplyStepsToOtherPhotos first collects history steps in
 * a CMakeBatchDlg, turns them into a temporary scheme and then runs the same batch dialog with the
 * flattened document as its first item. The dialogs are modal and run one after the other, and a
 * refusal in an earlier one returns 0 before the batch dialog is created.
 */
#include "output/OutputCommands.h"

#include "app/AppHooks.h"
#include "core/BVDoc.h"
#include "core/ColorConvert.h"
#include "output/AskImageSizeTypeDlg.h"
#include "output/BatchDlg.h"
#include "output/MakeBatchDlg.h"
#include "output/SaveOperations.h"
#include "ui/MessageBox.h"
#include "ui/UIResources.h"

namespace {

constexpr uint16_t kStepTypeImageSize = 12;

// Falls back to the key itself when the string table has no text for it, so callers never get null
// for a real key.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

void InstallOutputCommands()
{
    GetAppHooks().applyStepsToOthers = ApplyStepsToOtherPhotos;
    GetAppHooks().convertPhotos = ConvertPhotosInBatch;
}

int32_t ConvertPhotosInBatch(const std::vector<std::u16string>& paths)
{
    if (paths.empty()) return 0;
    CBatchDlg batch;
    batch.m_naming.folder = PathFolder(paths.front());
    for (const std::u16string& path : paths) batch.AddPath(path);
    if (!batch.CreateFromTemplate(kBatchLayout)) return 0;
    batch.DoModal();
    return 1;
}

int32_t ApplyStepsToOtherPhotos(CBVDoc& document, const std::vector<HistoryEntry>& entries)
{
    CMakeBatchDlg steps;
    bool incomplete = false;
    bool seenReplayable = false;
    for (const HistoryEntry& entry : entries) {
        if (!entry.hasStep) {
            // Entries without a step count as a gap only after the first replayable one: plain,
            // step, plain sets the flag, plain, step does not.
            if (seenReplayable) incomplete = true;
            continue;
        }
        seenReplayable = true;
        steps.m_entries.push_back(entry);
        HistoryEntry& copy = steps.m_entries.back();
        // The length has to cover a whole image-size block and still lie within the inline
        // parameters, because the dialog is given copy.params directly.
        if (copy.stepType == kStepTypeImageSize && copy.paramLength >= kImageSizeBlockSize &&
            copy.paramLength <= kHistoryInlineParams) {
            CAskImageSizeTypeDlg ask;
            // The dialog gets the parameters of the copy in steps.m_entries, not those of the
            // caller's entry. The reference copy holds only until the next push_back.
            ask.m_block = copy.params;
            if (!ask.CreateFromTemplate(kAskImageSizeTypeLayout) || ask.DoModal() != 1) return 0;
        }
    }
    if (steps.m_entries.empty()) {
        ShowMessageBox(Text(u"NoAutomation"), 0, kMessageBoxOk);
        return 0;
    }
    if (incomplete && ShowMessageBox(Text(u"NoAutomationwarning"), 1, kMessageBoxYesNo) != 6) return 0;
    if (!steps.CreateFromTemplate(kMakeBatchLayout) || steps.DoModal() != 1) return 0;

    CBatchDlg batch;
    const std::u16string path(document.m_path);
    if (!path.empty()) batch.m_naming.folder = PathFolder(path);
    // Built after the scheme dialog has closed, from the entries that dialog object then holds.
    batch.m_scheme = MakeTempScheme(steps.m_entries);
    if (!batch.m_scheme) return 0;
    BatchItem current;
    current.displayName = Text(u"CurrentPhoto");
    current.path = path;
    current.saveOnly = 1;
    {
        ScopedImage<ImageBGRA16> flat;
        // Layers are flattened over opaque black. The item needs its own copy of the pixels, as
        // flat ends with this block. If either call fails, the batch dialog still opens, without
        // the current photo.
        if (document.Flatten(*flat, Pixel16{0, 0, 0, 65535}) && CopyImageBGRA16(current.image, flat.get())) {
            current.hasImage = 1;
            batch.m_items.push_back(std::move(current));
        }
    }
    if (!batch.CreateFromTemplate(kBatchLayout)) return 0;
    batch.DoModal();
    return 1;
}
