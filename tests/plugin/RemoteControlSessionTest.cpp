// The remote control over the live link: the key table, the initial
// synchronisation and the parser (read back by a python3 client on 127.0.0.1
// that decodes the wire format with struct), the handshake, malformed and
// oversized input, several clients at once and their deadlines, the
// listener's address and announcement, and the
// notification queue that keeps the socket away from other threads.
#include "LiveLinkHandshake.h"
#include "LiveLinkServer.h"
#include "LiveLinkSocket.h"
#include "RemoteControlSession.h"
#include "RemoteStandIns.h"
#include "RunLoop.h"
#include "ServiceAdvertiser.h"
#include "TcpSocket.h"
#include "VstEngineAdaptor.h"
#include "PreferenceStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace remote_test;


namespace {

// The shared preference store on a file of a fresh temporary folder.
struct ScopedPreferences {
    // Releasing first drops a store that an earlier test may have left, so that the one
    // initialised next works on the new temporary file. The path only has to live until initialize
    // returns here; later code reaches the store through the shared functions.
    ScopedPreferences()
    {
        const std::string path = brastel::test::makeTempDir("remoteprefs") + "/User Settings.xml";
        PreferenceStore::releaseShared();
        SimpleString p(path.c_str());
        PreferenceStore::initialize(&p);
    }
    ~ScopedPreferences() { PreferenceStore::releaseShared(); }
    // The text is stored as given, so tests can also write values that are neither yes nor no.
    // Call it before the session is started: the tests look at the listener's address straight
    // after construction.
    static void setNetworkAccess(const char* text)
    {
        PreferenceStore::setValue(SimpleString("General"), SimpleString("RemoteControlNetworkAccess"),
                                  SimpleString(text), false);
    }
};

} // namespace


namespace {

constexpr int kBase = DadudOzuduv::kFirstPartParameter;
constexpr int kPerPart = 2974;

// Parts lie one after another behind the master's own parameters, 2974 apart, and count from 0.
// Parameter 19 of part 2 is therefore kBase + 5948 + 19 = kBase + 5967.
int partIndex(int part, int n) { return kBase + kPerPart * part + n; }

// One message as the python client printed it. What a and b hold depends on kind: for a value
// (kind 1) a is the key and b the value; for part info (kind 0) a is the part and b its live flag;
// for a part's program list (kind 3) a is the part and b is 1 on the first name. The length is the
// message's own first byte, which counts itself.
struct Message {
    std::string conn;
    int kind = -1, length = 0, a = 0;
    double b = 0.0;
    std::string name;
};

// Everything one run of the client reported, for all its connections together. The status stays -1
// until the command has returned, so a run that never took place does not pass for a successful
// one.
struct ClientRun {
    std::vector<Message> messages;
    std::map<std::string, int> closed;
    std::vector<std::string> errors;
    int status = -1;
    // Picks one connection's messages in the order they arrived, which is what lets the tests
    // index them by position. An unknown label gives an empty list.
    std::vector<Message> of(const std::string& conn) const
    {
        std::vector<Message> r;
        for (const Message& m : messages)
            if (m.conn == conn)
                r.push_back(m);
        return r;
    }
};

// Names travel as hex because the output is split at white space and a name may contain blanks. A
// lone "-" stands for the empty name, which would otherwise leave its field missing. "414243"
// gives "ABC"; an odd last digit is ignored.
std::string unhex(const std::string& h)
{
    if (h == "-")
        return "";
    std::string s;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        s.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return s;
}

// Runs the python client while this thread steps the run loop.
ClientRun runClient(int port, const std::vector<std::string>& actions)
{
    std::string command = brastel::test::systemPython() + " " +
                          brastel::test::sourcePath("tests/plugin/scripts/remote_client.py") + " " +
                          std::to_string(port);
    // Single quotes keep the shell from splitting or expanding an action, so an action must not
    // contain one itself.
    for (const std::string& a : actions)
        command += " '" + a + "'";
    ClientRun run;
    std::string output;
    std::atomic<bool> done{false};
    // The command blocks until the client is finished, and the client waits for answers that are
    // only produced while the run loop is stepped. Both on one thread would wait for each other,
    // hence the second thread. It sets done last, after status and output are complete.
    std::thread client([&] {
        run.status = brastel::test::runCommand(command, &output);
        done = true;
    });
    while (!done) {
        RunLoop::current().runOnce(2);
    }
    client.join();
    // The client may exit before the loop has handled its last bytes or its closing. A few passes
    // without waiting let the server catch up before the test looks at its state.
    for (int i = 0; i < 5; ++i)
        RunLoop::current().runOnce(0);
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string tag;
        f >> tag;
        if (tag == "M") {
            Message m;
            // The number is read as text and converted by strtod, which also takes spellings such
            // as "nan" and "inf" that stream extraction into a double does not reliably accept.
            std::string b, name;
            f >> m.conn >> m.kind >> m.length >> m.a >> b >> name;
            m.b = std::strtod(b.c_str(), nullptr);
            m.name = unhex(name);
            run.messages.push_back(m);
        } else if (tag == "C") {
            std::string c;
            int v = 0;
            f >> c >> v;
            run.closed[c] = v;
        } else if (tag == "E") {
            // The whole line is kept, tag included, so that a failing test can print it as its
            // message.
            run.errors.push_back(line);
        }
    }
    return run;
}

