/*
 * Builds and parses the byte frames of the update exchange and carries them over a TCP socket.
 * ConnectToServer yields the descriptor that SendServerFrame and ReceiveServerFrame work on, and
 * the two Read functions decode the payload that ReceiveServerFrame hands back. No state is kept
 * between calls. A socket that ConnectToServer has returned is not closed here, so closing it
 * falls to the caller. Failures come back as 0, or as -1 for a socket, without the cause.
 */
#include "app/ServerFrame.h"

#include "platform/ByteOrder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr uint32_t kLowestVersion = 740;
constexpr size_t kRequestTextBytes = 32;

// A UTF-16 text of at most units - 1 characters from a field of units units.
std::u16string FieldText(const uint8_t* p, size_t units)
{
    // The loop stops one unit short of the field, so a text without a terminator still ends inside
    // it: with units 64 the last index read is 62. Units are fetched at byte offsets because a
    // field may begin at an odd one, where a char16_t pointer would be misaligned.
    std::u16string text;
    for (size_t i = 0; i + 1 < units; ++i) {
        const char16_t c = static_cast<char16_t>(platform::GetU16LE(p + 2 * i));
        if (c == 0) break;
        text += c;
    }
    return text;
}

// Connects a non-blocking socket and waits for the result at most timeoutMs.
bool ConnectWithin(int fd, const sockaddr* address, socklen_t length, int timeoutMs)
{
    // Later sends and receives rely on a blocking socket, so the flags are saved here and put back
    // once the connection stands.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    if (::connect(fd, address, length) != 0) {
        if (errno != EINPROGRESS) return false;
        pollfd waiter{fd, POLLOUT, 0};
        if (::poll(&waiter, 1, timeoutMs) != 1) return false;
        // POLLOUT only says that the attempt has ended; whether it was refused or succeeded is in
        // SO_ERROR.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
    }
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

}  // namespace

std::vector<uint8_t> BuildServerFrame(uint16_t command, const uint8_t* payload, size_t length)
{
    // The zero fill supplies bytes 10, 15 and 16, which are not written below. A payload of 3
    // bytes gives a frame of 20, with 3 stored at offsets 6 and 11.
    std::vector<uint8_t> frame(kServerHeaderBytes + length, 0);
    std::memcpy(frame.data(), "SENT", 4);
    platform::PutU16LE(&frame[4], command);
    platform::PutU32LE(&frame[6], static_cast<uint32_t>(length));
    platform::PutU32LE(&frame[11], static_cast<uint32_t>(length));
    // A null payload is allowed when length is 0, because memcpy must not be given one even for no
    // bytes.
    if (length > 0) std::memcpy(&frame[kServerHeaderBytes], payload, length);
    return frame;
}

std::vector<uint8_t> VersionCheckRequest::Encode() const
{
    std::vector<uint8_t> request(kVersionRequestBytes, 0);
    request[0] = 100;
    request[1] = 3;
    platform::PutU16LE(&request[2], version);
    // The text takes bytes 4 to 34 at most, so byte 35 stays zero and terminates even a text that
    // was cut.
    std::memcpy(&request[4], text.data(), std::min(text.size(), kRequestTextBytes - 1));
    return request;
}

std::vector<uint8_t> BuildVersionCheckRequest(uint32_t lastCheckVersion)
{
    VersionCheckRequest request;
    // The range is applied before narrowing to 16 bits: 70000 becomes 65535 instead of wrapping to
    // 4464, and 0 becomes 740.
    request.version = static_cast<uint16_t>(std::min<uint32_t>(std::max(lastCheckVersion, kLowestVersion), 0xFFFF));
    return request.Encode();
}

int ReadVersionCheckReply(const std::vector<uint8_t>& payload, VersionCheckReply& reply)
{
    if (payload.size() < kVersionReplyBytes) return 0;
    reply.newestVersion = platform::GetU16LE(payload.data());
    reply.note = FieldText(payload.data() + 2, 200);
    reply.reserved = platform::GetU16LE(payload.data() + 400);
    return 1;
}

int ReadServerMessageReply(const std::vector<uint8_t>& payload, ServerMessageReply& reply)
{
    if (payload.size() < kServerMessageBytes) return 0;
    std::copy(payload.begin(), payload.begin() + kServerMessageBytes, reply.raw.begin());
    // The fields adjoin: 11 + 2 * 64 = 139, 139 + 2 * 512 = 1163 and 1163 + 2 * 256 = 1675, so the
    // one size check above covers all three.
    reply.caption = FieldText(payload.data() + 11, 64);
    reply.message = FieldText(payload.data() + 139, 512);
    reply.link = FieldText(payload.data() + 1163, 256);
    return 1;
}

int ConnectToServer(const std::string& host, uint16_t port, int timeoutMs)
{
    if (host.empty()) return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int result = -1;
    for (addrinfo* a = found; a && result < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // The remainder is turned into microseconds: 2500 ms gives 2 s and 500000 us.
        timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        if (ConnectWithin(fd, a->ai_addr, a->ai_addrlen, timeoutMs) &&
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0)
            result = fd;
        else
            ::close(fd);
    }
    ::freeaddrinfo(found);
    return result;
}

int SendServerFrame(int socket, uint16_t command, const uint8_t* payload, size_t length)
{
    // The limit includes the header, so the longest payload that can be sent is 4079 bytes.
    if (kServerHeaderBytes + length > kServerFrameLimit) return 0;
    const std::vector<uint8_t> frame = BuildServerFrame(command, payload, length);
    size_t sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL: a peer that has gone must not end the process.
        const ssize_t n = ::send(socket, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        sent += static_cast<size_t>(n);
    }
    return 1;
}

size_t ReceiveServerFrame(int socket, ServerFrameHeader& header, std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> buffer;
    size_t wanted = kServerHeaderBytes;
    uint8_t piece[kServerFrameLimit];
    // One recv may bring part of the header or header and payload together, so wanted starts at 17
    // and grows once the length is known: a length of 5 makes it 22. The header is filled in at
    // that point, and may therefore be set even when the result is 0.
    while (buffer.size() < wanted) {
        const ssize_t n = ::recv(socket, piece, sizeof piece, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;  // closed early, timed out or failed
        buffer.insert(buffer.end(), piece, piece + n);
        if (wanted == kServerHeaderBytes && buffer.size() >= kServerHeaderBytes) {
            const uint32_t length = platform::GetU32LE(&buffer[6]);
            if (std::memcmp(buffer.data(), "SENT", 4) != 0 || length != platform::GetU32LE(&buffer[11]) ||
                length > kServerFrameLimit)
                return 0;
            header.command = static_cast<uint16_t>(buffer[4] | (buffer[5] << 8));
            header.length = length;
            wanted = kServerHeaderBytes + length;
        }
    }
    payload.assign(buffer.begin() + kServerHeaderBytes, buffer.begin() + static_cast<ptrdiff_t>(wanted));
    return buffer.size();
}
