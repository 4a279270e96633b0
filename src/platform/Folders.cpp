/*
 * Derives the program's folders from environment variables, with the system's own records as
 * fallback, and offers the checks and creation steps for them. Nothing is cached, so each call
 * sees the current environment. An unknown base gives an empty string, which the dependent
 * functions pass on instead of building a path from the root.
 */
#include "platform/Folders.h"

#include "platform/File.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// A relative or empty value counts as unset, since it would make the result depend on the working
// directory.
std::string AbsoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    return value;
}

// Keeps the slash: "/opt/app/run" gives "/opt/app/". A path without a slash gives an empty string.
std::string ParentFolder(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

// Value of XDG_PICTURES_DIR in user-dirs.dirs: a quoted text that may start
// with $HOME. Empty when the file or the line is missing.
std::string PicturesFromUserDirs(const std::string& home)
{
    std::string contents;
    const std::string configHome = AppDataFolder();
    if (configHome.empty() || !ReadWholeFile(configHome + "user-dirs.dirs", contents)) return {};
    size_t pos = 0;
    while (pos < contents.size()) {
        size_t end = contents.find('\n', pos);
        if (end == std::string::npos) end = contents.size();
        std::string line = contents.substr(pos, end - pos);
        pos = end + 1;
        const std::string key = "XDG_PICTURES_DIR=\"";
        // The key must start the line, so commented-out entries are skipped. The first line that
        // matches decides; if it is malformed, later ones are not tried.
        if (line.rfind(key, 0) != 0) continue;
        const size_t close = line.find('"', key.size());
        if (close == std::string::npos) return {};
        std::string value = line.substr(key.size(), close - key.size());
        // With home "/home/u", the value "$HOME/Photos" loses its first five characters and
        // becomes "/home/u/Photos". An unknown home empties the value, which the next check
        // rejects.
        if (value.rfind("$HOME", 0) == 0) value = home.empty() ? std::string() : home + value.substr(5);
        if (value.empty() || value[0] != '/') return {};
        return value;
    }
    return {};
}

}  // namespace

// Surplus slashes go first, then a missing one is added: "/a//" becomes "/a/", "/a" becomes "/a/",
// and "/" stays as it is.
std::string WithSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/' && path[path.size() - 2] == '/') path.pop_back();
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string ExecutablePath()
{
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink neither terminates the text nor reports truncation, so a completely filled buffer
    // is taken as a cut-off path and refused.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string ProgramFolder()
{
    const std::string home = AbsoluteEnv("BREVANT_HOME");
    if (!home.empty()) return WithSlash(home);
    return ParentFolder(ExecutablePath());
}

std::string HomeFolder()
{
    const std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    // The strings that entry points to live in this buffer, so the folder is copied into the
    // returned string before the buffer goes away.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir && result->pw_dir[0] == '/')
        return result->pw_dir;
    return {};
}

std::string AppDataFolder()
{
    const std::string config = AbsoluteEnv("XDG_CONFIG_HOME");
    if (!config.empty()) return WithSlash(config);
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : WithSlash(home) + ".config/";
}

std::string UserDataFolder()
{
    const std::string base = AppDataFolder();
    return base.empty() ? std::string() : base + kProgramFolderName + "/";
}

std::string MakerDataFolder()
{
    const std::string base = AppDataFolder();
    return base.empty() ? std::string() : base + kMakerFolderName + "/";
}

std::string PicturesFolder()
{
    const std::string home = HomeFolder();
    const std::string fromFile = PicturesFromUserDirs(home);
    if (!fromFile.empty()) return WithSlash(fromFile);
    return home.empty() ? std::string() : WithSlash(home) + "Pictures/";
}

int64_t FreeDiskSpace(const std::string& folder)
{
    struct statvfs info {};
    if (folder.empty() || ::statvfs(folder.c_str(), &info) != 0) return -1;
    // Block count times block size can exceed 64 bits, so the product is formed in 128 bits and
    // capped at INT64_MAX. This keeps -1 free as the failure value.
    const unsigned __int128 bytes = static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
    constexpr unsigned __int128 kMax = static_cast<unsigned __int128>(INT64_MAX);
    return static_cast<int64_t>(bytes > kMax ? kMax : bytes);
}

int FolderExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int CreateFolder(const std::string& path, unsigned mode)
{
    if (path.empty()) return 0;
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return 1;
    // EEXIST is also set when a plain file has the name, hence the second check. It also accepts a
    // folder that another process created in the meantime.
    return errno == EEXIST && FolderExists(path) ? 1 : 0;
}

int CreateFolderTree(const std::string& path, unsigned mode)
{
    if (path.empty()) return 0;
    if (FolderExists(path)) return 1;
    // Starting at 1 skips the root slash. For "/a/b/c" the loop ensures "/a" and "/a/b", and the
    // final call makes the whole path. With a trailing slash the loop has already made the last
    // folder, and the final call finds it existing. Folders made before a failure remain.
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        const std::string part = path.substr(0, pos);
        if (!FolderExists(part) && !CreateFolder(part, mode)) return 0;
    }
    return CreateFolder(path, mode);
}

}  // namespace platform
