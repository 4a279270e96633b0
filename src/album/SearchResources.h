// Every string-table key and dialog layout the album's search pane and its
// dialogs ask for, so that one test can check the shipped resources.
#pragma once

#include <cstdint>

#include "ui/ResourceKeys.h"

// The second member is null for a text used as it stands and u"s" for one with a string to fill
// in: MarkPath, for one, puts the missing folder in place of the "%s" of "pathnotfind". A key
// newly asked for by these dialogs has to be added here too, or the resource test does not cover
// it.
inline constexpr ResourceKey kSearchStringKeys[] = {
    {u"timenode", nullptr}, {u"gpsnode", nullptr}, {u"tagnode", nullptr}, {u"searchnode", nullptr},
    {u"noexif", nullptr}, {u"JPGFile", nullptr}, {u"RAWFile", nullptr}, {u"OtherType", nullptr},
    {u"Jan", nullptr}, {u"Feb", nullptr}, {u"Mar", nullptr}, {u"Apr", nullptr}, {u"May", nullptr},
    {u"Jun", nullptr}, {u"Jul", nullptr}, {u"Aug", nullptr}, {u"Sep", nullptr}, {u"Oct", nullptr},
    {u"Nov", nullptr}, {u"Dec", nullptr}, {u"Createnewcatalog", nullptr}, {u"Setupcatalog", nullptr},
    {u"Removecatalog", nullptr}, {u"RenameGPS", nullptr}, {u"RenameGPSTip", nullptr}, {u"Refresh", nullptr},
    {u"AddTagFailed", nullptr}, {u"Cannotaddtag", nullptr}, {u"DeletecatalogWarning", nullptr},
    {u"menuFolderMode", nullptr}, {u"menuSearchMode", nullptr}, {u"menuSetSearchScope", nullptr},
    {u"Firsttimesearching", nullptr}, {u"Select Searching Scope", nullptr},
    {u"Check the folder with photos", nullptr}, {u"pathnotfind", u"s"}, {u"nopathset", nullptr},
    {u"Create Searching Catalog", nullptr}, {u"Name of catalog", nullptr}, {u"Basic Information", nullptr},
    {u"TagTime", nullptr}, {u"Exif", nullptr}, {u"SubStringFileName", nullptr}, {u"FileType", nullptr},
    {u"FileTypeEnum", nullptr}, {u"Filelength", nullptr}, {u"SetRange", nullptr}, {u"From", nullptr},
    {u"To", nullptr}, {u"FileShape", nullptr}, {u"FileShapeEnum", nullptr}, {u"TimeRange", nullptr},
    {u"FromTime", nullptr}, {u"ToTime", nullptr}, {u"TagKeyword", nullptr}, {u"TagANDOR", nullptr},
    {u"ORAND", nullptr}, {u"HaveExif", nullptr}, {u"AllYesNo", nullptr}, {u"MakerKeyword", nullptr},
    {u"ModelKeyword", nullptr}, {u"exifFlash", nullptr}, {u"exifISO", nullptr}, {u"exifFnumber", nullptr},
    {u"exifShutter", nullptr}, {u"ErrorPropSet", u"s"}, {u"NoCondition", nullptr}, {u"NameNotSet", nullptr},
};

// Choice lists and the option values the catalogue dialog relies on.
struct SearchChoiceList {
    const char16_t* key;
    // Option values, not positions: the fourth choice of FileTypeEnum has the value 100, not 3.
    int32_t values[6];
    // Number of values in use. The unused tail is filled with zeros and 0 is also a real option,
    // so the end can't be told from the values: AllYesNo holds 0, 1, 2, 0, 0, 0 with a count of 3.
    int32_t count;
};
// FileShapeEnum fills all six places; a longer list needs a larger array in SearchChoiceList.
inline constexpr SearchChoiceList kSearchChoiceLists[] = {
    {u"FileTypeEnum", {0, 1, 8, 100}, 4}, {u"FileShapeEnum", {0, 1, 2, 3, 4, 5}, 6},
    {u"AllYesNo", {0, 1, 2}, 3},          {u"SetRange", {0, 1}, 2},
    {u"ORAND", {0, 1}, 2},
};

// 133 is kSearchScopeDialogId, and the two must change together.
inline constexpr int32_t kSearchDialogLayouts[] = {133, 134};
