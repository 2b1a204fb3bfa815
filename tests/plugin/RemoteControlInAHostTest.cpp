// The product module in a host, its remote control switched on by the
// global setting "AcceptRemoteControlConnections" (on unless the user's
// settings say otherwise, as in this test's fresh data folder): a client on the
// loopback interface gets the whole initial synchronisation at once, whether the host
// calls idle or refuses to (then the module's stand-in timer serves it); and
// hostile clients (a web page's requests, floods, stray bytes, idle and
// reconnecting clients) each get their answer while the instance plays on.
//
// The listener takes a port the system chooses and is announced only on the
// local network (with network access, where an announcing service answers),
// so the client finds it as any local tool does: the process's listening
// sockets on 127.0.0.1 that appeared with the instance.
#include "TestSupport.h"
#include "VstHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <arpa/inet.h>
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

// The port of the instance's remote control: the loopback listener that
// appeared with it (the host idles meanwhile, as it would).
int instancePort(VstHost& host, const std::set<int>& before, bool idle)
{
    for (int i = 0; i < 200; ++i) {
        if (idle)
            host.dispatch(kPluginIdle);
        for (int p : loopbackListeningPorts())
            if (!before.count(p))
                return p;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// A client of the test's own on the loopback interface: it connects and sends
// the handshake (the listener's backlog takes the connection before the
// instance's next tick); -1 when it cannot.
int connectClient(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    static const unsigned char kHello[] = {0xA5, 10, 'h', 'a', 'l', 'v', 'o', 'r', 'a', '-', 'l', 'i', 'v', 'e', 0, 1};
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::send(fd, kHello, sizeof kHello, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kHello)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The messages of the synchronisation as they come: [length][kind][10][payload].
struct SyncReader {
    std::vector<unsigned char> bytes;
    size_t parsed = 0;
    int messages = 0, values = 0, badMarks = 0;
    bool closed = false;

    // Waits up to timeoutMs for bytes and takes every whole message they complete.
    void read(int fd, int timeoutMs)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return;
        unsigned char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0)
            closed = true;
        if (n <= 0)
            return;
        bytes.insert(bytes.end(), chunk, chunk + n);
        while (parsed < bytes.size() && bytes[parsed] > 0 && parsed + bytes[parsed] <= bytes.size()) {
            if (bytes[parsed] < 3 || bytes[parsed + 2] != 10)
                ++badMarks;
            // Only the values within the synchronisation's own messages count.
            if (messages < kSynchronisation && bytes[parsed] >= 2 && bytes[parsed + 1] == 1)
                ++values;
            ++messages;
            parsed += bytes[parsed];
        }
    }
};

} // namespace remotehost

