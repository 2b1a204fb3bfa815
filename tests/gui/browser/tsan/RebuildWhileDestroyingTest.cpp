// Destruction while an index rebuild is queued or running: a queued rebuild finds the
// pane gone, and the destructor waits for a running one, on the pool's own worker.
#include "BrowserTestSupport.h"
#include "KitTestSupport.h"
#include "BitmapButtons.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace browserrebuildtest {

using browsertest::FixtureLibraries;
using browsertest::TestBrowser;

// A browser whose index rebuild waits until the test lets it go on.
class SlowRebuildBrowser : public TestBrowser {
public:
    using TestBrowser::TestBrowser;
    // Stands in for the real rebuild and does no index work. The pool's worker stays in here until
    // release is set, which lets a test decide what happens to the pane meanwhile.
    void rebuildIndex(bool, bool) override
    {
        // Set before the wait, so a test that sees it knows the worker is inside the call. The
        // flag finished is set after the wait, so it tells that the call got through to its end.
        started.store(true);
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished.store(true);
    }
    // The flags are static because the tests read them after forget(), when the browser that ran
    // the job may no longer exist. They are atomic because the worker and the main thread share
    // them.
    static std::atomic<bool> started;
    static std::atomic<bool> release;
    static std::atomic<bool> finished;
};
std::atomic<bool> SlowRebuildBrowser::started{false};
std::atomic<bool> SlowRebuildBrowser::release{false};
std::atomic<bool> SlowRebuildBrowser::finished{false};

std::atomic<bool> blockerRelease{false};
// Holds a worker until blockerRelease is set. A test that adds this job must set the flag before
// it waits for the pool, or the wait has no end.
void blockingJob(void*)
{
    while (!blockerRelease.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// All tests share one pool with a single worker, so one blocking job is enough to keep every later
// job in the queue.
class RebuildWhileDestroying : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ThreadPool::configureSubPool(0, 1, "General Purpose", 1);
    }
    static void TearDownTestSuite() { ThreadPool::shutdown(); }
    // The flags outlive each test. A release left true by the test before would let the next
    // rebuild run straight through, and a started left true would end the wait for it too early.
    void SetUp() override
    {
        SlowRebuildBrowser::started.store(false);
        SlowRebuildBrowser::release.store(false);
        SlowRebuildBrowser::finished.store(false);
        blockerRelease.store(false);
    }
    // Returns a built browser that the caller must give up with forget(). The settings carry a
    // plain pointer to the fixture's index, so the browser has to go before the fixture does.
    SlowRebuildBrowser* make()
    {
        BrowserSettings settings;
        settings.index = libraries.index.get();
        settings.libraryTitle = "Fixture Library";
        auto* b = new SlowRebuildBrowser(nullptr, settings);
        b->build();
        return b;
    }
    kittest::KitScope scope;
    FixtureLibraries libraries;
};

TEST_F(RebuildWhileDestroying, AQueuedRebuildFindsThePaneGone)
{
    // The only worker is busy, so the rebuild waits in the queue.
    ASSERT_TRUE(ThreadPool::addJob(nullptr, &blockingJob, 5, 0, false, true));
    SlowRebuildBrowser* b = make();
    b->queueIndexRebuild(false);
    // The pane is given up while its job still waits behind the blocking one; the worker is freed
    // only afterwards.
    static_cast<GOPane*>(b)->forget();
    // Opened before the worker is freed: should the rebuild run after all, it ends and the test
    // fails on started instead of hanging.
    SlowRebuildBrowser::release.store(true);
    blockerRelease.store(true);
    ThreadPool::waitUntilAllThreadsIdle();
    int pending = 0;
    // Waits until no job runs and none is pending. Without this the check below could pass simply
    // because the queued job had not had its turn yet.
    brastel::test::eventually([&] { return ThreadPool::getSubPoolStatus(0, &pending, nullptr) <= 0 && pending <= 0; },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    EXPECT_FALSE(SlowRebuildBrowser::started.load()) << "the rebuild ran on a destroyed pane";
}

TEST_F(RebuildWhileDestroying, ARunningRebuildEndsBeforeThePaneGoes)
{
    SlowRebuildBrowser* b = make();
    b->queueIndexRebuild(false);
    // The rebuild must be running before the pane is given up; otherwise this would repeat the
    // queued case above.
    brastel::test::eventually([] { return SlowRebuildBrowser::started.load(); },
                              [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    ASSERT_TRUE(SlowRebuildBrowser::started.load());
    // forget() blocks the main thread until the rebuild ends, so another thread has to release it.
    // The 50 milliseconds give the main thread time to get into that wait first.
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SlowRebuildBrowser::release.store(true);
    });
    static_cast<GOPane*>(b)->forget();
    // The destructor waited for the rebuild.
    EXPECT_TRUE(SlowRebuildBrowser::finished.load());
    // A std::thread that is still joinable when destroyed ends the program, so it is joined before
    // the scope closes.
    releaser.join();
}

// The browser's parent: counts the busy signals of the rebuild (tag -15), main thread.
class BusyRecorder : public GOControlListener {
public:
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        if (control && control->getTag() == BrowserPane::kRebuildBusyTag)
            values.push_back(control->getValue());
    }
    std::vector<float> values;
};

TEST_F(RebuildWhileDestroying, ASecondClickWhileTheJobRunsIsIgnoredAndItsEndComesToTheMainThread)
{
    // Declared before the browser and alive until after forget(), as the browser reports to it by
    // plain pointer.
    BusyRecorder parent;
    BrowserSettings settings;
    settings.index = libraries.index.get();
    settings.libraryTitle = "Fixture Library";
    auto* b = new SlowRebuildBrowser(&parent, settings);
    b->build();
    ASSERT_TRUE(b->clickRebuildSwitch(false));
    brastel::test::eventually([] { return SlowRebuildBrowser::started.load(); },
                              [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    ASSERT_TRUE(SlowRebuildBrowser::started.load());
    // While the pool thread rebuilds, a click changes nothing and no view work is left.
    EXPECT_FALSE(b->clickRebuildSwitch(false));
    // Running the queued view work here shows that neither the job nor the refused click has
    // queued a signal: the parent still has just the 1 from the first click.
    BrowserPane::runQueuedViewWork();
    EXPECT_EQ(parent.values, std::vector<float>{1.0f});
    SlowRebuildBrowser::release.store(true);
    // The end of the job reaches the parent through the queued view work, which this thread has to
    // run. A loop that merely slept would not see the second value arrive.
    brastel::test::eventually([&] { return parent.values.size() >= 2; },
                              [&] {
                                  BrowserPane::runQueuedViewWork();
                                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                              });
    EXPECT_EQ(parent.values, (std::vector<float>{1.0f, 0.0f}));
    // Both marks of a running job are back at zero, the count shared by the browsers and the
    // switch itself.
    EXPECT_EQ(BrowserPane::rebuildRunning.load(), 0);
    EXPECT_EQ(b->rebuildSwitch()->getValue(), 0.0f);
    static_cast<GOPane*>(b)->forget();
}

} // namespace browserrebuildtest
