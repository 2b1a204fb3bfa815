// The retro flanger and phaser: note values and rates, delays and sweeps at
// any sample rate, the ring after a shorter Delay, width, stages, polarity,
// level, tone texts, the LFO restart, programs and the choice encodings.
#include "ModelTestKit.h"

#include "RetroFlanger.h"
#include "RetroPhaser.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Fixes the amplitude at 0.5 for the whole file. The width test depends on the same seed giving
// the same signal, because it builds its input a second time for the other unit.
std::vector<float> noiseSignal(size_t n, unsigned seed) { return noiseOf(n, seed, 0.5f); }

} // namespace

TEST(RetroUnits, NoteValuesUnderSync)
{
    // Rate picks one of 23 note values, numbered 0 to 22, so the cases are written as index / 22,
    // and 0.5 is index 11. Bars have four beats: "2x" is two bars, or eight beats, which makes 1/8
    // cycle per beat.
    const struct {
        float rate;
        const char* text;
        double cyclesPerBeat;
    } cases[] = {
        {0.0f, "16x", 1.0 / 64},        {7.0f / 22.0f, "2x", 1.0 / 8}, {8.0f / 22.0f, "1/1", 0.25},
        {0.5f, "1/8", 2.0},             {15.0f / 22.0f, "1/2 D", double(1.0f / 3.0f)},
        {1.0f, "1/16 T", 6.0},
    };
    RetroFlanger flanger;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        flanger.setParameter(3, 1.0f);
        flanger.setParameter(1, c.rate);
        EXPECT_EQ(parameterDisplay(flanger, 1), c.text);
        EXPECT_EQ(retroCyclesPerBeat(retroNoteValueIndex(c.rate)), c.cyclesPerBeat);
    }
    // Single-precision fractions kept in double.
    EXPECT_EQ(retroCyclesPerBeat(2), 0.1428571492433548 / 4.0);
    // The fraction is rounded to float before it is widened, so it differs from 2.0 / 3.0 in its
    // last digits. The check below catches a table rewritten with exact doubles, which would shift
    // the LFO speed slightly.
    EXPECT_EQ(retroCyclesPerBeat(16), double(2.0f / 3.0f));
    EXPECT_NE(retroCyclesPerBeat(16), 2.0 / 3.0);
    // Unsynced: 8.8 v^2 Hz.
    flanger.setParameter(3, 0.0f);
    flanger.setParameter(1, 0.5f);
    EXPECT_EQ(parameterDisplay(flanger, 1), "2.20Hz");
    EXPECT_EQ(parameterDisplay(flanger, 3), "Off");
    flanger.setParameter(1, 1.0f);
    EXPECT_EQ(parameterDisplay(flanger, 1), "8.80Hz");
}

// The phaser's default program: "1/1", one LFO cycle per four beats.
TEST(RetroUnits, PhaserDefaultProgramCyclesOncePerFourBeats)
{
    // Nothing is set on the new unit, so Rate and Sync come from its first program.
    RetroPhaser phaser;
    EXPECT_EQ(parameterDisplay(phaser, 1), "1/1");
    EXPECT_EQ(parameterDisplay(phaser, 3), "On");
    phaser.setTempo(120.0f);
    std::vector<float> l(128, 0.0f), r(128, 0.0f);
    runUnit(phaser, l, r);
    // The increment is read after a processing call, so that the tempo has reached the working
    // state. At 120 beats per minute a beat lasts 0.5 s, and four of them are 88200 samples, one
    // LFO cycle.
    const double samplesPerCycle = 1.0 / phaser.dsp.working().increment;
    EXPECT_NEAR(samplesPerCycle, 4 * 0.5 * 44100.0, 0.01);
    RetroFlanger flanger;
    EXPECT_EQ(parameterDisplay(flanger, 1), "2x");
}

