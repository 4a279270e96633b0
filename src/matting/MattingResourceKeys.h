// Every string-table key and skin image the matting pages ask for, so that
// one test can check that the shipped resources hold them all.
#pragma once

#include "ui/ResourceKeys.h"

// Listing a key here does not load it; the code asks for strings by its own literals, so a key
// added or renamed there must be changed here too, or a check over this table misses it. For
// instance, OpenMattingPage asks for pageBluescreen, pageInout and unexpect, and would show those
// raw keys if the strings were absent. Spellings such as maskviewOrginal are lookup keys, not
// display text.
inline constexpr ResourceKey kMattingStringKeys[] = {
    {u"maskreturn", nullptr},
    {u"Cancel", nullptr},
    {u"cancelmatwar", nullptr},
    {u"algorithmerror", nullptr},
    {u"unexpect", nullptr},
    {u"pageBluescreen", nullptr},
    {u"pageInout", nullptr},
    {u"pagemaskgeneraltool", nullptr},
    {u"masksettings", nullptr},
    {u"backgroundpicker", nullptr},
    {u"maskSensitive", nullptr},
    {u"maskFeather", nullptr},
    {u"maskEdgerefine", nullptr},
    {u"maskRemovereflection", nullptr},
    {u"maskMasklevel", nullptr},
    {u"badchromakeycolor", nullptr},
    {u"bestfit", nullptr},
    {u"zoomin_panel", nullptr},
    {u"zoomout_panel", nullptr},
    {u"realsize", nullptr},
    {u"maskviewOrginal", nullptr},
    {u"maskviewNormal", nullptr},
    {u"maskviewBW", nullptr},
    {u"maskviewMask", nullptr},
    {u"maskviewColor", nullptr},
    {u"maskPolygonTool", nullptr},
    {u"maskPaintTool", nullptr},
    {u"maskMattingTool", nullptr},
    {u"maskDesatTool", nullptr},
    {u"maskFeatherTool", nullptr},
    {u"hisundo", nullptr},
    {u"hisredo", nullptr},
    {u"matduplicate", nullptr},
    {u"matLayer", nullptr},
    {u"maskModify", nullptr},
    {u"recovorgcolor", nullptr},
    {u"setbrush", nullptr},
    {u"maskmattefore", nullptr},
    {u"maskmattebk", nullptr},
    {u"maskmattecolortip", nullptr},
    {u"maskmattecolorreset", nullptr},
    {u"maskDesatHue", nullptr},
};

// The array has no end marker, so loops must take its length from the type. The last entry names a
// different first string, basic, so code walking the table cannot assume skin throughout.
inline constexpr SkinImage kMattingSkinImages[] = {
    {u"skin", u"editview.png", 38, 4},
    {u"skin", u"masktool.png", 24, 12},
    {u"skin", u"picker.png", 0, 0},
    {u"skin", u"ok.png", 0, 0},
    {u"basic", u"checkbox.png", 20, 2},
};
