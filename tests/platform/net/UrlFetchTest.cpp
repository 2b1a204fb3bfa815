// Fetches from the update service stand-in on 127.0.0.1: the reply, its cap, the
// time-outs, the stop flag, certificate checks, and the addresses never asked.
#include "UpdateServiceStandIn.h"
#include "UrlFetch.h"
#include "TestSupport.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <string>
#include <thread>

using brastel::test::UpdateServiceStandIn;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(UrlFetch, LoopbackHostsAreTheLoopbackRangeLocalhostAndIpv6One)
{
    const struct {
        const char* host;
        bool loopback;
    } cases[] = {{"127.0.0.1", true},   {"127.255.3.9", true},  {"localhost", true},    {"LocalHost", true},
                 {"::1", true},         {"[::1]", true},        {"128.0.0.1", false},   {"10.0.0.1", false},
                 {"192.168.1.2", false}, {"127.0.0.1.example", false}, {"::2", false}, {"", false},
                 {"example.org", false}, {"0.0.0.0", false}};
    for (const auto& c : cases)
        EXPECT_EQ(net::isLoopbackHost(c.host), c.loopback) << c.host;
    EXPECT_FALSE(net::isLoopbackHost(nullptr));
}

TEST(UrlFetch, PlainHttpOnlyToLoopbackAndHttpsAnywhere)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {{"https://updates.example.org/check/", true},
                 {"http://127.0.0.1:8080/x/", true},
                 {"http://localhost/x", true},
                 {"http://[::1]:9/x", true},
                 {"http://updates.example.org/check/", false},
                 {"http://192.0.2.7/", false},
                 {"ftp://127.0.0.1/x", false},
                 {"file:///etc/passwd", false},
                 {"gopher://127.0.0.1/", false},
                 {"not a url", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(net::isAllowedServiceUrl(c.url), c.allowed) << c.url;
}

TEST(UrlFetch, AnAddressNotAllowedIsRefusedWithoutAConnection)
{
    // Refused before any connection is tried: a connection to this address (a
    // documentation range no one answers) would end as failed, after its time-out.
    const net::FetchResult result = net::fetchUrl("http://192.0.2.7/x", nullptr);
    EXPECT_EQ(result.status, net::FetchStatus::kRefused);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.transferError, 0);
    EXPECT_EQ(net::probeConnection("http://192.0.2.7/", nullptr), net::FetchStatus::kRefused);
    EXPECT_EQ(net::fetchUrl("", nullptr).status, net::FetchStatus::kRefused);
}

TEST(UrlFetch, ACappedReplyKeepsItsFirstBytesAcrossPieces)
{
    const struct {
        std::size_t cap;
        std::vector<std::string> pieces;
        std::string kept;
        bool truncated;
    } cases[] = {{10, {"abc", "def"}, "abcdef", false},
                 {6, {"abc", "def"}, "abcdef", false},
                 {5, {"abc", "def"}, "abcde", true},
                 {3, {"abc", "def", "ghi"}, "abc", true},
                 {0, {"a"}, "", true},
                 {4, {"", "ab", "", "cd"}, "abcd", false}};
    for (const auto& c : cases) {
        net::CappedReply reply(c.cap);
        bool allTaken = true;
        for (const std::string& piece : c.pieces)
            allTaken = reply.append(piece.data(), piece.size()) && allTaken;
        EXPECT_EQ(reply.text(), c.kept) << c.cap;
        EXPECT_EQ(reply.truncated(), c.truncated) << c.cap;
        EXPECT_EQ(allTaken, !c.truncated) << c.cap;
    }
}

