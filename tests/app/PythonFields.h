// Runs the independent Python reader of config.dat
// (data_files.py beside the tests) and returns its fields by name.
#pragma once

#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Runs python3 data_files.py with args; the printed "key value" lines by key.
// An entry "exit" holds the script's exit code.
inline std::map<std::string, std::string> RunDataFiles(std::vector<std::string> args)
{
    std::map<std::string, std::string> fields;
    args.insert(args.begin(), {"python3", std::string(BREVANT_SOURCE_DIR) + "/tests/app/data_files.py"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return fields;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const int started = ::posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = -1;
    if (started == 0) ::waitpid(pid, &status, 0);
    fields["exit"] = std::to_string(started == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        const size_t space = line.find(' ');
        if (space != std::string::npos) fields[line.substr(0, space)] = line.substr(space + 1);
        pos = end + 1;
    }
    return fields;
}
