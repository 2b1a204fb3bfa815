// The master of a multi over stand-in parts: the global index space, the
// side effects of the master's parameters, names and display texts, reset,
// teardown and the small operations that forward to the parts.
#include "DadudOzuduv.h"
#include "HostListener.h"
#include "InputMapper.h"
#include "MasterTestEngine.h"
#include "MultiMasterFakes.h"
#include "SampleDatabaseWithSpigots.h"
#include "ThreadPool.h"
#include "DiskQueries.h"
#include "MidiLearn.h"
#include "TuningTable.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

namespace {

// The store is declared before the multi, so it is built first and destroyed last, and the multi's
// whole life falls inside the store's. The parts are built in SetUp because the tests reach into
// them through fake(i) from their first line.
struct MultiFixture : ::testing::Test {
    void SetUp() override
    {
        multi.reset(new Multi);
        multi->constructPartEngines(nullptr);
    }
    ScopedStore store;
    std::unique_ptr<Multi> multi;
};

// Maps a global index to its owner. Parts start at 756 with 2974 parameters each: 24547 - 756 =
// 23791 = 7 * 2974 + 2973, so part 7, offset 2973. The racks hold 68 parameters each: rack 0
// covers 413 to 480, 481 is a hole, and racks 1 to 4 run on from 482, since 482 + 3 * 68 + 67 =
// 753.
TEST(MultiMaster, SplitParameterIndex)
{
    ScopedStore store;
    Multi m;
    struct Case {
        // Here q is the offset inside the part and p the part itself. An index outside the parts
        // expects -1 in both, and one outside the racks expects -1 in the rack pair.
        int index, q, p, rack, rackParameter;
    } cases[] = {
        {481, -1, -1, -1, -1}, {413, -1, -1, 0, 0},    {480, -1, -1, 0, 67},  {482, -1, -1, 1, 0},
        {753, -1, -1, 4, 67},  {412, -1, -1, -1, -1},  {755, -1, -1, -1, -1}, {756, 0, 0, -1, -1},
        {24547, 2973, 7, -1, -1}, {756 + 2974 * 2 + 5, 5, 2, -1, -1},
    };
    for (const Case& c : cases) {
        // The outputs start at 9, a value no row expects, so an output that the call leaves
        // unwritten fails the comparison, also where -1 is due.
        int q = 9, p = 9, r = 9, k = 9;
        m.splitParameterIndex(c.index, &q, &p, &r, &k);
        EXPECT_EQ(q, c.q) << c.index;
        EXPECT_EQ(p, c.p) << c.index;
        EXPECT_EQ(r, c.rack) << c.index;
        EXPECT_EQ(k, c.rackParameter) << c.index;
    }
    m.splitParameterIndex(753, nullptr, nullptr, nullptr, nullptr);  // all outputs optional
    EXPECT_EQ(m.partParameterBase(7), 756 + 7 * 2974);
    // 756 + 8 * 2974 = 24548, one more than the last valid index in the table above.
    EXPECT_EQ(m.parameterCount(), 24548);
}

// Building the parts must happen once however often it is asked for, and each part must come out
// holding the master's own undo manager, MPE settings and input mapper, not copies: the checks
// compare addresses.
TEST_F(MultiFixture, ConstructsPartsOnceAndWiresThem)
{
    EXPECT_EQ(multi->created, 8);
    EXPECT_EQ(multi->partsConstructed(), 1);
    multi->constructPartEngines(nullptr);
    EXPECT_EQ(multi->created, 8);
    EXPECT_NE(multi->backgroundLoader(), nullptr);
    EXPECT_NE(multi->thinRule(), nullptr);
    EXPECT_EQ(multi->part(8), nullptr);
    // The cast moves the pointer to the matching base inside the multi, so the comparison is
    // between addresses of the same base object.
    EXPECT_EQ(multi->getMidiLearnManager(), static_cast<MidiLearnManager*>(multi.get()));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(multi->part(i)->getUndoManager(), static_cast<UndoManager*>(multi.get()));
        EXPECT_EQ(multi->fake(i).mpe, &multi->mpeSettings());
        EXPECT_EQ(multi->fake(i).mapper, multi->inputMapper());
    }
    ASSERT_NE(multi->inputMapper(), nullptr);
    // The part's parameter values through the global index, both ways.
    multi->setParameter(756 + 2974 * 3 + 10, 0, 0, 0.4f);
    EXPECT_FLOAT_EQ(multi->getParameter(756 + 2974 * 3 + 10), 0.4f);
    EXPECT_FLOAT_EQ(multi->fake(3).getParameter(10), 0.4f);
    // The result is 0.25 although 0.4 was sent, so it must not be mistaken for the parameter's new
    // value.
    EXPECT_FLOAT_EQ(multi->lastSetResult(), 0.25f);
    // 24548 equals the parameter count and is therefore the first index past the end. Reading
    // there, far beyond it or below zero answers 0.
    EXPECT_FLOAT_EQ(multi->getParameter(24548), 0.0f);
    EXPECT_FLOAT_EQ(multi->getParameter(100000), 0.0f);
    EXPECT_FLOAT_EQ(multi->getParameter(-1), 0.0f);
}

