// The master engine's base: its parameter space and racks, the names of its
// block, the reset, the notice board and the root operations it overrides.
#include "MasterTestEngine.h"

#include "HostListener.h"
#include "MidiLearn.h"
#include "MidiPort.h"

#include <vector>

namespace {

using B = MasterEngineBaseParamBlock;

// Each slot spans 17 places, so 480 - 413 = 67 gives slot 3, position 16. Rack 0 runs from 413 to
// 481, one place more than its four slots need, and 481 counts as slot 4; the other racks start at
// 482, 550, 618 and 686.
TEST(MasterEngineBase, EngineIndexesMapToRackSlotsAndPositions)
{
    TestMaster master;
    struct Case {
        int index, rack, slot, position;
    };
    const Case cases[] = {
        {413, 0, 0, 0}, {430, 0, 1, 0}, {447, 0, 2, 0}, {464, 0, 3, 0}, {414, 0, 0, 1}, {480, 0, 3, 16},
        {481, 0, 4, 0}, {482, 1, 0, 0}, {549, 1, 3, 16}, {550, 2, 0, 0}, {618, 3, 0, 0}, {686, 4, 0, 0},
        {753, 4, 3, 16},
    };
    for (const Case& c : cases) {
        int slot = -1, position = -1;
        EffectUnit* unit = reinterpret_cast<EffectUnit*>(1);
        EXPECT_EQ(master.findRackParameter(c.index, &slot, &position, &unit), &master.rack(c.rack)) << c.index;
        EXPECT_EQ(slot, c.slot) << c.index;
        EXPECT_EQ(position, c.position) << c.index;
        EXPECT_EQ(unit, nullptr) << c.index;
    }
    // Outside 413 to 753 no rack answers, but the unit pointer must still be cleared. Slot and
    // position may be null when the caller doesn't need them.
    for (int index : {412, 754, 755, 0, 411, -1}) {
        EffectUnit* unit = reinterpret_cast<EffectUnit*>(1);
        EXPECT_EQ(master.findRackParameter(index, nullptr, nullptr, &unit), nullptr) << index;
        EXPECT_EQ(unit, nullptr);
    }
    // Every rack starts with four empty slots.
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(master.rack(r).slotCount(), 4);
        EXPECT_TRUE(master.rack(r).isEmpty());
    }
}

// Within a slot, position 0 is the type, position 1 the active switch, and the unit's parameters
// start at position 2, so position 5 reaches parameter 3.
TEST(MasterEngineBase, RackPlacesReachTheirRack)
{
    TestMaster master;
    master.setType(464, kUnitType);
    EXPECT_EQ(master.rack(0).getType(3), kUnitType);
    EffectUnit* unit = nullptr;
    int slot = 0, position = 0;
    master.findRackParameter(464 + 5, &slot, &position, &unit);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit, master.rack(0).getUnit(3));
    EXPECT_EQ(position, 5);
    master.setParameter(464 + 5, 0, 0, 0.375f);
    EXPECT_FLOAT_EQ(unit->getParameter(3), 0.375f);
    master.setParameter(464 + 1, 0, 0, 1.0f);
    EXPECT_TRUE(master.rack(0).isActive(3));
    // 481 lies in the master rack's range but has no slot: no unit.
    EffectUnit* none = reinterpret_cast<EffectUnit*>(1);
    EXPECT_EQ(master.findRackParameter(481, nullptr, nullptr, &none), &master.rack(0));
    EXPECT_EQ(none, nullptr);
    // Aux rack 4, slot 3, parameter 14.
    master.setType(686 + 51, kUnitType);
    master.setParameter(753, 0, 0, 0.25f);
    EXPECT_FLOAT_EQ(master.rack(4).getUnit(3)->getParameter(14), 0.25f);
}

