// What the dialogs that work on the current edit page ask of the main window:
// the current page's document and undo history, the rectangle of the main
// tab frame (the workspace a dialog can cover) and the redraw of the edit
// view after pixels changed. An empty hook asks the main window itself
// (GetMainDlg); tests fill the hooks with a document of their own.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/Sprite.h"

class CBVDoc;
class HistoryStore;

struct DialogHost {
    // The document and history of the current tab when it is an edit page.
    std::function<CBVDoc*()> currentDoc;
    std::function<HistoryStore*()> currentHistory;
    // The main tab frame's rectangle in window coordinates; false without one.
    std::function<bool(SpriteRect&)> workspaceRect;
    // Pixels or the shape of the document changed. The edit view redraws by
    // itself on the document's changed flag; this is for whoever else needs
    // to know.
    std::function<void(CBVDoc*)> documentChanged;
    // Opens the adjustment dialog of an edit command (filled by the program,
    // whose dialogs library is above the editor); 1 when one ran.
    std::function<int32_t(int32_t command)> launchAdjustmentDialog;
};

// The one set of hooks (UI thread).
DialogHost& GetDialogHost();

CBVDoc* CurrentEditDoc();
HistoryStore* CurrentEditHistory();
// The main tab frame's rectangle in window coordinates; false without one.
bool CurrentWorkspaceRect(SpriteRect& rect);
// Sets the document's changed flag and tells the edit view; null does nothing.
void MarkDocumentChanged(CBVDoc* document);
