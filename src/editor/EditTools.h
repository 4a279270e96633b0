// The editing tools of the process: one object of each tool class, made
// before the main window exists (ConstructEditTools), made ready once the
// window is up (InitEditTools: each tool gets its id, its frame of
// "toolbar.png" and its tooltip, then it is registered), their option panels
// released when the window goes (EndAllTools) and the objects destroyed at
// the end of the process (DestroyEditTools).
//
// Which tool classes a build has is the list in EditTools.cpp
// (BuiltInEditTools): each tool adds one line there when it lands. A tool id
// without an object has no palette button to press and no menu command.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "editor/Tool.h"

class CSEditView;

// One tool of the table: its id (and palette button), the string-table key of
// its tooltip and its frame of "toolbar.png".
struct ToolInfo {
    int32_t id;
    const char16_t* tooltipKey;
    int32_t frame;
};

// Every tool in the order of construction and initialisation.
inline constexpr ToolInfo kToolTable[] = {
    {kToolPolygon, u"toolPolygon", 0},    {kToolRange, u"toolRange", 3},
    {kToolCrop, u"toolCrop", 12},         {kToolFreeCrop, u"toolFreeCrop", 13},
    {kToolShape, u"toolShape", 8},        {kToolRepair, u"toolRepair", 9},
    {kToolRedeye, u"toolRedeye", 10},     {kToolMove, u"toolMove", 14},
    {kToolTrans, u"toolTrans", 15},       {kToolText, u"toolText", 16},
    {kToolFreeSel, u"toolFreeSel", 4},    {kToolRectSel, u"toolRectSel", 1},
    {kToolRoundSel, u"toolRoundSel", 2},  {kToolFreePaint, u"toolFreePaint", 7},
    {kToolCamera, u"toolCamera", 6},
};

// Width of a frame of "toolbar.png".
constexpr int32_t kToolbarFrameWidth = 24;

// The row of an id; null for ids that are no tool.
const ToolInfo* FindToolInfo(int32_t id);

// How a tool object is made.
struct EditToolMaker {
    int32_t id;
    std::function<std::unique_ptr<CTool>()> make;
};

// The tool classes of this build.
std::span<const EditToolMaker> BuiltInEditTools();

// Makes one object for each maker whose id is in the table (a second maker
// of an id is ignored), in the table's order. Replaces the objects of an
// earlier call (after ending them).
void ConstructEditTools(std::span<const EditToolMaker> makers = BuiltInEditTools());
// Loads the toolbar frames, initialises every tool object in the table's
// order and then registers them all, and gives the menu commands of the
// registered tools their handlers. 0 when "toolbar.png" cannot be loaded or a
// tool's Init fails; nothing is registered then.
int32_t InitEditTools();
// Releases the option panels of the registered tools and empties the
// registered list (and the tools' menu commands). The objects stay.
void EndAllTools();
// EndAllTools, then the toolbar frames and the tool objects go, in the
// reverse order of construction.
void DestroyEditTools();

// A view that goes: no tool keeps it as its view.
void ForgetToolView(const CSEditView* view);

// The tool object of an id; null when this build has none.
CTool* GetEditTool(int32_t id);
// The tool's frame of "toolbar.png" once InitEditTools loaded it, else null.
const ImageBGRA8* GetToolbarFrame(int32_t id);
