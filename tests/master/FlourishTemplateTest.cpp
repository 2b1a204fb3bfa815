// Flourish templates: the letter notation, the step length and the display.
#include "FlourishTemplate.h"
#include "PointerArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Checks that a pattern text turns into a list of steps, a step length in beats and a display
// text, and that the built-in list hands out its patterns in a fixed order. The constructor
// already encodes the text, so steps can be read at once. Letters climb by ten from a = 7 to m =
// 127, '.' is -1 and '=' is -2.
TEST(FlourishTemplate, LettersBecomeVelocitiesRestsAndTies)
{
    struct Case {
        const char* text;
        std::vector<int> steps;
        float stepBeats;
        const char* display;
    };
    // 'z' is held at 127 and '9' at 1, the two ends of the range. Six steps last 1/6 beat each, so
    // a short pattern fills one beat.
    const Case cases[] = {
        {"mffm=.", {127, 57, 57, 127, -2, -1}, 1.0f / 6.0f, "XxxX=."},
        {"abl", {7, 17, 117}, 1.0f / 3.0f, "xxX"},
        {"kz9", {107, 127, 1}, 1.0f / 3.0f, "XXx"},
        {"m", {127}, 1.0f, "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FlourishTemplate t(c.text);
        ASSERT_EQ(t.stepCount(), static_cast<int>(c.steps.size()));
        for (int i = 0; i < t.stepCount(); ++i)
            EXPECT_EQ(t.step(i), c.steps[i]) << "step " << i;
        EXPECT_FLOAT_EQ(t.stepBeats(), c.stepBeats);
        SimpleString shown;
        t.displayText(shown);
        EXPECT_STREQ(shown.text(), c.display);
    }
}

TEST(FlourishTemplate, LongPatternsUseSixteenthsAndEmptyOnesNeverStep)
{
    FlourishTemplate longOne("mfgfehfefhfhegghefgfh");
    EXPECT_EQ(longOne.stepCount(), 21);
    EXPECT_FLOAT_EQ(longOne.stepBeats(), 0.0625f);
    // Fifteen steps still divide the beat evenly. The 21 steps above would give 1/21, but the
    // length stays at 1/16.
    FlourishTemplate fifteen("aaaaaaaaaaaaaaa");
    EXPECT_FLOAT_EQ(fifteen.stepBeats(), 1.0f / 15.0f);
    // With no steps the length is infinite, so a player waiting for it never reaches a next step.
    FlourishTemplate empty("");
    EXPECT_EQ(empty.stepCount(), 0);
    EXPECT_TRUE(std::isinf(empty.stepBeats()));
}

TEST(FlourishTemplate, EncodingAgainKeepsTheSteps)
{
    FlourishTemplate t("mffm=.");
    // The constructor has encoded once already; a second run must replace the six steps, not
    // append to them.
    t.encode();
    const int expected[] = {127, 57, 57, 127, -2, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t.step(i), expected[i]);
}

TEST(FlourishTemplate, TheProcessListHoldsFifteenInOrder)
{
    ASSERT_EQ(flourishTemplateCount(), 15);
    EXPECT_STREQ(flourishTemplate(0)->pattern().text(), "mfgfehfefhfhegghefgfh");
    EXPECT_STREQ(flourishTemplate(12)->pattern().text(), "mffm=.");
    EXPECT_STREQ(flourishTemplate(14)->pattern().text(), "mff.m=");
    // Both ends are bounds-checked: index 15 is one past the last entry, and a negative index also
    // answers null.
    EXPECT_EQ(flourishTemplate(15), nullptr);
    EXPECT_EQ(flourishTemplate(-1), nullptr);
    PointerArray list;
    buildFlourishTemplates(list);
    EXPECT_EQ(list.count(), 15);
    for (int i = 0; i < list.count(); ++i) {
        auto* t = static_cast<FlourishTemplate*>(list.at(i));
        EXPECT_STREQ(t->pattern().text(), flourishTemplate(i)->pattern().text());
        // buildFlourishTemplates makes new objects for the caller's list, separate from those
        // behind flourishTemplate(), so they are deleted here.
        delete t;
    }
}
