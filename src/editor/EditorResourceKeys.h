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
};