// A part's parameter name is prefixed with the part number counted from one, so part 2 gives
// "3Cutoff". A part parameter without a name falls back to its global index: 756 + 5948 + 12 =
// 6716. Past the last parameter the name is a bare "unnamed".
TEST_F(MultiFixture, NamesOfPartAndMasterParameters)
{
    char text[51];
    multi->getParameterName(756 + 2974 * 2 + 10, text);
    EXPECT_STREQ(text, "3Cutoff");
    multi->getParameterName(756 + 2974 * 2 + 12, text);
    EXPECT_STREQ(text, "unnamed6716_");
    multi->getParameterName(24548, text);
    EXPECT_STREQ(text, "unnamed");
    // A smaller host buffer gets a cut, terminated name.
    char small[8];
    // Filling the buffer with x makes a missing terminator visible. "3A name" has seven
    // characters, so with its terminator it takes up the eight bytes exactly.
    std::memset(small, 'x', sizeof small);
    multi->getParameterName(756 + 2974 * 2 + 11, small, sizeof small);
    EXPECT_STREQ(small, "3A name");
    multi->getParameterName(4, text);
    EXPECT_STRNE(text, "unnamed");
    EXPECT_STRNE(text, "");
    // Text: part parameters answer with their own key, master ones by key.
    multi->getParameterText(756 + 2974 + 42, text, sizeof text, true, false);
    EXPECT_STREQ(text, "key42");
    // 755 lies after the last rack parameter (753) and before the first part (756), and its text
    // comes back empty.
    multi->getParameterText(755, text, sizeof text, true, false);
    EXPECT_STREQ(text, "");
    multi->getParameterText(396, text, sizeof text, true, false);
    EXPECT_STREQ(text, "LinkCustom");
}

// A press selects the button's own mode, or mode 0 if that mode is already on: button 2 takes mode
// 0 to 2 and mode 2 back to 0. The button itself reads 0 again afterwards, and each part gets a
// stop of kind 2.
TEST_F(MultiFixture, ModeButtonsStepTheMapModeAndStopVoices)
{
    struct Case {
        int button, before, after;
    } cases[] = {{1, 1, 0}, {1, 0, 1}, {1, 2, 1}, {2, 0, 2}, {2, 2, 0}, {3, 3, 0}, {3, 1, 3}};
    for (const Case& c : cases) {
        // The starting mode is set before the stop lists are cleared, so the lists checked below
        // hold the press's stops and nothing from the setup.
        multi->setParameter(4, 0, 0, indexToParameterValue(c.before));
        for (int i = 0; i < 8; ++i)
            multi->fake(i).stops.clear();
        multi->setParameter(c.button, 0, 0, 1.0f);
        EXPECT_EQ(parameterValueToIndex(multi->getParameter(4)), c.after) << c.button << " " << c.before;
        EXPECT_FLOAT_EQ(multi->getParameter(c.button), 0.0f);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(multi->fake(i).stops, std::vector<int>{2});
    }
    // A release (value 0) stops the voices but leaves the mode.
    multi->setParameter(4, 0, 0, indexToParameterValue(1));
    multi->setParameter(1, 0, 0, 0.0f);
    EXPECT_EQ(parameterValueToIndex(multi->getParameter(4)), 1);
    // One stop is left from the last press in the table and the second comes from the release, as
    // the lists are not cleared in between.
    EXPECT_EQ(multi->fake(5).stops.size(), 2u);
}

