/*
 * Checks the learn table in memory: lookup, sorting, clearing and remapping, the texts that
 * describe learns, the notices listeners get, and host bindings read while another thread holds
 * the lock. Learns come in directly through addLearn, or the way the editor makes them: armLearn
 * first, then the target through beginLearn and the MIDI through defineStep, in either order.
 * Notices that were queued on the way go out in deliverPendingNotices. Several tests keep the
 * pointers addLearn returns and inspect them after later calls, so they rely on the table changing
 * a learn in place.
 */
#include "MidiLearnTestSupport.h"

#include "IntArray.h"
#include "LibraryItemRef.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <utility>

using namespace learntest;

namespace {

struct ItemRef : LibraryItemRef {
    ItemRef(const char* itemName, const char* itemLibrary)
    {
        name.assign(itemName);
        library.assign(itemLibrary);
    }
};

} // namespace

TEST(MidiLearnTable, NoteOffKindFindsNoteLearn)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    ASSERT_NE(manager.addLearn(12, 0x90, 60, 0, 0, 0, 1, 0, nullptr, 0, 0), nullptr);
    // A lookup for 0x80 is treated as 0x90, so the release of a key finds the learn its press
    // belongs to.
    EXPECT_NE(manager.findLearn(12, -1, 60, -1, 0x80, nullptr, 0, 0), nullptr);
    EXPECT_EQ(manager.findLearn(12, -1, 60, -1, 0xB0, nullptr, 0, 0), nullptr);
    // A note-off learn is stored as a note learn.
    MidiLearn* off = manager.addLearn(13, 0x80, 61, 0, 0, 0, 1, 0, nullptr, 0, 0);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->kind, 0x90);
}

TEST(MidiLearnTable, AnyNumberSkipsUndefinedLearnsAndCountsMatches)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    manager.addLearn(5, 0xB0, 1, 0, 0, 0, 1, 0, nullptr, 0, 0);
    manager.addLearn(5, 0xB0, 2, 0, 0, 0, 1, 0, nullptr, 0, 0);
    manager.armLearn(0, 0xB0);
    manager.beginLearn(5, nullptr, 0, nullptr);  // target first: number still -1
    // The argument before the last picks the match, counted from 0. Target 5 now has three learns,
    // but the armed one still has number -1 and is passed over, so match 2 does not exist.
    EXPECT_EQ(manager.findLearn(5, -1, -1, -1, -1, nullptr, 0, 0)->number, 1);
    EXPECT_EQ(manager.findLearn(5, -1, -1, -1, -1, nullptr, 1, 0)->number, 2);
    EXPECT_EQ(manager.findLearn(5, -1, -1, -1, -1, nullptr, 2, 0), nullptr);
}

TEST(MidiLearnTable, SortPutsFreeSlotsLast)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    manager.addLearn(30, 0xB0, 1, 0, 0, 0, 1, 0, nullptr, 0, 0);
    manager.addLearn(10, 0xB0, 2, 0, 0, 0, 1, 0, nullptr, 0, 0);
    manager.addLearn(20, 0xB0, 3, 0, 0, 0, 1, 0, nullptr, 0, 0);
    manager.clearLearnsInRange(10, 10);  // leaves a free slot
    manager.addLearn(5, 0xB0, 4, 0, 0, 0, 1, 0, nullptr, 0, 0);  // reuses it
    manager.clearLearnsInRange(20, 20);
    // The slots now hold 30, 5 and a free one, as target 5 took the slot that 10 left. Sorting
    // gives 5, 30, free, and learnCount still says 3 because it counts slots and not learns.
    manager.sortLearns();
    ASSERT_EQ(manager.learnCount(), 3);
    EXPECT_EQ(manager.learnAt(0)->target, 5);
    EXPECT_EQ(manager.learnAt(1)->target, 30);
    EXPECT_EQ(manager.learnAt(2), nullptr);
}

