// The tremolo, envelope filter, flanger and phaser measured with outside
// tools: sox makes the signals; numpy and scipy (tools/fixtures/
// modulation_units_reference.py) measure envelopes, periods, notches and
// responses, and model the level detector.
#include "ModelTestKit.h"

#include "EnvelopeFilter.h"
#include "KnobCurves.h"
#include "RetroFlanger.h"
#include "RetroPhaser.h"
#include "ValueConversions.h"
#include "VintageTremolo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

const char* const kScript = "modulation_units_reference.py";

// Ten significant digits are enough for a float to survive the trip through text (nine would do).
// The stream's default six would round coefficients such as the phaser's g, whose response is
// compared to within 1e-5.
std::string number(double x)
{
    std::ostringstream out;
    out.precision(10);
    out << x;
    return out.str();
}

// A burst of 1 kHz that fades out logarithmically (a steady fall in dB), then silence.
bool soxFadingBurst(std::vector<float>& v, std::string& why)
{
    using namespace brastel::test;
    if (!haveTool("sox")) {
        why = "sox is not available";
        return false;
    }
    const std::string path = makeTempDir("burst") + "/burst.f32";
    // The fade-out lasts 1.2 s and ends at 1.5 s, so the tone holds full level for 0.3 s before it
    // falls. With 0.5 s of padding the file is 2 s long, 88200 mono samples. Raw 32-bit output has
    // no header, so the file holds nothing but samples.
    if (runCommand("sox -n -r 44100 -e floating-point -b 32 -c 1 -t raw " + path +
                   " synth 1.5 sine 1000 vol 0.5 fade l 0 1.5 1.2 pad 0 0.5") != 0) {
        why = "sox failed";
        return false;
    }
    v = readFloats(path);
    return !v.empty();
}

// A reference that runs but fails is a fault; missing tools only skip.
#define MEASURE_OR_SKIP(...)                                    \
    do {                                                        \
        if (!measureWith(kScript, __VA_ARGS__, m, why)) {       \
            if (why == "measurement script failed")             \
                FAIL() << why;                                  \
            GTEST_SKIP() << why;                                \
        }                                                       \
    } while (0)

// Values are set in list order, each as a normalised 0..1 parameter value.
void setAll(EffectUnit& unit, const std::vector<std::pair<int, float>>& values)
{
    for (const auto& [index, value] : values)
        unit.setParameter(index, value);
}

} // namespace

// The envelope of a 1 kHz sine through the tremolo moves at the Speed's rate
// between the gains of the tremolo law.
TEST(ModulationUnitsReference, TremoloEnvelopeHasTheSpeedsPeriodAndTheGainLaw)
{
    std::vector<float> tone;
    std::string why;
    if (!soxSine(44100.0, 1000.0, 3.0, tone, why))
        GTEST_SKIP() << why;
    const float speeds[] = {0.25f, 0.7f};
    std::vector<std::vector<float>> outputs;
    for (float speed : speeds) {
        // A new unit for each speed keeps the sweep position and other state of one run out of the
        // next. The tone is copied below for the same reason, since runUnit overwrites its
        // buffers.
        VintageTremolo unit;
        unit.setSampleRate(44100.0f);
        setAll(unit, {{VintageTremolo::kSpeed, speed},
                      {VintageTremolo::kDepth, 0.6f},
                      {VintageTremolo::kAge, 0.0f},
                      {VintageTremolo::kWave, indexToParameterValue(1)},
                      {VintageTremolo::kLevel, 0.75f},
                      {VintageTremolo::kPanning, 0.0f}});
        std::vector<float> l = tone, r = tone;
        runUnit(unit, l, r);
        outputs.push_back(l);
    }
    std::vector<double> m;
    // There is one "@" in the arguments for each signal in the list behind them. The answer holds
    // three numbers per signal: period, upper envelope level, lower envelope level.
    MEASURE_OR_SKIP("envelope", {"44100", "0.3", "@", "@"}, {&outputs[0], &outputs[1]});
    ASSERT_EQ(m.size(), 6u);
    // With Depth at 0.6 the gain swings between 1 and 1 - 0.6 = 0.4, which are the factors checked
    // below. The same 0.6 is the exponent of a, so changing Depth in the settings means changing
    // both places here.
    const double a = knobToGain(levelStepToGain(1));
    const double scale = 0.5 * knobToGain(0.75f) * std::pow(a, 0.6) * a;
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(speeds[k]);
        const double period = 1.0 / VintageTremolo::speedToHz(speeds[k]);
        EXPECT_NEAR(m[3 * k], period, 0.005 * period);
        EXPECT_NEAR(m[3 * k + 1], scale * 1.0, 0.01 * scale);
        // The tolerance is 1% of the upper level, which amounts to 2.5% of this lower one.
        EXPECT_NEAR(m[3 * k + 2], scale * 0.4, 0.01 * scale);
    }
}

