// Reading and writing photo metadata in files (JPEG, PNG, TIFF through exiv2;
// camera raw through RawInput; TGA size only). The program's property ids map
// to EXIF as follows: 0..31 are GPS tags, 20507 is the embedded thumbnail's
// JPEG data, ids of the EXIF directory's tag table go to the EXIF directory,
// every other id (including the keyword text 53089) to IFD0.
//
// Writes never re-encode the picture: exiv2 rewrites the metadata segments of
// a copy in memory, and the copy replaces the file through a temporary file
// beside it. Image-structure tags are never written from an item list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/PhotoInfo.h"
#include "platform/Utf.h"

// Prepares the metadata library once per process (safe to call from any
// thread; called by every function below).
void InitMetadataLibrary();

// Fills info from a file: every field and the item list start absent, then
// size, file data and items. 0 when the file cannot be read; a file whose metadata cannot be
// decoded still gives file size, time and name with width and height 0.
int ReadPhotoInfo(PhotoInfo& info, const std::string& path);

// Rewrites a JPEG, PNG or TIFF file's metadata with the record's fields.
int UpdateFileExif(const std::string& path, const PhotoInfo& info);

// The same for an edit of a photo in place: only the fields whose values
// differ from the file's own are written; every other tag, the colour space
// and the picture data stay as they are.
int UpdateFileExifEdits(const std::string& path, const PhotoInfo& info);

// Writes the record's items and fields into a JPEG, PNG or TIFF file (after a
// picture was saved); the embedded thumbnail is removed. 1 with nothing done
// for other types; 0 when the write failed.
int SaveExifToFile(const PhotoInfo& info, const std::string& path);

// Adds one keyword to a JPEG file's keyword text (rules in the .cpp).
int AddPhotoKeyword(const std::string& path, PhotoInfo& info, std::u16string_view keyword);

// The same for the program's UTF-16 paths.
inline int ReadPhotoInfo(PhotoInfo& info, std::u16string_view path)
{
    return ReadPhotoInfo(info, platform::ToUtf8(path));
}
inline int UpdateFileExif(std::u16string_view path, const PhotoInfo& info)
{
    return UpdateFileExif(platform::ToUtf8(path), info);
}
inline int UpdateFileExifEdits(std::u16string_view path, const PhotoInfo& info)
{
    return UpdateFileExifEdits(platform::ToUtf8(path), info);
}
inline int SaveExifToFile(const PhotoInfo& info, std::u16string_view path)
{
    return SaveExifToFile(info, platform::ToUtf8(path));
}
inline int AddPhotoKeyword(std::u16string_view path, PhotoInfo& info, std::u16string_view keyword)
{
    return AddPhotoKeyword(platform::ToUtf8(path), info, keyword);
}

// The embedded EXIF thumbnail (JPEG data) of a file held in memory; 0 when
// there is none.
int ReadExifThumbnail(const uint8_t* data, size_t size, std::vector<uint8_t>& jpeg);

// Removes the Orientation item from a JPEG held in memory, leaving every other
// byte of the picture as it was. 1 also when there was none.
int RemoveOrientationItem(std::vector<uint8_t>& jpeg);