// The instance sends the whole synchronisation as it takes the client's
// handshake: from a host that idles, once its first message has come, the rest
// comes without waiting for a further idle call in step (a message or a few
// each tick would take hundreds); from a host that refuses idle, the module's
// stand-in serves it. The time it took is printed, not judged: a busy machine
// may stretch it any amount.
TEST(RemoteControlInAHost, AClientGetsTheWholeInitialSynchronisationAtOnceWithAndWithoutIdle)
{
    ASSERT_TRUE(remotehost::installFactoryData());
    for (const bool idle : {true, false}) {
        SCOPED_TRACE(idle ? "the host calls idle" : "the host refuses idle");
        const std::set<int> before = remotehost::loopbackListeningPorts();
        VstHost host;
        host.suppliesIdle = idle;
        ASSERT_TRUE(host.load(remotehost::kModule.c_str())) << host.error();
        host.startPlaying(44100.0f, 128);

        const int port = remotehost::instancePort(host, before, idle);
        ASSERT_NE(port, 0) << "the instance listens on the loopback interface";

        const auto start = std::chrono::steady_clock::now();
        const int fd = remotehost::connectClient(port);
        ASSERT_GE(fd, 0) << "the client connects";
        remotehost::SyncReader reader;
        int idleCallsAfterFirst = 0;
        // As long as a busy machine may take; the host's idle calls go on until
        // the first message has come.
        const auto deadline = start + std::chrono::seconds(120);
        while (reader.messages < remotehost::kSynchronisation && !reader.closed &&
               std::chrono::steady_clock::now() < deadline) {
            if (idle) {
                host.dispatch(kPluginIdle);
                idleCallsAfterFirst += reader.messages > 0 ? 1 : 0;
            }
            reader.read(fd, 10);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::close(fd);
        std::printf("initial synchronisation (%d messages) %s host idle: %.1f ms, %d idle calls after its first message\n",
                    remotehost::kSynchronisation, idle ? "with" : "without", seconds * 1000.0, idleCallsAfterFirst);
        ASSERT_GE(reader.messages, remotehost::kSynchronisation) << "the synchronisation came whole";
        EXPECT_EQ(reader.values, 406);
        EXPECT_EQ(reader.badMarks, 0);
        if (idle)
            EXPECT_LE(idleCallsAfterFirst, 20) << "the synchronisation waited for the host's idle calls";
        host.unload();
    }
}

namespace remotehost {

// The instance on an audio thread at the pace of a live host, holding a chord,
// while the test's own thread is the host's main thread.
class PlayingInstance {
public:
    explicit PlayingInstance(VstHost& host) : host_(host) {}
    ~PlayingInstance() { stop(); }
    void start()
    {
        running_ = true;
        audio_ = std::thread([this] { play(); });
    }
    void stop()
    {
        running_ = false;
        if (audio_.joinable())
            audio_.join();
    }
    long blocks() const { return blocks_.load(); }
    // The number of render calls begun, and whether one is under way now.
    long callsBegun() const { return callsBegun_.load(); }
    bool rendering() const { return rendering_.load(); }
    // The loudest sample of the blocks rendered since the last call.
    float takePeak() { return peak_.exchange(0.0f); }
    double worstBlockMs() const { return worstMicros_.load() / 1000.0; }

private:
    void play()
    {
        using Clock = std::chrono::steady_clock;
        std::vector<std::vector<float>> buffers(16, std::vector<float>(kBlock));
        std::vector<float*> outputs;
        for (auto& b : buffers)
            outputs.push_back(b.data());
        VstMidiEvent notes[3]{};
        struct {
            std::int32_t numEvents;
            std::intptr_t reserved;
            VstEvent* events[3];
        } list{};
        for (int k = 0; k < 3; ++k) {
            notes[k].type = kVstMidiEventType;
            notes[k].byteSize = sizeof(VstMidiEvent);
            notes[k].midiData[0] = static_cast<char>(0x90);
            notes[k].midiData[1] = static_cast<char>(60 + 4 * k);
            notes[k].midiData[2] = 100;
            list.events[k] = reinterpret_cast<VstEvent*>(&notes[k]);
        }
        list.numEvents = 3;
        host_.processEvents(reinterpret_cast<VstEvents*>(&list));
        const Clock::time_point start = Clock::now();
        long n = 0;
        while (running_) {
            const Clock::time_point a = Clock::now();
            ++callsBegun_;
            rendering_ = true;
            host_.processReplacing(nullptr, outputs.data(), kBlock);
            rendering_ = false;
            const long micros = static_cast<long>(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - a).count());
            if (micros > worstMicros_)
                worstMicros_ = micros;
            float peak = 0.0f;
            for (float v : buffers[0])
                peak = std::max(peak, std::fabs(v));
            float seen = peak_.load();
            while (peak > seen && !peak_.compare_exchange_weak(seen, peak))
                continue;
            blocks_ = ++n;
            std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long>(n * kBlock * 1e6 / 44100.0)));
        }
    }

    static constexpr int kBlock = 128;
    VstHost& host_;
    std::thread audio_;
    std::atomic<bool> running_{false};
    std::atomic<long> blocks_{0};
    std::atomic<long> callsBegun_{0};
    std::atomic<bool> rendering_{false};
    std::atomic<float> peak_{0.0f};
    std::atomic<long> worstMicros_{0};
};

} // namespace remotehost

