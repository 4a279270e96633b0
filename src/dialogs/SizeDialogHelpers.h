// Helpers of the size and geometry dialogs: edits that take only digits, the
// OK button while a final run is under way, and replacing a document's body
// with another's in one step under its lock.
#pragma once

#include <cstdint>

class CBVDoc;
class CDialogSprite;

// Edit id accepts only "0123456789", at most maxLength characters; 1 when it exists.
int32_t SetupDigitEdit(CDialogSprite& dialog, int32_t id, int32_t maxLength);

// OK (control 1) enabled at full opacity, or disabled and drawn at opacity 100.
void EnableOkButton(CDialogSprite& dialog, bool enabled);

// Exchanges the layers, selection, masks, size and active layer of two
// documents under both documents' locks (target first); paths and history
// stay. The edit view draws the target either whole before or whole after.
void SwapDocumentBody(CBVDoc& target, CBVDoc& other);
