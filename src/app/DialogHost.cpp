/*
 * The lookups ask the shared hook set first and turn to the main window only when their hook is
 * empty, so a filled hook's answer stands, even null or false.
 */
#include "app/DialogHost.h"

#include "app/BrevantDlg.h"
#include "core/BVDoc.h"

DialogHost& GetDialogHost()
{
    static DialogHost host;
    return host;
}

CBVDoc* CurrentEditDoc()
{
    const DialogHost& host = GetDialogHost();
    if (host.currentDoc) return host.currentDoc();
    CBrevantDlg* main = GetMainDlg();
    return main != nullptr ? main->GetCurrentDoc() : nullptr;
}

HistoryStore* CurrentEditHistory()
{
    const DialogHost& host = GetDialogHost();
    if (host.currentHistory) return host.currentHistory();
    CBrevantDlg* main = GetMainDlg();
    return main != nullptr ? main->GetCurrentHistory() : nullptr;
}

bool CurrentWorkspaceRect(SpriteRect& rect)
{
    const DialogHost& host = GetDialogHost();
    if (host.workspaceRect) return host.workspaceRect(rect);
    CBrevantDlg* main = GetMainDlg();
    if (main == nullptr) return false;
    CSMainTabFrame& frame = main->MainTabFrame();
    rect = frame.ClientRectToWindow(SpriteRect{0, 0, frame.Width(), frame.Height()});
    // An empty frame counts as no workspace, although rect has been written by then.
    return rect.right > rect.left && rect.bottom > rect.top;
}

void MarkDocumentChanged(CBVDoc* document)
{
    if (document == nullptr) return;
    // Set before the hook runs, so that a hook reading the flag sees the change.
    document->m_modified = 1;
    const DialogHost& host = GetDialogHost();
    if (host.documentChanged) host.documentChanged(document);
}

