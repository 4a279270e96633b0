/*
 * Starts child processes without a shell, bounds how long they may run, and on top of that
 * provides an X display. Spawn launches each child with the redirections its caller prepared, and
 * WaitUntil and StopProcess collect it afterwards. XServer takes over an existing DISPLAY or
 * starts Xvfb, reads the chosen number from a pipe and publishes it in the process environment,
 * which later children inherit. A started pid has to be waited for once, or it remains as a
 * zombie.
 */
#include "support/XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

// SDL's X11 video start-up leaves a block of the D-Bus library behind that
// nothing can free; the leak checker of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace {

// Used both as the dup2 target and in Xvfb's argument, which must name the same descriptor.
constexpr int kDisplayFd = 200;  // where Xvfb writes its display number

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped to 0 because poll takes a negative timeout as waiting without limit.
    return left > 0 ? static_cast<int>(left) : 0;
}

pid_t Spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t& actions)
{
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The array borrows the strings of argv and must end with a null pointer.
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    return rc == 0 ? pid : -1;
}

// Waits for the child up to the deadline; its status, or nullopt-like -1.
bool WaitUntil(pid_t pid, Clock::time_point deadline, int& status)
{
    for (;;) {
        // WNOHANG returns 0 while the child still runs. A return of pid also reaps it, so the pid
        // must not be waited for again.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0) return false;
        if (MsLeft(deadline) == 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

bool HaveProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    // For "/usr/bin:/bin" the pieces start at 0 and 9; at then becomes 14, past the length of 13,
    // and the loop ends.
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

pid_t SpawnProcess(const std::vector<std::string>& argv, const std::string& stdoutPath)
{
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = Spawn(argv, actions);
    ::posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void StopProcess(pid_t pid)
{
    // A failed start gives -1, which kill would take as every process it may signal.
    if (pid <= 0) return;
    int status = 0;
    // A child that has already ended is only reaped, with no signal sent.
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    ::kill(pid, SIGTERM);
    // SIGKILL cannot be caught or ignored, so the blocking wait after it can collect the child.
    if (WaitUntil(pid, Clock::now() + std::chrono::seconds(1), status)) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

int RunCapture(const std::vector<std::string>& argv, int timeoutMs, std::string& output)
{
    output.clear();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The parent's write end is closed after the spawn; while it stayed open, read could not
    // report end of file.
    const pid_t pid = Spawn(argv, actions);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    char buffer[1 << 16];
    for (;;) {
        pollfd p = {fds[0], POLLIN, 0};
        const int left = MsLeft(deadline);
        if (left == 0) {
            timedOut = true;
            break;
        }
        // A timeout or an interrupted poll goes back to the deadline check above.
        if (::poll(&p, 1, left) <= 0) continue;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        // Zero means that no process holds the write end any more, so the output is complete.
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    // A child can close its output shortly before it exits, so it gets 500 ms beyond the deadline:
    // with a limit of 2000 it has until 2500.
    if (timedOut || !WaitUntil(pid, deadline + std::chrono::milliseconds(500), status)) {
        StopProcess(pid);
        return -1;
    }
    // Death by a signal has no exit code and gives -1 too.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

XServer::XServer()
{
    // An empty DISPLAY counts as unset. On this path m_pid stays -1, so the destructor leaves the
    // variable alone.
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != 0) {
        m_display = display;
        return;
    }
    if (!HaveProgram("Xvfb")) {
        m_reason = "no DISPLAY and no Xvfb";
        return;
    }
    int fds[2];
    // Close-on-exec keeps the pipe ends out of the child, except for the dup2 copy at kDisplayFd,
    // which does not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_reason = "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
    m_pid = Spawn({"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-nolisten", "tcp", "-noreset", "-screen", "0",
                   "1280x1024x24"},
                  actions);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    // The number may arrive in pieces, so reading goes on to the newline: "9" and then "9\n" give
    // display ":99". An early exit of Xvfb ends the loop through end of file, a silent one through
    // the deadline.
    while (m_pid > 0 && number.find('\n') == std::string::npos) {
        pollfd p = {fds[0], POLLIN, 0};
        if (::poll(&p, 1, MsLeft(deadline)) <= 0) break;
        char c[16];
        const ssize_t n = ::read(fds[0], c, sizeof c);
        if (n <= 0) break;
        number.append(c, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    if (m_pid <= 0 || number.empty()) {
        // Also reached when Xvfb runs but gave no number in time, so it is stopped here.
        StopProcess(m_pid);
        m_pid = -1;
        m_reason = "Xvfb did not start";
        return;
    }
    m_display = ":" + number;
    ::setenv("DISPLAY", m_display.c_str(), 1);
}

XServer::~XServer()
{
    // True only for a server started here; an inherited display is neither stopped nor unset.
    if (m_pid > 0) {
        StopProcess(m_pid);
        ::unsetenv("DISPLAY");
    }
}
