// Opening a document into a new edit page: what the main window's
// OpenDocument does once no page already shows the path (the hook
// AppHooks::openDocument). Builds the page, fills its document (reading the
// file, or copying the caller's), adds and selects its tab, records the
// "hisopen" entry, and rewrites the crash-recovery file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CBVDoc;
class CBrevantDlg;
class CSEditPage;

// The dialogs a freshly opened photo may go through; empty ones are skipped.
struct EditOpenHooks {
    // The film adjustment of a camera raw file (Editor\FilmForRAW).
    std::function<void(CSEditPage& page)> filmAdjust;
    // The wizard on the page's view (Editor\AutoWizard).
    std::function<void(CSEditPage& page)> wizard;
    // The hand-back of a host hand-off page's picture (every page of a
    // hand-off run gets it as its handBack).
    std::function<void(CSEditPage& page)> handBack;
};
EditOpenHooks& GetEditOpenHooks();

// path: the file (mode 0) or the name of the caller's document (modes 1, 2);
// document: the caller's (copied, never taken over) or null; matting: 0
// none, 1 chroma key, 2 in/out matting.
void OpenDocumentInNewPage(CBrevantDlg& dlg, const std::u16string& path, int32_t mode,
                           const CBVDoc* document, int32_t matting);
