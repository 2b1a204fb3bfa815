// Dragging a file out of the editor, and file-system records.
#include "FileDrag.h"
#include "PlatformStandIn.h"
#include "SimpleString.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

TEST(FileDrag, DragsOnlyWithTheSwitchOnAndAMouseDownRecorded)
{
    std::vector<std::string> drags;
    // Just the addresses matter: the hook compares the pointers it receives with these two.
    int view = 0, event = 0;
    // The hook refers to locals of this test, so it has to be removed before they go out of scope.
    platformSetFileDragHook([&](const char* path, void* v, void* e) {
        EXPECT_EQ(v, &view);
        EXPECT_EQ(e, &event);
        drags.push_back(path);
        return true;
    });
    SimpleString path("/lib/a.wav");
    EXPECT_EQ(fileDragEnabled, 0);
    recordEditorMouseDown(&view, &event);
    dragFileFromView(nullptr, 3, 4, path);  // before the editor frame: nothing
    EXPECT_TRUE(drags.empty());

    setFileDragEnabled(1);
    // Clears the pair recorded while the switch was off; otherwise the next drag would find both
    // pointers set and start.
    recordEditorMouseDown(nullptr, nullptr);
    dragFileFromView(nullptr, 3, 4, path);  // no mouse-down yet: nothing
    // A view without an event is not enough either.
    recordEditorMouseDown(&view, nullptr);
    dragFileFromView(nullptr, 3, 4, path);
    EXPECT_TRUE(drags.empty());

    recordEditorMouseDown(&view, &event);
    dragFileFromView(nullptr, 3, 4, path);
    EXPECT_EQ(drags, std::vector<std::string>{"/lib/a.wav"});

    // The switch, the recorded pair and the hook outlive the test, so all three are put back for
    // whatever runs next.
    setFileDragEnabled(0);
    recordEditorMouseDown(nullptr, nullptr);
    platformSetFileDragHook(nullptr);
}

TEST(FileDrag, PathToFileRecord)
{
    std::string dir = brastel::test::makeTempDir("rec");
    std::string file = dir + "/f.txt";
    ASSERT_TRUE(brastel::test::writeFileBytes(file, "x"));
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    FileSystemRecord record;
    EXPECT_EQ(pathToFileRecord(SimpleString(file.c_str()), &record), 0);
    // Both sides are widened to 64 bits because the width of st_ino and st_dev depends on the
    // platform.
    EXPECT_EQ(record.node, static_cast<std::uint64_t>(info.st_ino));
    EXPECT_EQ(record.device, static_cast<std::uint64_t>(info.st_dev));
    EXPECT_EQ(pathToFileRecord(SimpleString((dir + "/missing").c_str()), &record), -43);
    // A path below a regular file fails in the system with a different error than a missing name,
    // but gives the same code here.
    EXPECT_EQ(pathToFileRecord(SimpleString((file + "/below").c_str()), &record), -43);
}
