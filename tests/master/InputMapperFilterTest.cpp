// The input mapper on the note path: construction and reset, the stack zones'
// gains and fitting, the live-slot test, channel rules and the controller split.
#include "MapperTestEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

// Feeds MIDI events to the input mapper and checks its verdict: whether a part takes the event,
// whether it may release a note, and at which gain. The mapper reads its modes from engine
// parameters, so most cases first set those through the engine, then place zones or live slots,
// then call filterEvent. In stack mode the zone decides, while in the live modes the slot switch
// and the channel of a behaviour do. With the controller split, notes pass at full gain and the
// part's level is asked separately. The last cases run a mapper without an engine and one whose
// allocations fail.
constexpr int kNoteOn = 0x90;
constexpr int kNoteOff = 0x80;
constexpr int kController = 0xB0;

using B = InputMapperBehavior;

// The fixture gives each case a fresh engine with its own mapper. The mapper reference is bound
// from the engine, so the engine must be declared first.
class FilterTest : public ::testing::Test {
protected:
    MapperTestEngine engine;
    InputMapper& mapper = *engine.mapper;

    void stackMode() { engine.setMapperChoice(InputMapper::kMapMode, InputMapper::kModeStack); }
    void liveMode() { engine.setMapperChoice(InputMapper::kMapMode, InputMapper::kModeLive); }
};

TEST_F(FilterTest, ConstructionSetsModeControllerAndSplitAndTheNamesOfEveryPlace)
{
    EXPECT_EQ(mapper.getMapMode(), 1);
    EXPECT_EQ(mapper.getLiveMode(), 1);
    EXPECT_EQ(mapper.getStackController(), 1);
    EXPECT_EQ(mapper.getStackSplit(), 0);
    EXPECT_FLOAT_EQ(engine.getParameter(1 + InputMapper::kMapMode), indexToParameterValue(1));
    // Values and sequences start out usable: each AM value is 1, and each part sits in the slot of
    // its own number in both live sequences.
    for (int n = 0; n < InputMapper::kAmValueCount; ++n)
        EXPECT_EQ(mapper.getAmValue(n), 1);
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(mapper.liveSlotOfPart(0, p), p);
        EXPECT_EQ(mapper.liveSlotOfPart(1, p), p);
        EXPECT_EQ(mapper.getZone(p), StackZone());
        EXPECT_EQ(mapper.publishedZone(p), StackZone());
    }
    EXPECT_EQ(mapper.controllerValue(7), 0);
    EXPECT_EQ(mapper.pendingTriggerSource(), -1);
    // baseIndex counts in engine parameters. The mapper starts at 1 with nine places of its own,
    // then three behaviours of 25 each start at 10, 35 and 60, so the block covers 84 parameters.
    EXPECT_EQ(mapper.baseIndex, 1);
    EXPECT_EQ(mapper.behaviour(0)->baseIndex, 10);
    EXPECT_EQ(mapper.behaviour(1)->baseIndex, 35);
    EXPECT_EQ(mapper.behaviour(2)->baseIndex, 60);

    // The index here counts from the mapper's start, not the engine's. Index 57 falls in the
    // second behaviour, which starts at 34; 57 - 34 = 23 is "p7", the same offset as 32 - 9 in the
    // first. Places outside 0 to 83 give empty texts.
    struct Name {
        int index;
        const char* key;
        const char* display;
    };
    const Name names[] = {
        {0, "liveOnOff_v2", "LiveOnOff"}, {3, "mapMode", "Live Mode"},  {5, "cc", "Stack CC Choice"},
        {7, "stackChan", "stackChan"},    {8, "", ""},                  {9, "trig", "GUI Trigger"},
        {18, "noac", "Note Mode"},        {23, "MIDIch", "Channels Accepted"},
        {25, "p0", "LivePart1"},          {32, "p7", "LivePart8"},      {33, "ooend", "OnOff End"},
        {34, "trig", "GUI Trigger"},      {57, "p7", "LivePart8"},      {59, "trig", "GUI Trigger"},
        {83, "ooend", "OnOff End"},       {84, "", ""},                 {-1, "", ""},
    };
    SimpleString out;
    for (const Name& n : names) {
        // The third argument picks the key stored in files (true) or the name to show (false).
        EXPECT_STREQ(mapper.getParameterName(n.index, out, true, nullptr), n.key) << n.index;
        EXPECT_STREQ(mapper.getParameterName(n.index, out, false, nullptr), n.display) << n.index;
    }
    // The behaviour's key table ends with a marker that is no parameter.
    EXPECT_EQ(mapper.behaviour(0)->getParameterCount(), 25);
    EXPECT_STREQ(mapper.behaviour(2)->getParameterName(25, out, true, nullptr), "total");
    EXPECT_STREQ(mapper.behaviour(2)->getParameterName(25, out, false, nullptr), "Final Param");
    EXPECT_STREQ(mapper.behaviour(2)->getParameterName(26, out, true, nullptr), "");
    EXPECT_STREQ(mapper.behaviour(1)->name.text(), "DualLeft");
    // The right half owns four slots beginning at slot 4, while the first behaviour owns eight.
    EXPECT_EQ(mapper.behaviour(2)->slotCount(), 4);
    EXPECT_EQ(mapper.behaviour(2)->firstSlot(), 4);
    EXPECT_EQ(mapper.behaviour(2)->resetSlotCount(), 8);
    EXPECT_EQ(mapper.behaviour(0)->slotCount(), 8);
}