TEST(RetroUnits, LfoPhaseReachingOneRestartsAtZero)
{
    // nextLfo() advances the phase first and then reads the table, so 0.75 + 0.25 wraps to 0 and
    // returns the first entry. Quarters are exact in binary, which is why the phases can be
    // compared with EXPECT_EQ. Each channel has a phase of its own.
    RetroWorking w;
    w.depth = 1.0f;
    w.increment = 0.25;
    w.phase[0] = 0.75;
    EXPECT_EQ(w.nextLfo(0), 0.0f);
    EXPECT_EQ(w.phase[0], 0.0);
    w.phase[1] = 0.25;
    EXPECT_FLOAT_EQ(w.nextLfo(1), 1.0f);  // the table's peak at half a cycle
    EXPECT_EQ(w.phase[1], 0.5);
    // Depth 0 holds the LFO at the middle.
    w.depth = 0.0f;
    EXPECT_EQ(w.nextLfo(1), 0.5f);
    // Entry 4096 is the peak at half a cycle, so a whole cycle spans 8192 entries, rising from 0
    // through 0.5 at entry 2048.
    const float* table = retroLfoTable();
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_NEAR(table[2048], 0.5f, 1e-6f);
    EXPECT_NEAR(table[4096], 1.0f, 1e-7f);
}

TEST(RetroUnits, FlangerDelaysInSamples)
{
    // Delay runs from 0.5 to 50 ms, and the least delay is a tenth of the greatest, both cut to
    // whole samples. At 44100 Hz, 0.5 ms is 22.05 samples and gives 22 and 2, while 50 ms is 2205
    // and gives 220, not 220.5.
    const struct {
        float rate;
        float delay;
        int64_t minDelay, maxDelay;
    } cases[] = {{44100.0f, 0.0f, 2, 22},   {44100.0f, 1.0f, 220, 2205},
                 {96000.0f, 1.0f, 480, 4800}, {192000.0f, 1.0f, 960, 9600}};
    for (const auto& c : cases) {
        RetroFlanger flanger;
        flanger.setSampleRate(c.rate);
        flanger.setParameter(4, c.delay);
        std::vector<float> l(64, 0.0f), r(64, 0.0f);
        // The delays are worked out while processing, so a short silent run has to come between
        // the settings and the checks.
        runUnit(flanger, l, r);
        EXPECT_EQ(flanger.dsp.minDelay(), c.minDelay) << c.rate << " " << c.delay;
        EXPECT_EQ(flanger.dsp.maxDelay(), c.maxDelay) << c.rate << " " << c.delay;
    }
    RetroFlanger flanger;
    flanger.setParameter(4, 0.0f);
    EXPECT_EQ(parameterDisplay(flanger, 4), "0.5");
    flanger.setParameter(4, 1.0f);
    EXPECT_EQ(parameterDisplay(flanger, 4), "50.0");
    // The DSP keeps Delay on a scale of its own, where the unit's full value 1 arrives as 0.5.
    EXPECT_FLOAT_EQ(flanger.dsp.getParameter(4), 0.5f);
}

// Turning Delay down keeps the write positions inside the shorter ring.
TEST(RetroUnits, FlangerRingStaysInsideAfterAShorterDelay)
{
    RetroFlanger flanger;
    flanger.setParameter(4, 1.0f);
    std::vector<float> l = noiseSignal(2000, 1), r = noiseSignal(2000, 2);
    runUnit(flanger, l, r, 500);
    // The ring is 2205 samples long at this Delay, so after 2000 frames the write position has not
    // wrapped yet and stands far beyond the 22 samples that the ring shrinks to next.
    EXPECT_EQ(flanger.dsp.writeIndex(0), 2000);
    flanger.setParameter(4, 0.0f);
    for (int k = 0; k < 200; ++k) {
        std::vector<float> a = noiseSignal(100, 3 + unsigned(k)), b = noiseSignal(100, 500 + unsigned(k));
        runUnit(flanger, a, b);
        // Without being brought back, the position would stay near 2000 and miss the shorter ring.
        // It is checked after each of the 200 calls because it goes on moving and wrapping.
        ASSERT_LT(flanger.dsp.writeIndex(0), 22);
        ASSERT_LT(flanger.dsp.writeIndex(1), 22);
        ASSERT_TRUE(allFinite(a) && allFinite(b));
    }
}

