/*
 * Brings the catalogue up to date with a list of folders on a background thread of idle priority.
 * Run loads the database; ScanAll clears the seen flags, walks the folders, then drops what stayed
 * unseen and saves. ScanFolder finds the image files, and ScanFile marks an unchanged one as seen
 * or reads it anew. The caller and the scan share m_stop, polled between files and folders, and
 * the database, whose lock ScanFile gives up while it reads a file.
 */
#include "album/PhotoScanThread.h"

#include "core/ImageCodec.h"
#include "platform/Folders.h"
#include "platform/Thread.h"
#include "platform/Utf.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <set>
#include <utility>

namespace {

// File systems that hold no photos and whose trees can be endless or slow.
bool IsPseudoFileSystem(const std::string& folder)
{
    struct statfs info {};
    // A failed query counts as pseudo, so the folder is skipped.
    if (::statfs(folder.c_str(), &info) != 0) return true;
    static constexpr unsigned long kPseudo[] = {
        0x9fa0,      // proc
        0x62656572,  // sysfs
        0x1cd1,      // devpts
        0x64626720,  // debugfs
        0x74726163,  // tracefs
        0x73636673,  // securityfs
        0x27e0eb,    // cgroup
        0x63677270,  // cgroup2
        0x6165676c,  // pstore
        0xcafe4a11,  // bpf
        0x62656570,  // configfs
        0x42494e4d,  // binfmt_misc
    };
    const auto type = static_cast<unsigned long>(info.f_type);
    return std::find(std::begin(kPseudo), std::end(kPseudo), type) != std::end(kPseudo);
}

}  // namespace

CPhotoScanThread::CPhotoScanThread(PhotoDatabase& db) : m_db(db) {}

CPhotoScanThread::~CPhotoScanThread()
{
    Stop();
}

int CPhotoScanThread::Start(std::vector<std::string> folders, Notify notify)
{
    // A finished thread stays joinable, so a second Start is refused until Join or Stop has been
    // called.
    if (m_thread.joinable()) return 0;
    m_stop = false;
    m_thread = platform::StartThread(
        "photo scan",
        [this, folders = std::move(folders), notify = std::move(notify)] { Run(folders, notify); },
        platform::ThreadPriority::kIdle);
    return m_thread.joinable() ? 1 : 0;
}

void CPhotoScanThread::Stop()
{
    m_stop = true;
    Join();
}

// Waits for the scan to end without asking it to stop. Not to be called from notify, which runs on
// the scan thread: that thread would wait for itself.
void CPhotoScanThread::Join()
{
    if (m_thread.joinable()) m_thread.join();
}

void CPhotoScanThread::Run(const std::vector<std::string>& folders, const Notify& notify)
{
    {
        std::lock_guard guard(m_db.lock);
        if (m_db.path.empty()) m_db.path = platform::UserDataFolder() + "PhotoScan.db";
    }
    if (!PhotoDbLoad(m_db)) {
        PhotoDbFree(m_db);
        m_state = kNotStarted;
        if (notify) notify(1);
        return;
    }
    ScanAll(folders);
    m_state = kFinished;
    if (notify && !m_stop) notify(2);
}

void CPhotoScanThread::ScanAll(const std::vector<std::string>& folders)
{
    m_state = kScanning;
    m_filesRead = 0;
    // Without this, an empty list would mark the records unseen, visit nothing and let the
    // compaction drop the whole catalogue.
    if (folders.empty()) return;
    PhotoDbMarkAllUnseen(m_db);
    for (const std::string& folder : folders) {
        ScanFolder(folder);
        // Records of folders not visited are unseen and must not be dropped.
        if (m_stop) return;
    }
    PhotoDbCompact(m_db);
    PhotoDbSave(m_db);
}

void CPhotoScanThread::ScanFolder(const std::string& folder)
{
    // Device and inode identify a folder whatever its path, so one reachable through two paths is
    // walked once per call.
    std::set<std::pair<dev_t, ino_t>> visited;
    std::vector<std::string> pending{platform::WithSlash(folder)};
    while (!pending.empty() && !m_stop) {
        // Taken from the back, which is why subfolders go in reversed: a and b are pushed as b, a,
        // and a comes out first.
        const std::string current = std::move(pending.back());
        pending.pop_back();
        struct stat folderInfo {};
        if (::stat(current.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) continue;
        if (!visited.insert({folderInfo.st_dev, folderInfo.st_ino}).second) continue;
        if (IsPseudoFileSystem(current)) continue;

        std::vector<std::string> names;
        if (DIR* dir = ::opendir(current.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> subfolders;
        for (const std::string& name : names) {
            if (m_stop) return;
            const std::string path = current + name;
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0) continue;
            if (S_ISDIR(info.st_mode)) {
                if (name[0] != '.') subfolders.push_back(path + "/");
                continue;
            }
            if (GetImageFileType(std::string_view(name)) == kFileTypeUnknown) continue;
            // A link to a photo counts; a link to a folder is never followed.
            if (S_ISLNK(info.st_mode) && (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) continue;
            if (!S_ISREG(info.st_mode)) continue;
            // For a link, info now holds the target's times, since stat has replaced those of the
            // link.
            ScanFile(path, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
        }
        // Depth first, in name order.
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
}

void CPhotoScanThread::ScanFile(const std::string& utf8Path, int64_t seconds, int64_t nanoseconds)
{
    const std::u16string path = platform::ToUtf16(utf8Path);
    const uint32_t lastWrite = FileTimeLow32(seconds, nanoseconds);
    {
        std::lock_guard guard(m_db.lock);
        const PhotoRecordView record = PhotoDbFind(m_db, path);
        if (record && record.LastWrite() == lastWrite) {
            PhotoDbSetSeen(m_db, static_cast<size_t>(record.bytes - m_db.block.data()), true);
            return;
        }
    }
    // The metadata is read without the lock, so searches go on meanwhile.
    std::vector<uint8_t> fresh;
    // On failure an old record stays unseen, so the compaction drops it.
    if (!PhotoDbReadFileInfo(path, fresh, this)) return;
    SetRecordLastWrite(fresh, lastWrite);
    std::lock_guard guard(m_db.lock);
    // Looked up again, because the block may have changed while it was unlocked.
    const PhotoRecordView record = PhotoDbFind(m_db, path);
    if (record && record.Length() == fresh.size()) {
        const size_t offset = static_cast<size_t>(record.bytes - m_db.block.data());
        // The path length is the same, so equal lengths mean equal tag lengths.
        if (PhotoDbReplaceAt(m_db, offset, fresh)) return;
    }
    // Keywords growing from 4 to 6 units, for instance, turn 180 bytes into 184, which cannot be
    // replaced in place. The unmarked old record goes at the compaction. This comes before the
    // append, which may move the block and leave record dangling.
    if (record) PhotoDbSetSeen(m_db, static_cast<size_t>(record.bytes - m_db.block.data()), false);
    PhotoDbAppend(m_db, fresh);
}
