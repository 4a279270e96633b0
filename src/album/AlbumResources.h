// Every string-table key and skin image the album's lists ask for, so that
// one test can check that the shipped resources hold them all.
#pragma once

#include "ui/ResourceKeys.h"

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
