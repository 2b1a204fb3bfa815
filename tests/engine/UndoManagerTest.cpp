// The undo history: merge rules, the limit of 60 steps, targets, restoring
// engine states from the ring files and parameters through the host.
#include "TestEngine.h"

#include "HostListener.h"
#include "SmallVolume.h"
#include "TestSupport.h"
#include "UndoManager.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using brastel::test::readFileBytes;

namespace {

// Completes the last step as the master does.
struct TestUndo : UndoManager {
    RhEngine* master = nullptr;
    int completions = 0;
    // Fills in what the last step could not know when it was recorded. A parameter step reads its
    // present value from master, and an engine step of kind 2 has its state written to path. An
    // empty history is left alone.
    void completeLastStep(const char* path) override
    {
        ++completions;
        UndoStep* last = lastStep();
        if (last == nullptr)
            return;
        // -1 marks a value not yet known. Once it is filled in, a later call leaves it as it is,
        // so the end value of the edit is not replaced by a newer one.
        if (last->kind == 0 && last->valueAfter == -1.0f) {
            last->valueAfter = master != nullptr ? master->getParameterEx(last->changeId, 0) : 0.0f;
        } else if (last->kind == 2 && last->part >= 0 && last->engine != nullptr) {
            completeEngineStep(last, path);
        }
    }
    void ringWriteFailed(const char* path) override { failedWrites.push_back(path); }
    std::vector<std::string> failedWrites;
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        for (int i = 0; i < stepCount(); ++i)
            out.push_back(getStep(i)->label.text());
        return out;
    }
};

// Only parameterChanged() records anything: the list keeps index and value in call order, so a
// test can compare what undo and redo sent. The other overrides give fixed answers.
struct Host : HostListener {
    std::vector<std::pair<int, float>> changes;
    float getTempo() override { return 120.0f; }
    double getTimeInfo(float&, int&, int&, int&, int&, double) override { return 0.0; }
    void updateDisplay() override {}
    int getTimeSignature(int&, int&) override { return 0; }
    int isOffline() override { return 0; }
    void parameterChanged(int index, int, int, float value) override { changes.push_back({index, value}); }
};

// Builds a step that is still open: the -1 in valueAfter is what completeLastStep() looks for. The
// tests pass the pointer straight to addStep() and don't delete it themselves.
UndoStep* parameterStep(int index, float before)
{
    UndoStep* step = new UndoStep;
    step->kind = 0;
    step->changeId = index;
    step->part = 0;
    step->label.assign("Parameter");
    step->valueBefore = before;
    step->valueAfter = -1.0f;
    return step;
}

} // namespace

TEST(UndoManager, EqualEditsInARowOnOnePartMakeOneStep)
{
    TestUndo undo;
    TestEngine a, b;
    // After the label come engine, part, change id, the no-merge flag and the restore-all flag.
    // The second call repeats all of them, so it joins the first step.
    undo.recordStep("Velocity Curve", &a, 0, -1, 0, 0);
    undo.recordStep("Velocity Curve", &a, 0, -1, 0, 0);
    EXPECT_EQ(undo.stepCount(), 1);
    undo.recordStep("Velocity Curve", &b, 1, -1, 0, 0);
    EXPECT_EQ(undo.stepCount(), 2);
    // Another change id on the same part, and noMerge, make steps of their own.
    undo.recordStep("Patch load", &b, 1, -62, 0, 1);
    // Same engine, part and change id as the line before; only the no-merge flag differs, and that
    // alone makes this the fourth step.
    undo.recordStep("Patch load", &b, 1, -62, 1, 1);
    EXPECT_EQ(undo.stepCount(), 4);
    EXPECT_EQ(a.isModified(), 1);
    // A part below 0 records nothing.
    undo.recordStep("Nothing", &a, -1, -1, 1, 0);
    EXPECT_EQ(undo.stepCount(), 4);
}

