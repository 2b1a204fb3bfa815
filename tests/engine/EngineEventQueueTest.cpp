// The timed event queue of the engines and the dispatch of due events.
#include "EngineEventQueue.h"
#include "TestEngine.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

using brastel::test::AllocationCounter;

namespace {

int noteOf(const unsigned char* bytes)
{
    return bytes[25];
}

} // namespace

TEST(EngineEventQueue, AnEventDueAt300BecomesDueOnTheThirdBlockWithLateness84)
{
    EngineEventQueue queue;
    VstMidiEvent e = midiEvent(0x90, 60, 100);
    ASSERT_EQ(queue.push(&e, 300, nullptr), 1);
    unsigned char out[32];
    int lateness = -1;
    EXPECT_EQ(queue.pop(out, 128, lateness), 0);
    EXPECT_EQ(queue.pop(out, 128, lateness), 0);
    EXPECT_EQ(queue.pop(out, 128, lateness), 1);
    EXPECT_EQ(lateness, 84);
    EXPECT_EQ(noteOf(out), 60);
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST(EngineEventQueue, ADueRecordBehindOneNotYetDueComesFirst)
{
    EngineEventQueue queue;
    VstMidiEvent later = midiEvent(0x90, 1, 100), now = midiEvent(0x90, 2, 100), next = midiEvent(0x90, 3, 100);
    queue.push(&later, 500, nullptr);
    queue.push(&now, 0, nullptr);
    queue.push(&next, 10, nullptr);
    unsigned char out[32];
    int lateness = -1;
    ASSERT_EQ(queue.pop(out, 0, lateness), 1);
    EXPECT_EQ(noteOf(out), 2);
    EXPECT_EQ(lateness, 0);
    EXPECT_EQ(queue.pop(out, 0, lateness), 0);
    ASSERT_EQ(queue.pop(out, 20, lateness), 1);
    EXPECT_EQ(noteOf(out), 3);
    EXPECT_EQ(lateness, 10);
    // The earlier record kept its place and offset.
    ASSERT_EQ(queue.pop(out, 480, lateness), 1);
    EXPECT_EQ(noteOf(out), 1);
    EXPECT_EQ(lateness, 0);
}

TEST(EngineEventQueue, APopDuringAPushReturnsNothingAndALaterPopTheEvent)
{
    EngineEventQueue queue;
    VstMidiEvent e = midiEvent(0x90, 64, 90);
    queue.push(&e, 0, nullptr);
    // A writer holds the busy flag.
    ASSERT_TRUE(queue.tryTakeBusy());
    unsigned char out[32];
    int lateness = 0;
    EXPECT_EQ(queue.pop(out, 0, lateness), 0);
    queue.makeDue(-1, 0, 0x90);      // gives up as well
    EXPECT_EQ(queue.makeOwnerDue(nullptr, true), 0);
    // The audio thread's push does not wait for the flag.
    VstMidiEvent f = midiEvent(0x90, 65, 90);
    EXPECT_EQ(queue.push(&f, 0, nullptr, true), 0);
    EXPECT_EQ(queue.refusedPushes(), 1);
    queue.releaseBusy();
    ASSERT_EQ(queue.pop(out, 0, lateness), 1);
    EXPECT_EQ(noteOf(out), 64);
}

TEST(EngineEventQueue, MatchingMakesDueOrRemovesByStatusTagAndNote)
{
    EngineEventQueue queue;
    struct Item {
        int status, note, tag;
    } items[] = {{0x80, 60, 35}, {0x80, 61, 35}, {0x80, 60, 0}, {0x90, 60, 35}, {0x80, 62, 35}};
    for (const Item& it : items) {
        VstMidiEvent e = midiEvent(it.status, it.note, 0);
        reinterpret_cast<unsigned char*>(&e)[31] = static_cast<unsigned char>(it.tag);
        queue.push(&e, 1000, nullptr);
    }
    queue.makeDue(60, 35, 0x80);
    unsigned char out[32];
    int lateness = 0;
    ASSERT_EQ(queue.pop(out, 0, lateness), 1);
    EXPECT_EQ(noteOf(out), 60);
    EXPECT_EQ(out[24], 0x80);
    EXPECT_EQ(out[31], 35);
    EXPECT_EQ(queue.pop(out, 0, lateness), 0);
    EXPECT_EQ(queue.pendingCount(), 4);
    // Any note: both remaining tag-35 note-offs go.
    queue.removeMatching(-1, 35, 0x80);
    EXPECT_EQ(queue.pendingCount(), 2);
    ASSERT_EQ(queue.pop(out, 1000, lateness), 1);
    EXPECT_EQ(out[24], 0x80);
    EXPECT_EQ(out[31], 0);
    ASSERT_EQ(queue.pop(out, 0, lateness), 1);
    EXPECT_EQ(out[24], 0x90);
}

TEST(EngineEventQueue, OwnerRecordsBecomeDue)
{
    EngineEventQueue queue;
    int ownerA = 0, ownerB = 0;
    VstMidiEvent a = midiEvent(0x90, 1, 1), b = midiEvent(0x90, 2, 1);
    queue.push(&a, 5000, &ownerA);
    queue.push(&b, 5000, &ownerB);
    EXPECT_EQ(queue.makeOwnerDue(&ownerB, true), 1);
    unsigned char out[32];
    int lateness = 0;
    ASSERT_EQ(queue.pop(out, 0, lateness), 1);
    EXPECT_EQ(noteOf(out), 2);
    ASSERT_TRUE(queue.tryTakeBusy());
    EXPECT_EQ(queue.makeOwnerDue(&ownerA, false), 1);
    queue.releaseBusy();
    ASSERT_EQ(queue.pop(out, 0, lateness), 1);
    EXPECT_EQ(noteOf(out), 1);
}

TEST(EngineEventQueue, FullQueueRefusesAndCountsWithoutAllocating)
{
    EngineEventQueue queue;
    VstMidiEvent e = midiEvent(0x90, 1, 1);
    AllocationCounter counter;
    for (int i = 0; i < EngineEventQueue::kCapacity; ++i)
        ASSERT_EQ(queue.push(&e, 100000, nullptr, true), 1);
    EXPECT_EQ(queue.push(&e, 0, nullptr, true), 0);
    EXPECT_EQ(queue.push(&e, 0, nullptr), 0);
    EXPECT_EQ(queue.refusedPushes(), 2);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.heapAllocations(), 0u);
}

