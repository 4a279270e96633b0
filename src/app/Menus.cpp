/*
 * Fills the editor's popup menus from constant row tables, apart from the selection and help
 * menus, whose builders write their items out by hand. Either way an item goes in through Append,
 * which drops duplicates, and a table row's rule decides whether its command starts enabled.
 * BuildMenuById empties a menu, fills it and then lets the availability hook switch off further
 * items; FillEditorMainMenu runs it once for each entry that opens a sub-menu. The hook and the
 * icon list are process-wide, and a change to either shows only in menus built afterwards.
 */
#include "app/Menus.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "app/Language.h"
#include "core/BVDoc.h"
#include "core/BlendModes.h"
#include "core/HistoryStore.h"
#include "platform/Clipboard.h"
#include "platform/Utf.h"
#include "ui/ClipboardOps.h"
#include "ui/SMenu.h"
#include "ui/UIResources.h"

namespace {

using R = MenuRule;
// Key and command are both 0, which is how Append recognises a separator and exempts it from the
// duplicate check.
constexpr MenuTableItem kSeparator{nullptr, 0, 0, -1, R::kAlways, -1};

// Letters and commands must be unique within a table, because Append silently drops the later row:
// a second row with u'T' after menuCrop would never show.
constexpr MenuTableItem kTransform[] = {
    {u"menuRotateRight", u'R', 10002, -1, R::kAlways, -1},
    {u"menuRotateLeft", u'L', 10003, -1, R::kAlways, -1},
    {u"menuFlipH", u'H', 10005, -1, R::kAlways, -1},
    {u"menuFlipV", u'V', 10006, -1, R::kAlways, -1},
    {u"menuRotateFree", 0, 10004, -1, R::kSingleLayer, -1},
    kSeparator,
    {u"menuBarrel", 0, 10007, 1, R::kSingleLayer, -1},
    {u"menuCrop", u'T', 10001, 5, R::kAlways, -1},
    {u"menuFreeCrop", 0, 10008, 2, R::kSingleLayer, -1},
    {u"menuShape", 0, 10012, 4, R::kAlways, -1},
    kSeparator,
    {u"menuImageSize", u'S', 10009, 3, R::kAlways, -1},
    {u"menuExtendCavas", u'C', 10010, -1, R::kAlways, -1},
    {u"menuContentResize", 0, 10011, -1, R::kSingleLayer, -1},
};

// Command 11007 is also in kColor and 11008 in kEnhancement. Both places show it, since the
// duplicate check looks in the menu being filled.
constexpr MenuTableItem kExposure[] = {
    {u"menuExAutoLevel", u'L', 11001, 6, R::kAlways, -1},
    {u"menuExAutoContrast", u'C', 11002, 7, R::kAlways, -1},
    {u"menuExAutoLevel16", 0, 11011, 6, R::kAlways, -1},
    {u"menuExAutoContrast16", 0, 11012, 7, R::kAlways, -1},
    kSeparator,
    {u"menuExSpot", u'M', 11003, 9, R::kAlways, -1},
    {u"menuExVisual", u'V', 11000, 8, R::kAlways, -1},
    kSeparator,
    {u"menuExBricon", 0, 11004, -1, R::kAlways, -1},
    {u"menuExBW", 0, 11006, -1, R::kAlways, -1},
    {u"menuEnhanceDynamic", 0, 11008, -1, R::kAlways, -1},
    kSeparator,
    {u"menuFilm", u'F', 11007, 10, R::kAlways, -1},
    {u"menuExCurve", u'P', 11005, 11, R::kAlways, -1},
};

constexpr MenuTableItem kColor[] = {
    {u"menuColorAuto", u'A', 12001, -1, R::kAlways, -1},
    {u"menuColorClick", u'C', 12003, 9, R::kAlways, -1},
    {u"menuColorVisual", u'V', 12002, 8, R::kAlways, -1},
    {u"menuColorEnhance", 0, 12005, -1, R::kAlways, -1},
    kSeparator,
    {u"menuColorAdjust", 0, 12008, -1, R::kAlways, -1},
    {u"menuColorMix", 0, 12006, -1, R::kAlways, -1},
    kSeparator,
    {u"menuFilm", u'F', 11007, 10, R::kAlways, -1},
    {u"menuColorCurve", u'H', 12004, 12, R::kAlways, -1},
    {u"menuColorTone", u'T', 12007, 13, R::kAlways, -1},
};

// The sharpen and blur rows have command 0 and are told apart by their letters. Their last column,
// 0 or 1, picks both the nested table and the caller's sub-menu that receives it.
constexpr MenuTableItem kEnhancement[] = {
    {u"menuNoiseReduction", u'N', 13001, 14, R::kAlways, -1},
    {u"menuSmartErase", u'R', 13015, 20, R::kAlways, -1},
    {u"menuDefog", 0, 13016, 18, R::kAlways, -1},
    {u"menuEnhanceDynamic", 0, 11008, -1, R::kAlways, -1},
    {u"menuAntipurple", 0, 13017, -1, R::kAlways, -1},
    {u"menuDescreen", 0, 13018, -1, R::kAlways, -1},
    kSeparator,
    {u"menuDBSkin", u'S', 13002, 15, R::kAlways, -1},
    {u"menuDBShape", 0, 10012, -1, R::kAlways, -1},
    {u"menuDBClear", 0, 13003, -1, R::kAlways, -1},
    {u"menuDBRedeye", 0, 13014, -1, R::kAlways, -1},
    kSeparator,
    {u"menuShapen", u'P', 0, -1, R::kAlways, 0},
    {u"menuBlur", u'B', 0, -1, R::kAlways, 1},
    kSeparator,
    {u"menuStarlight", 0, 13011, 16, R::kAlways, -1},
    {u"menuGradient", 0, 13012, 17, R::kAlways, -1},
    {u"menuDiffuse", 0, 13010, 21, R::kAlways, -1},
    kSeparator,
    {u"menuFilters", 0, 13013, 19, R::kAlways, -1},
};

constexpr MenuTableItem kSharpenSub[] = {
    {u"menuShapen", 0, 13004, -1, R::kAlways, -1},
    {u"menuEdgeShrink", 0, 13006, -1, R::kAlways, -1},
    {u"menuShapenTexture", 0, 13019, -1, R::kAlways, -1},
    {u"menuAdvSharpen", u'P', 13005, -1, R::kAlways, -1},
    {u"menuDeblur", 0, 13021, -1, R::kAlways, -1},
    {u"menuAntiShake", 0, 13020, -1, R::kAlways, -1},
};

constexpr MenuTableItem kBlurSub[] = {
    {u"menuBlur", 0, 13007, -1, R::kAlways, -1},
    {u"menuAdvBlur", u'B', 13008, -1, R::kAlways, -1},
    {u"menuLensBlur", u'L', 13009, -1, R::kAlways, -1},
};

// The first row always; the others only with a selection. Accelerators are
// added by the builder.
constexpr MenuTableItem kSelection[] = {
    {u"menuSelAll", u'A', 16001, -1, R::kAlways, -1},
    {u"menuSelNone", u'N', 16003, -1, R::kAlways, -1},
    {u"menuSelInverse", u'I', 16002, -1, R::kAlways, -1},
    kSeparator,
    {u"munuSelModify", u'M', 0, -1, R::kAlways, 0},
    {u"selfeather", u'F', 16004, -1, R::kAlways, -1},
    {u"menudelSel", u'R', 16009, -1, R::kAlways, -1},
    {u"selinpaint", 0, 16005, -1, R::kAlways, -1},
};

constexpr MenuTableItem kSelModifySub[] = {
    {u"menuSelExpand", u'E', 16006, -1, R::kAlways, -1},
    {u"menuSelShrink", u'S', 16007, -1, R::kAlways, -1},
    {u"menuSelEdge", u'D', 16008, -1, R::kAlways, -1},
};

// The language rows go between the first two separators.
constexpr MenuTableItem kHelpSystem[] = {
    {u"menuHelp", u'H', 21004, -1, R::kAlways, -1},
    kSeparator,
    {u"defaultLang", 0, 21500, -1, R::kAlways, -1},
    kSeparator,
    {u"menuSettings", u'S', 21006, -1, R::kAlways, -1},
    {u"menuAbout", u'A', 21003, -1, R::kAlways, -1},
};

constexpr MenuTableItem kFile[] = {
    {u"menuSave", u'S', 20001, 24, R::kAlways, -1},
    {u"menuPrint", u'P', 20002, 25, R::kAlways, -1},
};

constexpr MenuTableItem kEdit[] = {
    {u"menuUndo", u'U', 22001, 26, R::kUndo, -1},
    {u"menuRedo", u'R', 22002, 27, R::kRedo, -1},
    {u"menuApplyonothers", 0, 22003, 28, R::kReplayable, -1},
    kSeparator,
    {u"menuCopy", 0, 22004, -1, R::kAlways, -1},
    {u"menuPaste", 0, 22005, -1, R::kPaste, -1},
};

// The command is 23000 plus the mode's constant, so renumbering the constants also changes the
// commands. kMasking takes its numbers from the same 23000 block.
constexpr MenuTableItem kBlend[] = {
    {u"bmnormal", 0, 23000 + kBlendNormal, -1, R::kAlways, -1},
    {u"bmdarken", 0, 23000 + kBlendDarken, -1, R::kAlways, -1},
    {u"bmlighten", 0, 23000 + kBlendLighten, -1, R::kAlways, -1},
    {u"bmmul", 0, 23000 + kBlendMultiply, -1, R::kAlways, -1},
    {u"bmscreen", 0, 23000 + kBlendScreen, -1, R::kAlways, -1},
    {u"bmoverlay", 0, 23000 + kBlendOverlay, -1, R::kAlways, -1},
    {u"bmhardlight", 0, 23000 + kBlendHardLight, -1, R::kAlways, -1},
    {u"bmsoftlight", 0, 23000 + kBlendSoftLight, -1, R::kAlways, -1},
    {u"bmdif", 0, 23000 + kBlendDifference, -1, R::kAlways, -1},
};

constexpr MenuTableItem kMasking[] = {
    {u"maskBlue", 0, 23001, -1, R::kAlways, -1},
    {u"maskInout", 0, 23002, -1, R::kAlways, -1},
    kSeparator,
    {u"menuloadlayer", 0, 23012, -1, R::kAlways, -1},
};

// Keys that the builders name directly and no table row holds. A new Text call with a literal key
// needs its key here or in a table, or readers of MenuExtraKeys will miss it.
constexpr const char16_t* kExtraKeys[] = {
    u"Ctrl", u"Del", u"menuFile", u"menuEdit", u"albumsysmenu", u"menuWizard", u"masking",
    u"menuTransform", u"menuExposure", u"menuColor", u"menuEnhancement", u"menuSelection",
    u"Photo Property", u"menuClose",
};

CommandAvailableHook& AvailableHook()
{
    // A function-local static is constructed on first use, so the hook can be set even while other
    // files' globals are still being initialised.
    static CommandAvailableHook hook;
    return hook;
}

const char16_t* Text(const char16_t* key)
{
    const char16_t* text = GetLocalString(key);
    // A key without a translation is shown as it is, so the item stays visible and the absent
    // string can be recognised.
    return text != nullptr ? text : key;
}

const ImageBGRA8* Icon(int32_t index)
{
    ImageList& icons = GetMenuIcons();
    // Gives null for -1 and for an index past the loaded frames. Append hands the address to the
    // item, so the list should be loaded before menus are built and not reloaded while they are in
    // use.
    return index >= 0 && index < icons.Count() ? &icons[index] : nullptr;
}

// Appends one item unless the menu has one with its key or command already.
void Append(CSMenu& menu, char16_t key, int32_t command, const char16_t* caption, int32_t icon,
            const char16_t* accelerator, CSMenu* submenu)
{
    const char16_t keyText[2] = {key, 0};
    // An item that opens a sub-menu may also have command 0, so the key must be 0 as well before
    // the item counts as a separator.
    const bool separator = key == 0 && command == 0;
    if (!separator && menu.FindItem(keyText, command) != -1) return;
    menu.AddItemEx(keyText, command, caption, nullptr, accelerator, submenu);
    if (const ImageBGRA8* image = Icon(icon); image != nullptr && !separator) {
        // The item just added is the last one, so this has to follow AddItemEx directly.
        menu.m_items.back()->iconSource = image;
    }
}

bool RuleHolds(const MenuState& s, MenuRule rule)
{
    switch (rule) {
    case R::kAlways: return true;
    // Without a document the layer count is not consulted and the item stays enabled.
    case R::kSingleLayer: return !s.haveDocument || s.layerCount == 1;
    case R::kUndo: return s.historyIndex > 0;
    // The last entry has nothing after it: with 4 entries, index 2 allows redo (2 < 3) and index 3
    // does not. Index -1, meaning no history, fails both this test and the undo test.
    case R::kRedo: return s.historyIndex >= 0 && s.historyIndex < s.historyCount - 1;
    case R::kReplayable: return s.anyReplayableStep;
    case R::kPaste: return s.clipboardHasImageOrFiles;
    }
    return true;
}

CSMenu* Sub(std::span<CSMenu* const> subs, size_t i)
{
    // A sub-menu the caller did not supply becomes null, and the item is then added without one.
    return i < subs.size() ? subs[i] : nullptr;
}

void Empty(CSMenu& menu)
{
    // Refilling depends on this: items left from the last opening would make Append skip the new
    // ones as duplicates and keep their old enabled and ticked states.
    menu.Release(0);
}

// Appends the rows of a table; nested[i] receives nested table i.
void AppendRows(const MenuState& state, CSMenu& menu, std::span<const MenuTableItem> rows,
                int32_t id, std::span<CSMenu* const> nested)
{
    for (const MenuTableItem& row : rows) {
        CSMenu* submenu = nullptr;
        if (row.submenu >= 0) {
            submenu = Sub(nested, static_cast<size_t>(row.submenu));
            if (submenu != nullptr) {
                Empty(*submenu);
                // The nested rows are looked up under the parent's id. Passing no further
                // sub-menus limits the nesting to one level.
                AppendRows(state, *submenu, NestedMenuTable(id, row.submenu), id, {});
            }
        }
        Append(menu, row.key, row.command, row.caption != nullptr ? Text(row.caption) : u"", row.icon,
               nullptr, submenu);
        // EnableItem addresses items by command, so the rule of a row with command 0 has no
        // effect.
        if (row.command != 0 && !RuleHolds(state, row.rule)) menu.EnableItem(row.command, 0);
    }
}

// Only the first row is read from kSelection; the others are repeated here to add accelerators. A
// changed key, command or caption has to be changed in both places, since MenuTable hands out the
// table.
void BuildSelectionMenu(const MenuState& state, CSMenu& menu, std::span<CSMenu* const> subs)
{
    const std::u16string ctrl = Text(u"Ctrl");
    auto accel = [&ctrl](char16_t c) { return ctrl + u"+" + c; };
    const auto& all = kSelection[0];
    Append(menu, all.key, all.command, Text(all.caption), -1, accel(u'A').c_str(), nullptr);
    // The remaining items are left out, not greyed, when nothing is selected.
    if (!state.hasSelection) return;
    Append(menu, u'N', 16003, Text(u"menuSelNone"), -1, accel(u'D').c_str(), nullptr);
    Append(menu, u'I', 16002, Text(u"menuSelInverse"), -1, accel(u'I').c_str(), nullptr);
    Append(menu, 0, 0, u"", -1, nullptr, nullptr);
    CSMenu* modify = Sub(subs, 0);
    if (modify != nullptr) {
        Empty(*modify);
        AppendRows(state, *modify, kSelModifySub, kMenuSelection, {});
    }
    Append(menu, u'M', 0, Text(u"munuSelModify"), -1, nullptr, modify);
    Append(menu, u'F', 16004, Text(u"selfeather"), -1, nullptr, nullptr);
    Append(menu, u'R', 16009, Text(u"menudelSel"), -1, Text(u"Del"), nullptr);
    Append(menu, 0, 16005, Text(u"selinpaint"), -1, nullptr, nullptr);
}

void BuildHelpSystemMenu(const MenuState& state, CSMenu& menu)
{
    Append(menu, u'H', 21004, Text(u"menuHelp"), -1, nullptr, nullptr);
    Append(menu, 0, 0, u"", -1, nullptr, nullptr);
    Append(menu, 0, 21500, Text(u"defaultLang"), -1, nullptr, nullptr);
    // The default row is ticked when there is no language list or no language has been chosen.
    if (state.languages == nullptr || state.languages->chosen.empty()) menu.CheckItem(21500, 1);
    if (state.languages != nullptr) {
        const auto& entries = state.languages->entries;
        // Both ends of the command range are usable, hence the + 1. Languages beyond the range are
        // left out, so their numbers cannot run into other commands.
        const size_t count = std::min<size_t>(entries.size(), kCmdLastLanguage - kCmdFirstLanguage + 1);
        for (size_t i = 0; i < count; ++i) {
            const int32_t command = static_cast<int32_t>(kCmdFirstLanguage + i);
            Append(menu, 0, command, entries[i].name.c_str(), -1, nullptr, nullptr);
            // The choice is matched by name, ignoring case. If the chosen name is not in the list,
            // no row is ticked, not even the default one.
            if (!state.languages->chosen.empty() &&
                platform::EqualsIgnoreCase(entries[i].name, state.languages->chosen)) {
                menu.CheckItem(command, 1);
            }
        }
    }
    Append(menu, 0, 0, u"", -1, nullptr, nullptr);
    Append(menu, u'S', 21006, Text(u"menuSettings"), -1, nullptr, nullptr);
    Append(menu, u'A', 21003, Text(u"menuAbout"), -1, nullptr, nullptr);
}

void DisableUnavailable(CSMenu& menu)
{
    if (!AvailableHook()) return;
    for (auto& item : menu.m_items) {
        // Entries that open sub-menus are skipped because in the main menu their command is a menu
        // id such as 20, which the hook does not know as a command. Items are only switched off
        // here, so one disabled by its rule stays disabled.
        if (item->command != 0 && item->submenu == nullptr && !AvailableHook()(item->command)) {
            item->enabled = 0;
        }
    }
}

}  // namespace

