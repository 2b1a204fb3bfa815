// The envelope filter: sensitivity and shape laws, the type menu's codes, the
// cutoff's response to level and polarity, halving, the compressor switch,
// the glides, texts, calls of any length and the kernel's embedded units.
#include "ModelTestKit.h"

#include "EmbeddedFilterUnits.h"
#include "EnvelopeFilter.h"
#include "KnobCurves.h"
#include "PedalUnits.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::unique_ptr<EnvelopeFilter> filterUnit()
{
    // 44100 Hz is also the rate built into sine() and into the conversions from frames to seconds
    // below, so a change here has to reach those too.
    auto unit = std::make_unique<EnvelopeFilter>();
    unit->setSampleRate(44100.0f);
    return unit;
}

std::vector<float> sine(size_t n, double hz, float amplitude)
{
    std::vector<float> v(n);
    // The phase is worked out afresh from i, so no rounding error piles up over long signals.
    // amplitude is the peak, not the RMS: 0.5 gives an RMS of about 0.354.
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / 44100.0));
    return v;
}

void run(EffectUnit& unit, std::vector<float> left, int chunk = 128)
{
    // left was passed by value, so the caller's samples stay as they were and the output is
    // dropped. Tests use this helper when they look at the unit's state afterwards, and call
    // runUnit themselves when they need the audio.
    std::vector<float> right = left;
    runUnit(unit, left, right, chunk);
}

// The kernel position's cutoff knob.
float cutoffOf(float c) { return ((std::pow(80.0f, c) - 1.0f) * 0.63f / 79.0f + 0.17f) * 0.7f; }

// Counts the calls of the kernel's embedded formant unit.
int formantCalls = 0;
class CountingFormant : public EmbeddedFilterUnit {
public:
    void setParameter(int, float) override {}
    void reset() override {}
    void setSampleRate(float) override {}
    // The left channel is silenced and the right one is left alone; the tests look at the count,
    // not at the sound.
    void process(float* left, float*, int count) override
    {
        ++formantCalls;
        for (int i = 0; i < count; ++i)
            left[i] = 0.0f;
    }
};
// The object comes from a plain new, so whoever calls the maker has to take care of deleting it.
EmbeddedFilterUnit* makeCountingFormant() { return new CountingFormant; }

// Counts the calls of the kernel's embedded flangers (the pipes and resonators).
int flangerCalls = 0;
// started() answers false until the first reset and true from then on, as nothing here sets the
// flag back. process leaves the audio untouched.
class CountingFlanger : public EmbeddedFlanger {
public:
    void setParameter(int, float) override {}
    void reset() override { isStarted = true; }
    void setSampleRate(float) override {}
    void process(float*, float*, int) override { ++flangerCalls; }
    bool started() const override { return isStarted; }
    void setFilterCutoff(float) override {}
    bool isStarted = false;
};
EmbeddedFlanger* makeCountingFlanger() { return new CountingFlanger; }

} // namespace

TEST(EnvelopeFilter, SensitivityAndShapeLaws)
{
    // Up to 0.5 the cases fit 0.3 times the knob: 0.2 gives 0.06 and 0.5 gives 0.15. The upper
    // half climbs faster, by 0.35 against 0.15, so the law has a bend at 0.5, and the last check
    // makes sure that it does not jump there.
    const struct {
        float knob;
        float a;
        const char* text;
    } cases[] = {{0.0f, 0.0f, "0.00"}, {0.2f, 0.06f, "0.06"}, {0.5f, 0.15f, "0.15"}, {1.0f, 0.5f, "0.50"}};
    auto unit = filterUnit();
    for (const auto& c : cases) {
        EXPECT_NEAR(RmsEnvelopeDetector::sensitivityOfKnob(c.knob), c.a, 1e-6f);
        unit->setParameter(EnvelopeFilter::kSensitivity, c.knob);
        EXPECT_EQ(parameterDisplay(*unit, EnvelopeFilter::kSensitivity), c.text);
    }
    // Continuous at 0.5.
    EXPECT_NEAR(RmsEnvelopeDetector::sensitivityOfKnob(0.4999999f), 0.15f, 1e-6f);
}

