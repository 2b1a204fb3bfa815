// The unit's MIDI call on one thread and its render on another: no data race,
// no event lost or played twice.
#include "../au/AuTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Sends MIDI into the unit on one thread while another renders it, then accounts for what came
// through. The producer issues 800 events, every tenth a six-byte dump and the rest note-ons, and
// the test's own thread renders 128-frame blocks until the producer sets the done flag. The
// recording master holds what the renders delivered, and its count plus the unit's drop count must
// equal the number sent.
TEST(AudioUnitMidiHandOver, AProducerAndARendererShareTheEventsWithoutARace)
{
    ScopedStore store;
    auto unit = initialisedUnit();
    RecordingMaster* master = unit->recording();
    ASSERT_NE(master, nullptr);

    constexpr int kEvents = 800;
    const std::uint8_t dump[6] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7};
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int n = 0; n < kEvents; ++n) {
            if (n % 10 == 9)
                unit->SysEx(dump, sizeof dump);
            else
                unit->MIDIEvent(0x90, static_cast<std::uint32_t>(n % 128), 1 + n % 126, 0);
            if (n % 50 == 49)
                std::this_thread::yield();
        }
        done = true;
    });
    double time = 0.0;
    std::uint32_t flags = 0;
    while (!done.load()) {
        unit->Render(&flags, sampleTime(time), 128);
        time += 128.0;
    }
    producer.join();
    // Picks up events queued after the loop's last render; before the join, or left out, some
    // could be missing from the sum.
    unit->Render(&flags, sampleTime(time), 128);

    const int dropped = static_cast<int>(unit->droppedEvents());
    ASSERT_LE(master->seenCount + dropped, RecordingMaster::kMaxEvents);
    EXPECT_EQ(master->seenCount + dropped, kEvents);
    // What arrived arrived whole and in order.
    int lastNote = -1;
    for (int i = 0; i < master->seenCount; ++i) {
        const RecordingMaster::Seen& s = master->seen[i];
        if (s.type == kVstSysExEventType) {
            ASSERT_EQ(s.dumpBytes, 6);
            ASSERT_EQ(std::memcmp(s.dump, dump, 6), 0);
        } else {
            ASSERT_EQ(s.type, kVstMidiEventType);
            ASSERT_EQ(s.midi[0], 0x90);
            // Neighbouring note-ons differ in key even across a dump (n = 8, then 10) or the wrap
            // from 127 to 0.
            ASSERT_NE(static_cast<int>(s.midi[1]), lastNote) << "an event was handed over twice";
            lastNote = s.midi[1];
        }
    }
}
