/*
 * Small steps shared by dialogs: restricting an edit, switching the OK button and exchanging the
 * contents of two documents.
 */
#include "dialogs/SizeDialogHelpers.h"

#include <mutex>
#include <utility>

#include "core/BVDoc.h"
#include "ui/DialogSprite.h"
#include "ui/EditSprite.h"

int32_t SetupDigitEdit(CDialogSprite& dialog, int32_t id, int32_t maxLength)
{
    auto* edit = dynamic_cast<CEditSprite*>(dialog.GetControl(id));
    if (edit == nullptr) return 0;
    edit->m_filter = kEditFilterAllowed;
    edit->m_allowed = u"0123456789";
    edit->m_maxLength = maxLength;
    return 1;
}

void EnableOkButton(CDialogSprite& dialog, bool enabled)
{
    if (CDialogControl* ok = dialog.GetControl(1)) {
        ok->m_enabled = enabled ? 1 : 0;
        ok->m_opacity = enabled ? 255 : 100;
        ok->MarkDirty();
    }
}

// Being an exchange, a second call with the same pair undoes the first, and other holds the old
// body meanwhile.
void SwapDocumentBody(CBVDoc& target, CBVDoc& other)
{
    // scoped_lock takes both locks without deadlock, even if another thread names the two
    // documents in the opposite order.
    std::scoped_lock guard(target.m_lock, other.m_lock);
    std::swap(target.m_layers, other.m_layers);
    std::swap(target.m_selection, other.m_selection);
    std::swap(target.m_masks, other.m_masks);
    std::swap(target.m_width, other.m_width);
    std::swap(target.m_height, other.m_height);
    std::swap(target.m_activeLayer, other.m_activeLayer);
}
