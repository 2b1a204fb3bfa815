/*
 * Plays the grain renderer against the fake bank and checks its voices, tunings and output level.
 * A test fills an Inputs, applies it, starts the renderer and then calls setup with the bank; only
 * after that are blocks rendered. The checks read the renderer's public voice states between
 * blocks, or the bank's frequency log afterwards. The level test measures the rendered samples
 * with sox and is skipped where that is not installed.
 */
#include "FakePartialBank.h"
#include "GrainEnsembleRenderer.h"
#include "ModOutput.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <vector>

namespace {

// Holds the sources behind setParameters. It passes their addresses, so the object has to stay
// alive while the renderer runs, and a test may change a base between blocks.
struct Inputs {
    ModSource e[12]; // E1..E11 at 1..11
    Inputs() {
        for (auto& f : e)
            f.base = 0.0f;
    }
    void apply(GrainEnsembleRenderer& r, int positionMode = 0) {
        r.setParameters(&e[1], &e[2], &e[3], &e[4], &e[5], 0.0f, &e[6], &e[7], &e[8], &e[9], &e[10], &e[11],
                        positionMode, -1);
    }
};

// Renders in blocks of 128 frames and appends the left channel to out when one is given; the right
// channel is dropped.
void renderBlocks(GrainEnsembleRenderer& r, int blocks, std::vector<float>* out = nullptr) {
    float left[128], right[128];
    for (int b = 0; b < blocks; ++b) {
        r.render(left, right, 128, 0, nullptr, 0.5f, 0, 0);
        if (out)
            out->insert(out->end(), left, left + 128);
    }
}

// Counts the voices that take part in the ensemble: parked voices are left out like idle ones.
int countNotIdle(const GrainEnsembleRenderer& r) {
    int n = 0;
    for (const auto& v : r.voices)
        n += v.state != GrainEnsembleRenderer::kIdle && v.state != GrainEnsembleRenderer::kParked;
    return n;
}

} // namespace

TEST(GrainEnsembleRenderer, IntervalStepsAndWindow) {
    const struct {
        float value;
        int steps;
    } cases[] = {{-1.0f, 1}, {0.0f, 1}, {0.08f, 1}, {0.09f, 2}, {0.5f, 7}, {0.95f, 12}, {1.0f, 12}, {5.0f, 12}};
    // The expected counts follow floor(12 * value) + 1, held to 1..12: 0.08 gives 0.96 and so 1,
    // 0.09 gives 1.08 and so 2, and 1.0 would give 13 but stays at 12.
    for (const auto& c : cases)
        EXPECT_EQ(grainIntervalSteps(c.value), c.steps) << c.value;
    const float* w = GrainEnsembleRenderer::window();
    EXPECT_EQ(w[0], 0.0f);
    // Half way up, the window is at sqrt(1/2), not 1/2: two grains crossing there keep their
    // summed power at 1.
    EXPECT_NEAR(w[512], std::sqrt(0.5f), 1e-6);
    EXPECT_EQ(w[1024], 1.0f);
    // One entry past the peak repeats it, so a reader that also takes the next entry at envelope 1
    // still gets 1.
    EXPECT_EQ(w[1025], 1.0f);
    for (int k = 1; k < 1024; ++k)
        ASSERT_GT(w[k], w[k - 1]);
}

TEST(GrainEnsembleRenderer, SetupSeedsHalfTheVoicesAndTheCountInputKeepsOneToTwentyFour) {
    const struct {
        float e2;
        int active;
    } cases[] = {{0.0f, 1}, {0.5f, 12}, {1.0f, 24}};
    for (const auto& c : cases) {
        FakePartialBank bank;
        GrainEnsembleRenderer r;
        r.buildRoom();
        Inputs in;
        in.e[1].base = 0.3f;
        in.e[2].base = c.e2;
        in.apply(r);
        r.start(0, 0);
        ASSERT_EQ(r.setup(&bank), 1);
        // Setup brings up 24 voices whatever the count input says; the input takes effect with the
        // first rendered block.
        EXPECT_EQ(countNotIdle(r), 24);
        EXPECT_EQ(r.voices[1].grainLength, r.voices[0].grainLength);
        EXPECT_EQ(r.voices[0].grainLength, 40000);
        // Voices 0 and 1 share a length and voice 2 is longer: in integers 160000 / 48 is 3333,
        // which gives 43333.
        EXPECT_EQ(r.voices[2].grainLength, 40000 + 2 * 80000 / 48);
        renderBlocks(r, 1);
        EXPECT_EQ(r.activeCount, c.active);
        EXPECT_LE(countNotIdle(r), c.active) << c.e2;
        EXPECT_GE(countNotIdle(r), 1);
    }
}

