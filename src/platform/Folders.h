// Where the program's files live: the program folder (resources), the
// application-data folder with the per-user folders, and the user's picture
// folder. Paths are UTF-8 and end in '/' so that names can be appended.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The maker's per-user folder name (settings files of the album and output).
inline constexpr const char* kMakerFolderName = "Marnaq Softwares";
inline constexpr const char* kProgramFolderName = "Brevant";

// Full path of the running executable; empty when the system does not tell.
std::string ExecutablePath();
// The folder holding basic/, skin/ and Schemes/: $BREVANT_HOME, else the
// executable's folder. Empty when neither is known.
std::string ProgramFolder();
// $HOME, else the password database's home folder.
std::string HomeFolder();
// $XDG_CONFIG_HOME (when absolute), else ~/.config.
std::string AppDataFolder();
// AppDataFolder() + "Brevant/" and + "Marnaq Softwares/"; not created here.
std::string UserDataFolder();
std::string MakerDataFolder();
// The user's picture folder (XDG_PICTURES_DIR of user-dirs.dirs), else ~/Pictures.
std::string PicturesFolder();

// Bytes an unprivileged user may still write on the folder's file system;
// -1 when the folder cannot be examined.
int64_t FreeDiskSpace(const std::string& folder);

// Creates one folder whose parent exists: 1 when it exists afterwards (also
// when it existed before), 0 otherwise (a missing parent among others).
int CreateFolder(const std::string& path, unsigned mode = 0755);
// Creates the folder and any missing parents: 1 when it exists afterwards.
int CreateFolderTree(const std::string& path, unsigned mode = 0755);
// 1 when path names a folder (links followed).
int FolderExists(const std::string& path);

// path with exactly one '/' at the end (empty stays empty).
std::string WithSlash(std::string path);

}  // namespace platform