TEST_F(FilterTest, ResetSwitchesOnTheFirstSlotCountSlotsAndTheTriggerSwitchesOfEveryBehaviour)
{
    // Fills the whole block with a value that is no default, so that any place the reset skips
    // shows up as 0.77.
    for (int i = 1; i <= 84; ++i)
        engine.RhEngine::setParameter(i, 0, 0, 0.77f);
    mapper.resetToDefaults();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(engine.getParameter(1 + i), 0.0f) << i;
    EXPECT_EQ(engine.getParameter(1 + InputMapper::kUnused), 0.77f);  // the place without use
    // slotsOn answers a bit mask with bit 0 for slot 0, so 0xff means eight slots on and 0x0f
    // slots 0 to 3.
    const int expectedSlots[3] = {0xff, 0x0f, 0x0f};  // DualRight's reset reaches slots 0-3
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(engine.slotsOn(b), expectedSlots[b]) << b;
        for (int k = 0; k < 16; ++k) {
            // Of the 16 places before the slots, the reset sets only the three trigger switches to
            // 1; the rest go to 0.
            const bool on = k == B::kControllerOnOff || k == B::kProgramOnOff || k == B::kNoteOnOff;
            EXPECT_EQ(engine.getParameter(MapperTestEngine::behaviourIndex(b, k)), on ? 1.0f : 0.0f) << b << " " << k;
        }
        EXPECT_EQ(engine.getParameter(MapperTestEngine::behaviourIndex(b, B::kOnOffEnd)), 0.0f);
    }
}

TEST_F(FilterTest, NoteSplitGainsFollowTheRampsOfTheZone)
{
    stackMode();
    // The zone's numbers are bar, left, right, left ramp and right ramp.
    mapper.setZone(0, {0, 60, 72, 4, 0});
    struct Case {
        int note;
        int pass;
        float gain;
    };
    // Inside the left ramp the gain is 1 - (1 - x)^2, where x is the distance from the left end
    // over the ramp width. Note 61 gives x = 1/4 and 1 - 9/16 = 0.4375; note 62 gives 0.75. The
    // left end belongs to the zone, at gain 0, but the right end does not, so 72 is refused.
    const Case cases[] = {{59, 0, 0.0f}, {60, 1, 0.0f}, {61, 1, 0.4375f}, {62, 1, 0.75f}, {63, 1, 0.9375f},
                          {64, 1, 1.0f}, {68, 1, 1.0f}, {71, 1, 1.0f},    {72, 0, 0.0f}};
    for (const Case& c : cases) {
        const InputMapperVerdict v = mapper.filterEvent(kNoteOn, c.note, 100, 0, -1);
        EXPECT_EQ(v.pass, c.pass) << c.note;
        // Release stays 1 even for notes outside the zone, so a held note can still end.
        EXPECT_EQ(v.release, 1) << c.note;
        if (c.pass)
            EXPECT_FLOAT_EQ(v.gain, c.gain) << c.note;
    }
    // A part without a zone takes no note; other events pass everywhere.
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 64, 100, 1, -1).pass, 0);
    EXPECT_EQ(mapper.filterEvent(kController, 7, 100, 1, -1).pass, 1);
    // Velocity split: the same zone over velocities.
    engine.setMapperChoice(InputMapper::kSplit, InputMapper::kSplitVelocity);
    // Now the third argument, the velocity, is held against the zone: 62 lies 2 of 4 steps into
    // the ramp and gives 0.75, and note 10 plays no part.
    EXPECT_FLOAT_EQ(mapper.filterEvent(kNoteOn, 10, 62, 0, -1).gain, 0.75f);
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 62, 10, 0, -1).pass, 0);
}

