#include "UrlFetch.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

// The poll interval of a transfer: how long a stop request waits at most.
constexpr int kPollMs = 20;

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The scheme and host of an address; false when it does not parse.
bool splitUrl(const char* url, std::string& scheme, std::string& host)
{
    if (!url || !*url)
        return false;
    initialiseOnce();
    CURLU* parts = curl_url();
    if (!parts)
        return false;
    bool ok = curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK;
    char* text = nullptr;
    if (ok && curl_url_get(parts, CURLUPART_SCHEME, &text, 0) == CURLUE_OK && text) {
        scheme = text;
        curl_free(text);
        text = nullptr;
    } else {
        ok = false;
    }
    if (ok && curl_url_get(parts, CURLUPART_HOST, &text, 0) == CURLUE_OK && text) {
        host = text;
        curl_free(text);
    } else {
        ok = false;
    }
    curl_url_cleanup(parts);
    return ok;
}

struct Transfer {
    CappedReply reply;
    Clock::time_point lastByte;
    explicit Transfer(std::size_t cap) : reply(cap), lastByte(Clock::now()) {}
};

size_t writeReply(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    transfer->lastByte = Clock::now();
    // Past the cap the transfer ends: what was kept is the reply.
    return transfer->reply.append(data, bytes) ? bytes : 0;
}

// Runs one transfer on its own multi handle, so that the stop flag and the
// time-outs are looked at every few milliseconds whatever the network does.
// A redirect's address goes to `location`.
FetchResult performOne(const char* url, bool connectOnly, const std::atomic<bool>* stop, const FetchLimits& limits,
                       Clock::time_point deadline, std::string& location)
{
    FetchResult result;
    location.clear();
    std::string scheme, host;
    if (!splitUrl(url, scheme, host) || !isAllowedServiceUrl(url)) {
        result.status = FetchStatus::kRefused;
        return result;
    }
    const bool loopback = isLoopbackHost(host.c_str());

    CURL* easy = curl_easy_init();
    CURLM* multi = easy ? curl_multi_init() : nullptr;
    if (!easy || !multi) {
        if (easy)
            curl_easy_cleanup(easy);
        return result;
    }
    Transfer transfer(limits.maxBytes);
    curl_easy_setopt(easy, CURLOPT_URL, url);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    // A loopback service is asked directly, never through a proxy of the environment.
    if (loopback)
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    if (connectOnly) {
        curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeReply);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    }
    curl_multi_add_handle(multi, easy);

    bool stopped = false;
    bool timedOut = false;
    Clock::time_point connectedAt{};
    bool connected = false;
    int running = 1;
    for (;;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0)
            break;
        if (stop && stop->load(std::memory_order_acquire)) {
            stopped = true;
            break;
        }
        if (!connected) {
            curl_off_t connectTime = 0;
            if (curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0) {
                connected = true;
                connectedAt = Clock::now();
            }
        }
        if (connected && !connectOnly) {
            const Clock::time_point since = std::max(connectedAt, transfer.lastByte);
            if (Clock::now() - since > std::chrono::milliseconds(limits.readTimeoutMs)) {
                timedOut = true;
                break;
            }
        }
        // Bytes that trickle in keep the read time-out away, never the deadline.
        if (Clock::now() >= deadline) {
            timedOut = true;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }

    CURLcode code = CURLE_OK;
    bool finished = false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            code = message->data.result;
            finished = true;
        }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.httpStatus);
    char* redirect = nullptr;
    if (result.httpStatus >= 300 && result.httpStatus < 400 &&
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
        location = redirect;
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);

    result.truncated = transfer.reply.truncated();
    result.body = transfer.reply.text();
    result.timedOut = timedOut || code == CURLE_OPERATION_TIMEDOUT;
    result.transferError = finished ? int(code) : 0;
    if (stopped)
        result.status = FetchStatus::kStopped;
    else if (timedOut || !finished)
        result.status = FetchStatus::kFailed;
    else if (!connectOnly && (result.httpStatus < 200 || result.httpStatus > 299))
        result.status = FetchStatus::kFailed;  // a redirect, or no status at all, is no reply
    else if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && result.truncated))
        result.status = FetchStatus::kOk;
    else
        result.status = FetchStatus::kFailed;
    if (result.status != FetchStatus::kOk)
        result.body.clear();
    return result;
}

// One fetch: the transfer and the redirects it may follow, all within the deadline.
FetchResult perform(const char* url, bool connectOnly, const std::atomic<bool>* stop, const FetchLimits& limits)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.totalTimeoutMs);
    std::string current = url ? url : "";
    std::string location;
    int redirects = 0;
    for (;;) {
        FetchResult result = performOne(current.c_str(), connectOnly, stop, limits, deadline, location);
        result.redirects = redirects;
        if (location.empty() || result.status == FetchStatus::kStopped || result.timedOut)
            return result;
        // A redirect: followed only where the rules allow and while redirects are left.
        if (redirects >= limits.maxRedirects || !isAllowedRedirect(current.c_str(), location.c_str())) {
            result.status = FetchStatus::kFailed;
            result.refusedRedirect = location;
            result.body.clear();
            return result;
        }
        ++redirects;
        current = location;
    }
}

} // namespace

bool CappedReply::append(const char* data, std::size_t size)
{
    const std::size_t room = cap_ > text_.size() ? cap_ - text_.size() : 0;
    if (size > room) {
        text_.append(data, room);
        truncated_ = true;
        return false;
    }
    text_.append(data, size);
    return true;
}

bool isLoopbackHost(const char* host)
{
    if (!host || !*host)
        return false;
    std::string name(host);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (strcasecmp(name.c_str(), "localhost") == 0)
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1)
        return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    return false;
}

bool isAllowedServiceUrl(const char* url)
{
    std::string scheme, host;
    if (!splitUrl(url, scheme, host) || host.empty())
        return false;
    if (strcasecmp(scheme.c_str(), "https") == 0)
        return true;
    return strcasecmp(scheme.c_str(), "http") == 0 && isLoopbackHost(host.c_str());
}

bool isAllowedRedirect(const char* from, const char* to)
{
    std::string scheme, host, fromScheme, fromHost;
    if (!splitUrl(to, scheme, host) || host.empty() || !splitUrl(from, fromScheme, fromHost))
        return false;
    if (strcasecmp(scheme.c_str(), "https") == 0)
        return true;
    // A service out there must never send the client to a service of this machine.
    return strcasecmp(scheme.c_str(), "http") == 0 && isLoopbackHost(host.c_str()) &&
           isLoopbackHost(fromHost.c_str());
}

FetchResult fetchUrl(const char* url, const std::atomic<bool>* stop, const FetchLimits& limits)
{
    return perform(url, false, stop, limits);
}

FetchStatus probeConnection(const char* url, const std::atomic<bool>* stop, const FetchLimits& limits)
{
    return perform(url, true, stop, limits).status;
}

} // namespace net
