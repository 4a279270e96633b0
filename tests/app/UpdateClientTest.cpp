/*
 * Drives a CServerThread against a small TCP server in the same process and compares the exact
 * bytes sent, the notifications raised and the values stored. The fixture writes the loopback
 * address and port into the settings, and a test then starts the client, scripts a reply and runs
 * one command to its end. The server thread records a request before it answers, so the request
 * can be read once the command has finished. The last tests need no server and check link
 * filtering and version text formatting directly.
 */
#include "app/UpdateClient.h"

#include "app/Settings.h"
#include "app/WebLink.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// What the loopback server does with one connection once it has read the request.
struct Reply {
    // A silent reply keeps the connection open without sending, so the client has to end the wait
    // by its own timeout. The default kind with empty bytes closes the connection at once.
    enum Kind { kSend, kSilent } kind = kSend;
    Bytes bytes;  // sent, then the connection closes
};

// An update server on 127.0.0.1 that records the requests it receives and
// plays back scripted replies, one per connection.
class LoopbackServer {
public:
    // The port stays 0 in the zeroed address, so the system picks a free one and getsockname reads
    // it back. The socket already listens when the thread starts, so a client that connects before
    // the first accept waits in the queue instead of being refused.
    LoopbackServer()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listen, 8);
        socklen_t size = sizeof address;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // The shutdown makes a blocked accept fail, which is how Serve leaves its loop. Without it the
    // join could wait forever.
    ~LoopbackServer()
    {
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }
    uint16_t Port() const { return m_port; }
    // Replies are used in the order they were scripted, one per connection, so a test must script
    // before it posts the command.
    void Script(Reply reply)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script.push_back(std::move(reply));
    }
    // Returns a copy made under the lock, because the server thread may still be appending.
    std::vector<Bytes> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    // Handles one connection at a time until accept fails. A later connection waits in the listen
    // queue while this one is being answered.
    void Serve()
    {
        for (;;) {
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) return;
            // A client that stalls in the middle of a request is dropped after two seconds, so it
            // cannot block the thread and with it the destructor's join.
            timeval limit{2, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            Bytes request;
            // A frame starts with a 17-byte header. Once that has arrived, bytes 6 and 7 give the
            // payload length, low byte first: 0x44 and 0 mean 68, so reading goes on to 85 bytes
            // in all.
            size_t wanted = 17;
            uint8_t piece[4096];
            while (request.size() < wanted) {
                const ssize_t n = recv(fd, piece, sizeof piece, 0);
                if (n <= 0) break;
                request.insert(request.end(), piece, piece + n);
                if (request.size() >= 17) wanted = 17 + (request[6] | (request[7] << 8));
            }
            // With the script empty this default stays in place, and the connection closes without
            // an answer. Tests that look only at requests rely on that.
            Reply reply;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
                if (!m_script.empty()) {
                    reply = m_script.front();
                    m_script.erase(m_script.begin());
                }
            }
            // The 600 ms pause outlasts the 300 ms timeout the fixture gives its client.
            // MSG_NOSIGNAL keeps a send to a client that has already gone from ending the test
            // process with SIGPIPE.
            if (reply.kind == Reply::kSilent)
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
            else if (!reply.bytes.empty())
                send(fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
            close(fd);
        }
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    // Guards m_script and m_requests, which the test thread and the server thread both use.
    std::mutex m_mutex;
    std::vector<Reply> m_script;
    std::vector<Bytes> m_requests;
};

// Builds a 402-byte payload: the version in two bytes, low byte first, then the note as UTF-16
// from byte 2. For example, 741 is 0x02E5 and becomes E5 02. The note must fit in the remaining
// 200 units, and zeros follow a shorter one. Passing another command puts the same payload under
// the wrong command number.
Bytes VersionReply(uint16_t version, const std::u16string& note, uint16_t command = kServerVersionCheck)
{
    Bytes payload(402, 0);
    payload[0] = static_cast<uint8_t>(version);
    payload[1] = static_cast<uint8_t>(version >> 8);
    for (size_t i = 0; i < note.size(); ++i) {
        payload[2 + 2 * i] = static_cast<uint8_t>(note[i]);
        payload[3 + 2 * i] = static_cast<uint8_t>(note[i] >> 8);
    }
    return BuildServerFrame(command, payload.data(), payload.size());
}

