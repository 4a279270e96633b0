#include "app/DialogHost.h"

#include "core/BVDoc.h"

DialogHost& GetDialogHost()
{
    static DialogHost host;
    return host;
}

CBVDoc* CurrentEditDoc()
{
    const DialogHost& host = GetDialogHost();
    return host.currentDoc ? host.currentDoc() : nullptr;
}

HistoryStore* CurrentEditHistory()
{
    const DialogHost& host = GetDialogHost();
    return host.currentHistory ? host.currentHistory() : nullptr;
}

void MarkDocumentChanged(CBVDoc* document)
{
    if (document == nullptr) return;
    document->m_modified = 1;
    const DialogHost& host = GetDialogHost();
    if (host.documentChanged) host.documentChanged(document);
}

int32_t LaunchAdjustmentDialogHook(int32_t command)
{
    const DialogHost& host = GetDialogHost();
    return host.launchAdjustmentDialog ? host.launchAdjustmentDialog(command) : -1;
}