// Block indexes are 86 below the engine's, so block index 2 is engine index 88. The third argument
// of getParameterName picks the key (true) or the display name (false); the fourth is put in front
// of the result.
TEST(MasterParamBlock, KeysAndDisplayNames)
{
    TestMaster master;
    struct Case {
        int index;
        const char* key;
        const char* name;
    };
    // Keys such as pPan15 count from 0 and their display names from 1, giving 16Pan. Places 290
    // and 307 have a display name but no key, and the last two rows list places with neither.
    const Case cases[] = {
        {1, "version", "Version"},
        {2, "gain", "Master Gain"},
        {5, "panic", "Latch Panic"},
        {7, "tunV", "tunV"},
        {9, "pPan0", "1Pan "},
        {24, "pPan15", "16Pan "},
        {26, "pLevel0", "1Level"},
        {128, "pGAtten0", "1Expression"},
        {145, "p0AuxSnd0", "p1AuxSnd1"},
        {208, "p15AuxSnd3", "p16AuxSnd4"},
        {210, "out0", "1Output Bus"},
        {234, "chan7", "8MIDI Channel"},
        {261, "spn0", "1Span"},
        {280, "ObjectStep", "ObjectStep"},
        {285, "FilterStep4", "FilterStep4"},
        {287, "AcceptRemoteControlConnections", "AcceptRemoteControlConnections"},
        {289, "SyncTabbedPanes_v2", "Sync Tabbed Panes"},
        {290, "", "Threads"},
        {291, "StreamPrimer", "Stream Buffer Size"},
        {307, "", "Octave Numbering Convention"},
        {310, "LinkCustom", "Lock Custom"},
        {314, "BrowserParam3", "BrowserParam3"},
        {317, "BrowserLayout_v2", "BrowserLayout_v2"},
        {324, "BrowserParam13", "BrowserParam13"},
        {0, "", ""}, {4, "", ""}, {25, "", ""}, {144, "", ""}, {209, "", ""}, {277, "", ""},
        {286, "", ""}, {299, "", ""}, {325, "", ""},
    };
    SimpleString out;
    for (const Case& c : cases) {
        EXPECT_STREQ(master.block.getParameterName(c.index, out, true, nullptr), c.key) << c.index;
        EXPECT_STREQ(master.block.getParameterName(c.index, out, false, nullptr), c.name) << c.index;
    }
    EXPECT_STREQ(master.block.getParameterName(9, out, true, "M_"), "M_pPan0");
    EXPECT_EQ(master.block.getParameterCount(), 669);
    EXPECT_EQ(B::table().count, 326);

    // Rack places: the key of the master rack block's place (index - 326) mod 68.
    EXPECT_STREQ(master.block.getParameterName(326, out, true, nullptr), "type");
    EXPECT_STREQ(master.block.getParameterName(327, out, true, nullptr), "active");
    EXPECT_STREQ(master.block.getParameterName(330, out, true, "x"), "xP2");
    EXPECT_STREQ(master.block.getParameterName(394, out, true, nullptr), "type");  // 68 mod 68
    // Display names come from the rack: empty slot "", a unit its names.
    EXPECT_STREQ(master.block.getParameterName(327, out, false, nullptr), "");
    // Display names go through the engine index, 327 + 86 = 413, the first place of rack 0. Type
    // and active places both show the unit's name, and 329 is position 2, the unit's first
    // parameter.
    master.setType(413, kUnitType);
    EXPECT_STREQ(master.block.getParameterName(327, out, false, nullptr), "Memory Unit");
    EXPECT_STREQ(master.block.getParameterName(328, out, false, nullptr), "Memory Unit");
    EXPECT_STREQ(master.block.getParameterName(329, out, false, "R "), "R Knob0");
    EXPECT_STREQ(master.block.getParameterName(668, out, false, nullptr), "");
    EXPECT_STREQ(master.block.getParameterName(395, out, false, nullptr), "");  // 481: slot 4

    char text[64];
    master.getParameterName(88, text);
    EXPECT_STREQ(text, "Master Gain");
    master.getParameterName(415, text);
    EXPECT_STREQ(text, "Knob0");
}

// Table defaults are not what a start gives: a fresh engine holds 0 for StreamPrimer until it is
// loaded, and a load from an empty store gives 0.3, not 0.24.
TEST(MasterParamBlock, TableDefaults)
{
    ParamDefinitionTable& t = B::table();
    EXPECT_FLOAT_EQ(t.defaultAt(B::kGain), 0.75f);
    EXPECT_FLOAT_EQ(t.defaultAt(B::kTuning), 440.0f);
    EXPECT_FLOAT_EQ(t.defaultAt(B::kVersion), indexToParameterValue(1));
    EXPECT_FLOAT_EQ(t.defaultAt(B::kChannel + 5), indexToParameterValue(5));
    EXPECT_FLOAT_EQ(t.defaultAt(B::kSpan + 3), indexToParameterValue(1));
    EXPECT_FLOAT_EQ(t.defaultAt(B::kSustainEnable + 2), 1.0f);
    EXPECT_FLOAT_EQ(t.defaultAt(B::kFilterStep + 2), -1.0f);
    EXPECT_FLOAT_EQ(t.defaultAt(B::kStreamPrimer), 0.24f);
    EXPECT_EQ(t.kindAt(B::kStreamPrimer), kParamKindWhole5);
    EXPECT_FLOAT_EQ(t.defaultAt(B::kStreamRead), 0.5f);
    EXPECT_FLOAT_EQ(t.defaultAt(B::kRoundRobin), indexToParameterValue(3));
    EXPECT_FLOAT_EQ(t.defaultAt(B::kBrowserLayout), indexToParameterValue(1));
    EXPECT_EQ(t.kindAt(B::kPanic), kParamKindText);
    EXPECT_EQ(t.kindAt(B::kAcceptRemote), kParamKindSwitch);
}

