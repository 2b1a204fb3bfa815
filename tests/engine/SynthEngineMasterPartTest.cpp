// The part engine answering the master of a multi through the part
// interface only.
#include "CustomControl.h"
#include "EngineEventQueue.h"
#include "IntArray.h"
#include "ModControllerMap.h"
#include "PartEngineUnderTest.h"
#include "TestSupport.h"
#include "TuningTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Keeps the mode of each stopJobs call in order, so a test can see that a call through the
// interface arrives with its argument unchanged. It also opens the note tables for writing, which
// the noteTable test needs.
class JobEngine : public PartEngineUnderTest {
public:
    int stopJobs(int mode) override
    {
        stops.push_back(mode);
        return 1;
    }
    // Returns the array itself by reference, so a write lands in the engine and both dimensions
    // stay part of the type.
    int32_t (&tables())[2][128] { return noteTables_; }
    std::vector<int> stops;
};

TEST(PartEngineAsMasterPart, KeepsWhatTheMasterSets)
{
    JobEngine engine;
    MasterPart& part = engine;
    EXPECT_EQ(engine.sustainEnabled(), 1);  // a part sustains until told otherwise
    part.setLatch(1);
    part.setTriggerMode(2);
    part.setSustainEnable(0);
    part.setSpigotStreaming(0);
    part.setRoundRobinAlgorithm(1);
    part.setMidiChannel(5);
    EXPECT_EQ(engine.latchOn(), 1);
    EXPECT_EQ(engine.triggerMode(), 2);
    EXPECT_EQ(engine.sustainEnabled(), 0);
    EXPECT_EQ(engine.spigotStreaming(), 0);
    EXPECT_EQ(engine.roundRobinAlgorithm(), 1);
    EXPECT_EQ(engine.midiChannel(), 5);

    part.setReferencePitch(442.0f);
    EXPECT_FLOAT_EQ(engine.tuning().referenceFrequency(), 442.0f);
    part.setReferencePitch(200.0f);  // at or below 220 Hz the table keeps its pitch
    EXPECT_FLOAT_EQ(engine.tuning().referenceFrequency(), 442.0f);

    // The master's maps and settings are shared, not copied.
    ModControllerMap shared;
    // Taken before the shared map is installed: afterwards controllerMap() names the shared one,
    // and there would be nothing to compare with once null is passed.
    ModControllerMap& own = engine.controllerMap();
    part.setControllerMap(&shared);
    EXPECT_EQ(&engine.controllerMap(), &shared);
    part.setControllerMap(nullptr);
    EXPECT_EQ(&engine.controllerMap(), &own);
    // Only the address of marker counts. The casts give three pointers that the test compares but
    // does not read through.
    int marker = 0;
    part.setMpeSettings(reinterpret_cast<MPE*>(&marker));
    part.setInputMapper(reinterpret_cast<InputMapper*>(&marker));
    part.setPatchIndex(reinterpret_cast<Index*>(&marker));
    EXPECT_EQ(static_cast<void*>(engine.mpeSettings()), &marker);
    EXPECT_EQ(static_cast<void*>(engine.inputMapper()), &marker);
    EXPECT_EQ(static_cast<void*>(engine.patchIndex()), &marker);

    part.stopBackgroundJobs(1);
    part.stopBackgroundJobs(0);
    EXPECT_EQ(engine.stops, (std::vector<int>{1, 0}));
}

TEST(PartEngineAsMasterPart, CustomControlListsAndSetsItsTargets)
{
    JobEngine engine;
    CustomControl knob;
    knob.setKind(7);
    knob.addRoutingTo(8, 1);
    knob.addRoutingTo(430, 1);
    ASSERT_TRUE(engine.setCustomControl(4, knob));
    MasterPart& part = engine;
    IntArray driven;
    part.setCustomControl(2556, 0.6f, driven);
    // The driven list runs against the order of adding: 430 was routed last and comes first. The
    // target index of controlTargetValue follows the order of adding, so 8 is target 0 and 430 is
    // target 1.
    ASSERT_EQ(driven.count(), 2);
    EXPECT_EQ(driven.at(0), 430);
    EXPECT_EQ(driven.at(1), 8);
    EXPECT_FLOAT_EQ(engine.getParameterValue(2556, false), 0.6f);
    EXPECT_FLOAT_EQ(engine.getParameterValue(8, false), engine.controlTargetValue(4, 0, 0.6f));
    EXPECT_FLOAT_EQ(engine.getParameterValue(430, false), engine.controlTargetValue(4, 1, 0.6f));

    // A layer parameter goes through the part's own setter.
    EXPECT_EQ(part.setLayerParameter(20, 0, 0.3f), 0.0f);
    EXPECT_FLOAT_EQ(engine.getParameterValue(20, false), 0.3f);
}

