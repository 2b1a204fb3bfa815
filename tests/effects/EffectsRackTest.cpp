/*
 * Checks EffectsRack, a chain of at most eight slots that each hold a current unit and one spare.
 * setSlotType puts a unit into a slot, setSlotActive switches it on or off with a fade, and
 * process runs that fade over the following blocks; processChannels and processSelected run the
 * units without it. Tempo, sample rate and parameter texts pass through the rack to and from its
 * units. RackTestUnit counts its living objects and the calls it gets, which lets the tests see
 * ownership and resets.
 */
#include "EffectsRack.h"
#include "RackTestUnits.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

class EffectsRackTest : public testing::Test {
protected:
    RegisteredRackUnits units;
};

} // namespace

TEST_F(EffectsRackTest, SlotCountIsAtMostEight)
{
    EffectsRack big(12);
    EXPECT_EQ(big.slotCount(), 8);
    EffectsRack rack(4);
    EXPECT_EQ(rack.slotCount(), 4);
    // Slot 7 would exist in a full rack but not in this one with four, so the limit is the rack's
    // own count and not eight.
    for (int s : {4, 7, -1}) {
        EXPECT_FALSE(rack.setSlotType(s, 1));
        rack.setSlotActive(s, true);
        EXPECT_EQ(rack.getUnit(s), nullptr);
    }
    EXPECT_TRUE(rack.isEmpty());
    EXPECT_EQ(RackTestUnit::alive.load(), 0);
}

// A slot keeps its last unit as spare. Going 1, 2, 1 swaps unit A out and back as the same object;
// going on to 3 deletes B, spares A and builds a new unit, so a slot holds two units at most. The
// return value tells whether the type changed.
TEST_F(EffectsRackTest, SpareProtocolKeepsTheUnitsItSwapsBack)
{
    EffectsRack rack(4);
    rack.setTempo(133.0f);
    rack.setSampleRate(48000.0f);
    EXPECT_TRUE(rack.setSlotType(1, 1));
    RackTestUnit* a = testUnit(rack, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->tempo, 133.0f);
    EXPECT_EQ(a->sampleRate, 48000.0f);
    EXPECT_EQ(a->resets, 1);

    // The same type again only resets.
    EXPECT_FALSE(rack.setSlotType(1, 1));
    EXPECT_EQ(testUnit(rack, 1), a);
    EXPECT_EQ(a->resets, 2);

    rack.setSlotActive(1, true);
    EXPECT_TRUE(rack.setSlotType(1, 2));
    RackTestUnit* b = testUnit(rack, 1);
    EXPECT_TRUE(rack.isActive(1));  // the switch survives the change
    EXPECT_TRUE(rack.setSlotType(1, 1));
    EXPECT_EQ(testUnit(rack, 1), a);
    EXPECT_EQ(rack.getSpareUnit(1), b);
    EXPECT_EQ(rack.getSpareType(1), 2);
    EXPECT_EQ(rack.getType(1), 1);
    EXPECT_EQ(RackTestUnit::alive.load(), 2);

    // A third type deletes B, spares A and creates a new unit.
    EXPECT_TRUE(rack.setSlotType(1, 3));
    EXPECT_EQ(RackTestUnit::alive.load(), 2);
    EXPECT_EQ(rack.getSpareUnit(1), a);
    EXPECT_EQ(testUnit(rack, 1)->type, 3);

    // Type 0 empties the slot and keeps the old unit as spare.
    RackTestUnit* c = testUnit(rack, 1);
    EXPECT_TRUE(rack.setSlotType(1, 0));
    EXPECT_EQ(rack.getUnit(1), nullptr);
    EXPECT_EQ(rack.getSpareUnit(1), c);
    EXPECT_TRUE(rack.isEmpty());
    EXPECT_FALSE(rack.hasActiveUnit());
    EXPECT_FALSE(rack.setSlotType(1, 0));

    // Unregistered and out-of-table types give an empty slot too.
    EXPECT_TRUE(rack.setSlotType(2, 40));
    EXPECT_EQ(rack.getUnit(2), nullptr);
    // The slot stays empty but remembers the type asked for, so a null unit doesn't imply type 0.
    EXPECT_EQ(rack.getType(2), 40);
}

