#include "UrlFetch.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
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

// The transfer library, opened on the first fetch rather than with the module:
// it and the libraries it needs (TLS, LDAP, SSH, compression) took a sizeable
// part of every host process's first instance, which seldom fetches anything.
struct Curl {
    CURLcode (*global_init)(long);
    CURLU* (*url)();
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
    CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
    void (*url_cleanup)(CURLU*);
    void (*free)(void*);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd*, unsigned int, int, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_cleanup)(CURLM*);
};

template <typename F>
bool bind(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

// The library's entry points, initialised once; nullptr when it cannot be
// opened (every fetch then fails as a refused transfer would).
const Curl* curl()
{
    static Curl table{};
    static const Curl* loaded = [] () -> const Curl* {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        const bool ok = bind(library, "curl_global_init", table.global_init) && bind(library, "curl_url", table.url) &&
                        bind(library, "curl_url_set", table.url_set) && bind(library, "curl_url_get", table.url_get) &&
                        bind(library, "curl_url_cleanup", table.url_cleanup) && bind(library, "curl_free", table.free) &&
                        bind(library, "curl_easy_init", table.easy_init) &&
                        bind(library, "curl_easy_setopt", table.easy_setopt) &&
                        bind(library, "curl_easy_getinfo", table.easy_getinfo) &&
                        bind(library, "curl_easy_cleanup", table.easy_cleanup) &&
                        bind(library, "curl_multi_init", table.multi_init) &&
                        bind(library, "curl_multi_add_handle", table.multi_add_handle) &&
                        bind(library, "curl_multi_remove_handle", table.multi_remove_handle) &&
                        bind(library, "curl_multi_perform", table.multi_perform) &&
                        bind(library, "curl_multi_poll", table.multi_poll) &&
                        bind(library, "curl_multi_info_read", table.multi_info_read) &&
                        bind(library, "curl_multi_cleanup", table.multi_cleanup);
        if (!ok)
            return nullptr; // the library stays open: a partial table is never used
        table.global_init(CURL_GLOBAL_DEFAULT);
        return &table;
    }();
    return loaded;
}

// The scheme and host of an address; false when it does not parse.
bool splitUrl(const char* url, std::string& scheme, std::string& host)
{
    if (!url || !*url)
        return false;
    const Curl* lib = curl();
    if (!lib)
        return false;
    CURLU* parts = lib->url();
    if (!parts)
        return false;
    bool ok = lib->url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK;
    char* text = nullptr;
    if (ok && lib->url_get(parts, CURLUPART_SCHEME, &text, 0) == CURLUE_OK && text) {
        scheme = text;
        lib->free(text);
        text = nullptr;
    } else {
        ok = false;
    }
    if (ok && lib->url_get(parts, CURLUPART_HOST, &text, 0) == CURLUE_OK && text) {
        host = text;
        lib->free(text);
    } else {
        ok = false;
    }
    lib->url_cleanup(parts);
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
    const Curl* lib = curl(); // opened by splitUrl

    CURL* easy = lib->easy_init();
    CURLM* multi = easy ? lib->multi_init() : nullptr;
    if (!easy || !multi) {
        if (easy)
            lib->easy_cleanup(easy);
        return result;
    }
    Transfer transfer(limits.maxBytes);
    lib->easy_setopt(easy, CURLOPT_URL, url);
    lib->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    lib->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    lib->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    lib->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    lib->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    lib->easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    // A loopback service is asked directly, never through a proxy of the environment.
    if (loopback)
        lib->easy_setopt(easy, CURLOPT_NOPROXY, "*");
    if (connectOnly) {
        lib->easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
    } else {
        lib->easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeReply);
        lib->easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    }
    lib->multi_add_handle(multi, easy);

    bool stopped = false;
    bool timedOut = false;
    Clock::time_point connectedAt{};
    bool connected = false;
    int running = 1;
    for (;;) {
        if (lib->multi_perform(multi, &running) != CURLM_OK || running == 0)
            break;
        if (stop && stop->load(std::memory_order_acquire)) {
            stopped = true;
            break;
        }
        if (!connected) {
            curl_off_t connectTime = 0;
            if (lib->easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0) {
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
        lib->multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }

    CURLcode code = CURLE_OK;
    bool finished = false;
    int queued = 0;
    while (CURLMsg* message = lib->multi_info_read(multi, &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            code = message->data.result;
            finished = true;
        }
    lib->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.httpStatus);
    char* redirect = nullptr;
    if (result.httpStatus >= 300 && result.httpStatus < 400 &&
        lib->easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
        location = redirect;
    lib->multi_remove_handle(multi, easy);
    lib->easy_cleanup(easy);
    lib->multi_cleanup(multi);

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
