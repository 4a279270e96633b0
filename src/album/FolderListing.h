// Lists one folder into the album's photo list: its subfolders, then its
// image files (by extension), sorted by the list's key. A rebuild clears the
// list first; a refresh keeps the items of entries that still exist, with
// their ids and thumbnails, and only adds what is new. Hidden entries (names
// beginning with a dot) are left out.
#pragma once

#include <string>

class CSAlbumPhotoList;

// 1 when the folder could be read (the list then shows it), 0 otherwise (the
// list is left as it was). withParent lists ".." first among the folders
// (below a root of the folder tree).
int ListFolderIntoPhotoList(CSAlbumPhotoList& list, const std::u16string& folder, bool refresh,
                            bool withParent = false);