// Gains of a table of zones against a transcription of the ramp formula run
// by python3.
TEST_F(FilterTest, GainsMatchAnIndependentTranscriptionOfTheRampFormula)
{
    // Besides ordinary zones, the table has one that is a single value wide (30 to 31), one over
    // the full range, and several whose ramps add up to width minus one, the widest that clampZone
    // leaves.
    const StackZone zones[] = {{0, 60, 72, 4, 0},  {0, 0, 128, 0, 0},   {0, 10, 50, 20, 19}, {0, 30, 31, 0, 0},
                               {0, 0, 100, 99, 0}, {0, 20, 90, 7, 13},  {0, 64, 128, 0, 63}, {0, 5, 17, 3, 8}};
    std::ostringstream input;
    std::vector<float> ours;
    for (const StackZone& z : zones) {
        for (int t = 0; t < 128; t += 1) {
            // The script gets one line per zone and position, 8 x 128 = 1024 in all. The answers
            // are matched by order alone, so input and own gains must be collected in the same
            // loop.
            input << z.left << ' ' << z.right << ' ' << z.leftRamp << ' ' << z.rightRamp << ' ' << t << '\n';
            ours.push_back(InputMapper::zoneGain(z, t));
        }
    }
    const std::string dir = brastel::test::makeTempDir("gain");
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/in.txt", input.str()));
    std::string output;
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " "
                                            + brastel::test::sourcePath("tests/master/scripts/stack_gain.py")
                                            + " < " + dir + "/in.txt",
                                        &output),
              0);
    std::istringstream lines(output);
    size_t n = 0;
    double reference;
    while (lines >> reference) {
        // Stops before reading past the own results if the script prints too much; the count after
        // the loop catches too little.
        ASSERT_LT(n, ours.size());
        EXPECT_NEAR(ours[n], reference, 1e-6) << "case " << n;
        ++n;
    }
    EXPECT_EQ(n, ours.size());
}

TEST_F(FilterTest, ControllerSplitPassesEveryNoteAndScalesThePartAtRender)
{
    stackMode();
    engine.setMapperChoice(InputMapper::kSplit, InputMapper::kSplitByController);
    engine.setMapperChoice(InputMapper::kSplitController, 7);
    mapper.setZone(2, {0, 40, 80, 10, 10});
    struct Case {
        int value;
        float renderGain;
    };
    // The controller's value takes the place of the note in the ramp formula. 45 is 5 of 10 steps
    // in, 1 - 0.5^2 = 0.75, and 75 is as far from the right end. 80 is already outside.
    const Case cases[] = {{0, 0.0f}, {39, 0.0f}, {40, 0.0f}, {45, 0.75f}, {60, 1.0f}, {75, 0.75f}, {80, 0.0f}, {127, 0.0f}};
    for (const Case& c : cases) {
        mapper.setControllerValue(7, c.value);
        // Notes inside and outside 40 to 80 are taken alike, at gain 1. The zone works only
        // through controllerSplitGain, so a moving controller also changes notes that already
        // sound.
        for (int note : {0, 30, 64, 127}) {
            const InputMapperVerdict v = mapper.filterEvent(kNoteOn, note, 90, 2, -1);
            EXPECT_EQ(v.pass, 1) << c.value << " " << note;
            EXPECT_EQ(v.gain, 1.0f) << c.value << " " << note;
        }
        EXPECT_FLOAT_EQ(mapper.controllerSplitGain(2), c.renderGain) << c.value;
    }
    // Another controller moves nothing; a part without a zone is silent.
    mapper.setControllerValue(8, 60);
    // Controller 7 was left at 127, outside the zone. A value of 60 would give 1, so 0 shows that
    // controller 8 was not used.
    EXPECT_EQ(mapper.controllerSplitGain(2), 0.0f);
    EXPECT_EQ(mapper.controllerSplitGain(3), 0.0f);
    // Other splits, and the mode off, leave the level alone.
    engine.setMapperChoice(InputMapper::kSplit, InputMapper::kSplitNote);
    EXPECT_EQ(mapper.controllerSplitGain(3), 1.0f);
    engine.setMapperChoice(InputMapper::kSplit, InputMapper::kSplitByController);
    engine.setMapperChoice(InputMapper::kMapMode, InputMapper::kModeOff);
    EXPECT_EQ(mapper.controllerSplitGain(3), 1.0f);
}

