/*
 * Checks a rack whose step pattern decides which effect slots hear the signal at a given beat. The
 * first test reads the default pattern directly; the second puts counting gain units in two slots
 * and follows the audio through them as the position moves from step 0 to step 1.
 */
#include "SequencedEffectsRack.h"
#include "RackTestUnits.h"

#include <gtest/gtest.h>

namespace {

void fillList(AudioBlockList& list, unsigned frames, float value)
{
    list.setLength(frames);
    for (int b = 0; b < list.activeBlockCount(); ++b)
        setSamples(*list.blockAt(b), value);
}

} // namespace

TEST(SequencedEffectsRack, PatternOf33StepsNamingSlotsInTurn)
{
    SequencedEffectsRack rack(8);
    EXPECT_EQ(rack.steps, 32);
    EXPECT_EQ(rack.clockIndex, 3);
    ASSERT_EQ(rack.pattern.count(), 33);
    for (int n = 0; n < 33; ++n) {
        const SliceSequenceStep* step = rack.pattern.stepAt(n);
        EXPECT_EQ(step->begin, n * 720);
        // The last step starts at 23040 and has end 0 instead of a later tick.
        EXPECT_EQ(step->end, n == 32 ? 0 : n * 720 + 720);
        EXPECT_EQ(step->sliceIndex, n % 8);
    }
    // Steps of an eighth (index 3: half a beat): 16 beats long; beat 2.6 is
    // tick 1872 of the pattern's 720 per beat, inside step 2.
    int enabled[8];
    rack.enabledSlots(16.0f + 2.6f, enabled);
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(enabled[s], s == 2 ? 1 : 0) << s;
    rack.clearAll();
    EXPECT_EQ(rack.pattern.count(), 0);
    EXPECT_TRUE(rack.isEmpty());
}

TEST(SequencedEffectsRack, EnabledSlotsProcessTheSignalOthersRingOnSilence)
{
    // Has to exist before setSlotType, which creates its units through these registrations.
    RegisteredRackUnits registered;
    SequencedEffectsRack rack(8);
    rack.setSlotType(0, 1);
    rack.setSlotType(1, 1);
    rack.setSlotActive(0, true);
    rack.setSlotActive(1, true);
    testUnit(rack, 0)->params[0] = 0.5f;
    testUnit(rack, 1)->params[0] = 0.25f;
    AudioBlockList blocks;
    fillList(blocks, 300, 1.0f);
    rack.processSequenced(blocks, 0.1f, 100.0f);  // step 0: slot 0
    EXPECT_EQ(rack.lastTempo, 100.0f);
    // Slot 0 gives 0.5 and slot 1 adds 0.25 times silence; had both heard the signal, the sum
    // would be 0.75.
    for (int b = 0; b < blocks.activeBlockCount(); ++b)
        EXPECT_EQ(blocks.blockAt(b)->channels[1][0], 0.5f);
    EXPECT_EQ(testUnit(rack, 0)->processed, 3);
    EXPECT_EQ(testUnit(rack, 1)->processed, 3);  // on silence, added
    // Processing overwrote the blocks, so they are filled again.
    fillList(blocks, 128, 1.0f);
    rack.processSequenced(blocks, 1.2f, 100.0f);  // step 1: slot 1
    EXPECT_EQ(blocks.blockAt(0)->channels[0][5], 0.25f);
}