TEST(UndoManager, RecordingAfterAnUndoReplacesOrCutsTheRedoBranch)
{
    TestEngine p0, p1, p2;
    {
        TestUndo undo;
        undo.recordStep("S1", &p0, 0, -1, 0, 0);
        undo.recordStep("S2", &p1, 1, -1, 0, 0);
        undo.recordStep("P", &p0, 0, -1, 0, 0);
        // A first argument of 0 undoes and 1 redoes. The host may be null here because these steps
        // restore an engine state, not a parameter.
        ASSERT_EQ(undo.restoreStep(0, nullptr), 1);
        EXPECT_EQ(undo.currentStep(), undo.getStep(2));
        // Equal to the undone step (same part and engine): it replaces it.
        undo.recordStep("New", &p0, 0, -7, 0, 0);
        EXPECT_EQ(undo.labels(), (std::vector<std::string>{"S1", "S2", "New"}));
        // A null current step means that the history stands at its end again, with nothing undone.
        EXPECT_EQ(undo.currentStep(), nullptr);
    }
    {
        TestUndo undo;
        undo.recordStep("S1", &p0, 0, -1, 0, 0);
        undo.recordStep("P", &p1, 1, -1, 0, 0);
        undo.recordStep("S3", &p0, 0, -1, 0, 0);
        ASSERT_EQ(undo.restoreStep(0, nullptr), 1);
        // The first undo makes S3 at index 2 current, the second moves on to P at index 1.
        ASSERT_EQ(undo.restoreStep(0, nullptr), 1);
        EXPECT_EQ(undo.currentStep(), undo.getStep(1));
        // Another edit: the steps after P go, P stays.
        undo.recordStep("Other", &p2, 2, -1, 0, 0);
        EXPECT_EQ(undo.labels(), (std::vector<std::string>{"S1", "P", "Other"}));
    }
}

TEST(UndoManager, SixtyOneStepsLeaveSixty)
{
    TestUndo undo;
    TestEngine engine;
    // The no-merge flag keeps all 61 records apart. One more than the limit pushes out the oldest,
    // so index 0 holds step 2 and index 59 holds step 61.
    for (int i = 1; i <= 61; ++i)
        undo.recordStep(("step " + std::to_string(i)).c_str(), &engine, i % 2, -1, 1, 0);
    EXPECT_EQ(undo.stepCount(), 60);
    EXPECT_STREQ(undo.getStep(0)->label.text(), "step 2");
    EXPECT_STREQ(undo.getStep(59)->label.text(), "step 61");
}

TEST(UndoManager, TargetsAndRedoRightAfterRecording)
{
    TestUndo undo;
    TestEngine engine;
    EXPECT_EQ(undo.undoTarget(), nullptr);
    EXPECT_EQ(undo.redoTarget(), nullptr);
    // Engine and part are the same for both records; the change ids 1 and 2 keep them from
    // merging.
    undo.recordStep("A", &engine, 0, 1, 0, 0);
    undo.recordStep("B", &engine, 0, 2, 0, 0);
    EXPECT_EQ(undo.redoTarget(), nullptr);
    EXPECT_EQ(undo.restoreStep(1, nullptr), 0);  // nothing to redo
    EXPECT_EQ(undo.undoTarget(), undo.getStep(1));
    // Each undo moves both targets back by one: from B and none, to A and B, and then to none and
    // A.
    undo.restoreStep(0, nullptr);
    EXPECT_EQ(undo.undoTarget(), undo.getStep(0));
    EXPECT_EQ(undo.redoTarget(), undo.getStep(1));
    undo.restoreStep(0, nullptr);
    EXPECT_EQ(undo.undoTarget(), nullptr);
    EXPECT_EQ(undo.redoTarget(), undo.getStep(0));
    // The undone step A is the current one here, so the step after it is B.
    EXPECT_EQ(undo.stepAfterCurrent(), undo.getStep(1));
    undo.restoreStep(1, nullptr);
    EXPECT_EQ(undo.lastAction(), 1);
    // The same targets as after the first undo, though this time a redo led here. lastAction()
    // tells the two situations apart.
    EXPECT_EQ(undo.undoTarget(), undo.getStep(0));
    EXPECT_EQ(undo.redoTarget(), undo.getStep(1));
}

TEST(UndoManager, UndoAndRedoOfTheLastStepRestoreTheStateFiles)
{
    TestUndo undo;
    TestEngine engine;
    engine.chunk = "<Patch state=\"before\" />";
    undo.recordStep("Effects Rack Preset", &engine, 0, -1, 0, 0);
    const UndoStep* step = undo.getStep(0);
    EXPECT_EQ(readFileBytes(step->beforePath.text()), engine.chunk);
    // Changed without recording anything, so the new state exists only in the engine until the
    // undo completes the step.
    engine.chunk = "<Patch state=\"after\" />";
    ASSERT_EQ(undo.restoreStep(0, nullptr), 1);
    // The undo began by completing the step: its after-state was written.
    EXPECT_EQ(readFileBytes(step->afterPath.text()), "<Patch state=\"after\" />");
    EXPECT_EQ(engine.loadedChunk, "<Patch state=\"before\" />");
    EXPECT_EQ(engine.flagsAtLoad, UndoManager::kRestoreFlags);
    // The restore flags hold only during the load; afterwards every flag is set again. Otherwise
    // the next ordinary load would be limited too.
    EXPECT_EQ(engine.getLoadFlags(), 0xffffffffu);
    ASSERT_EQ(undo.restoreStep(1, nullptr), 1);
    EXPECT_EQ(engine.loadedChunk, "<Patch state=\"after\" />");

    // A restore-all step loads with every flag; the next step's before-state
    // is the previous step's after-state.
    undo.recordStep("Patch load", &engine, 0, -62, 1, 1);
    EXPECT_EQ(undo.getStep(0)->afterPath.compare(undo.getStep(1)->beforePath), 0);
    undo.restoreStep(0, nullptr);
    EXPECT_EQ(engine.flagsAtLoad, 0xffffffffu);
}