// Gives the form the client's send action takes: two lower-case digits a byte, high half first, no
// separators. The bytes 3 and 10 become "030a".
std::string hexOf(const std::vector<std::uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

// Builds the request that sets a key: kind 2, the mark 10, then key and value with the low byte
// first. Unlike the server's messages, a request has no length byte. setKey(403, 0.5f) is 02 0a 93
// 01 00 00 00 00 00 3f, ten bytes. Keys and values are not checked, so that tests can send bad
// ones.
std::vector<std::uint8_t> setKey(std::int32_t key, float value)
{
    std::vector<std::uint8_t> m = {2, 10};
    std::uint32_t k, v;
    std::memcpy(&k, &key, 4);
    std::memcpy(&v, &value, 4);
    for (int i = 0; i < 4; ++i)
        m.push_back(std::uint8_t(k >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        m.push_back(std::uint8_t(v >> (8 * i)));
    return m;
}

// Joins requests so that they arrive in one read. The left side is taken by value, so the caller's
// vector stays as it was.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The function returns void because ASSERT macros need that. A failed assertion leaves only this
// helper, and the calling test goes on.
void sendHandshake(int fd)
{
    std::uint8_t b[64];
    const int n = livelink::writeHandshake(LiveLinkServer::kServiceName, livelink::kProtocolVersion, b, sizeof b);
    ASSERT_EQ(::send(fd, b, static_cast<size_t>(n), 0), n);
}

struct RemoteFixture : ::testing::Test {
    void SetUp() override
    {
        // The test thread is the one that steps the run loop in runClient and in the tests, so it
        // takes the loop over before a session is made.
        RunLoop::current().adoptCurrentThread();
        multi.reset(new StandInMulti);
        multi->constructPartEngines(nullptr);
        host.reset(new RecordingHost(multi.get()));
        multi->setHostListener(host.get());
        multi->navigator.names = {"Multi A", "Multi B", "Multi C"};
        for (int i = 0; i < 8; ++i) {
            multi->standIn(i).navigator.names = {"P" + std::to_string(i) + " one", "P" + std::to_string(i) + " two"};
            // The patch name is guarded by the patch's own mutex, so it is changed with the lock
            // held, here and in the tests that rename a patch.
            std::lock_guard<std::mutex> guard(multi->part(i)->currentPatch().mutex);
            multi->part(i)->currentPatch().name.assign(("Patch " + std::to_string(i)).c_str());
        }
    }
    void TearDown() override
    {
        // The session was built on the multi, and closing a client can switch parameters that are
        // reported to the host. It therefore goes first, while both still exist; then the multi
        // forgets the host before the host is destroyed.
        session.reset();
        if (multi)
            multi->setHostListener(nullptr);
    }
    // A test that starts a second session should reset the first one itself: in reset(new ...) the
    // new session is built before the old one is deleted, so both would exist for a moment.
    RemoteControlSession& start()
    {
        session.reset(new RemoteControlSession(multi.get()));
        // The place used by feed belonged to the previous session's socket and means nothing in
        // the new one.
        local = -1;
        return *session;
    }
    // Bytes as if read from a client that has shaken hands (a place of the
    // socket without a connection, which hears nothing).
    void feed(const std::vector<std::uint8_t>& bytes)
    {
        LiveLinkSocket& socket = *session->socket();
        // The first call takes a place with -1 as its descriptor and gives the handshake; later
        // calls reuse the place. This reaches the parser directly, without a client process or the
        // run loop, so the effect of the bytes can be checked right after the call.
        if (local < 0) {
            local = socket.connectionAccepted(-1);
            const std::vector<std::uint8_t> hello = handshake();
            ASSERT_TRUE(socket.takeBytes(local, hello.data(), static_cast<int>(hello.size())));
            ASSERT_TRUE(socket.hasShakenHands(local));
        }
        // The result is left unchecked because some tests feed bytes that are meant to get the
        // client closed.
        socket.takeBytes(local, bytes.data(), static_cast<int>(bytes.size()));
    }
    static std::vector<std::uint8_t> handshake(int version = livelink::kProtocolVersion)
    {
        std::uint8_t b[64];
        const int n = livelink::writeHandshake(LiveLinkServer::kServiceName, version, b, sizeof b);
        return std::vector<std::uint8_t>(b, b + n);
    }
    int local = -1;
    ScopedPreferences prefs;
    std::unique_ptr<StandInMulti> multi;
    std::unique_ptr<RecordingHost> host;
    std::unique_ptr<RemoteControlSession> session;
};

} // namespace

TEST(RemoteKeyTable, EveryKeyHasItsOwnTargetAndTheGroupsLandWhereTheyShould)
{
    std::set<int> targets;
    // Going through all keys checks that the table can be turned round: no two keys share a
    // target, and keyOfTarget leads back to the key it came from. insert().second is false when a
    // target has been seen before.
    for (int key = 0; key < RemoteControlSession::kKeyCount; ++key) {
        const int t = RemoteControlSession::keyTarget(key);
        ASSERT_GE(t, 0) << key;
        EXPECT_TRUE(targets.insert(t).second) << "key " << key << " shares target " << t;
        EXPECT_EQ(RemoteControlSession::keyOfTarget(t), key);
    }
    // The table picks members of the key groups, with the parts counting up inside a group.
    // Parameter 2536, for example, starts at key 112 for part 0, so key 113 belongs to part 1 and
    // key 115 to part 3.
    struct Case {
        int key, target;
    } cases[] = {
        {0, 129},   {7, 136},   {8, 146},   {23, 187},  {24, 197},  {39, 119},  {40, partIndex(0, 310)},
        {55, partIndex(7, 732)}, {56, 95},  {64, 231},  {69, 251},  {72, 232},  {95, 262},
        {96, partIndex(0, 2549)}, {113, partIndex(1, 2536)}, {131, partIndex(0, 2542)}, {132, partIndex(1, 2539)},
        {159, partIndex(7, 2542)}, {160, partIndex(0, 2550)}, {175, partIndex(7, 2545)}, {176, partIndex(0, 19)},
        {191, partIndex(7, 441)}, {215, partIndex(7, 8)}, {271, partIndex(7, 760)}, {336, partIndex(0, 192)},
        {399, partIndex(7, 618)}, {400, 364}, {401, 365}, {402, 91}, {403, 88}, {404, 395}, {405, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteControlSession::keyTarget(c.key), c.target) << "key " << c.key;
    EXPECT_EQ(RemoteControlSession::keyTarget(-1), -1);
    EXPECT_EQ(RemoteControlSession::keyTarget(406), -1);
    // Index 26 is the live slot of part 0. It is a valid parameter but has no key, because clients
    // learn of live slots through part info instead.
    EXPECT_EQ(RemoteControlSession::keyOfTarget(26), -1);
    EXPECT_EQ(RemoteControlSession::keyOfTarget(-5), -1);
    EXPECT_EQ(RemoteControlSession::keyOfTarget(1 << 20), -1);
}

TEST_F(RemoteFixture, ClientReceivesHelloPartsValuesAndProgramListsInOrder)
{
    multi->setParameter(129, 0, 0, 0.25f);                      // key 0
    multi->part(3)->setParameter(2536, 0, 0, 0.75f);            // key 115
    multi->part(7)->setParameter(618, 0, 0, 0.5f);              // key 399
    multi->setParameter(26 + 5, 0, 0, 1.0f);                    // part 5's live slot lit
    RemoteControlSession& s = start();
    ASSERT_TRUE(s.socket()->isListening());
    // One hello, eight part infos, 406 values, three names of the master and two names for each of
    // eight parts make 434. The drain after the read gives surplus messages time to arrive, so the
    // exact size check below would notice them.
    const int total = 1 + 8 + 406 + 3 + 8 * 2;
    ClientRun run = runClient(s.socket()->port(), {"connect:A", "read:A:" + std::to_string(total), "drain:A:100"});
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    const std::vector<Message> m = run.of("A");
    ASSERT_EQ(m.size(), size_t(total));
    EXPECT_EQ(m[0].kind, 4);
    EXPECT_EQ(m[0].length, 4);
    EXPECT_EQ(m[0].a, 4);
    for (int i = 0; i < 8; ++i) {
        const Message& p = m[1 + i];
        EXPECT_EQ(p.kind, 0);
        EXPECT_EQ(p.a, i);
        EXPECT_EQ(p.b, i == 5 ? 1.0 : 0.0);
        EXPECT_EQ(p.name, "Patch " + std::to_string(i));
        // Around the name are five bytes: length, kind, mark, part number and one more after the
        // name. "Patch 0" has 7 letters and gives 12.
        EXPECT_EQ(p.length, int(p.name.size()) + 5);
    }
    for (int key = 0; key < 406; ++key) {
        // Values begin at 9, behind the hello and the eight part infos, and come in key order. Key
        // 115 is therefore message 124.
        const Message& v = m[9 + key];
        ASSERT_EQ(v.kind, 1);
        // The length is fixed: length, kind and mark take three bytes, key and value four each.
        EXPECT_EQ(v.length, 11);
        EXPECT_EQ(v.a, key);
        EXPECT_EQ(static_cast<float>(v.b), multi->getParameter(RemoteControlSession::keyTarget(key))) << key;
    }
    EXPECT_EQ(static_cast<float>(m[9 + 0].b), 0.25f);
    EXPECT_EQ(static_cast<float>(m[9 + 115].b), 0.75f);
    EXPECT_EQ(static_cast<float>(m[9 + 399].b), 0.5f);
    const char* masterNames[] = {"Multi A", "Multi B", "Multi C"};
    for (int i = 0; i < 3; ++i) {
        // The master's list begins at 1 + 8 + 406 = 415, and the parts' lists follow at 418. In
        // each list the first name carries the flag 1 and the others 0.
        const Message& n = m[415 + i];
        EXPECT_EQ(n.kind, 2);
        EXPECT_EQ(n.a, i == 0 ? 1 : 0);
        EXPECT_EQ(n.name, masterNames[i]);
        EXPECT_EQ(n.length, int(n.name.size()) + 5);
    }
    for (int p = 0; p < 8; ++p) {
        for (int j = 0; j < 2; ++j) {
            const Message& n = m[418 + 2 * p + j];
            EXPECT_EQ(n.kind, 3);
            EXPECT_EQ(n.a, p);
            EXPECT_EQ(n.b, j == 0 ? 1.0 : 0.0);
            EXPECT_EQ(n.name, "P" + std::to_string(p) + (j == 0 ? " one" : " two"));
            // One byte more than in the master's list, since these entries carry both the part
            // number and the flag.
            EXPECT_EQ(n.length, int(n.name.size()) + 6);
        }
    }
    EXPECT_EQ(s.isConnectedOnce(), 1);
    EXPECT_EQ(s.notificationsRegistered(), 1);
}

TEST_F(RemoteFixture, LongNamesAreCutOrLeftOutSoTheLengthByteHolds)
{
    // The lengths sit around the limits. Program names are cut to 249 letters, which gives 249 + 5
    // = 254 for the master and 249 + 6 = 255 for a part, the most one byte can hold. A patch name
    // is not cut: 245 letters make a message of 250 and are sent, 246 are left out.
    multi->navigator.names = {std::string(300, 'm'), std::string(250, 'n')};
    multi->standIn(0).navigator.names = {std::string(260, 'p')};
    {
        std::lock_guard<std::mutex> guard(multi->part(2)->currentPatch().mutex);
        multi->part(2)->currentPatch().name.assign(std::string(246, 'x').c_str());
    }
    {
        std::lock_guard<std::mutex> guard(multi->part(3)->currentPatch().mutex);
        multi->part(3)->currentPatch().name.assign(std::string(245, 'y').c_str());
    }
    RemoteControlSession& s = start();
    // One part info fewer, two master names and a single name for part 0 make 1 + 7 + 406 + 2 + 1
    // + 14 = 431.
    ClientRun run = runClient(s.socket()->port(), {"connect:A", "read:A:431", "drain:A:100"});
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    std::vector<int> infoParts;
    std::vector<Message> masterList, part0List;
    for (const Message& m : run.of("A")) {
        if (m.kind == 0) {
            infoParts.push_back(m.a);
            if (m.a == 3)
                EXPECT_EQ(m.length, 250);
        }
        if (m.kind == 2)
            masterList.push_back(m);
        if (m.kind == 3 && m.a == 0)
            part0List.push_back(m);
    }
    EXPECT_EQ(infoParts, (std::vector<int>{0, 1, 3, 4, 5, 6, 7}));  // part 2's name does not fit
    ASSERT_EQ(masterList.size(), 2u);
    EXPECT_EQ(masterList[0].name, std::string(249, 'm'));
    EXPECT_EQ(masterList[0].length, 254);
    EXPECT_EQ(masterList[1].name, std::string(249, 'n'));
    ASSERT_EQ(part0List.size(), 1u);
    EXPECT_EQ(part0List[0].name, std::string(249, 'p'));
    EXPECT_EQ(part0List[0].length, 255);
}

TEST_F(RemoteFixture, KeyOfTheAngleSetsItAndSwitchesTheControllerOnOnlyWhenOff)
{
    RemoteControlSession& s = start();
    (void)s;
    // Each send is followed by a read for one more message, so the first change is complete before
    // the second request goes out. Without that order the test could not tell whether the
    // controller was already on when the second angle came.
    ClientRun run = runClient(s.socket()->port(), {"connect:A", "read:A:434", "send:A:" + hexOf(setKey(113, 0.3f)),
                                                   "read:A:435", "send:A:" + hexOf(setKey(113, 0.6f)),
                                                   "read:A:436", "drain:A:100"});
    ASSERT_EQ(run.status, 0);
    // Two requests give three calls to the host: the angle, the switch 2546 because it was off,
    // and the second angle alone. The client gets only 434 + 2 = 436 messages, as the switch
    // brings none under a key.
    ASSERT_EQ(host->calls.size(), 3u);
    EXPECT_EQ(host->calls[0].index, partIndex(1, 2536));
    EXPECT_EQ(host->calls[0].value, 0.3f);
    EXPECT_EQ(host->calls[0].automate, 1);
    EXPECT_EQ(host->calls[0].gesture, 1);
    EXPECT_EQ(host->calls[1].index, partIndex(1, 2546));
    EXPECT_EQ(host->calls[1].value, 1.0f);
    EXPECT_EQ(host->calls[2].index, partIndex(1, 2536));  // already on: no second switch
    EXPECT_EQ(host->calls[2].value, 0.6f);
    EXPECT_EQ(multi->part(1)->getParameter(2536), 0.6f);
    EXPECT_EQ(multi->part(1)->getParameter(2546), 1.0f);
    EXPECT_EQ(multi->part(0)->getParameter(2536), 0.0f);
    // Every change comes back to the client under its key.
    const std::vector<Message> m = run.of("A");
    ASSERT_EQ(m.size(), 436u);
    EXPECT_EQ(m[434].kind, 1);
    EXPECT_EQ(m[434].a, 113);
    EXPECT_EQ(static_cast<float>(m[434].b), 0.3f);
    EXPECT_EQ(m[435].a, 113);
    EXPECT_EQ(static_cast<float>(m[435].b), 0.6f);
}

TEST_F(RemoteFixture, ParserCarriesOutWholeMessagesWaitsForPartialOnesAndResynchronises)
{
    RemoteControlSession& s = start();
    LiveLinkSocket& socket = *s.socket();
    // Two messages in one read.
    feed({3, 10, 4, 10});
    EXPECT_EQ(multi->navigator.steps, (std::vector<int>{-1, -2}));
    // fill counts the bytes still waiting for the rest of a request, so 0 means that both requests
    // were used up completely.
    EXPECT_EQ(socket.fill(local), 0);
    // One message split across two reads runs after the second.
    const std::vector<std::uint8_t> set = setKey(403, 0.625f);
    // Five of the ten bytes stop in the middle of the key. They have to be kept unchanged until
    // the rest arrives, and nothing may reach the host before that.
    feed(std::vector<std::uint8_t>(set.begin(), set.begin() + 5));
    EXPECT_EQ(socket.fill(local), 5);
    EXPECT_TRUE(host->calls.empty());
    feed(std::vector<std::uint8_t>(set.begin() + 5, set.end()));
    EXPECT_EQ(socket.fill(local), 0);
    ASSERT_EQ(host->calls.size(), 1u);
    EXPECT_EQ(host->calls[0].index, 88);
    EXPECT_EQ(multi->getParameter(88), 0.625f);
    // [7][3]: one byte dropped, the 3 waits and starts the next message.
    multi->navigator.steps.clear();
    feed({7, 3});
    EXPECT_EQ(socket.fill(local), 1);
    // Request 7 names a part in its third byte. A parser that did not insist on the mark 10 could
    // take the 3 for a part number and step part 3's navigator.
    EXPECT_TRUE(multi->standIn(3).navigator.steps.empty());
    feed({10});
    EXPECT_EQ(socket.fill(local), 0);
    EXPECT_EQ(multi->navigator.steps, (std::vector<int>{-1}));
    // A stray byte before a whole message costs only itself: the message runs
    // at once, without waiting for more bytes.
    multi->navigator.steps.clear();
    feed({0xEE, 4, 10});
    EXPECT_EQ(socket.fill(local), 0);
    EXPECT_EQ(multi->navigator.steps, (std::vector<int>{-2}));
    // A kind byte alone waits for its mark.
    feed({1});
    EXPECT_EQ(socket.fill(local), 1);
    // This request counts parts from 1, with the top bit set for on: 0x83 holds 3, and 25 + 3 = 28
    // is the slot of the part with index 2. Requests 6 to 8 count from 0 instead.
    feed({10, 0x83});
    EXPECT_EQ(socket.fill(local), 0);
    ASSERT_GE(host->calls.size(), 2u);
    EXPECT_EQ(host->calls[1].index, 28);  // part 3's live slot, reported with a random velocity
    EXPECT_GE(host->calls[1].value, 0.6f);
    EXPECT_LE(host->calls[1].value, 1.0f);
}

TEST_F(RemoteFixture, ProgramAndReleaseRequestsReachTheirNavigatorsAndParts)
{
    RemoteControlSession& s = start();
    // Read in order: master to program 2; part 1 back one, on one and to program 9; a step for
    // part 8, which is used up without effect; an unknown kind 42; and 9, which asks for a release
    // at disconnection. That the last one still works shows that the bad requests before it did
    // not swallow it.
    feed({5, 10, 2, 6, 10, 1, 7, 10, 1, 8, 10, 1, 9, 6, 10, 8, 42, 10, 9, 10});
    EXPECT_EQ(multi->navigator.steps, (std::vector<int>{2}));
    EXPECT_EQ(multi->standIn(1).navigator.steps, (std::vector<int>{-1, -2, 9}));
    for (int i = 0; i < 8; ++i)
        if (i != 1)
            EXPECT_TRUE(multi->standIn(i).navigator.steps.empty()) << i;  // part 8 does not exist
    EXPECT_EQ(s.releaseOnDisconnect(local), 1);
    for (int i = 0; i < 8; ++i)
        multi->part(i)->setParameter(2546, 0, 0, 1.0f);
    // Emptied so that the calls counted below come from closing the client alone: one for each
    // part, switching its controller off.
    host->calls.clear();
    s.socket()->closeClient(local);
    ASSERT_EQ(host->calls.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(host->calls[i].index, partIndex(i, 2546));
        EXPECT_EQ(host->calls[i].value, 0.0f);
        EXPECT_EQ(multi->part(i)->getParameter(2546), 0.0f);
    }
    // The wish ends with the connection. Otherwise the next client in the same place would switch
    // all controllers off on leaving without having asked for it.
    EXPECT_EQ(s.releaseOnDisconnect(local), 0);
}

TEST_F(RemoteFixture, RequestsOutsideTheTablesChangeNothing)
{
    RemoteControlSession& s = start();
    (void)s;
    const float nan = std::nanf("");
    // These are the keys just outside the table on both sides and the two extremes of the type,
    // then a valid key with values that are not finite. The smallest int is written as -2147483647
    // - 1 because 2147483648 does not fit an int.
    feed(setKey(-1, 0.5f) + setKey(-2147483647 - 1, 0.5f) + setKey(406, 0.5f) + setKey(0x7FFFFFFF, 0.5f) +
         setKey(403, nan) + setKey(403, INFINITY));
    // Four live requests that name no part: 0x80 holds part 0 although they count from 1, 0xFF
    // holds 127, 0x89 holds 9, and 0x03 lacks the top bit.
    feed({1, 10, 0x80, 1, 10, 0xFF, 1, 10, 0x89, 1, 10, 0x03});
    EXPECT_TRUE(host->calls.empty());
    // Values beyond the normalised range are held to it.
    feed(setKey(403, 7.5f) + setKey(0, -3.0f));
    // Finite values out of range are carried out after being held to 0 and 1: 7.5 becomes 1 and -3
    // becomes 0. Those that are not finite, above, were dropped altogether.
    ASSERT_EQ(host->calls.size(), 2u);
    EXPECT_EQ(host->calls[0].value, 1.0f);
    EXPECT_EQ(host->calls[1].value, 0.0f);
    EXPECT_EQ(host->calls[1].index, 129);
}

TEST_F(RemoteFixture, SeveralClientsAreServedAtOnceAndAReconnectionIsAcceptedAtOnce)
{
    RemoteControlSession& s = start();
    const int port = s.socket()->port();
    // A and B together, each synchronised; A's change reaches both; A leaves
    // and reconnects at once as C, before the server has seen it leave.
    ClientRun run = runClient(port, {"connect:A", "read:A:434", "connect:B", "read:B:434",
                                     "send:A:" + hexOf(setKey(403, 0.75f)), "read:A:435", "read:B:435", "close:A",
                                     "connect:C", "read:C:434", "drain:C:100", "drain:B:50"});
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    ASSERT_EQ(run.of("A").size(), 435u);
    ASSERT_EQ(run.of("B").size(), 435u);
    EXPECT_EQ(run.of("A")[434].a, 403);
    EXPECT_EQ(run.of("B")[434].a, 403);
    EXPECT_EQ(static_cast<float>(run.of("B")[434].b), 0.75f);
    EXPECT_EQ(multi->getParameter(88), 0.75f);
    // C joins after the change, so it finds 0.75 among its first values and gets no separate
    // message for it.
    ASSERT_EQ(run.of("C").size(), 434u);
    EXPECT_EQ(run.of("C")[0].kind, 4);
    EXPECT_EQ(static_cast<float>(run.of("C")[9 + 403].b), 0.75f);
    EXPECT_EQ(s.socket()->port(), port);
}

TEST_F(RemoteFixture, WhenEveryPlaceIsTakenANewcomerIsTurnedAwayAndTheOthersKeepTheirs)
{
    RemoteControlSession& s = start();
    std::vector<std::string> actions;
    // Reading the full synchronisation before the next client connects makes sure that each of
    // them has shaken hands and holds its place when the newcomer arrives.
    for (int i = 0; i < LiveLinkSocket::kMaxClients; ++i) {
        actions.push_back("connect:K" + std::to_string(i));
        actions.push_back("read:K" + std::to_string(i) + ":434");
    }
    // X must see its connection closed while K0 can still make a change. K0 then leaves, and the
    // pause gives the server time to notice it before Y asks for the free place.
    actions.insert(actions.end(), {"rawconnect:X", "closed:X", "send:K0:" + hexOf(setKey(403, 0.5f)), "read:K0:435",
                                   "close:K0", "sleep:100", "connect:Y", "read:Y:434"});
    ClientRun run = runClient(s.socket()->port(), actions);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.closed["X"], 1);
    EXPECT_TRUE(run.of("X").empty());
    // Only K0 is told to read a 435th message. The number is what each client read, not what the
    // server sent it.
    for (int i = 0; i < LiveLinkSocket::kMaxClients; ++i)
        EXPECT_EQ(run.of("K" + std::to_string(i)).size(), i == 0 ? 435u : 434u) << i;
    EXPECT_EQ(multi->getParameter(88), 0.5f);
    EXPECT_EQ(run.of("Y").size(), 434u) << "a place that came free is taken again";
    EXPECT_GE(s.socket()->refusedClients(), 1);
}

TEST_F(RemoteFixture, ConnectionsWithoutAHandshakeCannotKeepAClientOut)
{
    RemoteControlSession& s = start();
    std::vector<std::string> actions;
    // All places are filled as in the test before, but by connections that say nothing. Those may
    // be pushed out by a newcomer, whereas clients that have shaken hands keep their places.
    for (int i = 0; i < LiveLinkSocket::kMaxClients; ++i)
        actions.push_back("rawconnect:N" + std::to_string(i));
    actions.insert(actions.end(), {"sleep:100", "connect:Y", "read:Y:434", "closed:N0"});
    ClientRun run = runClient(s.socket()->port(), actions);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.of("Y").size(), 434u) << "the client with a handshake got a place";
    EXPECT_EQ(run.closed["N0"], 1) << "the oldest without one made room";
}

TEST(LiveLinkHandshake, OnlyTheHandshakeOfThisVersionOpensAndAStrangerIsKnownByItsFirstByte)
{
    const char* protocol = LiveLinkServer::kServiceName;
    std::uint8_t hello[64];
    const int length = livelink::writeHandshake(protocol, livelink::kProtocolVersion, hello, sizeof hello);
    ASSERT_EQ(length, 16);
    const std::string h(reinterpret_cast<const char*>(hello), static_cast<size_t>(length));
    using V = livelink::Handshake;
    // The first 15 bytes name the protocol and the 16th is the version, so a change of the last
    // byte alone gives kWrongVersion and an earlier difference kForeign. A true beginning of the
    // handshake is kIncomplete, as more bytes may follow, while a single "P" is enough to settle
    // for HTTP.
    const struct {
        std::string bytes;
        V verdict;
    } cases[] = {
        {h, V::kAccepted},
        {h + "\x03\x0a", V::kAccepted},
        {h.substr(0, 1), V::kIncomplete},
        {h.substr(0, 15), V::kIncomplete},
        {"", V::kIncomplete},
        {"P", V::kHttp},
        {"POST / HTTP/1.1\r\n", V::kHttp},
        {"OPTIONS / HTTP/1.1\r\n", V::kHttp},
        {"GET /socket HTTP/1.1\r\nUpgrade: websocket\r\n", V::kHttp},
        {"get / HTTP/1.0\r\n", V::kHttp},
        {std::string("\x02\x0a", 2), V::kForeign},  // a request without the handshake
        {std::string("\x16\x03\x01", 3), V::kForeign},  // a TLS hello
        {h.substr(0, 5) + "X", V::kForeign},
        {h.substr(0, 15) + "\x02", V::kWrongVersion},
        {h.substr(0, 15) + std::string(1, '\0'), V::kWrongVersion},
    };
    for (const auto& c : cases) {
        int used = -1;
        EXPECT_EQ(livelink::readHandshake(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                          static_cast<int>(c.bytes.size()), protocol, &used),
                  c.verdict)
            << ::testing::PrintToString(c.bytes);
        // Bytes are used up only when the handshake is accepted. In the case with two more bytes,
        // 16 are used and the 3 and 10 behind them stay for the parser as the first request.
        EXPECT_EQ(used, c.verdict == V::kAccepted ? length : 0);
    }
    // The buffer is one byte short of the 16 needed, and the writer reports 0 instead of a cut
    // handshake.
    EXPECT_EQ(livelink::writeHandshake(protocol, 1, hello, 15), 0);
}

TEST_F(RemoteFixture, ClientsThatGiveNoHandshakeOrFallSilentAreClosedAndTheOthersStay)
{
    RemoteControlSession& s = start();
    // Short times, so that the test does not wait a minute; the rules are the product's.
    s.socket()->setTimeouts(300, 1500);
    // N never shakes hands, Q sends two bytes after its synchronisation and then nothing, W sends
    // nothing at all. The client waits for each of the three to be closed by the server, with W
    // connecting while Q is still being served.
    ClientRun run = runClient(s.socket()->port(), {"rawconnect:N", "connect:Q", "read:Q:434", "closed:N",
                                                   "send:Q:000a", "connect:W", "read:W:434", "closed:Q",
                                                   "closed:W"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.closed["N"], 1) << "no handshake in time";
    EXPECT_TRUE(run.of("N").empty());
    EXPECT_EQ(run.closed["Q"], 1) << "silent after its handshake";
    EXPECT_EQ(run.closed["W"], 1);
    EXPECT_EQ(run.of("Q").size(), 434u);
    // The client process can be finished before the server has cleared its last place, so the loop
    // is stepped until the count has come down.
    brastel::test::eventually([&] { return s.socket()->clientCount() == 0; }, [] { RunLoop::current().runOnce(10); });
    EXPECT_EQ(s.socket()->clientCount(), 0);
}

TEST_F(RemoteFixture, AClientOutOfStepForGoodIsClosed)
{
    RemoteControlSession& s = start();
    // Within the limit the stream resynchronises; one byte past it the client goes.
    feed(std::vector<std::uint8_t>(RemoteControlSession::kOutOfStepLimit, 0xFF) + std::vector<std::uint8_t>{3, 10});
    EXPECT_EQ(multi->navigator.steps, (std::vector<int>{-1}));
    EXPECT_TRUE(s.socket()->isClientOpen(local));
    feed(std::vector<std::uint8_t>(RemoteControlSession::kOutOfStepLimit + 1, 0xFF) + std::vector<std::uint8_t>{3, 10});
    EXPECT_FALSE(s.socket()->isClientOpen(local));
    // The step at the end of the second burst was not carried out: once a client is closed, the
    // bytes that were still behind do not count any more.
    EXPECT_EQ(multi->navigator.steps, (std::vector<int>{-1}));
}

TEST_F(RemoteFixture, LeftoverBytesOfAClientThatLeftAreNotTheNextClients)
{
    RemoteControlSession& s = start();
    // Half a value message, then the client goes; the next client's request
    // must be read on its own.
    const std::vector<std::uint8_t> set = setKey(402, 1.0f);
    // Six bytes are kind, mark and key without the value. Had they been kept for C, its 3 and 10
    // would be taken for the first half of that value and the step would never run.
    ClientRun run = runClient(s.socket()->port(),
                              {"connect:A", "read:A:434", "send:A:" + hexOf({set.begin(), set.begin() + 6}),
                               "sleep:100", "close:A", "sleep:100", "connect:C", "read:C:434", "send:C:030a",
                               "sleep:100", "drain:C:50"});
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(host->calls.empty());
    EXPECT_EQ(multi->navigator.steps, (std::vector<int>{-1}));
}

TEST_F(RemoteFixture, HostileClientsLeaveValidRequestsWorkingAndTheAudioThreadUnhurt)
{
    RemoteControlSession& s = start();
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<long> worstNanos{0};
    std::atomic<long> worstBlock{0};
    // Starts at -1, so that the check for 0 at the end also fails if the audio thread never got as
    // far as counting.
    std::atomic<long> audioAllocations{-1};
    constexpr long kWarmUpBlocks = 10;
    // The audio thread: automation of the master levels and the parts' layer
    // parameters, each change reported to the session, then the deferred pass.
    // Unhurt means it never waits for a client (a wait would last at least the
    // clients' 100 ms pauses, so the wall time of a block shows it; the bound
    // leaves room for a busy machine's scheduling) and never allocates.
    std::thread audio([&] {
        long n = 0;
        // Held by pointer because counting has to start in the middle of the loop, at block 10,
        // once the warm-up is over.
        std::unique_ptr<brastel::test::AllocationCounter> counter;
        while (!stop) {
            if (n == kWarmUpBlocks)
                counter.reset(new brastel::test::AllocationCounter);
            const auto a = std::chrono::steady_clock::now();
            for (int i = 0; i < 8; ++i) {
                multi->setParameter(112 + i, 0, 0, float((n + i) % 100) / 100.0f);
                multi->setParameter(partIndex(i, 310), 0, 0, float((n * 3 + i) % 100) / 100.0f);
            }
            multi->flushParameterChanges();
            const long ns = static_cast<long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - a).count());
            // The first blocks warm the thread up (its first touches of memory).
            if (n >= kWarmUpBlocks && ns > worstNanos) {
                worstNanos = ns;
                worstBlock = n;
            }
            ++n;
            blocks = n;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (counter)
            audioAllocations = static_cast<long>(counter->heapAllocations());
    });
    // The clients start once the audio thread counts its allocations, and it
    // renders until a block has begun after they are done.
    auto waitForBlocks = [&](long atLeast) {
        // The limit of 30 seconds keeps the test from hanging if the audio thread gets stuck; the
        // checks at the end then fail instead.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (blocks.load() < atLeast && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    waitForBlocks(kWarmUpBlocks + 1);
    // The clients read little: the audio thread's changes stream to them all along.
    const std::vector<std::uint8_t> burst(10000, 0x02);
    ClientRun run = runClient(
        s.socket()->port(),
        {"connect:A", "read:A:1", "send:A:" + hexOf(setKey(-5, 0.5f) + setKey(-1, 1.0f)), "send:A:010a80010aff",
         "send:A:" + hexOf(burst), "send:A:" + hexOf(setKey(403, 0.5f)), "closed:A", "connect:B", "read:B:1",
         "sendrandom:B:4096:7", "closed:B", "rawconnect:D", "send:D:" + hexOf(setKey(403, 0.25f)), "closed:D",
         "connect:C", "read:C:1", "send:C:" + hexOf(setKey(403, 0.375f)), "read:C:435"});
    // A block may be under way when the clients finish. Two more on the counter mean that at least
    // one began afterwards.
    waitForBlocks(blocks.load() + 2);
    stop = true;
    audio.join();
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.closed["A"], 1) << "out of step for good";
    EXPECT_EQ(run.closed["B"], 1);
    EXPECT_EQ(run.closed["D"], 1) << "no handshake";
    for (const auto& call : host->calls)
        EXPECT_NE(call.value, 0.5f) << "the request after the burst never ran";
    EXPECT_EQ(multi->getParameter(88), 0.375f);  // the well-formed request after all that
    EXPECT_GT(blocks.load(), kWarmUpBlocks + 2);
    // The bound is 60 ms, below the clients' pauses of 100 ms, so a block that waited for a client
    // through a pause would go beyond it.
    EXPECT_LT(worstNanos.load(), 60000000L) << "worst audio block " << worstNanos.load() << " ns, block " << worstBlock.load() << " of " << blocks.load();
    EXPECT_EQ(audioAllocations.load(), 0);
    ASSERT_FALSE(run.of("C").empty());
    EXPECT_EQ(run.of("C")[0].kind, 4);
    EXPECT_TRUE(s.socket()->isListening());
}

TEST_F(RemoteFixture, ChangesReachTheClientAsTheirMessages)
{
    RemoteControlSession& s = start();
    const int port = s.socket()->port();
    // A client of our own, read without the run loop's help.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // This succeeds before the server has accepted anything, because the system completes
    // connections to a listening port by itself. The handshake sent next waits in the socket until
    // the loop is stepped.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    sendHandshake(fd);
    std::string received;
    auto receive = [&] {
        // One step of the loop, then whatever has arrived is taken without waiting. recv ends the
        // inner loop with -1 when nothing is left and with 0 once the server has closed.
        RunLoop::current().runOnce(2);
        char b[65536];
        ssize_t n;
        while ((n = ::recv(fd, b, sizeof b, MSG_DONTWAIT)) > 0)
            received.append(b, static_cast<size_t>(n));
    };
    // Whole messages received so far (each starts with its length).
    auto whole = [&] {
        // The cast matters because char may be signed and a length such as 250 would turn
        // negative. A length of 0 ends the count, since it would never move on. With a hello of 4
        // bytes and 5 bytes of a part info of 12, the result is 1.
        size_t count = 0, i = 0;
        while (i < received.size() && static_cast<std::uint8_t>(received[i]) > 0 &&
               i + static_cast<std::uint8_t>(received[i]) <= received.size()) {
            i += static_cast<std::uint8_t>(received[i]);
            ++count;
        }
        return count;
    };
    // Runs the loop until `expected` whole messages came, then a few passes more
    // so that one too many would be seen too.
    auto pump = [&](size_t expected) {
        brastel::test::eventually([&] { return whole() >= expected; }, receive);
        for (int i = 0; i < 3; ++i)
            receive();
    };
    // Splits what was received into messages as (kind, first payload byte, name).
    auto messages = [&] {
        // Expects whole messages only, so it is called after pump. The byte at i + 3 is the first
        // one behind length, kind and mark; for a value that is just the low byte of its key. What
        // was received is cleared, so that the next step counts from zero.
        std::vector<std::tuple<int, int, std::string>> out;
        size_t i = 0;
        while (i < received.size()) {
            const size_t n = static_cast<std::uint8_t>(received[i]);
            const int kind = received[i + 1];
            std::string name;
            if (kind == 0)
                name = received.substr(i + 4, n - 5);
            else if (kind == 2)
                name = received.substr(i + 4, n - 5);
            else if (kind == 3)
                name = received.substr(i + 5, n - 6);
            out.emplace_back(kind, static_cast<std::uint8_t>(received[i + 3]), name);
            i += n;
        }
        received.clear();
        return out;
    };
    pump(434);
    EXPECT_EQ(messages().size(), 434u);
    using M = std::tuple<int, int, std::string>;
    // Part name changed: part info for every part.
    {
        std::lock_guard<std::mutex> guard(multi->part(4)->currentPatch().mutex);
        multi->part(4)->currentPatch().name.assign("Renamed");
    }
    multi->part(4)->setParameter(1, 0, 0, 1.0f);
    pump(8);
    auto m = messages();
    ASSERT_EQ(m.size(), 8u);
    EXPECT_EQ(m[4], (M{0, 4, "Renamed"}));
    // The master's program list changed.
    multi->announceContentChange(1);
    pump(3);
    m = messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0], (M{2, 1, "Multi A"}));
    // A part's program list changed: that part's list, or every part's while they share files.
    multi->part(6)->setParameter(2634, 0, 0, 1.0f);
    pump(2);
    m = messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], (M{3, 6, "P6 one"}));
    // The qualified call goes straight to the base engine's version and bypasses the multi's own
    // override. Setting 401 brings no message itself; it makes the next change of one part's list
    // count for all parts, hence 8 times 2 names.
    multi->RhEngine::setParameter(401, 0, 0, 1.0f);
    multi->part(6)->setParameter(2634, 0, 0, 1.0f);
    pump(16);
    EXPECT_EQ(messages().size(), 16u);
    // A live slot: that part's info with its flag.
    multi->RhEngine::setParameter(26 + 2, 0, 0, 1.0f);
    pump(1);
    m = messages();
    ASSERT_EQ(m.size(), 1u);
    // Part number and live flag share one byte, with the flag in the top bit: 2 | 0x80 = 130.
    EXPECT_EQ(m[0], (M{0, 2 | 0x80, "Patch 2"}));
    // A keyed parameter of a part and one of the master.
    multi->part(5)->setParameter(2537, 0, 0, 0.5f);
    multi->setParameter(88, 0, 0, 0.25f);
    pump(2);
    // Two values of 11 bytes. In the first the key lies at 3 and the value at 7; the second starts
    // at 11, so its fields are at 14 and 18. memcpy is used because these positions are not
    // aligned for int or float.
    ASSERT_EQ(received.size(), 22u);
    std::int32_t key;
    float value;
    std::memcpy(&key, received.data() + 3, 4);
    std::memcpy(&value, received.data() + 7, 4);
    EXPECT_EQ(key, 104 + 5);
    EXPECT_EQ(value, 0.5f);
    std::memcpy(&key, received.data() + 14, 4);
    std::memcpy(&value, received.data() + 18, 4);
    EXPECT_EQ(key, 403);
    EXPECT_EQ(value, 0.25f);
    ::close(fd);
}

