// The learn table and the hardware port under concurrent use: an audio thread
// applying controllers while the editor learns and unlearns, and a receive
// thread converting SysEx while the audio thread takes the events.
#include "../FakeMidiBackend.h"
#include "../MidiLearnTestSupport.h"
#include "MidiPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(MidiLearnConcurrency, AudioThreadAppliesWhileTheEditorChangesTheTable)
{
    learntest::FakeEngine engine;
    for (int t = 0; t < 400; ++t)
        engine.values[t] = 0.0f;
    engine.applied.reserve(1 << 20);
    engine.filtered.reserve(1 << 20);
    MidiLearnManager manager(&engine);
    std::atomic<bool> stop{false};
    std::atomic<int> events{0};
    std::thread audio([&] {
        int v = 0;
        while (!stop) {
            v = (v + 1) & 127;
            int number = v % 20, value = v, hiRes = -1, nrpn = 0;
            if (manager.preprocessController(&number, &value, &hiRes, nullptr, &nrpn, nullptr)
                && !manager.defineStep(0, number, 0xB0, value, 1, nrpn))
                manager.applyControllerValue(0, number, value, 0xB0, nrpn);
            ++events;
        }
    });
    // The editor keeps changing the table until the audio thread has applied
    // enough controllers alongside it, however the two are scheduled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < 300 || (events.load() < 2000 && std::chrono::steady_clock::now() < deadline);
         ++round) {
        manager.addLearn(round % 200, 0xB0, round % 20, 0, 0, 0, 1, 0, nullptr, 0, 0);
        if (round % 7 == 0)
            manager.learnTarget(300 + round % 50, nullptr, 0, nullptr);
        if (round % 11 == 0)
            manager.removeLearnsOfTarget(round % 200, nullptr, 0);
        if (round % 13 == 0)
            manager.clearLearnsInRange(0, 50);
        manager.deliverPendingNotices();
    }
    stop = true;
    audio.join();
    manager.deliverPendingNotices();
    EXPECT_GE(events.load(), 2000);
}

TEST(MidiLearnConcurrency, ReceiveThreadConvertsWhileAudioTakesEvents)
{
    FakeMidiBackend backend;
    backend.addSource("In");
    MidiPort port(&backend);
    ASSERT_TRUE(port.open("41", "JD-800"));
    std::atomic<bool> stop{false};
    std::atomic<int> received{0};
    std::thread audio([&] {
        while (!stop) {
            if (MidiEventList* list = port.takeEvents())
                received += list->count();
        }
    });
    std::vector<std::uint8_t> message = {0xF0, 0x41, 0x10, 0x3D, 0x12, 0x00, 0x02, 0x11, 0x05, 0x06, 0xF7};
    for (int i = 0; i < 500; ++i) {
        // The port holds MidiEventList::kCapacity events between two takes and
        // drops the rest; an optimised feeder would outrun the audio thread, so
        // it stays half a list ahead at most.
        while (i * 4 - received.load() > MidiEventList::kCapacity / 2)
            std::this_thread::yield();
        backend.feed(message, 4);
    }
    stop = true;
    audio.join();
    if (MidiEventList* list = port.takeEvents())
        received += list->count();
    EXPECT_EQ(received.load(), 500 * 4);
}