TEST(UndoManager, AutomationOfOneParameterIsOneStepWithTheValueBeforeTheRun)
{
    TestUndo undo;
    TestEngine master;
    // Needed before the first undo: without a master, completeLastStep() would store 0 as the
    // value after the edit.
    undo.master = &master;
    undo.addStep(parameterStep(5, 0.2f), 1);
    master.setParameter(5, 0, 0, 0.4f);
    // Same change id as the open step, so it merges. The step keeps 0.2, the value before the
    // whole run, and not the 0.4 offered here.
    undo.addStep(parameterStep(5, 0.4f), 1);
    master.setParameter(5, 0, 0, 0.7f);
    ASSERT_EQ(undo.stepCount(), 1);
    EXPECT_EQ(undo.getStep(0)->kind, 0);
    EXPECT_EQ(undo.getStep(0)->valueBefore, 0.2f);
    Host host;
    ASSERT_EQ(undo.restoreStep(0, &host), 1);
    // Read from master when the undo began, because valueAfter was still -1. The redo below sends
    // this 0.7 to the host.
    EXPECT_EQ(undo.getStep(0)->valueAfter, 0.7f);
    ASSERT_EQ(undo.restoreStep(1, &host), 1);
    EXPECT_EQ(host.changes, (std::vector<std::pair<int, float>>{{5, 0.2f}, {5, 0.7f}}));
    // Another parameter is a step of its own.
    undo.addStep(parameterStep(6, 0.0f), 1);
    EXPECT_EQ(undo.stepCount(), 2);
}

TEST(UndoManager, RingFileNamesAndReuse)
{
    // The ring is shared by the whole process, so its position depends on the tests that ran
    // before. Reading the counter first lets the test work out the next file name.
    const int counter = UndoManager::ringCounter();
    SimpleString expected, path;
    UndoManager::ringFolder(expected);
    expected.append(("/undo_" + std::to_string(counter) + ".dat").c_str());
    // An old file is planted under that name to show that taking it deletes what was there.
    ASSERT_TRUE(brastel::test::writeFileBytes(expected.text(), "old"));
    const uint64_t serial = UndoManager::takeRingFile(path);
    EXPECT_STREQ(path.text(), expected.text());
    EXPECT_TRUE(readFileBytes(path.text()).empty());  // the old file is deleted
    EXPECT_TRUE(UndoManager::isRingFileCurrent(serial));
    // Starts at 1 because one file is already taken. These takes complete the round, so the
    // counter is back at its first value and no path has come up twice.
    for (int i = 1; i < UndoManager::kRingSize; ++i) {
        SimpleString other;
        UndoManager::takeRingFile(other);
        EXPECT_NE(other.compare(path), 0) << i;
    }
    EXPECT_EQ(UndoManager::ringCounter(), counter);
    EXPECT_TRUE(UndoManager::isRingFileCurrent(serial));
    SimpleString again;
    // One take beyond the full round gives the first path again. The serial belongs to a single
    // take and not to the path, so the older one stops being current.
    UndoManager::takeRingFile(again);
    EXPECT_STREQ(again.text(), path.text());
    EXPECT_FALSE(UndoManager::isRingFileCurrent(serial));
}

TEST(UndoManager, AStepWhoseFileWasTakenAgainIsDroppedNotRestored)
{
    TestUndo undo;
    TestEngine engine;
    engine.chunk = "first";
    undo.recordStep("A", &engine, 0, -1, 0, 0);
    // Another history in the process takes the whole ring meanwhile.
    for (int i = 0; i < UndoManager::kRingSize; ++i) {
        SimpleString other;
        UndoManager::takeRingFile(other);
    }
    // A marker that would be overwritten by setChunk(), so finding it unchanged proves that no
    // state was loaded.
    engine.loadedChunk = "untouched";
    EXPECT_EQ(undo.restoreStep(0, nullptr), 0);
    EXPECT_EQ(engine.loadedChunk, "untouched");
    EXPECT_EQ(undo.stepCount(), 0);
}

