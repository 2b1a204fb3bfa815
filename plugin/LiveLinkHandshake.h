#pragma once
// The first message a live-link client sends, before anything else is read:
// [0xA5][10][the protocol's name][0][version], 16 bytes for "halvora-live".
// No web page can send it: a browser speaks HTTP (or a WebSocket upgrade,
// which is HTTP too) on every connection it opens, and every HTTP request
// begins with a method name in ASCII letters, while the handshake's first byte
// lies outside ASCII. A connection whose first bytes are anything else is
// closed before one of its bytes reaches the protocol.
#include <cstdint>

namespace livelink {

constexpr std::uint8_t kHandshakeKind = 0xA5;
constexpr std::uint8_t kMark = 10;
constexpr int kProtocolVersion = 1;

enum class Handshake {
    kIncomplete,    // every byte so far matches; more are needed
    kAccepted,      // the whole handshake, of this version
    kHttp,          // a request of a web client
    kForeign,       // anything else that is not the handshake
    kWrongVersion,  // the handshake of another version of the protocol
};

// The handshake's length for the protocol name.
int handshakeLength(const char* protocol);
// Reads the bytes a client sent first. Decides as soon as a byte differs from
// the handshake, so a stranger is known by its first byte. `used` gets the
// handshake's length when accepted, else 0.
Handshake readHandshake(const std::uint8_t* bytes, int count, const char* protocol, int* used);
// Writes the handshake a client of this version sends; answers its length, or
// 0 when it does not fit `capacity`.
int writeHandshake(const char* protocol, int version, std::uint8_t* out, int capacity);
// What a refusal is called in the log.
const char* handshakeText(Handshake verdict);

} // namespace livelink
