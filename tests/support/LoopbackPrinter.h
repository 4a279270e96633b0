// A loopback IPP printer (ippeveprinter) for tests of printing jobs.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/PdfPages.h"

extern char** environ;

// A loopback IPP printer that keeps every received document in its spool
// folder. Its DNS-SD set-up needs a message bus, so a private one is started
// for it; nothing is advertised.
class LoopbackPrinter {
public:
    // Starts the bus, then the printer that needs its address, and returns early when a step
    // fails. The object is complete even then, with m_ready false, so the destructor still stops
    // whatever was started.
    explicit LoopbackPrinter(const std::string& folder) : m_spool(folder + "/spool")
    {
        std::filesystem::create_directories(m_spool);
        // The bus stays our child (no --fork); its address is its first line.
        int busPipe[2];
        if (::pipe(busPipe) != 0) return;
        std::vector<std::string> busArgs{"dbus-daemon", "--session", "--nofork", "--print-address=1"};
        std::vector<char*> busArgv;
        for (std::string& a : busArgs) busArgv.push_back(a.data());
        busArgv.push_back(nullptr);
        posix_spawn_file_actions_t busActions;
        ::posix_spawn_file_actions_init(&busActions);
        ::posix_spawn_file_actions_adddup2(&busActions, busPipe[1], 1);
        ::posix_spawn_file_actions_addclose(&busActions, busPipe[0]);
        ::posix_spawn_file_actions_addopen(&busActions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&m_busPid, busArgv[0], &busActions, nullptr, busArgv.data(), environ) != 0) m_busPid = -1;
        ::posix_spawn_file_actions_destroy(&busActions);
        ::close(busPipe[1]);
        // The parent's write end is closed by now, so the loop below meets end of file, and does
        // not hang, if the bus exits without printing an address. Reading single bytes stops
        // exactly at the end of the first line.
        std::string address;
        char c = 0;
        while (m_busPid > 0 && ::read(busPipe[0], &c, 1) == 1 && c != '\n') address.push_back(c);
        ::close(busPipe[0]);
        if (address.empty()) return;
        m_port = FreePort();
        if (m_port <= 0) return;

        // The private bus is passed off as the system bus. Its entry comes first, so it wins over
        // an inherited one of the same name.
        std::vector<std::string> env{"DBUS_SYSTEM_BUS_ADDRESS=" + address};
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        // The pointers are taken only once env is full, because a growing vector moves its strings
        // and would leave them dangling.
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        // -k keeps the documents in the -d folder after the job, which WaitForDocument relies on;
        // -r off turns the DNS-SD advertising off.
        std::vector<std::string> args{"ippeveprinter", "-p", std::to_string(m_port), "-f", "application/pdf",
                                      "-d", m_spool, "-k", "-r", "off", "-n", "localhost", "Brevant Test"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        // File actions run in the order they were added: output is opened onto the log first, then
        // errors are duplicated from it, so both land in one file.
        const std::string log = folder + "/ippeveprinter.log";
        ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // /usr/sbin is often not in a user's PATH, so it is tried by full path before the PATH
        // search.
        const char* exe = ::access("/usr/sbin/ippeveprinter", X_OK) == 0 ? "/usr/sbin/ippeveprinter" : "ippeveprinter";
        if (::posix_spawnp(&m_printerPid, exe, &actions, nullptr, argv.data(), envp.data()) != 0) m_printerPid = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        // A started process is not enough: the printer counts as ready only when it accepts a
        // connection.
        m_ready = m_printerPid > 0 && WaitForListener();
    }
    // The printer goes first, while the bus it is connected to still runs.
    ~LoopbackPrinter()
    {
        Stop(m_printerPid);
        Stop(m_busPid);
    }

    bool Ready() const { return m_ready; }
    // Meaningful only when Ready() is true; before a port is chosen m_port is -1.
    std::string Uri() const { return "ipp://127.0.0.1:" + std::to_string(m_port) + "/ipp/print"; }
    int Port() const { return m_port; }

    // The first kept document, waiting up to timeoutMs for the printer to
    // have written it whole.
    std::string WaitForDocument(int timeoutMs) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(m_spool)) {
                // A file counts once pdfinfo reports at least one page. One it cannot read yet
                // gives -1 and is looked at again in the next round, 50 ms later.
                if (e.is_regular_file() && e.path().extension() == ".pdf" &&
                    PdfPageCount(e.path().string()) > 0) {
                    return e.path().string();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Timed out: the empty path tells the caller that no document came.
        return {};
    }

    // Binds to port 0, which makes the kernel pick an unused port, then reads the choice back with
    // getsockname. Gives -1 when either call fails.
    static int FreePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = -1;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        ::close(fd);
        return port;
    }

private:
    bool WaitForListener() const
    {
        // Up to 100 tries with 50 ms pauses, so about 5 seconds in all.
        for (int i = 0; i < 100; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(m_port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (up) return true;
            int status = 0;
            // With WNOHANG the pid comes back only if the printer has already exited, and then
            // there is nothing left to wait for.
            if (::waitpid(m_printerPid, &status, WNOHANG) == m_printerPid) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Asks the process to end and blocks until it has, so no zombie remains. The pid is taken by
    // reference and reset to -1, which makes a second call, or one for a process that was not
    // started, do nothing.
    static void Stop(pid_t& pid)
    {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    std::string m_spool;
    pid_t m_busPid = -1;
    pid_t m_printerPid = -1;
    int m_port = -1;
    bool m_ready = false;
};
