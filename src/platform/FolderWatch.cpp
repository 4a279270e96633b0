/*
 * Holds an inotify descriptor and an eventfd for the object's lifetime, and swaps a single folder
 * watch on the former as folders are opened and closed. Waiting polls both descriptors: a wake
 * ends the wait at once, otherwise the inotify queue is emptied and folded into one result.
 */
#include "platform/FolderWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace platform {

namespace {

// Names in the folder (IN_CREATE, IN_DELETE, IN_MOVED_*) and writes
// (IN_CLOSE_WRITE once per written file rather than IN_MODIFY per write;
// IN_ATTRIB for a touch of the time alone).
constexpr uint32_t kWatchMask = IN_ONLYDIR | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

CFolderWatch::CFolderWatch()
{
    m_notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CFolderWatch::~CFolderWatch()
{
    Close();
    if (m_notify >= 0) close(m_notify);
    if (m_wake >= 0) close(m_wake);
}

int CFolderWatch::Open(const std::string& folder)
{
    // Closing first means that a failed Open leaves no watch, not the previous one.
    Close();
    if (m_notify < 0 || folder.empty()) return 0;
    m_watch = inotify_add_watch(m_notify, folder.c_str(), kWatchMask);
    return m_watch >= 0 ? 1 : 0;
}

void CFolderWatch::Close()
{
    if (m_watch >= 0 && m_notify >= 0) inotify_rm_watch(m_notify, m_watch);
    m_watch = -1;
    // Notices of the old folder must not count for the next one.
    alignas(inotify_event) char buffer[4096];
    // The descriptor is non-blocking, so the loop stops once the queue is empty. It also swallows
    // the notice caused by removing the watch itself.
    while (m_notify >= 0 && read(m_notify, buffer, sizeof buffer) > 0) {
    }
}

void CFolderWatch::Wake()
{
    if (m_wake < 0) return;
    const uint64_t one = 1;
    // The eventfd adds up writes until it is read, so a Wake before the Wait still counts, and
    // several of them end just one Wait.
    [[maybe_unused]] const ssize_t n = write(m_wake, &one, sizeof one);
}

int CFolderWatch::Wait(uint32_t timeoutMs)
{
    pollfd fds[2] = {{m_notify, POLLIN, 0}, {m_wake, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(timeoutMs));
    if (ready <= 0) return kTimedOut;
    // A wake takes precedence; changes that arrived with it stay queued for the next Wait.
    if (fds[1].revents & POLLIN) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = read(m_wake, &count, sizeof count);
        return kWoken;
    }
    bool changed = false, gone = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = read(m_notify, buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            // Records vary in length: the fixed header is followed by len bytes of name, so the
            // step must include both.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if (event.wd != m_watch) continue;
            // IN_IGNORED arrives when the kernel drops the watch on its own, for instance after an
            // unmount.
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) gone = true;
            else changed = true;
        }
    }
    if (gone) {
        Close();
        // When changes and the loss of the folder come together, the change is reported; IsOpen
        // then tells that the watch has ended.
        return changed ? kChanged : kGone;
    }
    return changed ? kChanged : kTimedOut;
}

}  // namespace platform