TEST(PartEngineAsMasterPart, AuditionQueuesEngineNotes)
{
    JobEngine engine;
    // The default length depends on the rate: a length of -1 becomes 4 * 48000 = 192000 samples.
    engine.setSampleRate(48000.0f);
    MasterPart& part = engine;
    EngineEventRecord records[4];
    struct Case {
        int note, velocity, length, mode;
        std::vector<std::vector<int>> due;  // {elapsed, status, note, velocity} per record, in turn
    };
    // Mode 0 queues a note-on and its note-off, mode 1 the note-on alone and mode 2 the note-off
    // alone, at once and whatever the length. Note -1 becomes 60, and a note-off carries velocity
    // 0.
    const Case cases[] = {
        {64, 100, 1000, 0, {{0, 0x90, 64, 100}, {1000, 0x80, 64, 0}}},
        {-1, 90, -1, 0, {{0, 0x90, 60, 90}, {192000, 0x80, 60, 0}}},  // four seconds at 48 kHz
        {70, 100, 500, 1, {{0, 0x90, 70, 100}}},
        {70, 100, 500, 2, {{0, 0x80, 70, 0}}},
    };
    for (const Case& c : cases) {
        part.auditionNote(c.note, c.velocity, c.length, c.mode);
        EXPECT_EQ(engine.eventQueue().pendingCount(), int(c.due.size()));
        for (const auto& want : c.due) {
            // The edge is checked from both sides. For a record due at 1000, 999 elapsed samples
            // give nothing and one more gives the record; a record due at 0 comes out with no time
            // elapsed.
            if (want[0] > 0)
                EXPECT_EQ(engine.eventQueue().popDue(records, 4, want[0] - 1), 0) << "not due early";
            ASSERT_EQ(engine.eventQueue().popDue(records, 4, want[0] > 0 ? 1 : 0), 1);
            EXPECT_EQ(records[0].event[24], want[1]);
            EXPECT_EQ(records[0].event[25], want[2]);
            EXPECT_EQ(records[0].event[26], want[3]);
            EXPECT_EQ(records[0].event[31], SynthEngine::kEngineNoteTag);
            EXPECT_EQ(records[0].owner, static_cast<void*>(&engine));
        }
        EXPECT_EQ(engine.eventQueue().pendingCount(), 0);
    }
    // 128 is one past the highest MIDI note. Unlike -1 it has no substitute, so neither a note-on
    // nor a note-off is queued.
    part.auditionNote(128, 100, 10, 0);  // no such note
    EXPECT_EQ(engine.eventQueue().pendingCount(), 0);
}

TEST(PartEngineAsMasterPart, NoteTablesAreTheEnginesOwn)
{
    JobEngine engine;
    engine.tables()[0][60] = 3;
    engine.tables()[1][61] = 4;
    MasterPart& part = engine;
    EXPECT_EQ(part.noteTable(0)[60], 3);
    EXPECT_EQ(part.noteTable(1)[61], 4);
    // Note 61 was written in table 1 only, so a zero here shows that the two tables are not mixed
    // up.
    EXPECT_EQ(part.noteTable(0)[61], 0);
}

TEST(PartEngineAsMasterPart, MasterScaleIsReadFromTheTuningFolder)
{
    JobEngine engine;
    SimpleString data;
    engine.getDataFolder(data);
    const std::string folder = std::string(data.text()) + "/Settings Library/Presets/Tuning File/Test";
    brastel::test::runCommand("mkdir -p '" + folder + "'");
    // Writes 128 lines of n * 100 cents, except that note 69 gets 6930 in place of 6900. The paths
    // are quoted because they contain spaces.
    ASSERT_EQ(brastel::test::runCommand(
                  brastel::test::systemPython() +
                  " -c \"import sys; f=open(sys.argv[1],'w'); f.write('[Tuning]\\n'); "
                  "[f.write('note %d=%d\\n' % (n, n*100 + (30 if n == 69 else 0))) for n in range(128)]\" '" +
                  folder + "/Raised A.tun'"),
              0);
    MasterPart& part = engine;
    // Any spelling before the tuning folder: the data folder's copy is read.
    EXPECT_EQ(part.loadTuningFile("/elsewhere/Settings Library/Presets/Tuning File/Test/Raised A.tun"), 1);
    TuningTable equal;
    equal.setEqualTemperament();
    // Dividing by equal temperament leaves just the 30 cents: 2^(30/1200) is about 1.0175, well
    // outside the tolerance around 1.
    EXPECT_NEAR(engine.tuning().noteFrequency(69, 0, 440.0f) / equal.noteFrequency(69, 0, 440.0f),
                std::pow(2.0, 30.0 / 1200.0), 1e-3);
    EXPECT_TRUE(engine.tuningPath().isEmpty());  // the part's own scale path stays
    // A failed load does not keep the scale read before: the ratio for note 69 falls back to 1,
    // which is equal temperament.
    EXPECT_EQ(part.loadTuningFile("/no/tuning/here.tun"), 0);
    EXPECT_NEAR(engine.tuning().noteFrequency(69, 0, 440.0f) / equal.noteFrequency(69, 0, 440.0f), 1.0, 1e-6);
}

}  // namespace
