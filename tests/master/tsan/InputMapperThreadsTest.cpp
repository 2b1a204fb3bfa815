// The editor fits and publishes stack zones while the audio thread filters
// notes, and live-slot triggers arrive from two threads at once.
#include "../MapperTestEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(InputMapperThreads, TheAudioThreadSeesOnlyWholeZones)
{
    MapperTestEngine engine;
    InputMapper& mapper = *engine.mapper;
    engine.setMapperChoice(InputMapper::kMapMode, InputMapper::kModeStack);
    // The two zones differ in every field, so a mixture of them equals neither.
    const StackZone a{0, 10, 50, 4, 6};
    const StackZone b{1, 60, 120, 8, 2};
    // Published before the reader starts, since a first read of some other zone would count as
    // torn.
    mapper.setZone(3, a);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<long> reads{0};
    std::thread audio([&] {
        while (!stop.load()) {
            const StackZone z = mapper.publishedZone(3);
            if (z != a && z != b)
                torn.fetch_add(1);
            const InputMapperVerdict v = mapper.filterEvent(0x90, 30, 100, 3, 0);
            // Written as a negated range so that a NaN gain counts as torn too.
            if (v.pass && !(v.gain >= 0.0f && v.gain <= 1.0f))
                torn.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 4000; ++i)
        mapper.setZone(3, i % 2 ? a : b);
    // The writer can finish its 4000 swaps early; this holds the test open until the reader has
    // had 1000 looks.
    while (reads.load() < 1000)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(InputMapperThreads, SlotTriggersFromTwoThreadsNeverRunTheLogicTogether)
{
    MapperTestEngine engine;
    InputMapper& mapper = *engine.mapper;
    mapper.resetToDefaults();
    engine.setChoice(MapperTestEngine::behaviourIndex(0, InputMapperBehavior::kNoteMode), 3);
    mapper.setPendingTriggerSource(InputMapper::kSourceNote);
    std::atomic<bool> go{false};
    auto player = [&](int first) {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < 2000; ++i) {
            // Eight slots and an alternating value fix the parity: the player starting at 0 sends
            // 1.0 to even slots and 0.0 to odd ones, the player starting at 3 the reverse. Each
            // slot is thus switched on by one thread and off by the other.
            const int slot = (first + i) % 8;
            engine.setParameter(MapperTestEngine::slotIndex(0, slot), 0, 0, i % 2 ? 0.0f : 1.0f);
        }
    };
    std::thread host(player, 0), midi(player, 3);
    go.store(true);
    host.join();
    midi.join();
    // Whatever interleaving happened, the selection holds at most one slot.
    EXPECT_LE(mapper.slotSet(0).count(), 1);
}

} // namespace