TEST_F(FilterTest, OverlappingZonesOnOneBarCrossfade)
{
    StackZoneSet set;
    set.zones[0] = {0, 0, 70, 0, 0};
    set.zones[1] = {0, 60, 128, 10, 0};
    set.zones[2] = {1, 65, 100, 0, 0};  // another bar: untouched by the others
    // -1 names no zone as the one being edited. The first zone reaches 70 - 60 = 10 into the
    // second, so its right ramp becomes 10 to match the left ramp there.
    InputMapper::resolveZoneOverlaps(set, -1);
    EXPECT_EQ(set.zones[0], (StackZone{0, 0, 70, 0, 10}));
    EXPECT_EQ(set.zones[1], (StackZone{0, 60, 128, 10, 0}));
    EXPECT_EQ(set.zones[2], (StackZone{1, 65, 100, 0, 0}));
    // The two ramps lie over each other: one fades out as the other fades in.
    for (int t = 60; t <= 70; ++t) {
        // The overlap runs from 60 to 70, so 130 - t mirrors a position within it. At 62 the first
        // zone is 8 from its right end, and at 68 the second is 8 from its left end: equal gains.
        EXPECT_FLOAT_EQ(InputMapper::zoneGain(set.zones[0], t), InputMapper::zoneGain(set.zones[1], 130 - t)) << t;
        // The comparison starts at 61 because 60 and 59 both have full gain.
        if (t > 60)
            EXPECT_LT(InputMapper::zoneGain(set.zones[0], t), InputMapper::zoneGain(set.zones[0], t - 1)) << t;
    }

    // Through the mapper: the part being edited is kept, its neighbour fits.
    stackMode();
    // The order matters: setting part 1 second makes it the edited one, so part 0 is the one that
    // gets the new ramp.
    mapper.setZone(0, {0, 0, 70, 0, 0});
    mapper.setZone(1, {0, 60, 128, 10, 0});
    EXPECT_EQ(mapper.getZone(0), (StackZone{0, 0, 70, 0, 10}));
    EXPECT_EQ(mapper.publishedZone(0), (StackZone{0, 0, 70, 0, 10}));
    // Note 65 lies in the middle of the crossfade, 5 of 10 steps into both ramps, so both parts
    // sound at 0.75.
    EXPECT_FLOAT_EQ(mapper.filterEvent(kNoteOn, 65, 100, 0, -1).gain, 0.75f);
    EXPECT_FLOAT_EQ(mapper.filterEvent(kNoteOn, 65, 100, 1, -1).gain, 0.75f);
    // A zone whose right end lies inside: the left end moves to it.
    StackZoneSet other;
    other.zones[3] = {2, 50, 120, 0, 0};
    other.zones[4] = {2, 10, 60, 0, 5};
    // Zone 4 is the edited one and stays as it is. Its right ramp starts at 60 - 5 = 55, so zone 3
    // now begins there with a left ramp of 5.
    InputMapper::resolveZoneOverlaps(other, 4);
    EXPECT_EQ(other.zones[3], (StackZone{2, 55, 120, 5, 0}));
    EXPECT_EQ(other.zones[4], (StackZone{2, 10, 60, 0, 5}));
}