TEST(MidiLearnTable, AllChannelsAndBack)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    MidiLearn* five = manager.addLearn(1, 0xB0, 1, 5, 0, 0, 1, 0, nullptr, 0, 0);
    manager.setLearnsAllChannels(0, 1);
    // All-channel mode takes 100 off the channel, 5 - 100 = -95, so the old channel can be
    // recovered by adding it back.
    EXPECT_EQ(five->channel, -95);
    manager.setLearnsAllChannels(0, 0);
    EXPECT_EQ(five->channel, 5);
    struct Case { int stored; int restored; };
    // Restoring adds 100 and clamps to 0 to 15: -80 gives 20 and becomes 15, -120 gives -20 and
    // becomes 0. A channel of -1 is not a shifted one and stays.
    for (Case c : {Case{-90, 10}, Case{-80, 15}, Case{-120, 0}, Case{-1, -1}}) {
        five->channel = c.stored;
        manager.setLearnsAllChannels(0, 0);
        EXPECT_EQ(five->channel, c.restored) << c.stored;
    }
}

TEST(MidiLearnTable, AllChannelsKeepsLearnsClonedOnEveryPart)
{
    FakeEngine engine;
    engine.parts = 2;
    MidiLearnManager manager(&engine);
    MidiLearn* a = manager.addLearn(1, 0xB0, 7, 0, 0, 0, 1, 0, nullptr, 0, 0);
    MidiLearn* b = manager.addLearn(2, 0xB0, 7, 1, 0, 0, 1, 0, nullptr, 0, 0);
    MidiLearn* lone = manager.addLearn(3, 0xB0, 8, 0, 0, 0, 1, 0, nullptr, 0, 0);
    // With 1 as the first argument, a controller learned once on every part keeps its channels.
    // Number 7 has learns on channels 0 and 1 and the engine has two parts, so both stay; number 8
    // is on channel 0 alone and moves to 0 - 100 = -100.
    manager.setLearnsAllChannels(1, 1);
    EXPECT_EQ(a->channel, 0);
    EXPECT_EQ(b->channel, 1);
    EXPECT_EQ(lone->channel, -100);
}

TEST(MidiLearnTable, DescriptionsOfTargets)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    SimpleString text;
    manager.describeTarget(77, text);
    EXPECT_STREQ(text.text(), "No learns");

    // With the lower bound at 0, controller 1 counts as the coarse half of a 14-bit pair. The text
    // names the fine half, 1 + 32 = 33.
    manager.hiResCoarseMin = 0;
    MidiLearn* cc = manager.addLearn(77, 0xB0, 1, 0, 1, 0, 1, 0, nullptr, 0, 0);
    cc->rangeOn = 1;
    cc->rangeMin = 10;
    cc->rangeMax = 100;
    manager.addLearn(77, 0xC0, 3, 0, 0, 1, 1, 0, nullptr, 0, 0);
    manager.describeTarget(77, text);
    EXPECT_STREQ(text.text(), "CC HiRes(33) 1 Range 10-100 Inverted, Inverted; \nProgram Change 3 Toggled, Toggled");

    MidiLearn host;
    host.kind = 0x10;
    host.number = 4;
    host.choiceCount = 5;
    SimpleString out("");
    host.describe(out, 0, -1, nullptr);
    EXPECT_STREQ(out.text(), "Host Automation ID: 4 (5 choices)");
    MidiLearn nrpn;
    nrpn.nrpn = 1;
    nrpn.number = 12099;
    out.assign("");
    nrpn.describe(out, 0, -1, nullptr);
    EXPECT_STREQ(out.text(), "NRPN 12,099");
}

TEST(MidiLearnTable, UnlearnedCapturePointStaysInProgress)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    ItemRef piano("Piano", "Core");
    ItemRef organ("Organ", "Core");
    int target = kLearnPatchTargetBase + 2;
    MidiLearn* learn = manager.addLearn(target, 0xB0, 20, 0, 0, 0, 1, 0, nullptr, 0, 0);
    learn->addCapturePoint(0, 0.0f, nullptr, -1, 0, &piano);
    learn->addCapturePoint(64, 0.0f, nullptr, -1, 0, &organ);

    // A learn that holds items in its points can be found by name and library: the pair matches
    // the second point, as the learn was added without an item of its own.
    const char* pair[2] = {"Organ", "Core"};
    EXPECT_EQ(manager.findLearn(target, -1, -1, -1, -1, pair, 0, 0), learn);
    // Removing one item takes away only the MIDI value of its point, which becomes -1. The point
    // stays, so the text can show it as in progress, but the lookup by name and library no longer
    // finds it.
    manager.removeLearnsOfTarget(target, &organ, 0);
    ASSERT_EQ(learn->capturePointCount(), 2);
    EXPECT_EQ(learn->getCapturePoint(1)->value, -1);
    SimpleString out("");
    learn->describe(out, 1, -1, nullptr);
    EXPECT_NE(std::string(out.text()).find(" <in progress>="), std::string::npos) << out.text();
    EXPECT_EQ(manager.findLearn(target, -1, -1, -1, -1, pair, 0, 0), nullptr);
    // The count runs from the start of the test, so all the calls above together tell the GUI just
    // once.
    EXPECT_EQ(engine.notices, 1);
}

