/*
 * Runs a background loop that watches one folder at a time and posts a sprite message for its
 * changes. Other threads leave a path or target under m_mutex and wake the watch. The outer loop
 * in InitInstance takes a waiting path and opens it; the inner loop then reports until a new path
 * is waiting, the folder goes or the loop must end.
 */
#include "album/FolderWatchThread.h"

#include "core/StringEllipsis.h"
#include "platform/Thread.h"
#include "platform/Utf.h"
#include "ui/MessageSprite.h"
#include "ui/RenderWindow.h"
#include "ui/SpriteMessage.h"
#include "ui/SpriteRegistry.h"

namespace {

constexpr uint32_t kWaitMs = 1000;

}  // namespace

CFolderWatchThread::~CFolderWatchThread() { Stop(); }

void CFolderWatchThread::SetTarget(CMessageSprite* target)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_target = target;
    m_targetId = target != nullptr ? target->m_registryId : 0;
}

int CFolderWatchThread::Start()
{
    // The old thread must be joined first: assigning to a joinable std::thread terminates the
    // process, and clearing m_stop early could keep the old loop alive.
    Stop();
    m_stop = false;
    m_thread = platform::StartThread("folderwatch", [this] { InitInstance(); },
                                     platform::ThreadPriority::kIdle);
    return m_thread.joinable() ? 1 : 0;
}

void CFolderWatchThread::Stop()
{
    // The flag is set before the wake so that the woken loop sees it. Not to be called from the
    // watch thread, which cannot join itself.
    m_stop = true;
    m_watch.Wake();
    if (m_thread.joinable()) m_thread.join();
}

void CFolderWatchThread::SetWatchPath(const std::u16string& path)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::u16string_view(m_path) == path) return;
        CopyStringEllipsis(m_path, kWatchPathUnits, path.c_str());
        m_pathChanged = true;
    }
    m_watch.Wake();
}

std::u16string CFolderWatchThread::WatchPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

std::string CFolderWatchThread::WatchedFolder() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_watched;
}

bool CFolderWatchThread::KeepRunning() const { return !m_stop && GetMainWindow() != nullptr; }

bool CFolderWatchThread::TakeNewPath(std::u16string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pathChanged) return false;
    // Clearing the flag and copying the path under one lock means a path set later raises the flag
    // again. Of two paths set in quick succession, only the second is taken.
    m_pathChanged = false;
    path = m_path;
    return true;
}

void CFolderWatchThread::Report()
{
    CMessageSprite* target;
    int32_t id;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A target set while it was being created has its id only afterwards.
        if (m_target != nullptr && m_targetId == 0) m_targetId = SpriteIdOf(m_target);
        target = m_target;
        id = m_targetId;
    }
    ++m_reports;
    if (target != nullptr) PostSpriteMessageToId(id, target, kSmFolderChanged, 0, 0, nullptr);
}

int CFolderWatchThread::InitInstance()
{
    m_looping = true;
    std::u16string path;
    while (KeepRunning()) {
        // Idle: wait for a path.
        if (!TakeNewPath(path)) {
            m_watch.Wait(100);
            continue;
        }
        const std::string folder = platform::ToUtf8(path);
        // A path that cannot be watched (empty, missing) stays unwatched
        // until another path is set.
        if (!m_watch.Open(folder)) continue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_watched = folder;
        }
        bool watching = true;
        while (watching && KeepRunning()) {
            switch (m_watch.Wait(kWaitMs)) {
            case platform::CFolderWatch::kChanged:
                Report();
                // The watch may no longer be open after a change; leaving the inner loop then
                // avoids waiting on it.
                watching = m_watch.IsOpen();
                break;
            case platform::CFolderWatch::kGone:
                watching = false;
                break;
            default: {
                // Timed out or woken: a new path closes this watch.
                std::lock_guard<std::mutex> lock(m_mutex);
                // The flag is only read here; TakeNewPath clears it in the outer loop. A wake
                // without a new path keeps the current watch.
                if (m_pathChanged) watching = false;
                break;
            }
            }
        }
        m_watch.Close();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_watched.clear();
    }
    m_looping = false;
    return 1;
}
