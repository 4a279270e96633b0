/*
 * Connects menu command numbers with the code that carries them out. A constant table gives the
 * known commands a route and an argument, while a separate map, filled at run time, holds the
 * handlers; dispatch needs both a row and a handler. The row's route decides whether the current
 * tool is dropped first, and the handler then receives the id as it was sent. The menus ask the
 * same map whether an item is enabled, so a command stays disabled until its handler is
 * registered.
 */
#include "editor/EditCommand.h"

#include <algorithm>
#include <map>
#include <utility>

#include "app/Language.h"
#include "app/Menus.h"

namespace {

using C = CommandRoute;

// Tool ids of the tools the menus make current.
constexpr int32_t kCropTool = 5, kFreeCropTool = 6, kShapeTool = 7, kRepairTool = 8, kRedeyeTool = 9;

// Rows must stay in ascending id order, because Row() finds them by binary search and could miss
// one out of place. The last value depends on the route: a tool id for kTool, the item the view
// must have for kPanel, the number posted to the history panel for kHistory.
constexpr EditCommandInfo kTable[] = {
    {10001, u"menuCrop", C::kTool, kCropTool},
    {10002, u"menuRotateRight", C::kQuick, 0},
    {10003, u"menuRotateLeft", C::kQuick, 0},
    {10004, u"menuRotateFree", C::kLauncher, 0},
    {10005, u"menuFlipH", C::kQuick, 0},
    {10006, u"menuFlipV", C::kQuick, 0},
    {10007, u"menuBarrel", C::kLauncher, 0},
    {10008, u"menuFreeCrop", C::kTool, kFreeCropTool},
    {10009, u"menuImageSize", C::kLauncher, 0},
    {10010, u"menuExtendCavas", C::kLauncher, 0},
    {10011, u"menuContentResize", C::kLauncher, 0},
    {10012, u"menuShape", C::kTool, kShapeTool},
    {11000, u"menuExVisual", C::kLauncher, 0},
    {11001, u"menuExAutoLevel", C::kQuick, 0},
    {11002, u"menuExAutoContrast", C::kQuick, 0},
    {11003, u"menuExSpot", C::kLauncher, 0},
    {11004, u"menuExBricon", C::kLauncher, 0},
    {11005, u"menuExCurve", C::kLauncher, 0},
    {11006, u"menuExBW", C::kLauncher, 0},
    {11007, u"menuFilm", C::kLauncher, 0},
    {11008, u"menuEnhanceDynamic", C::kLauncher, 0},
    {11011, u"menuExAutoLevel16", C::kQuick, 0},
    {11012, u"menuExAutoContrast16", C::kQuick, 0},
    {12001, u"menuColorAuto", C::kQuick, 0},
    {12002, u"menuColorVisual", C::kLauncher, 0},
    {12003, u"menuColorClick", C::kLauncher, 0},
    {12004, u"menuColorCurve", C::kLauncher, 0},
    {12005, u"menuColorEnhance", C::kLauncher, 0},
    {12006, u"menuColorMix", C::kLauncher, 0},
    {12007, u"menuColorTone", C::kLauncher, 0},
    {12008, u"menuColorAdjust", C::kLauncher, 0},
    {13001, u"menuNoiseReduction", C::kLauncher, 0},
    {13002, u"menuDBSkin", C::kLauncher, 0},
    {13003, u"menuDBClear", C::kTool, kRepairTool},
    {13004, u"menuShapen", C::kQuick, 0},
    {13005, u"menuAdvSharpen", C::kLauncher, 0},
    {13006, u"menuEdgeShrink", C::kQuick, 0},
    {13007, u"menuBlur", C::kQuick, 0},
    {13008, u"menuAdvBlur", C::kLauncher, 0},
    {13009, u"menuLensBlur", C::kLauncher, 0},
    {13010, u"menuDiffuse", C::kLauncher, 0},
    {13011, u"menuStarlight", C::kLauncher, 0},
    {13012, u"menuGradient", C::kLauncher, 0},
    {13013, u"menuFilters", C::kLauncher, 0},
    {13014, u"menuDBRedeye", C::kTool, kRedeyeTool},
    {13015, u"menuSmartErase", C::kQuick, 0},
    {13016, u"menuDefog", C::kLauncher, 0},
    {13017, u"menuAntipurple", C::kLauncher, 0},
    {13018, u"menuDescreen", C::kLauncher, 0},
    {13019, u"menuShapenTexture", C::kQuick, 0},
    {13020, u"menuAntiShake", C::kLauncher, 0},
    {13021, u"menuDeblur", C::kLauncher, 0},
    {16001, u"menuSelAll", C::kView, 0},
    {16002, u"menuSelInverse", C::kView, 0},
    {16003, u"menuSelNone", C::kView, 0},
    {16004, u"selfeather", C::kView, 0},
    {16005, u"selinpaint", C::kView, 0},
    {16006, u"menuSelExpand", C::kView, 0},
    {16007, u"menuSelShrink", C::kView, 0},
    {16008, u"menuSelEdge", C::kView, 0},
    {16009, u"menudelSel", C::kView, 0},
    {18001, u"menuWizard", C::kPanel, 13},
    {18002, u"Photo Property", C::kPanel, 12},
    {20001, u"menuSave", C::kPanel, 11},
    {20002, u"menuPrint", C::kPanel, 22},
    {21001, u"menuClose", C::kWindow, 0},
    {21002, nullptr, C::kNothing, 0},
    {21003, u"menuAbout", C::kWindow, 0},
    {21004, u"menuHelp", C::kWindow, 0},
    {21005, nullptr, C::kNothing, 0},
    {21006, u"menuSettings", C::kWindow, 0},
    {21500, u"defaultLang", C::kLanguage, 0},
    {21501, nullptr, C::kLanguage, 0},
    {22001, u"menuUndo", C::kHistory, 1},
    {22002, u"menuRedo", C::kHistory, 2},
    {22003, u"menuApplyonothers", C::kHistory, 3},
    {22004, u"menuCopy", C::kClipboard, 0},
    {22005, u"menuPaste", C::kClipboard, 1},
    {23001, u"maskBlue", C::kMatting, 0},
    {23002, u"maskInout", C::kMatting, 1},
    {23012, u"menuloadlayer", C::kLoadLayer, 0},
};

std::map<uint32_t, EditCommandHandler>& Handlers()
{
    static std::map<uint32_t, EditCommandHandler> handlers;
    return handlers;
}

const EditCommandInfo* Row(uint32_t id)
{
    // The search stops at the first id not below the one asked, so the equality test is what
    // rejects gaps: 11009 lands on 11011 and gives null. An id above 23012 gives the end, which is
    // tested before it is read.
    const auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                                     [](const EditCommandInfo& row, uint32_t v) { return row.id < v; });
    return it != std::end(kTable) && it->id == id ? &*it : nullptr;
}