TEST(GrainEnsembleRenderer, OctaveModesBoundTheIntervalJumps) {
    const struct {
        int mode;
        int low, high;
    } cases[] = {{0, 0, 1}, {1, -1, 0}, {3, -1, 1}};
    for (const auto& c : cases) {
        FakePartialBank bank;
        GrainEnsembleRenderer r;
        r.buildRoom();
        Inputs in;
        in.e[1].base = 0.6f;  // dense: grains follow each other at once
        in.e[2].base = 1.0f;
        in.e[3].base = 1.0f;  // jumps as often as they come
        in.e[5].base = 1.0f;  // no glide time
        in.e[6].base = 1.0f;  // the shortest fades
        in.e[8].base = 1.0f;  // an octave
        in.e[11].base = 1.0f;
        in.apply(r);
        r.start(c.mode, 0);
        r.setup(&bank);
        std::set<int> seen;
        for (int b = 0; b < 400; ++b) {
            renderBlocks(r, 1);
            for (const auto& v : r.voices) {
                ASSERT_GE(v.intervalCount, c.low);
                ASSERT_LE(v.intervalCount, c.high);
                seen.insert(v.intervalCount);
                // The envelope stays inside the window's table.
                ASSERT_GE(v.envelope, 0.0f);
                ASSERT_LE(v.envelope, 1.0f);
                if (v.intervalCount != 0) {
                    ASSERT_NEAR(v.glideTarget, v.intervalCount > 0 ? 2.0f : 0.5f, 1e-6);
                }
            }
        }
        // Bounds alone would also pass if no voice ever jumped, so every count allowed by the mode
        // must have turned up: two for modes 0 and 1, three for mode 3.
        EXPECT_EQ(seen.size(), static_cast<size_t>(c.high - c.low + 1)) << c.mode;
        // Scatter is off (E4 0): no partial is ever tuned below (mode 0) or above (mode 1) the pitch.
        for (const auto& call : bank.frequencyLog) {
            // The factor leaves room for float rounding only: 439.956 Hz still passes as the
            // unjumped 440.
            if (c.mode == 0) {
                ASSERT_GE(call.hz, 440.0f * 0.9999f);
            }
            if (c.mode == 1) {
                ASSERT_LE(call.hz, 440.0f * 1.0001f);
            }
        }
    }
}

TEST(GrainEnsembleRenderer, IntervalInputZeroJumpsASemitone) {
    FakePartialBank bank;
    GrainEnsembleRenderer r;
    r.buildRoom();
    Inputs in;
    in.e[1].base = 0.6f;
    in.e[2].base = 1.0f;
    in.e[3].base = 1.0f;
    in.e[8].base = 0.0f;
    in.apply(r);
    EXPECT_EQ(r.intervalValue, 0.0f);
    r.start(0, 0);
    r.setup(&bank);
    bool jumped = false;
    for (int b = 0; b < 200 && !jumped; ++b) {
        renderBlocks(r, 1);
        for (const auto& v : r.voices) {
            if (v.intervalCount == 1) {
                // A semitone is the twelfth root of 2, about 1.05946; the input's lowest value
                // still moves the pitch.
                EXPECT_NEAR(v.glideTarget, 1.05946f, 1e-5);
                jumped = true;
            }
        }
    }
    EXPECT_TRUE(jumped);
    // Without a density input the interval value is an octave.
    GrainEnsembleRenderer plain;
    // The interval source is passed with base 0, so the 1 expected below cannot have come from it.
    plain.buildRoom();
    plain.setParameters(nullptr, &in.e[2], nullptr, nullptr, nullptr, 0.0f, nullptr, nullptr, &in.e[8], nullptr,
                        nullptr, nullptr, 0, -1);
    EXPECT_EQ(plain.intervalValue, 1.0f);
}