TEST(UrlFetch, RepliesOfTheStandInService)
{
    UpdateServiceStandIn service;
    ASSERT_TRUE(service.running());
    EXPECT_EQ(net::probeConnection(service.address("marker").c_str(), nullptr), net::FetchStatus::kOk);

    net::FetchResult marker = net::fetchUrl((service.address("marker") + "autoCheckForUpdates.php?a=1").c_str(), nullptr);
    ASSERT_EQ(marker.status, net::FetchStatus::kOk);
    EXPECT_EQ(marker.body, "Dear user,\nUPDATES-ARE-AVAILABLE for Brastel.\nThank you.\n");
    EXPECT_EQ(marker.httpStatus, 200);
    EXPECT_FALSE(marker.truncated);

    net::FetchResult empty = net::fetchUrl(service.address("empty").c_str(), nullptr);
    EXPECT_EQ(empty.status, net::FetchStatus::kOk);
    EXPECT_EQ(empty.body, "");

    // 1 MB: cut at 64 KB, and the part read is the reply's start.
    net::FetchResult big = net::fetchUrl(service.address("big").c_str(), nullptr);
    ASSERT_EQ(big.status, net::FetchStatus::kOk);
    EXPECT_TRUE(big.truncated);
    EXPECT_EQ(big.body.size(), 65536u);
    EXPECT_EQ(big.body, std::string(65536, 'x'));

    net::FetchResult missing = net::fetchUrl(service.address("missing").c_str(), nullptr);
    EXPECT_EQ(missing.status, net::FetchStatus::kFailed);
    EXPECT_EQ(missing.body, "");
    EXPECT_EQ(missing.httpStatus, 404);

    // Every fetch was one request; the probe made none.
    EXPECT_EQ(service.requests().size(), 4u);
    EXPECT_EQ(service.requests().front(), "/marker/autoCheckForUpdates.php?a=1");
}

TEST(UrlFetch, AClosedPortFailsAtOnce)
{
    const int port = brastel::test::closedLoopbackPort();
    ASSERT_GT(port, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/marker/";
    EXPECT_EQ(net::probeConnection(url.c_str(), nullptr), net::FetchStatus::kFailed);
    const net::FetchResult result = net::fetchUrl(url.c_str(), nullptr);
    EXPECT_EQ(result.status, net::FetchStatus::kFailed);
    // Refused at once, not given up after the connect time-out.
    EXPECT_EQ(result.transferError, int(CURLE_COULDNT_CONNECT));
    EXPECT_FALSE(result.timedOut);
}

// 0 when the transfer library comes into the process with the first fetch and
// not before it; which step went wrong otherwise.
int transferLibraryComesWithTheFirstFetch()
{
    if (dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr)
        return 1;
    const int port = brastel::test::closedLoopbackPort();
    if (port <= 0)
        return 2;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/marker/";
    if (net::fetchUrl(url.c_str(), nullptr).transferError != int(CURLE_COULDNT_CONNECT))
        return 3;
    return dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr ? 0 : 4;
}

// The library and what it loads cost every host process's first instance a
// good part of its start, though most never fetch: it must not come with the
// module. A fresh process (the thread-safe death test style runs the check in
// one) has none of the fetches of the tests before.
TEST(UrlFetch, TheTransferLibraryIsLoadedByTheFirstFetchOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(transferLibraryComesWithTheFirstFetch()), ::testing::ExitedWithCode(0), "");
}

TEST(UrlFetch, AStalledReplyEndsAtTheReadTimeOut)
{
    UpdateServiceStandIn service;
    ASSERT_TRUE(service.running());
    // The default limits: no byte for 10 s ends the transfer, before the service's
    // 30 s stall is over (the marker it then sends never comes).
    Clock::time_point start = Clock::now();
    net::FetchResult result = net::fetchUrl(service.address("stall").c_str(), nullptr);
    double seconds = secondsSince(start);
    EXPECT_EQ(result.status, net::FetchStatus::kFailed);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.body, "");
    EXPECT_GE(seconds, 9.9);

    // A read time-out of its own ends it before the default one would.
    net::FetchLimits quick;
    quick.readTimeoutMs = 400;
    start = Clock::now();
    result = net::fetchUrl(service.address("stall").c_str(), nullptr, quick);
    seconds = secondsSince(start);
    EXPECT_EQ(result.status, net::FetchStatus::kFailed);
    EXPECT_TRUE(result.timedOut);
    EXPECT_GE(seconds, 0.39);
    EXPECT_LT(seconds, 9.9);
}

