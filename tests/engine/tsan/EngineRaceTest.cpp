// Parameters set, listeners registered and events queued on one thread while
// another renders: the values, dirty flags, listener lists and the queue's
// busy flag are shared without locks, so ThreadSanitizer must see no race,
// and every change and event must arrive.
#include "../TestEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

// Counts deliveries per parameter on the rendering thread.
struct CountingEngine : TestEngine {
    CountingEngine() : TestEngine(1024) {}
    void applyParameterChange(int index, float value) override
    {
        last[index].store(value, std::memory_order_relaxed);
    }
    int handleEvent(VstEvent* event, int) override
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(event);
        const int number = bytes[25] * 128 + bytes[26];
        if (number != expected.load(std::memory_order_relaxed))
            outOfOrder.store(true, std::memory_order_relaxed);
        expected.store(number + 1, std::memory_order_relaxed);
        return 1;
    }
    std::atomic<float> last[1024];
    std::atomic<int> expected{0};
    std::atomic<bool> outOfOrder{false};
};

struct Listener : ParameterListener {
    std::atomic<int> calls{0};
    float parameterChanged(int, intptr_t, float value) override
    {
        calls.fetch_add(1, std::memory_order_relaxed);
        return value;
    }
};

} // namespace

TEST(EngineRace, SetsListenersAndEventsWhileRendering)
{
    CountingEngine engine;
    for (auto& v : engine.last)
        v.store(-1.0f);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            engine.dispatchDueEvents(128);
            engine.flushParameterChanges();
        }
    });

    Listener listeners[8];
    const int eventCount = 2000;
    std::thread pusher([&] {
        for (int n = 0; n < eventCount; ++n) {
            VstMidiEvent e = midiEvent(0x90, n / 128, n % 128);
            while (!engine.eventQueue().push(&e, 0, nullptr))
                std::this_thread::yield();
        }
    });
    // The main thread sets every parameter a few times over, registering
    // listeners (which grows the published lists) as it goes.
    for (int round = 1; round <= 5; ++round) {
        for (int i = 0; i < 1024; ++i) {
            if (i % 97 == 0)
                engine.addParameterListener(&listeners[round % 8], i, round);
            engine.setParameter(i, 0, 0, float(round) + float(i) / 1024.0f);
        }
    }
    pusher.join();
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    auto settled = [&] {
        if (engine.expected.load() < eventCount)
            return false;
        for (int i = 0; i < 1024; ++i)
            if (engine.last[i].load() != 5.0f + float(i) / 1024.0f)
                return false;
        return true;
    };
    while (!settled() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    stop.store(true);
    audio.join();

    EXPECT_TRUE(settled());
    EXPECT_FALSE(engine.outOfOrder.load());
    EXPECT_EQ(engine.eventQueue().refusedPushes(), 0);
    int calls = 0;
    for (auto& l : listeners)
        calls += l.calls.load();
    EXPECT_GT(calls, 0);
}
