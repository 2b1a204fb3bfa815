// The system's platform services over the headless stand-in.
#include "PlatformServices.h"
#include "PlatformStandIn.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using brastel::test::sandboxDir;

namespace {

std::string takeText(char* text)
{
    std::string s = text ? text : "<none>";
    std::free(text);
    return s;
}

// Holds copies of the texts, so the tests do not depend on how long the handler's pointers stay
// valid.
struct CapturedAlert {
    std::string title, text;
    std::vector<std::string> buttons;
};

} // namespace

TEST(PlatformServices, FoldersAreHandedOutAsTextsTheCallerFrees)
{
    char* out = nullptr;
    EXPECT_TRUE(temporaryFolder(&out));
    // takeText has freed the text by the time out is used for the next folder.
    EXPECT_EQ(takeText(out), sandboxDir() + "/tmp");
    EXPECT_TRUE(cachesFolder(&out));
    EXPECT_EQ(takeText(out), sandboxDir() + "/cache");
    EXPECT_TRUE(applicationSupportFolder(&out));
    EXPECT_EQ(takeText(out), sandboxDir() + "/data");
    EXPECT_FALSE(applicationSupportFolder(nullptr));
}

TEST(PlatformServices, ProcessAndSystemFacts)
{
    char name[64] = "untouched";
    // Three bytes cannot hold the name, so the call fails and leaves the buffer untouched instead
    // of cutting the name.
    EXPECT_FALSE(copyProcessName(name, 3));
    EXPECT_STREQ(name, "untouched");
    EXPECT_TRUE(copyProcessName(name, sizeof name));
    // A prefix test: the program may have a suffix, but its name must begin with test_foundation.
    EXPECT_EQ(std::string(name).rfind("test_foundation", 0), 0u) << name;
    EXPECT_GT(physicalMemory(), 0u);
    int major = 0, minor = -1, patch = -1;
    systemVersion(&major, &minor, &patch);
    EXPECT_GE(major, 2);
    EXPECT_TRUE(isMainThread());
    // Starts as true, so the check fails if the thread does not write it.
    bool workerMain = true;
    std::uint64_t workerId = 0;
    // join comes before both variables are read, so no lock is needed.
    std::thread([&] { workerMain = isMainThread(); workerId = currentThreadId(); }).join();
    EXPECT_FALSE(workerMain);
    EXPECT_NE(workerId, currentThreadId());
    void* pool = newAutoreleasePool();
    EXPECT_NE(pool, nullptr);
    releaseObject(pool);
    releaseObject(nullptr);
}

TEST(PlatformServices, AlertPanelsOfferTheButtonsOfTheirKind)
{
    std::vector<CapturedAlert> seen;
    int answer = 0;
    // The returned number is the index of the chosen button. The handler refers to local
    // variables, so it must be removed before the test ends.
    platformSetAlertHandler([&](const char* title, const char* text, const char* const* b, int n) {
        CapturedAlert a{title, text, {}};
        for (int i = 0; i < n; ++i)
            a.buttons.push_back(b[i]);
        seen.push_back(a);
        return answer;
    });
    // Kind -1 gets the same buttons as kind 2.
    struct Case {
        int kind;
        std::vector<std::string> buttons;
    } cases[] = {
        {0, {"OK", "Cancel"}}, {1, {"Yes", "No"}}, {2, {"Continue", "Cancel"}}, {-1, {"Continue", "Cancel"}},
    };
    for (const Case& c : cases) {
        seen.clear();
        answer = 0;
        // Only button 0 gives 1; the second button and -1 both give 0.
        EXPECT_EQ(showAlertPanel("Title", "Text", c.kind), 1);
        answer = 1;
        EXPECT_EQ(showAlertPanel("Title", "Text", c.kind), 0);
        answer = -1;
        EXPECT_EQ(showAlertPanel("Title", "Text", c.kind), 0);
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].buttons, c.buttons) << c.kind;
        EXPECT_EQ(seen[0].title, "Title");
        EXPECT_EQ(seen[0].text, "Text");
    }
    seen.clear();
    showNoticePanel("Note", "Body");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].buttons, std::vector<std::string>{"OK"});
    platformSetAlertHandler(nullptr);
}