TEST_F(RemoteFixture, NotificationsFromOtherThreadsQueueWithoutSocketCallsOrAllocation)
{
    RemoteControlSession& s = start();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(s.socket()->port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    sendHandshake(fd);
    // The client has to be known to the session before the changes begin. The loop is stepped
    // until then and left alone while the audio thread runs.
    brastel::test::eventually([&] { return s.isConnectedOnce() != 0; }, [] { RunLoop::current().runOnce(5); });
    ASSERT_EQ(s.isConnectedOnce(), 1);
    long socketCalls = 0;
    // Starts at 1, so that the check for 0 passes only if the thread has really stored its count.
    std::size_t allocations = 1;
    // This thread waits in join while the changes are made, so nothing empties the queue
    // meanwhile. That makes the loss exact: 500 changes more than it holds, 500 dropped.
    const int changes = RemoteControlSession::kQueueCapacity + 500;
    std::thread audio([&] {
        brastel::test::AllocationCounter counter;
        const long before = platformSocketCalls();
        for (int n = 0; n < changes; ++n)
            multi->setParameter(112 + n % 8, 0, 0, float(n % 1000) / 1000.0f);
        socketCalls = platformSocketCalls() - before;
        allocations = counter.heapAllocations();
    });
    audio.join();
    EXPECT_EQ(socketCalls, 0);
    EXPECT_EQ(allocations, 0u);
    // The queue held what it could; the rest is counted, not sent.
    EXPECT_EQ(s.droppedNotifications(), 500);
    // Hello, part infos of 7-letter names, the values, the lists of 7- and 6-letter names.
    const std::size_t sync = 4 + 8 * 12 + 406 * 11 + 3 * 12 + 16 * 12;
    std::size_t bytes = 0;
    brastel::test::eventually([&] { return bytes >= sync + std::size_t(RemoteControlSession::kQueueCapacity) * 11; },
                              [&] {
                                  RunLoop::current().runOnce(1);
                                  char b[65536];
                                  ssize_t n;
                                  while ((n = ::recv(fd, b, sizeof b, MSG_DONTWAIT)) > 0)
                                      bytes += static_cast<size_t>(n);
                              });
    EXPECT_EQ(bytes, sync + std::size_t(RemoteControlSession::kQueueCapacity) * 11);
    ::close(fd);
}

namespace {

// Announces nothing and writes each request to a log that belongs to the test. The log's answer
// decides whether a registration counts as successful; as it starts out false, announcing fails
// unless a test changes it.
class RecordingAdvertiser : public ServiceAdvertiser {
public:
    struct Log {
        std::vector<std::string> calls;
        bool answer = false;
    };
    explicit RecordingAdvertiser(Log* log) : log_(log) {}
    bool registerService(const char* type, const char* domain, const char* name, int port) override
    {
        log_->calls.push_back(std::string("register ") + type + " " + domain + " '" + name + "' " +
                              std::to_string(port));
        return log_->answer;
    }
    void unregisterService() override { log_->calls.push_back("unregister"); }

private:
    Log* log_;
};

// While this exists, advertisers come from the recording factory; afterwards an empty function is
// set, so that later tests do not write to a log that is gone. Declare the log first, since it has
// to outlive the scope and the sessions started in it.
struct AdvertiserScope {
    explicit AdvertiserScope(RecordingAdvertiser::Log* log)
    {
        ServiceAdvertiser::setFactory(
            [log] { return std::unique_ptr<ServiceAdvertiser>(new RecordingAdvertiser(log)); });
    }
    ~AdvertiserScope() { ServiceAdvertiser::setFactory({}); }
};

} // namespace

TEST_F(RemoteFixture, LoopbackOnlyUnlessNetworkAccessIsOnAndOnlyThenAnnounced)
{
    RecordingAdvertiser::Log log;
    AdvertiserScope scope(&log);
    struct Case {
        const char* preference;
        // The case without a preference must stay first: the setting is kept from one round to the
        // next, so the default could not be seen after the others.
        std::uint32_t address;
    } cases[] = {{nullptr, INADDR_LOOPBACK}, {"no", INADDR_LOOPBACK}, {"maybe", INADDR_LOOPBACK}};
    for (const Case& c : cases) {
        if (c.preference)
            ScopedPreferences::setNetworkAccess(c.preference);
        RemoteControlSession& s = start();
        EXPECT_EQ(s.socket()->boundAddress(), c.address) << (c.preference ? c.preference : "(default)");
        EXPECT_FALSE(s.socket()->isAdvertised());
        // The old server is gone before the next round builds its own, which start() alone would
        // not ensure.
        session.reset();
    }
    EXPECT_TRUE(log.calls.empty());
    // With network access the server takes every interface and tries to announce itself;
    // announcing fails here, and a client that knows the port still connects.
    ScopedPreferences::setNetworkAccess("YES");
    // The failure is reported while the session is being built, so stderr is captured around
    // start() only.
    testing::internal::CaptureStderr();
    RemoteControlSession& s = start();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.socket()->boundAddress(), std::uint32_t(INADDR_ANY));
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], "register _halvora-live._tcp local '' " + std::to_string(s.socket()->port()));
    EXPECT_NE(errors.find("could not register Bonjour service\n"), std::string::npos);
    EXPECT_FALSE(s.socket()->isAdvertised());
    ClientRun run = runClient(s.socket()->port(), {"connect:A", "read:A:434"});
    EXPECT_EQ(run.of("A").size(), 434u);
    session.reset();
    // An announcement that succeeds is withdrawn with the server.
    log.calls.clear();
    log.answer = true;
    RemoteControlSession& t = start();
    EXPECT_TRUE(t.socket()->isAdvertised());
    // This has to happen inside the test: the advertiser still writes "unregister" to the log, and
    // the log is gone by the time TearDown would reset the session.
    session.reset();
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[1], "unregister");
}

