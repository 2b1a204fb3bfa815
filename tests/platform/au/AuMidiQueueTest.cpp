// The MIDI hand-over queue: order, copies of System Exclusive bytes, what is
// dropped and counted when the queue or a record is full, wrap-around, and the
// event block it fills for the plug-in.
#include "AuMidiQueue.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

VstMidiEvent note(int key, int deltaFrames)
{
    VstMidiEvent event{};
    event.type = kVstMidiEventType;
    event.byteSize = 24;
    event.deltaFrames = deltaFrames;
    event.midiData[0] = static_cast<char>(0x90);
    event.midiData[1] = static_cast<char>(key);
    event.midiData[2] = 100;
    event.noteOffVelocity = 64;
    return event;
}

VstSysExEventRecord sysex(char* bytes, int length)
{
    VstSysExEventRecord event{};
    event.type = kVstSysExEventType;
    event.byteSize = 48;
    event.dumpBytes = length;
    event.sysexDump = bytes;
    return event;
}

const VstEvent* eventAt(VstEvents* list, int index)
{
    // The list holds as many pointers as it counts, beyond its declared two.
    VstEvent* const* all = list->events;
    return all[index];
}

}  // namespace

TEST(AuMidiQueue, EventsComeOutOnceInOrderWithSysExBytesCopied)
{
    AuMidiEventQueue queue(8, 16);
    VstEventBlock block(8, 16);
    char dump[6] = {'\xF0', 0x41, 0x10, 0x42, 0x12, '\xF7'};
    ASSERT_TRUE(queue.push(note(60, 0)));
    ASSERT_TRUE(queue.push(sysex(dump, 6)));
    ASSERT_TRUE(queue.push(note(62, 31)));
    // The caller's buffer may change or go once the call has returned.
    std::memset(dump, 0, sizeof dump);

    ASSERT_EQ(queue.drainInto(block), 3u);
    VstEvents* list = block.events();
    ASSERT_EQ(list->numEvents, 3);
    const auto* first = reinterpret_cast<const VstMidiEvent*>(eventAt(list, 0));
    EXPECT_EQ(first->type, kVstMidiEventType);
    EXPECT_EQ(first->midiData[1], 60);
    EXPECT_EQ(first->byteSize, 24);
    EXPECT_EQ(first->noteOffVelocity, 64);
    const auto* second = reinterpret_cast<const VstSysExEventRecord*>(eventAt(list, 1));
    EXPECT_EQ(second->type, kVstSysExEventType);
    ASSERT_EQ(second->dumpBytes, 6);
    EXPECT_NE(second->sysexDump, dump);
    EXPECT_EQ(std::string(second->sysexDump, 6), std::string("\xF0\x41\x10\x42\x12\xF7", 6));
    const auto* third = reinterpret_cast<const VstMidiEvent*>(eventAt(list, 2));
    EXPECT_EQ(third->midiData[1], 62);
    EXPECT_EQ(third->deltaFrames, 31);

    // Nothing new: the next block is empty, not the last one again.
    EXPECT_EQ(queue.drainInto(block), 0u);
    EXPECT_EQ(block.count(), 0);
    EXPECT_EQ(queue.droppedCount(), 0u);
}