TEST_F(FilterTest, ClampingKeepsTheBoundsAndRampsInsideTheZone)
{
    struct Case {
        StackZone in, out;
    };
    // A zone keeps at least one value, so left is at most right - 1. The ramps together may take
    // right - left - 1; the left one is served first. For 10 to 20 that is 9, so ramps 4 and 9
    // become 4 and 5, and for 50 to 51 nothing is left.
    const Case cases[] = {
        {{0, 80, 60, 0, 0}, {0, 59, 60, 0, 0}},      // left past right
        {{0, 10, 20, 15, 0}, {0, 10, 20, 9, 0}},     // left ramp wider than the zone
        {{0, 10, 20, 4, 9}, {0, 10, 20, 4, 5}},      // ramps together too wide
        {{0, 0, 128, 0, 0}, {0, 0, 128, 0, 0}},
        {{3, 50, 51, 2, 2}, {3, 50, 51, 0, 0}},
    };
    for (const Case& c : cases) {
        StackZone z = c.in;
        InputMapper::clampZone(z);
        EXPECT_EQ(z, c.out) << c.in.left << " " << c.in.right;
    }
    // Outside values are bounded before they are stored.
    mapper.setZone(5, {0, -40, 900, 500, -3});
    // Left goes to 0 and right to 128, the exclusive end of the range. The ramp of 500 is cut to
    // 128 - 0 - 1 = 127.
    EXPECT_EQ(mapper.getZone(5), (StackZone{0, 0, 128, 127, 0}));
    mapper.setZone(6, {-9, 10, 20, 0, 0});
    EXPECT_EQ(mapper.getZone(6).bar, -1);
}

TEST_F(FilterTest, LiveModeTakesNotesOfLiveSlotsAndNoteOffsOfEveryPart)
{
    liveMode();
    mapper.resetToDefaults();
    // The mode has to be chosen again because the reset sets the mapper's own switches, the mode
    // among them, to 0.
    engine.setMapperChoice(InputMapper::kMapMode, InputMapper::kModeLive);
    InputMapperVerdict v = mapper.filterEvent(kNoteOn, 60, 100, 2, 0);
    EXPECT_EQ(v.pass, 1);
    EXPECT_EQ(v.gain, 1.0f);
    // The slot goes off while the note is held: the note-off still reaches the part.
    engine.RhEngine::setParameter(MapperTestEngine::slotIndex(0, 2), 0, 0, 0.0f);
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 62, 100, 2, 0).pass, 0);
    v = mapper.filterEvent(kNoteOff, 60, 0, 2, 0);
    EXPECT_EQ(v.pass, 0);
    EXPECT_EQ(v.release, 1);
    EXPECT_FALSE(mapper.isPartLive(2));
    EXPECT_TRUE(mapper.isPartLive(3));
    // The live sequence decides the slot: part 2 in slot 5 follows p5.
    mapper.setLiveSlotOfPart(0, 2, 5);
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 62, 100, 2, 0).pass, 1);
    // A behaviour listening to MIDI channel 2 (channel index 1) drops the others' note-offs too.
    engine.setChoice(MapperTestEngine::behaviourIndex(0, B::kChannel), 2);
    v = mapper.filterEvent(kNoteOff, 60, 0, 2, 0);
    EXPECT_EQ(v.release, 0);
    EXPECT_EQ(v.pass, 0);
    v = mapper.filterEvent(kNoteOn, 60, 100, 2, 1);
    EXPECT_EQ(v.pass, 1);
    EXPECT_EQ(v.release, 1);
    // Without a channel the behaviour's channel is not asked.
    EXPECT_TRUE(mapper.isPartLive(2));
    // Modes off and Stack make every part live.
    engine.setMapperChoice(InputMapper::kMapMode, InputMapper::kModeOff);
    EXPECT_TRUE(mapper.isPartLive(7));
    // With the mode off a part counts as live, yet filterEvent takes no note for it; the two
    // answers must not be used in place of each other.
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 60, 100, 2, 1).pass, 0);
    stackMode();
    EXPECT_TRUE(mapper.isPartLive(7));
}

