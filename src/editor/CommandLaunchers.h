// Command launchers: the small routines the edit command dispatch runs for a
// dialog command. A launcher builds its dialog object, creates the dialog
// sprite from its layout (centred on the main window, at the layout's size),
// runs it modally and destroys it; no value survives between runs. The
// dialog applies its result and records its history step itself on OK, and
// restores the layer on Cancel.
//
// Free rotation and barrel correction first check their preconditions: a
// document of several layers is refused ("freecropnolayer"); a selection or a
// named mask, which do not follow the change, is warned about
// ("freecropwarning", Yes goes on). UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "editor/EditCommand.h"

class CBVDoc;

// The common pattern, for any dialog class: the object is made on the heap
// (some dialogs are large), beforeCreate runs before the sprite is created
// (modes the layout depends on), afterCreate after it (values the dialog
// shows). A dialog that cannot be created is destroyed without a word.
// Returns the dialog's result, 0 when it could not be created.
template <class Dialog>
int32_t LaunchDialog(int32_t layoutId, const std::function<void(Dialog&)>& beforeCreate = {},
                     const std::function<void(Dialog&)>& afterCreate = {})
{
    auto dialog = std::make_unique<Dialog>();
    if (beforeCreate) beforeCreate(*dialog);
    if (!dialog->CreateFromTemplate(layoutId, 0, 0, 0, 0)) return 0;
    if (afterCreate) afterCreate(*dialog);
    return dialog->DoModal();
}

// The precondition of free rotation and barrel correction: 1 to go on, 0
// when refused or the user answered No (the document is untouched).
int32_t CheckSingleLayerCommand(const CBVDoc& document);

// A launcher as a command handler: runs only when the target has a page.
using EditLauncher = std::function<void(IEditCommandTarget& target)>;
EditCommandHandler LauncherHandler(EditLauncher launcher);
// The same behind CheckSingleLayerCommand on the target's document.
EditCommandHandler SingleLayerLauncherHandler(EditLauncher launcher);
