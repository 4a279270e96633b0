/*
 * Cuts a document as one transaction: back it up, run the crop under the same lock, then restore
 * the backup on failure or record the step on success.
 */
#include "editor/CropCommit.h"

#include <memory>
#include <mutex>

#include "core/BVDoc.h"
#include "core/HistoryStore.h"
#include "ui/RenderWindow.h"
#include "ui/UIResources.h"

namespace {

// The history kind of a step that keeps the whole document.
constexpr int kWholeDocumentStep = 255;

}  // namespace

int32_t CommitDocumentCrop(CBVDoc& doc, CRenderWindow* window, HistoryStore* history, const char16_t* nameKey,
                           const std::function<int32_t(CBVDoc&)>& crop)
{
    if (window != nullptr) window->ShowProgress(0, 0, 0, 0);
    auto hide = [window] {
        if (window != nullptr) window->HideProgress();
    };
    std::lock_guard<std::recursive_mutex> guard(doc.m_lock);
    auto backup = std::make_unique<CBVDoc>();
    // Without a complete backup a failed crop could not be undone, so it is not started.
    if (!backup->CopyFrom(doc)) {
        hide();
        return 0;
    }
    if (!crop(doc)) {
        // The crop may have changed part of the document before it failed.
        doc.CopyFrom(*backup);
        hide();
        return 0;
    }
    hide();
    doc.m_modified = 1;
    if (history != nullptr) HistoryAddStep(*history, kWholeDocumentStep, 0, GetLocalString(nameKey), 0, 0, nullptr, 0);
    return 1;
}
