/*
 * Hands out names for temporary files inside a locked folder of this run and clears away what
 * ended runs left behind. The first naming or purge call goes through InitLocked, which checks the
 * root, makes the folder and keeps its lock file open under flock. That flock is the sign of life
 * between processes: a purge that cannot take it leaves the folder's files alone. One mutex guards
 * the folder, the descriptor and the list of names; it is not re-entrant, so methods that hold it
 * call InitLocked, not Init.
 */
#include "platform/TempFiles.h"

#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kInstancePrefix = "inst-";
constexpr const char* kLockName = "lock";
constexpr std::string_view kTempExtension = ".bvtmp";
constexpr size_t kMaxNameLength = 63;

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Takes a full snapshot first, so callers may delete entries while they walk the result. A folder
// that cannot be opened gives the same empty list as an empty one.
std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool SameLocalDay(time_t a, time_t b)
{
    tm ta{};
    tm tb{};
    // When a time cannot be converted the days count as equal, which makes the purge keep the
    // file.
    if (!::localtime_r(&a, &ta) || !::localtime_r(&b, &tb)) return true;
    // Only the day of the month counts: a file of the same day number of an
    // earlier month is kept, as crash recovery has always allowed.
    return ta.tm_mday == tb.tm_mday;
}

// Deletes the stale *.bvtmp regular files of folder; returns how many.
int PurgeFolderFiles(const std::string& folder, time_t now)
{
    int deleted = 0;
    for (const std::string& name : ListFolder(folder)) {
        if (!EndsWith(name, kTempExtension)) continue;
        const std::string path = folder + name;
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link with the right ending is skipped,
        // not followed.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (SameLocalDay(st.st_mtime, now)) continue;
        if (::unlink(path.c_str()) == 0) ++deleted;
    }
    return deleted;
}

// A folder holding nothing but its lock file.
bool OnlyLockLeft(const std::string& folder)
{
    const std::vector<std::string> names = ListFolder(folder);
    return names.empty() || (names.size() == 1 && names[0] == kLockName);
}

// Makes sure root exists, is a real folder of this user and private.
bool PrepareRoot(const std::string& root)
{
    // Trailing slashes must go before the lstat below: with one at the end it would follow a link
    // and report the target instead.
    std::string bare = root;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    const size_t slash = bare.find_last_of('/');
    // Refuses a root directly under "/" (such as "/tmp") and a bare relative name; neither leaves
    // a parent path to create.
    if (slash == std::string::npos || slash == 0) return false;
    if (!CreateFolderTree(bare.substr(0, slash), 0700)) return false;
    // EEXIST is accepted here because the checks that follow decide whether what already exists is
    // a folder owned by this user.
    if (::mkdir(bare.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(bare.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(bare.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace

CTempArea::CTempArea(std::string root) : m_root(WithSlash(std::move(root))) {}

// Closing the descriptor gives up the flock. Files still on disk stay there, and a later purge by
// another run can then take the lock.
CTempArea::~CTempArea()
{
    if (m_lockFd >= 0) ::close(m_lockFd);
}

int CTempArea::Init()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return InitLocked();
}

int CTempArea::InitLocked()
{
    if (!m_instance.empty()) return 1;
    if (m_root.size() < 2 || !PrepareRoot(m_root)) return 0;
    // Another instance's clean-up may remove a subfolder in the moment
    // between its creation and its lock; then the lock we hold is no longer
    // linked, and we start over with a new subfolder.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string folder = m_root + kInstancePrefix + "XXXXXX";
        if (!::mkdtemp(folder.data())) return 0;
        folder += '/';
        const std::string lockPath = folder + kLockName;
        // O_CLOEXEC matters because a flock lasts as long as any copy of its descriptor: a started
        // program that inherited it would keep the folder looking alive after this process ended.
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        struct stat held {};
        struct stat linked {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::lstat(lockPath.c_str(), &linked) == 0 && held.st_ino == linked.st_ino &&
            held.st_dev == linked.st_dev) {
            m_lockFd = fd;
            m_instance = folder;
            return 1;
        }
        ::close(fd);
    }
    return 0;
}

std::string CTempArea::InstanceFolder()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_instance;
}

std::vector<std::string> CTempArea::OwnNames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_names;
}

std::string CTempArea::MakeTempFileName(std::string_view prefix)
{
    return MakeTempFileName(prefix, static_cast<int64_t>(::time(nullptr)));
}

std::string CTempArea::MakeTempFileName(std::string_view prefix, int64_t unixSeconds)
{
    // A '/' could lead the name out of the instance folder, and a zero character would cut the
    // path short at c_str().
    if (prefix.find('/') != std::string_view::npos || prefix.find('\0') != std::string_view::npos)
        return {};
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!InitLocked()) return {};
    // The low 32 bits as a signed number, as the names always had.
    uint32_t number = static_cast<uint32_t>(static_cast<uint64_t>(unixSeconds));
    // The counter is unsigned so that raising it may wrap; only the printed form is signed. Prefix
    // "a" at 1700000000 gives "a1700000000.bvtmp", while 2147483648 prints as -2147483648.
    for (int attempt = 0; attempt < 100000; ++attempt, ++number) {
        std::string name(prefix);
        name += std::to_string(static_cast<int32_t>(number));
        name += kTempExtension;
        // With a ten-digit number and the six characters of the extension, 47 bytes remain for the
        // prefix.
        if (name.size() > kMaxNameLength) return {};
        if (std::find(m_names.begin(), m_names.end(), name) != m_names.end()) continue;
        struct stat st {};
        const std::string path = m_instance + name;
        // Only ENOENT proves the name free. A dangling link or another lstat error counts as
        // taken, and the next number is tried.
        if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) continue;
        m_names.push_back(name);
        return path;
    }
    return {};
}