// The spans point at static tables and stay valid for the whole run. For the selection and help
// menus the table serves other readers only, as BuildMenuById does not use it for them.
std::span<const MenuTableItem> MenuTable(int32_t id)
{
    switch (id) {
    case kMenuTransform: return kTransform;
    case kMenuExposure: return kExposure;
    case kMenuColor: return kColor;
    case kMenuEnhancement: return kEnhancement;
    case kMenuSelection: return kSelection;
    case kMenuHelpSystem: return kHelpSystem;
    case kMenuFile: return kFile;
    case kMenuEdit: return kEdit;
    case kMenuBlendMode: return kBlend;
    case kMenuMasking: return kMasking;
    default: return {};
    }
}

// The index is the submenu column of the parent's row, so the pairs here must match the numbers
// used in kEnhancement and kSelection.
std::span<const MenuTableItem> NestedMenuTable(int32_t id, int32_t index)
{
    if (id == kMenuEnhancement && index == 0) return kSharpenSub;
    if (id == kMenuEnhancement && index == 1) return kBlurSub;
    if (id == kMenuSelection && index == 0) return kSelModifySub;
    return {};
}

std::span<const char16_t* const> MenuExtraKeys()
{
    return kExtraKeys;
}

void SetCommandAvailableHook(CommandAvailableHook hook)
{
    AvailableHook() = std::move(hook);
}