// Once the input stops, the level falls 40 dB in 0.06 + 1.54 v seconds.
TEST(EnvelopeFilter, EnvShapeSetsTheFortyDecibelFall)
{
    // The expected falls are 0.06 s, 0.522 s and 1.6 s; the longest takes about 2205 groups of 32
    // frames.
    for (float shape : {0.0f, 0.3f, 1.0f}) {
        SCOPED_TRACE(shape);
        auto unit = filterUnit();
        unit->setParameter(EnvelopeFilter::kEnvShape, shape);
        run(*unit, sine(44100, 1000.0, 0.5f));
        const float start = unit->detector.level;
        // Without this guard a detector stuck at 0 would end the loop below at once, with no
        // groups counted.
        ASSERT_GT(start, 0.1f);
        // Silence, a group of 32 at a time, until the level is 1 % of its start.
        int groups = 0;
        std::vector<float> silent(32, 0.0f);
        // One per cent of the amplitude is -40 dB. The limit on groups, some 73 seconds of audio,
        // ends the loop if the level does not fall. run works on a copy, so silent stays all zero
        // from one round to the next.
        while (unit->detector.level > 0.01f * start && groups < 100000) {
            run(*unit, silent, 32);
            ++groups;
        }
        const double seconds = groups * 32.0 / 44100.0;
        // The time is known only to a whole group, about 0.7 ms, so one group is added to the 2 ms
        // allowed.
        EXPECT_NEAR(seconds, 0.06 + 1.54 * shape, 32.0 / 44100.0 + 0.002);
    }
}

TEST(EnvelopeFilter, EveryTypeEntryReachesTheKernelAsItsCode)
{
    // The index is the menu entry and the value is the code the kernel expects: entry 1 is code 9,
    // entry 2 is code 23. The codes do not follow the menu's order, so a new entry needs its code
    // at the same position.
    const int codes[31] = {0,  9,  23, 14, 26, 31, 15, 16, 2,  17, 24, 25, 7,  27, 32, 28,
                           33, 3,  29, 34, 30, 35, 4,  22, 20, 21, 19, 36, 37, 38, 39};
    auto unit = filterUnit();
    std::vector<float> quiet = sine(128, 440.0, 0.1f);
    for (int entry = 0; entry < 31; ++entry) {
        unit->setParameter(EnvelopeFilter::kType, indexToParameterValue(entry));
        // The record and the kernel are read only after a block has been processed, since the new
        // setting is expected there by then.
        run(*unit, quiet);
        EXPECT_EQ(unit->record.typeA, codes[entry]) << entry;
        EXPECT_EQ(unit->record.enabled, entry != 0) << entry;
        EXPECT_EQ(unit->kernel.active, entry != 0) << entry;
        SimpleString text;
        EffectsRack::getValueText(50, EnvelopeFilter::kType, entry, text);
        EXPECT_FALSE(text.isEmpty()) << entry;
    }
    // Entries past the menu change nothing, also after "Off".
    for (int first : {5, 0}) {
        // No audio runs between this valid entry and the first one past the menu, so the valid
        // choice has to survive being followed by a bad value before the next block. Entry 5 has
        // code 31, which happens to equal the first index past the menu.
        unit->setParameter(EnvelopeFilter::kType, indexToParameterValue(first));
        for (int beyond : {31, 40, 49, 100000}) {
            unit->setParameter(EnvelopeFilter::kType, indexToParameterValue(beyond));
            run(*unit, quiet);
            EXPECT_EQ(unit->record.typeA, codes[first]) << first << " " << beyond;
            EXPECT_EQ(unit->record.enabled, first != 0) << first << " " << beyond;
        }
    }
}