TEST_F(EffectsRackTest, DestructorDeletesCurrentAndSpareUnits)
{
    {
        EffectsRack rack(4);
        for (int s = 0; s < 4; ++s) {
            rack.setSlotType(s, 1);
            rack.setSlotType(s, 2);
        }
        EXPECT_EQ(RackTestUnit::alive.load(), 8);
    }
    EXPECT_EQ(RackTestUnit::alive.load(), 0);
}

TEST_F(EffectsRackTest, OnOffFadeEndsWithinAThousandthOfItsTarget)
{
    EffectsRack rack(4);
    rack.setSlotType(0, 3);
    RackTestUnit* unit = testUnit(rack, 0);
    unit->params[0] = 0.0f;  // the processed signal is silence: the output shows the dry share
    rack.setSlotActive(0, true);
    // fadeState is 2 while fading in, 1 while fading out and 0 at rest.
    EXPECT_EQ(rack.fadeState(0), 2);
    AudioBlock block;
    int samples = 0;
    float lastDry = 1.0f;
    while (rack.fadeState(0) != 0 && samples < 100000) {
        fill(block, 128, 1.0f);
        rack.process(block, 1);
        // Only blocks that leave the fade running are counted: 54 of them make 54 * 128 = 6912
        // samples, and the fade is reported finished after the 55th.
        if (rack.fadeState(0) != 0) {
            samples += 128;
            // The dry share falls along the block and never rises.
            EXPECT_LE(block.channels[0][127], lastDry + 1e-6f);
            EXPECT_NEAR(block.channels[0][127], 1.0f - rack.fadeGain(0), 2e-3f);  // within one ramp step
            lastDry = block.channels[0][127];
        }
    }
    // 1 - 0.999^n < 0.001 first at n = 6905, rounded up to whole blocks.
    EXPECT_EQ(samples, 6912);
    EXPECT_GT(rack.fadeGain(0), 0.999f);
    EXPECT_TRUE(rack.isActive(0));

    // Off, then on before the end: a fade-in from 0 at once.
    rack.setSlotActive(0, false);
    EXPECT_EQ(rack.fadeState(0), 1);
    fill(block, 128, 1.0f);
    rack.process(block, 1);
    EXPECT_GT(block.channels[0][127], 0.0f);
    rack.setSlotActive(0, true);
    EXPECT_EQ(rack.fadeState(0), 2);
    EXPECT_EQ(rack.fadeGain(0), 0.0f);
    rack.setSlotActive(0, true);  // harmless
    EXPECT_EQ(rack.fadeState(0), 2);

    // A finished fade-out resets the unit and clears the switch.
    while (rack.fadeState(0) != 0) {
        fill(block, 128, 1.0f);
        rack.process(block, 1);
    }
    rack.setSlotActive(0, false);
    const int resets = unit->resets;
    // 60 blocks are 7680 samples, more than a fade takes, and the bound keeps a fade that never
    // ends from hanging the test.
    for (int i = 0; i < 60 && rack.fadeState(0) != 0; ++i) {
        fill(block, 128, 1.0f);
        rack.process(block, 1);
    }
    EXPECT_EQ(rack.fadeState(0), 0);
    EXPECT_FALSE(rack.isActive(0));
    EXPECT_EQ(unit->resets, resets + 1);
    EXPECT_FALSE(rack.hasActiveUnit());
    rack.setSlotActive(0, false);
    EXPECT_EQ(rack.fadeState(0), 0);

    // A slot without a unit never switches on.
    rack.setSlotActive(2, true);
    EXPECT_FALSE(rack.isActive(2));
    EXPECT_EQ(rack.fadeState(2), 0);
}