bool IsCommandAvailable(int32_t command)
{
    return !AvailableHook() || AvailableHook()(command);
}

MenuState MenuStateFor(const CBVDoc* document, const HistoryStore* history, int32_t editionFlag)
{
    MenuState s;
    if (document != nullptr) {
        // The lock covers only the copying of these values. The menu is then built from the copy
        // without holding the document.
        std::lock_guard<std::recursive_mutex> guard(document->m_lock);
        s.haveDocument = true;
        s.layerCount = document->LayerCount();
        s.hasSelection = document->m_selection.HasPixels();
    }
    if (history != nullptr) {
        s.historyIndex = history->m_current;
        s.historyCount = static_cast<int32_t>(history->m_entries.size());
        // One entry with a step is enough to enable "apply on others".
        for (const HistoryEntry& e : history->m_entries) s.anyReplayableStep |= e.hasStep != 0;
    }
    constexpr uint32_t kCfDibV5 = 17;
    s.clipboardHasImageOrFiles = ClipboardHasFormat(platform::kCfDib) ||
                                 ClipboardHasFormat(kCfDibV5) || ClipboardHasFormat(platform::kCfHdrop);
    // Only the address is kept, so the builders read the list as it is when they run.
    s.languages = &GetLanguageList();
    s.editionFlag = editionFlag;
    return s;
}

