/*
 * Checks how a learn turns host fractions into discrete choices and back, and how MPE zones share
 * the 16 channels. The choice tests convert one value in place, there and back. The zone tests
 * call dZone in a chosen order, because each call can switch off the zone it overlaps.
 */
#include "MPE.h"
#include "MidiLearn.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

TEST(MidiLearnChoices, SnapToChoiceAndBack)
{
    MidiLearn learn;
    learn.choiceCount = 4;
    struct Case { float fraction; int index; };
    // Fractions outside 0..1 are held to the ends: 1.7 gives the last index, 3, and -0.2 gives 0.
    for (Case c : {Case{0.0f, 0}, Case{0.3f, 1}, Case{0.5f, 2}, Case{1.0f, 3}, Case{1.7f, 3}, Case{-0.2f, 0}}) {
        float value = c.fraction;
        EXPECT_EQ(learn.snapToChoice(&value), 1);
        EXPECT_EQ(value, indexToParameterValue(c.index)) << c.fraction;
        EXPECT_EQ(learn.choiceFromHostValue(&value), 1);
        // Four choices span three steps, so index 1 goes back to the host as 1/3 and not as the
        // original 0.3.
        EXPECT_FLOAT_EQ(value, c.index / 3.0f) << c.fraction;
    }
    // With named choices, or fewer than two, there is nothing to snap to: both calls return 0 and
    // leave the value alone.
    for (int count : {int(kLearnNamedChoices), 1, 0}) {
        learn.choiceCount = count;
        float value = 0.3f;
        EXPECT_EQ(learn.snapToChoice(&value), 0);
        EXPECT_EQ(learn.choiceFromHostValue(&value), 0);
        EXPECT_EQ(value, 0.3f);
    }
    // A stored choice count far beyond any parameter still snaps inside its range.
    learn.choiceCount = 2000000000;
    float value = 1.0f;
    EXPECT_EQ(learn.snapToChoice(&value), 1);
}

TEST(MpeZones, DefaultLayoutAndUpperZone)
{
    MPE mpe;
    EXPECT_EQ(mpe.lower.master, 0);
    EXPECT_EQ(mpe.lower.firstMember, 1);
    EXPECT_EQ(mpe.lower.memberCount, 15);
    EXPECT_FALSE(mpe.upper.isActive());
    // 99 lies outside channels 0..15 and marks a zone that is off.
    EXPECT_EQ(mpe.upper.master, 99);
    EXPECT_EQ(mpe.channels[0].pitchBendRange, 2);
    EXPECT_EQ(mpe.channels[15].pitchBendRange, 48);
    EXPECT_EQ(mpe.channels[3].first, 1.0f);

    // Seven members below master 15 are channels 8 to 14. They overlap the default lower zone's 1
    // to 15, which is therefore switched off.
    mpe.dZone(1, 7);
    EXPECT_EQ(mpe.upper.master, 15);
    EXPECT_EQ(mpe.upper.firstMember, 8);
    EXPECT_EQ(mpe.upper.memberCount, 7);
    for (int c = 8; c <= 14; ++c)
        EXPECT_EQ(mpe.channels[c].pitchBendRange, 48) << c;
    // Channel 15 was a lower member with a range of 48; as the upper master it gets 2.
    EXPECT_EQ(mpe.channels[15].pitchBendRange, 2);
    EXPECT_FALSE(mpe.lower.isActive());
    EXPECT_EQ(mpe.lower.firstMember, 99);
}

TEST(MpeZones, ZonesThatDoNotOverlapStay)
{
    MPE mpe;
    mpe.dZone(1, 7);
    // The upper zone has to come first, as it switches off the default lower zone. Members 1 to 5
    // then stay clear of channel 8.
    mpe.dZone(0, 5);
    EXPECT_TRUE(mpe.upper.isActive());
    EXPECT_TRUE(mpe.lower.isActive());
    EXPECT_EQ(mpe.lower.firstMember, 1);
    EXPECT_EQ(mpe.lower.memberCount, 5);

    int before[16];
    for (int c = 0; c < 16; ++c)
        before[c] = mpe.channels[c].pitchBendRange;
    // Zero members switch the zone off but leave the bend ranges of its channels as they were.
    mpe.dZone(0, 0);
    EXPECT_FALSE(mpe.lower.isActive());
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(mpe.channels[c].pitchBendRange, before[c]) << c;

    mpe.dZone(0, 9);  // reaches the upper zone's first member
    EXPECT_FALSE(mpe.upper.isActive());
}