// Sensitivity 0 keeps the cutoff at the knob's place whatever the level;
// polarity turns which way the level moves it.
TEST(EnvelopeFilter, CutoffFollowsLevelKnobAndPolarity)
{
    const std::vector<float> loud = sine(8192, 1000.0, 0.8f);
    const std::vector<float> silence(8192, 0.0f);
    // By cutoffOf the three places are 0.119, about 0.146 and 0.56. Loud and silent input have to
    // give the same value, and each gets its own unit, so no level is left over from the run
    // before.
    for (float knob : {0.0f, 0.4f, 1.0f}) {
        for (const std::vector<float>* input : {&loud, &silence}) {
            auto unit = filterUnit();
            unit->setParameter(EnvelopeFilter::kSensitivity, 0.0f);
            unit->setParameter(EnvelopeFilter::kCutoff, knob);
            run(*unit, *input);
            EXPECT_FLOAT_EQ(unit->record.cutoff, cutoffOf(knob)) << knob;
        }
    }
    // Builds a new unit for each call and returns the cutoff in force after the last block, when
    // the detector has had all 8192 samples to respond.
    auto cutoffAfter = [&](const std::vector<float>& input, float invert, float knob) {
        auto unit = filterUnit();
        unit->setParameter(EnvelopeFilter::kSensitivity, 0.5f);
        unit->setParameter(EnvelopeFilter::kInvert, invert);
        unit->setParameter(EnvelopeFilter::kCutoff, knob);
        run(*unit, input);
        return unit->record.cutoff;
    };
    // Invert on, knob 1: louder input closes the filter.
    const float openInverted = cutoffAfter(silence, 1.0f, 1.0f);
    const float loudInverted = cutoffAfter(loud, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(openInverted, cutoffOf(1.0f));
    // The open filter sits at 0.56, so the loud tone has to bring it below 0.28.
    EXPECT_LT(loudInverted, 0.5f * openInverted);
    // Invert off, knob 0: silence keeps it closed; sound opens it.
    EXPECT_FLOAT_EQ(cutoffAfter(silence, 0.0f, 0.0f), cutoffOf(0.0f));
    // The closed filter sits at 0.119, so the loud tone has to lift it above 0.238.
    EXPECT_GT(cutoffAfter(loud, 0.0f, 0.0f), 2.0f * cutoffOf(0.0f));
    // Invert counts as on only above 0.01.
    EXPECT_FLOAT_EQ(cutoffAfter(loud, 0.01f, 0.0f), cutoffAfter(loud, 0.0f, 0.0f));
}

// With the filter off and Mix 1 the output is half the input; the glides
// start at 0 and move 0.001 per sample.
TEST(EnvelopeFilter, HalvedAndGlidingIn)
{
    // At Mix 0.5 both paths stand at 0.75 and not at 0.5, so a constant input of 1 settles at 0.5
    // * 0.75 + 0.75 = 1.125, above the input.
    const struct {
        float mix;
        float wet, dry;
    } cases[] = {{1.0f, 1.0f, 0.0f}, {0.5f, 0.75f, 0.75f}, {0.0f, 0.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mix);
        auto unit = filterUnit();
        // With the filter type and the compressor both off, only the halving and the glides are
        // left to shape the signal.
        unit->setParameter(EnvelopeFilter::kType, 0.0f);
        unit->setParameter(EnvelopeFilter::kCompressorOn, 0.0f);
        unit->setParameter(EnvelopeFilter::kMix, c.mix);
        // The input is a constant 1, so each output sample is the gain itself. 2000 frames leave
        // room for the longest glide, which needs 1000 to reach 1.
        std::vector<float> left(2000, 1.0f), right(2000, 1.0f);
        runUnit(*unit, left, right, 100);
        for (size_t n = 0; n < left.size(); ++n) {
            const float glide = 0.001f * float(n + 1);
            // The glide has already moved once at the first sample, hence n + 1. For Mix 0.5, n =
            // 499 gives 0.25 + 0.5 = 0.75; from n = 749 on both paths are held at 0.75. The count
            // runs on across the calls of 100 frames.
            const float expected = 0.5f * std::min(glide, c.wet) + std::min(glide, c.dry);
            ASSERT_NEAR(left[n], expected, 2e-4f) << n;
            ASSERT_EQ(left[n], right[n]) << n;
        }
        // A reset leaves the glides where they are.
        unit->reset();
        std::vector<float> after(128, 1.0f), afterRight(128, 1.0f);
        runUnit(*unit, after, afterRight);
        // Glides restarted by the reset would give about 0.0015 here for Mix 0.5, not 1.125.
        EXPECT_NEAR(after[0], 0.5f * c.wet + c.dry, 1e-5f);
    }
}

TEST(EnvelopeFilter, CompressorRunsOnlyAboveTheSwitchThreshold)
{
    const std::vector<float> input = sine(20000, 220.0, 0.9f);
    // Returns the left output for one switch value. Everything else is fixed, so two results can
    // differ only through the switch.
    auto output = [&](float on) {
        auto unit = filterUnit();
        unit->setParameter(EnvelopeFilter::kType, 0.0f);
        unit->setParameter(EnvelopeFilter::kMix, 1.0f);
        unit->setParameter(12, 1.0f);  // the compressor's Sustain
        unit->setParameter(EnvelopeFilter::kCompressorOn, on);
        std::vector<float> l = input, r = input;
        runUnit(*unit, l, r);
        return l;
    };
    const std::vector<float> off = output(0.0f);
    // This compares every sample exactly: 0.01 still counts as off and must not change a single
    // bit.
    EXPECT_EQ(output(0.01f), off);
    const std::vector<float> on = output(0.02f);
    double difference = 0.0;
    // The first 10000 samples are left out, so the comparison starts long after the glides have
    // ended and the compressor has had time to act.
    for (size_t n = 10000; n < on.size(); ++n)
        difference = std::max(difference, double(std::fabs(on[n] - off[n])));
    EXPECT_GT(difference, 0.05);
}

TEST(EnvelopeFilter, CompressorTakesTheUnitsRateAndParameters)
{
    auto unit = filterUnit();
    unit->setSampleRate(96000.0f);
    run(*unit, sine(128, 440.0, 0.1f));
    EXPECT_EQ(unit->compressor->sampleRate, 96000.0f);
    EXPECT_EQ(unit->detector.sampleRate, 96000.0f);
    EXPECT_EQ(unit->kernel.sampleRate, 96000.0f);
    // The compressor's level follows Compressor Gain from the start.
    EXPECT_EQ(unit->compressor->EffectUnit::getParameter(StompComp::kLevel), 0.5f);
    // Moving the compressor's first knob has to leave its level at 0.5: the two are passed on
    // separately.
    unit->setParameter(EnvelopeFilter::kFirstCompressor, 0.3f);
    run(*unit, sine(128, 440.0, 0.1f));
    // The qualified EffectUnit:: call bypasses any override in the compressor and reads the value
    // through the base class.
    EXPECT_EQ(unit->compressor->EffectUnit::getParameter(0), 0.3f);
    EXPECT_EQ(unit->compressor->EffectUnit::getParameter(StompComp::kLevel), 0.5f);
    unit->setParameter(EnvelopeFilter::kCompressorGain, 0.6f);
    run(*unit, sine(128, 440.0, 0.1f));
    EXPECT_EQ(unit->compressor->EffectUnit::getParameter(StompComp::kLevel), 0.6f);
    // Nothing reaches it before the audio thread's next call.
    unit->setParameter(EnvelopeFilter::kCompressorGain, 0.9f);
    // 0.9 has been set, but no block has run since, so the compressor still holds the 0.6 from the
    // last one.
    EXPECT_EQ(unit->compressor->EffectUnit::getParameter(StompComp::kLevel), 0.6f);
}

// The compressor's names, labels and texts, shown from the unit's values at
// once (before any processing takes them).
TEST(EnvelopeFilter, CompressorTexts)
{
    auto unit = filterUnit();
    // A separate compressor serves as the reference: its parameter k has to show the same label
    // and text as the unit's parameter kFirstCompressor + k.
    StompComp reference;
    const char* names[] = {"Input", "Sustain", "Release"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(parameterName(*unit, EnvelopeFilter::kFirstCompressor + k), names[k]);
        EXPECT_EQ(parameterLabel(*unit, EnvelopeFilter::kFirstCompressor + k), parameterLabel(reference, k));
        for (float v : {0.0f, 0.3f, 1.0f}) {
            unit->setParameter(EnvelopeFilter::kFirstCompressor + k, v);
            reference.setParameter(k, v);
            EXPECT_EQ(parameterDisplay(*unit, EnvelopeFilter::kFirstCompressor + k), parameterDisplay(reference, k));
        }
    }
    // The position in this list is the parameter's number, so Type is 4 and Cutoff is 8. The entry
    // at 5 is expected to show an empty name.
    const char* own[] = {"Mix", "Sensitivity", "Env Shape", "Invert", "Type", "", "Resonance", "Filter Gain",
                         "Cutoff", "Spread", "Compressor On/Off"};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(parameterName(*unit, i), own[i]);
        EXPECT_EQ(parameterLabel(*unit, i), "");
    }
    EXPECT_EQ(parameterName(*unit, 14), "Compressor Gain");
}