const EditCommandHandler* HandlerOf(uint32_t id)
{
    // The result points into the map, so it holds only until that id is erased or the map is
    // cleared.
    const auto it = Handlers().find(id);
    return it != Handlers().end() && it->second ? &it->second : nullptr;
}

}  // namespace

std::span<const EditCommandInfo> EditCommands()
{
    return kTable;
}

const EditCommandInfo* FindEditCommand(uint32_t id)
{
    // Ids 16010 to 16998 borrow the row of 16001, so the returned row's id can differ from the one
    // asked. Handlers are not shared this way: 16500 finds a row but still needs a handler
    // registered under 16500.
    if (id > 16009 && id <= 16998) return Row(16001);
    if (id >= kCmdFirstLanguage && id <= kCmdLastLanguage) return Row(kCmdFirstLanguage);
    return Row(id);
}

bool CommandChangesDocument(uint32_t id)
{
    // The route alone decides, so a new table row gets its answer from the route it is given.
    // Unknown ids count as changing nothing.
    const EditCommandInfo* row = FindEditCommand(id);
    if (row == nullptr) return false;
    switch (row->route) {
    case C::kTool:
    case C::kQuick:
    case C::kLauncher:
    case C::kHistory:
    case C::kClipboard:
    case C::kMatting:
    case C::kLoadLayer:
        return true;
    default:
        return false;
    }
}

