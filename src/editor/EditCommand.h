// EditCommand: the number of every editor command, the first value of the
// sprite message 11 that menus, the wizard and the document opener send to
// an edit page. The table says where each number goes (a tool, a quick
// command, a dialog launcher, the view, the history panel, the clipboard, the
// main window, a matting page); DispatchEditCommand routes a number through a
// target, the edit page.
//
// Commands are carried out by handlers that the issue building each feature
// registers (RegisterEditCommand). A number without a handler does nothing,
// and its menu item is disabled (the menus ask IsEditCommandAvailable), so
// the user never meets a command that silently does nothing.
//
// Every command that changes pixels, layers, the document's size or the
// history position makes no tool current first: tools keep pointers into the
// layers, and a replaced layer must not be reached through them. UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

class CBVDoc;
class CSEditPage;

// Where a command goes.
enum class CommandRoute : uint8_t {
    kTool,       // makes an editor tool current (arg: the ToolId)
    kQuick,      // a quick command on the document
    kLauncher,   // a dialog launcher
    kView,       // posted to the view (selection commands)
    kPanel,      // a command of the view's button panels (arg: the panel item)
    kWindow,     // the main window (close, about, help, settings)
    kLanguage,   // the language choice
    kHistory,    // posted to the history panel as a click (arg: item 1..3)
    kClipboard,  // copy (arg 0) or paste as a new layer (arg 1)
    kMatting,    // opens a matting page on the current layer (arg: MattingMode)
    kLoadLayer,  // loads a layer from a file
    kNothing,    // numbers that are reserved and do nothing
};

struct EditCommandInfo {
    uint32_t id;
    const char16_t* menuKey;  // string-table key of its menu item; null when none
    CommandRoute route;
    int32_t arg;
};

// The whole table, by number.
std::span<const EditCommandInfo> EditCommands();
// The row of a number; null for numbers outside the table (the selection
// range 16001..16998 and the languages 21501..21599 are ranges: their rows
// are the first of each range).
const EditCommandInfo* FindEditCommand(uint32_t id);
// Whether a command changes pixels, layers, size or the history position
// (the current tool is deselected before it runs).
bool CommandChangesDocument(uint32_t id);

// What the dispatch needs of the edit page.
class IEditCommandTarget {
public:
    virtual ~IEditCommandTarget() = default;
    // The page the command is for (handlers reach the document through it);
    // null in tests without a page.
    virtual CSEditPage* Page() = 0;
    // The page's document; null without a page.
    virtual CBVDoc* Document() = 0;
    // Makes no tool current.
    virtual void SelectNoTool() = 0;
    // Posts message 11 with the number to the view.
    virtual void PostToView(uint32_t id) = 0;
    // Posts a click on item 1..3 (message 96) to the history panel.
    virtual void PostToHistoryPanel(int32_t item) = 0;
    // Whether one of the view's two button panels holds the item.
    virtual bool ViewHasPanelItem(int32_t item) = 0;
    // Tells the view's top panel that its capture is lost and redraws it.
    virtual void ReleaseViewPanel() = 0;
};

// A command's handler: the target it was sent to and the number.
using EditCommandHandler = std::function<void(IEditCommandTarget& target, uint32_t id)>;

// Sets (or, with an empty handler, removes) the handler of a number.
void RegisterEditCommand(uint32_t id, EditCommandHandler handler);
// Removes every handler.
void ClearEditCommands();
// Whether the number has a handler (a language number: whether the language
// list has that entry).
bool IsEditCommandAvailable(uint32_t id);

// The handlers that need nothing beyond the edit page: the languages, the
// selection commands posted to the view (16001..16009) and undo, redo and
// "apply to other photos" posted to the history panel. Each is registered
// only when its receiver exists (viewHandlesSelection, historyPanel), so the
// menus never offer a command nobody receives.
void RegisterBasicEditCommands(bool viewHandlesSelection, bool historyPanel);
// A handler that makes a tool current through a callback the tool framework
// gives (the page's tool switch).
EditCommandHandler SelectToolHandler(std::function<void(IEditCommandTarget&, int32_t toolId)> select);

// Routes a number: 1 when a handler ran (or a post was made), 0 when the
// number does nothing.
int DispatchEditCommand(IEditCommandTarget& target, uint32_t id);