// The three texts sit back to back: the caption has 64 units from byte 11, the message 512 from
// byte 139 and the link 256 from byte 1163, which ends at 1675. A text that fills its field leaves
// no terminator, and a longer one would run on into the next field.
Bytes MessageReply(const std::u16string& caption, const std::u16string& message, const std::u16string& link)
{
    Bytes payload(1675, 0);
    auto put = [&payload](size_t offset, const std::u16string& text) {
        for (size_t i = 0; i < text.size(); ++i) {
            payload[offset + 2 * i] = static_cast<uint8_t>(text[i]);
            payload[offset + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
        }
    };
    put(11, caption);
    put(139, message);
    put(1163, link);
    return BuildServerFrame(kServerMessage, payload.data(), payload.size());
}

class UpdateClientTest : public ::testing::Test {
protected:
    // Must be declared before the two environment overrides, since their values are paths inside
    // it.
    TempDir m_dir;
    ScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.File("config")};
    ScopedEnv m_home{"BREVANT_HOME", m_dir.File("program")};
    LoopbackServer m_server;
    CServerThread m_client;
    std::mutex m_mutex;
    std::vector<int> m_notified;
    // Counts the commands posted since the client started. WaitCommands takes this running total,
    // not the number posted by one call.
    uint32_t m_posted = 0;

    // Settings go to the temporary config folder because the environment overrides are already in
    // place when this runs.
    void SetUp() override
    {
        WriteRegString(u"Program", u"UpdateServer", u"127.0.0.1");
        WriteRegDword(u"Program", u"UpdatePort", m_server.Port());
        m_client.SetTimeoutMs(300);
    }
    // The callback takes the lock because notifications can arrive on a thread other than the one
    // reading m_notified.
    void StartClient(int edition = 0)
    {
        ASSERT_EQ(m_client.Start(edition, [this](int w) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_notified.push_back(w);
        }),
                  1);
    }
    // Runs one command to its end; the notifications it caused.
    std::vector<int> Run(uint16_t command)
    {
        {
            // Clearing before the post keeps notifications of earlier commands out of the result.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_notified.clear();
        }
        m_client.PostCommand(command);
        EXPECT_EQ(m_client.WaitCommands(++m_posted, 5000), 1);
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notified;
    }
    // Writes the machine-wide values into the folder BREVANT_HOME points to. The tests start a new
    // client after each change.
    void SetMachineValues(const std::string& text)
    {
        std::filesystem::create_directories(m_dir.File("program"));
        WriteBytes(m_dir.File("program/registry.txt"), text);
    }
};

}  // namespace

