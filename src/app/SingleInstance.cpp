/*
 * Uses a file lock to decide whether this process is the first instance, and a local socket to let
 * later starts call it to the front. RuntimeFolder supplies the folder for Acquire, which takes
 * the lock and opens the socket; Listen must come after it and starts the thread that runs Serve.
 * Release stops that thread through a pipe and then gives up socket and lock. The lock alone
 * decides who is first, so a socket that cannot be opened costs only the raise requests.
 */
#include "app/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Folders.h"

namespace {

constexpr const char* kLockName = "brevant.lock";
constexpr const char* kSocketName = "brevant.sock";
constexpr const char kRaiseRequest[] = "raise\n";
constexpr int kRequestTimeoutMs = 1000;

// A folder of this user that nobody else may enter, and not a link.
bool IsPrivateFolder(const std::string& path)
{
    // The owner must be the effective user and no group or other bit may be set: mode 0700 passes,
    // 0750 does not.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminator. A cut path would name a different socket, so a
    // long one is refused.
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void CloseFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

CSingleInstance::~CSingleInstance() { Release(); }

std::string CSingleInstance::RuntimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        std::string folder = platform::WithSlash(runtime);
        // A runtime folder that fails the check is passed over in favour of the cache folder.
        if (IsPrivateFolder(folder)) return folder;
    }
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        cache = platform::WithSlash(xdg);
    } else {
        const std::string home = platform::HomeFolder();
        if (home.empty()) return {};
        cache = platform::WithSlash(home) + ".cache/";
    }
    const std::string folder = cache + "Brevant/run/";
    // The folder may already exist with a wider mode, so the mode is set again and the final check
    // decides.
    if (!platform::CreateFolderTree(folder, 0700)) return {};
    ::chmod(folder.c_str(), 0700);
    return IsPrivateFolder(folder) ? folder : std::string();
}

int CSingleInstance::Acquire(const std::string& folder)
{
    Release();
    if (folder.empty()) return 1;
    const std::string base = platform::WithSlash(folder);
    const std::string lockPath = base + kLockName;
    m_socketPath = base + kSocketName;
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return 1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close, which may change it. Only EWOULDBLOCK means that another
        // instance holds the lock; other errors let the program start.
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        if (!taken) return 1;
        AskRunningInstanceToRaise(m_socketPath);
        return 0;
    }
    m_lockFd = fd;
    // A socket left by an instance that ended is ours to replace: the lock
    // says nobody listens on it.
    ::unlink(m_socketPath.c_str());
    sockaddr_un address{};
    if (!FillAddress(m_socketPath, address)) return 1;
    // From listen on, the kernel queues connections, so a second start that arrives before Listen
    // is called gets its answer once the thread runs.
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) return 1;
    if (::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(m_socketPath.c_str(), 0600) != 0 || ::listen(m_listenFd, 4) != 0) {
        CloseFd(m_listenFd);
    }
    return 1;
}

int CSingleInstance::Listen(std::function<void()> onRaise)
{
    if (m_listenFd < 0 || m_thread.joinable()) return 0;
    if (::pipe2(m_wakeFds, O_CLOEXEC) != 0) return 0;
    // The callback is stored before the thread starts, because Serve reads it without a lock.
    m_onRaise = std::move(onRaise);
    m_thread = std::thread([this] { Serve(); });
    return 1;
}

void CSingleInstance::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe is looked at first, so a stop takes precedence over a waiting request.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        int peer = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) continue;
        ucred credentials{};
        socklen_t length = sizeof(credentials);
        const bool sameUser = ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
                              credentials.uid == ::geteuid();
        // The buffer holds the 6 bytes of the request and a terminator. A shorter first read is
        // not completed but counts as no request.
        char request[sizeof(kRaiseRequest)] = {};
        bool asked = false;
        pollfd in{peer, POLLIN, 0};
        // Peers are served one at a time, so the wait is bounded: a silent one holds up the
        // others, and a Release, for at most a second.
        if (sameUser && ::poll(&in, 1, kRequestTimeoutMs) > 0) {
            const ssize_t n = ::recv(peer, request, sizeof(request) - 1, 0);
            asked = n == static_cast<ssize_t>(sizeof(kRaiseRequest) - 1) &&
                    std::memcmp(request, kRaiseRequest, sizeof(kRaiseRequest) - 1) == 0;
        }
        ::close(peer);
        // This runs on the listening thread, so the callback must not call Release, which would
        // make the thread join itself.
        if (asked && m_onRaise) m_onRaise();
    }
}

void CSingleInstance::Release()
{
    if (m_thread.joinable()) {
        const char wake = 1;
        if (::write(m_wakeFds[1], &wake, 1) < 0) {
            // The thread still ends when the pipe closes below.
        }
        // The thread uses the pipe and the listening socket, so it must have ended before they are
        // closed.
        m_thread.join();
    }
    CloseFd(m_wakeFds[0]);
    CloseFd(m_wakeFds[1]);
    // The socket file goes while the lock is still held; after unlocking, the path could already
    // belong to a new instance.
    if (m_listenFd >= 0) {
        CloseFd(m_listenFd);
        ::unlink(m_socketPath.c_str());
    }
    CloseFd(m_lockFd);
}

int AskRunningInstanceToRaise(const std::string& socketPath)
{
    sockaddr_un address{};
    if (!FillAddress(socketPath, address)) return 0;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    int sent = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        // Success means that the socket took the whole request, not that the other instance has
        // acted on it.
        sent = ::send(fd, kRaiseRequest, sizeof(kRaiseRequest) - 1, MSG_NOSIGNAL) ==
               static_cast<ssize_t>(sizeof(kRaiseRequest) - 1);
    }
    ::close(fd);
    return sent;
}
