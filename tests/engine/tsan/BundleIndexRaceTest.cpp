// The process-wide index of waveform bundles, asked for the first time by
// two engines on four threads at once: it is built once, and every
// thread finds every bundle.
#include "../PlainPartEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

TEST(BundleIndexRace, FirstLookupsFromSeveralThreads)
{
    constexpr int kThreads = 4;
    std::vector<std::unique_ptr<PlainPartEngine>> engines;
    for (int i = 0; i < 2; ++i)
        engines.push_back(std::make_unique<PlainPartEngine>());
    SimpleString folder;
    // The bundle folders have to exist before the first lookup: an index that is built once would
    // not pick up folders made after it.
    engines[0]->getBundleArchiveFolder(folder);
    const std::string bundles = folder.text();
    const std::vector<std::string> names = {"Alpha", "Beta", "Gamma", "Delta"};
    for (const std::string& name : names)
        ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + bundles + "/Set/" + name + "'"), 0);

    std::atomic<int> found{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own result string, while threads 0 and 2 share the first engine
            // and threads 1 and 3 the second, so lookups meet both within one engine and across
            // two.
            SimpleString path;
            for (int round = 0; round < 50; ++round)
                for (const std::string& name : names) {
                    // A miss is only skipped here. It shows up below as a shortfall from 4 threads
                    // x 50 rounds x 4 names = 800 finds.
                    if (!engines[t % 2]->findBundlePath(name.c_str(), path))
                        continue;
                    found.fetch_add(1);
                    if (std::string(path.text()) != bundles + "/Set/" + name)
                        wrong.fetch_add(1);
                }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(found.load(), kThreads * 50 * int(names.size()));
    EXPECT_EQ(wrong.load(), 0);
}
