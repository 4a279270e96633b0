// Frames from the update server: the input arrives on a socket whose far end
// then closes, and a frame that is taken is read as both replies.
#include "FuzzSupport.h"

#include "app/ServerFrame.h"

#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The socket buffer holds any frame the reader takes; longer inputs say nothing more.
    if (size > kServerFrameLimit + kServerHeaderBytes + 64) return 0;
    int ends[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(ends[1], data + sent, size - sent, MSG_NOSIGNAL);
        FUZZ_CHECK(n > 0);
        sent += static_cast<size_t>(n);
    }
    ::close(ends[1]);
    ServerFrameHeader header;
    std::vector<uint8_t> payload;
    const size_t received = ReceiveServerFrame(ends[0], header, payload);
    ::close(ends[0]);
    if (received == 0) return 0;
    FUZZ_CHECK(payload.size() == header.length && header.length <= kServerFrameLimit);
    VersionCheckReply version;
    ReadVersionCheckReply(payload, version);
    ServerMessageReply message;
    ReadServerMessageReply(payload, message);
    return 0;
}
