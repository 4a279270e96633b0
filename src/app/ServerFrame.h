// The update protocol's frames: a 17-byte header ("SENT", u16 command, u32
// payload length, a zero byte, the u32 length again, a zero u16) and the
// payload, little-endian; and the blocking socket exchange of one frame each
// way, with timeouts.
#pragma once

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

// Header and payload as sent.
std::vector<uint8_t> BuildServerFrame(uint16_t command, const uint8_t* payload, size_t length);
// The 68-byte version-check payload: 100, 3, the version (raised to 740 when
// lower, 65535 at most), then 64 zero bytes (no text is sent).
std::vector<uint8_t> BuildVersionCheckRequest(uint32_t lastCheckVersion);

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
