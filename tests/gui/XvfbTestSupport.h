#pragma once
// On-screen tests: a test runs itself again under xvfb-run, makes a top-level window the
// way a host makes one, and pumps the kit's X11 host until something happened.
#include "TestSupport.h"
#include "X11Host.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, ...) would break its templates.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace xvfbtest {

// True when this process is the run under xvfb-run.
inline bool underXvfb()
{
    return std::getenv("BRASTEL_UNDER_XVFB") != nullptr;
}

// Runs the current test again under xvfb-run with a screen of that size
// ("widthxheightxdepth") and expects it to pass; skipped without xvfb. Its panels are
// answered as in a process without a window (BRASTEL_PANELS_ON_STDERR) unless the test
// takes that away to answer them on screen itself.
inline void rerunUnderXvfb(const char* screen = "1280x1024x24")
{
    if (!brastel::test::haveTool("xvfb-run") || !brastel::test::haveTool("Xvfb"))
        GTEST_SKIP() << "xvfb is not installed";
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    std::string out;
    // Tests run side by side: each looks for a free display from a number of its own.
    const std::string first = std::to_string(100 + getpid() % 5000);
    const int rc = brastel::test::runCommand("BRASTEL_UNDER_XVFB=1 BRASTEL_PANELS_ON_STDERR=1 xvfb-run -a -n " + first + " -s '-screen 0 " +
                                                 screen + "' '" + brastel::test::ownExecutable() +
                                                 "' --gtest_filter=" + filter + " 2>&1",
                                             &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// Pumps the host until the condition holds or `rounds` x 10 ms pass.
template <typename Condition>
bool pumpUntil(kit::X11Host& host, Condition done, int rounds = 300)
{
    for (int i = 0; i < rounds; ++i) {
        host.idle();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The window a host hands to the editor: a mapped top-level window of its own connection.
struct HostWindow {
    HostWindow(unsigned width, unsigned height)
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                     WhitePixel(display, screen), WhitePixel(display, screen));
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~HostWindow()
    {
        if (!display)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    Display* display = nullptr;
    Window window = 0;
};

} // namespace xvfbtest