TEST_F(EffectsRackTest, TempoReachesActiveUnitsBeyondAThousandth)
{
    EffectsRack rack(4);
    rack.setSlotType(0, 1);
    rack.setSlotType(1, 1);
    rack.setSlotActive(0, true);
    rack.setTempo(120.0f);
    const int calls = testUnit(rack, 0)->tempoCalls;
    // A step of 0.0005 from 120 is too small to pass on, while 0.002 is enough.
    rack.setTempo(120.0005f);
    EXPECT_EQ(testUnit(rack, 0)->tempoCalls, calls);
    rack.setTempo(120.002f);
    EXPECT_EQ(testUnit(rack, 0)->tempoCalls, calls + 1);
    EXPECT_FLOAT_EQ(testUnit(rack, 0)->tempo, 120.002f);
    EXPECT_FLOAT_EQ(testUnit(rack, 1)->tempo, 120.0f);  // inactive: gets it when switched on
    rack.setSlotActive(1, true);
    EXPECT_FLOAT_EQ(testUnit(rack, 1)->tempo, 120.002f);

    rack.setSampleRate(96000.0f);
    EXPECT_EQ(testUnit(rack, 1)->sampleRate, 96000.0f);
    EXPECT_EQ(testUnit(rack, 0)->sampleRate, 96000.0f);
}

TEST_F(EffectsRackTest, ModeAndTailKindsDecideWhoProcesses)
{
    struct Case {
        int type;  // tail kind type - 1
        int mode;
        bool runs;
    };
    // Mode 1 runs even a unit of tail kind 0, mode 0 needs kind 1 or more and mode 2 needs kind 2:
    // type 2, of kind 1, runs in mode 0 but not in mode 2.
    const Case cases[] = {{1, 0, false}, {1, 1, true}, {1, 2, false}, {2, 0, true},
                          {2, 2, false}, {3, 0, true}, {3, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.mode);
        EffectsRack rack(4);
        rack.setSlotType(0, c.type);
        rack.setSlotActive(0, true);
        AudioBlock block;
        while (rack.fadeState(0) != 0) {
            fill(block, 128, 1.0f);
            rack.process(block, 1);
        }
        testUnit(rack, 0)->params[0] = 0.5f;
        fill(block, 100, 1.0f);
        rack.process(block, c.mode);
        // A unit that runs scales the 1.0 to 0.5, and one passed over leaves the block unchanged.
        // The fade was finished beforehand so that no dry share blurs the two.
        EXPECT_EQ(block.channels[1][99], c.runs ? 0.5f : 1.0f);
        EXPECT_EQ(rack.getMaxTailKind(), c.type - 1);
    }
}

// Units get 32 frames at a time here. A block of 128 divides evenly and goes straight through; 100
// leaves 4 over, so the stream switches to its FIFO and stays 32 samples late even when the later
// blocks are even again.
TEST_F(EffectsRackTest, BufferedPathDelaysBy32OnceABlockWasUneven)
{
    EffectsRack rack(4);
    rack.bufferedPath = true;
    rack.setSlotType(0, 1);
    rack.setSlotActive(0, true);
    AudioBlock block;
    while (rack.fadeState(0) != 0) {
        fill(block, 128, 0.0f);
        rack.process(block, 1);
    }
    EXPECT_EQ(testUnit(rack, 0)->lastFrames, 32);
    testUnit(rack, 0)->params[0] = 2.0f;
    const std::vector<float> x = noise(128 * 3 + 100, 1);
    std::vector<float> out;
    int pos = 0;
    for (int frames : {128, 100, 128, 128}) {
        block.init(2);
        block.frameCount = unsigned(frames);
        for (int c = 0; c < 2; ++c)
            std::copy(x.begin() + pos, x.begin() + pos + frames, block.channels[c]);
        rack.process(block, 1);
        out.insert(out.end(), block.channels[0], block.channels[0] + frames);
        pos += frames;
    }
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out[i], 2.0f * x[i]);
    // The 32 samples from index 128 on hold the start of the delay and are not compared. After
    // them each output matches the input 32 samples earlier.
    for (size_t i = 128 + 32; i < out.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], 2.0f * x[i - 32]);
    EXPECT_EQ(rack.blockStream.fifo.direct, 0);
    // Even blocks alone don't bring the direct path back; resume() does.
    EXPECT_TRUE(rack.resume());
    EXPECT_EQ(rack.blockStream.fifo.direct, 1);
}

