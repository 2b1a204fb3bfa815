// The arpeggiator's saved steps: the pattern as the patch last wrote or read
// it comes back over an edit when asked for, through parameter 2650's change.
#include "ArpTestHost.h"
#include "SlotsTestPart.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<StepView> views(const SliceSequence& sequence)
{
    std::vector<StepView> out;
    for (int i = 0; i < sequence.count(); ++i)
        out.push_back(view(sequence, i));
    return out;
}

bool raised(const ArpTestHost& host, int index)
{
    return std::find(host.parameterSets.begin(), host.parameterSets.end(), index) != host.parameterSets.end();
}

} // namespace

TEST(ArpeggiatorSavedSteps, ARestoreBringsBackThePatternAsLastWrittenOrRead)
{
    for (const bool fromRead : {false, true}) {
        SCOPED_TRACE(fromRead ? "read" : "written");
        // The pattern with a span of 12: steps 12 .. 15 hidden, their full
        // copies in the backup; then written.
        ArpTestHost writerHost;
        writerHost.setChoice(kArpClock, 2);
        writerHost.setChoice(kArpSpan, 12);
        Arpeggiator writer(&writerHost);
        writer.setPatternSteps(sixteenSteps(), true, false);
        writer.spanChanged();
        const std::string xml = saveArpElement(writer);

        ArpTestHost readerHost;
        readerHost.setChoice(kArpClock, 2);
        readerHost.setChoice(kArpSpan, 12);
        Arpeggiator reader(&readerHost);
        if (fromRead)
            loadArpElement(reader, xml);
        Arpeggiator& arp = fromRead ? reader : writer;
        ArpTestHost& host = fromRead ? readerHost : writerHost;
        ASSERT_TRUE(arp.hasSavedSteps());
        const std::vector<StepView> saved = views(arp.activeSequence());
        ASSERT_EQ(saved.size(), 17u);
        EXPECT_EQ(saved[12].begin, 0) << "hidden by the span";
        EXPECT_EQ(views(arp.savedSequence()), saved);

        // An edit of four steps that also replaces the backup.
        arp.setPatternSteps(makePattern({5, 6, 7, 8}, 480, 480), true, false);
        ASSERT_EQ(arp.activeSequence().count(), 5);
        EXPECT_FALSE(arp.restorePending());
        EXPECT_FALSE(arp.restoreSavedSteps()) << "an edit alone asks for nothing";
        EXPECT_EQ(arp.activeSequence().count(), 5);

        host.parameterSets.clear();
        host.values[kArpTrigger] = 0.0f;
        host.values[kArpTriggerCompanion] = 0.0f;
        ASSERT_TRUE(arp.requestRestore());
        EXPECT_TRUE(arp.restorePending());
        EXPECT_TRUE(raised(host, kArpTriggerCompanion));
        EXPECT_TRUE(raised(host, kArpTrigger));
        EXPECT_FLOAT_EQ(host.values[kArpTriggerCompanion], 1.0f);
        EXPECT_EQ(arp.activeSequence().count(), 5) << "the change of 2650 restores, not the request";

        const int locks = host.locks;
        ASSERT_TRUE(arp.restoreSavedSteps());
        EXPECT_EQ(host.locks, locks + 1);
        EXPECT_EQ(host.unlocks, host.locks);
        EXPECT_FALSE(arp.restorePending());
        EXPECT_TRUE(arp.editPending());
        EXPECT_EQ(views(arp.activeSequence()), saved);
        EXPECT_FALSE(arp.restoreSavedSteps()) << "once per request";

        // The backup came back with the steps: the full span shows the hidden
        // steps again with their values and velocities.
        host.setChoice(kArpSpan, 16);
        arp.spanChanged();
        SliceSequence full;
        ASSERT_TRUE(arp.copyPatternSteps(full, 0));
        ASSERT_EQ(full.count(), 17);
        for (int i = 12; i < 16; ++i) {
            EXPECT_EQ(full.stepAt(i)->begin, 480 * i) << i;
            EXPECT_EQ(full.stepAt(i)->end, 480 * (i + 1)) << i;
            EXPECT_EQ(full.stepAt(i)->sliceIndex, i - 8) << i;
            EXPECT_EQ(full.stepAt(i)->velocity, 60 + i) << i;
        }
    }
}

