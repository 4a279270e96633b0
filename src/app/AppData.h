// Per-user data of the application: config.dat (favourite folders, the
// folder the album shows, the catalogue's scan folders), the folder steps of
// the start, and the temporary-space check.
//
// config.dat, little-endian, no gaps: u8 version 1; u16 favourite count n;
// n FavoriteFolder records of 2624 bytes; u16 folder length L; L UTF-16
// units of the current album folder (no terminator); u16 scan-folder count m;
// m UTF-16 paths of 1024 units (2048 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace platform {
class CTempArea;
}

// One favourite of the album: 2624 bytes in config.dat.
struct FavoriteFolder {
    char16_t name[32] = {};    // at most 31 characters
    char16_t path[1024] = {};  // zero-terminated
    uint8_t reserved[512] = {};
};

inline constexpr size_t kFavoriteBytes = 2624;
inline constexpr size_t kScanFolderUnits = 1024;
inline constexpr size_t kFolderUnits = 1024;  // current album folder, terminator included
// The reader has always refused more; the writer keeps to it.
inline constexpr size_t kMaxFavorites = 256;
// Bytes the temporary folder's file system must have free at start (1 GiB).
inline constexpr int64_t kMinTempSpace = 0x40000000;

inline constexpr const char* kInitAppDataFailedText = "Init application data failed";
inline constexpr const char* kWriteConfigFailedText =
    "Can not write application data. The changes to this program settings may loss.";
inline constexpr const char* kNoTempSpaceText = "Not enough disk space to store temp files";

// Application-wide state set up at start (the parts this file fills).
struct AppGlobals {
    std::vector<FavoriteFolder> favorites;
    std::u16string currentFolder;  // at most 1023 units
    std::vector<std::u16string> scanFolders;
    std::string configPath;        // full path of config.dat
    std::string userDataFolder;    // ".../Brevant/"
    std::string programFolder;     // folder of the program file, with '/'
    int32_t editionFlag = 0;       // 1 Korvel edition, 0 Brevant edition
};

// Reads config.dat into g. A missing file gives the defaults (picturesFolder
// as current folder) and is written at once. A damaged file (cut short inside
// the favourites or the folder, a folder longer than 1023 units) gives no
// favourites and picturesFolder, without stopping the start. A file with
// more than 256 favourites (written before the list was capped) keeps the
// first 256. Every text read is forced to end inside its field. Returns 1.
int ReadAppConfig(AppGlobals& g, const std::u16string& picturesFolder);
// Writes config.dat by way of a temporary file and a rename; at most 256
// favourites. 0 when it cannot be written (also when the existing file is
// read-only); the old file then stays as it was and the caller shows
// kWriteConfigFailedText.
int WriteAppConfig(const AppGlobals& g);

// The folder steps of the start: the per-user folder "Brevant" (and the
// maker's folder) under the application-data folder, config.dat, the purge
// of stale temporary files, the program's path in Program\Path, and the
// edition flag from the machine-wide Version\Zedlar. 0 when the
// application-data folder is unknown or the per-user folder cannot be made;
// the caller then shows kInitAppDataFailedText and ends.
int InitAppData(AppGlobals& g, platform::CTempArea& temp, time_t now);

// 1 when the file system of the temporary folder has at least kMinTempSpace
// bytes free (or minBytes, for tests), 0 when not or unknown.
int HasEnoughTempSpace(const std::string& tempFolder, int64_t minBytes = kMinTempSpace);

// The process-wide application state (filled by InitAppData at start).
AppGlobals& GetAppGlobals();