TEST(EnvelopeFilter, DisplayTexts)
{
    auto unit = filterUnit();
    // Cutoff (8) reads in kHz with three decimals, while the others show the plain knob value with
    // two. That includes Type (4), which shows 0.50 here; the names of its entries come from
    // EffectsRack::getValueText.
    const struct {
        int index;
        float value;
        const char* text;
    } cases[] = {{8, 0.0f, "0.050 kHz"}, {8, 0.5f, "2.419 kHz"}, {0, 0.25f, "0.25"},
                 {2, 1.0f, "1.00"},      {14, 0.5f, "0.50"},      {4, 0.5f, "0.50"}};
    for (const auto& c : cases) {
        unit->setParameter(c.index, c.value);
        EXPECT_EQ(parameterDisplay(*unit, c.index), c.text) << c.index;
    }
    unit->setParameter(EnvelopeFilter::kFilterGain, 0.6f);
    char expected[kGainTextSize];
    // The expected text comes from the shared formatter, so the test holds the unit to that
    // formatter and not to a fixed wording.
    formatGainKnobDecibels(expected, 0.6f);
    EXPECT_EQ(parameterDisplay(*unit, EnvelopeFilter::kFilterGain), expected);
}

// A long call is cut into 128-frame pieces; a short detector group counts
// with its own length.
TEST(EnvelopeFilter, CallsOfAnyLength)
{
    const std::vector<float> input = sine(5000, 700.0, 0.4f);
    auto whole = filterUnit();
    auto pieces = filterUnit();
    std::vector<float> l1 = input, r1 = input, l2 = input, r2 = input;
    // 5000 frames make 39 pieces of 128 and a rest of 8, so the short last piece is covered too.
    // Both ways have to give identical samples, not merely close ones.
    runUnit(*whole, l1, r1, 5000);
    runUnit(*pieces, l2, r2, 128);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);

    auto groups32 = filterUnit();
    auto groups16 = filterUnit();
    run(*groups32, sine(4096, 1000.0, 0.5f), 32);
    run(*groups16, sine(4096, 1000.0, 0.5f), 16);
    // The same 4096 frames arrive as 256 groups of 16 or 128 groups of 32. A group of 16 counted
    // as a full 32 would make the detector run at the wrong speed; 2 % leaves room for the
    // different grouping.
    EXPECT_NEAR(groups16->detector.level, groups32->detector.level, 0.02f * groups32->detector.level);
    // Two detectors stuck at 0 would pass the comparison above, so the level itself is checked as
    // well.
    EXPECT_GT(groups16->detector.level, 0.1f);
}