namespace {

// A protocol that records what it is given and uses a set number of bytes.
class CountingServer : public LiveLinkServer {
public:
    explicit CountingServer(DadudOzuduv* master) : LiveLinkServer(master) {}
    // Separate from the constructor, so that a test can let bytes arrive while nobody listens yet.
    void attach() { socket_->setListener(this); }
    // The result tells the socket how many bytes were used. A negative use stands for all of them,
    // 0 for a parser that never gets on. The bar after each call shows in seen how the bytes were
    // divided among the calls.
    int parse(int, const std::uint8_t* bytes, int count) override
    {
        seen.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
        seen.push_back('|');
        return use < 0 ? count : use;
    }
    void connectionClosed(int) override { ++closes; }
    int use = -1;
    int closes = 0;
    std::string seen;
};

} // namespace

TEST_F(RemoteFixture, BytesWaitForAListenerAndAFullBufferThatCannotBeUsedClosesTheConnection)
{
    CountingServer server(multi.get());
    const int port = server.socket()->port();
    // No listener yet: the bytes stay in the socket.
    ClientRun first = runClient(port, {"connect:A", "send:A:414243", "sleep:100"});
    EXPECT_EQ(server.seen, "");
    // Nothing was read into the buffer either. The bytes are left with the system until a listener
    // is there, and are not lost when the client goes.
    EXPECT_EQ(server.socket()->fill(0), 0);
    server.attach();
    brastel::test::eventually([&] { return server.seen.size() >= 4; }, [] { RunLoop::current().runOnce(2); });
    // That client has gone meanwhile; what it sent was still read.
    EXPECT_EQ(server.seen.substr(0, 4), "ABC|");
    // A parser that never uses a byte: the full buffer ends the connection.
    server.use = 0;
    server.seen.clear();
    const int closesBefore = server.closes;
    // The 300 bytes are more than the buffer takes. With nothing used there can never be room
    // again, so the connection is ended, while the server itself goes on listening.
    ClientRun run = runClient(port, {"connect:B", "send:B:" + hexOf(std::vector<std::uint8_t>(300, 0x55)), "closed:B"});
    EXPECT_EQ(run.closed["B"], 1);
    EXPECT_EQ(server.closes, closesBefore + 1);
    EXPECT_EQ(server.socket()->fill(0), 0);
    EXPECT_FALSE(server.socket()->isConnected());
    EXPECT_TRUE(server.socket()->isListening());
}

