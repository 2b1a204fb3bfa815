/*
 * Compares and builds the fixed bytes that open a live-link connection. The reader keeps no state
 * between calls, so a caller with an incomplete handshake passes the same bytes again from the
 * front once more have arrived. Length, reader and writer all measure the name the same way and
 * take a null name as empty, so they agree on the layout.
 */
#include "LiveLinkHandshake.h"

#include <cstring>

namespace livelink {

int handshakeLength(const char* protocol)
{
    // The four bytes besides the name are the kind, the mark, the closing zero and the version.
    return 4 + static_cast<int>(std::strlen(protocol ? protocol : ""));
}

Handshake readHandshake(const std::uint8_t* bytes, int count, const char* protocol, int* used)
{
    if (used)
        *used = 0;
    const char* name = protocol ? protocol : "";
    const int nameLength = static_cast<int>(std::strlen(name));
    const int length = nameLength + 4;
    const int n = count < length ? count : length;
    // For a 12-letter name the length is 16: indexes 2 to 13 hold the name, 14 the zero and 15 the
    // version. The version is looked at last, so a wrong one is reported only after everything
    // before it matched.
    for (int i = 0; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        std::uint8_t expected;
        if (i == 0)
            expected = kHandshakeKind;
        else if (i == 1)
            expected = kMark;
        else if (i < 2 + nameLength)
            expected = static_cast<std::uint8_t>(name[i - 2]);
        else if (i == 2 + nameLength)
            expected = 0;
        else if (b != kProtocolVersion)
            return Handshake::kWrongVersion;
        else
            break;
        if (b == expected)
            continue;
        // Every HTTP method is a token of ASCII letters (GET, POST, OPTIONS, ...).
        if (i == 0 && ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')))
            return Handshake::kHttp;
        return Handshake::kForeign;
    }
    if (count < length)
        return Handshake::kIncomplete;
    // Bytes past the handshake are not examined; the caller finds the next message at this offset.
    if (used)
        *used = length;
    return Handshake::kAccepted;
}

int writeHandshake(const char* protocol, int version, std::uint8_t* out, int capacity)
{
    const char* name = protocol ? protocol : "";
    const int nameLength = static_cast<int>(std::strlen(name));
    const int length = nameLength + 4;
    if (!out || capacity < length)
        return 0;
    out[0] = kHandshakeKind;
    out[1] = kMark;
    std::memcpy(out + 2, name, static_cast<size_t>(nameLength));
    out[2 + nameLength] = 0;
    out[3 + nameLength] = static_cast<std::uint8_t>(version);
    return length;
}

const char* handshakeText(Handshake verdict)
{
    switch (verdict) {
    case Handshake::kIncomplete:
        return "an incomplete handshake";
    case Handshake::kAccepted:
        return "the handshake";
    case Handshake::kHttp:
        return "an HTTP request";
    case Handshake::kForeign:
        return "bytes that are no handshake";
    case Handshake::kWrongVersion:
        return "the handshake of another version";
    }
    return "";
}

} // namespace livelink