TEST(ArpeggiatorSavedSteps, NothingSavedNothingRestored)
{
    ArpTestHost host;
    host.setChoice(kArpClock, 2);
    Arpeggiator arp(&host);
    EXPECT_FALSE(arp.requestRestore()) << "no pattern at all";
    arp.setPatternSteps(sixteenSteps(), true, false);
    host.parameterSets.clear();
    EXPECT_FALSE(arp.hasSavedSteps()) << "an edit is not saved";
    EXPECT_FALSE(arp.requestRestore());
    EXPECT_FALSE(arp.restorePending());
    EXPECT_TRUE(host.parameterSets.empty());
    EXPECT_FALSE(arp.restoreSavedSteps());
    EXPECT_EQ(arp.activeSequence().count(), 17);
}

TEST(ArpeggiatorSavedSteps, TheChangeOf2650RestoresInTheMainThreadsTasks)
{
    // The pass may run inside a render, which holds the engine mutex, on any
    // thread: the restore always waits for the main thread's tasks.
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "pass on another thread" : "pass on the main thread");
        SlotsTestPart part;
        Arpeggiator& arp = part.arp();
        part.setPattern(8);
        saveArpElement(arp);
        part.setPattern(4);
        part.settle();
        EXPECT_EQ(part.runMainThreadTasks(), 0) << "the edit's own 2650 asks for nothing";
        EXPECT_EQ(arp.activeSequence().count(), 5);

        ASSERT_TRUE(arp.requestRestore());
        if (otherThread) {
            std::thread pass([&] { part.settle(); });
            pass.join();
        } else {
            part.settle();
        }
        EXPECT_EQ(arp.activeSequence().count(), 5);
        EXPECT_TRUE(arp.restorePending());
        EXPECT_EQ(part.pendingMainThreadTasks(), RhLayeredSynth::kTaskRestoreSteps);
        EXPECT_EQ(part.runMainThreadTasks(), RhLayeredSynth::kTaskRestoreSteps);
        EXPECT_EQ(arp.activeSequence().count(), 9);
        EXPECT_TRUE(arp.editPending());
        EXPECT_FALSE(arp.restorePending());
        EXPECT_EQ(part.runMainThreadTasks(), 0);
    }
}

TEST(ArpSpanTask, ASpanChangedByTheRenderCutsThePatternAndWithoutOneLeavesTheDocumentToItsReader)
{
    // The render hands a changed span to the main thread, whose rewrite takes
    // the document lock and so costs a playing part a render pass. A part
    // with no pattern has nothing to cut: its task must not wait for a
    // document reader (every part meets this at its first render).
    for (const bool withPattern : {true, false}) {
        SCOPED_TRACE(withPattern ? "with a pattern of 8 steps" : "without a pattern");
        SlotsTestPart part;
        if (withPattern)
            part.setPattern(8);
        part.runMainThreadTasks();
        part.setParameter(RhLayeredSynth::kArpSpan, 0, 0, indexToParameterValue(4));
        std::thread pass([&] { part.settle(); });
        pass.join();
        ASSERT_NE(part.pendingMainThreadTasks() & RhLayeredSynth::kTaskSpanPattern, 0);

        if (withPattern) {
            EXPECT_NE(view(part.arp().activeSequence(), 5).begin, 0);
            part.runMainThreadTasks();
            EXPECT_EQ(view(part.arp().activeSequence(), 5).begin, 0) << "hidden by the span";
            EXPECT_NE(view(part.arp().activeSequence(), 3).begin, 0);
            continue;
        }
        std::atomic<bool> holding{false}, tasksDone{false}, released{false};
        std::thread reader([&] {
            part.lockDocument();
            holding = true;
            // Held until the tasks are done, or long enough to tell a task
            // that waited for the lock.
            brastel::test::eventually([&] { return tasksDone.load(); }, [] { std::this_thread::yield(); }, 30);
            released = true;
            part.unlockDocument();
        });
        while (!holding.load())
            std::this_thread::yield();
        part.runMainThreadTasks();
        const bool waited = released.load();
        tasksDone = true;
        reader.join();
        EXPECT_FALSE(waited) << "the span task waited for the document reader";
        EXPECT_EQ(part.pendingMainThreadTasks() & RhLayeredSynth::kTaskSpanPattern, 0);
    }
}
