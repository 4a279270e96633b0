// Every string-table key, skin image and dialog layout the dialog bases and
// the adjustment dialogs ask for, so that one test can check that the
// shipped resources hold them all.
#pragma once

#include <cstdint>

#include "ui/ResourceKeys.h"

inline constexpr ResourceKey kDialogStringKeys[] = {
    {u"algorithmerror", nullptr}, {u"errorApply", nullptr},     {u"viewBefore", nullptr},
    {u"viewAfter", nullptr},      {u"viewCompH", nullptr},      {u"viewCompV", nullptr},
    {u"viewPreview", nullptr},    {u"viewBlendMode", nullptr},  {u"viewMask", nullptr},
    {u"menuMaskSelAll", nullptr}, {u"menuMaskSelCur", nullptr}, {u"dlgBlend", nullptr},
    {u"dlgBlendTip", nullptr},    {u"dlgMode", nullptr},        {u"dlgAmount/Opacity", nullptr},
    {u"bmnormal", nullptr},       {u"bmdarken", nullptr},       {u"bmlighten", nullptr},
    {u"bmmul", nullptr},          {u"bmscreen", nullptr},       {u"bmoverlay", nullptr},
    {u"bmhardlight", nullptr},    {u"bmsoftlight", nullptr},    {u"bmdif", nullptr},
    {u"dlgApply", nullptr},       {u"dlgBriCon", nullptr},      {u"dlgBright", nullptr},
    {u"dlgContrast", nullptr},    {u"hisBricon", nullptr},
};

inline constexpr SkinImage kDialogSkinImages[] = {
    {u"basic", u"viewmode.png", 16, 8},
};

// Layouts: the progress dialog, brightness and contrast, the blend dialog.
inline constexpr int32_t kDialogLayouts[] = {160, 157, 192};
