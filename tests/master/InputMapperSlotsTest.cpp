// The live-slot logic (mouse, note, controller and program-change triggers),
// the learns it reads and switches, and the mode buttons.
#include "MapperTestEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using B = InputMapperBehavior;
constexpr int kSimple = 0, kDualLeft = 1, kDualRight = 2;
constexpr int kMouse = InputMapper::kSourceMouse, kNote = InputMapper::kSourceNote;

class SlotsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mapper.resetToDefaults();
        engine.setMapperChoice(InputMapper::kMapMode, InputMapper::kModeLive);
    }
    void setBehaviour(int b, int k, float v) { engine.setParameter(MapperTestEngine::behaviourIndex(b, k), 0, 0, v); }
    void setBehaviourChoice(int b, int k, int step) { engine.setChoice(MapperTestEngine::behaviourIndex(b, k), step); }
    // The slots of the selection set, as a bit mask.
    int setMask(int b)
    {
        int mask = 0;
        const IntArray& set = mapper.slotSet(b);
        for (int i = 0; i < set.count(); ++i)
            mask |= 1 << set.at(i);
        return mask;
    }
    // Moves the last mouse trigger into the past.
    void mouseTriggerAgo(int64_t microseconds)
    {
        Stopwatch when = mapper.lastMouseTrigger();
        when.seconds -= microseconds / 1000000;
        when.microseconds -= int32_t(microseconds % 1000000);
        mapper.setLastMouseTrigger(when);
    }

    MapperTestEngine engine;
    InputMapper& mapper = *engine.mapper;
};

TEST_F(SlotsTest, MouseClicksWithinTheWindowAddUpAndALaterClickStartsAgain)
{
    setBehaviourChoice(kSimple, B::kMouseMode, 1);
    engine.trigger(kMouse, kSimple, 2, 0.8f);
    EXPECT_EQ(engine.slotsOn(kSimple), 1 << 2);
    engine.trigger(kMouse, kSimple, 5, 0.7f);
    EXPECT_EQ(engine.slotsOn(kSimple), (1 << 2) | (1 << 5));
    EXPECT_FLOAT_EQ(engine.slot(kSimple, 5), 0.7f);  // the value given is stored
    mouseTriggerAgo(250000);
    engine.trigger(kMouse, kSimple, 3, 0.9f);
    EXPECT_EQ(engine.slotsOn(kSimple), 1 << 3);
    EXPECT_EQ(setMask(kSimple), 1 << 3);
    // Two clicks 100 ms apart across a change of the second still add up.
    Stopwatch now;
    Stopwatch earlier = now;
    earlier.seconds -= 1;
    earlier.microseconds += 900000;
    mapper.setLastMouseTrigger(earlier);
    engine.trigger(kMouse, kSimple, 6, 0.9f);
    EXPECT_EQ(engine.slotsOn(kSimple), (1 << 3) | (1 << 6));
    // A click with value 0 within the window switches its slot off.
    engine.trigger(kMouse, kSimple, 6, 0.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), 1 << 3);

    // Any other mouse mode leaves the slots to the value given.
    setBehaviourChoice(kSimple, B::kMouseMode, 0);
    mouseTriggerAgo(1000000);
    engine.trigger(kMouse, kSimple, 0, 1.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), (1 << 3) | 1);
}

TEST_F(SlotsTest, DualGroupsShowOnlyTheirOwnSlots)
{
    setBehaviourChoice(kDualRight, B::kMouseMode, 1);
    setBehaviourChoice(kDualLeft, B::kMouseMode, 1);
    // After a reset DualRight's p0-p3 are on; its selection shows only 4-7.
    engine.trigger(kMouse, kDualRight, 6, 1.0f);
    EXPECT_EQ(engine.slotsOn(kDualRight), 0x0f | (1 << 6));
    engine.trigger(kMouse, kDualLeft, 1, 1.0f);
    EXPECT_EQ(engine.slotsOn(kDualLeft), 1 << 1);
    EXPECT_EQ(setMask(kDualRight), 1 << 6);
    EXPECT_EQ(setMask(kSimple), 0);
}

TEST_F(SlotsTest, NoteModeThreeSelectsOneSlotAndItsNoteOffKeepsIt)
{
    setBehaviourChoice(kSimple, B::kNoteMode, 3);
    engine.trigger(kNote, kSimple, 4, 1.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), 1 << 4);
    engine.trigger(kNote, kSimple, 4, 0.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), 1 << 4);
    EXPECT_FLOAT_EQ(engine.slot(kSimple, 4), 1.0f);
    // The note-off of a slot that is not the selected one switches it off.
    engine.trigger(kNote, kSimple, 1, 0.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), 1 << 4);

    // Two slots on (two quick clicks): a note-off switches its own slot off.
    setBehaviourChoice(kSimple, B::kMouseMode, 1);
    mouseTriggerAgo(1000000);
    engine.trigger(kMouse, kSimple, 1, 1.0f);
    engine.trigger(kMouse, kSimple, 6, 1.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), (1 << 1) | (1 << 6));
    engine.trigger(kNote, kSimple, 6, 0.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), 1 << 1);
    EXPECT_EQ(setMask(kSimple), 1 << 1);

    // With an empty selection a note-off selects its slot.
    mouseTriggerAgo(1000000);
    engine.trigger(kMouse, kSimple, 2, 0.0f);
    EXPECT_EQ(setMask(kSimple), 0);
    engine.trigger(kNote, kSimple, 7, 0.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), 1 << 7);
}