// Follows single master parameters down to the parts. The per-part fields are runs of consecutive
// indices, base plus part number, so 129 + 2 is the latch of part 2 and 313 + 6 the channel of
// part 6.
TEST_F(MultiFixture, PanicAndPartFieldsReachTheParts)
{
    multi->setParameter(91, 0, 0, 1.0f);
    EXPECT_FLOAT_EQ(multi->getParameter(91), 0.0f);
    EXPECT_EQ(multi->fake(7).stops, std::vector<int>{3});
    multi->applyParameterChange(129 + 2, 1.0f);
    EXPECT_EQ(multi->fake(2).latch, 1);
    multi->applyParameterChange(129 + 2, 0.0f);
    EXPECT_EQ(multi->fake(2).latch, 0);
    EXPECT_EQ(multi->fake(2).stops.back(), 0);
    // Off again (a reset or a load re-applies it): the notes playing now stay.
    const size_t stops = multi->fake(2).stops.size();
    multi->applyParameterChange(129 + 2, 0.0f);
    EXPECT_EQ(multi->fake(2).stops.size(), stops);
    // Part 3 was never latched, so switching its latch off must not cut its notes: the stop count
    // stays as the panic left it.
    const size_t neverLatched = multi->fake(3).stops.size();
    multi->applyParameterChange(129 + 3, 0.0f);
    EXPECT_EQ(multi->fake(3).stops.size(), neverLatched);
    multi->applyParameterChange(146 + 1, indexToParameterValue(2));
    EXPECT_EQ(multi->fake(1).trigger, 2);
    multi->applyParameterChange(163 + 4, 0.0f);
    EXPECT_EQ(multi->fake(4).sustain, 0);
    multi->applyParameterChange(313 + 6, indexToParameterValue(9));
    EXPECT_EQ(multi->fake(6).channel, 9);
    // A neighbour is checked too, since a wrong base or a write to every part would change part
    // 5's channel as well.
    EXPECT_EQ(multi->fake(5).channel, -1);
    // The third argument is 1 here and for 389 below because global settings ignore a change made
    // without it. One is checked on the first part and the other on the last.
    multi->setParameter(380, 0, 1, indexToParameterValue(1));
    EXPECT_EQ(multi->fake(0).spigot, 1);
    multi->setParameter(389, 0, 1, indexToParameterValue(3));
    EXPECT_EQ(multi->fake(7).roundRobin, 3);
}

// With 396 on, moving part 0's custom control also moves what that control drives in the other
// parts: target 100 follows at 0.7 and target 200 runs the other way, 1 - 0.7 = 0.3. Their own
// control 2560 stays at 0.
TEST_F(MultiFixture, LinkedCustomControlsDriveTheOtherParts)
{
    const int control = 756 + 2560;
    multi->setParameter(396, 0, 1, 1.0f);
    ASSERT_GT(multi->getParameter(396), 0.5f);
    multi->setParameter(control, 0, 0, 0.7f);
    EXPECT_FLOAT_EQ(multi->fake(0).getParameter(2560), 0.7f);
    for (int o = 1; o < 8; ++o) {
        EXPECT_FLOAT_EQ(multi->fake(o).getParameter(100), 0.7f) << o;
        EXPECT_FLOAT_EQ(multi->fake(o).getParameter(200), 0.3f) << o;
        EXPECT_FLOAT_EQ(multi->fake(o).getParameter(2560), 0.0f) << o;
    }
    // The link is a global setting, so reset must keep it. This is checked while it is on and
    // again at the end while it is off.
    multi->reset();
    EXPECT_GT(multi->getParameter(396), 0.5f);
    // Off: only the part's own control moves.
    multi->setParameter(396, 0, 1, 0.0f);
    multi->setParameter(control, 0, 0, 0.2f);
    EXPECT_FLOAT_EQ(multi->fake(0).getParameter(100), 0.2f);
    // Part 1 still holds the 0.7 from the linked move, which shows that the 0.2 did not reach it.
    EXPECT_FLOAT_EQ(multi->fake(1).getParameter(100), 0.7f);
    multi->reset();
    EXPECT_FLOAT_EQ(multi->getParameter(396), 0.0f);
}