TEST_F(UpdateClientTest, RequestFramesAreByteExact)
{
    StartClient();
    Run(kServerVersionCheck);
    WriteSetting(setting::kLastCheckVersion, 500);  // sent as the lowest version, 740
    Run(kServerVersionCheck);
    WriteSetting(setting::kLastCheckVersion, 800);
    Run(kServerVersionCheck);
    Run(kServerMessage);
    const std::vector<Bytes> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    // After the four letters come the command 0xC9 and the payload length 0x44, which appears
    // again at byte 11. The payload begins at byte 17, and its version at bytes 19 and 20 reads
    // 0x02E4, which is 740.
    Bytes expected = {'S', 'E', 'N', 'T', 0xC9, 0x00, 0x44, 0, 0, 0, 0, 0x44, 0, 0, 0, 0, 0, 100, 3, 0xE4, 0x02};
    expected.resize(85, 0);
    EXPECT_EQ(requests[0], expected);
    EXPECT_EQ(requests[1], expected);
    // 800 is 0x0320, stored low byte first.
    expected[19] = 0x20;
    expected[20] = 0x03;
    EXPECT_EQ(requests[2], expected);
    // The message request has no payload, so it is the bare 17-byte header with both lengths zero.
    EXPECT_EQ(requests[3], (Bytes{'S', 'E', 'N', 'T', 0xCD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Of the 40 letters only 31 are kept, at bytes 4 to 34, so byte 35 is left as the terminator.
TEST(VersionCheckRequest, TextIsCutToEndInsideItsField)
{
    VersionCheckRequest request;
    request.version = 0x1234;
    request.text = std::string(40, 'k');
    const std::vector<uint8_t> bytes = request.Encode();
    ASSERT_EQ(bytes.size(), 68u);
    EXPECT_EQ(bytes[2], 0x34);
    EXPECT_EQ(bytes[3], 0x12);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 35), std::string(31, 'k'));
    EXPECT_TRUE(std::all_of(bytes.begin() + 35, bytes.end(), [](uint8_t b) { return b == 0; }));
}

// The client compares against 740 while nothing is stored, so only 741 raises notification 0. The
// newer row must come last because the checks below read the version and note it leaves behind.
TEST_F(UpdateClientTest, NewerVersionAsksAndDecliningRaisesTheCheckedVersion)
{
    StartClient();
    struct Row {
        const char* label;
        uint16_t version;
        bool asks;
    } rows[] = {{"older", 739, false}, {"same", 740, false}, {"newer", 741, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        m_server.Script({Reply::kSend, VersionReply(row.version, u"Faster matting")});
        EXPECT_EQ(Run(kServerVersionCheck), row.asks ? std::vector<int>{0} : std::vector<int>{});
    }
    EXPECT_EQ(m_client.NewestVersion(), 741);
    EXPECT_EQ(m_client.Note(), u"Faster matting");

    std::u16string asked;
    std::u16string opened;
    int answer = 7;  // No
    UpdatePrompt ui;
    // The version is shown divided by 100, so 741 fills the %.2f as 7.41.
    ui.localString = [](const char* key) -> std::u16string {
        return std::string(key) == "newversionfind" ? u"Version %.2f is out: %s. Get it?" : u"https://brevant.example/";
    };
    ui.askYesNo = [&](const std::u16string& text) {
        asked = text;
        return answer;
    };
    ui.openPage = [&](const std::u16string& url) {
        opened = url;
        return 1;
    };
    EXPECT_EQ(OnServerMessage(m_client, 0, ui), 0);
    EXPECT_EQ(asked, u"Version 7.41 is out: Faster matting. Get it?");
    EXPECT_EQ(opened, u"");
    EXPECT_EQ(ReadSetting(setting::kLastCheckVersion), 741u);

    // The next check sends the declined version, so 741 no longer asks.
    m_server.Script({Reply::kSend, VersionReply(741, u"")});
    EXPECT_TRUE(Run(kServerVersionCheck).empty());
    // Byte 19 is the low byte of the version sent: 741 is 0x02E5.
    EXPECT_EQ(m_server.Requests().back()[19], 0xE5);

    // Lowered again so that a store made on the Yes path would show.
    WriteSetting(setting::kLastCheckVersion, 740);
    answer = 6;  // Yes opens the product page and stores nothing
    EXPECT_EQ(OnServerMessage(m_client, 0, ui), 0);
    EXPECT_EQ(opened, u"https://brevant.example/");
    EXPECT_EQ(ReadSetting(setting::kLastCheckVersion), 740u);
}

TEST_F(UpdateClientTest, ServerMessageTextsEndInsideTheirFields)
{
    StartClient();
    m_server.Script({Reply::kSend, MessageReply(u"News", u"Spring sale", u"https://brevant.example/sale")});
    EXPECT_EQ(Run(kServerMessage), std::vector<int>{1});
    ServerMessageBlock block = m_client.ServerMessage();
    EXPECT_EQ(block.caption, u"News");
    EXPECT_EQ(block.message, u"Spring sale");
    EXPECT_EQ(block.link, u"https://brevant.example/sale");
    // The raw block keeps the payload's own offsets, so the caption starts at byte 11 here too.
    EXPECT_EQ(block.raw[11], 'N');

    // Fields filled to the end without terminators.
    m_server.Script({Reply::kSend, MessageReply(std::u16string(64, u'c'), std::u16string(512, u'm'),
                                                std::u16string(256, u'l'))});
    EXPECT_EQ(Run(kServerMessage), std::vector<int>{1});
    block = m_client.ServerMessage();
    // Each text loses its last unit to make room for a terminator: 64 becomes 63, 512 becomes 511
    // and 256 becomes 255.
    EXPECT_EQ(block.caption.size(), 63u);
    EXPECT_EQ(block.message.size(), 511u);
    EXPECT_EQ(block.link.size(), 255u);

    std::optional<ServerMessageBlock> shown;
    UpdatePrompt ui;
    // Only this callback is set, since notification 1 should lead to the message display and to
    // none of the version prompts.
    ui.showServerMessage = [&](const ServerMessageBlock& b) { shown = b; };
    OnServerMessage(m_client, 1, ui);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->caption.size(), 63u);
}

// Every malformed or missing reply must end its command without a notification and leave the
// thread able to accept the next good one.
TEST_F(UpdateClientTest, HostileRepliesReportNothingAndTheThreadServesOn)
{
    StartClient();
    const Bytes good = VersionReply(900, u"note");
    Bytes badMagic = good;
    badMagic[0] = 'X';
    Bytes unequal = good;
    // The payload length 402 is 0x192, so changing the low byte of its second copy from 0x92 to
    // 0x91 makes the two disagree.
    unequal[11] = 0x91;
    Bytes oversize = BuildServerFrame(kServerVersionCheck, Bytes(5000, 1).data(), 5000);
    const struct {
        const char* label;
        Reply reply;
    } rows[] = {
        {"short payload", {Reply::kSend, BuildServerFrame(kServerVersionCheck, Bytes(10, 0xFF).data(), 10)}},
        {"oversize length", {Reply::kSend, oversize}},
        {"bad magic", {Reply::kSend, badMagic}},
        {"unequal lengths", {Reply::kSend, unequal}},
        {"closed after 10 bytes", {Reply::kSend, Bytes(good.begin(), good.begin() + 10)}},
        {"closed inside the payload", {Reply::kSend, Bytes(good.begin(), good.begin() + 100)}},
        {"reply of another command", {Reply::kSend, VersionReply(900, u"", kServerMessage)}},
        {"silent server", {Reply::kSilent, {}}},
        {"nothing at all", {Reply::kSend, {}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        m_server.Script(row.reply);
        EXPECT_TRUE(Run(kServerVersionCheck).empty());
    }
    // Several rows carried version 900, so the 0 shows that none of them was stored.
    EXPECT_EQ(m_client.NewestVersion(), 0);
    m_server.Script({Reply::kSend, good});
    EXPECT_EQ(Run(kServerVersionCheck), std::vector<int>{0});

    // A refused port ends the command quietly too.
    WriteRegDword(u"Program", u"UpdatePort", 1);
    EXPECT_TRUE(Run(kServerMessage).empty());
}

// Edition 1 has checks off unless AllowUpgrade is 1, and edition 0 has them on unless it is 0.
// Commands posted while checks are off still count as finished, so waiting for them returns.
TEST_F(UpdateClientTest, SwitchFollowsEditionAndMachineWideAllowUpgrade)
{
    StartClient(1);  // Korvel edition: off
    EXPECT_FALSE(m_client.UpdateChecksOn());
    Run(kServerVersionCheck);
    Run(kServerMessage);
    EXPECT_TRUE(m_server.Requests().empty());
    m_client.Stop();

    SetMachineValues("[Software\\Marnaq\\Brevant]\n\"AllowUpgrade\"=dword:1\n");
    CServerThread korvel;
    korvel.SetTimeoutMs(300);
    ASSERT_EQ(korvel.Start(1, [](int) {}), 1);
    EXPECT_TRUE(korvel.UpdateChecksOn());
    korvel.PostCommand(kServerVersionCheck);
    korvel.PostCommand(kServerMessage);
    // This client has its own count, so the total is 2 whatever m_client has handled.
    EXPECT_EQ(korvel.WaitCommands(2, 5000), 1);
    EXPECT_EQ(m_server.Requests().size(), 2u);

    SetMachineValues("[Software\\Marnaq\\Brevant]\n\"AllowUpgrade\"=dword:0\n");
    CServerThread blocked;
    ASSERT_EQ(blocked.Start(0, [](int) {}), 1);
    EXPECT_FALSE(blocked.UpdateChecksOn());
    blocked.PostCommand(kServerVersionCheck);
    EXPECT_EQ(blocked.WaitCommands(1, 5000), 1);
    // Still the two requests of the previous client, so this one never connected.
    EXPECT_EQ(m_server.Requests().size(), 2u);
}

TEST_F(UpdateClientTest, NoServerSetMeansNoConnection)
{
    WriteRegString(u"Program", u"UpdateServer", u"");
    StartClient();
    EXPECT_TRUE(Run(kServerVersionCheck).empty());
    // The loopback server is still listening on the configured port, so a connection made to it
    // would be recorded.
    EXPECT_TRUE(m_server.Requests().empty());
}

// A link needs http or https in either letter case, something after the slashes, and no space or
// line break.
TEST(WebLink, OnlyWebAddressesOpen)
{
    const std::pair<std::u16string, int> rows[] = {
        {u"https://brevant.example/sale", 1},
        {u"HTTP://brevant.example", 1},
        {u"http://", 0},
        {u"file:///etc/passwd", 0},
        {u"/usr/bin/xterm", 0},
        {u"javascript:alert(1)", 0},
        {u"https://a.example/ --help", 0},
        {u"https://a.example/\nx", 0},
        {u"", 0},
    };
    for (const auto& [url, expected] : rows) EXPECT_EQ(IsWebLink(url), expected);
    EXPECT_EQ(OpenWebLink(u"file:///etc/passwd"), 0);
}

// The number and the text are taken in that order. A leading %s does not fit the number, so it
// stays as text, and in that case the later %f stays too.
TEST(VersionText, FillsVersionAndNoteLeavesOtherDirectives)
{
    EXPECT_EQ(FormatVersionText(u"New %.2f (%s) 100%%", 7.41, u"note"), u"New 7.41 (note) 100%");
    EXPECT_EQ(FormatVersionText(u"%f", 7.5, u""), u"7.500000");
    // Directives of the wrong kind stay as text rather than take an argument.
    EXPECT_EQ(FormatVersionText(u"%s %n %d %f", 7.5, u"x"), u"%s %n %d %f");
}
