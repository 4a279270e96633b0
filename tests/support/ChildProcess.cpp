/*
 * Runs the current executable again as a child limited to chosen tests, and lets the parent follow
 * it either by blocking until it ends or by polling for a file it creates. The pid from StartSelf
 * goes to WaitChild once, since waitpid reaps the process.
 */
#include "support/ChildProcess.h"

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

pid_t StartSelf(const std::string& filter, const std::vector<std::string>& extraEnv)
{
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink writes no terminator, so one byte of the buffer was held back for it.
    if (n <= 0) return -1;
    exe[n] = '\0';
    std::string filterArg = "--gtest_filter=" + filter;
    char alsoDisabled[] = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe, filterArg.data(), alsoDisabled, nullptr};
    // Extra entries go before the inherited ones: getenv takes the first match, so an override
    // wins over the parent's value.
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The child's own test report would only clutter the parent's.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, exe, &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

int WaitChild(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by SIGKILL (9) gives 137, as in a shell.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool WaitForFile(const std::string& path, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    struct stat st {};
    while (::stat(path.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
