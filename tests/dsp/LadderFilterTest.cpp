/*
 * Checks a four-state ladder filter and the resonance table behind its feedback.
 * setCutoffResonance turns the cutoff, relative to half the sample rate, into the tuning g, and
 * uses g to interpolate the table for the feedback k. The block forms then filter in place,
 * keeping their state in s1 to s4 and fb between calls. The sample rate has to be set first,
 * because the cutoff is measured against it and setting it clears the state.
 */
#include "FilterTables.h"
#include "LadderFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(LadderResonanceTable, HoldsTheKnownEntriesAndFalls) {
    const struct {
        int index;
        float value;
    } known[] = {{0, 0.999969f},  {1, 0.990082f},  {2, 0.980347f},  {3, 0.970764f},  {4, 0.961304f},
                 {5, 0.951996f},  {10, 0.90741f},  {20, 0.827148f}, {30, 0.75708f},  {40, 0.695557f},
                 {50, 0.641235f}, {60, 0.593048f}, {70, 0.550079f}, {80, 0.511627f}, {90, 0.477081f},
                 {99, 0.448883f}, {110, 0.417664f}, {120, 0.392059f}, {130, 0.368713f}, {140, 0.347412f},
                 {150, 0.327911f}, {160, 0.309998f}, {170, 0.293488f}, {180, 0.27829f}, {190, 0.264252f},
                 {198, 0.25375f}};
    for (const auto& k : known)
        EXPECT_EQ(ladderResonanceTable[k.index], k.value) << k.index;
    // The table has 199 entries, 0 to 198. Comparing each with its successor makes the fall
    // strict, so interpolated values lie between their two neighbours.
    for (int i = 0; i < 198; ++i)
        EXPECT_GT(ladderResonanceTable[i], ladderResonanceTable[i + 1]) << i;
}

TEST(LadderFilter, ZeroCutoffHoldsTheFirstTableEntry) {
    LadderFilter f;
    f.setSampleRate(44100.0f);
    f.setCutoffResonance(0.0f, 0.5f);
    // This g lies just below -1: -1.0072 * 99 is about -99.7, which rounds down to index -1 once
    // 99 is added. The lookup therefore has to stay on entry 0.
    EXPECT_FLOAT_EQ(f.g, -1.0072f);
    EXPECT_EQ(f.mix, 0.625f);
    // At zero cutoff the resonance is moved halfway towards 1: 0.5 becomes 0.75 and 0.9 becomes
    // 0.95.
    EXPECT_FLOAT_EQ(f.k, 0.999969f * 0.75f);
    EXPECT_FLOAT_EQ(f.compensation, 1.0f / 0.3f);
    f.setCutoffResonance(0.0f, 0.9f);
    EXPECT_FLOAT_EQ(f.k, 0.999969f * 0.95f);
}

TEST(LadderFilter, TuningInterpolatesTheTable) {
    LadderFilter f;
    f.setSampleRate(44100.0f);
    f.setCutoffResonance(11025.0f, 0.5f);  // c = 0.5: no resonance adjustment, no blend
    const float g = static_cast<float>(ladderTuningPolynomial(0.5));
    EXPECT_EQ(f.g, g);
    EXPECT_EQ(f.mix, 0.0f);
    const float q = g * 99.0f;
    // g runs from about -1 to 1, so adding 99 moves its scaled value onto the table's indices.
    // floor is needed because a plain cast would round negative values towards zero and pick the
    // wrong entry.
    const int i = static_cast<int>(std::floor(q)) + 99;
    const float phase = q - std::floor(q);
    EXPECT_FLOAT_EQ(f.k, ((1.0f - phase) * ladderResonanceTable[i] + phase * ladderResonanceTable[i + 1]) * 0.5f);
    EXPECT_FLOAT_EQ(f.compensation, 2.0f);
    // High cutoffs take resonance away.
    f.setCutoffResonance(19845.0f, 0.5f);  // c = 0.9
    const float g2 = f.g * 99.0f;
    const int i2 = static_cast<int>(std::floor(g2)) + 99;
    const float p2 = g2 - std::floor(g2);
    // At c = 0.9 the requested resonance of 0.5 has dropped to 0.4.
    EXPECT_NEAR(f.k, ((1.0f - p2) * ladderResonanceTable[i2] + p2 * ladderResonanceTable[i2 + 1]) * 0.4f, 1e-6);
}

