/*
 * Drives MidiPort through a fake backend: fed bytes are split into messages, complete SysEx goes
 * to a converter, and the resulting events wait until takeEvents collects them. The fixture's
 * converter records what arrives and can be held inside its call to act out two threads meeting.
 * Other tests cover damaged packet lists, opening and closing against different sources, and
 * streams produced by a script. Controller preprocessing in MidiLearnManager is tested alongside,
 * directly and without a port.
 */
#include "EventListText.h"
#include "FakeMidiBackend.h"
#include "MidiLearnTestSupport.h"
#include "MidiPort.h"
#include "SysExConverter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

using sysextest::eventsText;
using sysextest::hexBytes;

namespace {

// Records each message it is given; optionally holds the receive thread inside convert.
class RecordingConverter : public SysExConverter {
public:
    RecordingConverter() : SysExConverter("Recorder") {}
    // Runs on whichever thread delivers the bytes, which in one test is not the test's own thread.
    void convert(int count, const std::uint8_t* bytes, int channel, MidiEventList& list) override
    {
        messages.emplace_back(bytes, bytes + count);
        channels.push_back(channel);
        // Set after recording and before the wait, so a test that sees it knows the receiver is
        // inside convert.
        entered = true;
        while (hold)
            std::this_thread::yield();
        // Produces events that depend on the byte count, so a test can tell them apart: a
        // three-byte message shows up as 98=3 in the event text.
        buildNRPNmessagesFromSysEx(count, 1, channel, list, false);
    }
    std::vector<std::vector<std::uint8_t>> messages;
    std::vector<int> channels;
    // Atomic because the test thread sets hold and reads entered while the receiver is running.
    std::atomic<bool> hold{false};
    std::atomic<bool> entered{false};
};

// The backend is declared before the port, so it is destroyed after it; the port was given its
// address and still uses it while shutting down.
struct PortFixture : ::testing::Test {
    PortFixture()
    {
        backend.addSource("Port 1", "JD-800");
        port = std::make_unique<MidiPort>(&backend);
        recorder = new RecordingConverter();
        EXPECT_TRUE(port->openWithConverter(recorder, "Recorder"));
    }
    FakeMidiBackend backend;
    std::unique_ptr<MidiPort> port;
    RecordingConverter* recorder;
};

} // namespace

TEST_F(PortFixture, SysExReachesTheConverterWhole)
{
    EXPECT_EQ(backend.clientName, "Quil");
    EXPECT_EQ(backend.portName, "Input port");
    backend.feed(hexBytes("F0 41 10 42 12 40 00 7F 00 41 F7"), 4);
    ASSERT_EQ(recorder->messages.size(), 1u);
    EXPECT_EQ(recorder->messages[0], hexBytes("F0 41 10 42 12 40 00 7F 00 41 F7"));
}

TEST_F(PortFixture, InterruptedSysExRealTimeBytesAndRunningStatus)
{
    // A note-on ends the message: it is converted with F7 appended, and the
    // note (with a running-status second note) sets the channel.
    backend.feed(hexBytes("F0 41 10 F8 42 12 FE 40 F7"), 3);
    backend.feed(hexBytes("F0 41 10 42 93 3C 64 3E 64"), 3);
    ASSERT_EQ(recorder->messages.size(), 2u);
    EXPECT_EQ(recorder->messages[0], hexBytes("F0 41 10 42 12 40 F7"));
    EXPECT_EQ(recorder->messages[1], hexBytes("F0 41 10 42 F7"));
    EXPECT_EQ(port->channel(), 3);
    // The program change C5 sets the channel for the SysEx that comes after it, so the last
    // recorded channel is 5.
    backend.feed(hexBytes("F0 01 F7 C5 07 F0 02 F7"));
    EXPECT_EQ(recorder->channels.back(), 5);
}

TEST_F(PortFixture, OverlongSysExIsDropped)
{
    // F0, 300 data bytes and F7 make 302 bytes. The message is dropped as a whole and counted
    // once, not cut short and converted.
    std::vector<std::uint8_t> bytes{0xF0};
    bytes.insert(bytes.end(), 300, 0x11);
    bytes.push_back(0xF7);
    backend.feed(bytes, 64);
    EXPECT_TRUE(recorder->messages.empty());
    EXPECT_EQ(port->droppedMessages(), 1);
    // 1 + 254 + 1 is 256 bytes, the longest message accepted. It also shows that the port recovers
    // after a drop.
    std::vector<std::uint8_t> longest{0xF0};
    longest.insert(longest.end(), 254, 0x22);
    longest.push_back(0xF7);
    backend.feed(longest, 64);
    ASSERT_EQ(recorder->messages.size(), 1u);
    EXPECT_EQ(recorder->messages[0].size(), 256u);
}

TEST_F(PortFixture, TakeEventsWhileConvertingGivesNothingThenTheEvents)
{
    // Set before the thread starts, or the converter could return before the test looks.
    recorder->hold = true;
    std::thread receiver([&] { backend.deliver(hexBytes("F0 41 F7"), 8); });
    while (!recorder->entered)
        std::this_thread::yield();
    // Counts allocations during the busy call, which must make none.
    brastel::test::AllocationCounter counter;
    // The call has to return at once: hold is cleared further down on this same thread, so waiting
    // for the converter would never end.
    EXPECT_EQ(port->takeEvents(), nullptr);
    EXPECT_EQ(counter.count(), 0u);
    recorder->hold = false;
    receiver.join();
    EXPECT_EQ(eventsText(port->takeEvents()), "0:99=0 0:98=3 0:6=0");
    // The events are handed over once; a second call finds nothing.
    EXPECT_EQ(eventsText(port->takeEvents()), "-");
}

