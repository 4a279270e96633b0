// The editor's popup menus: BuildMenuById fills one numbered menu
// (EditMenuId) with its items, FillEditorMainMenu the edit page's main menu,
// whose entries open the numbered menus as sub-menus. Items carry EditCommand
// numbers; choosing one posts message 11 with the number to the menu's owner.
//
// Menus are rebuilt each time they open: the enabled and ticked states come
// from a MenuState taken at that moment (layer count, selection, history
// position, clipboard, languages), so the builders can be driven without an
// edit page. Duplicate items (the same key or command id) are skipped; absent
// keys, absent ids and separators never count as duplicates.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/ImageList.h"

class CBVDoc;
class CSMenu;
class HistoryStore;
struct LanguageList;

enum EditMenuId : int32_t {
    kMenuTransform = 1,
    kMenuExposure = 2,
    kMenuColor = 3,
    kMenuEnhancement = 4,
    kMenuSelection = 6,
    kMenuHelpSystem = 7,
    kMenuFile = 20,
    kMenuEdit = 21,
    kMenuBlendMode = 25,
    kMenuMasking = 26,
    kMenuEditorMain = 1001,
};

// What the enabled and ticked items depend on.
struct MenuState {
    bool haveDocument = false;  // without one, menu 1 counts a single layer
    int32_t layerCount = 1;
    bool hasSelection = false;
    int32_t historyIndex = -1;  // the current history entry; -1 without history
    int32_t historyCount = 0;
    bool anyReplayableStep = false;
    bool clipboardHasImageOrFiles = false;
    const LanguageList* languages = nullptr;  // null: no language items
    int32_t editionFlag = 0;                  // 1 Korvel edition
};

// The state of a document and its history (either may be null), the
// clipboard of the main window, the process-wide language list and the given
// edition.
MenuState MenuStateFor(const CBVDoc* document, const HistoryStore* history, int32_t editionFlag);

// Empties the menu and fills it with the items of menu id; other ids give an
// empty menu. Menu 4 fills and hangs the first two sub-menus, menu 6 the
// first (a missing sub-menu leaves its item without one). Menu 6 needs a
// document (haveDocument); without one it stays empty.
void BuildMenuById(const MenuState& state, CSMenu& menu, int32_t id, std::span<CSMenu* const> submenus);
void BuildMenuById(const CBVDoc* document, const HistoryStore* history, CSMenu& menu, int32_t id,
                   std::span<CSMenu* const> submenus);

// Sub-menus the main menu needs: the three nested ones (two under menu 4, one
// under menu 6) first, then one for each of menus 20, 21, 7, 26, 1, 2, 3, 4, 6.
inline constexpr size_t kMainMenuSubmenus = 12;

// Empties the menu and fills the editor's main menu: file, edit and
// help-and-system, the wizard, the adjustment menus in the edition's order,
// the selection menu, photo information and close. Needs kMainMenuSubmenus
// sub-menus; with fewer the menu stays empty and 0 is returned.
int FillEditorMainMenu(const MenuState& state, CSMenu& menu, std::span<CSMenu* const> submenus);

// The menu-icon list: "menuicon.png" of the skin folder in 16-pixel frames,
// loaded once at post-initialisation. Items whose icon is missing from the
// list are shown without one.
ImageList& GetMenuIcons();
// Loads the list (emptied first). 1, or 0 when the picture cannot be read.
int LoadMenuIcons();
inline constexpr int32_t kMenuIconWidth = 16;
inline constexpr int32_t kMenuIconCount = 29;

// Whether a command has a handler in this build. Items of commands without
// one are disabled (never a silent no-op); the blend-mode menu, whose
// commands go to the layer panel, is not asked. Unset: every command has one.
using CommandAvailableHook = std::function<bool(int32_t command)>;
void SetCommandAvailableHook(CommandAvailableHook hook);
bool IsCommandAvailable(int32_t command);

// One row of a numbered menu's table (also read by the resource check).
enum class MenuRule : uint8_t { kAlways, kSingleLayer, kUndo, kRedo, kReplayable, kPaste };
struct MenuTableItem {
    const char16_t* caption;  // string-table key; null for a separator
    char16_t key;             // 0: none
    int32_t command;          // 0: none (an item that opens a sub-menu)
    int8_t icon;              // index in the menu-icon list; -1: none
    MenuRule rule;
    int8_t submenu;           // index of the nested table; -1: none
};
// The rows of menu id (empty for an unknown id) and of its nested tables.
std::span<const MenuTableItem> MenuTable(int32_t id);
std::span<const MenuTableItem> NestedMenuTable(int32_t id, int32_t index);
// Every other key the builders look up (main-menu captions, accelerators).
std::span<const char16_t* const> MenuExtraKeys();