// Auto-pan: the channels' envelopes add up to the level while their ratio
// swings between (1 - p) / p at the two extreme positions 0.5 -+ depth / 2.
TEST(ModulationUnitsReference, AutoPanFollowsThePanLaw)
{
    std::vector<float> tone;
    std::string why;
    if (!soxSine(44100.0, 1000.0, 3.0, tone, why))
        GTEST_SKIP() << why;
    VintageTremolo unit;
    unit.setSampleRate(44100.0f);
    setAll(unit, {{VintageTremolo::kSpeed, 0.3f},
                  {VintageTremolo::kDepth, 0.8f},
                  {VintageTremolo::kAge, 0.0f},
                  {VintageTremolo::kWave, indexToParameterValue(1)},
                  {VintageTremolo::kLevel, 0.6f},
                  {VintageTremolo::kPanning, 1.0f}});
    std::vector<float> l = tone, r = tone;
    runUnit(unit, l, r);
    std::vector<double> m;
    MEASURE_OR_SKIP("pan", {"44100", "@", "@", "0.3"}, {&l, &r});
    ASSERT_EQ(m.size(), 4u);
    // Depth 0.8 puts the extreme positions at 0.5 - 0.4 = 0.1 and 0.5 + 0.4 = 0.9, so the channel
    // ratio runs from 0.1 / 0.9 = 0.11 to 0.9 / 0.1 = 9. The first two results are both held to
    // the same level because the channels' sum must not move with the pan.
    const double level = 2.0 * 0.5 * knobToGain(0.6f);
    EXPECT_NEAR(m[0], level, 0.01 * level);
    EXPECT_NEAR(m[1], level, 0.01 * level);
    EXPECT_NEAR(m[2], 0.1 / 0.9, 0.02 * 0.1 / 0.9);
    EXPECT_NEAR(m[3], 0.9 / 0.1, 0.02 * 0.9 / 0.1);
}