// The gain, the pans and channel 3 are moved off their defaults first, so the values seen
// afterwards must come from the reset. StreamPrimer gets 0.7, unlike its table default 0.24, to
// show that it is kept.
TEST(MasterParamBlock, ResetSetsMixingDefaultsAndKeepsGlobalSettings)
{
    ScopedStore store;
    TestMaster master;
    master.setParameter(TestMaster::at(B::kGain), 0, 0, 0.2f);
    for (int i = 0; i < 16; ++i)
        master.setParameter(TestMaster::at(B::kPan + i), 0, 0, 0.9f);
    master.setParameter(TestMaster::at(B::kChannel + 3), 0, 0, 0.0f);
    master.setParameter(B::kContentChanged + 86, 0, 0, 1.0f);
    // Global settings change only with the persist flag.
    master.setParameter(TestMaster::at(B::kStreamPrimer), 0, 1, 0.7f);
    master.setParameter(TestMaster::at(B::kAudNote), 0, 1, 0.33f);
    master.setParameter(TestMaster::at(B::kThreads), 0, 1, 0.04f);
    master.setType(413, kUnitType);

    master.block.resetToDefaults();
    EXPECT_FLOAT_EQ(master.block_(B::kGain), 0.75f);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(master.block_(B::kPan + i), 0.5f);
        EXPECT_FLOAT_EQ(master.block_(B::kLevel + i), 0.75f);
    }
    EXPECT_FLOAT_EQ(master.block_(B::kChannel + 3), indexToParameterValue(3));
    EXPECT_FLOAT_EQ(master.block_(B::kTuning), 440.0f);
    EXPECT_FLOAT_EQ(master.block_(B::kContentChanged), 0.0f);
    EXPECT_FLOAT_EQ(master.block_(B::kStreamPrimer), 0.7f);
    EXPECT_FLOAT_EQ(master.block_(B::kAudNote), 0.33f);
    EXPECT_FLOAT_EQ(master.block_(B::kThreads), 0.04f);
    // The racks keep their slots.
    EXPECT_EQ(master.typeAt(413), kUnitType);
}

// Without the persist flag a write is dropped and neither the engine nor the store changes; with
// it both change, and the text gets nine decimals, which show the float nearest to 0.45.
TEST(MasterEngineBase, GlobalSettingsChangeOnlyWithPersist)
{
    ScopedStore store;
    TestMaster master;
    const int primer = TestMaster::at(B::kStreamPrimer);
    master.setParameter(primer, 0, 0, 0.9f);
    EXPECT_FLOAT_EQ(master.getParameter(primer), 0.0f);
    EXPECT_EQ(ScopedStore::get("RhEngine", "StreamPrimer"), "<missing>");
    master.setParameter(primer, 0, 1, 0.45f);
    EXPECT_FLOAT_EQ(master.getParameter(primer), 0.45f);
    EXPECT_EQ(ScopedStore::get("RhEngine", "StreamPrimer"), "0.449999988");
    // Saved at once: a fresh store from the file has it.
    PreferenceStore::releaseShared();
    SimpleString p(store.path.c_str());
    PreferenceStore::initialize(&p);
    EXPECT_EQ(ScopedStore::get("RhEngine", "StreamPrimer"), "0.449999988");
    // 412 is passed over too; settings without a key never reach the store.
    master.setParameter(412, 0, 0, 0.5f);
    EXPECT_FLOAT_EQ(master.getParameter(412), 0.0f);
    // Threads is block place 290, whose key is empty, so a stray write to the store would show up
    // under the empty name looked up below.
    master.setParameter(TestMaster::at(B::kThreads), 0, 1, 0.06f);
    EXPECT_FLOAT_EQ(master.block_(B::kThreads), 0.06f);
    EXPECT_EQ(ScopedStore::get("RhEngine", ""), "<missing>");
}

