// Runs this test program again as a second process, limited to one test,
// for behaviour between processes (locks, shared folders).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Starts the running test program with --gtest_filter=filter (disabled tests
// included, so helper tests named DISABLED_... run only this way) and the
// extra environment entries ("NAME=value"); -1 when it cannot be started.
pid_t StartSelf(const std::string& filter, const std::vector<std::string>& extraEnv);
// Waits for the process; its exit code, or 128 + signal when it was killed.
int WaitChild(pid_t pid);
// Polls until the file exists: true, or false after timeoutMs.
bool WaitForFile(const std::string& path, int timeoutMs);