TEST(UndoManager, SuspendTokensAndRemoval)
{
    TestUndo undo;
    TestEngine engine;
    // The number is a token: resume(4) below has no effect, and only resume(3) ends the
    // suspension. Meanwhile neither recordStep() nor addStep() enters a step.
    undo.suspend(3);
    undo.recordStep("A", &engine, 0, -1, 1, 0);
    undo.addStep(parameterStep(1, 0.0f), 0);
    EXPECT_EQ(undo.stepCount(), 0);
    undo.resume(4);
    EXPECT_TRUE(undo.isSuspended());
    undo.resume(3);
    EXPECT_FALSE(undo.isSuspended());
    for (int part : {0, 1, 2, 1})
        undo.recordStep("X", &engine, part, -1, 1, 0);
    // Makes the last step, one of part 1, the current one. Removing that part must then clear the
    // current step too, or it would point to a step that is gone.
    undo.restoreStep(0, nullptr);
    // Takes out both steps of part 1, leaving those of parts 0 and 2.
    undo.removeSteps(1);
    EXPECT_EQ(undo.stepCount(), 2);
    EXPECT_EQ(undo.currentStep(), nullptr);
    // Indexes outside the list, 7 and -1 with two steps, are ignored.
    undo.removeStepAt(7);
    undo.removeStepAt(-1);
    EXPECT_EQ(undo.stepCount(), 2);
    // Here -1 stands for every part and empties the history.
    undo.removeSteps(-1);
    EXPECT_EQ(undo.stepCount(), 0);
}