TEST(EngineEventQueue, ConsumedFrontRecordsAreReusedInLongRuns)
{
    // Keep one event pending far ahead and stream many through: the queue
    // compacts its front and never runs out of room.
    EngineEventQueue queue;
    VstMidiEvent held = midiEvent(0x90, 99, 1);
    unsigned char out[32];
    int lateness = 0;
    ASSERT_EQ(queue.push(&held, 1 << 30, nullptr, true), 1);
    for (int round = 0; round < 3 * EngineEventQueue::kCapacity; ++round) {
        VstMidiEvent e = midiEvent(0x90, round % 90, 1);
        ASSERT_EQ(queue.push(&e, 0, nullptr, true), 1) << round;
        if (round % 3 == 0) {
            ASSERT_EQ(queue.push(&e, 0, nullptr, true), 1) << round;
            ASSERT_EQ(queue.pop(out, 0, lateness), 1);
        }
        ASSERT_EQ(queue.pop(out, 0, lateness), 1);
        EXPECT_EQ(noteOf(out), round % 90);
    }
    EXPECT_EQ(queue.refusedPushes(), 0);
}

TEST(EngineDispatch, DueEventsReachTheHandlerAndStartedNotesAreReported)
{
    TestEngine engine;
    VstMidiEvent events[4] = {midiEvent(0x90, 60, 100, 5), midiEvent(0x90, 61, 0), midiEvent(0xB0, 7, 90),
                              midiEvent(0x80, 60, 0)};
    // The host's reserved bytes are cleared on the way in.
    reinterpret_cast<unsigned char*>(&events[0])[30] = 0x11;
    reinterpret_cast<unsigned char*>(&events[0])[31] = 0x22;
    VstEvents* list = static_cast<VstEvents*>(std::malloc(sizeof(VstEvents) + 2 * sizeof(VstEvent*)));
    list->numEvents = 4;
    // The host's block runs past the two slots the record declares.
    VstEvent** slots = list->events;
    for (int i = 0; i < 4; ++i)
        slots[i] = reinterpret_cast<VstEvent*>(&events[i]);
    EXPECT_EQ(engine.processEvents(list), 1);
    std::free(list);
    EXPECT_EQ(engine.dispatch(128), 1);
    ASSERT_EQ(engine.handled.size(), 4u);
    EXPECT_EQ(engine.handled[0].bytes[30], 0);
    EXPECT_EQ(engine.handled[0].bytes[31], 0);
    int delta;
    std::memcpy(&delta, engine.handled[0].bytes + 8, 4);
    EXPECT_EQ(delta, 5);
    // The block's frames count off every pending record at the first pop.
    for (const HandledEvent& h : engine.handled)
        EXPECT_EQ(h.lateness, 128);
    EXPECT_EQ(engine.notesStartedCalls, (std::vector<int>{-1}));

    // A note-on with velocity 0, or one the handler refused, starts nothing.
    for (int answer : {1, 0}) {
        engine.handleAnswer = answer;
        VstMidiEvent e = answer ? midiEvent(0x91, 60, 0) : midiEvent(0x92, 60, 99);
        engine.eventQueue().push(&e, 0, nullptr);
        engine.dispatch(0);
    }
    EXPECT_EQ(engine.notesStartedCalls.size(), 1u);
    // Nothing queued: nothing handled.
    engine.dispatch(128);
    EXPECT_EQ(engine.handled.size(), 6u);
}

