// Destruction of a patch browser while its load job waits in the pool or runs there:
// a queued load finds the pane gone and loads nothing; the destructor waits for a
// running load, which then ends without touching the pane, and the part loses its
// navigator only after it.
#include "BrowserTestSupport.h"
#include "GatedPart.h"
#include "KitTestSupport.h"
#include "PatchBrowserPane.h"
#include "StringList.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace patchloaddestroytest {

using browsertest::FixtureLibraries;
using browsertest::GatedPart;

std::atomic<bool> workerRelease{false};
void occupyWorker(void*)
{
    while (!workerRelease.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class PatchLoadWhileDestroying : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ThreadPool::configureSubPool(0, 1, "General Purpose", 1); }
    static void TearDownTestSuite() { ThreadPool::shutdown(); }
    void SetUp() override
    {
        workerRelease.store(false);
        part.setPartNumber(1);
    }
    PatchBrowserPane* make()
    {
        BrowserSettings settings;
        settings.index = libraries.index.get();
        settings.engine = &part;
        settings.libraryTitle = "Fixture Library";
        auto* browser = new PatchBrowserPane(nullptr, settings, nullptr);
        browser->build();
        return browser;
    }
    // The names the part lists through its program navigator (none without one).
    int programNames()
    {
        StringList names;
        part.listProgramNames(names, 2);
        return names.count();
    }
    void waitForThePool()
    {
        ThreadPool::waitUntilAllThreadsIdle();
        int pending = 0;
        brastel::test::eventually([&] { return ThreadPool::getSubPoolStatus(0, &pending, nullptr) <= 0 && pending <= 0; },
                                  [&] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    }

    kittest::KitScope scope;
    FixtureLibraries libraries;
    GatedPart part;
};

TEST_F(PatchLoadWhileDestroying, AQueuedLoadFindsThePaneGone)
{
    ASSERT_TRUE(ThreadPool::addJob(nullptr, &occupyWorker, 5, 0, false, true));
    PatchBrowserPane* browser = make();
    browser->selectRow(0);
    EXPECT_TRUE(browser->loadBusy());
    static_cast<GOPane*>(browser)->forget();
    EXPECT_EQ(programNames(), 0) << "the part still steps the browser";
    part.gated.store(false);
    workerRelease.store(true);
    waitForThePool();
    EXPECT_TRUE(part.loadedPaths().empty()) << "a load ran for a destroyed pane";
}

TEST_F(PatchLoadWhileDestroying, TheDestructorWaitsForARunningLoad)
{
    PatchBrowserPane* browser = make();
    EXPECT_GT(programNames(), 0);
    browser->selectRow(0);
    ASSERT_TRUE(part.waitForLoads(1));
    // A second choice while it runs: the reload finds the pane going and stops.
    browser->selectRow(1);
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        part.openGate();
        part.openGate();
    });
    static_cast<GOPane*>(browser)->forget();
    releaser.join();
    EXPECT_EQ(programNames(), 0);
    waitForThePool();
    EXPECT_GE(part.loadedPaths().size(), 1u);
    EXPECT_LE(part.loadedPaths().size(), 2u);
}

} // namespace patchloaddestroytest