// A slot holds one notice, so the second post replaces the first. Taking it clears the pending
// mark, but the text stays readable through getNoticeText.
TEST(NoticeBoard, PostsTakesAndValueNotices)
{
    TestMaster master;
    EXPECT_FLOAT_EQ(master.noticeNumber(), -1.0f);
    for (int s = 0; s < NoticeBoard::kSlots; ++s)
        EXPECT_FALSE(master.isPending(s));
    master.postNotice("Cannot find this Multi", 0);
    master.postNotice("User tweaks cleared.", 0);
    EXPECT_TRUE(master.isPending(0));
    SimpleString text;
    ASSERT_TRUE(master.takeNotice(0, text));
    EXPECT_STREQ(text.text(), "User tweaks cleared.");
    EXPECT_FALSE(master.isPending(0));
    EXPECT_FALSE(master.takeNotice(0, text));
    master.getNoticeText(0, text);
    EXPECT_STREQ(text.text(), "User tweaks cleared.");

    int payload = 0;
    // The board hands back the address it was given, not a copy, so a posted object must live as
    // long as it may be read.
    master.postValueNotice(&payload, 3, 7);
    EXPECT_TRUE(master.isPending(3));
    EXPECT_EQ(master.noticeValue(), &payload);
    EXPECT_FLOAT_EQ(master.noticeNumber(), 7.0f);

    // Slots outside the range are ignored on posting and refused on taking. Clearing also puts the
    // number back to -1, which stands for no value notice.
    master.postNotice("ignored", 7);
    master.postNotice("ignored", -1);
    EXPECT_FALSE(master.takeNotice(7, text));
    master.clearNotices();
    EXPECT_FALSE(master.isPending(3));
    EXPECT_FLOAT_EQ(master.noticeNumber(), -1.0f);
}

// Posts wait in a fixed-length queue until the drain moves them to the board in order, so the
// later text for slot 1 wins. The drain counts entries, not slots: two for slot 1 and one for slot
// 2 make 3, while the refused slot 9 adds none.
TEST(NoticeBoard, AudioThreadPostsArriveThroughTheQueue)
{
    NoticeBoard board;
    EXPECT_TRUE(board.postTextFromAudioThread("first", 1));
    EXPECT_TRUE(board.postTextFromAudioThread("second", 1));
    EXPECT_FALSE(board.isPending(1));  // not on the board before the drain
    const std::string longText(600, 'x');
    // An entry holds kQueuedTextBytes bytes including the terminator, so a longer text is cut to
    // one character less.
    EXPECT_TRUE(board.postTextFromAudioThread(longText.c_str(), 2));
    EXPECT_FALSE(board.postTextFromAudioThread("bad slot", 9));
    EXPECT_EQ(board.drainAudioNotices(), 3);
    SimpleString text;
    ASSERT_TRUE(board.takeNotice(1, text));
    EXPECT_STREQ(text.text(), "second");
    ASSERT_TRUE(board.takeNotice(2, text));
    EXPECT_EQ(std::string(text.text()), std::string(NoticeBoard::kQueuedTextBytes - 1, 'x'));
    // A full queue refuses instead of waiting.
    int accepted = 0;
    // The drain above emptied the queue, so exactly kQueueLength of these posts fit and the last
    // four are refused until the next drain.
    for (int i = 0; i < NoticeBoard::kQueueLength + 4; ++i)
        accepted += board.postTextFromAudioThread("n", 0) ? 1 : 0;
    EXPECT_EQ(accepted, NoticeBoard::kQueueLength);
    EXPECT_EQ(board.drainAudioNotices(), NoticeBoard::kQueueLength);
    EXPECT_TRUE(board.postTextFromAudioThread("again", 0));
    // Posting from the audio path allocates nothing.
    brastel::test::AllocationCounter counter;
    board.postTextFromAudioThread("no allocation", 4);
    EXPECT_EQ(counter.heapAllocations(), 0u);
}

// Doubles the value, so the result shows whether the hook ran, and keeps the indexes it was called
// with.
struct RecordingHook : ValueHook {
    std::vector<int> indexes;
    float hookValue(int index, RhEngine*, float value) override
    {
        indexes.push_back(index);
        return value * 2.0f;
    }
};

// Reports a tempo of 5 by both routes. The master's getTempo turns this into 10, and gives 120
// once no listener is set.
struct Listener : HostListener {
    float getTempo() override { return 5.0f; }
    double getTimeInfo(float& tempo, int&, int&, int&, int& playing, double) override
    {
        tempo = 5.0f;
        playing = 0;
        return 0.0;
    }
    void updateDisplay() override {}
    int getTimeSignature(int&, int&) override { return 0; }
    int isOffline() override { return 0; }
    void parameterChanged(int, int, int, float) override {}
};

