// The last step of the crop tools: the document is cut by the tool's own
// crop function under its lock, with the progress box up. A crop that fails
// gives the document back as it was; one that succeeds marks the document
// modified and records a whole-document history step with the named text.
#pragma once

#include <cstdint>
#include <functional>

class CBVDoc;
class CRenderWindow;
struct HistoryStore;

// crop returns 1 done. window (progress box) and history may be null.
// 1 done, 0 when nothing changed.
int32_t CommitDocumentCrop(CBVDoc& doc, CRenderWindow* window, HistoryStore* history, const char16_t* nameKey,
                           const std::function<int32_t(CBVDoc&)>& crop);
