// The headless stand-in for the operating system's application services.
#include "PlatformStandIn.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    // A null value means the variable is to be absent for the scope, which is different from
    // setting it to an empty string.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // getenv returns a pointer into the environment that a later setenv or unsetenv may
        // invalidate, so the old value is copied before anything changes. hadOld_ separates a
        // variable that was unset from one that was set but empty.
        const char* old = std::getenv(name);
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Scopes on the same variable nest: the later object is destroyed first and puts back what the
    // earlier one had set.
    ~ScopedEnv()
    {
        if (hadOld_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

} // namespace

TEST(PlatformStandIn, FoldersComeFromTheEnvironmentWithFallbacks)
{
    const std::string home = brastel::test::sandboxDir() + "/home";
    {
        // The trailing slash is dropped, so callers can append "/name" to the answer.
        ScopedEnv tmp("TMPDIR", "/some/tmp/");
        EXPECT_EQ(platformTemporaryFolder(), "/some/tmp");
    }
    {
        ScopedEnv tmp("TMPDIR", nullptr);
        EXPECT_EQ(platformTemporaryFolder(), "/tmp");
        // This object saves the unset state left by tmp. At the end of the block it unsets TMPDIR
        // again, then tmp restores the value from before the test.
        ScopedEnv empty("TMPDIR", "");
        EXPECT_EQ(platformTemporaryFolder(), "/tmp");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(platformApplicationSupportFolder(), home + "/.local/share");
        ScopedEnv cache("XDG_CACHE_HOME", nullptr);
        EXPECT_EQ(platformCachesFolder(), home + "/.cache");
    }
    // Both guards are gone here, so the sandbox's own XDG values count again. This holds only if
    // the folders are looked up on each call and not remembered.
    EXPECT_EQ(platformApplicationSupportFolder(), brastel::test::sandboxDir() + "/data");
    EXPECT_EQ(platformCachesFolder(), brastel::test::sandboxDir() + "/cache");
}

TEST(PlatformStandIn, ProcessNameCanBeOverriddenForTests)
{
    std::string real = platformProcessName();
    EXPECT_FALSE(real.empty());
    // rfind with position 0 can match only at the start, making this a prefix test. The prefix has
    // 13 characters, so it survives the cut.
    EXPECT_EQ(real.rfind("test_platform", 0), 0u) << real;  // /proc/self/comm cuts at 15 bytes
    platformSetProcessNameOverride("Host Tools");
    EXPECT_EQ(platformProcessName(), "Host Tools");
    // An empty override removes the override; it does not make the name empty.
    platformSetProcessNameOverride("");
    EXPECT_EQ(platformProcessName(), real);
}

TEST(PlatformStandIn, MachineFacts)
{
    EXPECT_GT(platformPhysicalMemory(), 64ull * 1024 * 1024);
    EXPECT_EQ(platformPageSize(), static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
    // Starting at -1 makes the range checks below fail if the call reports success without filling
    // a value in.
    int major = -1, minor = -1, patch = -1;
    ASSERT_TRUE(platformSystemVersion(&major, &minor, &patch));
    EXPECT_GE(major, 2);
    EXPECT_GE(minor, 0);
    EXPECT_GE(patch, 0);
    double wired = -1;
    ASSERT_TRUE(platformWiredMemoryBytes(&wired));
    EXPECT_GE(wired, 0.0);
}

TEST(PlatformStandIn, MainThreadIsTheInitialThreadUntilMarked)
{
    EXPECT_TRUE(platformIsMainThread());
    // On Linux the initial thread's id equals the process id, so this test has to run on the
    // thread that entered main.
    EXPECT_EQ(platformCurrentThreadId(), static_cast<std::int64_t>(getpid()));
    bool workerIsMain = true;
    std::int64_t workerId = 0;
    // Joining at once ensures both captured variables are written before they are read.
    // workerIsMain starts as true, so a false can only come from the worker.
    std::thread([&] {
        workerIsMain = platformIsMainThread();
        workerId = platformCurrentThreadId();
    }).join();
    EXPECT_FALSE(workerIsMain);
    EXPECT_NE(workerId, platformCurrentThreadId());

    std::thread([] { platformMarkMainThread(); }).join();
    EXPECT_FALSE(platformIsMainThread());
    // Marking this thread again also leaves the process as later tests expect it.
    platformMarkMainThread();
    EXPECT_TRUE(platformIsMainThread());
}

TEST(PlatformStandIn, AlertsGoToTheHandlerOrTheHeadlessDefault)
{
    const char* buttons[] = {"Yes", "No"};
    // Headless default: the configured answer, out-of-range answers dismiss.
    platformSetAlertHandler(nullptr);
    // The answer is a button index: with two buttons 0 and 1 are valid, while 5 gives -1.
    platformSetDefaultAlertAnswer(1);
    EXPECT_EQ(platformRunAlert("T", "text", buttons, 2), 1);
    platformSetDefaultAlertAnswer(5);
    EXPECT_EQ(platformRunAlert("T", "text", buttons, 2), -1);
    platformSetDefaultAlertAnswer(0);
    EXPECT_EQ(platformRunAlert("T", "text", buttons, 2), 0);

    std::vector<std::string> seen;
    // The default answer is 0 by now, so the 1 expected below can only come from this handler. It
    // captures a local by reference and must be removed before the test ends.
    platformSetAlertHandler([&](const char* title, const char* text, const char* const* b, int n) {
        seen.push_back(std::string(title) + "|" + text);
        for (int i = 0; i < n; ++i)
            seen.push_back(b[i]);
        return 1;
    });
    EXPECT_EQ(platformRunAlert("Title", "Body", buttons, 2), 1);
    platformSetAlertHandler(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"Title|Body", "Yes", "No"}));
}

