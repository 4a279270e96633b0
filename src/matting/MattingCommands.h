// How the program reaches the matting pages: the edit command that opens the
// chroma-key page on the current layer of an edit page, the callback that
// takes the cut-out back into that page's document, and the main-window
// commands the pages need (opening from a posted command, closing a page
// whose callback agreed). src/main.cpp installs them after the editor's.
#pragma once

#include <cstdint>

class CBrevantDlg;
class CBVDoc;
class CMaskPage;
class HistoryStore;
struct ImageBGRA16;

constexpr uint32_t kCmdChromaKeyMatting = 23001;

// Registers the edit command and chains the main window's command hook.
void InstallMattingCommands();

// The editor's done callback: with the page, the subject goes onto the
// edit page that opened it as a new layer above the current one (one
// history step); null (cancelled) changes nothing. Non-zero closes the page.
int32_t OnMattingDone(CMaskPage* page);

// The "duplicate" action on a document: a copy of the result (its alpha the
// mask) as a new layer on top, cropped to its content. 1 done; 0 when the
// current layer's pixel count differs from the result's or the layer cannot
// be added (the document is then unchanged).
int32_t AddMatteLayer(CBVDoc& document, const ImageBGRA16& result);