TEST(MidiLearnTable, DuplicatesOnCompletion)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    // A second host automation learn of one target is dropped.
    ASSERT_NE(manager.addLearn(40, 0x10, 0, 0, 0, 0, 1, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(manager.addLearn(40, 0x10, 1, 0, 0, 0, 1, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(manager.findHostAutomationId(40), 0);
    EXPECT_EQ(manager.findTargetOfHostAutomationId(1), -1);

    // The same through the editor: arm a host automation learn, give the
    // target, and the state machine picks the next free id.
    manager.armLearn(0, 0x10);
    manager.beginLearn(40, nullptr, 0, nullptr);
    EXPECT_EQ(manager.defineStep(0, -1, 0x10, 0, 1, 0), nullptr);
    EXPECT_EQ(manager.findTargetOfHostAutomationId(1), -1);
    manager.armLearn(0, 0x10);
    manager.beginLearn(41, nullptr, 0, nullptr);
    MidiLearn* second = manager.defineStep(0, -1, 0x10, 0, 1, 0);
    ASSERT_NE(second, nullptr);
    // Id 0 belongs to target 40, and the learns dropped above did not use up 1, so 1 is the next
    // free id.
    EXPECT_EQ(second->number, 1);
    manager.deliverPendingNotices();
    EXPECT_GE(engine.notices, 1);

    // A second identical parameter learn is dropped, a second capture learn replaces the first.
    ASSERT_NE(manager.addLearn(3, 0xB0, 9, 0, 0, 0, 1, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(manager.addLearn(3, 0xB0, 9, 0, 0, 0, 1, 0, nullptr, 0, 0), nullptr);
    ItemRef a("A", "L");
    ItemRef b("B", "L");
    manager.addLearn(kLearnMultiTarget, 0xB0, 9, 0, 0, 0, 1, 0, &a, 0, 0);
    MidiLearn* replacing = manager.addLearn(kLearnMultiTarget, 0xB0, 9, 0, 0, 0, 1, 0, &b, 0, 0);
    ASSERT_NE(replacing, nullptr);
    int channel, inverted;
    EXPECT_EQ(manager.findLearnOfTarget(0, kLearnMultiTarget, &channel, &inverted), 9);
    // Both capture learns use controller 9, so the number cannot tell them apart. That match 1
    // does not exist shows the first one is gone.
    EXPECT_EQ(manager.findLearnOfTarget(1, kLearnMultiTarget, &channel, &inverted), -1);
}

TEST(MidiLearnTable, ListenersHearCompletedLearns)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    RecordingListener first, second;
    manager.addListener(&first);
    manager.addListener(&second);
    manager.removeListener(&first);
    MidiLearn* learn = learnController(manager, 12, 7);
    ASSERT_NE(learn, nullptr);
    EXPECT_TRUE(first.calls.empty());
    ASSERT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(second.calls[0].target, 12);
    EXPECT_EQ(second.calls[0].learn, learn);
    manager.addListener(&first);  // takes the emptied slot
    // In mode 3 beginLearn unlearns the target and does not start a new learn. Afterwards target
    // 12 has no learn, the last notice carries target -1 and the mode is back at 0.
    manager.setLearnMode(3);
    EXPECT_GE(manager.beginLearn(12, nullptr, 0, nullptr), 0);
    EXPECT_EQ(first.calls.back().target, -1);
    EXPECT_EQ(manager.findLearn(12, -1, -1, -1, -1, nullptr, 0, 0), nullptr);
    EXPECT_EQ(manager.learnMode(), 0);
}

TEST(MidiLearnTable, GuiBytesOfIncomingControllers)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    MidiLearn* learn = manager.addLearn(9, 0xB0, 21, 0, 0, 0, 1, 0, nullptr, 0, 0);
    learn->addCapturePoint(0, 0.0f, nullptr, 3, 2, nullptr);
    learn->addCapturePoint(64, 1.0f, nullptr, 4, 5, nullptr);
    MidiLearn key;
    key.kind = 0xB0;
    key.number = 21;
    // The page is in the high byte and the view in the low one: the point at 64 has view 4 and
    // page 5, giving 0x0504.
    EXPECT_EQ(manager.guiTargetOf(key, 64), 0x0504);
    EXPECT_EQ(manager.guiTargetOf(key, 10), 0x0504);  // the last page seen
    // A value of -1 asks for the learn's own page and view instead of a point's. Neither is set
    // yet, and 0x00FF is page 0 with a view of -1 cut to one byte.
    EXPECT_EQ(manager.guiTargetOf(key, -1), 0x00FF);
    learn->guiPage = 7;
    learn->guiView = 1;
    EXPECT_EQ(manager.guiTargetOf(key, -1), 0x0701);
    manager.clearGuiTargets(nullptr);
    EXPECT_EQ(manager.guiTargetOf(key, 64), 0x00FF);
    key.number = -1;
    EXPECT_EQ(manager.guiTargetOf(key, 64), 0x00FF);
}

TEST(MidiLearnTable, SpreadToPartsAndRemap)
{
    FakeEngine engine;
    engine.parts = 3;
    MidiLearnManager manager(&engine);
    MidiLearn* source = manager.addLearn(kLearnVoiceTargetBase, 0xB0, 30, 0, 0, 0, 1, 0, nullptr, 0, 0);
    source->endless = 1;
    // The range covers the first part and 128 is the distance between parts, so with three parts
    // the copies land at base + 128 on channel 1 and base + 256 on channel 2.
    manager.spreadLearnsToParts(kLearnVoiceTargetBase, kLearnVoiceTargetBase + 127, 128);
    for (int k = 1; k < 3; ++k) {
        MidiLearn* copy = manager.findLearn(kLearnVoiceTargetBase + 128 * k, k, 30, -1, 0xB0, nullptr, 0, 0);
        ASSERT_NE(copy, nullptr) << k;
        EXPECT_EQ(copy->endless, 1);
    }
    // Spreading again must not add second copies to parts that already have one.
    manager.spreadLearnsToParts(kLearnVoiceTargetBase, kLearnVoiceTargetBase + 127, 128);
    EXPECT_EQ(manager.findLearn(kLearnVoiceTargetBase + 128, 1, 30, -1, 0xB0, nullptr, 1, 0), nullptr);

    IntArray from, to;
    from.add(100);
    to.add(200);
    manager.addLearn(100, 0xB0, 1, 0, 0, 0, 1, 0, nullptr, 0, 0);
    manager.addLearn(200, 0xB0, 2, 0, 0, 0, 1, 0, nullptr, 0, 0);
    // The learn moved from 100 takes the place of the one target 200 had: number 1 is left there,
    // number 2 is gone, and 100 has none.
    manager.remapTargets(from, to);
    EXPECT_EQ(manager.findLearnOfTarget(0, 200, nullptr, nullptr), 1);
    EXPECT_EQ(manager.findLearnOfTarget(1, 200, nullptr, nullptr), -1);
    EXPECT_EQ(manager.indexOfTarget(100), -1);
}

TEST(MidiLearnTable, EndlessToggleAndToggledFlags)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    // The result is the new state, or -1 when the target has no learn.
    EXPECT_EQ(manager.toggleEndless(4), -1);
    MidiLearn* a = manager.addLearn(4, 0xB0, 1, 0, 0, 0, 1, 0, nullptr, 0, 0);
    MidiLearn* b = manager.addLearn(4, 0xB0, 2, 0, 0, 0, 1, 0, nullptr, 0, 0);
    EXPECT_EQ(manager.toggleEndless(4), 1);
    EXPECT_EQ(a->endless + b->endless, 2);
    EXPECT_EQ(manager.toggleEndless(4), 0);
    manager.setToggled(1, -1);
    EXPECT_EQ(a->toggled + b->toggled, 2);

    MidiLearn copy;
    EXPECT_EQ(manager.copyLearnAt(0, copy), 1);
    EXPECT_EQ(copy.number, a->number);
    EXPECT_EQ(manager.copyLearnAt(50, copy), 0);
}

TEST(MidiLearnTable, ClearingByKind)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    ItemRef item("M", "L");
    manager.addLearn(1, 0xB0, 1, 0, 0, 0, 1, 0, nullptr, 0, 0);
    manager.addLearn(2, 0x10, 0, 0, 0, 0, 1, 0, nullptr, 0, 0);
    manager.addLearn(kLearnMultiTarget, 0xB0, 3, 0, 0, 0, 1, 0, &item, 0, 0);
    // The first flag clears host automation learns alone. The table then closes up, so the multi
    // learn moves from slot 2 to slot 1.
    manager.clearLearns(1, 0);
    EXPECT_EQ(manager.findHostAutomationId(2), -1);
    EXPECT_EQ(manager.learnAt(1)->target, kLearnMultiTarget);
    manager.clearLearns(0, 1);
    EXPECT_EQ(manager.indexOfTarget(kLearnMultiTarget), -1);
    EXPECT_EQ(manager.learnAt(0)->target, 1);
    // Two zeros clear everything, parameter learns included.
    manager.clearLearns(0, 0);
    EXPECT_EQ(manager.learnAt(0), nullptr);
}

// The bindings host calls read without the lock follow every change of the
// table: adds, retargets, clears, a learn the audio thread completes, and a
// table held by another thread.
TEST(MidiLearnTable, PublishedHostBindingsFollowTheTable)
{
    FakeEngine engine;
    TestManager manager(&engine);
    auto binding = [&](int id) {
        const MidiLearnManager::HostBinding b = manager.hostBinding(id);
        return std::make_pair(b.target, b.choiceCount);
    };
    const std::pair<int, int> unbound{-1, 0};
    // Ids run from 0 to 511. The neighbours -1 and 512 must give the unbound answer and not be
    // used as an index.
    for (int id : {-1, 0, 511, 512})
        EXPECT_EQ(binding(id), unbound) << id;

    manager.addLearn(40, 0x10, 7, -1, 0, 0, 1, 0, nullptr, 4, 0);
    manager.addLearn(41, 0x10, 511, -1, 0, 0, 1, 0, nullptr, 0, 0);
    manager.addLearn(42, 0xB0, 7, 0, 0, 0, 1, 0, nullptr, 3, 0);  // a controller: no host binding
    EXPECT_EQ(binding(7), std::make_pair(40, 4));
    EXPECT_EQ(binding(511), std::make_pair(41, 0));

    ASSERT_EQ(manager.retargetLearn(40, 45), 1);
    EXPECT_EQ(binding(7), std::make_pair(45, 4));
    ASSERT_EQ(manager.unbindLearnOfTarget(41), 1);
    EXPECT_EQ(binding(511), unbound);

    // Completed on the audio thread, which only tries the lock.
    manager.armLearn(0, 0x10);
    manager.beginLearn(50, nullptr, 0, nullptr);
    MidiLearn* completed = nullptr;
    std::thread audio([&] { completed = manager.defineStep(0, -1, 0x10, 0, 1, 0); });
    audio.join();
    ASSERT_NE(completed, nullptr);
    // The id is copied now because clearLearns below takes the learn away, while the id is still
    // needed to check its binding.
    const int completedId = completed->number;
    EXPECT_EQ(binding(completedId), std::make_pair(50, 0));

    // Held by another thread, the table still answers what it last published.
    manager.tableMutex().lock();
    std::pair<int, int> read;
    // If hostBinding waited for the lock, join would never return, because this thread unlocks
    // only afterwards.
    std::thread host([&] { read = binding(7); });
    host.join();
    manager.tableMutex().unlock();
    EXPECT_EQ(read, std::make_pair(45, 4));

    manager.clearLearns(1, 0);
    for (int id : {7, completedId})
        EXPECT_EQ(binding(id), unbound) << id;
}

TEST(MidiLearnTable, OneLearnIsResetUnderTheLockAndTheListenersHear)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    RecordingListener listener;
    manager.addListener(&listener);
    MidiLearn* kept = manager.addLearn(12, 0xB0, 7, 0, 0, 0, 1, 0, nullptr, 0, 0);
    MidiLearn* dropped = manager.addLearn(12, 0xB0, 8, 0, 0, 0, 1, 0, nullptr, 0, 0);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    dropped->addCapturePoint(5, 0.5f, nullptr, -1, 0, nullptr);
    // Drops whatever the set-up calls reported, so the counts below cover the resets alone.
    listener.calls.clear();

    EXPECT_EQ(manager.resetTableLearn(dropped), 1);
    EXPECT_EQ(manager.findLearn(12, -1, 8, -1, -1, nullptr, 0, 0), nullptr);
    MidiLearn* left = manager.findLearn(12, -1, -1, -1, -1, nullptr, 0, 0);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->number, 7);
    EXPECT_EQ(manager.findLearn(12, -1, -1, -1, -1, nullptr, 1, 0), nullptr);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].target, 12);

    // Nothing, or a learn the table does not hold, changes nothing.
    MidiLearn stranger;
    EXPECT_EQ(manager.resetTableLearn(nullptr), 0);
    EXPECT_EQ(manager.resetTableLearn(&stranger), 0);
    EXPECT_EQ(listener.calls.size(), 1u);
    EXPECT_NE(manager.findLearn(12, -1, 7, -1, -1, nullptr, 0, 0), nullptr);
}

