// Touch reports written by several threads at once (the audio thread and any other
// that sets parameters) while the main thread takes them and publishes a new set of
// offered parameters: every report comes out whole and once, none is lost while the
// ring has room.
#include "CustomTouchRelay.h"
#include "IntArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <utility>
#include <vector>

TEST(CustomTouchRelayRace, ReportsFromSeveralThreadsArriveWholeAndOnce)
{
    CustomTouchRelay relay;
    constexpr int kWriters = 3;
    constexpr int kEach = 2000;
    std::atomic<int> ready{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            ready.fetch_add(1);
            while (ready.load() < kWriters) {
            }
            for (int k = 0; k < kEach; ++k) {
                relay.acceptTouch(k % 64, 0.0f);
                relay.touchAssigned(w * kEach + k, w, 0.0f);
                // A writer waits for room now and then, as the ring is small.
                while (relay.pending() >= CustomTouchRelay::kRingSize - kWriters)
                    std::this_thread::yield();
            }
        });
    std::set<std::pair<int, int>> seen;
    int rounds = 0;
    IntArray offered;
    while (int(seen.size()) + relay.dropped() < kWriters * kEach) {
        int parameter = 0, control = 0;
        if (relay.take(parameter, control)) {
            EXPECT_EQ(parameter / kEach, control);
            EXPECT_TRUE(seen.emplace(parameter, control).second) << parameter;
        } else {
            std::this_thread::yield();
        }
        if (++rounds % 500 == 0) {
            offered.add(rounds % 4096);
            relay.offerParameters(offered);
        }
    }
    for (std::thread& t : writers)
        t.join();
    EXPECT_EQ(relay.dropped(), 0);
    EXPECT_EQ(int(seen.size()), kWriters * kEach);
    EXPECT_EQ(relay.pending(), 0);
}