// Every value written here differs from the one reset must bring back, for example 0.1 against
// 0.75, so a field that reset skips shows up for the part concerned.
TEST_F(MultiFixture, ResetRestoresPartMixing)
{
    for (int i = 0; i < 8; ++i) {
        multi->setParameter(112 + i, 0, 0, 0.1f);
        multi->setParameter(95 + i, 0, 0, 0.9f);
        multi->setParameter(180 + i, 0, 0, 1.0f);
        multi->setParameter(163 + i, 0, 0, 0.0f);
    }
    multi->tuningFilePath = "some.tun";
    multi->reset();
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(multi->getParameter(112 + i), 0.75f);
        EXPECT_FLOAT_EQ(multi->getParameter(95 + i), 0.5f);
        EXPECT_FLOAT_EQ(multi->getParameter(180 + i), 0.0f);
        EXPECT_FLOAT_EQ(multi->getParameter(163 + i), 1.0f);
    }
    EXPECT_STREQ(multi->tuningFilePath.text(), "");
}

// Without the third argument set to 1, a change to a global setting is refused: the call returns 0
// and the value stays. With it, the value changes, goes to the preference store and takes effect
// in the sample database.
TEST_F(MultiFixture, GlobalSettingsNeedThePersistFlag)
{
    // The starting value is read rather than assumed, because it is not set by this test.
    const float before = multi->getParameter(377);
    EXPECT_FLOAT_EQ(multi->setParameter(377, 0, 0, 0.9f), 0.0f);
    EXPECT_FLOAT_EQ(multi->getParameter(377), before);
    EXPECT_EQ(ScopedStore::get("RhEngine", "StreamPrimer") == "0.900000000", false);
    multi->setParameter(377, 0, 1, 0.3f);
    EXPECT_FLOAT_EQ(multi->getParameter(377), 0.3f);
    // The float nearest to 0.3, written with nine decimals, is 0.300000012, so this is the exact
    // text to expect.
    EXPECT_EQ(ScopedStore::get("RhEngine", "StreamPrimer"), "0.300000012");
    // The running database follows at once: 0.3 * 100000 = 30000 frames, the same figure that the
    // display text gives for this parameter.
    EXPECT_EQ(SampleDatabaseWithSpigots::getInstance()->preloadFrames.load(), 30000);
    // The saved file, read by python3's xml.etree.
    std::string out;
    // This has to succeed before the output is looked at, since a script that failed to run would
    // leave nothing useful in it.
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " " +
                                            brastel::test::sourcePath("tests/master/scripts/user_settings.py") +
                                            " check '" + store.path + "'",
                                        &out),
              0);
    EXPECT_NE(out.find("StreamPrimer=0.300000012"), std::string::npos) << out;
}

TEST_F(MultiFixture, DisplayTexts)
{
    char text[64];
    struct Case {
        int index;
        float value;
        const char* expected;
    } cases[] = {
        {377, 0.004f, "1000 Samples"},
        {377, 0.3f, "30000 Samples"},
        {378, 0.5f, "240000 Bytes"},
        {378, 0.0f, "1000 Bytes"},
        {381, 0.5f, "Off"},
        {381, 0.6f, "On"},
        {382, 0.25f, "0.25 Sec"},
        {383, 1.0f, "Retain Sh. Memory On"},
        {756 + 2974 * 4 + 3, 0.5f, "p3=0.50"},
    };
    for (const Case& c : cases) {
        multi->getParameterDisplay(c.index, text, c.value);
        EXPECT_STREQ(text, c.expected) << c.index;
    }
    // For this parameter the display shows the stored 0.123 and ignores the 0.9 passed in.
    multi->setParameter(300, 0, 0, 0.123f);
    multi->getParameterDisplay(300, text, 0.9f);
    EXPECT_STREQ(text, "0.123");
    multi->getParameterDisplay(24548, text, 0.5f);
    EXPECT_STREQ(text, "");
    multi->setParameter(756 + 2974 + 10, 0, 0, 0.75f);
    // The value passed is the smallest normal float. It acts as a marker that asks for the
    // parameter's current value, hence 0.75 in the text.
    multi->getParameterDisplay(756 + 2974 + 10, text, 1.17549435e-38f);
    EXPECT_STREQ(text, "p10=0.75");
    char small[5];
    // Five bytes leave room for four characters and the terminator.
    multi->getParameterDisplay(383, small, sizeof small, 0.0f);
    EXPECT_STREQ(small, "Reta");
}