TEST(EnvelopeFilter, KernelRunsItsRegisteredEmbeddedUnits)
{
    // The makers are registered before the unit is built and taken out right after, so the test
    // relies on the kernel picking them up during construction. Taking them out also keeps the
    // counting units away from units that later tests build.
    registerFormantFilterMaker(makeCountingFormant);
    registerFlangerMaker(makeCountingFlanger);
    auto unit = filterUnit();
    registerFormantFilterMaker(nullptr);
    registerFlangerMaker(nullptr);
    const struct {
        int entry;
        int* calls;
    } cases[] = {{26, &formantCalls}, {24, &flangerCalls}, {25, &flangerCalls}, {27, &flangerCalls},
                 {28, &flangerCalls}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The counters are globals shared by all the cases, so they start from 0 for each one.
        formantCalls = flangerCalls = 0;
        unit->setParameter(EnvelopeFilter::kType, indexToParameterValue(c.entry));
        run(*unit, sine(1024, 440.0, 0.3f));
        EXPECT_GT(*c.calls, 0);
        // A plain filter type runs neither.
        unit->setParameter(EnvelopeFilter::kType, indexToParameterValue(1));
        // Calls made during the first 1024 frames after the change of type are forgiven: the
        // counters are cleared after this run, and only the next one has to leave them at 0.
        run(*unit, sine(1024, 440.0, 0.3f));
        formantCalls = flangerCalls = 0;
        run(*unit, sine(1024, 440.0, 0.3f));
        EXPECT_EQ(formantCalls + flangerCalls, 0);
    }
    SimpleString text;
    const std::pair<int, const char*> names[] = {{0, "Off"}, {1, "LPF Gentle 6db"}, {26, "Formant"},
                                                 {30, "State Variable Filter 24db"}, {31, ""}};
    for (const auto& [entry, name] : names) {
        // Emptied in each round, so that a name from the round before cannot remain. Entry 31 lies
        // just past the menu, which ends at 30, and has to give an empty text.
        text.assign("");
        EffectsRack::getValueText(50, EnvelopeFilter::kType, entry, text);
        EXPECT_STREQ(text.text(), name);
    }
}
