// The result of the last parameter set, written by parameter sets on several
// threads (the host's automation, the editor) and read on another.
#include "../MultiMasterFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(LastSetResultThreads, SetsOnTwoThreadsAndAReaderSeeOnlyWrittenResults)
{
    ScopedStore store;
    Multi multi;
    multi.constructPartEngines(nullptr);
    const int partZero = multi.partParameterBase(0) + 10;
    const int partOne = multi.partParameterBase(1) + 10;
    std::atomic<bool> stop{false};
    auto setter = [&](int index) {
        for (int k = 0; k < 600; ++k)
            multi.setParameter(index, 0, 0, (k % 100) / 100.0f);
    };
    // The reader runs before the sets start and reads at least once more
    // after they end, however the threads are scheduled.
    std::atomic<int> reads{0};
    std::thread reader([&] {
        do {
            const float r = multi.lastSetResult();
            // The stand-in parts answer 0.25 to every layer set; nothing else was written.
            EXPECT_TRUE(r == 0.0f || r == 0.25f) << r;
            reads.fetch_add(1);
        } while (!stop.load());
    });
    while (reads.load() == 0)
        std::this_thread::yield();
    std::thread host(setter, partZero);
    std::thread editor(setter, partOne);
    host.join();
    editor.join();
    stop.store(true);
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(multi.lastSetResult(), 0.25f);
}

} // namespace
