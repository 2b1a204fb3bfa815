// The MIDI hand-over between a producer thread (the host's MIDI calls) and a
// consumer thread (render): every event arrives once, in order, with its own
// System Exclusive bytes, or is counted as dropped.
#include "AuMidiQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

// The producer numbers its events 0 to 19999 and the consumer rebuilds the numbers from whatever
// it drains, so a lost, repeated, swapped or mixed-up event shows in the sequence.
TEST(AuMidiQueueThreads, EveryEventArrivesOnceInOrderOrIsCountedAsDropped)
{
    constexpr int kEvents = 20000;
    AuMidiEventQueue queue(64, 8);
    // Half the queue's 64 places, so emptying a full queue takes more than one drain.
    VstEventBlock block(32, 8);
    std::atomic<bool> done{false};
    // Written only by the producer and read after join(), which orders the two; it needs no
    // atomic.
    std::uint64_t failedPushes = 0;

    std::thread producer([&] {
        char dump[8];
        for (int sequence = 0; sequence < kEvents; ++sequence) {
            bool pushed;
            if (sequence % 5 == 0) {
                // The sequence number travels in the bytes; the buffer is reused at once.
                std::memcpy(dump, &sequence, sizeof sequence);
                VstSysExEventRecord event{};
                event.type = kVstSysExEventType;
                event.byteSize = 48;
                event.dumpBytes = sizeof sequence;
                event.sysexDump = dump;
                pushed = queue.push(event);
                // Had the queue kept the pointer, the consumer could read 0xEEEEEEEE, a negative
                // number that is no multiple of 5.
                std::memset(dump, 0xEE, sizeof dump);
            } else {
                VstMidiEvent event{};
                event.type = kVstMidiEventType;
                event.byteSize = 24;
                event.deltaFrames = sequence;
                pushed = queue.push(event);
            }
            if (!pushed)
                ++failedPushes;
            if (sequence % 97 == 0)
                std::this_thread::yield();
        }
        done.store(true, std::memory_order_release);
    });

    std::vector<int> received;
    received.reserve(kEvents);
    // A fatal assertion inside the loop would return with the producer still joinable, and
    // destroying such a thread ends the process.
    bool wellFormed = true;
    for (;;) {
        // Read before the drain: once it is true, every push has happened, so an empty block then
        // means an empty queue. Read after the drain, it could miss events pushed in between.
        const bool finished = done.load(std::memory_order_acquire);
        queue.drainInto(block);
        VstEvent* const* all = block.events()->events;
        for (int i = 0; i < block.count(); ++i) {
            const VstEvent* event = all[i];
            int sequence = -1;
            if (event->type == kVstSysExEventType) {
                const auto* record = reinterpret_cast<const VstSysExEventRecord*>(event);
                wellFormed &= record->dumpBytes == static_cast<int>(sizeof sequence);
                std::memcpy(&sequence, record->sysexDump, sizeof sequence);
                wellFormed &= sequence % 5 == 0;
            } else {
                sequence = reinterpret_cast<const VstMidiEvent*>(event)->deltaFrames;
                wellFormed &= sequence % 5 != 0;
            }
            received.push_back(sequence);
        }
        if (finished && block.count() == 0)
            break;
    }
    producer.join();

    EXPECT_TRUE(wellFormed);
    // Strictly rising allows gaps for dropped events, but no repeats.
    for (std::size_t i = 1; i < received.size(); ++i)
        ASSERT_LT(received[i - 1], received[i]) << i;
    EXPECT_EQ(received.size() + failedPushes, static_cast<std::size_t>(kEvents));
    EXPECT_EQ(queue.droppedCount(), failedPushes);
    // If every push failed, the sums above would still hold: 0 + 20000.
    EXPECT_GT(received.size(), 0u);
}