namespace {

// Answers 0 to whatever the plug-in asks, which is enough for a shell that only needs its idle
// call.
VstIntPtr quietHost(AEffect*, std::int32_t, std::int32_t, VstIntPtr, void*, float) { return 0; }

class QuietShell : public VstMappedInstrument {
public:
    QuietShell() : VstMappedInstrument(quietHost, 1, kHostParameterCount) {}
    void processReplacing(float**, float**, std::int32_t) override {}
};

} // namespace

TEST_F(RemoteFixture, TheShellsIdleCallServesTheRemoteControl)
{
    // The host's idle calls on the main thread are what step its run loop.
    QuietShell shell;
    RemoteControlSession& s = start();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(s.socket()->port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    sendHandshake(fd);
    std::string received;
    brastel::test::eventually([&] { return received.size() >= 4; }, [&] {
        // Nothing else in this test steps the run loop, so the hello can only arrive if the idle
        // call does it.
        shell.fxIdle();
        char b[8192];
        ssize_t n;
        while ((n = ::recv(fd, b, sizeof b, MSG_DONTWAIT)) > 0)
            received.append(b, static_cast<size_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_GE(received.size(), 4u);
    // The hello in full: length 4, kind 4, the mark 10 and its single payload byte 4.
    EXPECT_EQ(received.substr(0, 4), std::string("\x04\x04\x0a\x04", 4));
    ::close(fd);
}
