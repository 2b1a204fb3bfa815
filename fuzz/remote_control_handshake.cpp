// Any bytes as a live-link client's first bytes: the handshake reader accepts
// exactly the bytes that begin with the handshake of this version, decides on
// the first byte that differs (a longer input never changes a refusal), calls
// only what begins with a letter an HTTP request, and never reads past what
// it was given.
#include "FuzzSupport.h"
#include "LiveLinkHandshake.h"
#include "LiveLinkServer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* protocol = LiveLinkServer::kServiceName;
    std::uint8_t expected[64];
    const int length = livelink::writeHandshake(protocol, livelink::kProtocolVersion, expected, sizeof expected);
    if (length != livelink::handshakeLength(protocol))
        std::abort();
    // A copy of exactly `size` bytes, so that a read past them is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    int used = -1;
    const livelink::Handshake verdict =
        livelink::readHandshake(bytes.data(), static_cast<int>(bytes.size()), protocol, &used);
    const size_t common = size < size_t(length) ? size : size_t(length);
    const bool prefix = common == 0 || std::memcmp(bytes.data(), expected, common) == 0;
    if ((verdict == livelink::Handshake::kAccepted) != (prefix && size >= size_t(length)))
        std::abort();
    if ((verdict == livelink::Handshake::kIncomplete) != (prefix && size < size_t(length)))
        std::abort();
    if (used != (verdict == livelink::Handshake::kAccepted ? length : 0))
        std::abort();
    if (verdict == livelink::Handshake::kHttp && !(size > 0 && ((data[0] | 0x20) >= 'a' && (data[0] | 0x20) <= 'z')))
        std::abort();
    // Every shorter input either waits or gives the same refusal.
    for (size_t n = 0; n < size; ++n) {
        const livelink::Handshake shorter = livelink::readHandshake(bytes.data(), static_cast<int>(n), protocol, nullptr);
        if (shorter != livelink::Handshake::kIncomplete && shorter != verdict)
            std::abort();
    }
    return 0;
}
