// The store of rack slot work kept for the main thread: entries come back
// once each, a change already waiting rides on its entry, and the count that
// lets an empty drain return at once follows every add, refusal and drain.
#include "PendingSlotWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace {

EffectsRack* rack(int n) { return reinterpret_cast<EffectsRack*>(static_cast<std::uintptr_t>(0x1000 * (n + 1))); }

} // namespace

TEST(PendingSlotWork, EntriesComeBackOnceAndAWaitingChangeRidesOnItsEntry)
{
    PendingSlotWork work;
    EXPECT_TRUE(work.empty());
    int calls = 0;
    EXPECT_EQ(work.drain([&](const PendingSlotWork::Item&) { ++calls; }), 0);
    EXPECT_EQ(calls, 0);

    ASSERT_TRUE(work.add({rack(0), 1, 100, 0}));
    ASSERT_TRUE(work.add({rack(0), 1, 100, 0})); // the same parameter again: one entry
    ASSERT_TRUE(work.add({rack(1), 1, 100, 0})); // the same index of another rack: its own
    ASSERT_TRUE(work.add({rack(0), 2, 105, 3}));
    EXPECT_FALSE(work.empty());
    std::vector<PendingSlotWork::Item> seen;
    EXPECT_EQ(work.drain([&](const PendingSlotWork::Item& item) { seen.push_back(item); }), 3);
    ASSERT_EQ(seen.size(), 3u);
    std::set<std::pair<EffectsRack*, int>> keys;
    for (const auto& item : seen)
        keys.insert({item.rack, item.parameter});
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_TRUE(work.empty());
    EXPECT_EQ(work.drain([&](const PendingSlotWork::Item&) { ++calls; }), 0);
    EXPECT_EQ(calls, 0);
}

TEST(PendingSlotWork, AFullStoreRefusesAndEmptiesAgainAfterItsDrain)
{
    PendingSlotWork work;
    for (int i = 0; i < PendingSlotWork::kCapacity; ++i)
        ASSERT_TRUE(work.add({rack(0), i % 4, i, 2})) << i;
    // Refusals leave no count behind: after the drain the store is empty.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(work.add({rack(0), 0, 1000 + i, 2}));
    EXPECT_EQ(work.drain([](const PendingSlotWork::Item&) {}), PendingSlotWork::kCapacity);
    EXPECT_TRUE(work.empty());
    EXPECT_EQ(work.drain([](const PendingSlotWork::Item&) {}), 0);

    // A change made from inside the work is stored again and found by the next drain.
    ASSERT_TRUE(work.add({rack(2), 0, 7, 0}));
    int again = 0;
    EXPECT_EQ(work.drain([&](const PendingSlotWork::Item& item) {
        if (again++ == 0)
            EXPECT_TRUE(work.add(item));
    }),
              1);
    EXPECT_FALSE(work.empty());
    EXPECT_EQ(work.drain([](const PendingSlotWork::Item&) {}), 1);
    EXPECT_TRUE(work.empty());
}

TEST(PendingSlotWork, AddsFromAnotherThreadAreAllDrained)
{
    PendingSlotWork work;
    std::atomic<bool> done{false};
    std::set<int> drained;
    std::thread adder([&] {
        for (int i = 0; i < 2000; ++i)
            while (!work.add({rack(0), 0, i, 2}))
                std::this_thread::yield();
        done.store(true);
    });
    while (!done.load() || !work.empty())
        work.drain([&](const PendingSlotWork::Item& item) { drained.insert(item.parameter); });
    adder.join();
    work.drain([&](const PendingSlotWork::Item& item) { drained.insert(item.parameter); });
    EXPECT_EQ(drained.size(), 2000u);
    EXPECT_TRUE(work.empty());
}