TEST(GrainEnsembleRenderer, DenseDensityZeroesTheCountdowns) {
    // The two inputs lie on either side of 0.5 / 1.091, about 0.458: 0.2 is sparse, and 0.468 is
    // just dense enough.
    for (float e1 : {0.2f, 0.5f / 1.091f + 0.01f}) {
        const bool dense = e1 > 0.5f / 1.091f;
        FakePartialBank bank;
        GrainEnsembleRenderer r;
        r.buildRoom();
        Inputs in;
        in.e[1].base = e1;
        in.e[2].base = 1.0f;
        in.apply(r);
        r.start(0, 0);
        r.setup(&bank);
        int waitingSeen = 0;
        for (int b = 0; b < 40; ++b) {
            renderBlocks(r, 1);
            for (const auto& v : r.voices) {
                // Counted in both runs, since the sparse run has to show that voices do wait;
                // otherwise the dense run's zero would prove nothing.
                if (v.state == GrainEnsembleRenderer::kWaiting && v.countdown > 0)
                    ++waitingSeen;
                if (dense && v.state != GrainEnsembleRenderer::kIdle && v.state != GrainEnsembleRenderer::kTrigger) {
                    ASSERT_EQ(v.countdownBase, 0);
                    ASSERT_LE(v.countdown, 0);
                }
            }
        }
        if (dense) {
            EXPECT_EQ(waitingSeen, 0);
        } else {
            EXPECT_GT(waitingSeen, 0); // sparse grains wait their turn
        }
    }
}

TEST(GrainEnsembleRenderer, OutputLevelIsNormalisedByTheVoiceCount) {
    if (!brastel::test::haveTool("sox"))
        GTEST_SKIP() << "sox not installed";
    double rms[2];
    const float counts[2] = {4.0f / 23.5f, 1.0f}; // 3 and 24 voices
    for (int c = 0; c < 2; ++c) {
        FakePartialBank bank;
        // The bank's constant values would be alike in all voices and add in amplitude;
        // independent noise is what 1/sqrt(n) levels out.
        bank.noise = true;
        GrainEnsembleRenderer r;
        r.buildRoom();
        Inputs in;
        in.e[1].base = 0.6f; // dense, full-level grains
        in.e[2].base = counts[c];
        in.e[11].base = 1.0f;
        in.apply(r);
        r.start(0, 0);
        r.setup(&bank);
        std::vector<float> out;
        // 7680 frames pass unmeasured, so the start of the ensemble does not weigh on the level;
        // the next 89600 are measured.
        renderBlocks(r, 60); // settle
        renderBlocks(r, 700, &out);
        const std::string dir = brastel::test::makeTempDir("grains");
        const std::string path = dir + "/out.f32";
        brastel::test::writeFileBytes(path, std::string(reinterpret_cast<const char*>(out.data()), out.size() * 4));
        std::string report;
        ASSERT_EQ(brastel::test::runCommand("sox -t f32 -r 44100 -c 1 '" + path + "' -n stats 2>&1", &report), 0);
        const size_t at = report.find("RMS lev dB");
        ASSERT_NE(at, std::string::npos) << report;
        // Skips the ten characters of the label; the number after it is the level of the only
        // channel.
        std::istringstream line(report.substr(at + 10));
        double db;
        line >> db;
        // Turns decibels into a linear level, so that -20 dB becomes 0.1.
        rms[c] = std::pow(10.0, db / 20.0);
        // Rules out near silence, about -26 dB, before the ratio is taken.
        EXPECT_GT(rms[c], 0.05) << c;
    }
    // Uncorrelated voices add in power: 1/sqrt(n) keeps the level; 24 voices
    // without it would be sqrt(8) louder than 3.
    EXPECT_NEAR(rms[1] / rms[0], 1.0, 0.35);
}

TEST(GrainEnsembleRenderer, RenderingDoesNotAllocate) {
    FakePartialBank bank;
    // The bank's logs are vectors whose growth would be counted as the renderer's own allocations.
    bank.record = false;
    GrainEnsembleRenderer r;
    r.buildRoom();
    Inputs in;
    in.e[1].base = 0.4f;
    in.e[2].base = 1.0f;
    in.e[3].base = 0.5f;
    in.e[4].base = 0.5f;
    in.e[9].base = 0.3f;
    in.e[11].base = 1.0f;
    in.apply(r);
    r.start(3, 0);
    r.setup(&bank);
    std::vector<float> freqs(128, 500.0f);
    float left[128], right[128];
    // Created after setup and after the test's own vector, so that only rendering is counted.
    brastel::test::AllocationCounter counter;
    for (int b = 0; b < 50; ++b) {
        // The input is 1 for ten blocks and 0 for ten, so 50 blocks hold two stops and two
        // restarts.
        in.e[11].base = b % 20 < 10 ? 1.0f : 0.0f; // the ensemble stops and restarts
        r.render(left, right, 128, b & 1, freqs.data(), 0.7f, 0, b & 2);
    }
    EXPECT_EQ(counter.count(), 0u);
}
