/*
 * Checks the behaviour that sound sources inherit from their base: default state, frequency floor,
 * control feeds and the generic render loop. A source that counts its samples stands in for a real
 * generator, so the output shows how often it was ticked. Control values are read when a feed is
 * attached and again in setFrequency(), so a changed feed takes effect with the next frequency
 * update.
 */
#include "ModOutput.h"
#include "SoundGenerator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Counts its samples: 1, 2, 3, ...
class CountingSource : public SoundSource {
public:
    float nextSample() override { return ++count; }
    std::vector<float> seen;
    void setFrequency(float f) override {
        // Records the requested value before the base class applies its floor, then passes it on
        // so that the period still follows.
        seen.push_back(f);
        SoundSource::setFrequency(f);
    }
    float count = 0.0f;
};
} // namespace

TEST(SoundGenerator, BaseDefaultsAndFrequencyFloor) {
    CountingSource s;
    EXPECT_FALSE(s.isFinished());
    EXPECT_TRUE(s.isSustaining());
    EXPECT_FALSE(s.isActive());
    EXPECT_EQ(s.sampleRate, 44100.0f);
    EXPECT_EQ(s.mixValue, 0.5f);
    s.setFrequency(5.0f);
    // 5 Hz is raised to the floor of 10 Hz, which makes the period 44100 / 10 = 4410 samples.
    EXPECT_EQ(s.getFrequency(), 10.0f);
    EXPECT_FLOAT_EQ(s.period, 4410.0f);
    EXPECT_EQ(s.controlFactor, 1.0f); // no control-1 feed

    ModSource feed;
    feed.base = 0.25f;
    feed.globalSum = 0.5f;
    feed.lastVoiceSum = 0.5f; // clamped to 1
    s.attachControls(&feed, 7, nullptr);
    // The factor is 0.5 plus the clamped feed: 0.25 + 0.5 + 0.5 is cut to 1 and gives 1.5. With
    // both sums at 0 it is 0.5 + 0.25 = 0.75.
    EXPECT_FLOAT_EQ(s.controlFactor, 1.5f);
    feed.globalSum = 0.0f;
    feed.lastVoiceSum = 0.0f;
    s.setFrequency(880.0f);
    EXPECT_FLOAT_EQ(s.controlFactor, 0.75f);
    s.stop();
}

TEST(SoundGenerator, AttachingControlsFollowsTheMixAmount) {
    const struct {
        float mixAmount;
        int mixOn;
        int integer;
    } cases[] = {{0.0f, 0, 0}, {0.009f, 0, 0}, {0.01f, 1, 5}, {0.8f, 1, 5}};
    for (const auto& c : cases) {
        CountingSource s;
        s.mixAmount = c.mixAmount;
        // A value that must be overwritten: below the threshold the integer becomes 0 instead of
        // keeping what it had.
        s.mixInteger = 99;
        ModSource c0, c1;
        s.attachControls(&c1, 5, &c0);
        EXPECT_EQ(s.control1, &c1);
        EXPECT_EQ(s.control0, &c0);
        EXPECT_EQ(s.mixOn, c.mixOn) << c.mixAmount;
        EXPECT_EQ(s.mixInteger, c.integer) << c.mixAmount;
        EXPECT_FLOAT_EQ(s.mixComplement, 1.0f - c.mixAmount);
    }

    // The auxiliary control is taken with a non-zero integer or a feed above 0.01.
    CountingSource s;
    ModSource quiet, loud;
    quiet.base = 0.005f;
    loud.base = 0.5f;
    // A feed of 0.005 with integer 0 meets neither condition, so the pointer stays null.
    s.attachAuxControl(&quiet, 0);
    EXPECT_EQ(s.control2, nullptr);
    s.attachAuxControl(&quiet, 3);
    EXPECT_EQ(s.control2, &quiet);
    EXPECT_EQ(s.auxInteger, 3);
    s.attachAuxControl(&loud, 0);
    EXPECT_EQ(s.control2, &loud);
    EXPECT_EQ(s.auxInteger, 0);
}

TEST(SoundGenerator, GenericRenderTicksEveryFrame) {
    CountingSource s;
    float left[4], right[4];
    const float freqs[4] = {100.0f, 200.0f, 3.0f, 400.0f};
    s.render(left, right, 4, 0, freqs, 0.0f, 0.0f, 0.0f);
    // With the flag at 0 the frequency array is ignored.
    EXPECT_TRUE(s.seen.empty());
    for (int i = 0; i < 4; ++i) {
        // One sample is drawn per frame and written to both sides; two draws would make the sides
        // differ.
        EXPECT_EQ(left[i], i + 1.0f);
        EXPECT_EQ(right[i], i + 1.0f);
    }
    s.render(left, right, 4, 1, freqs, 0.0f, 0.0f, 0.0f);
    // The 3.0 appears here unfloored because the list holds requested values.
    EXPECT_EQ(s.seen, std::vector<float>(freqs, freqs + 4));
    EXPECT_EQ(s.getFrequency(), 400.0f);
    // The count runs on from the first render: four frames and four more.
    EXPECT_EQ(s.lastLeft, 8.0f);
    EXPECT_EQ(s.lastRight, 8.0f);

    s.resetBaseFields(220.0f, 48000.0f);
    EXPECT_EQ(s.frequency, 220.0f);
    EXPECT_EQ(s.baseFrequency, 220.0f);
    EXPECT_EQ(s.sampleRate, 48000.0f);
    EXPECT_FLOAT_EQ(s.period, 48000.0f / 220.0f);
    EXPECT_EQ(s.lastLeft, 0.0f);
    EXPECT_EQ(s.control1, nullptr);
}
