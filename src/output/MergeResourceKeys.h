// Every string-table key, skin image and dialog layout the album's merge
// commands ask for, so that one test can check that the shipped resources
// hold them all.
#pragma once

#include <cstdint>

#include "ui/ResourceKeys.h"

inline constexpr ResourceKey kMergeStringKeys[] = {
    {u"dlg3DPhotoMaker", nullptr}, {u"leftright", nullptr},      {u"dlg3DSwap", nullptr},
    {u"dlg3DLeftRight", nullptr},  {u"dlg3DRedBlue", nullptr},   {u"dlg3DAlign", nullptr},
    {u"mpofile", nullptr},         {u"Save MPO file", nullptr},  {u"cannotmergeraw", nullptr},
    {u"photonotsame", u"s"},       {u"merge", nullptr},          {u"2photoatleast", nullptr},
    {u"Cannotalign", nullptr},     {u"Sharpensuggest", nullptr}, {u"BuildMap", u"s"},
    {u"ErrOpeninbat", u"s"},       {u"ErrorSave", nullptr},      {u"unexpect", nullptr},
    {u"dlgHDR", nullptr},          {u"dlgHDRTip", nullptr},      {u"dlgHighlightdetail", nullptr},
    {u"dlgMiddetail", nullptr},    {u"dlgShadowdetail", nullptr}, {u"dlgEnhance", nullptr},
    {u"dlgRadius", nullptr},       {u"2or3photo", nullptr},
};

inline constexpr SkinImage kMergeSkinImages[] = {
    {u"skin", u"3dmerge.png", 24, 3},
};

inline constexpr int32_t kMergeLayouts[] = {203, 190};