void CTempArea::DeleteOwnTempFiles()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_instance.empty()) return;
    for (const std::string& name : m_names) ::unlink((m_instance + name).c_str());
    // A file that could not be deleted, or one not named here, keeps the folder, its lock and the
    // name list in place.
    if (OnlyLockLeft(m_instance)) {
        ::unlink((m_instance + kLockName).c_str());
        if (::rmdir(m_instance.c_str()) == 0) {
            ::close(m_lockFd);
            m_lockFd = -1;
            // Back to the state before Init, so the next request for a name sets up a fresh
            // subfolder.
            m_instance.clear();
            m_names.clear();
        }
    }
}

int CTempArea::PurgeStaleTempFiles(time_t now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Initialising first makes m_instance known, so that the loop below can leave this run's own
    // folder out.
    if (!InitLocked()) return 0;
    int deleted = PurgeFolderFiles(m_root, now);
    for (const std::string& name : ListFolder(m_root)) {
        if (name.rfind(kInstancePrefix, 0) != 0) continue;
        const std::string folder = m_root + name + "/";
        if (folder == m_instance) continue;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        const std::string lockPath = folder + kLockName;
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // No lock file: a subfolder being set up right now, or one whose
            // owner got no further. Only an empty one goes.
            ::rmdir(folder.c_str());
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {  // its instance is running
            ::close(fd);
            continue;
        }
        // The flock stays held during the deletion and the removal of the folder. Files kept for
        // their date also keep the folder, for a later purge.
        deleted += PurgeFolderFiles(folder, now);
        if (OnlyLockLeft(folder)) {
            ::unlink(lockPath.c_str());
            ::rmdir(folder.c_str());
        }
        ::close(fd);
    }
    return deleted;
}

// Relative values of the variables are ignored. The result is empty when neither variable helps
// and there is no home folder.
std::string DefaultTempRoot()
{
    const char* own = std::getenv("BREVANT_TMP");
    if (own && own[0] == '/') return WithSlash(own);
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return WithSlash(cache) + "Brevant/tmp/";
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : WithSlash(home) + ".cache/Brevant/tmp/";
}

CTempArea& TempArea()
{
    // Built once, on first use, so later changes to the environment do not move the root.
    static CTempArea area(DefaultTempRoot());
    return area;
}

std::u16string MakeTempFileName(std::u16string_view prefix)
{
    const std::string path = TempArea().MakeTempFileName(ToUtf8(prefix));
    // History stores keep the path in 512 units with the terminator.
    std::u16string wide = ToUtf16(path);
    // At most 511 units fit beside the terminator; a longer path comes back empty, though its name
    // stays recorded in the area.
    return wide.size() < 512 ? wide : std::u16string();
}

std::string TempFolder()
{
    // Does not initialise the area, so the folder may not exist yet.
    return TempArea().Root();
}

int CreateTempFile(std::string_view prefix, CFile& file, std::string& path)
{
    // Another process may create the file between the check of the name and the open. Each try
    // records its name, so the next one gets a different name.
    for (int attempt = 0; attempt < 16; ++attempt) {
        path = TempArea().MakeTempFileName(prefix);
        if (path.empty()) return 0;
        if (file.Open(path, CFile::kCreateNew)) return 1;
    }
    path.clear();
    return 0;
}

}  // namespace platform
