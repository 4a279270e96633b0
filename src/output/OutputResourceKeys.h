// Every string-table key and dialog layout the print dialogs ask for, so
// that one test can check that the shipped resources hold them all.
#pragma once

#include <cstdint>

#include "ui/ResourceKeys.h"

// A constant table that pairs each string key with a second string, which is null for all but
// three entries. Nothing links it to the dialogs at build time, so a key that a print dialog
// starts to use has to be added here by hand, spelled exactly as the dialog asks for it, spaces
// and capitals included. Being inline, the array is one object shared by all the sources that
// include the header.
inline constexpr ResourceKey kPrintStringKeys[] = {
    {u"dlgPrintSingle", nullptr},  {u"dlgSizeInInch", nullptr},       {u"dlgWidth", nullptr},
    {u"dlgHeight", nullptr},       {u"dlgAlignment", nullptr},        {u"dlgHorizon", nullptr},
    {u"dlgVertical", nullptr},     {u"Left", nullptr},                {u"Center", nullptr},
    {u"Right", nullptr},           {u"Top", nullptr},                 {u"Bottom", nullptr},
    {u"printfailed", nullptr},     {u"dlgBatchPrint", nullptr},       {u"dlgPrint", nullptr},
    {u"dlgCopysize", nullptr},     {u"dlgFileToPrint", nullptr},      {u"dlgCustomPrintSize", nullptr},
    {u"inch", nullptr},            {u"dlgAutoArrange", nullptr},      {u"dlgMethodofCrop", nullptr},
    {u"dlgAddPhoto", nullptr},     {u"dlgRemoveCopy", nullptr},       {u"dlgAddCopy", nullptr},
    {u"dlgAddCopyAll", nullptr},   {u"dlgSavePapersize", nullptr},    {u"dlgDeleteSizePreset", nullptr},
    {u"addfullcopy", nullptr},     {u"dlgCropCrop", nullptr},         {u"dlgCropLeave", nullptr},
    {u"dlgCropSmart", nullptr},    {u"Cannotfitin", nullptr},         {u"CustomizeCopy", u"ff"},
    {u"pagescount", u"ddd"},       {u"errwhenprintprepare", u"s"},    {u"PreparingCopies", nullptr},
    {u"dlgPreset", nullptr},       {u"Give a name", nullptr},         {u"bvprtfile", nullptr},
};

// The layout numbers stand here as plain literals, so renumbering a print layout or adding one
// means changing this list too.
inline constexpr int32_t kPrintLayouts[] = {184, 185};