void BuildMenuById(const MenuState& state, CSMenu& menu, int32_t id, std::span<CSMenu* const> submenus)
{
    Empty(menu);
    switch (id) {
    case kMenuSelection:
        // The menu was emptied above, so without a document it stays empty.
        if (state.haveDocument) BuildSelectionMenu(state, menu, submenus);
        break;
    case kMenuHelpSystem:
        BuildHelpSystemMenu(state, menu);
        break;
    default:
        AppendRows(state, menu, MenuTable(id), id, submenus);
        break;
    }
    // The blend modes are the layer panel's own commands, not the page's.
    if (id == kMenuBlendMode) return;
    DisableUnavailable(menu);
    // Two is the most sub-menus a numbered menu hangs (the enhancement menu). Their items need
    // their own pass because DisableUnavailable does not descend into sub-menus.
    for (size_t i = 0; i < submenus.size() && i < 2; ++i) {
        if (submenus[i] != nullptr) DisableUnavailable(*submenus[i]);
    }
}

void BuildMenuById(const CBVDoc* document, const HistoryStore* history, CSMenu& menu, int32_t id,
                   std::span<CSMenu* const> submenus)
{
    // The edition flag only affects the order in FillEditorMainMenu, so 0 makes no difference
    // here.
    BuildMenuById(MenuStateFor(document, history, 0), menu, id, submenus);
}

