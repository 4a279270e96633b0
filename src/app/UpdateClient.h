// The update client: a thread that asks the update server, one connection per
// command, whether a newer version exists (201) and for the message the album
// shows (205), and reports to the main window. The server's host and port are
// settings (Program\UpdateServer, default empty: no connection at all;
// Program\UpdatePort, default 1480).
#pragma once

#include "app/ServerFrame.h"
#include "platform/Sync.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The last server message as the album shows it: the reply kept whole with
// its texts.
struct ServerMessageBlock : ServerMessageReply {};

class CServerThread {
public:
    // Posted to the main window (message 0xC28): 0 a newer version is known,
    // 1 a server message arrived.
    using NotifyFn = std::function<void(int wParam)>;

    CServerThread() = default;
    ~CServerThread();
    CServerThread(const CServerThread&) = delete;
    CServerThread& operator=(const CServerThread&) = delete;

    // Starts the thread and returns once it has set the update-check switch
    // (on in the Brevant edition, off in the Korvel edition, or the
    // machine-wide AllowUpgrade when present). 1, or 0 when no thread started.
    int Start(int editionFlag, NotifyFn notify);
    // Queues a command; ignored while the switch is off.
    void PostCommand(uint16_t command);
    // Ends the thread after the command in progress (tests; the program lets
    // the thread end with the process).
    void Stop();

    bool UpdateChecksOn() const { return m_checksOn.load(); }
    void SetTimeoutMs(int ms) { m_timeoutMs.store(ms); }
    // Read after the notification for them arrived.
    uint16_t NewestVersion() const;
    std::u16string Note() const;
    ServerMessageBlock ServerMessage() const;
    // Commands finished so far (run or ignored); WaitCommands waits until n.
    int WaitCommands(uint32_t n, int timeoutMs);

private:
    void Run(int editionFlag);
    void RunCommand(uint16_t command);
    void CheckNewVersion();
    void FetchServerMessage();
    int Exchange(uint16_t command, const std::vector<uint8_t>& request, ServerFrameHeader& header,
                 std::vector<uint8_t>& reply);

    std::thread m_thread;
    platform::CEvent m_started{true, false};
    NotifyFn m_notify;  // set before the thread starts
    std::atomic<bool> m_checksOn{false};
    std::atomic<int> m_timeoutMs{10000};

    mutable std::mutex m_mutex;  // guards everything below
    std::condition_variable m_wake;
    std::deque<uint16_t> m_queue;
    bool m_stop = false;
    uint32_t m_done = 0;
    uint16_t m_newestVersion = 0;
    std::u16string m_note;
    uint16_t m_reserved = 0;
    ServerMessageBlock m_message;
};

// What the main window's handler needs of the UI.
struct UpdatePrompt {
    std::function<std::u16string(const char* key)> localString;  // text of a string-table key
    std::function<int(const std::u16string& text)> askYesNo;     // 6 for Yes
    std::function<int(const std::u16string& url)> openPage;      // OpenWebLink
    std::function<void(const ServerMessageBlock&)> showServerMessage;  // the album, when it exists
};

// The main window's handler of the thread's message: 0 asks about the newer
// version ("newversionfind" with the version / 100 and the note); Yes opens
// "productpage", any other answer stores the version in
// Program\LastCheckVersion. 1 hands the server message to the album.
int OnServerMessage(const CServerThread& thread, int wParam, const UpdatePrompt& ui);

// Fills a string-table text's %s, %f and %.Nf (and %%) with the arguments in
// order; other directives stay as they are. Texts come from language files,
// so they never reach printf.
std::u16string FormatVersionText(const std::u16string& format, double version, const std::u16string& note);