TEST(UndoManager, RingFolderAndFilesArePrivate)
{
    SimpleString folder, temporary;
    UndoManager::ringFolder(folder);
    temporaryPath(temporary, nullptr);
    // Searching with rfind from position 0 can match only at the start, so 0 means that the path
    // begins with this prefix.
    EXPECT_EQ(std::string(folder.text()).rfind(std::string(temporary.text()) + "/", 0), 0u)
        << "inside the temporary folder";
    struct stat st;
    // lstat does not follow links, so a link in the folder's place would not pass as a directory.
    ASSERT_EQ(::lstat(folder.text(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // A folder of the user's that others may enter is closed again.
    ASSERT_EQ(::chmod(folder.text(), 0777), 0);
    TestUndo undo;
    TestEngine engine;
    engine.chunk = "<Patch />";
    // Recording has to close the folder again by itself, since the test does not call ringFolder()
    // after the chmod.
    undo.recordStep("A", &engine, 0, -1, 0, 0);
    ASSERT_EQ(::lstat(folder.text(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(undo.getStep(0)->beforePath.text(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFileBytes(undo.getStep(0)->beforePath.text()), "<Patch />");
}

TEST(UndoManager, SomethingElseUnderTheRingFolderNameIsNeverUsed)
{
    SimpleString expected;
    UndoManager::ringFolder(expected);
    const std::string name = expected.text();
    const std::string aside = name + ".aside";
    // The real folder is moved aside so that each case can plant something under its name. The
    // last line moves it back for the tests that follow.
    ASSERT_EQ(::rename(name.c_str(), aside.c_str()), 0);
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const std::string elsewhere = brastel::test::makeTempDir("planted");
    std::vector<Case> cases = {
        {"a file", [&] { ASSERT_TRUE(brastel::test::writeFileBytes(name, "x")); }},
        {"a link to another folder", [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), name.c_str()), 0); }},
    };
    // Giving a folder to another user takes root rights, so this case is added only then. The id
    // 4321 merely has to differ from root's 0.
    if (::geteuid() == 0)
        cases.push_back({"another user's folder", [&] {
                             ASSERT_EQ(::mkdir(name.c_str(), 0777), 0);
                             ASSERT_EQ(::chown(name.c_str(), 4321, 4321), 0);
                         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        SimpleString folder;
        UndoManager::ringFolder(folder);
        // With the usual name taken, ringFolder() must answer with a different folder, which then
        // has to meet the same rules on type and mode.
        EXPECT_NE(name, folder.text());
        struct stat st;
        ASSERT_EQ(::lstat(folder.text(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        TestUndo undo;
        TestEngine engine;
        engine.chunk = "<Patch />";
        undo.recordStep("A", &engine, 0, -1, 0, 0);
        EXPECT_EQ(std::string(undo.getStep(0)->beforePath.text()).rfind(std::string(folder.text()) + "/", 0), 0u);
        EXPECT_TRUE(brastel::test::folderEntries(elsewhere).empty()) << "nothing written through the link";
        EXPECT_TRUE(brastel::test::folderEntries(name).empty()) << "nothing written into another's folder";
        // unlink removes the planted file or link but fails on a directory, which rmdir then
        // takes. The name has to be free before the next case plants its own.
        if (::unlink(name.c_str()) != 0)
            ::rmdir(name.c_str());
    }
    ASSERT_EQ(::rename(aside.c_str(), name.c_str()), 0);
}

TEST(UndoManager, ARingFileThatChangedIsRefusedAndItsStepDropped)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
    };
    // Each case alters the before-state file after it was recorded. The one with other bytes of
    // the same size shows that comparing lengths would not be enough.
    const Case cases[] = {
        {"cut short", [](const std::string& file) { ASSERT_EQ(::truncate(file.c_str(), 5), 0); }},
        {"grown", [](const std::string& file) { brastel::test::writeFileBytes(file, readFileBytes(file) + " "); }},
        {"other bytes of the same size",
         [](const std::string& file) {
             std::string text = readFileBytes(file);
             // Turns "<Patch" into "<PaXch" and leaves the length alone.
             text[3] = 'X';
             brastel::test::writeFileBytes(file, text);
         }},
        {"removed", [](const std::string& file) { ::unlink(file.c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh history and engine for each case, because the refused step is dropped and leaves
        // nothing to try again.
        TestUndo undo;
        TestEngine engine;
        engine.chunk = "<Patch state=\"before\" />";
        undo.recordStep("A", &engine, 0, -1, 0, 0);
        engine.chunk = "<Patch state=\"after\" />";
        c.change(undo.getStep(0)->beforePath.text());
        engine.loadedChunk = "untouched";
        // The refusal comes before the load: the result is 0, the marker in loadedChunk stays and
        // the step is gone.
        EXPECT_EQ(undo.restoreStep(0, nullptr), 0);
        EXPECT_EQ(engine.loadedChunk, "untouched");
        EXPECT_EQ(undo.stepCount(), 0);
    }
}

TEST(UndoManager, AStateThatCannotBeWrittenEntersNothingAndEndsTheHistory)
{
    brastel::test::SmallVolume volume("undofull");
    const char* saved = std::getenv("TMPDIR");
    // Copied before setenv runs, because the pointer from getenv may not outlive a change to the
    // variable.
    const std::string savedTmp = saved ? saved : "";
    ::setenv("TMPDIR", volume.folder().c_str(), 1);
    TestUndo undo;
    TestEngine engine;
    engine.chunk = "<Patch state=\"one\" />";
    undo.recordStep("One", &engine, 0, -1, 1, 0);
    engine.chunk = "<Patch state=\"two\" />";
    undo.recordStep("Two", &engine, 0, -1, 1, 0);
    ASSERT_EQ(undo.stepCount(), 2);
    SimpleString folder;
    UndoManager::ringFolder(folder);
    // Listed before the failure, so that a file left over from it can be recognised further down.
    const std::vector<std::string> before = brastel::test::folderEntries(folder.text());

    // Far larger than the two states before it, so writing it needs room that the filled volume
    // does not have.
    engine.chunk = std::string(20000, 'x');
    // Cleared so that the check for 1 below proves that the failed recordStep() still marked the
    // engine as modified.
    engine.setModified(0);
    volume.fill(0);
    undo.recordStep("Three", &engine, 0, -1, 1, 0);
    // The space is given back at once, so the checks that follow and the step "Four" run on a
    // volume with room.
    volume.release();
    ASSERT_EQ(undo.failedWrites.size(), 1u);
    EXPECT_EQ(undo.failedWrites[0].rfind(std::string(folder.text()) + "/undo_", 0), 0u) << undo.failedWrites[0];
    // The failed write costs the two earlier steps as well, not just the new one.
    EXPECT_EQ(undo.stepCount(), 0);
    EXPECT_EQ(undo.undoTarget(), nullptr);
    EXPECT_EQ(undo.restoreStep(0, nullptr), 0);
    EXPECT_EQ(engine.isModified(), 1) << "the edit itself stays";
    // Names from before may be missing now, but no new one may appear, which would be a partly
    // written state.
    for (const std::string& name : brastel::test::folderEntries(folder.text()))
        EXPECT_NE(std::find(before.begin(), before.end(), name), before.end()) << name << " was left behind";

    // With room again the history starts afresh.
    undo.recordStep("Four", &engine, 0, -1, 1, 0);
    EXPECT_EQ(undo.stepCount(), 1);
    ::setenv("TMPDIR", savedTmp.c_str(), 1);
}
