// An X display for the tests that need one. With DISPLAY set the tests use
// it; without (CI), a private Xvfb is started for the fixture's lifetime on
// a display number it picks itself, local connections only, and DISPLAY
// points at it until the fixture ends. Tests skip only when neither works.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ready() const { return !m_display.empty(); }
    const std::string& Display() const { return m_display; }
    // Why there is no display, for the skip message.
    const std::string& Reason() const { return m_reason; }

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_reason;
};

// Processes of the X tests, started with an argument vector (no shell).
// Standard output goes to the file (or is dropped); -1 when it cannot start.
pid_t SpawnProcess(const std::vector<std::string>& argv, const std::string& stdoutPath = "/dev/null");
// Terminates it (and kills it when it does not end within a second).
void StopProcess(pid_t pid);
// Runs the command with a time limit: its exit code with its standard output,
// or -1 when it could not start or was stopped at the limit.
int RunCapture(const std::vector<std::string>& argv, int timeoutMs, std::string& output);
// True when the program is found on PATH.
bool HaveProgram(const std::string& name);
