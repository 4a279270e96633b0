// The private temporary folder and the names of temporary files.
//
// Layout: <root>/ is the user's own folder (mode 0700, never a link); every
// running instance works in its own subfolder <root>/inst-XXXXXX/ and holds
// an flock on the file "lock" inside it for its whole life. Names are
// "<prefix><seconds>.bvtmp" inside that subfolder, so two instances never
// share a file even when they name one in the same second, and clean-up can
// tell a running instance's files (locked subfolder) from those of a run that
// ended (unlocked). The crash-recovery file lies directly in <root>/.
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CFile;

class CTempArea {
public:
    // root: the private temporary folder; created (with its parents) on Init.
    explicit CTempArea(std::string root);
    ~CTempArea();
    CTempArea(const CTempArea&) = delete;
    CTempArea& operator=(const CTempArea&) = delete;

    // Makes sure the root is ours and creates this instance's locked
    // subfolder: 1, or 0 when the root is not a private folder of this user.
    // Called by the first function that needs it.
    int Init();

    // The root with a trailing '/'.
    const std::string& Root() const { return m_root; }
    // This instance's subfolder with a trailing '/'; empty before Init.
    std::string InstanceFolder();

    // A new full path "<instance folder><prefix><seconds>.bvtmp", recorded
    // for DeleteOwnTempFiles. seconds is the low 32 bits of the time as a
    // signed number; a name this run already gave out, or that exists on
    // disk, is never returned: the number is raised until it is free. No file
    // is created, so callers may create it exclusively. Empty on failure.
    std::string MakeTempFileName(std::string_view prefix);
    // Same, timed by the given time (tests pin the second with it).
    std::string MakeTempFileName(std::string_view prefix, int64_t unixSeconds);

    // Deletes every file this run named (failures ignored) and, when nothing
    // else is left, the instance subfolder itself (the lock goes with it).
    void DeleteOwnTempFiles();

    // Deletes *.bvtmp files of runs that ended (unlocked subfolders, and loose
    // files in the root) whose last-write local date has another day of the
    // month than now's local date, and removes subfolders left empty. The
    // files of this and of every other running instance are never touched.
    // Returns the number of files deleted.
    int PurgeStaleTempFiles(time_t now);

    // Names given out so far (bare names, no folder).
    std::vector<std::string> OwnNames();

private:
    int InitLocked();

    std::mutex m_mutex;  // guards everything below
    std::string m_root;
    std::string m_instance;
    int m_lockFd = -1;
    std::vector<std::string> m_names;
};

// The private temporary folder of this user: $BREVANT_TMP, else
// $XDG_CACHE_HOME/Brevant/tmp/, else ~/.cache/Brevant/tmp/ (with '/').
std::string DefaultTempRoot();
// The process's temporary area, rooted at DefaultTempRoot() when first used.
CTempArea& TempArea();

// The process area's forms of the calls above. MakeTempFileName gives the
// full path in UTF-16 (as history stores keep it); empty on failure.
std::u16string MakeTempFileName(std::u16string_view prefix);
std::string TempFolder();

// Opens a new temporary file exclusively (O_EXCL, read and write) under a
// name from MakeTempFileName: 1 with the path, or 0.
int CreateTempFile(std::string_view prefix, CFile& file, std::string& path);

}  // namespace platform