// Width 0: the right wet signal is the left output of the same frame, so with
// Mix 1 and the tone on the whole output the right output is the tone filter
// run over the left output.
TEST(RetroUnits, FlangerWidthZeroMakesTheRightWetTheLeftOutput)
{
    RetroFlanger flanger;
    // In order: Mix, Rate, Depth, Sync, Delay, Feedback, Feed Polarity, Level, Processing, Tone,
    // Tone FX, Width. Level 0.5 is a gain of 1, so no scaling comes between the left output and
    // the expected right one.
    const float values[12] = {1.0f, 0.3f, 0.7f, 0.0f, 0.4f, 0.6f, 0.0f, 0.5f, 0.0f, 0.8f, 0.0f, 0.0f};
    for (int i = 0; i < 12; ++i)
        flanger.setParameter(i, values[i]);
    std::vector<float> l = noiseSignal(3000, 7), r = noiseSignal(3000, 8);
    runUnit(flanger, l, r);
    // Tone 0.8 becomes the filter coefficient 0.8 x 0.49 + 0.5 = 0.892. The filter below keeps a
    // memory, so it has to see the left output from the first frame on and in order.
    const float w = 0.8f * 0.49f + 0.5f;
    RetroToneFilter tone;
    for (size_t n = 0; n < l.size(); ++n)
        ASSERT_NEAR(r[n], tone.run(l[n], w), 1e-6f) << n;

    // Width 1 keeps the channels apart.
    RetroFlanger wide;
    for (int i = 0; i < 12; ++i)
        wide.setParameter(i, i == 11 ? 1.0f : values[i]);
    std::vector<float> l2 = noiseSignal(3000, 7), r2 = noiseSignal(3000, 8);
    runUnit(wide, l2, r2);
    // Width may change the right side alone, so the left output must match the first run bit for
    // bit. The right side is then compared through a new filter, as the first one still holds the
    // end of the earlier signal.
    EXPECT_EQ(l2, l);
    RetroToneFilter tone2;
    float worst = 0.0f;
    for (size_t n = 0; n < l2.size(); ++n)
        worst = std::max(worst, std::fabs(r2[n] - tone2.run(l2[n], w)));
    EXPECT_GT(worst, 0.05f);
}

TEST(RetroUnits, PhaserSweepRangeAtAnyRate)
{
    // The ends of the sweep are given in Hz but kept in the DSP as fractions of the sample rate,
    // so 7800 Hz is 0.177 at 44100 Hz and 0.081 at 96000 Hz. Manual moves both ends, the upper one
    // much further.
    const struct {
        float rate;
        float manual;
        float low, high;
    } cases[] = {{44100.0f, 0.0f, 90.0f, 1950.0f},
                 {44100.0f, 1.0f, 210.0f, 7800.0f},
                 {96000.0f, 1.0f, 210.0f, 7800.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manual);
        RetroPhaser phaser;
        phaser.setSampleRate(c.rate);
        phaser.setParameter(3, 0.0f);   // free rate
        phaser.setParameter(1, 1.0f);   // 8.8 Hz
        phaser.setParameter(2, 1.0f);   // full depth
        phaser.setParameter(11, 0.0f);  // one sweep for both channels
        phaser.setParameter(5, c.manual);
        float lowest = 1.0f, highest = 0.0f;
        // 60 x 128 = 7680 frames are about one and a half LFO cycles at 44100 Hz, where a cycle of
        // 8.8 Hz takes 5011 frames, but just 0.7 of a cycle at 96000 Hz. A run shorter than half a
        // cycle could not reach both ends of the sweep.
        for (int k = 0; k < 60; ++k) {
            std::vector<float> l(128, 0.0f), r(128, 0.0f);
            float* io[2] = {l.data(), r.data()};
            for (int i = 0; i < 128; ++i) {
                // One frame is processed at a time because lastSweep() holds the latest value
                // alone. The pointers are moved on by hand after each frame.
                phaser.processChannels(io, io, 1);
                ASSERT_EQ(phaser.dsp.lastSweep(0), phaser.dsp.lastSweep(1));
                lowest = std::min(lowest, phaser.dsp.lastSweep(0));
                highest = std::max(highest, phaser.dsp.lastSweep(0));
                io[0]++;
                io[1]++;
            }
        }
        EXPECT_FLOAT_EQ(phaser.dsp.sweepMin(), c.low / c.rate);
        EXPECT_FLOAT_EQ(phaser.dsp.sweepMax(), c.high / c.rate);
        EXPECT_NEAR(lowest, c.low / c.rate, 1e-6f);
        EXPECT_NEAR(highest, c.high / c.rate, 1e-5f);
    }
}

