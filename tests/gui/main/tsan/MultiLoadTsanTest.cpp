// The multi browser's load job against choices made on the main thread while loads
// run and end: the coalescing flags, the choice hand-over and the window work the job
// posts, then the browser destroyed while a load runs.
#include "MainWindowTestSupport.h"
#include "MultiBrowserPane.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace multiloadtsan {

class SlowMaster : public mwtest::EightPartMaster {
public:
    int openMulti(const char* path, const char*, int) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        std::lock_guard<std::mutex> lock(mutex);
        last = path ? path : "";
        ++opens;
        return 1;
    }
    std::string lastPath()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return last;
    }
    std::mutex mutex;
    std::string last;
    std::atomic<int> opens{0};
};

class ChosenBrowser : public MultiBrowserPane {
public:
    ChosenBrowser(DadudOzuduv* master, const BrowserSettings& settings) : MultiBrowserPane(nullptr, master, settings) {}
    bool getSelectedItem(LibraryItemRef& ref, SimpleString* extension) override
    {
        ref.setName(chosen.c_str());
        ref.path.assign("/m");
        if (extension)
            extension->assign("mlt_brs");
        return true;
    }
    std::string chosen;
};

TEST(MultiLoadTsan, ChoicesRacingRunningLoadsEndWithTheNewestAndTheBrowserGoesSafely)
{
    SlowMaster master;
    master.constructPartEngines(nullptr);
    BrowserSettings settings;
    settings.engine = master.part(0);
    auto* browser = new ChosenBrowser(&master, settings);
    for (int i = 0; i < 300; ++i) {
        browser->chosen = "Multi " + std::to_string(i);
        browser->loadItem(0, false);
        if (i % 7 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    brastel::test::eventually([&] { return !browser->loadQueued(); },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    ASSERT_FALSE(browser->loadQueued());
    EXPECT_EQ(master.lastPath(), "/m/Multi 299.mlt_brs");

    // Gone while a load runs: the load ends first.
    browser->chosen = "Last";
    browser->loadItem(0, false);
    static_cast<GOPane*>(browser)->forget();
    EXPECT_GE(master.opens.load(), 2);
}

} // namespace multiloadtsan
