/*
 * Carries update commands from any thread to one worker and its results back to the main window.
 * PostCommand queues a number, Run takes the numbers in order, and a reply that passes its checks
 * is stored under m_mutex before the notification goes out with 0 or 1. OnServerMessage then
 * fetches the stored values through the locking getters and asks the user or shows the message. A
 * failed exchange leaves the earlier results as they were and sends no notification.
 */
#include "app/UpdateClient.h"

#include "app/Settings.h"
#include "platform/ByteOrder.h"
#include "platform/Thread.h"
#include "platform/Utf.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kYes = 6;
constexpr size_t kServerUnits = 256;

// The caller passes a precision of 0 to 9, and a 16-bit version divided by 100 is at most 655.35,
// so the text stays far below 64 characters.
std::u16string FormatNumber(double value, int precision)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
    return platform::ToUtf16(buffer);
}

}  // namespace

CServerThread::~CServerThread()
{
    // The worker uses the members of this object, so it has to be joined before they are
    // destroyed; destroying a std::thread that is still joinable would also end the process.
    Stop();
}

int CServerThread::Start(int editionFlag, NotifyFn notify)
{
    // A second call while the thread exists changes nothing: the first callback and edition flag
    // stay in force.
    if (m_thread.joinable()) return 1;
    m_notify = std::move(notify);
    m_thread = platform::StartThread("updateclient", [this, editionFlag] { Run(editionFlag); });
    if (!m_thread.joinable()) return 0;
    // Commands posted from here on find the switch set.
    m_started.Wait(platform::kWaitForever);
    return 1;
}

void CServerThread::PostCommand(uint16_t command)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(command);
    }
    // The worker and the callers of WaitCommands sleep on the same condition variable; waking just
    // one could pick a waiter and leave the worker asleep with a full queue.
    m_wake.notify_all();
}

// Commands still queued are dropped, because Run tests m_stop before the queue. The join lasts as
// long as the exchange in progress. It must not be called from the notify callback, which runs on
// the worker and would then wait for itself.
void CServerThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

uint16_t CServerThread::NewestVersion() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_newestVersion;
}

// Hands out a copy made under the lock, since the worker may move a new text into m_note at any
// moment.
std::u16string CServerThread::Note() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_note;
}

ServerMessageBlock CServerThread::ServerMessage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_message;
}

// n is a running total, not a number of further commands: when two have finished and a third is
// posted, waiting for it takes n = 3. A timeout gives 0.
int CServerThread::WaitCommands(uint32_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_done >= n; }) ? 1 : 0;
}

void CServerThread::Run(int editionFlag)
{
    bool on = editionFlag == 0;
    uint32_t allow = 0;
    // A stored value overrides the edition in both directions: 0 switches the checks off even when
    // editionFlag is 0, and any other value switches them on.
    if (ReadAllowUpgrade(allow)) on = allow != 0;
    m_checksOn.store(on);
    m_started.Set();
    for (;;) {
        uint16_t command = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop) return;
            command = m_queue.front();
            m_queue.pop_front();
        }
        // Runs without the lock, so posting and reading results don't block during a slow network
        // exchange.
        RunCommand(command);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Counted under the lock so that a waiter can't test the old count and then miss the
            // wake-up that follows.
            ++m_done;
        }
        m_wake.notify_all();
    }
}

void CServerThread::RunCommand(uint16_t command)
{
    // A command dropped here still counts as finished in Run, so WaitCommands doesn't hang while
    // the checks are off.
    if (!m_checksOn.load()) return;
    if (command == kServerVersionCheck)
        CheckNewVersion();
    else if (command == kServerMessage)
        FetchServerMessage();
}