// The detector's level and the cutoff it gives, block by block, against a
// model built on scipy's bilinear 400 Hz high-pass.
TEST(ModulationUnitsReference, DetectorLevelAndCutoffMatchTheModel)
{
    std::vector<float> burst;
    std::string why;
    if (!soxFadingBurst(burst, why))
        GTEST_SKIP() << why;
    // Whole blocks only: the loop below copies 128 samples each time and would read past the end
    // on a partial block. Of 88200 samples, 689 blocks or 88192 samples remain.
    burst.resize(burst.size() / 128 * 128);
    // The cutoff starts low when the envelope raises it and high when Invert makes the envelope
    // lower it, leaving room for the movement required at the end.
    for (float invert : {0.0f, 1.0f}) {
        SCOPED_TRACE(invert);
        EnvelopeFilter unit;
        unit.setSampleRate(44100.0f);
        setAll(unit, {{EnvelopeFilter::kSensitivity, 0.3f},
                      {EnvelopeFilter::kEnvShape, 0.2f},
                      {EnvelopeFilter::kCutoff, invert > 0.5f ? 0.9f : 0.2f},
                      {EnvelopeFilter::kInvert, invert}});
        std::vector<double> levels, cutoffs;
        // Feeding one block per call lets the detector's level and the cutoff be read after each
        // block. The unit lives outside this loop because its state has to carry from block to
        // block.
        for (size_t at = 0; at < burst.size(); at += 128) {
            std::vector<float> l(burst.begin() + long(at), burst.begin() + long(at) + 128), r = l;
            runUnit(unit, l, r);
            levels.push_back(unit.detector.level);
            cutoffs.push_back(unit.record.cutoff);
        }
        const float a = RmsEnvelopeDetector::sensitivityOfKnob(0.3f);
        std::vector<double> m;
        // The start cutoff and the sign must agree with the kCutoff and kInvert settings above.
        // Sensitivity and time are passed already converted from their knobs by the detector's own
        // functions, so those two curves are not checked independently here.
        MEASURE_OR_SKIP("detector",
                         {"44100", "@", number(a), number(RmsEnvelopeDetector::timeOfKnob(0.2f)),
                          invert > 0.5f ? "0.9" : "0.2", invert > 0.5f ? "-1" : "1"},
                         {&burst});
        ASSERT_EQ(m.size(), 2 * levels.size());
        double peak = 0.0, lowest = 1.0, highest = 0.0;
        for (size_t b = 0; b < levels.size(); ++b) {
            // The absolute 1e-6 matters in the closing silence, where a purely relative tolerance
            // would shrink towards zero.
            ASSERT_NEAR(levels[b], m[2 * b], 1e-3 * m[2 * b] + 1e-6) << b;
            ASSERT_NEAR(cutoffs[b], m[2 * b + 1], 2e-4) << b;
            peak = std::max(peak, levels[b]);
            lowest = std::min(lowest, cutoffs[b]);
            highest = std::max(highest, cutoffs[b]);
        }
        // Guards against a match between two nearly silent detectors.
        EXPECT_GT(peak, 0.2);
        EXPECT_GT(highest - lowest, 0.1);  // the cutoff really moved
    }
}

// A fixed delay d mixed half and half with the dry noise: notches at (k + 1/2) fs / d.
TEST(ModulationUnitsReference, FlangerNotchesAtOddHalfMultiples)
{
    std::vector<float> noise;
    std::string why;
    if (!soxNoise(44100.0, 5.0, noise, why))
        GTEST_SKIP() << why;
    for (float delay : {0.3f, 0.45f}) {
        SCOPED_TRACE(delay);
        RetroFlanger unit;
        unit.setSampleRate(44100.0f);
        setAll(unit, {{0, 0.5f}, {2, 0.0f}, {3, 0.0f}, {4, delay}, {5, 0.0f}, {6, 0.0f}, {7, 0.5f},
                      {8, 0.0f}, {9, 1.0f}, {10, 0.0f}, {11, 1.0f}});
        std::vector<float> l = noise, r = noise;
        runUnit(unit, l, r);
        // The delay in frames, midway between the unit's limits. If d were 100, the first notches
        // would be expected at 0.5 * 441 = 220.5 Hz and 1.5 * 441 = 661.5 Hz.
        const double d = double(unit.dsp.minDelay()) + double(unit.dsp.maxDelay() - unit.dsp.minDelay()) * 0.5;
        std::vector<double> m;
        MEASURE_OR_SKIP("notches", {"44100", "@", "@", number(d), "8"}, {&noise, &l});
        ASSERT_EQ(m.size(), 16u);
        for (int k = 0; k < 8; ++k) {
            const double expected = (k + 0.5) * 44100.0 / d;
            EXPECT_NEAR(m[2 * k], expected, 6.0) << k;
            EXPECT_LT(m[2 * k + 1], -20.0) << k;
        }
    }
}

