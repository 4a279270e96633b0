#include "ui/PasteFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/Utf.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"
#include "ui/UIResources.h"

namespace {

enum class Outcome { Done, Skipped, Refused, Failed };

std::string TrimSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RealPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

bool IsInside(const std::string& inner, const std::string& outer)
{
    if (inner.empty() || outer.empty()) return false;
    if (inner == outer) return true;
    const std::string prefix = outer == "/" ? outer : outer + "/";
    return inner.compare(0, prefix.size(), prefix) == 0;
}

// A name beside `path` that does not exist yet, for a copy into the same folder.
std::string FreeCopyName(const std::string& folder, const std::string& name, bool isDir)
{
    std::string stem = name;
    std::string ext;
    const size_t dot = name.rfind('.');
    if (!isDir && dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    struct stat st {};
    for (int n = 2; n < 10000; ++n) {
        std::string candidate = folder + "/" + stem + " (" + std::to_string(n) + ")" + ext;
        if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return candidate;
    }
    return std::string();
}

std::string TempBeside(const std::string& target, const char* pattern)
{
    const size_t slash = target.rfind('/');
    return (slash == std::string::npos ? std::string(".") : target.substr(0, slash)) + "/" + pattern;
}

// Puts an entry under its final name. Without replace, a name that appeared
// meanwhile is never overwritten (the rename then fails).
bool Place(const std::string& from, const std::string& to, bool replace)
{
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {  // a file system without the flag
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the copy beside the target under a temporary name and renames it
// over the target only when every byte is there.
bool CopyRegularFile(const std::string& source, const std::string& target, const struct stat& st, bool replace)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return false;
    std::string temp = TempBeside(target, ".brevant-paste-XXXXXX");
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[1 << 16]);
    if (!buffer) ok = false;
    while (ok) {
        const ssize_t n = ::read(in, buffer.get(), 1 << 16);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = WriteAll(out, buffer.get(), static_cast<size_t>(n));
    }
    ok = ok && ::fchmod(out, st.st_mode & 07777) == 0;
    // A copy keeps the time the photo was last changed, as the album sorts by it.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ok && ::futimens(out, times) == 0;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (ok) ok = Place(temp, target, replace);
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool CopyLink(const std::string& source, const std::string& target, bool replace)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(source.c_str(), buf, sizeof buf);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return false;
    std::string temp = TempBeside(target, ".brevant-link-XXXXXX");
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // reserves a free name
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(temp.c_str());
    if (::symlink(std::string(buf, static_cast<size_t>(n)).c_str(), temp.c_str()) != 0) return false;
    if (!Place(temp, target, replace)) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Copies one entry; folders recursively, merging into an existing folder.
// Links are copied as links, never followed, so a tree cannot loop.
bool CopyTree(const std::string& source, const std::string& target, bool replace)
{
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return CopyRegularFile(source, target, st, replace);
    if (S_ISLNK(st.st_mode)) return CopyLink(source, target, replace);
    if (!S_ISDIR(st.st_mode)) return false;  // devices, pipes, sockets: not ours to copy
    struct stat existing {};
    bool created = false;
    if (::lstat(target.c_str(), &existing) == 0) {
        if (!S_ISDIR(existing.st_mode)) return false;
    } else if (::mkdir(target.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
        return false;
    } else {
        created = true;
    }
    struct DirCloser {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, DirCloser> dir(::opendir(source.c_str()));
    if (!dir) return false;
    bool ok = true;
    // readdir gives null both at the end and on a failure: errno tells them
    // apart. A listing cut short must fail the copy, or a move would delete
    // the entries that were never copied.
    errno = 0;
    while (dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            ok = CopyTree(source + "/" + name, target + "/" + name, replace) && ok;
        }
        errno = 0;
    }
    if (errno != 0) ok = false;
    // A folder merged into keeps its own permissions; only a new one takes the source's.
    if (created) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
        ::chmod(target.c_str(), st.st_mode & 07777);
    }
    return ok;
}

bool RemoveTree(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(path), ec);
    return !ec;
}

// A move keeps the entry when it can (rename); across file systems it copies
// and deletes the source only after the whole copy succeeded.
bool MoveEntry(const std::string& source, const std::string& target, bool merge, bool replace)
{
    if (!merge && Place(source, target, replace)) return true;
    if (!merge && errno != EXDEV) return false;
    struct stat st {};
    const bool isNew = ::lstat(target.c_str(), &st) != 0;
    if (!CopyTree(source, target, replace)) {
        // A folder that did not arrive whole is taken away again, so that no
        // half of it looks moved while the whole stays at its source.
        if (isNew) RemoveTree(target);
        return false;
    }
    return RemoveTree(source);
}

Outcome PasteOne(const std::string& source, const std::string& folder, const std::string& folderReal, bool move,
                 const PasteFilesUi& ui)
{
    struct stat st {};
    if (source.empty() || source[0] != '/' || ::lstat(source.c_str(), &st) != 0) return Outcome::Failed;
    const std::string name = BaseName(source);
    if (name.empty() || name == "." || name == "..") return Outcome::Failed;
    const bool isDir = S_ISDIR(st.st_mode);
    if (isDir && IsInside(folderReal, RealPath(source))) {
        if (ui.tell) {
            ui.tell(FormatText(GetLocalFormat(GetUIResources().stringTable, u"pasteIntoItself", u"s",
                                              u"The folder \"%s\" cannot be put inside itself."),
                               {platform::ToUtf16(name)}, 1024));
        }
        return Outcome::Refused;
    }
    std::string target = folder + "/" + name;
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {
        if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) {
            // Pasted where it already is: a move has nothing to do, a copy gets a free name.
            if (move) return Outcome::Skipped;
            target = FreeCopyName(folder, name, isDir);
            if (target.empty()) return Outcome::Failed;
            return CopyTree(source, target, false) ? Outcome::Done : Outcome::Failed;
        }
        const bool bothDirs = isDir && S_ISDIR(existing.st_mode);
        if (isDir != S_ISDIR(existing.st_mode)) {
            if (ui.tell) {
                ui.tell(FormatText(GetLocalFormat(GetUIResources().stringTable, u"pasteKindClash", u"s",
                                                  u"\"%s\" cannot replace an item of another kind."),
                                   {platform::ToUtf16(name)}, 1024));
            }
            return Outcome::Refused;
        }
        if (!ui.askReplace || !ui.askReplace(platform::ToUtf16(name), bothDirs)) return Outcome::Skipped;
        if (move) return MoveEntry(source, target, bothDirs, true) ? Outcome::Done : Outcome::Failed;
        return CopyTree(source, target, true) ? Outcome::Done : Outcome::Failed;
    }
    if (move) return MoveEntry(source, target, false, false) ? Outcome::Done : Outcome::Failed;
    if (CopyTree(source, target, false)) return Outcome::Done;
    // A partial copy of a new folder is removed again; a new file never appeared.
    if (isDir) RemoveTree(target);
    return Outcome::Failed;
}

}  // namespace

