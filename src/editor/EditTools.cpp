/*
 * Keeps one process-wide store of tool objects, toolbar frames and the menu commands bound to the
 * tools. Construction walks kToolTable and looks up a maker for each row, so the table alone
 * decides the order in which tools are made, initialised and registered. Initialisation first ends
 * whatever an earlier run registered, so it can be repeated on the same objects. Ending takes back
 * panels, registrations and menu handlers but keeps the objects; destroying ends first and then
 * drops them. The lookups are linear scans by id that give null for an unknown one.
 */
#include "editor/EditTools.h"

#include <algorithm>
#include <vector>

#include "core/ImageList.h"
#include "editor/CameraTool.h"
#include "editor/EditCommand.h"
#include "editor/ColorRangeTool.h"
#include "editor/CropTool.h"
#include "editor/EditCommand.h"
#include "editor/MoveTool.h"
#include "editor/EditPage.h"
#include "editor/FreeSelTool.h"
#include "editor/PolygonSelTool.h"
#include "editor/RectSelTool.h"
#include "editor/RoundSelTool.h"
#include "editor/FreeCropTool.h"
#include "editor/FreePaintTool.h"
#include "editor/RedeyeTool.h"
#include "editor/RepairTool.h"
#include "editor/ShapeChangeTool.h"
#include "editor/TransTool.h"
#include "ui/UIResources.h"

namespace {

struct ToolSlot {
    int32_t id;
    std::unique_ptr<CTool> tool;
};

struct EditToolState {
    std::vector<ToolSlot> tools;  // in the table's order
    ImageList toolbar;            // frames of "toolbar.png"
    std::vector<uint32_t> commands;  // menu commands given to registered tools
};

// A function-local static is built on the first call, so the store does not depend on the
// initialisation order of other globals.
EditToolState& State()
{
    static EditToolState state;
    return state;
}

}  // namespace

const ToolInfo* FindToolInfo(int32_t id)
{
    for (const ToolInfo& info : kToolTable) {
        if (info.id == id) return &info;
    }
    return nullptr;
}

// The span owns nothing; it stays valid because the vector behind it is static.
std::span<const EditToolMaker> BuiltInEditTools()
{
    // One line per tool class, as each lands:
    //   {kToolCrop, [] { return std::make_unique<CCropTool>(); }},
    static const std::vector<EditToolMaker> makers = {
        {kToolPolygon, [] { return std::make_unique<CPolygonSelTool>(); }},
        {kToolFreeSel, [] { return std::make_unique<CFreeSelTool>(); }},
        {kToolRectSel, [] { return std::make_unique<CRectSelTool>(); }},
        {kToolRoundSel, [] { return std::make_unique<CRoundSelTool>(); }},
        {kToolRange, [] { return std::make_unique<CColorRangeTool>(); }},
        {kToolRepair, [] { return std::make_unique<CRepairTool>(); }},
        {kToolRedeye, [] { return std::make_unique<CRedeyeTool>(); }},
        {kToolFreePaint, [] { return std::make_unique<CFreePaintTool>(); }},
        {kToolCamera, [] { return std::make_unique<CCameraTool>(); }},
        {kToolShape, [] { return std::make_unique<CShapeChangeTool>(); }},
        {kToolCrop, [] { return std::make_unique<CCropTool>(); }},
        {kToolMove, [] { return std::make_unique<CMoveTool>(); }},
        {kToolTrans, [] { return std::make_unique<CTransTool>(); }},
        {kToolFreeCrop, [] { return std::make_unique<CFreeCropTool>(); }},
    };
    return makers;
}

void ConstructEditTools(std::span<const EditToolMaker> makers)
{
    DestroyEditTools();
    EditToolState& s = State();
    for (const ToolInfo& info : kToolTable) {
        auto maker = std::find_if(makers.begin(), makers.end(),
                                  [&info](const EditToolMaker& m) { return m.id == info.id; });
        // A table row without a maker gets no slot: kToolText has none in the built-in list, so
        // GetEditTool returns null for it. The second test matters because calling an empty
        // std::function throws.
        if (maker == makers.end() || !maker->make) continue;
        std::unique_ptr<CTool> tool = maker->make();
        if (tool) s.tools.push_back(ToolSlot{info.id, std::move(tool)});
    }
}

int32_t InitEditTools()
{
    EditToolState& s = State();
    EndAllTools();
    s.toolbar.Clear();
    if (!LoadImageFrames(std::u16string_view(GetSkinPath(u"toolbar.png")), s.toolbar, kToolbarFrameWidth)) {
        s.toolbar.Clear();
        return 0;
    }
    for (ToolSlot& slot : s.tools) {
        // Not null: each slot's id was taken from a row of kToolTable.
        const ToolInfo* info = FindToolInfo(slot.id);
        const ImageBGRA8* frame = GetToolbarFrame(slot.id);
        const char16_t* tooltip = GetLocalString(info->tooltipKey);
        if (!slot.tool->Init(slot.id, frame, tooltip != nullptr ? tooltip : u"")) return 0;
    }
    // A separate loop, so that a tool whose Init fails in the loop above leaves no tool
    // registered.
    for (ToolSlot& slot : s.tools) RegisterEditTool(slot.tool.get());

    // Menu rows that make a tool current get a handler once their tool is there.
    for (const EditCommandInfo& row : EditCommands()) {
        if (row.route != CommandRoute::kTool || !IsRegisteredTool(GetEditTool(row.arg))) continue;
        // The handler looks the tool up by id when the command runs, so it holds no pointer that
        // could outlive the object.
        RegisterEditCommand(row.id, SelectToolHandler([](IEditCommandTarget& target, int32_t toolId) {
            if (CSEditPage* page = target.Page()) page->SetActiveTool(GetEditTool(toolId));
        }));
        s.commands.push_back(row.id);
    }
    return 1;
}

void EndAllTools()
{
    EditToolState& s = State();
    for (ToolSlot& slot : s.tools) {
        CTool& tool = *slot.tool;
        // Panels are released before UnregisterEditTools, because this test would fail for all
        // tools once the registered list is empty.
        if (IsRegisteredTool(&tool) && tool.m_optionPanel != nullptr) tool.m_optionPanel->Release(1);
    }
    UnregisterEditTools();
    for (uint32_t id : s.commands) RegisterEditCommand(id, {});
    s.commands.clear();
}

void DestroyEditTools()
{
    EditToolState& s = State();
    // Handlers and panels go while the tool objects they belong to still exist.
    EndAllTools();
    while (!s.tools.empty()) s.tools.pop_back();
    s.toolbar.Clear();
}

// Called by the view's destructor, since tools outlive views. A tool that has meanwhile moved to
// another view keeps that one.
void ForgetToolView(const CSEditView* view)
{
    for (ToolSlot& slot : State().tools) {
        if (slot.tool->m_view == view) slot.tool->m_view = nullptr;
    }
}

CTool* GetEditTool(int32_t id)
{
    for (ToolSlot& slot : State().tools) {
        if (slot.id == id) return slot.tool.get();
    }
    return nullptr;
}

const ImageBGRA8* GetToolbarFrame(int32_t id)
{
    const ToolInfo* info = FindToolInfo(id);
    ImageList& toolbar = State().toolbar;
    // The count test covers a strip that is too short: with 10 frames, frame 10 of kToolRedeye
    // gives null. The pointer returned below refers into the stored list, so it must not be kept
    // past a reload or DestroyEditTools.
    if (info == nullptr || info->frame >= toolbar.Count()) return nullptr;
    return &toolbar[info->frame];
}