TEST(RetroUnits, PhaserWidthOneInvertsTheRightSweep)
{
    RetroPhaser phaser;
    phaser.setParameter(3, 0.0f);
    phaser.setParameter(1, 0.8f);
    phaser.setParameter(11, 1.0f);
    std::vector<float> l(1, 0.0f), r(1, 0.0f);
    // When the right sweep mirrors the left, their sum stays at the lowest plus the highest value
    // on each frame. Rate 0.8 is 5.6 Hz, so 3000 frames cover over a third of a cycle and the
    // check doesn't rest on one position.
    for (int k = 0; k < 3000; ++k) {
        runUnit(phaser, l, r);
        ASSERT_NEAR(phaser.dsp.lastSweep(0) + phaser.dsp.lastSweep(1), phaser.dsp.sweepMin() + phaser.dsp.sweepMax(),
                    1e-6f);
    }
}

TEST(RetroUnits, StageChoices)
{
    const struct {
        int choice;
        int stages;
        const char* text;
    } cases[] = {{0, 4, "4"}, {1, 6, "6"}, {2, 8, "8"}, {3, 12, "12"}};
    RetroPhaser phaser;
    for (const auto& c : cases) {
        phaser.setParameter(4, indexToParameterValue(c.choice));
        std::vector<float> l(32, 0.0f), r(32, 0.0f);
        runUnit(phaser, l, r);
        EXPECT_EQ(RetroPhaserDsp::stageCount(phaser.dsp.stageIndex()), c.stages);
        EXPECT_EQ(parameterDisplay(phaser, 4), c.text);
        // The unit gives back the exact value that was set, while the DSP holds the choice as a
        // third: choice 2 reads as 0.667 there. Mixing up the two scales would select another
        // number of stages.
        EXPECT_EQ(phaser.getParameter(4), indexToParameterValue(c.choice));
        EXPECT_FLOAT_EQ(phaser.dsp.getParameter(1), float(c.choice) / 3.0f);
    }
    // The factory program's middle Stage is six stages, held as the value that selects them.
    RetroPhaser fresh;
    EXPECT_EQ(fresh.getParameter(4), indexToParameterValue(1));
    EXPECT_EQ(fresh.program(0).values[4].load(), indexToParameterValue(1));
    EXPECT_EQ(parameterDisplay(fresh, 4), "6");
}