TEST_F(MultiFixture, LiveStepReportsTheNextSlot)
{
    // The multi listens to itself, so that whatever it tells the host ends up in its reports list.
    multi->setHostListener(multi.get());
    // Simple behaviour's slots are 26 .. 33; slot 2 is current.
    const int first = 26;
    multi->setParameter(first + 2, 0, 0, 1.0f);
    ASSERT_GT(multi->getParameter(first + 2), 0.01f);
    multi->reports.clear();
    // The step sends several reports and the new slot comes last, so the last entry is the one to
    // look at. From slot 2 a forward step gives slot 3, parameter 29.
    multi->stepLiveSequence(1, 1, 1);
    ASSERT_EQ(multi->reports.size(), 9u);
    EXPECT_EQ(multi->reports.back().first, first + 3);
    EXPECT_FLOAT_EQ(multi->reports.back().second, 1.0f);
    multi->reports.clear();
    // With a last argument of 0 the step goes backwards. It reports slot 1, not 2, because the
    // forward step above only reported slot 3 and left slot 2 current.
    multi->stepLiveSequence(1, 1, 0);
    EXPECT_EQ(multi->reports.back().first, first + 1);
    // The editor's press reports a velocity between 0.6 and 1.
    multi->reports.clear();
    multi->controlParameterChanged(first + 5, 7, 1.0f);
    ASSERT_EQ(multi->reports.size(), 1u);
    EXPECT_GE(multi->reports[0].second, 0.6f);
    EXPECT_LE(multi->reports[0].second, 1.0f);
    // The trigger source noted for the press must be cleared again afterwards, or a later trigger
    // could be taken for one from the editor.
    EXPECT_EQ(multi->inputMapper()->pendingTriggerSource(), InputMapper::kSourceNone);
}

// A frequency change and a scale named in the preferences must both reach each part's table, and
// through a single load. The setter only marks the load as pending; runMainThreadTasks carries it
// out.
TEST(MultiMaster, MasterTuningFromPythonPreferencesAndScale)
{
    const std::string folder = brastel::test::makeTempDir("mastertune");
    const std::string prefs = folder + "/User Settings.xml";
    const std::string tun = folder + "/Test Scale.tun";
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " " +
                                        brastel::test::sourcePath("tests/master/scripts/master_tuning.py") +
                                        " write '" + prefs + "' '" + tun + "'"),
              0);
    // Any shared store is dropped first, so that initialize reads the file the script has just
    // written.
    PreferenceStore::releaseShared();
    SimpleString p(prefs.c_str());
    PreferenceStore::initialize(&p);
    {
        // The inner block destroys the multi before the shared store is released below.
        Multi m;
        m.constructPartEngines(nullptr);
        // This parameter takes its value in Hz, not as a fraction between 0 and 1.
        m.setParameter(93, 0, 0, 442.0f);
        EXPECT_FLOAT_EQ(m.masterTuningFrequency(), 442.0f);
        EXPECT_TRUE(m.scaleLoadPending());
        EXPECT_TRUE(m.fake(0).tuningLoads.empty());  // not on the setting thread
        m.runMainThreadTasks();
        TuningTable equal;
        // An equal tempered table at 440 serves as the yardstick. The ratio to it holds just the
        // new reference and the scale's offset: 442 / 440 * 2^(50/1200) is about 1.034 for note
        // 60, and with -25 cents about 0.990 for note 62.
        equal.setEqualTemperament();
        for (int i = 0; i < 8; ++i) {
            FakePart& f = m.fake(i);
            EXPECT_FLOAT_EQ(f.table.referenceFrequency(), 442.0f);
            ASSERT_EQ(f.tuningLoads.size(), 1u);
            EXPECT_EQ(f.tuningLoads[0], tun);
            // The table steps linearly between semitones, a few cents' tenths
            // from the exact ratio; equal temperament would be 0.03 away.
            EXPECT_NEAR(f.table.noteFrequency(60, 0, 440.0f) / equal.noteFrequency(60, 0, 440.0f),
                        442.0 / 440.0 * std::pow(2.0, 50.0 / 1200.0), 1e-3);
            EXPECT_NEAR(f.table.noteFrequency(62, 0, 440.0f) / equal.noteFrequency(62, 0, 440.0f),
                        442.0 / 440.0 * std::pow(2.0, -25.0 / 1200.0), 1e-3);
        }
        EXPECT_FALSE(m.scaleLoadPending());
    }
    PreferenceStore::releaseShared();
}

