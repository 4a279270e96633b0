// Every string-table key, skin image and dialog layout the dialog bases and
// the adjustment dialogs ask for, so that one test can check that the
// shipped resources hold them all.
#pragma once

#include <cstdint>

#include "ui/ResourceKeys.h"

// The list is kept by hand beside the code that uses the keys. BuildBlendModeMenu, for one, takes
// its keys from BlendModeKey, so a mode added to that menu needs its key entered here too, or the
// test passes without looking for it. The strings are lookup keys and have to match the string
// table letter for letter, with their spaces, the slash in dlgAmount/Opacity and spellings such as
// dlgThresholdTittle; tidying one here alone leaves the key a dialog asks for unchecked. The
// array's length follows from its rows, so there is no count to update.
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
    // The tone and colour, film and threshold dialogs.
    {u"dlgColorMix", nullptr},
    {u"dlgOutput", nullptr},
    {u"dlgRed", nullptr},
    {u"dlgGreen", nullptr},
    {u"dlgBlue", nullptr},
    {u"dlgY", nullptr},
    {u"dlgConstant", nullptr},
    {u"dlgSource", nullptr},
    {u"dlgCMRGB", nullptr},
    {u"dlgCMYUV", nullptr},
    {u"hisColorMix", nullptr},
    {u"dlgAdjColor", nullptr},
    {u"dlgRGB", nullptr},
    {u"dlgHSL", nullptr},
    {u"dlgHue", nullptr},
    {u"dlgSat", nullptr},
    {u"dlgLumin", nullptr},
    {u"dlgHueRange", nullptr},
    {u"hisAdjColor", nullptr},
    {u"Film adjustion", nullptr},
    {u"Film adjustion desc", nullptr},
    {u"Exposure", nullptr},
    {u"Dynamic range", nullptr},
    {u"Color temperature", nullptr},
    {u"Color boost", nullptr},
    {u"Grain", nullptr},
    {u"Sharpness", nullptr},
    {u"hisFilmAdjust", nullptr},
    {u"dlgThresholdTittle", nullptr},
    {u"dlgThresholdTip", nullptr},
    {u"dlgMethod", nullptr},
    {u"dlgThreshold", nullptr},
    {u"dlgTransition", nullptr},
    {u"dlgAdaptiveArea", nullptr},
    {u"TM_fix", nullptr},
    {u"TM_adaptive", nullptr},
    {u"TM_Diffuse", nullptr},
    {u"TM_Halftone", nullptr},
    {u"hisThreshold", nullptr},
    {u"dlgToneMaker", nullptr},
    {u"dlgRGBblender", nullptr},
    {u"dlgMonoopacity", nullptr},
    {u"dlgReferencecolor", nullptr},
    {u"dlgColor bias", nullptr},
    {u"dlgAmount", nullptr},
    {u"dlgShadow", nullptr},
    {u"dlgMid", nullptr},
    {u"dlgHigh", nullptr},
    {u"refColorTip", nullptr},
    {u"hisToneMaker", nullptr},
    {u"SpotMetering", nullptr},
    {u"SpotMeteringTip", nullptr},
    {u"WhiteBalance", nullptr},
    {u"WBTip", nullptr},
    {u"dlgVividColor", nullptr},
    {u"Original", nullptr},
    {u"ColorContrasty", nullptr},
    {u"SaturateImprove", nullptr},
    {u"PaintRGB", nullptr},
};

// As with the keys, an image that a dialog begins to use is checked only once it has a row here.
// kDialogLayouts below is kept by hand too: its 192 is the value of kFilterBlendLayout in
// FilterBlendDlg.h written out again, so a new number there has to be repeated here.
inline constexpr SkinImage kDialogSkinImages[] = {
    {u"basic", u"viewmode.png", 16, 8},
    {u"skin", u"rgbblend.png", 16, 1},
    {u"skin", u"bigcheck.png", 64, 1},
};

// Layouts: the progress dialog, brightness and contrast, the blend dialog;
// film, channel mixer, colour adjustment, threshold, tone maker, point click.
inline constexpr int32_t kDialogLayouts[] = {160, 157, 192, 136, 158, 159, 166, 161, 155};