void RegisterEditCommand(uint32_t id, EditCommandHandler handler)
{
    // An empty handler removes the entry, and a second registration for the same id replaces the
    // first.
    if (handler) {
        Handlers()[id] = std::move(handler);
    } else {
        Handlers().erase(id);
    }
}

void ClearEditCommands()
{
    Handlers().clear();
}

bool IsEditCommandAvailable(uint32_t id)
{
    if (id >= kCmdFirstLanguage && id <= kCmdLastLanguage) {
        // One handler serves the whole language range, so the list length sets the limit: with
        // three entries, offsets 0 to 2 are available and offset 3 is not.
        return HandlerOf(kCmdDefaultLanguage) != nullptr &&
               id - kCmdFirstLanguage < GetLanguageList().entries.size();
    }
    return HandlerOf(id) != nullptr;
}

void RegisterBasicEditCommands(bool viewHandlesSelection, bool historyPanel)
{
    RegisterEditCommand(kCmdDefaultLanguage, [](IEditCommandTarget&, uint32_t id) {
        SwitchLanguageByCommand(GetLanguageList(), id);
    });
    if (viewHandlesSelection) {
        for (uint32_t id = 16001; id <= 16009; ++id) {
            RegisterEditCommand(id, [](IEditCommandTarget& t, uint32_t n) { t.PostToView(n); });
        }
    }
    if (historyPanel) {
        for (uint32_t id = 22001; id <= 22003; ++id) {
            RegisterEditCommand(id, [](IEditCommandTarget& t, uint32_t n) {
                // The row is used without a null test because 22001 to 22003 are all in the table;
                // they post 1, 2 and 3.
                t.PostToHistoryPanel(FindEditCommand(n)->arg);
            });
        }
    }
    // The menus disable what nobody handles. The blend-mode menu is the
    // layer panel's own and is not asked.
    SetCommandAvailableHook([](int32_t command) {
        // Zero and negative numbers are refused before the cast, which would turn -1 into a huge
        // id.
        return command > 0 && IsEditCommandAvailable(static_cast<uint32_t>(command));
    });
}

EditCommandHandler SelectToolHandler(std::function<void(IEditCommandTarget&, int32_t toolId)> select)
{
    // The tool id is read from the table at each call, so one handler can be registered for
    // several commands: 10001 selects tool 5, 13003 tool 8. Whatever select captures must outlive
    // the registration.
    return [select = std::move(select)](IEditCommandTarget& t, uint32_t id) {
        const EditCommandInfo* row = FindEditCommand(id);
        if (row != nullptr && row->route == C::kTool) select(t, row->arg);
    };
}

int DispatchEditCommand(IEditCommandTarget& target, uint32_t id)
{
    const EditCommandInfo* row = FindEditCommand(id);
    // A kNothing row such as 21002 ends here even if a handler was registered for it.
    if (row == nullptr || row->route == C::kNothing) return 0;
    // The languages share one handler; the others have their own.
    const uint32_t key = row->route == C::kLanguage ? kCmdDefaultLanguage : id;
    if (row->route == C::kLanguage && !IsEditCommandAvailable(id)) return 0;
    const EditCommandHandler* handler = HandlerOf(key);
    // A panel command runs only if the view has the item, so an enabled menu entry can still
    // return 0. The view's panel is released whether or not the handler ran.
    if (row->route == C::kPanel) {
        int ran = 0;
        if (handler != nullptr && target.ViewHasPanelItem(row->arg)) {
            // The wizard runs first and ends with no tool; the others start
            // with none.
            if (id != 18001) target.SelectNoTool();
            (*handler)(target, id);
            if (id == 18001) target.SelectNoTool();
            ran = 1;
        }
        target.ReleaseViewPanel();
        return ran;
    }
    if (handler == nullptr) return 0;
    // Tool commands are left out because their handler makes a tool current itself. So 11001 drops
    // the current tool before running, while 10001 goes straight to its handler, and view, window
    // and language commands leave the tool alone.
    if (CommandChangesDocument(id) && row->route != C::kTool) target.SelectNoTool();
    (*handler)(target, id);
    return 1;
}
