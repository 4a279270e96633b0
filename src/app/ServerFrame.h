// The update protocol's frames: a 17-byte header ("SENT", u16 command, u32
// payload length, a zero byte, the u32 length again, a zero u16) and the
// payload, little-endian; and the blocking socket exchange of one frame each
// way, with timeouts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum ServerCommand : uint16_t {
    kServerVersionCheck = 201,
    kServerMessage = 205,
};

inline constexpr size_t kServerHeaderBytes = 17;
// Header and payload of one frame together; the payload buffer of a reply.
inline constexpr size_t kServerFrameLimit = 4096;
inline constexpr size_t kVersionRequestBytes = 68;
inline constexpr size_t kVersionReplyBytes = 402;
inline constexpr size_t kServerMessageBytes = 1675;

struct ServerFrameHeader {
    uint16_t command = 0;
    uint32_t length = 0;
};

// The payload of command 201, 68 bytes: u8 100, u8 3, u16 the version in
// hundredths, 32 bytes of ASCII text (zero-terminated, zeros after it), 32
// zero bytes.
struct VersionCheckRequest {
    uint16_t version = 0;
    std::string text;  // at most 31 characters are sent; empty: all zeros

    std::vector<uint8_t> Encode() const;
};

// The payload of the server's 201 reply as the program reads it, its first
// 402 bytes: u16 newest version in hundredths, the note (398 bytes of UTF-16,
// zero-terminated), u16 reserved word.
struct VersionCheckReply {
    uint16_t newestVersion = 0;
    std::u16string note;  // at most 198 units
    uint16_t reserved = 0;
};

// The payload of the server's 205 reply, 1675 bytes kept whole: 11 bytes not
// interpreted, then caption (128 bytes), message (1024) and link (512), each
// UTF-16 and zero-terminated (the caption starts at the odd offset 11).
struct ServerMessageReply {
    std::array<uint8_t, kServerMessageBytes> raw{};
    std::u16string caption;  // at most 63 units
    std::u16string message;  // at most 511 units
    std::u16string link;     // at most 255 units
};

// Header and payload as sent.
std::vector<uint8_t> BuildServerFrame(uint16_t command, const uint8_t* payload, size_t length);
// The version-check payload the program sends: the version raised to 740 when
// lower (65535 at most), no text.
std::vector<uint8_t> BuildVersionCheckRequest(uint32_t lastCheckVersion);
// The replies from a received payload; each text is cut to end inside its
// field. 0 when the payload is shorter than the reply.
int ReadVersionCheckReply(const std::vector<uint8_t>& payload, VersionCheckReply& reply);
int ReadServerMessageReply(const std::vector<uint8_t>& payload, ServerMessageReply& reply);

// Connects to host:port within timeoutMs; the socket (with send and receive
// timeouts of timeoutMs) or -1. An empty host never connects.
int ConnectToServer(const std::string& host, uint16_t port, int timeoutMs);
// Sends the frame in full: 1, or 0.
int SendServerFrame(int socket, uint16_t command, const uint8_t* payload, size_t length);
// Receives one frame: the header must carry "SENT" and two equal lengths of
// at most the payload limit; the payload is returned whole. The number of
// bytes received, or 0 when the peer closed early, timed out or sent a frame
// that is not one.
size_t ReceiveServerFrame(int socket, ServerFrameHeader& header, std::vector<uint8_t>& payload);