TEST(PlatformStandIn, CursorDragUrlAndReachabilityHooks)
{
    // Defaults: nothing happens, drags and the probe answer false.
    platformSetCursor(PlatformCursor::Crosshair);
    EXPECT_FALSE(platformStartFileDrag("/x", nullptr, nullptr));
    EXPECT_FALSE(platformIsInternetReachable());

    std::vector<PlatformCursor> cursors;
    platformSetCursorHook([&](PlatformCursor c) { cursors.push_back(c); });
    platformSetCursor(PlatformCursor::Crosshair);
    platformSetCursor(PlatformCursor::Arrow);
    platformSetCursorHook(nullptr);
    // The Crosshair set before the hook was installed is not in the list.
    EXPECT_EQ(cursors, (std::vector<PlatformCursor>{PlatformCursor::Crosshair, PlatformCursor::Arrow}));

    // Only the addresses of these two matter: the hook answers true only if both pointers arrive
    // unchanged and in order.
    int view = 0, event = 0;
    std::string dragged;
    platformSetFileDragHook([&](const char* path, void* v, void* e) {
        dragged = path;
        return v == &view && e == &event;
    });
    EXPECT_TRUE(platformStartFileDrag("/a b.wav", &view, &event));
    EXPECT_EQ(dragged, "/a b.wav");
    platformSetFileDragHook(nullptr);

    std::vector<std::string> opened;
    platformSetUrlOpener([&](const char* url) { opened.push_back(url); return true; });
    EXPECT_TRUE(platformOpenUrl("http://example.invalid/"));
    // The opener would answer true, so the false, together with the single entry in opened, shows
    // that an empty URL is refused before the opener is called.
    EXPECT_FALSE(platformOpenUrl(""));
    platformSetUrlOpener(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.invalid/"}));

    platformSetReachabilityProbe([] { return true; });
    EXPECT_TRUE(platformIsInternetReachable());
    platformSetReachabilityProbe(nullptr);
    EXPECT_FALSE(platformIsInternetReachable());
}

TEST(PlatformStandIn, DefaultUrlOpenerRunsXdgOpenFromPathWithoutAShell)
{
    // A fake xdg-open on PATH records its arguments; the real one is never reached.
    std::string bin = brastel::test::makeTempDir("bin");
    std::string record = bin + "/args.txt";
    {
        // The inner block closes the script before it is run: its text is flushed, and Linux
        // refuses to execute a file still open for writing.
        std::ofstream script(bin + "/xdg-open");
        // printf repeats its format for each argument, so the record has one line per argument and
        // would reveal a URL that had been split.
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << "'\n";
    }
    ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
    ScopedEnv path("PATH", bin.c_str());
    platformSetUrlOpener(nullptr);
    // A shell would end the command at the semicolon and substitute $(x). Reading the record
    // straight afterwards also requires the call to wait for the script to finish.
    EXPECT_TRUE(platformOpenUrl("http://example.invalid/a;b$(x)"));
    EXPECT_EQ(brastel::test::readFileBytes(record), "http://example.invalid/a;b$(x)\n");

    // With no xdg-open to be found in this folder, the call has to report failure.
    ScopedEnv nothing("PATH", (bin + "/none").c_str());
    EXPECT_FALSE(platformOpenUrl("http://example.invalid/"));
}

namespace {
std::string screenDragged;
bool recordScreenDrag(const char* path, void*, void*)
{
    screenDragged = path;
    return true;
}
} // namespace

TEST(PlatformStandIn, TheScreensFileDragServesWhenNoHookIsSet)
{
    // The string outlives a single run of the test, so a repeated run must not see the previous
    // path.
    screenDragged.clear();
    platformSetScreenFileDrag(recordScreenDrag);
    EXPECT_TRUE(platformStartFileDrag("/on/screen.mid", nullptr, nullptr));
    EXPECT_EQ(screenDragged, "/on/screen.mid");
    // A hook set (a test's recorder) wins over the screen.
    std::string hooked;
    platformSetFileDragHook([&](const char* path, void*, void*) {
        hooked = path;
        // The hook refuses where the screen's function would accept, so the false below shows that
        // its answer is final and the screen is not tried afterwards.
        return false;
    });
    EXPECT_FALSE(platformStartFileDrag("/hooked.mid", nullptr, nullptr));
    EXPECT_EQ(hooked, "/hooked.mid");
    EXPECT_EQ(screenDragged, "/on/screen.mid");
    platformSetFileDragHook(nullptr);
    platformSetScreenFileDrag(nullptr);
    EXPECT_FALSE(platformStartFileDrag("/none.mid", nullptr, nullptr));
    EXPECT_EQ(screenDragged, "/on/screen.mid");
}
