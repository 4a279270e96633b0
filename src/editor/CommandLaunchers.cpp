/*
 * Wraps a launcher in a command handler that looks at its target each time the command runs, so no
 * page or document is captured in between. The single-layer variant asks the user first and
 * launches only on a result of 1.
 */
#include "editor/CommandLaunchers.h"

#include <mutex>
#include <utility>

#include "core/BVDoc.h"
#include "ui/MessageBox.h"
#include "ui/UIResources.h"

namespace {

constexpr int32_t kIconWarning = 3;
constexpr int32_t kIconQuestion = 2;
constexpr int32_t kAnswerNo = 7;

const char16_t* Text(const char16_t* key)
{
    // A missing string falls back to its key, so the box still has text.
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

}  // namespace

int32_t CheckSingleLayerCommand(const CBVDoc& document)
{
    bool severalLayers = false;
    bool selectionOrMask = false;
    {
        // The facts are copied under the lock and the boxes shown after its release, so an open
        // box does not hold the document.
        std::lock_guard<std::recursive_mutex> guard(document.m_lock);
        severalLayers = document.LayerCount() > 1;
        selectionOrMask = document.m_selection.HasPixels() || !document.m_masks.empty();
    }
    if (severalLayers) {
        ShowMessageBox(Text(u"freecropnolayer"), kIconWarning, kMessageBoxOk);
        return 0;
    }
    if (selectionOrMask &&
        ShowMessageBox(Text(u"freecropwarning"), kIconQuestion, kMessageBoxYesNo) == kAnswerNo) {
        return 0;
    }
    return 1;
}

EditCommandHandler LauncherHandler(EditLauncher launcher)
{
    return [launcher = std::move(launcher)](IEditCommandTarget& target, uint32_t) {
        if (target.Page() != nullptr) launcher(target);
    };
}

EditCommandHandler SingleLayerLauncherHandler(EditLauncher launcher)
{
    return [launcher = std::move(launcher)](IEditCommandTarget& target, uint32_t) {
        const CBVDoc* document = target.Document();
        if (target.Page() == nullptr || document == nullptr) return;
        if (CheckSingleLayerCommand(*document)) launcher(target);
    };
}
