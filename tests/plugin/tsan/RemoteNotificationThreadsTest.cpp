// Parameter changes reported to the remote control from two threads at once
// (automation on an audio thread, a loader elsewhere) while the run loop sends
// them to a connected client: every change arrives, none is dropped, and the
// socket is touched only by the run loop's thread.
#include "LiveLinkHandshake.h"
#include "LiveLinkServer.h"
#include "LiveLinkSocket.h"
#include "PreferenceStore.h"
#include "RemoteControlSession.h"
#include "RunLoop.h"
#include "TestSupport.h"
#include "../RemoteStandIns.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

TEST(RemoteNotificationThreads, ChangesFromTwoThreadsAllReachTheClient)
{
    const std::string path = brastel::test::makeTempDir("remotetsan") + "/User Settings.xml";
    PreferenceStore::releaseShared();
    SimpleString p(path.c_str());
    PreferenceStore::initialize(&p);
    RunLoop::current().adoptCurrentThread();
    {
        remote_test::StandInMulti multi;
        multi.constructPartEngines(nullptr);
        RemoteControlSession session(&multi);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(session.socket()->port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        std::uint8_t hello[64];
        const int n = livelink::writeHandshake(LiveLinkServer::kServiceName, livelink::kProtocolVersion, hello, sizeof hello);
        ASSERT_EQ(::send(fd, hello, static_cast<size_t>(n), 0), n);
        size_t bytes = 0;
        auto receive = [&] {
            RunLoop::current().runOnce(1);
            char b[65536];
            ssize_t n;
            while ((n = ::recv(fd, b, sizeof b, MSG_DONTWAIT)) > 0)
                bytes += static_cast<size_t>(n);
        };
        for (int i = 0; i < 200 && !session.isConnectedOnce(); ++i)
            receive();
        ASSERT_EQ(session.isConnectedOnce(), 1);
        const size_t sync = 4 + 8 * 5 + 406 * 11;  // no names anywhere
        for (int i = 0; i < 200 && bytes < sync; ++i)
            receive();
        ASSERT_EQ(bytes, sync);

        constexpr int kEach = 3000;
        std::atomic<int> running{2};
        // The audio thread automates the master's part levels, the other thread
        // the parts' circular-controller radius, each part directly.
        std::thread audio([&] {
            for (int n = 0; n < kEach; ++n)
                multi.setParameter(112 + n % 8, 0, 0, float(n % 100) / 100.0f);
            --running;
        });
        std::thread loader([&] {
            for (int n = 0; n < kEach; ++n)
                multi.part(n % 8)->setParameter(2537, 0, 0, float(n % 100) / 100.0f);
            --running;
        });
        while (running > 0)
            receive();
        audio.join();
        loader.join();
        const size_t want = sync + 2 * kEach * 11;
        for (int i = 0; i < 2000 && bytes < want; ++i)
            receive();
        EXPECT_EQ(bytes, want);
        EXPECT_EQ(session.droppedNotifications(), 0);
        ::close(fd);
    }
    PreferenceStore::releaseShared();
}