// At Depth 0, Mix 1 the phaser is its all-pass cascade (with the feedback
// loop from the last stage run) followed by the tone filter.
TEST(ModulationUnitsReference, PhaserEqualsItsAllPassCascade)
{
    const int stageCounts[4] = {4, 6, 8, 12};
    std::vector<std::vector<float>> responses;
    std::vector<std::string> args = {"44100"};
    for (int choice = 0; choice < 4; ++choice)
        for (float feedback : {0.0f, 0.5f}) {
            RetroPhaser unit;
            unit.setSampleRate(44100.0f);
            setAll(unit, {{0, 1.0f}, {2, 0.0f}, {3, 0.0f}, {4, indexToParameterValue(choice)}, {5, 0.5f},
                          {6, feedback}, {7, 0.0f}, {8, 0.0f}, {9, 1.0f}, {10, 0.0f}, {11, 0.0f}, {12, 0.5f}});
            // A unit impulse turns the output into the impulse response, which the script compares
            // with its own cascade.
            std::vector<float> l(16384, 0.0f), r(16384, 0.0f);
            l[0] = r[0] = 1.0f;
            runUnit(unit, l, r);
            EXPECT_EQ(l, r);
            // The sweep value rests midway between its limits, and g is the all-pass coefficient
            // it gives: zero at v = 0.98, and 0.49 / 1.47 = 1/3 at v = 0.49.
            const float v = unit.dsp.sweepMin() + 0.5f * (unit.dsp.sweepMax() - unit.dsp.sweepMin());
            const float g = (0.98f - v) / (v + 0.98f);
            responses.push_back(l);
            // Five arguments describe each response, in the order the responses are stored; the
            // eight runs add forty to the sample rate.
            for (const std::string& a : {std::string("@"), number(g), std::to_string(stageCounts[choice]),
                                         number(0.99f), number(0.99f * feedback)})
                args.push_back(a);
        }
    // Pointers are taken only once all responses are stored, because a growing vector may move its
    // elements and leave earlier pointers dangling.
    std::vector<const std::vector<float>*> signals;
    for (const std::vector<float>& response : responses)
        signals.push_back(&response);
    std::vector<double> m;
    std::string why;
    MEASURE_OR_SKIP("allpass", args, signals);
    ASSERT_EQ(m.size(), 8u);
    for (size_t k = 0; k < m.size(); ++k)
        EXPECT_LT(m[k], 1e-5) << "choice " << k / 2 << " feedback " << (k % 2 ? 0.5 : 0.0);
}

// Synced at 120 BPM the sweep's period is half a second over the note value's
// cycles per beat; measured on the envelope of a sine through the phaser.
TEST(ModulationUnitsReference, SyncedPhaserPeriodsAt120Bpm)
{
    std::vector<float> tone;
    std::string why;
    if (!soxSine(44100.0, 1000.0, 6.0, tone, why))
        GTEST_SKIP() << why;
    // A beat lasts 0.5 s at 120 BPM, so these periods correspond to 0.5, 1, 2 and 0.75 cycles per
    // beat.
    const struct {
        int noteValue;
        double seconds;
    } cases[] = {{9, 1.0}, {10, 0.5}, {11, 0.25}, {19, 2.0 / 3.0}};
    std::vector<std::vector<float>> outputs;
    for (const auto& c : cases) {
        RetroPhaser unit;
        unit.setSampleRate(44100.0f);
        unit.setTempo(120.0f);
        // The added 0.5 aims at the middle of one of 22 equal slots, away from rounding at the
        // edges: note value 9 becomes 9.5 / 22 = 0.432.
        setAll(unit, {{0, 0.5f}, {1, (float(c.noteValue) + 0.5f) / 22.0f}, {2, 1.0f}, {3, 1.0f},
                      {4, indexToParameterValue(0)}, {5, 0.5f}, {6, 0.0f}, {9, 1.0f}, {11, 0.0f}});
        std::vector<float> l = tone, r = tone;
        runUnit(unit, l, r);
        outputs.push_back(l);
    }
    std::vector<double> m;
    MEASURE_OR_SKIP("envelope", {"44100", "0.2", "@", "@", "@", "@"},
                     {&outputs[0], &outputs[1], &outputs[2], &outputs[3]});
    ASSERT_EQ(m.size(), 12u);
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(cases[k].noteValue);
        EXPECT_NEAR(m[3 * k], cases[k].seconds, 0.005 * cases[k].seconds);
        // The envelope must really swing, since a period measured on a flat one would prove
        // nothing.
        EXPECT_GT(m[3 * k + 1] - m[3 * k + 2], 0.05);
    }
}
