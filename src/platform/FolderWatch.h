// Change notices for one folder (not its subtree): a file or folder in it
// created, deleted, renamed, written or touched. One wait reports every change
// queued since the previous one as a single notice, so a burst of changes
// (a copy of many files) gives a few notices, not one per file.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class CFolderWatch {
public:
    enum WaitResult : int { kTimedOut = 0, kChanged = 1, kWoken = 2, kGone = 3 };

    CFolderWatch();
    ~CFolderWatch();
    CFolderWatch(const CFolderWatch&) = delete;
    CFolderWatch& operator=(const CFolderWatch&) = delete;

    // Watches the folder (UTF-8) in place of any earlier one. 0 when it
    // cannot be watched (missing, not a folder, no notices on its file system).
    int Open(const std::string& folder);
    void Close();
    bool IsOpen() const { return m_watch >= 0; }

    // Waits up to timeoutMs: kChanged after a change (all queued notices are
    // consumed), kWoken after Wake from another thread, kGone when the folder
    // itself was deleted or moved away (the watch is then closed).
    int Wait(uint32_t timeoutMs);
    // Ends a Wait early; callable from any thread.
    void Wake();

private:
    int m_notify = -1;
    int m_wake = -1;
    int m_watch = -1;
};

}  // namespace platform
