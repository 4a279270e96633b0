// Every string-table key, skin picture and dialog layout the wizard and the
// printer choice ask for, so that one test can check that the shipped
// resources hold them all.
#pragma once

#include <cstdint>

#include "ui/ResourceKeys.h"

// The keys follow the tables in WizardDlg.cpp: first each tile's title and notes, then the button
// tooltips in button order, and last the printer texts. A new or renamed key there has to be
// entered here too, with exactly the same spelling, including forms such as wxExDynamic and
// dlgspSharenContrast. The wizard itself does not fail on a missing string, because its Text
// function falls back to showing the key, so a gap is noticed only by comparing this list with the
// resources.
inline constexpr ResourceKey kWizardStringKeys[] = {
    {u"dlgWizard", nullptr},         {u"dlgCloseWizard", nullptr},      {u"dlgWizardAfterOpen", nullptr},
    {u"wzExposure", nullptr},        {u"wzUnderExposure", nullptr},     {u"wzNarrowDynamic", nullptr},
    {u"wzColor", nullptr},           {u"wzTemp", nullptr},              {u"wzColorBias", nullptr},
    {u"wzSharpen", nullptr},         {u"wzSpBlur", nullptr},            {u"wzSpFoggy", nullptr},
    {u"wzNoise", nullptr},           {u"wzDescreen", nullptr},          {u"wzHighISO", nullptr},
    {u"wzDistort", nullptr},         {u"wzBarrel", nullptr},            {u"wzPerspective", nullptr},
    {u"wzPurple", nullptr},          {u"wzChromatic", nullptr},         {u"wzPortrait", nullptr},
    {u"wzSkinClean", nullptr},       {u"wzRemoveSpot", nullptr},        {u"wzRedeye", nullptr},
    {u"wzShape", nullptr},           {u"wzVividColor", nullptr},        {u"wzObject", nullptr},
    {u"wzInstantFilter", nullptr},   {u"wzExClick", nullptr},           {u"wzExVisual", nullptr},
    {u"wxExDynamic", nullptr},       {u"WhiteBalance", nullptr},        {u"VisualChanges", nullptr},
    {u"menuColorAuto", nullptr},     {u"dlgspSharpenPixel", nullptr},   {u"dlgspSharenContrast", nullptr},
    {u"hisDefog", nullptr},          {u"hisNR", nullptr},               {u"hisDescreen", nullptr},
    {u"Free Rotate", nullptr},       {u"Correct Barrel Distort", nullptr}, {u"menuFreeCrop", nullptr},
    {u"hisPurpleFringe", nullptr},   {u"dlgSkin", nullptr},             {u"wzEraseSpot", nullptr},
    {u"wzChangeShape", nullptr},     {u"wzRemoveRedeye", nullptr},      {u"dlgChoosePrinter", nullptr},
    {u"dlgPrinters", nullptr},       {u"PrinterPdf", nullptr},          {u"PrinterPdfFile", nullptr},
    {u"PrinterNone", nullptr},
};

// cellWidth 0: a single picture.
inline constexpr SkinImage kWizardSkinImages[] = {
    {u"skin", u"wizard.png", 50, 17},       {u"skin", u"EXPOSURE.jpg", 0, 0},  {u"skin", u"COLOR.jpg", 0, 0},
    {u"skin", u"CONTRASTY.jpg", 0, 0},      {u"skin", u"noise.jpg", 0, 0},     {u"skin", u"LENSERROR.jpg", 0, 0},
    {u"skin", u"PORTRAIT.jpg", 0, 0},       {u"skin", u"VIVIDCOLOR.jpg", 0, 0}, {u"skin", u"inpaint.jpg", 0, 0},
    {u"skin", u"instantfilter.png", 0, 0},
};

// 187 repeats the value of kWizardLayout in WizardDlg.h as a plain number, so the two must be
// changed together. Without that layout RunWizardDialog returns 0 and no wizard appears.
inline constexpr int32_t kWizardLayouts[] = {187, 214};
