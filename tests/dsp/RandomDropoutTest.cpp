/*
 * Tests an effect that now and then fades its channels down, holds them low and fades them back
 * up. The state runs from 0 (waiting) through 1 (fading down), 2 (holding) and 3 (fading up) back
 * to 0; level is the shared gain and samplesLeft the countdown of states 0 and 2. Durations come
 * from the global noise generator, so the first test sets noiseState wherever it checks a drawn
 * time.
 */
#include "RandomDropout.h"
#include "SignalBlock.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void fillBlock(SignalBlock& block, float value)
{
    for (int i = 0; i < 32; ++i)
        block.data[i] = value;
}

// Repeats one generator step by hand: the low 30 bits times 2^-30 give a value from 0 to 1. State
// 777 gives about 0.545.
float uniformAfter(uint32_t state)
{
    const uint32_t next = state * 1103515245u + 12345u;
    return static_cast<float>(next & 0x3FFFFFFFu) * 9.31322575e-10f;
}

} // namespace

TEST(RandomDropout, FadesDownHoldsAndComesBack)
{
    RandomDropout dropout;
    dropout.timeScale = 1000.0f;
    dropout.channelCount = 2;
    dropout.state = 1;
    dropout.level = 1.0f;
    dropout.fadeStep = 0.01f;
    SignalBlock blocks[2];
    int block = 0;
    for (; block < 3; ++block) {
        fillBlock(blocks[0], 1.0f);
        fillBlock(blocks[1], -2.0f);
        noiseState = 777u;
        dropout.process(blocks);
        // Depth 1: each sample is multiplied by the level before its step.
        EXPECT_NEAR(blocks[0].data[0], 1.0f - 0.32f * block, 1e-5);
        EXPECT_NEAR(blocks[1].data[5], -2.0f * (1.0f - 0.32f * block - 0.05f), 1e-5);
        EXPECT_EQ(dropout.state, block < 2 ? 1 : 2) << block;
    }
    // Level 0.15 is passed at the 86th sample, within the third block.
    EXPECT_NEAR(dropout.level, 1.0f - 0.96f, 1e-5);
    // 0.6 + 0.5 * 0.545 is about 0.873, so the hold lasts 872 samples.
    EXPECT_EQ(dropout.samplesLeft, static_cast<int32_t>((0.6f + 0.5f * uniformAfter(777u)) * 1000.0f));

    // Holding at a constant gain until the countdown runs out.
    const float held = dropout.level;
    int holdBlocks = 0;
    while (dropout.state == 2 && holdBlocks < 100) {
        fillBlock(blocks[0], 1.0f);
        dropout.process(blocks);
        EXPECT_NEAR(blocks[0].data[31], held, 1e-6);
        ++holdBlocks;
    }
    EXPECT_EQ(dropout.state, 3);
    // The possible holds of 600 to 1100 samples are 18.75 to 34.4 blocks.
    EXPECT_GE(holdBlocks, 18);
    EXPECT_LE(holdBlocks, 36);

    int upBlocks = 0;
    while (dropout.state == 3 && upBlocks < 100) {
        noiseState = 4242u;
        dropout.process(blocks);
        ++upBlocks;
    }
    EXPECT_EQ(dropout.state, 0);
    // 96 steps of 0.01 back up, give or take the rounding of the level.
    EXPECT_GE(upBlocks, 3);
    EXPECT_LE(upBlocks, 4);
    EXPECT_GE(dropout.level, 1.0f);
    EXPECT_EQ(dropout.samplesLeft, static_cast<int32_t>((10.0f + 4.0f * uniformAfter(4242u)) * 1000.0f));
}

TEST(RandomDropout, WaitingCountsDownWithoutTouchingTheAudio)
{
    RandomDropout dropout;
    dropout.state = 0;
    dropout.samplesLeft = 40;
    dropout.channelCount = 1;
    SignalBlock block;
    fillBlock(block, 0.5f);
    dropout.process(&block);
    EXPECT_EQ(dropout.state, 0);
    EXPECT_EQ(dropout.samplesLeft, 8);
    EXPECT_EQ(block.data[31], 0.5f);
    // Starting a fade must put this level back to 1. The 8 samples left run out during the next
    // call, and the fade itself begins with the call after it.
    dropout.level = 0.3f;
    dropout.process(&block);
    EXPECT_EQ(dropout.state, 1);
    EXPECT_EQ(dropout.level, 1.0f);

    // Without channels only the level moves.
    dropout.channelCount = 0;
    dropout.fadeStep = 0.01f;
    dropout.process(&block);
    EXPECT_NEAR(dropout.level, 0.68f, 1e-5);
    EXPECT_EQ(block.data[0], 0.5f);
}
