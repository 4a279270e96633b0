// Every string-table key the edit page, its view and the document opener ask
// for, so that one test can check the shipped resources hold them all.
#pragma once

#include "ui/ResourceKeys.h"

inline constexpr ResourceKey kEditorStringKeys[] = {
    {u"touchup", nullptr},
    {u"tools", nullptr},
    {u"layers", nullptr},
    {u"masks", nullptr},
    {u"history", nullptr},
    {u"hisopen", nullptr},
    {u"onclosesave", nullptr},
    {u"Cannotopenfile", nullptr},
    {u"unexpect", nullptr},
    {u"Unknown", nullptr},
    // The adjust strip's buttons and tooltips.
    {u"menu", nullptr},
    {u"masking", nullptr},
    {u"maskingTip", nullptr},
    {u"transform", nullptr},
    {u"transform_tip", nullptr},
    {u"exposure", nullptr},
    {u"exposure_tip", nullptr},
    {u"color", nullptr},
    {u"color_tip", nullptr},
    {u"enhancement", nullptr},
    {u"enhancement_tip", nullptr},
    // The precondition of free rotation and barrel correction.
    {u"freecropnolayer", nullptr},
    {u"freecropwarning", nullptr},
    // The tool palette: the tools' tooltips and the no-tool button.
    {u"toolPolygon", nullptr},
    {u"toolRectSel", nullptr},
    {u"toolRange", nullptr},
    {u"toolCrop", nullptr},
    {u"toolFreeCrop", nullptr},
    {u"toolShape", nullptr},
    {u"toolRepair", nullptr},
    {u"toolRedeye", nullptr},
    {u"toolMove", nullptr},
    {u"toolTrans", nullptr},
    {u"toolText", nullptr},
    {u"toolFreeSel", nullptr},
    {u"toolRoundSel", nullptr},
    {u"toolFreePaint", nullptr},
    {u"toolCamera", nullptr},
    {u"notool", nullptr},
    // The history and layer panels.
    {u"hisundo", nullptr},
    {u"hisredo", nullptr},
    {u"hisLayerChange", nullptr},
    {u"hisHideShowLayer", nullptr},
    {u"hisLayerOpacity", nullptr},
    {u"hisChangeBlendMode", nullptr},
    {u"hischangeLayerName", nullptr},
    {u"delLayer", nullptr},
    {u"hismergedown", nullptr},
    {u"newlayer", nullptr},
    {u"newLayername", nullptr},
    {u"LayerCount", nullptr},
    {u"new layer", nullptr},
    {u"del layer", nullptr},
    {u"merge layer", nullptr},
    {u"edit layer", nullptr},
    {u"save layer", nullptr},
    {u"moveup", nullptr},
    {u"movedown", nullptr},
    {u"changelayername", nullptr},
    {u"menublanklayer", nullptr},
    {u"menuloadlayer", nullptr},
    {u"hisLayerUp", nullptr},
    {u"hisLayerDown", nullptr},
};

// Skin images of the editor, with their cell widths and least cell counts.
inline constexpr SkinImage kEditorSkinImages[] = {
    {u"skin", u"toolbar.png", 24, 17},
    {u"skin", u"no.png", 0, 0},
};