TEST_F(SlotsTest, NoteModeOneSwitchesHeldNotesTogetherAndTheyStayOn)
{
    setBehaviourChoice(kSimple, B::kNoteMode, 1);
    engine.trigger(kNote, kSimple, 1, 1.0f);
    engine.trigger(kNote, kSimple, 3, 1.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), (1 << 1) | (1 << 3));
    engine.reports.clear();
    engine.trigger(kNote, kSimple, 1, 0.0f);
    engine.trigger(kNote, kSimple, 3, 0.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), (1 << 1) | (1 << 3));
    ASSERT_EQ(engine.reports.size(), 2u);
    EXPECT_EQ(engine.reports[0].index, MapperTestEngine::slotIndex(kSimple, 1));
    EXPECT_EQ(engine.reports[0].value, 1.0f);
    EXPECT_EQ(engine.reports[1].index, MapperTestEngine::slotIndex(kSimple, 3));
    EXPECT_EQ(setMask(kSimple), 0);
    // The next note-on replaces the selection.
    engine.trigger(kNote, kSimple, 5, 1.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), 1 << 5);

    // With notes switched off nothing but the value given changes.
    setBehaviour(kSimple, B::kNoteOnOff, 0.0f);
    engine.trigger(kNote, kSimple, 0, 1.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), (1 << 5) | 1);
}

TEST_F(SlotsTest, ANestedCallDuringTheSlotLogicReturnsFalseAtOnce)
{
    setBehaviourChoice(kSimple, B::kNoteMode, 1);
    int nested = -1;
    engine.onReport = [&](int index) { nested = mapper.livePartParameterChanged(index, 1.0f) ? 1 : 0; };
    engine.trigger(kNote, kSimple, 2, 1.0f);
    engine.trigger(kNote, kSimple, 2, 0.0f);
    EXPECT_EQ(nested, 0);
    // Afterwards the logic runs again.
    engine.onReport = nullptr;
    mapper.setPendingTriggerSource(kNote);
    EXPECT_TRUE(mapper.livePartParameterChanged(MapperTestEngine::slotIndex(kSimple, 2), 1.0f));
    mapper.setPendingTriggerSource(-1);
    // Indexes outside the slot parameters answer false.
    for (int index : {0, 1, 25, 34, 42, 59, 84, 85, 200})
        EXPECT_FALSE(mapper.livePartParameterChanged(index, 1.0f)) << index;
}

TEST_F(SlotsTest, ControllerAndProgramTriggersSelectOneSlot)
{
    struct Case {
        int source, mode, expectSwitch;
    };
    const Case cases[] = {
        {InputMapper::kSourceController, 1, 1}, {InputMapper::kSourceController, 3, 1},
        {InputMapper::kSourceController, 2, 0}, {InputMapper::kSourceProgram, 0, 1},
    };
    for (const Case& c : cases) {
        mapper.resetToDefaults();
        setBehaviourChoice(kSimple, B::kControllerMode, c.mode);
        engine.trigger(c.source, kSimple, 6, 0.9f);
        EXPECT_EQ(engine.slotsOn(kSimple), c.expectSwitch ? 1 << 6 : 0xff) << c.source << " " << c.mode;
        if (c.expectSwitch)
            EXPECT_EQ(engine.slot(kSimple, 6), 1.0f);
    }
    // Switched off, they leave the slots alone.
    mapper.resetToDefaults();
    setBehaviour(kSimple, B::kProgramOnOff, 0.0f);
    engine.trigger(InputMapper::kSourceProgram, kSimple, 6, 0.9f);
    EXPECT_EQ(engine.slotsOn(kSimple), 0xff);
}

TEST_F(SlotsTest, WithoutAPendingSourceTheSwitchesOrTheLearnNameTheTrigger)
{
    // Only the program-change switch on: a program change.
    setBehaviour(kSimple, B::kControllerOnOff, 0.0f);
    setBehaviour(kSimple, B::kNoteOnOff, 0.0f);
    engine.setParameter(MapperTestEngine::slotIndex(kSimple, 2), 0, 0, 1.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), 1 << 2);

    // All three on: the learn bound to the parameter decides.
    mapper.resetToDefaults();
    setBehaviourChoice(kSimple, B::kControllerMode, 1);
    const int target = MapperTestEngine::slotIndex(kSimple, 4);
    ASSERT_NE(engine.learns.addLearn(target, kLearnKindController, 20, 0, 0, 0, 0, 0, nullptr, 0, 0), nullptr);
    engine.setParameter(target, 0, 0, 0.6f);
    EXPECT_EQ(engine.slotsOn(kSimple), 1 << 4);

    // A learn of another kind: nothing happens but the store.
    mapper.resetToDefaults();
    const int pressure = MapperTestEngine::slotIndex(kSimple, 5);
    ASSERT_NE(engine.learns.addLearn(pressure, kLearnKindPolyPressure, 30, 0, 0, 0, 0, 0, nullptr, 0, 0), nullptr);
    engine.setParameter(pressure, 0, 0, 0.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), 0xff & ~(1 << 5));

    // No learn: the mouse.
    setBehaviourChoice(kSimple, B::kMouseMode, 1);
    mouseTriggerAgo(1000000);
    engine.setParameter(MapperTestEngine::slotIndex(kSimple, 7), 0, 0, 1.0f);
    EXPECT_EQ(engine.slotsOn(kSimple), 1 << 7);
}

