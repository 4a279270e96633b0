/*
 * Opens matting pages from edit commands and closes them again through the main window's command
 * hook. An edit command takes the active layer's pixels to OpenMattingPage, which builds the page
 * for the mode, adds it as a tab and selects it. The hook turns a main-window command into a
 * message posted to the current edit page.
 */
#include "matting/MattingCommands.h"

#include <memory>

#include "app/AppHooks.h"
#include "app/BrevantDlg.h"
#include "core/BVDoc.h"
#include "editor/EditCommand.h"
#include "editor/EditPage.h"
#include "matting/AfterMattingActions.h"
#include "matting/BlueMaskPage.h"
#include "matting/InOutMaskPage.h"
#include "ui/MessageBox.h"
#include "ui/SpriteMessage.h"
#include "ui/UIResources.h"

namespace {

// A missing string shows its key, so callers never get null from a non-null key.
const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    return text != nullptr ? text : key;
}

void OpenFromEditPage(CSEditPage* page, int32_t mode)
{
    CBrevantDlg* dlg = GetMainDlg();
    if (page == nullptr || dlg == nullptr) return;
    const CBVLayer* layer = page->Doc().GetActiveLayer();
    if (layer == nullptr || !layer->m_pixels.HasPixels()) return;
    OpenMattingPage(*dlg, layer->m_pixels, mode, OnMattingDone);
}

// The matting page whose callback asked to close it.
void CloseFinishedMattingPages(CBrevantDlg& dlg)
{
    CSMainTabFrame& frame = dlg.MainTabFrame();
    // Counting down keeps the indexes still to visit valid when closing a page takes it out of the
    // frame.
    for (int32_t i = frame.PageCount() - 1; i >= 0; --i) {
        auto* page = dynamic_cast<CMaskPage*>(frame.PageAt(i));
        if (page != nullptr && page->CloseRequested()) dlg.ClosePage(page);
    }
}

}  // namespace

int32_t OpenMattingPage(CBrevantDlg& dlg, const ImageBGRA16& image, int32_t mode, MattingDoneFn done)
{
    std::unique_ptr<CMaskPage> page;
    if (mode == kMattingChromakey) page = std::make_unique<CBlueMaskPage>(Text(u"pageBluescreen"));
    else if (mode == kMattingInOut) page = std::make_unique<CInOutMaskPage>(Text(u"pageInout"));
    else return 0;
    CSMainTabFrame& frame = dlg.MainTabFrame();
    // Read before the new page is added and selected, so it is the tab the user came from.
    CSTabPage* previous = frame.GetCurrentPage();
    // Attach runs first, so a page that fails it is never added; on either failure the unique_ptr
    // still owns the page and deletes it.
    if (!page->Attach(image, std::move(done)) || frame.AddPage(page.get()) < 0) {
        ShowMessageBox(Text(u"unexpect"), 0, kMessageBoxOk);
        return 0;
    }
    // Ownership leaves the unique_ptr only after AddPage has succeeded.
    CMaskPage* shown = page.release();
    shown->SetPreviousPage(previous);
    frame.SelectPage(shown, 1);
    shown->m_autoDelete = 1;
    dlg.MarkAllDirty();
    return 1;
}

void InstallMattingCommands()
{
    RegisterEditCommand(kCmdChromaKeyMatting, [](IEditCommandTarget& target, uint32_t) {
        OpenFromEditPage(target.Page(), kMattingChromakey);
    });
    RegisterEditCommand(kCmdInOutMatting, [](IEditCommandTarget& target, uint32_t) {
        OpenFromEditPage(target.Page(), kMattingInOut);
    });
    AppHooks& hooks = GetAppHooks();
    // The earlier hook is captured by value and gets just the commands not handled here. Handled
    // ones return 1 even when there is no current edit page to post to.
    auto previous = hooks.onCommand;
    hooks.onCommand = [previous](CBrevantDlg& dlg, uint32_t command) -> int32_t {
        if (command == kCmdCloseMattingPage) {
            CloseFinishedMattingPages(dlg);
            return 1;
        }
        // Menus of the main window send the command to the current edit page.
        if (command == kCmdChromaKeyMatting || command == kCmdInOutMatting) {
            if (CSAppPage* page = dlg.GetCurrentEditPage()) {
                PostSpriteMessage(page, kSmMenuCommand, static_cast<intptr_t>(command), 0, nullptr);
            }
            return 1;
        }
        return previous ? previous(dlg, command) : 0;
    };
}
