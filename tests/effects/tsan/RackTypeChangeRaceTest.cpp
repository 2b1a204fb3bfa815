// Type changes of a slot while the audio thread processes the rack: no unit is
// reset, reused or deleted while a processing call may still be inside it.
#include "../RackTestUnits.h"
#include "EffectsRack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(RackTypeChangeRace, CyclingASlotWhileBlocksAreProcessed)
{
    RegisteredRackUnits registered;
    EffectsRack rack(4);
    rack.setSlotType(0, 1);
    rack.setSlotActive(0, true);
    rack.setSlotType(1, 2);
    rack.setSlotActive(1, true);

    constexpr int kCycles = 150;
    std::atomic<int> cycles{0};
    std::atomic<long> blocks{0};
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        const int order[] = {1, 2, 1, 3};
        for (int c = 0; c < kCycles && !stop; ++c) {
            for (int type : order)
                rack.setSlotType(0, type);
            rack.setSlotActive(0, c % 2 == 0);
            cycles = c + 1;
            // Let the audio thread run between cycles (no timing is asserted).
            const long seen = blocks.load();
            while (blocks.load() < seen + 2 && !stop)
                std::this_thread::yield();
        }
    });

    AudioBlock block;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (cycles.load() < kCycles && std::chrono::steady_clock::now() < deadline) {
        block.init(2);
        block.frameCount = 128;
        rack.bufferedPath = (blocks.load() / 7) % 2 == 1;
        rack.process(block, 1);
        blocks.fetch_add(1);
    }
    stop = true;
    changer.join();
    EXPECT_EQ(cycles.load(), kCycles);
    EXPECT_EQ(rack.getType(0), 3);
    EXPECT_EQ(rack.getSpareType(0), 1);
    EXPECT_EQ(RackTestUnit::alive.load(), 3);
}
