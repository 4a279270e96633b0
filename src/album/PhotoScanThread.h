// The photo-scan thread: once per run it loads the catalogue, walks the
// catalogue folders at idle priority, brings every record up to date, then
// compacts and saves. Files are read only when their last-write time changed.
//
// The walk does not follow symbolic links to folders, never enters a folder
// twice (device and inode), stays out of pseudo file systems (proc, sys, ...)
// and keeps its own stack instead of recursing.
#pragma once

#include "album/PhotoScanDb.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class CPhotoScanThread {
public:
    enum State : int { kNotStarted = 0, kScanning = 1, kFinished = 2 };
    // Reports to the search page: 2 when the pass has ended, 1 when the
    // catalogue could not be set up.
    using Notify = std::function<void(int)>;

    explicit CPhotoScanThread(PhotoDatabase& db = ThePhotoDatabase());
    ~CPhotoScanThread();
    CPhotoScanThread(const CPhotoScanThread&) = delete;
    CPhotoScanThread& operator=(const CPhotoScanThread&) = delete;

    // Starts the thread body at idle priority over a copy of the folder list
    // (UTF-8, as in the settings). 0 when no thread could be started.
    int Start(std::vector<std::string> folders, Notify notify = {});
    // Asks the pass to end at its next file; a pass cut short neither
    // compacts nor saves. Then waits for the thread.
    void Stop();
    // Waits for the thread to end (the pass and its save).
    void Join();

    // The thread body, on the calling thread: load, one pass, report.
    void Run(const std::vector<std::string>& folders, const Notify& notify);
    // One pass over the folders.
    void ScanAll(const std::vector<std::string>& folders);
    // One folder and everything below it.
    void ScanFolder(const std::string& folder);

    int State() const { return m_state.load(); }
    int FilesRead() const { return m_filesRead.load(); }
    void CountFileRead() { m_filesRead.fetch_add(1); }
    bool Stopping() const { return m_stop.load(); }

private:
    void ScanFile(const std::string& path, int64_t seconds, int64_t nanoseconds);

    PhotoDatabase& m_db;
    std::atomic<int> m_state{kNotStarted};
    std::atomic<int> m_filesRead{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;  // joined by Join, Stop and the destructor
};
