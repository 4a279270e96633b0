#include "ui/PasteFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/Clock.h"
#include "platform/Utf.h"
#include "platform/Window.h"
#include "ui/LocalFormat.h"
#include "ui/MessageBox.h"
#include "ui/RenderWindow.h"
#include "ui/SProgress.h"
#include "ui/UIResources.h"

namespace {

// A text of the table with one name in it (its "%s"); the English text
// stands in when the table lacks the key or its conversion.
std::u16string TextWithName(const char16_t* key, const char16_t* fallback, const std::u16string& name)
{
    return FormatText(GetLocalFormat(GetUIResources().stringTable, key, u"s", fallback), {name}, 1024);
}

enum class Outcome { Done, Skipped, Refused, Failed };

constexpr size_t kCopyBlock = 1 << 16;
constexpr uint32_t kReportPeriodMs = 100;
// The count before a copy is a guess at the work, not a second copy: a tree
// bigger than this, or slower to list, is under-counted, which only holds the
// percent below 100 until the end.
constexpr size_t kMaxCountedEntries = 100000;
constexpr uint32_t kMaxCountingMs = 1000;

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// The bytes of the regular files at and under path. Links are not followed
// (the copy copies them as links), and links, devices, pipes and the folders
// themselves count 0.
uint64_t CountBytes(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    if (S_ISREG(st.st_mode)) return static_cast<uint64_t>(st.st_size);
    if (!S_ISDIR(st.st_mode)) return 0;
    uint64_t bytes = 0;
    size_t entries = 0;
    const uint32_t start = platform::TickCount();
    std::vector<std::string> pending{path};
    while (!pending.empty() && entries < kMaxCountedEntries && platform::TickCount() - start < kMaxCountingMs) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
        if (!dir) continue;
        while (dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (++entries >= kMaxCountedEntries) break;
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(st.st_mode)) {
                bytes += static_cast<uint64_t>(st.st_size);
            } else if (S_ISDIR(st.st_mode)) {
                pending.push_back(folder + "/" + entry->d_name);
            }
        }
    }
    return bytes;
}

// The share of the counted bytes done, told to the sink at most every
// kReportPeriodMs and only when the whole percent grows. Before the end it
// stays below 100, as files may have grown since they were counted; the end
// reports 100. Shown lazily, by the first count; hidden when it goes.
class CPasteProgress {
public:
    explicit CPasteProgress(const PasteProgressSink& sink) : m_sink(sink) {}
    ~CPasteProgress()
    {
        if (m_shown && !m_aside && m_sink.hide) m_sink.hide();
    }
    CPasteProgress(const CPasteProgress&) = delete;
    CPasteProgress& operator=(const CPasteProgress&) = delete;

    // Shows the indicator before the first count; the source's bytes join the total.
    uint64_t Count(const std::string& source)
    {
        if (!m_shown) {
            m_shown = true;
            if (m_sink.show) m_sink.show();
            Report(false);
        }
        const uint64_t bytes = CountBytes(source);
        m_total += bytes;
        return bytes;
    }
    // Called as bytes land (0 between entries), so the window keeps presenting.
    void Advance(uint64_t bytes)
    {
        m_done += bytes;
        if (!m_shown || m_aside) return;
        if (m_sink.idle) m_sink.idle();
        Report(false);
    }
    uint64_t Done() const { return m_done; }
    // A source is over: what it did not copy (declined, refused, failed
    // part-way) counts as done, so the percent still reaches the end.
    void SettleAt(uint64_t done)
    {
        if (done > m_done) Advance(done - m_done);
    }
    void Finish()
    {
        if (m_shown && !m_aside) Report(true);
    }
    // A question or a notice is not shown under a busy ring and a wait cursor.
    void StepAside()
    {
        if (!m_shown || m_aside) return;
        m_aside = true;
        if (m_sink.hide) m_sink.hide();
    }
    void StepBack()
    {
        if (!m_aside) return;
        m_aside = false;
        if (m_sink.show) m_sink.show();
        // The indicator forgot its label while hidden.
        if (m_reported >= 0 && m_sink.percent) m_sink.percent(m_reported);
    }

private:
    void Report(bool end)
    {
        int32_t percent = 100;
        if (!end) {
            // 128 bits: a sparse file may claim a size near the 64-bit limit.
            const unsigned __int128 share =
                m_total == 0 ? 0 : static_cast<unsigned __int128>(m_done) * 100 / m_total;
            percent = static_cast<int32_t>(std::min<unsigned __int128>(99, share));
        }
        if (percent <= m_reported) return;
        const uint32_t now = platform::TickCount();
        if (!end && m_reported >= 0 && now - m_lastReport < kReportPeriodMs) return;
        m_reported = percent;
        m_lastReport = now;
        if (m_sink.percent) m_sink.percent(percent);
    }