int FillEditorMainMenu(const MenuState& state, CSMenu& menu, std::span<CSMenu* const> submenus)
{
    Empty(menu);
    if (submenus.size() < kMainMenuSubmenus) return 0;
    // All twelve are checked before anything is added, because addMenu dereferences its sub-menu
    // without a test.
    for (CSMenu* sub : submenus.first(kMainMenuSubmenus)) {
        if (sub == nullptr) return 0;
    }
    // Slots 0 to 2 are the nested sub-menus; the nine addMenu calls take 3 to 11 in call order.
    // Another addMenu call needs kMainMenuSubmenus raised.
    size_t next = 3;
    auto addMenu = [&](int32_t id, const char16_t* caption, std::span<CSMenu* const> nested) {
        CSMenu* sub = submenus[next++];
        BuildMenuById(state, *sub, id, nested);
        Append(menu, 0, id, Text(caption), -1, nullptr, sub);
    };
    addMenu(kMenuFile, u"menuFile", {});
    addMenu(kMenuEdit, u"menuEdit", {});
    addMenu(kMenuHelpSystem, u"albumsysmenu", {});
    Append(menu, 0, 0, u"", -1, nullptr, nullptr);
    Append(menu, 0, 18001, Text(u"menuWizard"), 22, nullptr, nullptr);
    const std::pair<int32_t, const char16_t*> adjustments[] = {
        {kMenuTransform, u"menuTransform"},
        {kMenuExposure, u"menuExposure"},
        {kMenuColor, u"menuColor"},
        {kMenuEnhancement, u"menuEnhancement"},
    };
    const std::span<CSMenu* const> enhancementNested = submenus.first(2);
    auto addAdjustment = [&](const std::pair<int32_t, const char16_t*>& a) {
        addMenu(a.first, a.second, a.first == kMenuEnhancement ? enhancementNested : std::span<CSMenu* const>{});
    };
    // Exactly one of the two masking lines runs. The slots shift with it: masking gets slot 6 and
    // transform 7 in edition 1, otherwise transform gets 6 and masking 10.
    if (state.editionFlag == 1) addMenu(kMenuMasking, u"masking", {});
    for (const auto& a : adjustments) addAdjustment(a);
    if (state.editionFlag != 1) addMenu(kMenuMasking, u"masking", {});
    addMenu(kMenuSelection, u"menuSelection", submenus.subspan(2, 1));
    Append(menu, 0, 18002, Text(u"Photo Property"), 23, nullptr, nullptr);
    Append(menu, 0, 0, u"", -1, nullptr, nullptr);
    Append(menu, u'C', 21001, Text(u"menuClose"), -1, nullptr, nullptr);
    // The sub-menus already had their pass in BuildMenuById, so this one only asks about 18001,
    // 18002 and 21001.
    DisableUnavailable(menu);
    return 1;
}

ImageList& GetMenuIcons()
{
    static ImageList icons;
    return icons;
}

int LoadMenuIcons()
{
    ImageList& icons = GetMenuIcons();
    // Emptying first keeps a reload from adding a second set of frames behind the old one, where
    // the table's indices would still find the old pictures.
    icons.Clear();
    return LoadImageFrames(std::u16string_view(GetSkinPath(u"menuicon.png")), icons, kMenuIconWidth);
}