// Events of a MIDI file written and read back by python3-mido, queued ahead
// with their time in samples as due offset, reach the handler in the 128-frame
// block they fall due in, with the lateness of their place in it.
TEST(EngineDispatch, EventsOfAMidiFileArriveInTheirBlocks)
{
    const std::string dir = brastel::test::makeTempDir("mido");
    std::string listing;
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" +
                                            brastel::test::sourcePath("tests/engine/scripts/midi_schedule.py") +
                                            "' '" + dir + "/notes.mid'",
                                        &listing),
              0)
        << listing;
    struct Timed {
        int sample, status, data1, data2;
    };
    std::vector<Timed> timed;
    std::istringstream lines(listing);
    Timed t;
    while (lines >> t.sample >> t.status >> t.data1 >> t.data2)
        timed.push_back(t);
    ASSERT_GE(timed.size(), 10u);

    TestEngine engine;
    int owner = 0;
    for (const Timed& x : timed) {
        VstMidiEvent e = midiEvent(x.status, x.data1, x.data2, x.sample % 128);
        ASSERT_EQ(engine.eventQueue().push(&e, x.sample, &owner), 1);
    }
    const int lastSample = timed.back().sample;
    for (int block = 1; block <= lastSample / 128 + 2; ++block)
        engine.dispatch(128);
    ASSERT_EQ(engine.handled.size(), timed.size());
    // Sorted by due block; within a block the queue keeps their order.
    std::vector<Timed> expected = timed;
    std::stable_sort(expected.begin(), expected.end(), [](const Timed& a, const Timed& b) {
        return (a.sample + 127) / 128 < (b.sample + 127) / 128;
    });
    for (size_t i = 0; i < expected.size(); ++i) {
        const Timed& x = expected[i];
        const HandledEvent& h = engine.handled[i];
        const int dueBlock = x.sample <= 0 ? 1 : (x.sample + 127) / 128;
        EXPECT_EQ(h.call, dueBlock) << i;
        EXPECT_EQ(h.lateness, dueBlock * 128 - x.sample) << i;
        EXPECT_EQ(h.bytes[24], x.status) << i;
        EXPECT_EQ(h.bytes[25], x.data1) << i;
        EXPECT_EQ(h.bytes[26], x.data2) << i;
    }
}