TEST(LadderFilter, NonsenseCutoffsStayInsideTheTable) {
    LadderFilter f;
    f.setSampleRate(44100.0f);
    // Converting a NaN or a float too large for an int is undefined in C++, so such cutoffs must
    // be dealt with before an index is formed.
    for (float cutoff : {-1e6f, 1e9f, NAN, INFINITY}) {
        f.setCutoffResonance(cutoff, 0.5f);
        // The feedback is a table entry times a resonance in (0, 1): a read
        // past either end of the table would show as a value outside this range.
        EXPECT_TRUE(std::isfinite(f.k)) << cutoff;
        EXPECT_GT(f.k, 0.0f) << cutoff;
        EXPECT_LE(f.k, ladderResonanceTable[0]) << cutoff;
    }
}

TEST(LadderFilter, PlainBlockIsTheSampleFormScaled) {
    LadderFilter block, single;
    for (LadderFilter* f : {&block, &single}) {
        f->setSampleRate(44100.0f);
        f->setCutoffResonance(800.0f, 0.6f);
    }
    std::vector<float> v(64);
    for (int i = 0; i < 64; ++i)
        v[i] = std::sin(i * 0.2f);
    std::vector<float> expected(64);
    for (int i = 0; i < 64; ++i) {
        float out;
        // processSample applies neither the input scale of 0.257 nor the compensation, so both are
        // done by hand here to match the block form.
        single.processSample(&out, v[i] * 0.257f);
        expected[i] = out * single.compensation;
    }
    block.processBlock(v.data(), 64, 0.0f);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(v[i], expected[i], 1e-6f) << i;
}

TEST(LadderFilter, MorphThresholdAndEnds) {
    std::vector<float> input(256);
    for (int i = 0; i < 256; ++i)
        input[i] = std::sin(i * 0.05f) * 0.5f;
    // Each run starts from a fresh filter, so the outputs differ only through the morph amount.
    // The compensation is returned as well because the morphing path leaves it out.
    auto run = [&](float morph) {
        LadderFilter f;
        f.setSampleRate(44100.0f);
        f.setCutoffResonance(1500.0f, 0.3f);
        std::vector<float> v = input;
        f.processBlock(v.data(), 256, morph);
        return std::make_pair(v, f.compensation);
    };
    const auto plain = run(0.0f);
    // 0.001 still counts as no morph; only values above it switch to the other path, and the level
    // changes there by the compensation factor.
    EXPECT_EQ(run(0.001f).first, plain.first);
    const auto justAbove = run(0.0011f);
    EXPECT_NE(justAbove.first, plain.first);
    // Morph just above the threshold is almost the plain response without compensation.
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(justAbove.first[i], plain.first[i] / plain.second, 2e-3) << i;
    // A morph of 1 returns to the plain response.
    const auto full = run(1.0f);
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(full.first[i], plain.first[i] / plain.second, 1e-4) << i;
    // Half way: the high-pass-like responses take over.
    const auto half = run(0.5f);
    EXPECT_NE(half.first, plain.first);
}

TEST(LadderFilter, SampleRateClearsStates) {
    LadderFilter f;
    f.setSampleRate(44100.0f);
    f.setCutoffResonance(1000.0f, 0.5f);
    float v[4] = {1, 1, 1, 1};
    f.processBlock(v, 4, 0.0f);
    // Shows that there is state to clear; without it the zero checks below would pass on an
    // untouched filter.
    EXPECT_NE(f.s1, 0.0f);
    f.setSampleRate(48000.0f);
    EXPECT_EQ(f.s1, 0.0f);
    EXPECT_EQ(f.s4, 0.0f);
    EXPECT_EQ(f.fb, 0.0f);
    EXPECT_EQ(f.sampleRate, 48000.0f);
}

} // namespace

// The two-channel pass equals each filter's own plain block form.
TEST(LadderFilter, PairMatchesSingleFilters) {
    LadderFilter pair[2], single[2];
    std::vector<float> x[2], y[2];
    for (int c = 0; c < 2; ++c) {
        for (LadderFilter* f : {&pair[c], &single[c]}) {
            f->setSampleRate(48000.0f);
            // One channel is tuned low and the other high, so coefficients or state crossing
            // between the channels would break the equality.
            f->setCutoffResonance(c == 0 ? 900.0f : 14000.0f, 0.8f);
        }
        x[c].resize(400);
        for (int i = 0; i < 400; ++i)
            x[c][i] = std::sin(0.03f * (c + 2) * i);
        y[c] = x[c];
    }
    LadderFilter::processPair(pair[0], pair[1], x[0].data(), x[1].data(), 400);
    for (int c = 0; c < 2; ++c) {
        single[c].processBlock(y[c].data(), 400, 0.0f);
        EXPECT_EQ(x[c], y[c]) << c;
        // The final state is compared too, so that a following block would continue the same way
        // from either form.
        EXPECT_EQ(pair[c].fb, single[c].fb);
        EXPECT_EQ(pair[c].s4, single[c].s4);
    }
}