// The first round cancels straight after queueing, when jobs may not have started. The second
// waits until at least one is running, so the cancel has to sit out its 40 ms.
TEST_F(MultiFixture, CancelAllBackgroundJobsWaitsForThePool)
{
    // A queued job is dropped, a running one is waited for: either way the
    // pool is idle afterwards and no job is left half done.
    static std::atomic<int> started{0}, finished{0};
    ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
    struct Job {
        static void run(void*)
        {
            started.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            finished.fetch_add(1);
        }
    };
    for (int round = 0; round < 2; ++round) {
        started = 0;
        finished = 0;
        for (int j = 0; j < 4; ++j)
            ASSERT_TRUE(ThreadPool::addJob(nullptr, &Job::run, 3, 0, false, true));
        if (round == 1)
            while (started.load() == 0)
                std::this_thread::yield();
        multi->cancelAllBackgroundJobs();
        // Equal counts mean that no job was still between its two increments when the cancel
        // returned.
        EXPECT_EQ(finished.load(), started.load());
        int pending = -1, threads = -1;
        EXPECT_EQ(ThreadPool::getSubPoolStatus(0, &pending, &threads), 0);
        EXPECT_EQ(pending, 0);
        // The cancelling flag must be down again, as it is shared by the whole process and would
        // otherwise outlast this call.
        EXPECT_FALSE(DadudOzuduv::cancellingAllJobs());
        if (round == 1)
            EXPECT_GE(finished.load(), 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(finished.load(), started.load());  // nothing ran after the return
    // Each of the two rounds sent every part one stop with the argument 1.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(multi->fake(i).backgroundStops, (std::vector<int>{1, 1}));
    // Teardown cancels once more, then drops the loader, the parts and the block.
    FakePart& first = multi->fake(0);
    EXPECT_EQ(first.backgroundStops.size(), 2u);
    // The parts are gone after this call, so the reference taken above must not be used any more.
    multi->cleanup();
    EXPECT_EQ(multi->part(0), nullptr);
    EXPECT_EQ(multi->backgroundLoader(), nullptr);
    EXPECT_EQ(multi->thinRule(), nullptr);
    EXPECT_EQ(multi->parameterBlock(), nullptr);
    EXPECT_EQ(multi->inputMapper(), nullptr);
}

// Part 8 is out of range and nobody plays, while part -1 addresses all eight. A note of -1 is
// replaced by note 60 at velocity 100.
TEST_F(MultiFixture, AuditionAndNoteTables)
{
    multi->auditionNote(64, 8, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(multi->fake(i).auditions.empty());
    multi->auditionNote(-1, 2, 1);
    ASSERT_EQ(multi->fake(2).auditions.size(), 1u);
    EXPECT_EQ(multi->fake(2).auditions[0][0], 60);
    EXPECT_EQ(multi->fake(2).auditions[0][1], 100);
    EXPECT_EQ(multi->fake(2).auditions[0][3], 1);
    multi->auditionNote(50, -1, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(multi->fake(i).auditions.back()[0], 50);

    // Parts 1 and 3 share note 60. The first table ends up with 9, which is both the larger value
    // and the one from the later part; the second gets 1 + 4 = 5.
    multi->fake(1).notes[0][60] = 5;
    multi->fake(3).notes[0][60] = 9;
    multi->fake(1).notes[1][60] = 1;
    multi->fake(3).notes[1][60] = 4;
    int last[128], combined[128];
    // The 77s show that the call overwrites the caller's array: notes that no part has set must
    // come back as 0.
    std::fill(last, last + 128, 77);
    multi->collectPartNoteTables(last, combined);
    EXPECT_EQ(last[60], 9);
    EXPECT_EQ(combined[60], 5);
    EXPECT_EQ(last[61], 0);
    EXPECT_EQ(combined[0], 0);
}

// The result is the rest of the first line from the attribute on, without the line end, not just
// the version number. An attribute on a later line or without quotes does not count and gives an
// empty text.
TEST(MultiMaster, ReadVersionAttributeTakesTheFirstLineOnly)
{
    const std::string folder = brastel::test::makeTempDir("versattr");
    struct Case {
        const char* contents;
        const char* expected;
    } cases[] = {
        {"<DadudOzuduv vers=\"1.5.0\" x=\"1\">\n<a/>\n", "vers=\"1.5.0\" x=\"1\">"},
        {"<DadudOzuduv>\n<a vers=\"2\"/>\n", ""},
        {"<DadudOzuduv vers=1>\n", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = folder + "/v" + std::to_string(n++) + ".xml";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs(c.contents, f);
        std::fclose(f);
        // Starting from "stale" proves that a search without a match empties the output instead of
        // leaving the old text. The missing file below is held to the same rule.
        SimpleString out("stale");
        DadudOzuduv::readVersionAttribute(path.c_str(), out);
        EXPECT_STREQ(out.text(), c.expected) << c.contents;
    }
    SimpleString out("stale");
    DadudOzuduv::readVersionAttribute((folder + "/missing.xml").c_str(), out);
    EXPECT_STREQ(out.text(), "");
}

// The order matters: the step is added first, then the parameter changes, then completeLastStep
// reads the current value of the parameter named by changeId into valueAfter. The multi keeps the
// step, so the test does not delete it.
TEST_F(MultiFixture, UndoStepOfAParameterGetsItsValue)
{
    UndoStep* step = new UndoStep;
    step->kind = 0;
    step->changeId = 112;
    multi->addStep(step, 0);
    multi->setParameter(112, 0, 0, 0.4f);
    multi->completeLastStep(nullptr);
    ASSERT_NE(multi->getStep(multi->stepCount() - 1), nullptr);
    EXPECT_FLOAT_EQ(multi->getStep(multi->stepCount() - 1)->valueAfter, 0.4f);
}

TEST_F(MultiFixture, ClientsGoToPartOne)
{
    int client = 0;
    multi->attachClient(&client);
    EXPECT_EQ(multi->fake(1).clients, std::vector<void*>{&client});
    EXPECT_TRUE(multi->fake(0).clients.empty());
    multi->detachClient(&client);
    EXPECT_TRUE(multi->fake(1).clients.empty());
    Multi single(1);  // no part 1: nothing to forward to
    single.constructPartEngines(nullptr);
    single.attachClient(&client);
    EXPECT_TRUE(single.fake(0).clients.empty());
}

TEST_F(MultiFixture, AuxiliarySettingIsProcessWide)
{
    multi->setAuxiliarySetting(1);
    EXPECT_EQ(DadudOzuduv::auxiliarySetting(), 1);
    // The setting is not tied to one multi and outlives this one, so the test ends by leaving it
    // at 0.
    multi->setAuxiliarySetting(0);
    EXPECT_EQ(DadudOzuduv::auxiliarySetting(), 0);
}

// A slot's note learn is enabled when its mode is selected and its note switch is on. Mode 1 goes
// with Simple and switch 14; mode 2 goes with both Dual sides, where 39 gates the left and 64 the
// right. Modes 0 and 3 enable none of the three.
TEST_F(MultiFixture, LiveNoteLearnsFollowTheModeAndNoteSwitches)
{
    // Note-on learns on slot parameters 26 (Simple), 51 (DualLeft) and 76
    // (DualRight), and one without a note on 27 (its controller unset).
    MidiLearn* simple = multi->addLearn(26, kLearnKindNote, 60, 0, 0, 0, 0, 0, nullptr, 0, 0);
    MidiLearn* left = multi->addLearn(51, kLearnKindNote, 61, 0, 0, 0, 0, 0, nullptr, 0, 0);
    MidiLearn* right = multi->addLearn(76, kLearnKindNote, 62, 0, 0, 0, 0, 0, nullptr, 0, 0);
    ASSERT_TRUE(simple && left && right);
    struct Case {
        int mode;
        float noof14, noof39, noof64;
        int simpleOn, leftOn, rightOn;
    } cases[] = {
        {0, 1, 1, 1, 0, 0, 0}, {3, 1, 1, 1, 0, 0, 0}, {1, 1, 1, 1, 1, 0, 0},
        {1, 0, 1, 1, 0, 0, 0}, {2, 1, 1, 0, 0, 1, 0}, {2, 1, 0, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        multi->setParameter(14, 0, 0, c.noof14);
        multi->setParameter(39, 0, 0, c.noof39);
        multi->setParameter(64, 0, 0, c.noof64);
        multi->setParameter(4, 0, 0, indexToParameterValue(c.mode));
        // Setting the parameter alone does not update the learns here, so its side effect is run
        // explicitly, after the switches it depends on are in place.
        multi->applyParameterChange(4, multi->getParameter(4));
        EXPECT_EQ(simple->enabled, c.simpleOn) << c.mode;
        EXPECT_EQ(left->enabled, c.leftOn) << c.mode;
        EXPECT_EQ(right->enabled, c.rightOn) << c.mode;
    }
    // From another thread (the audio thread's deferred pass) the learn table
    // is left alone until the main thread's tasks run.
    multi->setParameter(4, 0, 0, indexToParameterValue(1));
    // The thread is joined before the checks, so they see its finished work. The learns still
    // match the last row, mode 2 with the right side on.
    std::thread([&] { multi->applyParameterChange(4, multi->getParameter(4)); }).join();
    EXPECT_EQ(right->enabled, 1);
    EXPECT_EQ(simple->enabled, 0);
    multi->runMainThreadTasks();
    EXPECT_EQ(right->enabled, 0);
    EXPECT_EQ(simple->enabled, 1);
}

TEST_F(MultiFixture, MomentaryParametersGoBackToZero)
{
    for (int index : {20, 21, 45, 46, 70, 71, 364, 365}) {
        // The qualified call runs the base class's setter instead of the master's. The 1 is thus
        // stored first, and the return to 0 is tested on applyParameterChange.
        multi->RhEngine::setParameter(index, 0, 0, 1.0f);
        multi->applyParameterChange(index, 1.0f);
        EXPECT_FLOAT_EQ(multi->getParameter(index), 0.0f) << index;
    }
}

// Without a profile name the switch has no effect on the learn. With one, the learn leaves channel
// 3 and must get it back when the switch goes off, so the learned channel may not be lost
// meanwhile.
TEST_F(MultiFixture, ProfileLearnsAnyChannelOnlyWithAProfile)
{
    MidiLearn* learn = multi->addLearn(112, 0xB0, 7, 3, 0, 0, 0, 0, nullptr, 0, 0);
    ASSERT_NE(learn, nullptr);
    multi->hardwareProfile = "";
    multi->setProfileLearnsAnyChannel(1);
    EXPECT_EQ(learn->channel, 3);
    multi->hardwareProfile = "Some Synth";
    multi->setProfileLearnsAnyChannel(1);
    EXPECT_NE(learn->channel, 3);
    multi->setProfileLearnsAnyChannel(0);
    EXPECT_EQ(learn->channel, 3);
}

TEST_F(MultiFixture, UndoStepOfAnEngineStateGetsTheTextOrAFile)
{
    UndoStep* step = new UndoStep;
    step->kind = 2;
    // A step of kind 2 refers to an engine where the parameter step above used changeId. The text
    // handed to completeLastStep is kept unchanged as the path of the state after the edit.
    step->engine = multi->part(1);
    multi->addStep(step, 0);
    multi->completeLastStep("given.dat");
    EXPECT_STREQ(multi->getStep(multi->stepCount() - 1)->afterPath.text(), "given.dat");
}

TEST(MultiMaster, CheckUserFoldersMakesTheLastLevelOnly)
{
    ScopedStore store;
    Multi m;
    SimpleString data;
    m.getDataFolder(data);
    const std::string root = data.text();
    // A fresh data folder has no "Settings Library": the patch folder's
    // parent is missing, so it is not made and the answer is false.
    brastel::test::runCommand("rm -rf '" + root + "/Settings Library' '" + root + "/Soundsources'");
    EXPECT_FALSE(m.checkUserFolders());
    EXPECT_FALSE(pathExists((root + "/Settings Library/Patches/User").c_str()));
    // With these parents in place the same call succeeds and the User folders exist afterwards.
    brastel::test::runCommand("mkdir -p '" + root + "/Settings Library/Patches' '" + root + "/Soundsources'");
    EXPECT_TRUE(m.checkUserFolders());
    for (const char* made : {"/Settings Library/Patches/User", "/Settings Library/Multis/User", "/Soundsources/User"})
        EXPECT_TRUE(pathExists((root + made).c_str())) << made;
}

} // namespace