TEST(UrlFetch, RedirectsAreFollowedOnlyToAllowedAddressesAndAtMostThreeTimes)
{
    const struct {
        const char* from;
        const char* to;
        bool allowed;
    } rules[] = {{"https://a.example.org/", "https://b.example.org/x", true},
                 {"http://127.0.0.1:9/", "https://b.example.org/x", true},
                 {"http://127.0.0.1:9/", "http://127.0.0.1:10/x", true},
                 {"http://localhost/", "http://[::1]/x", true},
                 {"https://a.example.org/", "http://127.0.0.1/x", false},  // out there, never in here
                 {"http://127.0.0.1:9/", "http://updates.example.org/", false},
                 {"https://a.example.org/", "http://a.example.org/", false},
                 {"http://127.0.0.1/", "file:///etc/passwd", false},
                 {"http://127.0.0.1/", "ftp://127.0.0.1/", false},
                 {"http://127.0.0.1/", "", false}};
    for (const auto& r : rules)
        EXPECT_EQ(net::isAllowedRedirect(r.from, r.to), r.allowed) << r.from << " -> " << r.to;

    UpdateServiceStandIn service;
    ASSERT_TRUE(service.running());
    const std::string hop = service.address("hop");
    const struct {
        std::string url;
        net::FetchStatus status;
        int requests;
        int redirects;
        bool marker;
    } cases[] = {
        {hop + "0/", net::FetchStatus::kOk, 1, 0, true},
        {hop + "3/", net::FetchStatus::kOk, 4, 3, true},
        // The fourth redirect is not followed: no answer, and no fifth request.
        {hop + "4/", net::FetchStatus::kFailed, 4, 3, false},
        // To plain http elsewhere: not followed, and the redirect's own body,
        // marker and all, is no reply.
        {service.address("away"), net::FetchStatus::kFailed, 1, 0, false},
    };
    std::size_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const net::FetchResult result = net::fetchUrl(c.url.c_str(), nullptr);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.redirects, c.redirects);
        EXPECT_EQ(result.body.find("UPDATES-ARE-AVAILABLE") != std::string::npos, c.marker);
        EXPECT_EQ(service.requests().size(), before + std::size_t(c.requests));
        before = service.requests().size();
    }
    EXPECT_EQ(net::fetchUrl(service.address("away").c_str(), nullptr).refusedRedirect,
              "http://updates.example.org/marker/");
}

TEST(UrlFetch, ADrippingReplyEndsAtTheTotalDeadline)
{
    UpdateServiceStandIn service;
    ASSERT_TRUE(service.running());
    // A byte every quarter second keeps the read time-out away; the deadline
    // holds all the same.
    net::FetchLimits limits;
    limits.totalTimeoutMs = 1500;
    const Clock::time_point start = Clock::now();
    const net::FetchResult result = net::fetchUrl(service.address("drip").c_str(), nullptr, limits);
    const double seconds = secondsSince(start);
    EXPECT_EQ(result.status, net::FetchStatus::kFailed);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.body, "");
    EXPECT_GE(seconds, 1.49);
    std::printf("a dripping reply ended after %.2f s (deadline 1.5 s)\n", seconds);
}

TEST(UrlFetch, TheStopFlagEndsAStalledFetch)
{
    UpdateServiceStandIn service;
    ASSERT_TRUE(service.running());
    std::atomic<bool> stop{false};
    net::FetchResult result;
    std::thread fetch([&] { result = net::fetchUrl(service.address("stall").c_str(), &stop); });
    // Once the request arrived the stall has begun: the service sends nothing more for
    // 30 s, and the read time-out is 10 s away. Only the flag can end the fetch now,
    // and it does, as stopped (not timed out, not failed).
    brastel::test::eventually([&] { return !service.requests().empty(); },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
    ASSERT_EQ(service.requests().size(), 1u);
    stop.store(true);
    fetch.join();
    EXPECT_EQ(result.status, net::FetchStatus::kStopped);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.body, "");
}

TEST(UrlFetch, HttpsChecksTheServersCertificate)
{
    const std::string dir = brastel::test::makeTempDir("tls");
    const std::string certificate = dir + "/cert.pem", key = dir + "/key.pem";
    ASSERT_EQ(brastel::test::runCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                        "-keyout '" + key + "' -out '" + certificate + "' 2>/dev/null"),
              0);
    UpdateServiceStandIn service(60, certificate, key);
    ASSERT_TRUE(service.running());
    ASSERT_EQ(service.address("marker").rfind("https://", 0), 0u);
    // A certificate no authority signed: neither the probe nor the fetch gets through.
    EXPECT_EQ(net::probeConnection(service.address("marker").c_str(), nullptr), net::FetchStatus::kFailed);
    const net::FetchResult result = net::fetchUrl(service.address("marker").c_str(), nullptr);
    EXPECT_EQ(result.status, net::FetchStatus::kFailed);
    EXPECT_EQ(result.body, "");
    EXPECT_TRUE(service.requests().empty());
}

} // namespace
