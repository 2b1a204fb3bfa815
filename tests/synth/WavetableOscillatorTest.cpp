/*
 * Checks the wavetable oscillator against samples worked out by hand. A typical test starts an
 * oscillator, copies its phase, increment and table, renders, and then walks its own phase through
 * the same table to predict each frame. The copies must be taken before rendering, because
 * rendering moves the phase. Where a prediction would be awkward, as for pitch and aliasing, the
 * output goes to an outside analysis, and other tests compare two oscillators or look at the
 * fields directly.
 */
#include "ModOutput.h"
#include "OscillatorAnalysis.h"
#include "TableWaveform.h"
#include "TestSupport.h"
#include "WavetableOscillator.h"
#include "WavetableSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using oscillator_analysis::analyse;
using oscillator_analysis::writeFloats;

namespace {

// Renders n frames in blocks of 128 with constant controls.
std::vector<float> renderFrames(WavetableOscillator& osc, int n, float morph = 0.0f, float shape = 0.0f,
                                float sync = 1.0f) {
    std::vector<float> left(n), right(n);
    // The last block is shorter when n is no multiple of 128: 400 frames give three full blocks
    // and one of 16. Left and right must match on each frame, so returning the left channel alone
    // loses nothing.
    for (int done = 0; done < n; done += 128) {
        const int count = std::min(128, n - done);
        osc.render(left.data() + done, right.data() + done, count, 0, nullptr, morph, shape, sync);
        for (int i = done; i < done + count; ++i)
            EXPECT_EQ(left[i], right[i]);
    }
    return left;
}

// Interpolated read of a 4096-sample cycle. The masks wrap both neighbours, while the fraction
// uses the unmasked index, so x may run past the end: 4095.5 lies halfway between u[4095] and
// u[0], and 4097.25 reads a quarter of the way from u[1] to u[2]. x must not be negative, as the
// cast rounds toward zero.
float lerp(const float* u, float x) {
    const int i = static_cast<int>(x);
    return u[i & 4095] + (u[(i + 1) & 4095] - u[i & 4095]) * (x - i);
}

// Counts sign changes between neighbours inside [from, to), zero counting as positive. A sine
// gives two per cycle, give or take one at the edges of the range.
int zeroCrossings(const std::vector<float>& x, int from, int to) {
    int n = 0;
    for (int i = from + 1; i < to; ++i)
        if ((x[i - 1] < 0.0f) != (x[i] < 0.0f))
            ++n;
    return n;
}

} // namespace

TEST(WavetableOscillator, TheValue880SoundsAt440Hz) {
    WavetableOscillator osc;
    osc.start(kSawsquareFat, nullptr, 0, 880.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    // The increment is table samples per frame at the sounding pitch, half the value: 4096 * 440 /
    // 44100 = 40.867.
    EXPECT_NEAR(osc.increment, 40.87f, 0.005f);
    EXPECT_EQ(osc.tableNumber, wavetableIndexFor(880));
    EXPECT_FLOAT_EQ(osc.getFrequency(), 880.0f);
    // The period follows the value and not the sounding pitch: 50.1 frames, where a heard cycle
    // lasts 100.2.
    EXPECT_NEAR(osc.period, 44100.0f / 880.0f, 1e-3);
    const std::vector<float> out = renderFrames(osc, 16384);
    const auto rows = analyse("pitch '" + writeFloats("a440.f32", out.data(), out.size()) + "' 44100");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0][0], 440.0, 0.2);
    EXPECT_LT(rows[0][1], -50.0); // nothing but harmonics (and faint interpolation images)

    // A high note keeps its aliases low: the table band-limits it.
    WavetableOscillator high;
    high.start(kSawsquareThin, nullptr, 0, 7000.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    const std::vector<float> top = renderFrames(high, 16384);
    const auto highRows = analyse("pitch '" + writeFloats("high.f32", top.data(), top.size()) + "' 44100");
    ASSERT_EQ(highRows.size(), 1u);
    EXPECT_NEAR(highRows[0][0], 3500.0, 1.0);
    EXPECT_LT(highRows[0][1], -40.0);
}