TEST(MasterEngineBase, RootOperationsOfTheMaster)
{
    TestMaster master;
    EXPECT_EQ(master.getPartCount(), 2);
    EXPECT_EQ(master.getParameterCount(), 756);
    EXPECT_EQ(master.customControlsEnabled(), 0);
    EXPECT_EQ(master.masterQuery(), 0);

    RecordingHook hook;
    master.addValueHook(&hook);
    // The hook sees one index for the whole engine: 756 places of the master, then 2974 for the
    // part ahead of this one, so parameter 10 of the second part becomes 3740. For a part the
    // master doesn't own, the value passes unchanged and no hook is called.
    EXPECT_FLOAT_EQ(master.filterPartParameterValue(10, &master.parts[1], 0.25f), 0.5f);
    ASSERT_EQ(hook.indexes.size(), 1u);
    EXPECT_EQ(hook.indexes[0], 10 + 2974 + 756);
    PlainPart stranger;
    EXPECT_FLOAT_EQ(master.filterPartParameterValue(10, &stranger, 0.25f), 0.25f);
    EXPECT_EQ(hook.indexes.size(), 1u);
    // The hook and the listener are declared after the master and so are destroyed before it; both
    // are detached while they still exist.
    master.removeValueHook(&hook);

    Listener listener;
    master.setHostListener(&listener);
    EXPECT_EQ(master.parts[0].getHostListener(), &listener);
    EXPECT_EQ(master.parts[1].getHostListener(), &listener);
    EXPECT_FLOAT_EQ(master.getTempo(), 10.0f);
    master.setHostListener(nullptr);
    EXPECT_FLOAT_EQ(master.getTempo(), 120.0f);

    master.announceContentChange(0);
    EXPECT_FLOAT_EQ(master.getParameter(92), 1.0f);

    // The sample rate reaches the racks' units and re-applies the parameters.
    master.setType(482, kUnitType);
    master.setParameter(482 + 2, 0, 0, 0.3f);
    // Written to the unit directly, so it holds 0.9 while the master keeps 0.3 for index 484.
    // Finding 0.3 after the rate change proves that the master's values were sent to the unit
    // again.
    master.rack(1).getUnit(0)->setParameter(0, 0.9f);
    master.setSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(master.getSampleRate(), 48000.0f);
    EXPECT_FLOAT_EQ(master.rack(1).getUnit(0)->getSampleRate(), 48000.0f);
    EXPECT_FLOAT_EQ(master.rack(1).getUnit(0)->getParameter(0), 0.3f);
}

// Entry 10 takes a learned controller and falls back to its default when null is passed. It is
// saved as two texts: 176, the MIDI status byte of a control change, and 20, the controller
// number.
TEST(MasterEngineBase, ControllerMapAndHardwarePort)
{
    ScopedStore store;
    TestMaster master;
    EXPECT_STREQ(master.getModControllerShortName(0), "Wheel");
    EXPECT_STREQ(master.getModControllerShortName(10), "User CC");
    SimpleString name;
    master.getModControllerName(10, name);
    EXPECT_STREQ(name.text(), "User CC");
    MidiLearn learn;
    learn.kind = ModControllerMap::kControlChange;
    learn.number = 20;
    master.setModControllerEntry(10, &learn);
    master.getModControllerName(10, name);
    EXPECT_STREQ(name.text(), "MIDI CC 20");
    // Saved at once under the entry's keys.
    EXPECT_EQ(ScopedStore::get("ModControllerMap", "kind_10"), "176");
    EXPECT_EQ(ScopedStore::get("ModControllerMap", "value1_10"), "20");
    master.setModControllerEntry(10, nullptr);
    master.getModControllerName(10, name);
    EXPECT_STREQ(name.text(), "User CC");

    EXPECT_EQ(master.hardwareSynthPort(), nullptr);
    // The first open creates the port object even when it fails and returns 0, and closing keeps
    // it. A non-null port therefore doesn't mean that a device is connected.
    EXPECT_EQ(master.openHardwareSynthPort("no such maker", "no such synth"), 0);
    MidiPort* port = master.hardwareSynthPort();
    ASSERT_NE(port, nullptr);
    master.closeHardwareSynthPort();
    EXPECT_EQ(master.hardwareSynthPort(), port);
    EXPECT_FALSE(port->hasConverter());
}

TEST(MasterEngineBase, StatusDump)
{
    TestMaster master;
    const std::string path = brastel::test::makeTempDir("masterstatus") + "/status.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    master.dumpStatus(f);
    std::fclose(f);
    const std::string text = brastel::test::readFileBytes(path);
    // rfind with position 0 tests only the start of the text, so the dump must begin with host=.
    // Part numbers count from 1.
    EXPECT_EQ(text.rfind("host=", 0), 0u);
    EXPECT_NE(text.find("part 2: load"), std::string::npos);
}

} // namespace
