// The run loop's timers and descriptors, and the non-blocking TCP layer over
// it on 127.0.0.1: accepting, reading, the output buffer that keeps what a slow
// peer has not taken yet, and its limit.
#include "RunLoop.h"
#include "TcpSocket.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(RunLoop, TimersFireWhenDueOnceOrAgainAndStopWhenRemoved)
{
    RunLoop loop;
    std::vector<std::string> fired;
    loop.addTimer(0, false, [&] { fired.push_back("once"); });
    const int every = loop.addTimer(0, true, [&] { fired.push_back("every"); });
    loop.addTimer(60000, false, [&] { fired.push_back("later"); });
    EXPECT_EQ(loop.runOnce(0), 2);
    EXPECT_EQ(loop.runOnce(0), 1);
    loop.removeTimer(every);
    EXPECT_EQ(loop.runOnce(0), 0);
    EXPECT_EQ(fired, (std::vector<std::string>{"once", "every", "every"}));
    // A wait ends when a timer is due, not at the end of the timeout: a 20-ms
    // timer ends a wait of two minutes long before it runs out, however late a
    // busy machine wakes this thread.
    loop.addTimer(20, false, [&] { fired.push_back("soon"); });
    const auto start = std::chrono::steady_clock::now();
    while (fired.back() != "soon")
        loop.runOnce(120000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(RunLoop, DescriptorsReportWhatTheyWatchAndMayRemoveThemselves)
{
    RunLoop loop;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int calls = 0;
    loop.addDescriptor(fds[0], POLLIN, [&](int fd, short revents) {
        EXPECT_EQ(fd, fds[0]);
        EXPECT_TRUE(revents & POLLIN);
        ++calls;
        char c;
        EXPECT_EQ(::read(fd, &c, 1), 1);
        loop.removeDescriptor(fd);
    });
    EXPECT_EQ(loop.runOnce(0), 0);
    ASSERT_EQ(::write(fds[1], "xy", 2), 2);
    EXPECT_EQ(loop.runOnce(100), 1);
    EXPECT_FALSE(loop.hasDescriptor(fds[0]));
    EXPECT_EQ(loop.runOnce(0), 0);  // a byte is still there, but nobody watches
    EXPECT_EQ(calls, 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

namespace {

// A client with a small receive window, so that a sender soon has to wait for it.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST(RunLoop, ManyDescriptorsAndTimersAtOnceAreAllServed)
{
    // More than a step keeps on its stack: every ready descriptor and every
    // due timer of one step still runs, each once, in the same step.
    RunLoop loop;
    constexpr int kPipes = 40;
    std::vector<int> ends;
    std::vector<int> reported(kPipes, 0);
    for (int i = 0; i < kPipes; ++i) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ends.push_back(fds[0]);
        ends.push_back(fds[1]);
        ASSERT_EQ(write(fds[1], "x", 1), 1);
        loop.addDescriptor(fds[0], POLLIN, [&reported, i](int, short revents) {
            if (revents & POLLIN)
                ++reported[i];
        });
    }
    int fired = 0;
    for (int t = 0; t < 30; ++t)
        loop.addTimer(0, false, [&fired] { ++fired; });
    EXPECT_EQ(loop.runOnce(0), kPipes + 30);
    for (int i = 0; i < kPipes; ++i)
        EXPECT_EQ(reported[i], 1) << i;
    EXPECT_EQ(fired, 30);
    // One-shot timers are gone; the descriptors are still readable.
    EXPECT_EQ(loop.runOnce(0), kPipes);
    for (int fd : ends)
        close(fd);
}

TEST(TcpSocket, AcceptsOnLoopbackAndKeepsWhatASlowPeerHasNotTakenYet)
{
    RunLoop loop;
    TcpListener listener(loop);
    std::unique_ptr<TcpConnection> connection;
    ASSERT_TRUE(listener.listen(false, 0, [&](int fd) { connection.reset(new TcpConnection(loop, fd, 8 << 20)); }));
    EXPECT_EQ(listener.boundAddress(), std::uint32_t(INADDR_LOOPBACK));
    EXPECT_GT(listener.port(), 0);
    const int client = connectTo(listener.port());
    ASSERT_GE(client, 0);
    brastel::test::eventually([&] { return connection != nullptr; }, [&] { loop.runOnce(10); });
    ASSERT_TRUE(connection);
    std::string received;
    connection->setReadableCallback([&] {
        char b[64];
        long n;
        while ((n = connection->read(b, sizeof b)) > 0)
            received.append(b, static_cast<size_t>(n));
    });
    ASSERT_EQ(::send(client, "hello", 5, 0), 5);
    brastel::test::eventually([&] { return received.size() >= 5; }, [&] { loop.runOnce(10); });
    EXPECT_EQ(received, "hello");

    // More than the socket takes at once, while the peer does not read.
    std::string sent(6 << 20, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i * 7 + i / 251);
    EXPECT_EQ(connection->write(sent.data(), sent.size()), long(sent.size()));
    EXPECT_GT(connection->pendingOutput(), 0u);
    // One byte beyond the buffer's room: refused whole and counted.
    const std::vector<char> tooMuch((8 << 20) - connection->pendingOutput() + 1, 'x');
    EXPECT_EQ(connection->write(tooMuch.data(), tooMuch.size()), -1);
    EXPECT_EQ(connection->droppedWrites(), 1);
    std::string got;
    brastel::test::eventually([&] { return got.size() >= sent.size(); },
                              [&] {
                                  loop.runOnce(1);
                                  char b[65536];
                                  ssize_t n;
                                  while ((n = ::recv(client, b, sizeof b, MSG_DONTWAIT)) > 0)
                                      got.append(b, static_cast<size_t>(n));
                              });
    EXPECT_TRUE(got == sent);
    EXPECT_EQ(connection->pendingOutput(), 0u);

    // The peer leaves: the reader hears of it and read answers 0.
    long last = -3;
    connection->setReadableCallback([&] {
        char c;
        last = connection->read(&c, 1);
    });
    ::close(client);
    brastel::test::eventually([&] { return last != -3; }, [&] { loop.runOnce(10); });
    EXPECT_EQ(last, 0);
    connection->close();
    EXPECT_EQ(connection->write("x", 1), -1);
}
