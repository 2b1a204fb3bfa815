// The text the part editors share, asked for by several threads at once: one writes it,
// the others wait and copy it, and nothing races (the ThreadSanitizer build watches).
#include "WrittenOnceText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(WrittenOnceTextTsan, ThreadsAskingAtOnceWriteTheTextOnceAndAllCopyIt)
{
    WrittenOnceText shared;
    std::atomic<int> writers{0};
    std::atomic<bool> go{false};
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            while (!go.load())
                std::this_thread::yield();
            got[size_t(k)] = shared.obtain([&](std::string& text) {
                ++writers;
                text = "<dummy >written by " + std::to_string(k) + "</dummy>";
            });
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(writers.load(), 1);
    EXPECT_EQ(shared.writes(), 1);
    for (const std::string& text : got)
        EXPECT_EQ(text, got[0]);
    EXPECT_EQ(shared.text(), got[0]);
    EXPECT_EQ(got[0].rfind("<dummy >written by ", 0), 0u);
}
