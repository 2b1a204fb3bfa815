// An NRPN learn kept in a multi file and restored with the multi's learns
// moves its target over the full 14-bit range of the data entry pair.
#include "MasterTestEngine.h"
#include "MidiLearn.h"
#include "TestSupport.h"
#include "VexoDadudOzuduv.h"
#include "VexoMasterAudio.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kPartALevel = 756 + 8;  // part 0's layer A level in the master's index space
constexpr int kNrpn = 1000;           // 7 * 128 + 104

TEST(VexoNrpnLearn, ARestoredNrpnLearnTakesFourteenBitValues)
{
    ScopedStore store;
    const std::string multi = brastel::test::makeTempDir("nrpn-multi") + "/Nrpn.mlt_brs";
    {
        VexoDadudOzuduv writer;
        startPlaying(writer);
        writer.ensureInitialState(1);
        ASSERT_NE(writer.addLearn(kPartALevel, kLearnKindController, kNrpn, 0, 0, 0, 1, 1, nullptr, 0, 0), nullptr);
        // The multi file is the multi's text (the host chunk less its zero).
        void* data = nullptr;
        const int length = writer.getChunk(&data, 0) - 1;
        ASSERT_GT(length, 0);
        ASSERT_TRUE(brastel::test::writeFileBytes(multi, std::string(static_cast<const char*>(data), size_t(length))));
    }

    VexoDadudOzuduv master;
    startPlaying(master);
    master.setLoadMidiLearnEnabled(1);  // "LoadNoMIDILearn" 0: a multi read brings its learns
    ASSERT_EQ(ScopedStore::get("General", "LoadNoMIDILearn"), "0");
    ASSERT_EQ(master.openMulti(multi.c_str(), "", 0), 1);
    master.setParameter(1 + InputMapper::kMapMode, 0, 0, 0.0f);  // no performance mode
    constexpr int kBlock = 256;
    HostOutputs out(kBlock);
    master.processReplacing(nullptr, out.pointers, kBlock);
    for (int msb : {1, 32, 64, 127}) {
        SCOPED_TRACE(msb);
        sendNotes(master, {{0xB0, 99, 7, 0}, {0xB0, 98, 104, 1}, {0xB0, 6, msb, 2}, {0xB0, 38, 0, 3}});
        master.processReplacing(nullptr, out.pointers, kBlock);
        master.processReplacing(nullptr, out.pointers, kBlock);
        EXPECT_NEAR(master.getParameter(kPartALevel), msb * 128.0f / 16383.0f, 1e-4f);
    }
}

} // namespace

namespace {

constexpr int kPartOneLevel = 112;  // the master's level of part 1
constexpr int kPartTwoLevel = 113;  // of part 2, which plays nothing here

// The product's master renders in 128-frame steps: a learned controller
// sent ahead of its frame leaves its target alone until the steps before its
// own have rendered, and has set it once its step has.
TEST(VexoLearnTiming, ALearnedControllerSetsItsTargetAtTheStepOfItsFrameNotOnArrival)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    master.setParameter(1 + InputMapper::kMapMode, 0, 0, 0.0f);  // no performance mode
    ASSERT_NE(master.addLearn(kPartOneLevel, kLearnKindController, 20, -1, 0, 0, 1, 0, nullptr, 0, 0), nullptr);
    constexpr int kStep = VexoDadudOzuduv::kRenderLatency;
    HostOutputs out(kStep);
    master.processReplacing(nullptr, out.pointers, kStep);
    const float before = master.getParameter(kPartOneLevel);
    ASSERT_GT(before, 0.2f);
    // Frame 1,000 of the coming host blocks lies in step 7 (frames 896 to 1,023).
    sendNotes(master, {{0xB0, 20, 0, 1000}});
    EXPECT_EQ(master.getParameter(kPartOneLevel), before) << "nothing changes as the event arrives";
    for (int step = 0; step < 6; ++step)
        master.processReplacing(nullptr, out.pointers, kStep);
    EXPECT_EQ(master.getParameter(kPartOneLevel), before) << "steps 0 to 5 leave the level alone";
    master.processReplacing(nullptr, out.pointers, kStep);
    master.processReplacing(nullptr, out.pointers, kStep);
    EXPECT_EQ(master.getParameter(kPartOneLevel), 0.0f) << "the step of the controller's frame set it";
}

// A learned note-on is the learn's: the parts never play it and it is not
// among the held notes, while its learn acts at its step; a note nobody
// learned plays and is held.
TEST(VexoLearnTiming, ALearnedNoteIsTheLearnsAloneAndOtherNotesPlay)
{
    ScopedStore store;
    VexoDadudOzuduv master;
    startPlaying(master);
    loadBuiltInSourcePatch(master, "learned-note");
    ASSERT_NE(master.addLearn(kPartTwoLevel, kLearnKindNote, 60, -1, 0, 1, 1, 0, nullptr, 0, 0), nullptr);
    const float before = master.getParameter(kPartTwoLevel);
    struct Case {
        int key;
        bool learned;
    };
    for (const Case& c : {Case{60, true}, Case{64, false}}) {
        SCOPED_TRACE(c.key);
        constexpr int kBlock = 1024;
        HostOutputs out(kBlock);
        sendNote(master, 0x90, c.key, 100);
        int notes[128], velocities[128];
        master.getHeldNotes(notes, velocities);
        EXPECT_EQ(notes[c.key], c.learned ? 0 : 1);
        master.processReplacing(nullptr, out.pointers, kBlock);
        master.processReplacing(nullptr, out.pointers, kBlock);
        if (c.learned) {
            EXPECT_EQ(out.peak(0), 0.0f) << "no part played the learned note";
            EXPECT_NE(master.getParameter(kPartTwoLevel), before) << "the toggling learn switched the level";
        } else {
            EXPECT_GT(out.peak(0), 0.01f) << "the part plays a note nobody learned";
        }
        sendNote(master, 0x80, c.key, 0);
        for (int b = 0; b < 8; ++b)
            master.processReplacing(nullptr, out.pointers, kBlock);
    }
}

} // namespace