int CServerThread::Exchange(uint16_t command, const std::vector<uint8_t>& request, ServerFrameHeader& header,
                            std::vector<uint8_t>& reply)
{
    char16_t host[kServerUnits];
    ReadRegString(host, setting::kProgramSection, setting::kUpdateServerName, u"", kServerUnits, true);
    const uint32_t port = ReadSetting(setting::kUpdatePort);
    // Checked at full width before the cast to 16 bits, which would turn 65537 into port 1.
    if (port == 0 || port > 0xFFFF) return 0;
    const int socket = ConnectToServer(platform::ToUtf8(host), static_cast<uint16_t>(port), m_timeoutMs.load());
    if (socket < 0) return 0;
    // A failed send skips the receive, and the socket is closed on either outcome.
    int ok = SendServerFrame(socket, command, request.data(), request.size()) &&
             ReceiveServerFrame(socket, header, reply) > 0;
    ::close(socket);
    return ok;
}

void CServerThread::CheckNewVersion()
{
    const std::vector<uint8_t> request = BuildVersionCheckRequest(ReadSetting(setting::kLastCheckVersion));
    // Read back from the request bytes, so the reply is compared with exactly the 16-bit version
    // that was sent.
    const uint16_t sent = platform::GetU16LE(&request[2]);
    ServerFrameHeader header;
    std::vector<uint8_t> reply;
    if (!Exchange(kServerVersionCheck, request, header, reply)) return;
    VersionCheckReply version;
    if (header.command != kServerVersionCheck || !ReadVersionCheckReply(reply, version)) return;
    // Equal counts as not newer: with 310 sent, a reply of 310 ends here and 311 goes on.
    if (version.newestVersion <= sent || !m_notify) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_newestVersion = version.newestVersion;
        m_note = std::move(version.note);
        m_reserved = version.reserved;
    }
    // Called after the lock is released: m_mutex is not recursive, so a callback that reads
    // NewestVersion directly would otherwise deadlock.
    m_notify(0);
}

void CServerThread::FetchServerMessage()
{
    ServerFrameHeader header;
    std::vector<uint8_t> reply;
    if (!Exchange(kServerMessage, {}, header, reply)) return;
    ServerMessageReply message;
    if (header.command != kServerMessage || !ReadServerMessageReply(reply, message)) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The cast assigns just the base part, because the reply is a ServerMessageReply and not
        // the derived block.
        static_cast<ServerMessageReply&>(m_message) = std::move(message);
    }
    if (m_notify) m_notify(1);
}

// With version 3.2, "%.2f" gives "3.20": the precision is read from the digit, and j then stands
// on the f. A % at the very end is copied as it is.
std::u16string FormatVersionText(const std::u16string& format, double version, const std::u16string& note)
{
    std::u16string out;
    int argument = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int precision = 6;
        if (format[j] == u'.' && j + 1 < format.size() && format[j + 1] >= u'0' && format[j + 1] <= u'9') {
            precision = format[j + 1] - u'0';
            j += 2;
        }
        // A directive of the wrong kind is copied unchanged but still uses up its argument: in "%s
        // %f" both stay as text, since the number is expected first and the note second.
        if (j < format.size() && (format[j] == u'f' || format[j] == u's')) {
            const bool wantsNumber = format[j] == u'f';
            // Arguments in order: the version, then the note.
            if (argument == 0 && wantsNumber)
                out += FormatNumber(version, precision);
            else if (argument == 1 && !wantsNumber)
                out += note;
            else
                out += format.substr(i, j + 1 - i);
            ++argument;
            i = j;
            continue;
        }
        // For an unknown directive such as %d just the % is copied here; the d follows as ordinary
        // text in the next round.
        out += format[i];
    }
    return out;
}

int OnServerMessage(const CServerThread& thread, int wParam, const UpdatePrompt& ui)
{
    if (wParam == 0) {
        const uint16_t newest = thread.NewestVersion();
        // 0 is the initial value, meaning no newer version has been stored.
        if (newest == 0) return 0;
        std::u16string text = FormatVersionText(ui.localString("newversionfind"), newest / 100.0, thread.Note());
        if (text.size() > 1024) text.resize(1024);
        // Yes leaves the stored version untouched; any other answer saves this one, which becomes
        // the starting point of the next check.
        if (ui.askYesNo(text) == kYes)
            ui.openPage(ui.localString("productpage"));
        else
            WriteSetting(setting::kLastCheckVersion, newest);
    } else if (wParam == 1) {
        if (ui.showServerMessage) ui.showServerMessage(thread.ServerMessage());
    }
    return 0;
}
