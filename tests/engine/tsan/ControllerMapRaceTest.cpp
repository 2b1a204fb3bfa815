// The editor rebinds a controller entry while the audio thread feeds MIDI
// through the map: ThreadSanitizer must see no race, and the audio thread
// must only ever see one whole binding or the other - never the kind of one
// with the number of the other.
#include "ControllerSources.h"
#include "MidiLearn.h"
#include "ModControllerMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(ControllerMapRace, RebindingWhileMessagesArriveNeverMixesTwoBindings)
{
    ModControllerMap map;
    ControllerSources sources;
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::atomic<long> messages{0};
    // Entry 3 moves between CC 7 and the pitch bend. A mixed binding would be
    // CC 0 (the control-change kind with the bend's number) or the bend kind
    // with number 7; CC 0 messages carry 64 / 127, a value no whole binding
    // of entry 3 ever receives.
    std::thread audio([&] {
        const float mixedValue = 64.0f / 127.0f;
        while (!stop.load(std::memory_order_relaxed)) {
            sources.outputs[3].value = -1.0f;
            sources.applyMidi(map, 176, 0, 64, -1);
            if (sources.outputs[3].value == mixedValue)
                mixed.fetch_add(1, std::memory_order_relaxed);
            sources.applyMidi(map, 176, 7, 127, -1);
            sources.applyMidi(map, 224, 0, 0, -1);
            sources.tickWheel();
            messages.fetch_add(3, std::memory_order_relaxed);
        }
    });
    MidiLearn cc7;
    cc7.kind = 176;
    cc7.number = 7;
    MidiLearn bend;
    bend.kind = 224;
    bend.number = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < deadline; ++i)
        map.setEntry(3, i % 2 == 0 ? &cc7 : &bend, 0);
    while (messages.load(std::memory_order_relaxed) < 3000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GE(messages.load(), 3000);
    const ControllerBinding last = map.entry(3);
    EXPECT_EQ(last.kind, 224);
    EXPECT_EQ(last.value1, 0);
}