TEST(RemoteControlInAHost, EachHostileClientGetsItsAnswerWhileTheInstancePlaysOn)
{
    ASSERT_TRUE(remotehost::installFactoryData());
    const std::set<int> before = remotehost::loopbackListeningPorts();
    VstHost host;
    ASSERT_TRUE(host.load(remotehost::kModule.c_str())) << host.error();
    host.startPlaying(44100.0f, 128);
    const int port = remotehost::instancePort(host, before, true);
    ASSERT_NE(port, 0) << "the instance listens on the loopback interface";

    remotehost::PlayingInstance instance(host);
    instance.start();
    std::string output;
    std::atomic<bool> done{false};
    int status = -1;
    std::thread client([&] {
        status = brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                               brastel::test::sourcePath("tests/plugin/scripts/remote_table.py") +
                                               "' " + std::to_string(port) + " 2>&1",
                                           &output);
        done = true;
    });
    // The host's main thread: idle calls, and a look at the audio now and then.
    // A stall is one render call under way at two looks half a second apart: the
    // instance held the audio thread. An audio thread a busy machine did not let
    // run between its calls is no stall, and a stretch without blocks has no
    // sound to judge.
    long blocksSeen = instance.blocks();
    long callSeen = instance.callsBegun();
    bool renderingSeen = instance.rendering();
    int stalls = 0, silentStretches = 0, looks = 0;
    auto lastLook = std::chrono::steady_clock::now();
    while (!done) {
        host.dispatch(kPluginIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (std::chrono::steady_clock::now() - lastLook < std::chrono::milliseconds(500))
            continue;
        lastLook = std::chrono::steady_clock::now();
        ++looks;
        const bool rendering = instance.rendering();
        const long call = instance.callsBegun();
        const long blocks = instance.blocks();
        stalls += blocks == blocksSeen && rendering && renderingSeen && call == callSeen ? 1 : 0;
        const float peak = instance.takePeak();
        silentStretches += blocks != blocksSeen && peak < 0.01f ? 1 : 0;
        blocksSeen = blocks;
        callSeen = call;
        renderingSeen = rendering;
    }
    client.join();
    instance.stop();
    ASSERT_EQ(status, 0) << output;

    std::map<std::string, std::vector<std::string>> rows;
    std::vector<std::pair<int, float>> heard;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string tag;
        f >> tag;
        if (tag == "R") {
            std::string name, word;
            f >> name;
            while (f >> word)
                rows[name].push_back(word);
        } else if (tag == "W") {
            int key = -1;
            float value = 0.0f;
            f >> key >> value;
            heard.emplace_back(key, value);
        }
        EXPECT_NE(tag, "E") << line;
    }
    for (const auto& r : rows) {
        std::printf("%-10s", r.first.c_str());
        for (const std::string& w : r.second)
            std::printf(" %s", w.c_str());
        std::printf("\n");
    }
    // The table: each behaviour and its documented answer.
    const struct {
        const char* row;
        std::vector<std::string> answer;  // the words that must open the row
    } table[] = {
        {"reconnect", {"accepted", "20"}},       // every reconnection at once is served
        {"wellformed", {"echoed", "1"}},         // its change is made and comes back
        {"stray", {"echoed", "1"}},              // the stray byte goes, the message after it runs at once
        {"flood", {"closed", "1"}},              // out of step for good: closed
        {"beside", {"synced", "1"}},             // a newcomer is served during the flood
        {"active", {"echoed", "1"}},             // served beside an idle client
        {"idle", {"closed", "1", "0"}},          // no handshake: closed, nothing sent to it
        {"post", {"closed", "1", "0"}},          // a web page's request: closed unanswered
        {"preflight", {"closed", "1", "0"}},     // a browser's preflight: closed unanswered
        {"version", {"closed", "1", "0"}},       // another protocol version: closed unanswered
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.row);
        ASSERT_GE(rows[t.row].size(), t.answer.size());
        for (size_t i = 0; i < t.answer.size(); ++i)
            EXPECT_EQ(rows[t.row][i], t.answer[i]) << "word " << i;
    }
    // Only the well-formed messages changed parameters: keys 403 and 32, never
    // the keys of the flood, the web page or the other version.
    std::set<int> changed;
    for (const auto& h : heard)
        changed.insert(h.first);
    for (int key : {33, 34, 35, 36})
        EXPECT_EQ(changed.count(key), 0u) << "key " << key << " changed";
    auto heardValue = [&](int key, float value) {
        return std::find(heard.begin(), heard.end(), std::make_pair(key, value)) != heard.end();
    };
    EXPECT_TRUE(heardValue(403, 0.3125f));
    EXPECT_TRUE(heardValue(32, 0.4375f));
    EXPECT_TRUE(heardValue(403, 0.625f));
    EXPECT_TRUE(heardValue(403, 0.25f));
    // The instance played on all along: no render call lasted from one look of
    // the main thread to the next, and the chord sounded in each stretch.
    EXPECT_GT(looks, 4);
    EXPECT_EQ(stalls, 0);
    EXPECT_EQ(silentStretches, 0);
    std::printf("audio blocks %ld, worst block %.2f ms\n", instance.blocks(), instance.worstBlockMs());
    host.unload();
}