TEST_F(PortFixture, MalformedPacketListsStopAtTheirEnd)
{
    std::uint8_t list[64] = {};
    size_t size = 0;
    const std::uint8_t bytes[] = {0xF0, 0x41, 0xF7};
    platformAppendMidiPacket(list, size, sizeof list, 0, bytes, 3);
    std::uint32_t count = 1000;  // more packets than the list holds
    std::memcpy(list, &count, 4);
    // The one real packet is delivered, then the walk stops at the given size although the count
    // promises 1000.
    MidiPort::readPackets(list, size, port.get());
    EXPECT_EQ(recorder->messages.size(), 1u);
    std::uint16_t length = 60000;  // a packet longer than the list
    // The first packet's length field is at offset 12. A length reaching past the list rejects the
    // packet whole, so the number of recorded messages stays at 1.
    std::memcpy(list + 12, &length, 2);
    MidiPort::readPackets(list, size, port.get());
    EXPECT_EQ(recorder->messages.size(), 1u);
    // Two bytes cannot hold even the four-byte count; this call and the one with no port just have
    // to return.
    MidiPort::readPackets(list, 2, port.get());
    MidiPort::readPackets(list, size, nullptr);
}

TEST(MidiPort, OpeningNeedsAConverterAndASource)
{
    {
        MidiPort port;  // the default backend has no sources
        EXPECT_FALSE(port.open("41", "JD-800"));
        // Opening failed for want of a source, but the converter had already been set up and is
        // kept.
        EXPECT_TRUE(port.hasConverter());
    }
    FakeMidiBackend backend;
    backend.addSource("A");
    backend.addSource("", "Synth", 2);
    {
        MidiPort port(&backend);
        EXPECT_FALSE(port.open("41", "Unknown"));
        EXPECT_TRUE(backend.connected.empty());
        // Device names match without regard to case, and both sources are connected, not just the
        // first.
        EXPECT_TRUE(port.open("41", "pg-1000"));
        EXPECT_EQ(backend.connected, (std::vector<int>{0, 1}));
        // With connecting made to fail, open returns false, and by then both earlier connections
        // have been released.
        backend.connectStatus = -5;
        EXPECT_FALSE(port.open("41", "PG-1000"));
        EXPECT_EQ(backend.disconnected.size(), 2u);
        port.close();
        EXPECT_FALSE(port.hasConverter());
    }
    // Read after the port has gone out of scope, so whatever its destructor disposes of is counted
    // too.
    EXPECT_EQ(backend.disposals, 2);
}

TEST(MidiPort, StreamsFromMidoWithRealTimeBytes)
{
    // Counts the sections that were checked; if the script gave no lines, the loop alone would
    // pass without testing anything.
    int sections = 0;
    for (const auto& fields : sysextest::scriptLines("midi_streams.py")) {
        const std::string& kind = fields[0];
        const std::string& hex = fields[1];
        const std::string& expected = fields[2];
        std::vector<std::uint8_t> bytes = hexBytes(hex);
        if (kind == "sysex") {
            FakeMidiBackend backend;
            backend.addSource("In");
            MidiPort port(&backend);
            ASSERT_TRUE(port.open("41", "JD-800"));
            backend.feed(bytes, 7);
            EXPECT_EQ(eventsText(port.takeEvents()), expected);
            ++sections;
        } else if (kind == "cc") {
            learntest::FakeEngine engine;
            MidiLearnManager manager(&engine);
            std::string results;
            int mpe = 0;
            // Controller messages only; the real-time bytes in between are passed over.
            std::vector<std::uint8_t> data;
            for (std::uint8_t b : bytes) {
                // Real-time bytes are single and can fall between any two others. With them
                // removed, each group of three is status, number and value.
                if (b >= 0xF8)
                    continue;
                data.push_back(b);
                if (data.size() < 3)
                    continue;
                int number = data[1], value = data[2], hiRes = -1, nrpn = 0;
                mpe = 0;
                data.clear();
                // The arguments are passed by pointer and may be rewritten, so the text below is
                // built from the values after the call. False means the message was absorbed and
                // adds no result.
                if (!manager.preprocessController(&number, &value, &hiRes, nullptr, &nrpn, &mpe))
                    continue;
                if (!results.empty())
                    results += " ";
                results += std::to_string(number) + ":" + std::to_string(value) + ":" + std::to_string(nrpn) + ":"
                    + std::to_string(mpe);
            }
            EXPECT_EQ(results, expected);
            ++sections;
        }
    }
    EXPECT_EQ(sections, 2);
}

TEST(MidiLearnInput, RpnSelectInEitherOrderGivesMpeConfiguration)
{
    learntest::FakeEngine engine;
    MidiLearnManager manager(&engine);
    // Controllers 101 and 100 carry the high and low half of a registered parameter number. The
    // values 0 and 6 select the MPE configuration, and either half may come first.
    const int orders[2][2] = {{101, 100}, {100, 101}};
    for (const auto& order : orders) {
        int mpe = 0;
        for (int cc : order) {
            int number = cc, value = cc == 100 ? 6 : 0, hiRes = -1, nrpn = 0;
            // The two selecting messages are absorbed and only remembered; the data entry on
            // controller 6 then passes through unchanged and sets the flag.
            EXPECT_FALSE(manager.preprocessController(&number, &value, &hiRes, nullptr, &nrpn, &mpe));
        }
        int number = 6, value = 7, hiRes = -1, nrpn = 0;
        EXPECT_TRUE(manager.preprocessController(&number, &value, &hiRes, nullptr, &nrpn, &mpe));
        EXPECT_EQ(mpe, 1);
        EXPECT_EQ(number, 6);
        EXPECT_EQ(value, 7);
    }
}
