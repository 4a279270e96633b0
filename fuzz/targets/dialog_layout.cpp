// Dialog layout texts (resources/basic/dialogs/<id>.txt).
#include "FuzzSupport.h"

#include "ui/DialogLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DialogLayout layout;
    std::string error;
    if (ParseDialogLayout(text, layout, error)) {
        // The results are dropped on purpose: the calls run the unit conversion on whatever
        // numbers the parser accepted, so an overflow there shows under a sanitizer.
        for (const DialogLayoutItem& item : layout.items) {
            DialogUnitsToPixelsX(item.x);
            DialogUnitsToPixelsY(item.height);
        }
    }
    return 0;
}