    const PasteProgressSink& m_sink;
    bool m_shown = false;
    bool m_aside = false;
    uint64_t m_total = 0;
    uint64_t m_done = 0;
    int32_t m_reported = -1;
    uint32_t m_lastReport = 0;
};

class ProgressAside {
public:
    explicit ProgressAside(CPasteProgress& progress) : m_progress(progress) { m_progress.StepAside(); }
    ~ProgressAside() { m_progress.StepBack(); }
    ProgressAside(const ProgressAside&) = delete;
    ProgressAside& operator=(const ProgressAside&) = delete;

private:
    CPasteProgress& m_progress;
};

// One pasted source: its counted bytes, and whether it was counted yet (a
// move by rename needs no count).
struct SourceWork {
    uint64_t bytes = 0;
    bool counted = false;
};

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
bool CopyRegularFile(const std::string& source, const std::string& target, const struct stat& st, bool replace,
                     CPasteProgress& progress)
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
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBlock]);
    if (!buffer) ok = false;
    while (ok) {
        const ssize_t n = ::read(in, buffer.get(), kCopyBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = WriteAll(out, buffer.get(), static_cast<size_t>(n));
        if (ok) progress.Advance(static_cast<uint64_t>(n));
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
bool CopyTree(const std::string& source, const std::string& target, bool replace, CPasteProgress& progress)
{
    progress.Advance(0);  // many small or empty files still keep the window drawn
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) return CopyRegularFile(source, target, st, replace, progress);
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
            ok = CopyTree(source + "/" + name, target + "/" + name, replace, progress) && ok;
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
bool MoveEntry(const std::string& source, const std::string& target, bool merge, bool replace,
               CPasteProgress& progress, SourceWork& work)
{
    if (!merge && Place(source, target, replace)) return true;
    if (!merge && errno != EXDEV) return false;
    // Two mounts of one file system share a device number yet refuse a
    // rename between them: counted only now that a copy turns out needed.
    if (!work.counted) {
        work.bytes = progress.Count(source);
        work.counted = true;
    }
    struct stat st {};
    const bool isNew = ::lstat(target.c_str(), &st) != 0;
    if (!CopyTree(source, target, replace, progress)) {
        // A folder that did not arrive whole is taken away again, so that no
        // half of it looks moved while the whole stays at its source.
        if (isNew) RemoveTree(target);
        return false;
    }
    return RemoveTree(source);
}

Outcome PasteOne(const std::string& source, const std::string& folder, const std::string& folderReal, bool move,
                 const PasteFilesUi& ui, CPasteProgress& progress, SourceWork& work)
{
    struct stat st {};
    if (source.empty() || source[0] != '/' || ::lstat(source.c_str(), &st) != 0) return Outcome::Failed;
    const std::string name = BaseName(source);
    if (name.empty() || name == "." || name == "..") return Outcome::Failed;
    const bool isDir = S_ISDIR(st.st_mode);
    if (isDir && IsInside(folderReal, RealPath(source))) {
        if (ui.tell) {
            ProgressAside aside(progress);
            ui.tell(TextWithName(u"pasteIntoItself", u"The folder \"%s\" cannot be put inside itself.",
                                 platform::ToUtf16(name)));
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
            return CopyTree(source, target, false, progress) ? Outcome::Done : Outcome::Failed;
        }
        const bool bothDirs = isDir && S_ISDIR(existing.st_mode);
        if (isDir != S_ISDIR(existing.st_mode)) {
            if (ui.tell) {
                ProgressAside aside(progress);
                ui.tell(TextWithName(u"pasteKindClash", u"\"%s\" cannot replace an item of another kind.",
                                     platform::ToUtf16(name)));
            }
            return Outcome::Refused;
        }
        if (!ui.askReplace) return Outcome::Skipped;
        {
            ProgressAside aside(progress);
            if (!ui.askReplace(platform::ToUtf16(name), bothDirs)) return Outcome::Skipped;
        }
        if (move) return MoveEntry(source, target, bothDirs, true, progress, work) ? Outcome::Done : Outcome::Failed;
        return CopyTree(source, target, true, progress) ? Outcome::Done : Outcome::Failed;
    }
    if (move) return MoveEntry(source, target, false, false, progress, work) ? Outcome::Done : Outcome::Failed;
    if (CopyTree(source, target, false, progress)) return Outcome::Done;
    // A partial copy of a new folder is removed again; a new file never appeared.
    if (isDir) RemoveTree(target);
    return Outcome::Failed;
}

// Whether pasting the source copies bytes: always for a copy; for a move,
// across file systems, or into a folder of the same name (a merge copies).
// Sources the paste refuses are not counted (a folder into itself may be the
// whole disk).
bool CopiesBytes(const std::string& source, const std::string& folder, const std::string& folderReal,
                 dev_t folderDevice, bool move)
{
    struct stat st {};
    if (source.empty() || source[0] != '/' || ::lstat(source.c_str(), &st) != 0) return false;
    const std::string name = BaseName(source);
    if (name.empty() || name == "." || name == "..") return false;
    if (S_ISDIR(st.st_mode) && IsInside(folderReal, RealPath(source))) return false;
    if (!move || st.st_dev != folderDevice) return true;
    struct stat existing {};
    return S_ISDIR(st.st_mode) && ::lstat((folder + "/" + BaseName(source)).c_str(), &existing) == 0 &&
           S_ISDIR(existing.st_mode) && existing.st_ino != st.st_ino;
}

}  // namespace

PasteProgressSink BusyIndicatorProgress()
{
    PasteProgressSink sink;
    // The window is looked up at every call: a question's modal loop may outlive it.
    sink.show = [] {
        if (CRenderWindow* window = GetRenderWindow()) window->ShowProgress(0, 0, 0, 0);
    };
    sink.percent = [](int32_t percent) {
        CRenderWindow* window = GetRenderWindow();
        // The label holds two digits: the last step shows 99 until the ring goes.
        if (window && window->BusyIndicator()) window->BusyIndicator()->SetPercent(std::min(percent, 99));
    };
    sink.hide = [] {
        if (CRenderWindow* window = GetRenderWindow()) window->HideProgress();
    };
    // The render thread composes the ring, but frames reach the screen only
    // through the UI thread, which is busy copying.
    sink.idle = [] {
        if (CRenderWindow* window = GetRenderWindow()) window->Platform().WaitPresenting(0);
    };
    return sink;
}

PasteFilesUi MessageBoxPasteUi()
{
    PasteFilesUi ui;
    ui.askReplace = [](const std::u16string& name, bool folder) {
        const std::u16string text =
            folder ? TextWithName(u"pasteMergeAsk",
                                  u"The folder \"%s\" already exists here. Put the pasted items "
                                  u"into it, replacing files of the same name?",
                                  name)
                   : TextWithName(u"pasteReplaceAsk", u"\"%s\" already exists in this folder. Replace it?", name);
        return ShowMessageBox(text, 1, kMessageBoxYesNo) == 6;
    };
    ui.tell = [](const std::u16string& text) { ShowMessageBox(text, 3, kMessageBoxOk); };
    ui.progress = BusyIndicatorProgress();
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
        std::vector<std::string> paths;
        paths.reserve(sources.size());
        for (const std::u16string& source : sources) paths.push_back(TrimSlashes(platform::ToUtf8(source)));
        // Hidden on every path when it goes, before the failures are told.
        CPasteProgress progress(ui.progress);
        std::vector<SourceWork> work(paths.size());
        for (size_t i = 0; i < paths.size(); ++i) {
            if (CopiesBytes(paths[i], folderPath, folderReal, st.st_dev, move)) {
                work[i].bytes = progress.Count(paths[i]);
                work[i].counted = true;
            }
        }
        for (size_t i = 0; i < paths.size(); ++i) {
            const uint64_t start = progress.Done();
            switch (PasteOne(paths[i], folderPath, folderReal, move, ui, progress, work[i])) {
            case Outcome::Done: ++counts.done; break;
            case Outcome::Skipped: ++counts.skipped; break;
            case Outcome::Refused: ++counts.refused; break;
            case Outcome::Failed: ++counts.failed; break;
            }
            progress.SettleAt(start + work[i].bytes);
        }
        progress.Finish();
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

int32_t MovePathNoReplace(std::u16string_view from, std::u16string_view to)
{
    const std::string source = TrimSlashes(platform::ToUtf8(from));
    const std::string target = TrimSlashes(platform::ToUtf8(to));
    struct stat st {};
    if (source.empty() || target.empty() || source[0] != '/' || target[0] != '/' ||
        ::lstat(source.c_str(), &st) != 0)
        return 0;
    if (::lstat(target.c_str(), &st) == 0) {
        errno = EEXIST;
        return 0;
    }
    const PasteProgressSink quiet;
    CPasteProgress progress(quiet);
    SourceWork work;
    return MoveEntry(source, target, false, false, progress, work) ? 1 : 0;
}
