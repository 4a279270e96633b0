// The main window's pages: opening documents into edit pages, closing pages,
// the accessors the other libraries use to reach the current edit page, and
// the crash-recovery file that lists the edit pages' histories.
#include "app/BrevantDlg.h"

#include "app/AppHooks.h"
#include "app/AppPage.h"
#include "app/StatusFlag.h"
#include "core/BVDoc.h"
#include "core/HistoryEntry.h"
#include "platform/File.h"
#include "platform/TempFiles.h"
#include "platform/Utf.h"
#include "ui/MessageBox.h"
#include "ui/UIResources.h"

namespace {

// Recovery's questions and pages, answered by the main window.
class CRecoveryHost : public IRecoveryHost {
public:
    explicit CRecoveryHost(CBrevantDlg& dlg) : m_dlg(dlg) {}
    bool AskRecover() override
    {
        const char16_t* text = GetLocalString(u"crashfound");
        // The key itself is shown when the string table has no text for it. Recovery goes ahead
        // for the result 6 alone; whatever else the box returns counts as a refusal.
        return ShowMessageBox(text != nullptr ? text : u"crashfound", 1, kMessageBoxYesNo) == 6;
    }
    int OpenRecoveredDocument(CBVDoc& document) override
    {
        // OpenDocument returns nothing, so a larger page count is the sign that a page was made.
        // If the open hook is unset, the count stays as it was and the answer is 0.
        const int32_t before = m_dlg.MainTabFrame().PageCount();
        m_dlg.OpenDocument(std::u16string(document.m_path), kOpenRecovered, &document, 0);
        return m_dlg.MainTabFrame().PageCount() > before ? 1 : 0;
    }

private:
    CBrevantDlg& m_dlg;
};

std::string StatusFlagPath() { return platform::TempArea().Root() + kStatusFlagName; }

}  // namespace

void CBrevantDlg::OpenDocument(const std::u16string& path, int32_t mode, const CBVDoc* doc, int32_t mattingCommand)
{
    if (mode == kOpenFile) {
        // Paths are compared exactly: on this system two spellings that
        // differ in case are two files.
        for (int32_t i = 0; i < m_tabFrame.PageCount(); ++i) {
            auto* page = dynamic_cast<CSAppPage*>(m_tabFrame.PageAt(i));
            if (page == nullptr || !page->IsKind(kPageKindEdit)) continue;
            const CBVDoc* shown = page->GetDoc();
            if (shown != nullptr && path == shown->m_path) {
                m_tabFrame.SelectPage(page, 0);
                return;
            }
        }
    }
    AppHooks& hooks = GetAppHooks();
    // Modes other than kOpenFile come straight here without the search, since the caller hands
    // over a document it already holds. With no hook set, the request ends silently.
    if (hooks.openDocument) hooks.openDocument(*this, path, mode, doc, mattingCommand);
}

int32_t CBrevantDlg::ClosePage(CSAppPage* page)
{
    if (page == nullptr) return 0;
    const bool edit = page->IsKind(kPageKindEdit);
    const bool matting = page->IsKind(kPageKindMatting);
    // The page can refuse here, before anything has been touched: on 0 it is still in the tab
    // frame and not deleted.
    if (edit && !page->QueryClose()) return 0;
    if (matting && !page->StopWork()) return 0;
    if (edit || matting) {
        m_tabFrame.RemovePage(page);
        // A copy of the list is walked, because releasing a capture may change the list itself.
        // Captures and focus are dropped before the delete, so that neither is left pointing into
        // the deleted page.
        const std::vector<CMessageSprite*> captures = CaptureList();
        for (CMessageSprite* sprite : captures) ReleaseSpriteCapture(sprite);
        SetFocusSprite(nullptr, 0);
        page->Release(1);
        delete page;
    }
    MarkAllDirty();
    return 1;
}

CSAppPage* CBrevantDlg::GetCurrentEditPage()
{
    auto* page = dynamic_cast<CSAppPage*>(m_tabFrame.GetCurrentPage());
    return page != nullptr && page->IsKind(kPageKindEdit) ? page : nullptr;
}

CBVDoc* CBrevantDlg::GetCurrentDoc()
{
    CSAppPage* page = GetCurrentEditPage();
    return page != nullptr ? page->GetDoc() : nullptr;
}

HistoryStore* CBrevantDlg::GetCurrentHistory()
{
    CSAppPage* page = GetCurrentEditPage();
    return page != nullptr ? page->GetHistory() : nullptr;
}

void CBrevantDlg::DeselectTool()
{
    if (CSAppPage* page = GetCurrentEditPage()) page->DeselectTool();
}

void CBrevantDlg::WriteStatusFlag()
{
    // Runs with a start mode other than 0 keep no recovery file, so m_crashStatusPath stays empty
    // in them.
    if (m_startMode != 0) return;
    if (m_crashStatusPath.empty()) m_crashStatusPath = StatusFlagPath();
    std::vector<StatusFlagPage> pages;
    for (int32_t i = 0; i < m_tabFrame.PageCount(); ++i) {
        auto* page = dynamic_cast<CSAppPage*>(m_tabFrame.PageAt(i));
        if (page == nullptr || !page->IsKind(kPageKindEdit)) continue;
        HistoryStore* history = page->GetHistory();
        if (history == nullptr) continue;
        // The entries are passed by pointer, not copied, so the history stores must stay alive and
        // unchanged until WriteStatusFlagFile below has returned.
        pages.push_back(StatusFlagPage{std::u16string(history->m_swapPath), &history->m_entries});
    }
    // With no history left to list, the file is removed; a leftover one would name histories that
    // are no longer open.
    if (pages.empty()) {
        platform::DeleteFileAt(m_crashStatusPath);
        return;
    }
    WriteStatusFlagFile(m_crashStatusPath, pages);
}

void CBrevantDlg::RecoverAfterCrash()
{
    // The path is built afresh, because m_crashStatusPath is still empty until the first
    // WriteStatusFlag of the run.
    CRecoveryHost host(*this);
    ::RecoverAfterCrash(StatusFlagPath(), m_startMode, host);
}