TEST(WavetableOscillator, FrequencyLimitsAndTableChoice) {
    WavetableOscillator osc;
    osc.start(kTriangleTables, nullptr, 0, 440.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    osc.setFrequency(0.5f); // acts as 1
    // The frequency reads back as 10 although the increment follows from 1: 4096 * 0.5 / 44100 =
    // 2048 / 44100.
    EXPECT_FLOAT_EQ(osc.getFrequency(), 10.0f);
    EXPECT_NEAR(osc.increment, 2048.0f / 44100.0f, 1e-7);
    EXPECT_EQ(osc.table, wavetableAt(kTriangleTables, 0));
    osc.setFrequency(1e9f);
    // The increment stops at a quarter of the table, so a cycle never has fewer than four frames.
    EXPECT_EQ(osc.increment, 1024.0f);
    EXPECT_EQ(osc.table, wavetableAt(kTriangleTables, 57));
    // Only the pitch moves here. The plain call with the same 262 below is what brings the table
    // from 57 down to 25.
    osc.setFrequencyEx(1, 262.0f); // keeps the table
    EXPECT_EQ(osc.table, wavetableAt(kTriangleTables, 57));
    osc.setFrequency(262.0f);
    EXPECT_EQ(osc.table, wavetableAt(kTriangleTables, 25));

    // The sine has a single table, so the start of the set is right at every frequency.
    osc.start(kSineTable, nullptr, 0, 440.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    EXPECT_EQ(osc.table, wavetableSet(kSineTable));
    osc.start(kBundleMorph, nullptr, 0, 440.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    EXPECT_EQ(osc.kind, kSawsquareFat); // no bundle list
}

// The table found for a frequency is kept while the frequency stays: a kept
// table must still follow every change of frequency, of kind (a partial's
// kind is set from outside) and of the table itself.
TEST(WavetableOscillator, AKeptTableFollowsFrequencyKindAndTable) {
    WavetableOscillator osc;
    osc.start(kSawsquareThin, nullptr, 0, 440.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    // The lookup goes by whole hertz, the fraction being cut off: 262.9 uses the table of 262.
    const auto expected = [](int kind, float hz) { return wavetableAt(kind, wavetableIndexFor(static_cast<int>(hz))); };
    // Up and down across every table boundary, each frequency asked twice.
    std::vector<float> sweep;
    for (float hz = 20.0f; hz < 20000.0f; hz *= 1.01f)
        sweep.push_back(hz);
    // The step down differs from the step up, so the way back lands on other frequencies.
    for (float hz = 20000.0f; hz > 20.0f; hz /= 1.013f)
        sweep.push_back(hz);
    for (const float hz : sweep) {
        for (int again = 0; again < 2; ++again) {
            osc.setFrequency(hz);
            ASSERT_EQ(osc.table, expected(kSawsquareThin, hz)) << hz;
            ASSERT_EQ(osc.tableNumber, wavetableIndexFor(static_cast<int>(hz))) << hz;
        }
    }

    // One way to make a kept table stale, with the kind whose table must be found afterwards.
    struct Change {
        const char* what;
        void (*apply)(WavetableOscillator&);
        int kind;
    };
    const Change changes[] = {
        {"kind set from outside", [](WavetableOscillator& o) { o.kind = kTriangleTables; }, kTriangleTables},
        {"kind to the sine", [](WavetableOscillator& o) { o.kind = kSineTable; }, kSineTable},
        {"table cleared", [](WavetableOscillator& o) { o.table = nullptr; }, kSawsquareThin},
        {"table number moved",
         [](WavetableOscillator& o) {
             // Number and table agree with each other here but not with 262 Hz, which needs table
             // 25, so comparing the two cannot reveal the change.
             o.tableNumber = 3;
             o.table = wavetableAt(kSawsquareThin, 3);
         },
         kSawsquareThin},
        {"table kept by a frequency that keeps it", [](WavetableOscillator& o) { o.setFrequencyEx(1, 9000.0f); },
         kSawsquareThin},
    };
    // Each case begins from a table found for 262, disturbs the oscillator and asks for 262 again.
    // As the frequency is the same both times, a check of the frequency alone would keep the wrong
    // table.
    for (const Change& change : changes) {
        osc.kind = kSawsquareThin;
        osc.setFrequency(262.0f);
        ASSERT_EQ(osc.table, expected(kSawsquareThin, 262.0f)) << change.what;
        change.apply(osc);
        osc.setFrequency(262.0f);
        EXPECT_EQ(osc.table, expected(change.kind, 262.0f)) << change.what;
        EXPECT_EQ(osc.tableNumber, wavetableIndexFor(262)) << change.what;
    }
}

TEST(WavetableOscillator, BundleListsMorphAgainstTheThinSaw) {
    // Every sample is 0.25, so any read of the bundle gives 0.25 whatever the phase, and cannot be
    // mistaken for the saw.
    std::vector<float> frames(64 * 4096, 0.25f);
    TableWaveform bundle, unnamed;
    bundle.setFrames(frames.data());
    bundle.setName("Glass");
    WaveformBundleList list;
    list.count = 2;
    list.items[0] = &bundle;
    list.items[1] = &unnamed;

    WavetableOscillator osc;
    osc.start(kBundleMorph, &list, 0, 880.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    const int t = wavetableIndexFor(880);
    EXPECT_EQ(osc.morphCount, 2);
    EXPECT_EQ(osc.morphTables[0], bundle.frame(t));
    // The second waveform has neither frames nor name, so the thin saw takes its place at the same
    // table number.
    EXPECT_EQ(osc.morphTables[1], wavetableAt(kSawsquareThin, t));
    // Morph 0 plays the bundle; morph 1 the thin saw.
    std::vector<float> out = renderFrames(osc, 128, 0.0f);
    EXPECT_FLOAT_EQ(out[10], 0.25f);
    // Starting again puts the phase back, and it is copied before rendering so that frame 3 can be
    // found at phase + 3 * increment.
    osc.start(kBundleMorph, &list, 0, 880.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    const float phase = osc.phase;
    out = renderFrames(osc, 128, 1.0f);
    EXPECT_NEAR(out[3], lerp(wavetableAt(kSawsquareThin, t), phase + 3 * osc.increment), 1e-5);

    // A first bundle without a name: the thin saw at both ends.
    list.items[0] = &unnamed;
    osc.start(kBundleMorph, &list, 0, 880.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    EXPECT_EQ(osc.morphTables[0], wavetableAt(kSawsquareThin, t));
    EXPECT_EQ(osc.morphTables[1], wavetableAt(kSawsquareThin, t));
    // An empty list falls back to the fat saw.
    list.count = 0;
    osc.start(kBundleMorph, &list, 0, 880.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    EXPECT_EQ(osc.kind, kSawsquareFat);
    EXPECT_EQ(osc.table, wavetableAt(kSawsquareFat, t));
}

TEST(WavetableOscillator, PlainReadMorphToSquareAndMirrorShape) {
    WavetableOscillator osc;
    // With no drift the start position 0.3 becomes phase 0.3 * 4096 = 1228.8. The later starts
    // repeat kind and frequency, so u and k stay valid for them.
    osc.start(kSawsquareFat, nullptr, 0, 440.0f, 44100.0f, 0.3f, 0.0f, 0.05f);
    const float* u = osc.table;
    float phase = osc.phase;
    const float k = osc.increment;
    std::vector<float> out = renderFrames(osc, 256, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 256; ++i) {
        ASSERT_NEAR(out[i], lerp(u, phase), 1e-6) << i;
        phase += k;
        if (phase >= 4096.0f)
            phase -= 4096.0f;
    }

    // Morph 1 on the fat saw: the ramp minus the ramp half a cycle later, a square.
    osc.start(kSawsquareFat, nullptr, 0, 440.0f, 44100.0f, 0.3f, 0.0f, 0.05f);
    phase = osc.phase;
    out = renderFrames(osc, 400, 1.0f);
    int high = 0, low = 0;
    for (int i = 0; i < 400; ++i) {
        // Half a cycle away, kept inside the table: 1228.8 - 2048 is negative, so the read is at
        // 3276.8.
        const float second = phase - 2048.0f < 0.0f ? phase + 2048.0f : phase - 2048.0f;
        ASSERT_NEAR(out[i], lerp(u, phase) - lerp(u, second), 1e-5) << i;
        // The ramp spans about 1.068 over a cycle, so two reads half a cycle apart differ by about
        // 0.534 either way.
        if (std::fabs(out[i] - 0.534f) < 0.03f)
            ++high;
        if (std::fabs(out[i] + 0.534f) < 0.03f)
            ++low;
        phase += k;
        if (phase >= 4096.0f)
            phase -= 4096.0f;
    }
    // A cycle lasts about 200 frames, so 400 frames hold some 200 at each level; 150 leaves room
    // for the edges.
    EXPECT_GT(high, 150);
    EXPECT_GT(low, 150);

    // Shape adds the mirrored, unsmoothed read with weight 1 - (1 - s)^3.
    osc.start(kSawsquareFat, nullptr, 0, 440.0f, 44100.0f, 0.3f, 0.0f, 0.05f);
    phase = osc.phase;
    out = renderFrames(osc, 128, 0.0f, 0.5f);
    for (int i = 0; i < 128; ++i) {
        // The mirrored index falls as the phase rises, and its fraction is cut off. Phase 100
        // gives 3997 + 1024 = 5021, which wraps to 924. The first wrap is by 4097 and can leave
        // 4096, one past the table, as phase 1024.5 does; the second folds that to 0.
        int idx = static_cast<int>(4097.0f - phase) + 1024;
        if (idx >= 4097)
            idx -= 4097;
        if (idx >= 4096)
            idx -= 4096;
        // Shape 0.5 gives the weight 1 - 0.5^3 = 0.875.
        ASSERT_NEAR(out[i], lerp(u, phase) + 0.875f * u[idx], 1e-5) << i;
        phase += k;
        if (phase >= 4096.0f)
            phase -= 4096.0f;
    }
}

TEST(WavetableOscillator, SyncOneIsOffAndZeroRunsTheSlaveTenTimesFaster) {
    WavetableOscillator a, b;
    a.start(kSineTable, nullptr, 0, 200.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    b.start(kSineTable, nullptr, 0, 200.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    const std::vector<float> plain = renderFrames(a, 1024, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(plain, renderFrames(b, 1024, 0.0f, 0.0f, 1.0f));

    // One master cycle is 4096 / increment frames (441 at 100 Hz sounding).
    WavetableOscillator s;
    s.start(kSineTable, nullptr, 0, 200.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    // 1764 frames are four master cycles, so the restarts fall inside the range searched for
    // jumps.
    const std::vector<float> synced = renderFrames(s, 1764, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(zeroCrossings(plain, 0, 441), 2, 1);
    // Ten fast cycles fit in one master cycle, with two crossings each.
    EXPECT_NEAR(zeroCrossings(synced, 0, 441), 20, 2);
    // The restart is smoothed: no jump larger than the fast sine's own steps.
    float largest = 0.0f;
    for (int i = 1; i < 1764; ++i)
        largest = std::max(largest, std::fabs(synced[i] - synced[i - 1]));
    // The fast sine sounds at 1000 Hz with a peak near 0.606, so its own steepest step is about
    // 0.606 * 2 * pi * 1000 / 44100 = 0.086.
    EXPECT_LT(largest, 0.1f);
}

TEST(WavetableOscillator, FadeModesAndKindsThatAlwaysFade) {
    const struct {
        int kind;
        int mode;
        int frames; // frames until gain 1
    } cases[] = {{kSawsquareFat, 0, 0},  {kSawsquareFat, 1, 64}, {kSawsquareFat, 2, 128},
                 {kTriangleTables, 0, 64}, {kSineTable, 0, 64},   {kSineTable, 1, 128}};
    for (const auto& c : cases) {
        WavetableOscillator faded, reference;
        faded.start(c.kind, nullptr, c.mode, 880.0f, 44100.0f, 0.2f, 0.0f, 0.05f);
        reference.start(c.kind, nullptr, 0, 880.0f, 44100.0f, 0.2f, 0.0f, 0.05f);
        // Mode 0 still fades the triangle and the sine, so the reference has its fade ended by
        // hand to play at full level from frame 0.
        reference.fadeCount = 0;
        reference.fadeGain = 1.0f;
        const std::vector<float> f = renderFrames(faded, 256);
        const std::vector<float> r = renderFrames(reference, 256);
        for (int i = 0; i < 256; ++i) {
            // The gain rises in a line from 0 on the first frame: frame 16 of 64 has 0.25. Zero
            // frames means no fade and must not reach the division.
            const float gain = c.frames ? std::min(1.0f, static_cast<float>(i) / c.frames) : 1.0f;
            ASSERT_NEAR(f[i], r[i] * gain, 1e-5) << c.kind << "/" << c.mode << " frame " << i;
        }
    }
}

TEST(WavetableOscillator, DriftDetunesOnlyAboveFourTenths) {
    for (float drift : {0.0f, 0.2f, 0.4f}) {
        WavetableOscillator osc;
        osc.start(kSawsquareThin, nullptr, 0, 500.0f, 44100.0f, 0.25f, drift, 0.05f);
        EXPECT_FLOAT_EQ(osc.getFrequency(), 500.0f) << drift;
        EXPECT_FLOAT_EQ(osc.driftFrequency, 500.0f);
        // The start phase is exact only without drift: 0.25 * 4096 = 1024.
        if (drift == 0.0f) {
            EXPECT_FLOAT_EQ(osc.phase, 1024.0f);
        }
    }
    bool detuned = false;
    // A single start may happen to land on 500 exactly, so one detuned start among twenty is
    // enough. Each must stay within 1.2 percent, about 494 to 506.
    for (int i = 0; i < 20; ++i) {
        WavetableOscillator osc;
        osc.start(kSawsquareThin, nullptr, 0, 500.0f, 44100.0f, 0.0f, 1.0f, 0.05f);
        EXPECT_LE(std::fabs(osc.getFrequency() / 500.0f - 1.0f), 0.012f + 1e-6f);
        EXPECT_GE(osc.phase, 0.0f);
        EXPECT_LT(osc.phase, 4096.0f);
        detuned = detuned || osc.getFrequency() != 500.0f;
    }
    EXPECT_TRUE(detuned);
}

TEST(WavetableOscillator, SineSoftClipFollowsTheShape) {
    WavetableOscillator osc;
    osc.start(kSineTable, nullptr, 0, 440.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    float phase = osc.phase;
    const float k = osc.increment;
    const float* u = osc.table;
    std::vector<float> left(128), right(128);
    // The sine fades in even in mode 0, which would scale the frames compared below.
    osc.fadeCount = 0;
    osc.fadeGain = 1.0f;
    // Shape 1 at full mirror would add the mirrored read; use a render core call
    // with shape only in the clip: limit 1, knee 0..2, c = 0.5.
    osc.renderCore(left.data(), right.data(), 128, 0, nullptr, 1.0f, 1.0f, 0.0f, 0.0f, k, phase, osc.stepRing);
    // The start phase went in as an argument, so this comparison relies on the call leaving
    // osc.phase where it was.
    float check = osc.phase;
    for (int i = 0; i < 128; ++i) {
        // The same mirrored read as for the saw, but offset by half a cycle instead of a quarter:
        // phase 0 gives 6145, which wraps to 2048.
        int idx = static_cast<int>(4097.0f - check) + 2048;
        if (idx >= 4097)
            idx -= 4097;
        if (idx >= 4096)
            idx -= 4096;
        const float x = lerp(u, check) + 1.0f * u[idx];
        const float m = std::fabs(x);
        // The curve (1 - m / 4) * m reaches 1 with no slope at m = 2, so it joins the flat limit
        // without a corner; m = 1 gives 0.75. The sine peaks near 0.606, so the two reads add up
        // to about 1.21 and stay on the curve.
        const float expected = m > 2.0f ? std::copysign(1.0f, x) : std::copysign((1.0f - 0.25f * m) * m, x);
        ASSERT_NEAR(left[i], expected, 1e-5) << i;
        check += k;
        if (check >= 4096.0f)
            check -= 4096.0f;
    }
}

TEST(WavetableOscillator, SingleSampleReads) {
    WavetableOscillator osc;
    osc.start(kSawsquareFat, nullptr, 0, 880.0f, 44100.0f, 0.0f, 0.0f, 0.05f);
    const float* u = osc.table;
    osc.phase = 4090.5f;
    // The single read takes the sample below the phase without interpolating, then advances and
    // wraps: 4090.5 + 40.87 - 4096 = 35.37.
    EXPECT_EQ(osc.nextSample(), u[4090]);
    EXPECT_NEAR(osc.phase, 4090.5f + osc.increment - 4096.0f, 1e-3);
    osc.phase = 100.0f;
    osc.mixValue = 1.0f; // w = 0.5
    // The second read lies half a cycle away, at 100 - 2048 + 4096 = 2148.
    const float b = u[100], e = u[static_cast<int>(100.0f - 0.5f * 4096.0f + 4096.0f)];
    EXPECT_NEAR(osc.nextPulseSample(0.5f), 0.5f * (b * 0.75f + 2.0f * 0.75f * (b - e)), 1e-5);
    float l, r;
    osc.tickSample(&l, &r);
    EXPECT_EQ(l, r);
    EXPECT_EQ(osc.lastLeft, l);
}

TEST(WavetableOscillator, PreviewFillsTheBufferWithTheGivenCycles) {
    std::vector<float> out(512);
    EXPECT_EQ(WavetableOscillator::renderPreview(2.0f, 512, out.data(), kSawsquareFat, nullptr, 0.0f, 0.0f, 1.0f), 1);
    // Two cycles in 512 samples repeat every 256. The comparison begins at 8 to stay clear of the
    // fade-in.
    for (int i = 8; i < 256; ++i)
        ASSERT_NEAR(out[i], out[i + 256], 2e-3) << i;
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.4f);
    // The preview's rate (1280 Hz) gives a fade-in of three steps, applied
    // once to the one buffer that serves as both outputs.
    ASSERT_GT(std::fabs(out[257]), 0.1f);
    // The gains of the first three frames are 0, 1/3 and 2/3, measured against the same point one
    // cycle later at full level. A fade applied twice would leave out[1] at a ninth.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[1], out[257] / 3.0f, 2e-3);
    EXPECT_NEAR(out[2], out[258] * 2.0f / 3.0f, 2e-3);
}

TEST(WavetableOscillator, RenderingDoesNotAllocate) {
    WavetableOscillator osc;
    ModSource feed;
    osc.attachControls(&feed, 0, nullptr);
    std::vector<float> fm(128, 1000.0f), left(128), right(128);
    for (int i = 0; i < 128; ++i)
        fm[i] = 600.0f + 4.0f * i;
    osc.start(kTriangleTables, nullptr, 1, 440.0f, 48000.0f, 0.5f, 0.7f, 0.3f);
    // Counting begins only after the buffers are made and the note is started, so just the renders
    // and frequency changes count.
    brastel::test::AllocationCounter counter;
    // The arguments vary from block to block to reach different render paths: every third block
    // has sync 1, which is off, and the others 0.3.
    for (int block = 0; block < 20; ++block) {
        osc.render(left.data(), right.data(), 128, block & 1, fm.data(), 0.1f * (block % 10), 0.05f * block,
                   block % 3 ? 0.3f : 1.0f);
        osc.setFrequency(300.0f + block);
    }
    EXPECT_EQ(counter.heapAllocations(), 0u);
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
}
