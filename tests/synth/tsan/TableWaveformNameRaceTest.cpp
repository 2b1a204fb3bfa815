// Name queries (which never wait) against a loader renaming the bundle: a
// query either gives up or reads a whole name, never a half-written one.
#include "SimpleString.h"
#include "TableWaveform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

TEST(TableWaveformNameRace, QueriesReadWholeNamesOrGiveUp) {
    TableWaveform bundle;
    bundle.setName("First Bundle Name");
    const std::string names[2] = {"First Bundle Name", "Second, longer bundle name"};
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; !done.load(); ++i)
            bundle.setName(names[i % 2].c_str());
    });
    int copies = 0, loadedReads = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    SimpleString out;
    while (copies < 2000 && std::chrono::steady_clock::now() < deadline) {
        loadedReads += bundle.isLoaded();
        if (!bundle.copyName(out))
            continue;
        ++copies;
        const std::string got = out.text();
        ASSERT_TRUE(got == names[0] || got == names[1]) << got;
    }
    done = true;
    loader.join();
    EXPECT_EQ(copies, 2000);
    EXPECT_GT(loadedReads, 0);
}