TEST(RetroUnits, PolarityLevelToneAndToneFx)
{
    RetroFlanger flanger;
    RetroPhaser phaser;
    // Feedback and Feed Polarity are places 5 and 6 in the flanger but 6 and 7 in the phaser. The
    // DSP has one value for both: the polarity sets its sign, and full feedback stops at 0.95 in
    // the flanger and 0.99 in the phaser.
    flanger.setParameter(5, 1.0f);
    flanger.setParameter(6, 1.0f);
    phaser.setParameter(6, 1.0f);
    phaser.setParameter(7, 1.0f);
    EXPECT_FLOAT_EQ(flanger.dsp.getParameter(5), -0.95f);
    EXPECT_FLOAT_EQ(phaser.dsp.getParameter(3), -0.99f);
    EXPECT_EQ(parameterDisplay(flanger, 6), "Inverted");
    flanger.setParameter(6, 0.0f);
    EXPECT_FLOAT_EQ(flanger.dsp.getParameter(5), 0.95f);
    EXPECT_EQ(parameterDisplay(flanger, 6), "Norm");

    // The middle of Level is unity. At 0.25 the gain is 0.5, half of that, while the upper end
    // reaches 13. Both units must follow the same curve, although Level is place 7 in one and 12
    // in the other.
    const struct {
        float level;
        float gain;
        const char* text;
    } levels[] = {{0.5f, 1.0f, "1.0"}, {1.0f, 13.0f, "13.0"}, {0.25f, 0.5f, "0.5"}, {0.0f, 0.0f, "0.0"}};
    for (const auto& c : levels) {
        flanger.setParameter(7, c.level);
        phaser.setParameter(12, c.level);
        EXPECT_FLOAT_EQ(flanger.levelGain(), c.gain);
        EXPECT_FLOAT_EQ(phaser.levelGain(), c.gain);
        EXPECT_EQ(parameterDisplay(flanger, 7), c.text);
        EXPECT_EQ(parameterDisplay(phaser, 12), c.text);
    }
    // The words stand for the exact ends: 0.999 still shows a number.
    const struct {
        float tone;
        const char* text;
    } tones[] = {{0.0f, "Dark"}, {1.0f, "Bright"}, {0.5f, "50.0"}, {0.999f, "99.9"}};
    for (const auto& c : tones) {
        flanger.setParameter(9, c.tone);
        EXPECT_EQ(parameterDisplay(flanger, 9), c.text);
    }
    // Tone FX is kept in the host's encoding of the choice, but the DSP gets a plain 0 or 1, in
    // its place 10 for the flanger and 11 for the phaser.
    for (int choice : {0, 1}) {
        flanger.setParameter(10, indexToParameterValue(choice));
        phaser.setParameter(10, indexToParameterValue(choice));
        EXPECT_EQ(flanger.getParameter(10), indexToParameterValue(choice));
        EXPECT_EQ(phaser.getParameter(10), indexToParameterValue(choice));
        EXPECT_EQ(parameterDisplay(flanger, 10), choice ? "WET" : "DRY/WET");
        EXPECT_EQ(flanger.dsp.getParameter(10), float(choice));
        EXPECT_EQ(phaser.dsp.getParameter(11), float(choice));
    }
    EXPECT_EQ(parameterDisplay(flanger, 8), "CLEAN");
    flanger.setParameter(8, 0.6f);
    EXPECT_EQ(parameterDisplay(flanger, 8), "DIRTY");
}

TEST(RetroUnits, NamesAndLabels)
{
    RetroFlanger flanger;
    RetroPhaser phaser;
    const char* flangerNames[] = {"Mix", "Rate", "Depth", "Sync", "Delay", "Feedback", "Feed Polarity",
                                  "Level", "Processing", "Tone", "Tone FX", "Width"};
    const char* flangerLabels[] = {"%", "Time", "%", " ", "ms", "%", "\xF8", "dB", "", " ", " ", "%"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(parameterName(flanger, i), flangerNames[i]);
        EXPECT_EQ(parameterLabel(flanger, i), flangerLabels[i]);
    }
    const char* phaserNames[] = {"Mix", "Rate", "Depth", "Sync", "Stage", "Manual", "Feedback",
                                 "Feed Polarity", "Processing", "Tone", "Tone FX", "Width", "Level"};
    const char* phaserLabels[] = {"%", "Time", "%", " ", "", "%", "%", "\xF8", "", " ", " ", "%", "dB"};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(parameterName(phaser, i), phaserNames[i]);
        EXPECT_EQ(parameterLabel(phaser, i), phaserLabels[i]);
    }
    // The polarity label is a single byte above the ASCII range. Saving it as UTF-8 would make it
    // two bytes and fail here.
    EXPECT_EQ(std::strlen(phaserLabels[7]), 1u);
    // The type table's choice texts: Stage and Tone FX only.
    const struct {
        int type, index, choice;
        const char* text;
    } choices[] = {{20, 4, 0, "4"},       {20, 4, 3, "12"},  {20, 4, 4, ""},   {20, 10, 0, "Dry/Wet"},
                   {20, 10, 1, "Wet"},    {23, 10, 0, "Dry/Wet"}, {23, 10, 1, "Wet"}, {23, 10, 2, ""},
                   {23, 1, 0, ""},        {20, 1, 0, ""}};
    // An empty text is expected for a choice past the end of the list, such as Stage 4, and for a
    // parameter without choices, such as Rate. Type 20 is the phaser and 23 the flanger.
    for (const auto& c : choices) {
        SimpleString text;
        EffectsRack::getValueText(c.type, c.index, c.choice, text);
        EXPECT_STREQ(text.text(), c.text) << c.type << " " << c.index << " " << c.choice;
    }
    flanger.setParameter(0, 0.456f);
    EXPECT_EQ(parameterDisplay(flanger, 0), "45.6");
}