TEST_F(FilterTest, DualLiveUsesEachHalfsSequenceBehaviourAndStackSwitch)
{
    mapper.resetToDefaults();
    engine.setMapperChoice(InputMapper::kMapMode, InputMapper::kModeDualLive);
    EXPECT_EQ(mapper.getLiveMode(), 1);
    // DualRight's own slots start off after a reset; switch slot 6 on.
    engine.RhEngine::setParameter(MapperTestEngine::slotIndex(2, 6), 0, 0, 1.0f);
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 60, 100, 6, 0).pass, 1);
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 60, 100, 5, 0).pass, 0);
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 60, 100, 1, 0).pass, 1);
    // The Dual Live sequence puts part 1 into slot 6 (DualRight); Live's sequence is not asked.
    mapper.setLiveSlotOfPart(1, 1, 6);
    mapper.setLiveSlotOfPart(0, 5, 6);
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 60, 100, 1, 0).pass, 1);
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 60, 100, 5, 0).pass, 0);
    // Part 1 now sits in slot 6, so it follows DualRight's channel: choice 4 refuses channel 0 and
    // accepts channel 3.
    engine.setChoice(MapperTestEngine::behaviourIndex(2, B::kChannel), 4);
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 60, 100, 1, 0).pass, 0);
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 60, 100, 1, 3).pass, 1);
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 60, 100, 0, 3).pass, 1);  // DualLeft listens to every channel

    // Stack during live: DualLeft's switch for parts 0-3 only.
    engine.RhEngine::setParameter(MapperTestEngine::behaviourIndex(1, B::kStackInLive), 0, 0, 1.0f);
    mapper.setZone(0, {0, 60, 72, 4, 0});
    EXPECT_TRUE(mapper.usesStackInLive(0));
    EXPECT_FALSE(mapper.usesStackInLive(6));
    EXPECT_FLOAT_EQ(mapper.filterEvent(kNoteOn, 62, 100, 0, 3).gain, 0.75f);
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 80, 100, 0, 3).pass, 0);  // outside the zone
    EXPECT_EQ(mapper.filterEvent(kNoteOff, 80, 0, 0, 3).release, 1);
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 80, 100, 6, 3).gain, 1.0f);  // DualRight's part: no zone asked
    // In Live mode the switch of "Simple" counts for every part.
    engine.setMapperChoice(InputMapper::kMapMode, InputMapper::kModeLive);
    // DualLeft's switch is still on, but Live mode asks the first behaviour, whose switch the
    // reset turned off.
    EXPECT_FALSE(mapper.usesStackInLive(0));
}

TEST_F(FilterTest, StackChannelDropsEveryOtherChannelIncludingNoteOffs)
{
    stackMode();
    mapper.setZone(0, {0, 0, 128, 0, 0});
    engine.setMapperChoice(InputMapper::kStackChannel, 3);
    struct Case {
        int status, channel, pass, release;
    };
    // Choice 3 stands for channel index 2. Channel -1 means that the channel is unknown, and such
    // an event is let through. Unlike a zone, the channel rule also blocks note-offs and
    // controllers.
    const Case cases[] = {
        {kNoteOn, 2, 1, 1},  {kNoteOff, 2, 1, 1},  {kController, 2, 1, 1}, {kNoteOn, 0, 0, 0},
        {kNoteOff, 0, 0, 0}, {kNoteOff, 15, 0, 0}, {kController, 3, 0, 0}, {kNoteOn, -1, 1, 1},
    };
    for (const Case& c : cases) {
        // The channel goes into the low four bits of the status byte as in real MIDI. A channel of
        // -1 must not be merged in, since it would set all the bits.
        const InputMapperVerdict v = mapper.filterEvent(c.status | (c.channel > 0 ? c.channel : 0), 60, 100, 0, c.channel);
        EXPECT_EQ(v.pass, c.pass) << std::hex << c.status << std::dec << " ch " << c.channel;
        EXPECT_EQ(v.release, c.release) << std::hex << c.status << std::dec << " ch " << c.channel;
    }
    // Choice 0 lifts the rule, so channel 9 gets its note-off again.
    engine.setMapperChoice(InputMapper::kStackChannel, 0);
    EXPECT_EQ(mapper.filterEvent(kNoteOff, 60, 0, 0, 9).release, 1);
}

