/*
 * Checks how stored parameter values become grid lengths and step offsets in quarters, and how
 * templates, texts and class settings are taken over. A pattern given as template is thinned on
 * the way in, and copying settings carries the thinned template along.
 */
#include "GrooveSettings.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <vector>

TEST(GrooveSettings, GridLengthsByStep)
{
    const float lengths[24] = {1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 1.0f / 3, 1.0f / 6, 4.0f, 2.0f, 2.0f / 3,
                               8.0f / 3, 4.0f / 3, 2.0f / 3, 1.0f / 3, 1.0f / 6, 1.0f / 12, 1.0f / 24, 6.0f, 3.0f,
                               1.5f, 0.75f, 0.375f, 0.1875f, 0.09375f};
    GrooveSettings settings;
    for (int step = 0; step <= 25; ++step) {
        settings.gridChoice = indexToParameterValue(step);
        // Steps 1 to 24 have a length in quarters; 0 and 25 lie just outside the range and must
        // give 0. Step 9, for instance, reads lengths[8], two quarters.
        float expected = step >= 1 && step <= 24 ? lengths[step - 1] : 0.0f;
        EXPECT_FLOAT_EQ(settings.gridBeats(), expected) << step;
    }
}

TEST(GrooveSettings, StepOffset)
{
    GrooveSettings settings;
    settings.offsetKnob = 1.0f;
    settings.offsetChoice = indexToParameterValue(18);
    settings.offsetOn = 0.5f;
    // A switch at exactly 0.5 still counts as off.
    EXPECT_EQ(settings.stepOffset(120.0f), 0.0f);
    settings.offsetOn = 1.0f;
    // One second at 120 BPM is two quarters, plus two sixteenths.
    EXPECT_FLOAT_EQ(settings.stepOffset(120.0f), -(2.0f + 0.5f));
    // Both controls are neutral in the middle: knob 0.5 adds no time and choice 16 no sixteenths,
    // just as 18 meant 18 - 16 = 2.
    settings.offsetKnob = 0.5f;
    settings.offsetChoice = indexToParameterValue(16);
    EXPECT_FLOAT_EQ(settings.stepOffset(120.0f), 0.0f);
}

TEST(GrooveSettings, TemplatesTextsAndCopies)
{
    GrooveSettings settings;
    EXPECT_EQ(settings.templateSequence.count(), 1);
    std::vector<int> begins{0, 10, 480, 490, 1920}, ends{10, 480, 490, 1920}, slices{0, 1, 2, 3};
    SliceSequence pattern(false, begins.data(), ends.data(), slices.data(), 4, 120.0f, 480, 4, 4, nullptr, nullptr);
    settings.assignTemplate(&pattern);
    // 10 follows 0 and 490 follows 480 by only 10 ticks, which leaves 0, 480 and the closing
    // marker.
    ASSERT_EQ(settings.templateSequence.count(), 3);  // steps under 20 ticks apart went
    EXPECT_EQ(settings.templateSequence.stepAt(1)->begin, 480);
    settings.assignTemplate(nullptr);
    EXPECT_EQ(settings.templateSequence.count(), 1);
    EXPECT_EQ(settings.templateSequence.lengthInTicks(), 1920);

    // The texts are stored in reverse: the first argument lands at index 2.
    settings.setTexts("a", "b", "c");
    EXPECT_STREQ(settings.texts[0].text(), "c");
    EXPECT_STREQ(settings.texts[2].text(), "a");

    GrooveClassSettings mine{}, theirs{};
    theirs.values[12] = 9;
    GrooveSettings source(&theirs), copy(&mine);
    source.swing = 0.3f;
    source.tag = 4;
    source.assignTemplate(&pattern);
    source.setTexts("x", "y", "z");
    // The class values are written into the block that copy already points to; the pointer itself
    // is not taken over.
    copy.copyFrom(source);
    EXPECT_EQ(copy.classSettings, &mine);
    EXPECT_EQ(mine.values[12], 9);
    EXPECT_EQ(copy.swing, 0.3f);
    EXPECT_EQ(copy.tag, 4);
    EXPECT_EQ(copy.templateSequence.count(), 3);
    EXPECT_STREQ(copy.texts[1].text(), "y");
    GrooveSettings alone;
    alone.copyFrom(source);  // no class settings of its own: nothing to copy into
    EXPECT_EQ(alone.classSettings, nullptr);
}