TEST(AuMidiQueue, EventsBeyondTheRoomAreDroppedAndCounted)
{
    AuMidiEventQueue queue(4, 8);
    VstEventBlock block(4, 8);
    for (int key = 0; key < 7; ++key)
        EXPECT_EQ(queue.push(note(key, key)), key < 4) << key;
    EXPECT_EQ(queue.droppedCount(), 3u);

    // System Exclusive bytes beyond a record's room, and a dump that is not there.
    ASSERT_EQ(queue.drainInto(block), 4u);
    char big[9] = {};
    EXPECT_FALSE(queue.push(sysex(big, 9)));
    EXPECT_FALSE(queue.push(sysex(nullptr, 3)));
    EXPECT_FALSE(queue.push(sysex(big, -1)));
    EXPECT_TRUE(queue.push(sysex(big, 8)));
    EXPECT_TRUE(queue.push(sysex(nullptr, 0)));
    EXPECT_EQ(queue.droppedCount(), 6u);
    ASSERT_EQ(queue.drainInto(block), 2u);
    EXPECT_EQ(reinterpret_cast<const VstSysExEventRecord*>(eventAt(block.events(), 0))->dumpBytes, 8);

    // The kept events were the first four: later ones were dropped, not overwriting.
    for (int key = 10; key < 16; ++key)
        queue.push(note(key, 0));
    ASSERT_EQ(queue.drainInto(block), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(reinterpret_cast<const VstMidiEvent*>(eventAt(block.events(), i))->midiData[1], 10 + i);
}

TEST(AuMidiQueue, ASmallerBlockTakesWhatItHoldsAndTheRestWaitsForTheNext)
{
    AuMidiEventQueue queue(16, 4);
    VstEventBlock block(3, 2);
    for (int key = 0; key < 7; ++key)
        ASSERT_TRUE(queue.push(note(key, 0)));
    std::vector<int> keys;
    for (std::uint32_t taken; (taken = queue.drainInto(block)) > 0;) {
        EXPECT_LE(taken, 3u);
        for (int i = 0; i < block.count(); ++i)
            keys.push_back(reinterpret_cast<const VstMidiEvent*>(eventAt(block.events(), i))->midiData[1]);
    }
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // A System Exclusive event the block has no room for is dropped, not left to stop the queue.
    char dump[4] = {'\xF0', 1, 2, '\xF7'};
    ASSERT_TRUE(queue.push(sysex(dump, 4)));
    ASSERT_TRUE(queue.push(note(70, 0)));
    ASSERT_EQ(queue.drainInto(block), 1u);
    EXPECT_EQ(block.events()->events[0]->type, kVstMidiEventType);
    EXPECT_EQ(queue.droppedCount(), 1u);
}

TEST(AuMidiQueue, WrapsAroundManyTimesWithoutLosingOrderOrAllocating)
{
    AuMidiEventQueue queue(5, 4);
    VstEventBlock block(5, 4);
    int next = 0, expected = 0;
    bool ordered = true;
    brastel::test::AllocationCounter counter;
    for (int round = 0; round < 200; ++round) {
        const int pushes = 1 + round % 5;
        for (int i = 0; i < pushes; ++i)
            ordered &= queue.push(note(next++ % 128, 0));
        queue.drainInto(block);
        for (int i = 0; i < block.count(); ++i)
            ordered &= reinterpret_cast<const VstMidiEvent*>(eventAt(block.events(), i))->midiData[1] == expected++ % 128;
    }
    EXPECT_EQ(counter.heapAllocations(), 0u);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(expected, next);
    EXPECT_EQ(queue.droppedCount(), 0u);

    // Discarding forgets what waits.
    queue.push(note(1, 0));
    queue.discard();
    EXPECT_EQ(queue.drainInto(block), 0u);
}

TEST(AuMidiQueue, TheBlockAppendsCopiesUpToItsCapacity)
{
    VstEventBlock block(2, 3);
    EXPECT_EQ(block.capacity(), 2u);
    char dump[3] = {'\xF0', 5, '\xF7'};
    EXPECT_FALSE(block.append(sysex(dump, 4)));
    ASSERT_TRUE(block.append(sysex(dump, 3)));
    dump[1] = 9;
    ASSERT_TRUE(block.append(note(3, 0)));
    EXPECT_FALSE(block.append(note(4, 0)));
    EXPECT_EQ(block.count(), 2);
    EXPECT_EQ(reinterpret_cast<const VstSysExEventRecord*>(eventAt(block.events(), 0))->sysexDump[1], 5);
    EXPECT_EQ(block.events()->reserved, 0);
    block.clear();
    EXPECT_EQ(block.count(), 0);
}