TEST(RetroUnits, ProgramsHoldTheHostEncoding)
{
    RetroPhaser phaser;
    char text[kEffectTextSize];
    // There are seven programs, 0 to 6, and they start with the same name. Index 7 must be
    // refused.
    for (int p = 0; p < 7; ++p) {
        ASSERT_TRUE(phaser.getProgramNameIndexed(0, p, text));
        EXPECT_STREQ(text, "Basic Phaser");
    }
    EXPECT_FALSE(phaser.getProgramNameIndexed(0, 7, text));
    phaser.setProgramName("A program name that runs well past thirty-one characters");
    phaser.getProgramName(text);
    EXPECT_EQ(std::strlen(text), 31u);

    phaser.setParameter(4, indexToParameterValue(3));
    phaser.setParameter(10, indexToParameterValue(1));
    EXPECT_EQ(phaser.program(0).values[4].load(), indexToParameterValue(3));
    // Program 1 still has the factory Stage, so the display goes back to six stages. Returning to
    // program 0 must bring back the edits made above, which shows that setParameter writes into
    // the current program.
    phaser.setProgram(1);
    EXPECT_EQ(parameterDisplay(phaser, 4), "6");
    phaser.setProgram(0);
    EXPECT_EQ(phaser.getParameter(4), indexToParameterValue(3));
    EXPECT_EQ(phaser.getParameter(10), indexToParameterValue(1));
    EXPECT_EQ(parameterDisplay(phaser, 4), "12");
    EXPECT_EQ(parameterDisplay(phaser, 10), "WET");

    // Text input is clamped and stored in the program.
    EXPECT_TRUE(phaser.setParameterFromText(0, "1.7"));
    EXPECT_EQ(phaser.getParameter(0), 1.0f);
    EXPECT_EQ(phaser.program(0).values[0].load(), 1.0f);
    // Place 13 is one past the phaser's last parameter and is refused. A null text for a valid
    // place is accepted but leaves the value as it was.
    EXPECT_FALSE(phaser.setParameterFromText(13, "0.5"));
    EXPECT_TRUE(phaser.setParameterFromText(0, nullptr));
    EXPECT_EQ(phaser.getParameter(0), 1.0f);

    RetroFlanger flanger;
    ASSERT_TRUE(flanger.getProgramNameIndexed(0, 6, text));
    EXPECT_STREQ(text, "Basic Flanger");
    const float basic[12] = {1.0f, 7.0f / 22.0f, 1.0f, 1.0f, 0.25f, 0.8f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 1.0f};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(flanger.getParameter(i), basic[i]) << i;
    // The default Feedback of 0.8 is scaled by the flanger's limit: 0.8 x 0.95 = 0.76, positive
    // because the polarity is normal.
    EXPECT_FLOAT_EQ(flanger.dsp.getParameter(5), 0.76f);
}

// The sample rate reaches the DSP; nothing is allocated for it.
TEST(RetroUnits, RateChangeAllocatesNothing)
{
    RetroFlanger flanger;
    RetroPhaser phaser;
    // Counting starts once both units are built, so the memory they take at construction is left
    // out. The rates go up to 192000 Hz, where the delays are longest, and end at 22050 Hz, the
    // value read back below.
    brastel::test::AllocationCounter counter;
    for (float rate : {48000.0f, 96000.0f, 192000.0f, 22050.0f}) {
        flanger.setSampleRate(rate);
        phaser.setSampleRate(rate);
        flanger.reset();
        phaser.reset();
    }
    EXPECT_EQ(counter.heapAllocations(), 0u);
    EXPECT_EQ(flanger.dsp.settings.sampleRate.load(), 22050);
    EXPECT_EQ(phaser.dsp.settings.sampleRate.load(), 22050);
}
