// The tremolo: the Age slew, the wave entries, the gain and pan laws, the
// texts and the reset.
#include "ModelTestKit.h"

#include "KnobCurves.h"
#include "ValueConversions.h"
#include "VintageTremolo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a fresh unit at 44100 Hz for each case, so that no slewed value, LFO phase or last gain
// carries over. Parameters that a test doesn't set keep their defaults; the gain tests rely on
// this for Level at 0.75.
std::unique_ptr<VintageTremolo> tremolo()
{
    auto unit = std::make_unique<VintageTremolo>();
    unit->setSampleRate(44100.0f);
    return unit;
}

// One call of n frames of a constant 1 on both channels; returns the left.
std::vector<float> block(VintageTremolo& unit, int n = 128)
{
    // With an input of 1, every output sample is the gain applied to that frame, so the tests can
    // compare samples with gains directly.
    std::vector<float> l(size_t(n), 1.0f), r(size_t(n), 1.0f);
    // Input and output share the same arrays, so the unit runs in place and overwrites the ones.
    float* io[2] = {l.data(), r.data()};
    unit.processChannels(io, io, n);
    return l;
}

} // namespace

TEST(VintageTremolo, NamesAndEmptyLabels)
{
    auto unit = tremolo();
    const char* names[] = {"Speed", "Depth", "Age", "Wave", "Level", "Panning"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(parameterName(*unit, i), names[i]);
        EXPECT_EQ(parameterLabel(*unit, i), "");
    }
    SimpleString text;
    const char* waves[] = {"Opto", "Sine", "Triangle"};
    for (int e = 0; e < 3; ++e) {
        // Cleared before each entry, so a text left by the previous one can't pass for a result.
        text.assign("");
        EffectsRack::getValueText(48, 3, e, text);
        EXPECT_STREQ(text.text(), waves[e]);
    }
}

