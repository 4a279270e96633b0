// Every string-table key and skin image the album's lists ask for, so that
// one test can check that the shipped resources hold them all.
#pragma once

#include "ui/ResourceKeys.h"

// Lists the texts, pictures and dialog layouts the album needs, as constant tables with no code of
// their own. Each string entry pairs a key with the arguments its text is formatted with, one
// letter for each: "ddd" for three numbers, "s" for one string, nullptr for none. The tables form
// two sets, one for the lists and the folder page and one for the dialogs, and a key used on both
// sides, such as exifFlash, stands in both. A missing key is easy to overlook at run time, because
// the dialogs then show the key itself as text.
inline constexpr ResourceKey kAlbumListStringKeys[] = {
    {u"AlbumView", nullptr},      {u"AlbumEdit", nullptr},    {u"maskBlue", nullptr},
    {u"maskInout", nullptr},      {u"menuBatchPrint", nullptr}, {u"Batch", nullptr},
    {u"LLRL", nullptr},           {u"LLRR", nullptr},         {u"Rotate as Exif", nullptr},
    {u"AlbumRename", nullptr},    {u"AlbumDelete", nullptr},  {u"FileCopy", nullptr},
    {u"FileCut", nullptr},        {u"FilePaste", nullptr},    {u"FilePasteTag", nullptr},
    {u"menuMultiNr", nullptr},    {u"menuMultiHDR", nullptr}, {u"menuMulti3D", nullptr},
    {u"AddTag", nullptr},         {u"Property", nullptr},     {u"menuNewFolder", nullptr},
    {u"Refresh", nullptr},        {u"exifFlash", nullptr},    {u"RawCannotprint", nullptr},
    {u"ShotTime", u"ddd"},        // year, month, day
    {u"LastModify", u"ddddd"},    // year, month, day, hour, minute
    // The album page's toolbar.
    {u"menu", nullptr},           {u"devit", nullptr},        {u"BatchTool", nullptr},
    {u"Multishot", nullptr},      {u"Batchprint", nullptr},   {u"Sort", nullptr},
    {u"ListSizeChange", nullptr}, {u"menuViewList", nullptr}, {u"menuViewThumb", nullptr},
    {u"menuViewThumbBig", nullptr}, {u"menuSortName", nullptr}, {u"menuSortDate", nullptr},
    {u"menuSortModify", nullptr}, {u"albumphotomenu", nullptr}, {u"menuExit", nullptr},
    {u"New folder", nullptr},     {u"New Folder Tip", nullptr}, {u"AddFav", nullptr},
    {u"AddFav2", nullptr},        {u"AddFavTip", nullptr},    {u"FavoritesFull", nullptr},
    {u"menuLoadProj", nullptr},
};

// The two numbers are a frame width in pixels and a count of frames, as the EXIF icon strip
// further down shows with 16 and its four named frames. So imgtype.png holds 8 frames, each 20
// wide, while 0, 0 asks for no division into frames. The least size of folderthumb.png is not part
// of its entry: 198 x 198 stands in the comment alone.
inline constexpr SkinImage kAlbumListSkinImages[] = {
    {u"skin", u"folderthumb.png", 0, 0},  // at least 198 x 198: folder miniatures go on it
    {u"skin", u"unknownthumb.png", 0, 0},
    {u"skin", u"imgtype.png", 20, 8},
    {u"skin", u"exif.png", 0, 0},
    {u"skin", u"camera.png", 0, 0},
    {u"skin", u"menucopy.png", 0, 0},
    {u"skin", u"menucut.png", 0, 0},
    {u"skin", u"menupaste.png", 0, 0},
};

// The album's file operations and its EXIF, tag and rename dialogs.
inline constexpr ResourceKey kAlbumDialogStringKeys[] = {
    {u"Photo Property", nullptr}, {u"Edit", nullptr},           {u"OK", nullptr},
    {u"Cancel", nullptr},         {u"dlgGoMap", nullptr},       {u"exifFile", nullptr},
    {u"exifName", nullptr},       {u"exifWidth", nullptr},      {u"exifHeight", nullptr},
    {u"exifLength", nullptr},     {u"exifFileModifyTime", nullptr}, {u"exifGeneral", nullptr},
    {u"exifMaker", nullptr},      {u"exifModel", nullptr},      {u"exifSoft", nullptr},
    {u"exifDesc", nullptr},       {u"exifArtist", nullptr},     {u"exifCopyright", nullptr},
    {u"exifCamera", nullptr},     {u"exifTime", nullptr},       {u"exifColorSpace", nullptr},
    {u"exifFnumber", nullptr},    {u"exifShutter", nullptr},    {u"exifISO", nullptr},
    {u"exifProgram", nullptr},    {u"exifBias", nullptr},       {u"exifMeter", nullptr},
    {u"exifFlash", nullptr},      {u"exifFlashEnergy", nullptr}, {u"exifLight", nullptr},
    {u"exifFocal", nullptr},      {u"exifDistance", nullptr},   {u"exifGPS", nullptr},
    {u"exifLatitude", nullptr},   {u"exifLongitude", nullptr},  {u"ColorSpaceEnum", nullptr},
    {u"ExposureProgram", nullptr}, {u"MeteringMode", nullptr},  {u"TrueFalse", nullptr},
    {u"LightSource", nullptr},    {u"exifDateErr", nullptr},    {u"propUpdateErr", nullptr},
    {u"Add/Edit Tags", nullptr},  {u"dlgDefined Tags", nullptr}, {u"Tag(s) in current photo", nullptr},
    {u"New tag", nullptr},        {u"Tagnoblank", nullptr},     {u"TagTooLong", nullptr},
    {u"AddTagFailed", nullptr},   {u"dlgRename", nullptr},      {u"dlgRemoveConvert", nullptr},
    {u"dlgConvertonly", nullptr}, {u"fmtJpg", nullptr},         {u"fmtBmp", nullptr},
    {u"fmtPng", nullptr},         {u"errorrename", nullptr},    {u"errorllr", u"s"},
    {u"nonjpgcannotllr", nullptr}, {u"renamefolder", nullptr},  {u"trashAsk", u"d"},
    {u"deleteAsk", u"d"},         {u"trashFailed", u"s"},       {u"deleteFailed", u"s"},
    {u"renameFailed", u"s"},
    {u"ManagementFav", nullptr},  {u"Management Favourites", nullptr}, {u"Rename", nullptr},
    {u"Delete", nullptr},
};

// The order of the frames in exiftag.png matters: CExifDlg gives frame 0 to the file group, 1 to
// general, 2 to camera and 3 to GPS. The width 16 is held a second time as kIconWidth in
// ExifDlg.cpp, where the strip is loaded, so the two must change together. With fewer frames the
// groups past the end get no icon.
inline constexpr SkinImage kAlbumDialogSkinImages[] = {
    {u"skin", u"exiftag.png", 16, 4},  // file, general, camera, GPS
    {u"skin", u"arrow.png", 16, 3},    // frames 1 and 2 are used
    {u"skin", u"close.png", 0, 0},
};

// The EXIF, tag and rename dialogs and the favourites manager.
inline constexpr int32_t kAlbumDialogLayouts[] = {131, 135, 186, 130};
