// CFolderWatchThread keeps the album's photo list in step with the disk: it
// watches the folder the album shows (not its subfolders) and posts sprite
// message 11026 to its target whenever a file or folder in it is created,
// deleted, renamed or written. One report per wake-up: a burst of changes
// gives a few reports, each causing a reload.
//
// The UI thread sets the path; the watch thread takes it up within a second.
// The path and its flag are guarded by one lock, so the thread never reads a
// half-written path. The loop ends within a second after the main window has
// gone, or at once on Stop; the owner's destructor joins it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/FolderWatch.h"

class CMessageSprite;

constexpr size_t kWatchPathUnits = 512;

class CFolderWatchThread {
public:
    CFolderWatchThread() = default;
    ~CFolderWatchThread();
    CFolderWatchThread(const CFolderWatchThread&) = delete;
    CFolderWatchThread& operator=(const CFolderWatchThread&) = delete;

    // The sprite that receives the reports; set before Start.
    void SetTarget(CMessageSprite* target);
    // Starts the watch loop at idle priority. 1 when the thread runs.
    int Start();
    // Ends the loop and waits for the thread.
    void Stop();
    bool Running() const { return m_thread.joinable(); }
    // True while the loop runs (it ends by itself once the window is gone).
    bool Looping() const { return m_looping.load(); }

    // A different path (exact comparison) is cut to 512 units and waits to be
    // watched; an equal one changes nothing.
    void SetWatchPath(const std::u16string& path);
    std::u16string WatchPath() const;
    // Reports posted so far (for tests and logs).
    int ReportCount() const { return m_reports.load(); }
    // The folder being watched now (UTF-8), empty when none.
    std::string WatchedFolder() const;

    // The loop body; returns when the main window has gone or Stop was called.
    int InitInstance();

private:
    bool KeepRunning() const;
    // Takes a waiting path: true and the path when the flag was set.
    bool TakeNewPath(std::u16string& path);
    void Report();

    mutable std::mutex m_mutex;
    char16_t m_path[kWatchPathUnits]{};  // m_mutex
    bool m_pathChanged = false;          // m_mutex
    std::string m_watched;               // m_mutex
    CMessageSprite* m_target = nullptr;  // m_mutex
    int32_t m_targetId = 0;              // m_mutex
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_looping{false};
    std::atomic<int> m_reports{0};
    platform::CFolderWatch m_watch;      // watch thread; Wake from any thread
    std::thread m_thread;
};