namespace {

// A listener that reads the table while it is told of a change, as the
// window's pages do to refresh their learn texts.
class ReadingListener : public MidiLearnListener {
public:
    void learnChanged(int target, MidiLearn*, MidiLearnManager* manager, int) override
    {
        MidiLearn copy;
        // A notice can carry target -1, as after an unlearn, and then there is no learn to look
        // up.
        if (target >= 0 && manager->copyLearnOfTarget(target, 0, copy) == 1)
            numbers.push_back(copy.number);
        if (manager->copyLearnAtLocked(0, copy) == 1)
            firsts.push_back(copy.number);
    }
    std::vector<int> numbers, firsts;
};

} // namespace

// Listeners are called with the table's lock held; their reads must not wait
// for it, whether the notice comes at once or from the audio thread's queue.
TEST(MidiLearnTable, AListenerReadsTheTableWhileItIsToldOfAChange)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    ReadingListener listener;
    manager.addListener(&listener);
    ASSERT_NE(manager.addLearn(12, 0xB0, 21, 0, 0, 0, 1, 0, nullptr, 0, 0), nullptr);
    // The calls run on their own thread so that the test can put a limit of ten seconds on them.
    auto told = std::async(std::launch::async, [&] {
        manager.notifyListeners(12, nullptr, 1, 0);
        manager.armLearn(0, 0xB0);
        manager.beginLearn(13, nullptr, 0, nullptr);
        // The target is already given, so controller 22 completes the learn. Its notice may wait
        // in the queue until deliverPendingNotices.
        manager.defineStep(0, 22, 0xB0, 64, 0, 0);
        manager.deliverPendingNotices();
    });
    ASSERT_EQ(told.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "a listener's read waited for the lock its own thread holds";
    // The listener is declared after the manager and is destroyed before it, so its pointer must
    // not stay in the manager's list.
    manager.removeListener(&listener);
    ASSERT_GE(listener.numbers.size(), 2u);
    // The first notice names target 12, whose learn has number 21; the last names 13, completed
    // with number 22.
    EXPECT_EQ(listener.numbers.front(), 21);
    EXPECT_EQ(listener.numbers.back(), 22);
    EXPECT_EQ(listener.firsts.front(), 21);
    // Outside a notice the reads take the lock as before.
    MidiLearn copy;
    EXPECT_EQ(manager.copyLearnOfTarget(13, 0, copy), 1);
    EXPECT_EQ(copy.number, 22);
}