PasteFilesUi MessageBoxPasteUi()
{
    PasteFilesUi ui;
    ui.askReplace = [](const std::u16string& name, bool folder) {
        const std::u16string text =
            folder ? FormatText(GetLocalFormat(GetUIResources().stringTable, u"pasteMergeAsk", u"s",
                                               u"The folder \"%s\" already exists here. Put the pasted items "
                                               u"into it, replacing files of the same name?"),
                                {name}, 1024)
                   : FormatText(GetLocalFormat(GetUIResources().stringTable, u"pasteReplaceAsk", u"s",
                                               u"\"%s\" already exists in this folder. Replace it?"),
                                {name}, 1024);
        return ShowMessageBox(text, 1, kMessageBoxYesNo) == 6;
    };
    ui.tell = [](const std::u16string& text) { ShowMessageBox(text, 3, kMessageBoxOk); };
    return ui;
}

int32_t PasteFilesIntoFolder(const std::vector<std::u16string>& sources, std::u16string_view folder, bool move,
                             const PasteFilesUi& ui, PasteFilesResult* result)
{
    PasteFilesResult counts;
    const std::string folderPath = TrimSlashes(platform::ToUtf8(folder));
    struct stat st {};
    if (folderPath.empty() || ::stat(folderPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        counts.failed = static_cast<int32_t>(sources.size());
    } else {
        const std::string folderReal = RealPath(folderPath);
        for (const std::u16string& source : sources) {
            switch (PasteOne(TrimSlashes(platform::ToUtf8(source)), folderPath, folderReal, move, ui)) {
            case Outcome::Done: ++counts.done; break;
            case Outcome::Skipped: ++counts.skipped; break;
            case Outcome::Refused: ++counts.refused; break;
            case Outcome::Failed: ++counts.failed; break;
            }
        }
    }
    // The user learns what did not arrive; refusals were told one by one.
    if (counts.failed > 0 && ui.tell) {
        ui.tell(FormatText(GetLocalFormat(GetUIResources().stringTable, u"pasteFailed", u"d",
                                          u"%d of the pasted items could not be copied or moved. Nothing that "
                                          u"failed to move was removed from its place."),
                           {counts.failed}, 1024));
    }
    if (result) *result = counts;
    return counts.failed == 0 && counts.refused == 0 ? 1 : 0;
}