TEST(PlatformServices, OpeningAddresses)
{
    std::vector<std::string> opened;
    // Records what would be opened, after the address has been completed and escaped.
    platformSetUrlOpener([&](const char* url) { opened.push_back(url); return true; });
    openUrl("example.invalid/a b");
    openUrl("ftp://host/x y z");
    openUrl("");
    openUrl(nullptr);
    openFileUrl("/Users/me/My Samples/a.wav");
    std::string longAddress(2000, 'a');
    openUrl(longAddress.c_str());
    platformSetUrlOpener(nullptr);
    // Six calls but four entries: the empty and the null address do not reach the opener.
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], "http://example.invalid/a%20b");
    EXPECT_EQ(opened[1], "ftp://host/x%20y%20z");
    EXPECT_EQ(opened[2], "file:///Users/me/My%20Samples/a.wav");
    // 7 characters of scheme and 1016 of the address make 1023, so the 2000-character address is
    // cut without an error.
    EXPECT_EQ(opened[3], "http://" + std::string(1016, 'a'));
}

TEST(PlatformServices, ReachabilityAndCursorsAndDrags)
{
    // With no probe set, the answer is false.
    EXPECT_FALSE(isInternetReachable());
    platformSetReachabilityProbe([] { return true; });
    EXPECT_TRUE(isInternetReachable());
    platformSetReachabilityProbe(nullptr);

    std::vector<PlatformCursor> cursors;
    platformSetCursorHook([&](PlatformCursor c) { cursors.push_back(c); });
    setCrosshairCursor();
    setArrowCursor();
    // Reported to the hook although the arrow is already set: repeated cursors are not filtered
    // out.
    restoreArrowCursor();
    platformSetCursorHook(nullptr);
    EXPECT_EQ(cursors, (std::vector<PlatformCursor>{PlatformCursor::Crosshair, PlatformCursor::Arrow,
                                                     PlatformCursor::Arrow}));

    std::string dragged;
    platformSetFileDragHook([&](const char* path, void*, void*) { dragged = path; return true; });
    startFileDrag("/x/y.wav", nullptr, nullptr);
    platformSetFileDragHook(nullptr);
    EXPECT_EQ(dragged, "/x/y.wav");
}

TEST(PlatformServices, BookmarksRememberFoldersAcrossLaunches)
{
    std::string folder = brastel::test::makeTempDir("picked");
    std::string other = brastel::test::makeTempDir("other");
    EXPECT_FALSE(DuZU_ResolveSecurityScopedBookmark("Library"));
    EXPECT_TRUE(DuZU_CreateSecurityScopedBookmark(folder.c_str(), "Library"));
    EXPECT_TRUE(DuZU_CreateSecurityScopedBookmark(other.c_str(), "Other"));
    EXPECT_TRUE(DuZU_ResolveSecurityScopedBookmark("Library"));
    EXPECT_TRUE(DuZU_ResolveSecurityScopedBookmark("Other"));
    std::string store =
        brastel::test::readFileBytes(sandboxDir() + "/data/Quillmont/SecurityScopedBookmarks.txt");
    // One line for each bookmark: key, tab, folder, in the order they were created.
    EXPECT_EQ(store, "Library\t" + folder + "\nOther\t" + other + "\n");

    EXPECT_FALSE(DuZU_CreateSecurityScopedBookmark((folder + "/missing").c_str(), "Gone"));
    // A tab separates key and folder in the store, so a key with a tab could not be read back and
    // is refused.
    EXPECT_FALSE(DuZU_CreateSecurityScopedBookmark(folder.c_str(), "bad\tkey"));
    // A folder that disappeared no longer resolves.
    ASSERT_EQ(rmdir(other.c_str()), 0);
    // Resolving checks that the folder still exists; having a line in the store is not enough.
    EXPECT_FALSE(DuZU_ResolveSecurityScopedBookmark("Other"));
    EXPECT_TRUE(DuZU_ResolveSecurityScopedBookmark("Library"));
}
