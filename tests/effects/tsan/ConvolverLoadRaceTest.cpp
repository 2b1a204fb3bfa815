// Impulses loaded on one thread while another convolves: the sets are handed
// over lock-free, so ThreadSanitizer must see no race, every output sample must
// come from one whole impulse, and the last load must be the one that plays.
#include "PartitionedConvolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

TEST(ConvolverLoadRace, LoadsWhileProcessing)
{
    PartitionedConvolver convolver;
    const int multipliers[] = {4, 4};
    ASSERT_TRUE(convolver.configure(32, 2, multipliers, 2048, 32));
    // Gains 1 and 0.5 at sample 0: the output is the constant input times one of them.
    std::vector<float> one(2048, 0.0f), half(2048, 0.0f);
    one[0] = 1.0f;
    half[0] = 0.5f;
    convolver.loadImpulse(one.data());

    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    bool whole = true;
    std::thread audio([&] {
        std::vector<float> block(32);
        while (!stop.load(std::memory_order_relaxed)) {
            for (float& v : block)
                v = 1.0f;
            convolver.process(block.data(), block.data());
            for (float v : block)
                whole = whole && (std::fabs(v - 1.0f) < 1e-5f || std::fabs(v - 0.5f) < 1e-5f);
            calls.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // The first impulse must be playing before the next one may replace it:
    // a load that withdraws it unplayed leaves the empty impulse sounding.
    while (calls.load(std::memory_order_relaxed) < 2)
        std::this_thread::yield();
    for (int load = 0; load < 100; ++load) {
        convolver.loadImpulse(load % 2 ? one.data() : half.data());
        const int until = calls.load() + 2;
        while (calls.load(std::memory_order_relaxed) < until)
            std::this_thread::yield();
    }
    convolver.loadImpulse(half.data());
    convolver.loadImpulse(one.data());  // replaces a set that may not have been swapped in yet
    const int until = calls.load() + 20;
    while (calls.load(std::memory_order_relaxed) < until)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_TRUE(whole);

    std::vector<float> block(32, 1.0f);
    convolver.process(block.data(), block.data());
    for (float v : block)
        EXPECT_NEAR(v, 1.0f, 1e-5f);
}
