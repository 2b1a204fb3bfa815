#pragma once
// A short reply from a web service, fetched on the calling thread with libcurl.
// Only a pool job calls it: the audio and main threads never wait for the network.
//
// Every transfer keeps to these rules: HTTPS with the peer's certificate and host
// name checked; plain HTTP only to a loopback host (127.0.0.0/8, localhost, ::1);
// a redirect is followed only to an address those rules allow (plain HTTP only
// from a loopback address to a loopback address) and at most maxRedirects times,
// else the fetch has no answer, and the body of a redirect is never a reply; only
// a 2xx status is a reply; a connect time-out, a read time-out that ends a
// transfer when no byte arrived for that long once connected, and a total
// deadline for the whole fetch, redirects included, however the bytes trickle
// in; the reply is kept up to a cap, and a longer one is cut there; a stop flag,
// set from any thread, ends the transfer within a few milliseconds.
#include <atomic>
#include <cstddef>
#include <string>

namespace net {

struct FetchLimits {
    long connectTimeoutMs = 10000;
    long readTimeoutMs = 10000;
    long totalTimeoutMs = 15000;
    int maxRedirects = 3;
    std::size_t maxBytes = 64 * 1024;
};

enum class FetchStatus {
    kOk,       // the reply, cut at the cap when it was longer
    kRefused,  // an address this client does not ask (scheme or host)
    kFailed,   // no connection, a time-out, an error status, a redirect not
               // followed, or a broken transfer
    kStopped,  // the stop flag ended it
};

struct FetchResult {
    FetchStatus status = FetchStatus::kFailed;
    std::string body;
    bool truncated = false;
    long httpStatus = 0;
    // libcurl's code of the transfer; 0 when it ended well.
    int transferError = 0;
    bool timedOut = false;
    // Redirects followed, and the address of one that was not (empty when none).
    int redirects = 0;
    std::string refusedRedirect;
};

// The bytes of a reply kept up to a cap, as the transfer hands them over in pieces.
class CappedReply {
public:
    explicit CappedReply(std::size_t cap) : cap_(cap) {}
    // Keeps what fits under the cap; false once the cap cut the reply.
    bool append(const char* data, std::size_t size);
    const std::string& text() const { return text_; }
    bool truncated() const { return truncated_; }

private:
    std::size_t cap_;
    std::string text_;
    bool truncated_ = false;
};

// localhost, an IPv4 address in 127.0.0.0/8, or ::1 (with or without brackets).
bool isLoopbackHost(const char* host);
// An https address, or an http address whose host is a loopback host.
bool isAllowedServiceUrl(const char* url);
// Whether a reply from `from` may send the client on to `to`: an https address,
// or a plain http address on a loopback host when `from` is on one as well.
bool isAllowedRedirect(const char* from, const char* to);

// GET of the address; the stop flag may be null.
FetchResult fetchUrl(const char* url, const std::atomic<bool>* stop, const FetchLimits& limits = FetchLimits());
// Connects to the address's host and port (for https with the TLS handshake and its
// checks) and hangs up: kOk when the connection was made.
FetchStatus probeConnection(const char* url, const std::atomic<bool>* stop,
                            const FetchLimits& limits = FetchLimits());

} // namespace net
