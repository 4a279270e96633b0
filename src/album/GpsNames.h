// Names the user gave to place nodes of the search tree, kept in gpsname.set
// in the maker's per-user folder (read from the program folder when the user
// has none): a u16 record size, then records of that size.
#pragma once

#include "album/SearchCondition.h"

#include <string>
#include <string_view>
#include <vector>

// 344 bytes as stored: the place node's latitude and longitude conditions
// (near: centre x 10000, tolerance 1000 or 200) and the name.
struct GpsPlaceRecord {
    SearchCondition latitude;
    SearchCondition longitude;
    char16_t name[32];
};
static_assert(sizeof(GpsPlaceRecord) == 344);

struct GpsPlaceList {
    std::vector<GpsPlaceRecord> records;  // file order
    std::string folder;                   // empty until GetGpsNamePath built it
    std::string filePath;
};

// Builds (once) the path of the user's gpsname.set, creating its folder.
int GetGpsNamePath(GpsPlaceList& list);
// Reads the user's file, else the program folder's; neither: the list stays
// (1). A record size above 344: the list stays, 0. A record size of 0 reads
// no records. Shorter records are padded with zero bytes.
int LoadGpsPlaceNames(GpsPlaceList& list);
// Writes the u16 344 and every record, through a temporary file; 0 on failure.
int SaveGpsPlaceNames(GpsPlaceList& list);
// The first record naming a node with these place conditions, or -1.
int FindGpsPlace(const GpsPlaceList& list, const SearchCondition& latitude, const SearchCondition& longitude);
// Names the place (replacing the name of its record, else appending one).
// Returns the record's index.
int SetGpsPlaceName(GpsPlaceList& list, const SearchCondition& latitude, const SearchCondition& longitude,
                    std::u16string_view name);
