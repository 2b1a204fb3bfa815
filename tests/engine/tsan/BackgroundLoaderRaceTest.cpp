// The background loader on a 12-thread pool: jobs queued from several threads
// at once (with and without the progressive flag), targets cancelling their
// jobs while others load, and the loader destroyed with jobs still queued.
// Every job must come back exactly once or be freed unloaded, and
// ThreadSanitizer must see no race.
#include "LibraryItemRef.h"
#include "SingleDataBackgroundLoadManager.h"
#include "SoundSourceLoadTarget.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <memory>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPoolThreads = 12;

class TwelveThreadPool : public testing::Environment {
public:
    void SetUp() override { ThreadPool::configureSubPool(0, kPoolThreads, "General Purpose", 2); }
};
testing::Environment* const twelveThreadPool = testing::AddGlobalTestEnvironment(new TwelveThreadPool);

template <typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::milliseconds(30000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts the jobs handed back; each name must come once, from this target's
// own producer, with the fields it was queued with.
class CountingTarget : public SoundSourceLoadTarget {
public:
    explicit CountingTarget(int part, int spinMicroseconds = 0) : part_(part), spin_(spinMicroseconds) {}
    int loadQueuedJob(SoundSourceLoadJob* job, int) override
    {
        if (spin_)
            std::this_thread::sleep_for(std::chrono::microseconds(spin_));
        std::lock_guard<std::mutex> guard(mutex_);
        if (job->partIndex != part_ || job->layer != part_ % 2 || job->sourceSlot != part_ % 3)
            wrongFields_++;
        if (!names_.insert(job->soundSource.name.text()).second)
            duplicates_++;
        return 1;
    }
    int loaded()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return int(names_.size());
    }
    int duplicates()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return duplicates_;
    }
    int wrongFields()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return wrongFields_;
    }
    int part() const { return part_; }

private:
    const int part_;
    const int spin_;
    std::mutex mutex_;
    std::set<std::string> names_;
    int duplicates_ = 0;
    int wrongFields_ = 0;
};

void produce(SingleDataBackgroundLoadManager& loader, CountingTarget& target, int count, int progressive)
{
    LibraryItemRef ref;
    char name[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "part%d-%d", target.part(), i);
        ref.name.assign(name);
        ref.library.assign("Lib");
        loader.setProgressive(progressive);
        loader.addLoadJob(&target, target.part(), target.part() % 2, &ref, target.part() % 3, nullptr);
    }
}

TEST(BackgroundLoaderRace, JobsFromSeveralThreadsAllComeBackOnce)
{
    constexpr int kProducers = 6;
    constexpr int kJobs = 150;
    SingleDataBackgroundLoadManager loader;
    std::vector<std::unique_ptr<CountingTarget>> targets;
    for (int p = 0; p < kProducers; ++p)
        targets.push_back(std::make_unique<CountingTarget>(p, p % 2 ? 20 : 0));
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] { produce(loader, *targets[p], kJobs, p % 3 == 0); });
    for (auto& t : producers)
        t.join();
    for (auto& t : targets) {
        ASSERT_TRUE(waitFor([&] { return t->loaded() == kJobs; })) << t->part() << ": " << t->loaded();
        EXPECT_EQ(t->duplicates(), 0);
        EXPECT_EQ(t->wrongFields(), 0);
    }
    ASSERT_TRUE(waitFor([&] { return loader.isWorkerRunning() == 0; }));
    EXPECT_EQ(loader.queuedJobCount(), 0);
}

TEST(BackgroundLoaderRace, TargetsCancelWhileOthersLoad)
{
    constexpr int kJobs = 200;
    SingleDataBackgroundLoadManager loader;
    CountingTarget kept(1, 10);
    std::vector<std::unique_ptr<CountingTarget>> leaving;
    for (int p = 2; p < 6; ++p)
        leaving.push_back(std::make_unique<CountingTarget>(p, 10));
    std::vector<std::thread> threads;
    threads.emplace_back([&] { produce(loader, kept, kJobs, 1); });
    for (auto& t : leaving)
        threads.emplace_back([&loader, target = t.get()] {
            produce(loader, *target, kJobs, 1);
            // An engine about to go: nothing of it loads after this returns.
            loader.cancelJobs(target);
            const int after = target->loaded();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(target->loaded(), after);
        });
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(waitFor([&] { return kept.loaded() == kJobs; }));
    EXPECT_EQ(kept.duplicates(), 0);
    for (auto& t : leaving) {
        EXPECT_LE(t->loaded(), kJobs);
        EXPECT_EQ(t->duplicates(), 0);
    }
}

TEST(BackgroundLoaderRace, DestroyedWithJobsStillQueued)
{
    constexpr int kJobs = 400;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<CountingTarget>> targets;
        // Loads of 10 ms: one worker would need 16 s for the queue, sixteen times
        // the destructor's second, which a busy machine may stretch but not so far.
        for (int p = 0; p < 4; ++p)
            targets.push_back(std::make_unique<CountingTarget>(p, 10000));
        {
            SingleDataBackgroundLoadManager loader;
            std::vector<std::thread> producers;
            for (int p = 0; p < 4; ++p)
                producers.emplace_back([&, p] { produce(loader, *targets[p], kJobs, round == 1); });
            for (auto& t : producers)
                t.join();
            // The queue holds far more than a second of loads: the destructor
            // gives up on it, lets the workers finish their loads and frees the rest.
        }
        int total = 0;
        for (auto& t : targets)
            total += t->loaded();
        if (round != 1) {  // one worker loads far fewer than all in the bounded wait
            EXPECT_LT(total, 4 * kJobs);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        int later = 0;
        for (auto& t : targets) {
            later += t->loaded();
            EXPECT_EQ(t->duplicates(), 0);
        }
        EXPECT_EQ(later, total) << "a load after the loader was gone";
    }
}

} // namespace