TEST_F(SlotsTest, SetLearnsEnabledSwitchesTheLearnsOfOneKind)
{
    const int first = MapperTestEngine::slotIndex(kSimple, 0);
    MidiLearn* notes[3];
    for (int k = 0; k < 3; ++k)
        notes[k] = engine.learns.addLearn(first + k, kLearnKindNote, 60 + k, 0, 0, 1, 0, 0, nullptr, 0, 0);
    MidiLearn* controller = engine.learns.addLearn(first + 1, kLearnKindController, 21, 0, 0, 0, 0, 0, nullptr, 0, 0);
    MidiLearn* outside = engine.learns.addLearn(first + 3, kLearnKindNote, 70, 0, 0, 0, 0, 0, nullptr, 0, 0);
    for (MidiLearn* l : {notes[0], notes[1], notes[2], controller, outside})
        ASSERT_NE(l, nullptr);
    mapper.setLearnsEnabled(first, 3, 0, kLearnKindNote);
    for (MidiLearn* l : notes)
        EXPECT_EQ(l->enabled, 0);
    EXPECT_EQ(controller->enabled, 1);
    EXPECT_EQ(outside->enabled, 1);
    mapper.setLearnsEnabled(first, 3, 1, kLearnKindNote);
    for (MidiLearn* l : notes)
        EXPECT_EQ(l->enabled, 1);
    mapper.setLearnsEnabled(first, 2, 0, kLearnKindController);
    EXPECT_EQ(controller->enabled, 0);
    EXPECT_EQ(notes[1]->enabled, 1);
}

TEST_F(SlotsTest, ModeButtonsFollowTheirTableAndGoBackToZero)
{
    const int expected[3][4] = {{1, 0, 1, 1}, {2, 2, 0, 2}, {3, 3, 3, 0}};
    for (int button = 0; button < 3; ++button) {
        for (int mode = 0; mode < 4; ++mode) {
            engine.setMapperChoice(InputMapper::kMapMode, mode);
            const int stops = engine.voiceStops;
            engine.setParameter(1 + button, 0, 0, 1.0f);
            EXPECT_EQ(mapper.getMapMode(), expected[button][mode]) << button << " from " << mode;
            EXPECT_EQ(engine.getParameter(1 + button), 0.0f);
            EXPECT_GT(engine.voiceStops, stops);
            EXPECT_EQ(InputMapper::modeAfterButton(button, mode), expected[button][mode]);
        }
    }
    // Live pressed in Stack mode gives Live, pressed again off.
    engine.setMapperChoice(InputMapper::kMapMode, InputMapper::kModeStack);
    engine.setParameter(1 + InputMapper::kLiveOnOff, 0, 0, 1.0f);
    EXPECT_EQ(mapper.getMapMode(), InputMapper::kModeLive);
    engine.setParameter(1 + InputMapper::kLiveOnOff, 0, 0, 1.0f);
    EXPECT_EQ(mapper.getMapMode(), InputMapper::kModeOff);
    // Mode 4 stays; a value at or below 0.01 presses nothing.
    engine.setMapperChoice(InputMapper::kMapMode, 4);
    engine.setParameter(1 + InputMapper::kStackOnOff, 0, 0, 1.0f);
    EXPECT_EQ(mapper.getMapMode(), 4);
    EXPECT_EQ(mapper.getLiveMode(), 1);
    engine.setMapperChoice(InputMapper::kMapMode, InputMapper::kModeLive);
    engine.setParameter(1 + InputMapper::kStackOnOff, 0, 0, 0.01f);
    EXPECT_EQ(mapper.getMapMode(), InputMapper::kModeLive);
}

TEST_F(SlotsTest, TheSlotLogicAllocatesNothing)
{
    setBehaviourChoice(kSimple, B::kNoteMode, 1);
    setBehaviourChoice(kSimple, B::kMouseMode, 1);
    // The recorder of host reports has its room before counting starts.
    engine.reports.reserve(1024);
    brastel::test::AllocationCounter second;
    for (int s = 0; s < 8; ++s) {
        engine.trigger(kNote, kSimple, s, 1.0f);
        engine.trigger(kNote, kSimple, s, 0.0f);
        engine.trigger(kMouse, kSimple, s, 1.0f);
    }
    EXPECT_EQ(second.heapAllocations(), 0u);
    EXPECT_EQ(engine.slotsOn(kSimple), 0xff);
}

} // namespace