// Age v sets the step max(1e-6, 10^(-2 v)) that the slewed value moves per call.
TEST(VintageTremolo, AgeSetsTheSlewStepPerCall)
{
    const struct {
        float age;
        float step;
    } cases[] = {{0.0f, 1.0f}, {0.5f, 0.1f}, {1.0f, 0.01f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        auto unit = tremolo();
        unit->setParameter(VintageTremolo::kWave, indexToParameterValue(0));  // square: +-depth/2
        unit->setParameter(VintageTremolo::kDepth, 1.0f);
        unit->setParameter(VintageTremolo::kSpeed, 0.0f);
        unit->setParameter(VintageTremolo::kAge, c.age);
        // The expected values below count from a slewed value of 0, so the unit is reset once all
        // parameters are set and before the first call.
        unit->reset();
        block(*unit, 64);
        EXPECT_NEAR(unit->slewStep, c.step, c.step * 1e-5f);
        EXPECT_FLOAT_EQ(unit->target, 0.5f);
        // The slewed value goes from 0 towards 0.5 by one step and stops at the target. At Age 0.5
        // it reaches 0.1, then 0.2 after the second call; at Age 0 the step of 1 would overshoot,
        // so it lands on 0.5 at once.
        EXPECT_NEAR(unit->slewed, std::min(c.step, 0.5f), 1e-6f);
        block(*unit, 64);
        EXPECT_NEAR(unit->slewed, std::min(2.0f * c.step, 0.5f), 1e-6f);
    }
    // 10^(-7) lies below the floor, so the floor of 1e-6 is returned.
    EXPECT_FLOAT_EQ(VintageTremolo::ageToSlewStep(3.5f), 1e-6f);
}

TEST(VintageTremolo, WaveEntriesSelectWaveforms)
{
    // Menu order and waveform numbers differ: entry 0 selects waveform 3, entry 1 waveform 0, and
    // only entry 2 keeps its number.
    const struct {
        int entry;
        int waveform;
    } cases[] = {{0, 3}, {1, 0}, {2, 2}};
    for (const auto& c : cases) {
        auto unit = tremolo();
        unit->setParameter(VintageTremolo::kWave, indexToParameterValue(c.entry));
        block(*unit);
        EXPECT_EQ(unit->lfo.waveform, c.waveform) << c.entry;
        // Entries beyond the menu keep the waveform in force.
        for (int beyond : {3, 7, 49}) {
            unit->setParameter(VintageTremolo::kWave, indexToParameterValue(beyond));
            block(*unit);
            EXPECT_EQ(unit->lfo.waveform, c.waveform) << c.entry << " then " << beyond;
        }
    }
}

TEST(VintageTremolo, CompensationAndBoostGains)
{
    // The two factors are ratios of about 1 dB (A) and 6 dB (the boost B).
    const float a = knobToGain(levelStepToGain(1));
    const float b = knobToGain(levelStepToGain(6));
    EXPECT_NEAR(a, 1.1217f, 5e-4f);
    EXPECT_NEAR(b, 2.0010f, 5e-4f);
    // Depth 0: the level times A, and above Age 0.5 the boost, without movement.
    const struct {
        float age;
        float level;
        float gain;
    } cases[] = {{0.0f, 0.75f, knobToGain(0.75f) * a},
                 {0.5f, 0.6f, knobToGain(0.6f) * a},
                 {0.75f, 0.75f, knobToGain(0.75f) * a * std::pow(b, 0.5f)},
                 {1.0f, 0.9f, knobToGain(0.9f) * a * b}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        auto unit = tremolo();
        unit->setParameter(VintageTremolo::kPanning, 0.0f);
        unit->setParameter(VintageTremolo::kDepth, 0.0f);
        unit->setParameter(VintageTremolo::kAge, c.age);
        unit->setParameter(VintageTremolo::kLevel, c.level);
        // Every sample of the first call is checked too, so the gain must be in force at once;
        // without the reset a ramp from an earlier gain could show.
        unit->reset();
        // 40 calls are 5120 frames, during which the LFO runs on; at Depth 0 none of its movement
        // may reach the gain.
        for (int k = 0; k < 40; ++k) {
            const std::vector<float> out = block(*unit);
            for (float x : out)
                ASSERT_NEAR(x, c.gain, 1e-5f * c.gain) << k;
        }
    }
}

// With depth, the gain follows (s + 1 - depth / 2) A^depth A of the slewed value.
TEST(VintageTremolo, TremoloGainFollowsTheSlewedValue)
{
    auto unit = tremolo();
    unit->setParameter(VintageTremolo::kPanning, 0.0f);
    unit->setParameter(VintageTremolo::kDepth, 0.6f);
    unit->setParameter(VintageTremolo::kAge, 0.0f);
    unit->setParameter(VintageTremolo::kWave, indexToParameterValue(1));
    unit->setParameter(VintageTremolo::kSpeed, 0.8f);
    const float a = knobToGain(levelStepToGain(1));
    float lowest = 10.0f, highest = 0.0f;
    // Speed 0.8 gives 4.5 + 17 * 0.3 = 9.6 Hz, so 200 calls (about 0.58 s) cover more than five
    // cycles and meet both extremes.
    for (int k = 0; k < 200; ++k) {
        const std::vector<float> out = block(*unit);
        const float s = unit->slewed;
        EXPECT_NEAR(s, unit->target, 1e-6f);  // Age 0 follows the LFO
        // 0.3 is half the depth. As s runs from -0.3 to 0.3, the bracket runs from 0.4 to 1, so
        // the depth only cuts below the full level. Age 0 adds no boost.
        const float expected = knobToGain(0.75f) * (s + 1.0f - 0.3f) * std::pow(a, 0.6f) * a;
        // The last sample belongs to the ramp towards the new gain, hence the loose 2 % here; the
        // gain itself is held to 1e-5 on the next line.
        EXPECT_NEAR(out.back(), expected, 2e-2f * expected);
        EXPECT_NEAR(unit->lastGain, expected, 1e-5f);
        EXPECT_FLOAT_EQ(unit->lastPosition, 0.5f);
        lowest = std::min(lowest, s);
        highest = std::max(highest, s);
    }
    EXPECT_NEAR(lowest, -0.3f, 0.01f);
    EXPECT_NEAR(highest, 0.3f, 0.01f);
}

TEST(VintageTremolo, AutoPanSwingsThePositionAtTheLevelAlone)
{
    auto unit = tremolo();
    unit->setParameter(VintageTremolo::kPanning, 1.0f);
    unit->setParameter(VintageTremolo::kDepth, 0.8f);
    unit->setParameter(VintageTremolo::kAge, 0.0f);
    unit->setParameter(VintageTremolo::kWave, indexToParameterValue(2));
    unit->setParameter(VintageTremolo::kLevel, 0.6f);
    float lowest = 1.0f, highest = 0.0f;
    for (int k = 0; k < 200; ++k) {
        block(*unit);
        // Panning leaves out both A and the depth factor, and the gain stays constant while only
        // the position moves.
        EXPECT_FLOAT_EQ(unit->lastGain, knobToGain(0.6f));
        // The slewed value swings around 0 and the centre is 0.5, so Depth 0.8 moves the position
        // by 0.4 to each side, from 0.1 to 0.9.
        EXPECT_FLOAT_EQ(unit->lastPosition, unit->slewed + 0.5f);
        lowest = std::min(lowest, unit->lastPosition);
        highest = std::max(highest, unit->lastPosition);
    }
    EXPECT_NEAR(lowest, 0.1f, 0.01f);
    EXPECT_NEAR(highest, 0.9f, 0.01f);
}

TEST(VintageTremolo, DisplayTexts)
{
    auto unit = tremolo();
    // Speed follows two straight pieces that meet at 4.5 Hz: 0.25 gives 0.3 + 8.4 * 0.25 = 2.4 Hz
    // on the lower one. Wave and Panning give an empty display text.
    const struct {
        int index;
        float value;
        const char* text;
    } cases[] = {
        {0, 0.0f, "0.3 Hz"}, {0, 0.5f, "4.5 Hz"}, {0, 1.0f, "13.0 Hz"}, {0, 0.25f, "2.4 Hz"},
        {1, 0.5f, "0.5"},    {1, 0.26f, "0.3"},   {2, 0.0f, "0.006"},   {2, 1.0f, "0.645"},
        {3, 0.02f, ""},      {5, 1.0f, ""},
    };
    for (const auto& c : cases) {
        unit->setParameter(c.index, c.value);
        EXPECT_EQ(parameterDisplay(*unit, c.index), c.text) << c.index << " " << c.value;
    }
    for (float level : {0.0f, 0.5f, 0.75f, 1.0f}) {
        unit->setParameter(VintageTremolo::kLevel, level);
        char expected[kGainTextSize];
        formatGainKnobDecibels(expected, level);
        EXPECT_EQ(parameterDisplay(*unit, VintageTremolo::kLevel), expected);
    }
    // A point on the upper piece, 8.75 Hz, read from the law itself because the text would round
    // it to one decimal.
    EXPECT_NEAR(VintageTremolo::speedToHz(0.75f), 4.5f + 17.0f * 0.25f, 1e-5f);
}

// Reset restarts the LFO at phase 0 without fade-in, and the next call takes
// its gain at once instead of ramping from the last one.
TEST(VintageTremolo, ResetRestartsTheLfoAndTakesTheGainAtOnce)
{
    auto unit = tremolo();
    unit->setParameter(VintageTremolo::kPanning, 0.0f);
    unit->setParameter(VintageTremolo::kDepth, 1.0f);
    unit->setParameter(VintageTremolo::kAge, 0.0f);
    unit->setParameter(VintageTremolo::kWave, indexToParameterValue(1));
    // Leaves the LFO away from its start and a last gain that belongs to the default Level, so the
    // reset has something to undo.
    for (int k = 0; k < 37; ++k)
        block(*unit);
    unit->setParameter(VintageTremolo::kLevel, 0.3f);
    // Starts a fade-in that the reset must cancel, which the check of the fade at 1 relies on.
    unit->lfo.setFadeIn(1.0f);
    unit->reset();
    EXPECT_EQ(unit->lfo.phase, 0.0f);
    EXPECT_EQ(unit->lfo.fade, 1.0f);
    const std::vector<float> out = block(*unit);
    // A ramp would make the samples differ, so equal samples show that the gain for Level 0.3
    // holds from the first frame.
    for (float x : out)
        EXPECT_FLOAT_EQ(x, out.front());
    EXPECT_NEAR(out.front(), unit->lastGain, 1e-6f);
    // Without a reset the next change ramps across the call.
    unit->setParameter(VintageTremolo::kLevel, 0.9f);
    const std::vector<float> ramped = block(*unit);
    // The ramp starts near the gain of Level 0.3 and ends near that of 0.9, so the first sample
    // stays below half of the last.
    EXPECT_LT(ramped.front(), 0.5f * ramped.back());
}
