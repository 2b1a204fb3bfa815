// An audio thread re-times sequences through the process-wide pool of spares
// while the main thread refills it; run under ThreadSanitizer (CTest label
// "tsan").
#include "SliceSequence.h"
#include "SliceSequencePool.h"
#include "TimeSignatureChoice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(SliceSequencePoolConcurrency, RetimingWhileThePoolIsFilled)
{
    std::vector<int> begins, ends, slices;
    for (int i = 0; i < 16; ++i) {
        begins.push_back(i * 480);
        ends.push_back(i * 480 + 400);
        slices.push_back(i % 4);
    }
    begins.push_back(16 * 480);
    const SliceSequence source(false, begins.data(), ends.data(), slices.data(), 16, 120.0f, 480, 4, 4, nullptr,
                               nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    std::atomic<int> unchanged{0};
    std::thread audio([&] {
        SliceSequence work(source);
        work.steps.reserve(256);
        TimeSignatureChoice choice(3, 0);
        while (!stop.load()) {
            work.assign(&source);
            int answer = work.retime(&choice);
            if (answer == 0) {
                EXPECT_EQ(work.lengthInTicks(), 4 * 1440);
                done.fetch_add(1);
            } else {
                // No spare at hand: the sequence stays as it was.
                EXPECT_EQ(answer, -3);
                EXPECT_EQ(work.lengthInTicks(), 16 * 480);
                unchanged.fetch_add(1);
            }
        }
    });
    for (int round = 0; round < 200; ++round)
        SliceSequencePool::instance().fill(4 + round % 8, 64);
    while (done.load() < 100)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_GE(done.load(), 100);
    EXPECT_GE(SliceSequencePool::instance().spareCount(), 4);
}
