/*
 * Builds the argument list, starts zenity with its standard output tied to a pipe, reads the pipe
 * to its end and then collects the exit status. A zero exit with a non-empty answer sets the
 * caller's string and returns 1; other outcomes return 0 and leave it untouched.
 */
#include "platform/FileChooser.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform {

int RunFileChooser(const std::string& title, const std::string& initialPath,
                   const std::vector<std::string>& filters, bool save, bool folder,
                   std::string& chosen)
{
    std::vector<std::string> args{"zenity", "--file-selection", "--title=" + title};
    if (!initialPath.empty()) {
        args.push_back("--filename=" + initialPath);
    }
    if (folder) {
        args.push_back("--directory");
    }
    if (save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    for (const std::string& f : filters) {
        args.push_back("--file-filter=" + f);
    }
    // These pointers lead into the strings of args, so args must stay unchanged until the spawn.
    // The list ends with a null pointer, as the exec family requires.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) {
        return 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or the read loop below would never see the end of
    // the stream.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return 0;
    }
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    // Waiting comes after reading: a child blocked on a full pipe would never exit.
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return 0;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    if (out.empty()) {
        return 0;
    }
    chosen = out;
    return 1;
}

}  // namespace platform