TEST_F(EffectsRackTest, ParameterTextsSetProbeAndRestore)
{
    EffectsRack rack(4);
    rack.setSlotType(1, 2);
    rack.setUnitParameter(1, 0, 0.25f);
    rack.setParameter(1, 7, 0.5f);  // beyond the unit's parameters: nothing
    EXPECT_EQ(testUnit(rack, 1)->params[0], 0.25f);

    char text[kEffectTextSize];
    std::strcpy(text, "untouched");
    // Each slot owns 17 numbers, so slot 1 starts at 17. The first two write no unit parameter
    // text, which makes 19 = 17 + 2 the number of its parameter 0.
    rack.getParameterText(17, text, 0.5f);
    EXPECT_STREQ(text, "untouched");
    rack.getParameterText(18, text, 0.5f);
    EXPECT_STREQ(text, "untouched");
    // The probe value 0.75 appears in the text while the unit ends up with its old 0.25; FLT_MIN
    // asks for the stored value instead.
    rack.getParameterText(19, text, 0.75f);
    EXPECT_STREQ(text, "0.750 dB Knob0");
    EXPECT_EQ(testUnit(rack, 1)->params[0], 0.25f);  // restored
    rack.getParameterText(19, text, FLT_MIN);
    EXPECT_STREQ(text, "0.250 dB Knob0");
    rack.getValueText(1, 0, text, 0.5f);
    EXPECT_STREQ(text, "0.500 dB");
    rack.getParameterDisplay(0, 0, text, 0.5f);
    EXPECT_STREQ(text, "");
    rack.getUnitOrParameterName(1, -1, text);
    EXPECT_STREQ(text, "Unit2");
    rack.getUnitOrParameterName(1, 2, text);
    EXPECT_STREQ(text, "Knob2");
    rack.getUnitOrParameterName(3, 2, text);
    EXPECT_STREQ(text, "");
    // 3 * 17 + 4 is parameter 2 of the empty slot 3. This call answers with one space, where the
    // name and display calls give an empty text.
    rack.getParameterText(3 * 17 + 4, text, 0.5f);
    EXPECT_STREQ(text, " ");
}

TEST_F(EffectsRackTest, ChannelsAndSelectedSlotsSkipTheFades)
{
    EffectsRack rack(4);
    rack.setSlotType(0, 1);
    rack.setSlotType(2, 1);
    rack.setSlotActive(0, true);
    rack.setSlotActive(2, true);
    testUnit(rack, 0)->params[0] = 0.5f;
    testUnit(rack, 2)->params[0] = 3.0f;
    // Longer than one block: processed in 128-frame pieces.
    std::vector<float> left(300, 1.0f), right(300, -1.0f);
    // Both active units act at full strength: 1 * 0.5 * 3 = 1.5. The 300 frames go in pieces of
    // 128, 128 and 44, hence the count of 3 below.
    rack.processChannels(left.data(), right.data(), 300, 1);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(left[i], 1.5f);
        ASSERT_EQ(right[i], -1.5f);
    }
    EXPECT_EQ(testUnit(rack, 0)->processed, 3);
    EXPECT_EQ(rack.fadeState(0), 2);  // still fading: the fades run in process only

    const int enabled[8] = {0, 0, 1, 0, 0, 0, 0, 0};
    AudioBlock block;
    fill(block, 64, 1.0f);
    // Slot 0 is active but not selected, so only slot 2 acts and gives 3.0.
    rack.processSelected(enabled, block, 1);
    EXPECT_EQ(block.channels[0][63], 3.0f);
}

TEST_F(EffectsRackTest, ProcessingAllocatesNothing)
{
    EffectsRack rack(4);
    for (int s = 0; s < 4; ++s) {
        rack.setSlotType(s, 1);
        rack.setSlotActive(s, true);
    }
    AudioBlock block;
    std::vector<float> left(200, 0.5f), right(200, 0.5f);
    const int enabled[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    // Created after the rack and the vectors, so that only the processing is counted.
    brastel::test::AllocationCounter counter;
    for (bool buffered : {false, true}) {
        rack.bufferedPath = buffered;
        for (int i = 0; i < 100; ++i) {
            // The 100-frame blocks push the buffered path through its FIFO. One pass is 50 * 100 +
            // 50 * 128 = 11400 frames, long enough for the fades to end within the first pass, so
            // both fading and settled slots are covered.
            fill(block, i % 2 ? 128 : 100, 0.5f);
            rack.process(block, 1);
        }
    }
    rack.processChannels(left.data(), right.data(), 200, 1);
    rack.processSelected(enabled, block, 1);
    EXPECT_EQ(counter.heapAllocations(), 0u);
}
