/*
 * Compares FadeInLfo with PhaseLfo tick by tick, checks the exponential fade on a constant wave,
 * and checks the pan table together with its interpolated gains.
 */
#include "FadeInLfo.h"
#include "PhaseLfo.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FadeInLfo, FollowsThePhaseLfoWaveforms)
{
    for (int waveform = 0; waveform < 4; ++waveform) {
        FadeInLfo f;
        PhaseLfo p;
        f.set(waveform, 2.5f, 0.0f);
        p.set(waveform, 2.5f, 0.5f);
        EXPECT_EQ(f.step, p.step);
        f.phase = p.phase = 12345;
        for (int i = 0; i < 2000; ++i)
            ASSERT_FLOAT_EQ(f.tick(), p.tick()) << waveform << " " << i;
    }
}

TEST(FadeInLfo, FadeRisesByFortyDecibels)
{
    FadeInLfo f;
    f.set(1, 0.001f, 0.1f); // a square held at +1 for the whole fade
    // At 1378.125 ticks per second, 0.1 s is 137.8 ticks, cut to 137. The factor is then
    // 100^(1/137), about 1.034, which lifts 0.01 to 1 over the fade.
    EXPECT_EQ(f.fadeTicks, 137);
    EXPECT_NEAR(std::pow(f.fadeFactor, 137.0f), 100.0f, 1e-2f);
    f.phase = 0;
    f.startFade();
    const float first = f.tick();
    EXPECT_NEAR(first, 0.01f * f.fadeFactor, 1e-6f);
    float last = first;
    for (int i = 1; i < 137; ++i)
        last = f.tick();
    EXPECT_NEAR(last, 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(f.tick(), 1.0f); // unscaled once the fade is over
}

TEST(PanLaw, TableAndInterpolation)
{
    float l, r;
    panLawEntry(64, l, r);
    EXPECT_FLOAT_EQ(l, 1.0f);
    EXPECT_FLOAT_EQ(r, 1.0f);
    panLawEntry(63, l, r);
    EXPECT_FLOAT_EQ(r, 63.0f / 64.0f);
    panLawEntry(65, l, r);
    EXPECT_FLOAT_EQ(l, 62.0f / 64.0f);
    // The squared gains add up to 2 in these cases, as in 1.3229^2 + 0.5^2 = 2. Positions outside
    // 0 to 1 act like the nearer end.
    struct Case { float position, left, right; } cases[] = {
        {0.0f, std::sqrt(2.0f), 0.0f}, {0.5f, 1.0f, 1.0f}, {1.0f, 0.0f, std::sqrt(2.0f)}, {0.25f, 1.3229f, 0.5f},
        {-3.0f, std::sqrt(2.0f), 0.0f}, {7.0f, 0.0f, std::sqrt(2.0f)},
    };
    for (const Case& c : cases) {
        panGains(c.position, l, r);
        EXPECT_NEAR(l, c.left, 1e-4f) << c.position;
        EXPECT_NEAR(r, c.right, 1e-4f) << c.position;
    }
}