TEST_F(FilterTest, TheNotePathAllocatesNothing)
{
    stackMode();
    mapper.setZone(0, {0, 40, 90, 5, 5});
    engine.setMapperChoice(InputMapper::kSplit, InputMapper::kSplitByController);
    mapper.resetToDefaults();
    // The reset before it has cleared the mode and the split, so stack mode is chosen anew.
    engine.setMapperChoice(InputMapper::kMapMode, InputMapper::kModeStack);
    float sum = 0.0f;
    // Counting starts with this object, so the set-up above it may allocate. Mode changes and
    // controller values fall inside the counted part, along with the queries.
    brastel::test::AllocationCounter counter;
    for (int mode : {1, 2, 3}) {
        engine.RhEngine::setParameter(1 + InputMapper::kMapMode, 0, 0, indexToParameterValue(mode));
        for (int part = 0; part < 8; ++part) {
            mapper.setControllerValue(1, part * 16);
            const InputMapperVerdict v = mapper.filterEvent(kNoteOn, 60, 100, part, part);
            // Adding up the results keeps the calls from being optimised away; the check on the
            // sum at the end uses the value.
            sum += v.gain + float(v.pass + v.release) + mapper.controllerSplitGain(part);
            sum += mapper.isPartLive(part) ? 1.0f : 0.0f;
        }
    }
    EXPECT_EQ(counter.heapAllocations(), 0u);
    EXPECT_GT(sum, 0.0f);
}

TEST(InputMapperWithoutEngine, ReadsZeroAndSetsNothing)
{
    // Without an engine, parameters read as 0, which means mode off. That gives the neutral
    // answers below: parts live, split gain 1, but no note taken.
    InputMapper mapper(nullptr, 1);
    EXPECT_EQ(mapper.getMapMode(), 0);
    EXPECT_EQ(mapper.getLiveMode(), 0);
    EXPECT_EQ(mapper.getParameter(3), 0.0f);
    EXPECT_TRUE(mapper.isPartLive(0));
    EXPECT_EQ(mapper.filterEvent(kNoteOn, 60, 100, 0, 0).pass, 0);
    EXPECT_EQ(mapper.controllerSplitGain(0), 1.0f);
    EXPECT_FALSE(mapper.livePartParameterChanged(26, 1.0f));
    // Must return quietly, since there is no engine to write to.
    mapper.resetToDefaults();
    EXPECT_EQ(mapper.behaviour(0)->slotValue(0), 0.0f);
}

TEST_F(FilterTest, GetParameterClampsTheIndexIntoTheBlock)
{
    // Places 0 to 83 of the block are engine parameters 1 to 84. Parameter 85 lies just beyond and
    // holds 0.9, so reading past the end would be noticed; index 200 must answer the 0.5 of place
    // 83.
    engine.RhEngine::setParameter(1, 0, 0, 0.25f);
    engine.RhEngine::setParameter(84, 0, 0, 0.5f);
    engine.RhEngine::setParameter(85, 0, 0, 0.9f);
    EXPECT_EQ(mapper.getParameter(-5), 0.25f);
    EXPECT_EQ(mapper.getParameter(83), 0.5f);
    EXPECT_EQ(mapper.getParameter(200), 0.5f);
}

} // namespace

namespace {

TEST(InputMapperConstruction, AFailedAllocationLeavesNothingBehind)
{
    MapperTestEngine engine;  // the name lists of both block kinds exist from here on
    int failures = 0;
    // Lets the first allocation fail, then the second, and so on. Once a round ends without the
    // failure firing, construction needed fewer than n allocations and the loop is done; 64 only
    // bounds it.
    for (std::size_t n = 1; n < 64; ++n) {
        brastel::test::AllocationFailure fail(n);
        try {
            // The mapper lives only inside the try block, so a finished one is destroyed before
            // the count of live blocks is taken.
            InputMapper mapper(&engine, 1);
        } catch (const std::bad_alloc&) {
            ++failures;
        }
        // Zero must hold whether construction threw or finished: whatever was built before the
        // failure has to be given back.
        EXPECT_EQ(fail.liveBlocks(), 0) << n;
        if (!fail.fired())
            break;
    }
    EXPECT_GE(failures, 3);  // each of the three behaviours
}

} // namespace
