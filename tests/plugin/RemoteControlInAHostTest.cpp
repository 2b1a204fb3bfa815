// The product module in a host, its remote control switched on by the
// global setting "AcceptRemoteControlConnections" (on unless the user's
// settings say otherwise, as in this test's fresh data folder): a python3 client on the loopback
// interface gets the whole initial synchronisation quickly, whether the host
// calls idle or refuses to (then the module's stand-in timer serves it).
//
// The listener takes a port the system chooses and is announced only on the
// local network (with network access, where an announcing service answers),
// so the client finds it as any local tool does: the process's listening
// sockets on 127.0.0.1 that appeared with the instance.
#include "TestSupport.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace remotehost {

using brastel::test::installFactoryDataOf;
using brastel::test::runCommand;
using brastel::test::sourcePath;

const std::string kModule = BRASTEL_MODULE;

bool installFactoryData() { return installFactoryDataOf(kModule); }

// The ports this process listens on at 127.0.0.1 (TCP over IPv4).
std::set<int> loopbackListeningPorts()
{
    std::set<std::string> inodes;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(fds)) {
            char target[128];
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0)
                continue;
            target[n] = 0;
            if (std::strncmp(target, "socket:[", 8) == 0)
                inodes.insert(std::string(target + 8, static_cast<size_t>(n) - 9));
        }
        closedir(fds);
    }
    std::set<int> ports;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream f(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (state != "0A" || local.substr(0, 9) != "0100007F:" || !inodes.count(inode))
            continue;
        ports.insert(static_cast<int>(std::strtol(local.substr(9).c_str(), nullptr, 16)));
    }
    return ports;
}

// Hello, the eight parts and the 406 values open every synchronisation.
constexpr int kSynchronisation = 1 + 8 + 406;

} // namespace remotehost

TEST(RemoteControlInAHost, AClientGetsTheInitialSynchronisationWithin200MsWithAndWithoutIdle)
{
    ASSERT_TRUE(remotehost::installFactoryData());
    for (const bool idle : {true, false}) {
        SCOPED_TRACE(idle ? "the host calls idle" : "the host refuses idle");
        const std::set<int> before = remotehost::loopbackListeningPorts();
        VstHost host;
        host.suppliesIdle = idle;
        ASSERT_TRUE(host.load(remotehost::kModule.c_str())) << host.error();
        host.startPlaying(44100.0f, 128);

        int port = 0;
        for (int i = 0; i < 200 && port == 0; ++i) {
            if (idle)
                host.dispatch(kPluginIdle);
            for (int p : remotehost::loopbackListeningPorts())
                if (!before.count(p))
                    port = p;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(port, 0) << "the instance listens on the loopback interface";

        std::string output;
        std::atomic<bool> done{false};
        int status = -1;
        std::thread client([&] {
            status = brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                    brastel::test::sourcePath("tests/plugin/scripts/remote_client.py") + "' " +
                                    std::to_string(port) + " connect:A timed:A:" +
                                    std::to_string(remotehost::kSynchronisation) + " drain:A:100 close:A 2>&1",
                                &output);
            done = true;
        });
        while (!done) {
            if (idle)
                host.dispatch(kPluginIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        client.join();
        ASSERT_EQ(status, 0) << output;
        double seconds = -1.0;
        int values = 0;
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream f(line);
            std::string tag, conn;
            f >> tag >> conn;
            if (tag == "T")
                f >> seconds;
            int kind = -1;
            if (tag == "M" && (f >> kind) && kind == 1)
                ++values;
            EXPECT_NE(tag, "E") << line;
        }
        std::printf("initial synchronisation (%d messages) %s host idle: %.1f ms\n", remotehost::kSynchronisation,
                    idle ? "with" : "without", seconds * 1000.0);
        EXPECT_EQ(values, 406);
        ASSERT_GE(seconds, 0.0) << "the synchronisation came whole";
        EXPECT_LT(seconds, 0.2);
        host.unload();
    }
}
