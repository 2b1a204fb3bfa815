#include "BlockKernel.h"
#include "EmbeddedFilterUnits.h"
#include "FilterTypeMenus.h"
#include "KnobCurves.h"
#include "TestSupport.h"
#include "ToneMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using brastel::test::AllocationCounter;
using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

namespace {

constexpr float kRate = 48000.0f;

// Records every call as text, into room reserved up front, so that recording
// allocates nothing while the kernel runs.
class CallLog {
public:
    CallLog() { calls.reserve(4096); }
    void add(const char* format, double a = 0.0, double b = 0.0) {
        char text[64];
        std::snprintf(text, sizeof text, format, a, b);
        if (calls.size() < calls.capacity())
            calls.emplace_back(text);
    }
    std::vector<std::string> calls;
};

// The embedded units as fakes: each records its calls and scales what it
// processes by a factor of its own, so routing shows in the output.
class FakeUnit : public EmbeddedFilterUnit {
public:
    explicit FakeUnit(float factor) : factor(factor) {}
    void setParameter(int index, float value) override { log.add("%g=%.6g", index, value); }
    void reset() override { log.add("reset"); }
    void setSampleRate(float rate) override { log.add("rate %g", rate); }
    void process(float* left, float* right, int count) override {
        for (int i = 0; i < count; ++i) {
            left[i] *= factor;
            if (right != nullptr)
                right[i] *= factor;
        }
        processed += count;
        stereo = right != nullptr;
    }
    float factor;
    CallLog log;
    int processed = 0;
    bool stereo = false;
};

class FakeFlanger : public EmbeddedFlanger {
public:
    void setParameter(int index, float value) override { log.add("%g=%.6g", index, value); }
    void reset() override {
        log.add("reset");
        isStarted = true;
    }
    void setSampleRate(float rate) override { log.add("rate %g", rate); }
    void process(float* left, float* right, int count) override {
        for (int i = 0; i < count; ++i)
            left[i] *= 0.5f;
        stereo = right != nullptr;
    }
    bool started() const override { return isStarted; }
    void setFilterCutoff(float x) override { log.add("cutoff %.6g", x); }
    bool isStarted = false;
    bool stereo = false;
    CallLog log;
};

EmbeddedFilterUnit* makeFakePhaser() { return new FakeUnit(-1.0f); }
EmbeddedFilterUnit* makeFakeFormant() { return new FakeUnit(0.25f); }
EmbeddedFlanger* makeFakeFlanger() { return new FakeFlanger; }

std::vector<std::string> takeCalls(CallLog& log) {
    std::vector<std::string> calls = log.calls;
    log.calls.clear();
    return calls;
}

BlockKernelParams defaults() {
    BlockKernelParams p;
    resetParameters(p);
    return p;
}

std::vector<float> noise(int n, unsigned seed) {
    return tonemeasure::uniformNoise(n, seed, 0.5f);
}

// A kernel at kRate with the given parameters applied (one full update).
std::unique_ptr<BlockKernel> makeKernel(BlockKernelParams& p) {
    auto kernel = std::make_unique<BlockKernel>();
    kernel->setSampleRate(kRate);
    kernel->process(p, 0);
    return kernel;
}

// The same with the gain switched off by the owner (gainFlag keeps it off).
std::unique_ptr<BlockKernel> makeKernelWithoutGain(BlockKernelParams& p) {
    p.gainFlag = 1.0f;
    auto kernel = makeKernel(p);
    kernel->gainOff = 1;
    return kernel;
}

// Renders the buffers through the kernel in blocks of `block` frames.
void renderAll(BlockKernel& kernel, std::vector<float>& left, std::vector<float>& right, int block = 128) {
    for (size_t done = 0; done < left.size(); done += block) {
        const int n = static_cast<int>(std::min<size_t>(block, left.size() - done));
        kernel.render(left.data() + done, right.data() + done, n);
    }
}

class BlockKernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerFlangerMaker(makeFakeFlanger);
        registerPhaserMaker(makeFakePhaser);
        registerFormantFilterMaker(makeFakeFormant);
    }
    void TearDown() override {
        registerFlangerMaker(nullptr);
        registerPhaserMaker(nullptr);
        registerFormantFilterMaker(nullptr);
    }
};

} // namespace

TEST(FilterTypeMenus, TypesFindTheirEntriesAndStoredNumbersStayInTheKernel) {
    EXPECT_EQ(filterMenuEntryOfType(4), 26);
    EXPECT_STREQ(filterMenuName(26), "Notch");
    for (int missing : {1, 5, 6, 8, 18, 40, -1})
        EXPECT_EQ(filterMenuEntryOfType(missing), -1) << missing;
    for (int entry = 0; entry < kFilterMenuSize; ++entry)
        EXPECT_EQ(filterMenuEntryOfType(filterMenuType(entry)), entry) << entry;
    const int stored[][2] = {{0, 0}, {4, 4}, {5, 5}, {39, 39}, {40, 0}, {-2, 0}, {100000, 0}};
    for (const auto& c : stored)
        EXPECT_EQ(filterTypeNumber(c[0]), c[1]) << c[0];
}

TEST(FilterTypeMenus, MapEntriesToInternalTypes) {
    EXPECT_STREQ(filterMenuName(0), "Off");
    EXPECT_EQ(filterMenuType(0), 0);
    EXPECT_STREQ(filterMenuName(12), "LPF Murrik 1");
    EXPECT_EQ(filterMenuType(12), 10);
    EXPECT_STREQ(filterMenuName(34), "State Variable Filter 24db");
    EXPECT_EQ(filterMenuType(34), 39);
    EXPECT_EQ(filterMenuType(35), 0);
    EXPECT_STREQ(filterMenuName(-1), "");
    // The envelope filter's menu is the full one without the four Murrik entries.
    EXPECT_STREQ(envelopeFilterMenuName(11), "LPF Power 24db");
    EXPECT_STREQ(envelopeFilterMenuName(12), "HPF Crisp");
    EXPECT_EQ(envelopeFilterMenuType(12), 7);
    EXPECT_STREQ(envelopeFilterMenuName(30), "State Variable Filter 24db");
    EXPECT_STREQ(envelopeFilterMenuName(31), "");
    std::vector<int> seen(40, 0);
    for (int e = 0; e < kFilterMenuSize; ++e)
        ++seen[filterMenuType(e)];
    // Every internal type except 1, 5, 6, 8 and 18 is on the menu exactly once.
    for (int t = 0; t <= 39; ++t)
        EXPECT_EQ(seen[t], (t == 1 || t == 5 || t == 6 || t == 8 || t == 18) ? 0 : 1) << "type " << t;
    for (int e = 0; e < kEnvelopeFilterMenuSize; ++e) {
        const int t = envelopeFilterMenuType(e);
        EXPECT_FALSE(t >= 10 && t <= 13) << e;
    }
}

TEST(BlockKernelParams, Defaults) {
    const BlockKernelParams p = defaults();
    EXPECT_EQ(p.enabled, 1);
    EXPECT_EQ(p.typeA, 1);
    EXPECT_EQ(p.slotAOn, 1);
    EXPECT_EQ(p.slotBOn, 0);
    EXPECT_FLOAT_EQ(p.gainKnob, 0.75f);
    EXPECT_FLOAT_EQ(p.ownerValues[6], 0.815f);
    EXPECT_EQ(p.changed, 0);
}

TEST(KnobToCutoff, CurveAndInverse) {
    EXPECT_FLOAT_EQ(knobToCutoffHz(0.0f), 50.0f);
    EXPECT_FLOAT_EQ(knobToCutoffHz(1.0f), 19000.0f);
    EXPECT_FLOAT_EQ(knobToCutoffHz(0.5f), 50.0f + 18950.0f / 8.0f);
    for (float k : {0.1f, 0.37f, 0.8f})
        EXPECT_NEAR(cutoffHzToKnob(knobToCutoffHz(k)), k, 1e-4f);
    EXPECT_EQ(cutoffHzToKnob(20.0f), 0.0f);
}

// Types 0 and outside 1..39 leave the input as it is; with the gain on, the
// input only takes the gain knob's gain.
TEST_F(BlockKernelTest, TypesOutsideTheTableAndTypeZeroPassThrough) {
    for (int type : {0, -1, 40, 1000}) {
        BlockKernelParams p = defaults();
        p.typeA = type;
        auto kernel = makeKernelWithoutGain(p);
        std::vector<float> left = noise(300, 1), right = noise(300, 2);
        const std::vector<float> inL = left, inR = right;
        renderAll(*kernel, left, right);
        EXPECT_EQ(left, inL) << type;
        EXPECT_EQ(right, inR) << type;

        p.gainFlag = 0.0f;
        p.gainKnob = 1.0f;
        kernel->process(p, 1);
        EXPECT_EQ(kernel->gainOff, 0);
        left = inL;
        right = inR;
        renderAll(*kernel, left, right);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_FLOAT_EQ(left[i], inL[i] * knobToGain(1.0f)) << type;
    }
}

// A disabled kernel leaves the audio alone and stays inactive.
TEST_F(BlockKernelTest, DisabledKernelIsInactive) {
    BlockKernelParams p = defaults();
    p.enabled = 0;
    auto kernel = makeKernel(p);
    EXPECT_EQ(kernel->process(p, 0), 0);
    std::vector<float> left = noise(128, 3), right = noise(128, 4);
    const std::vector<float> inL = left;
    renderAll(*kernel, left, right);
    EXPECT_EQ(left, inL);
}

// Every knob the update compares: a change below 0.001 neither copies the
// parameters nor starts a glide; a change above it does.
TEST_F(BlockKernelTest, ChangesBelowTheThresholdCauseNoUpdate) {
    float BlockKernelParams::*knobs[] = {
        &BlockKernelParams::cutoff,           &BlockKernelParams::resonance,
        &BlockKernelParams::spread,           &BlockKernelParams::cutoffOffsetA,
        &BlockKernelParams::resonanceOffsetA, &BlockKernelParams::spreadOffsetA,
        &BlockKernelParams::cutoffOffsetB,    &BlockKernelParams::resonanceOffsetB,
        &BlockKernelParams::spreadOffsetB,
    };
    for (size_t i = 0; i < sizeof knobs / sizeof knobs[0]; ++i) {
        BlockKernelParams p = defaults();
        p.typeA = 23;
        p.slotBOn = 1;
        p.typeB = 26;
        auto kernel = makeKernel(p);
        const float f = kernel->slots[0].svf[0].f;
        const float before = p.*knobs[i];

        p.*knobs[i] = before + 0.0009f;
        p.changed = 1;
        kernel->process(p, 0);
        EXPECT_EQ(kernel->glideActive, 0) << i;
        EXPECT_EQ(kernel->params.*knobs[i], before) << i;
        EXPECT_EQ(p.changed, 0);
        std::vector<float> left(256, 0.1f), right(256, 0.1f);
        renderAll(*kernel, left, right);
        EXPECT_EQ(kernel->slots[0].svf[0].f, f) << i;

        p.*knobs[i] = before + 0.0011f;
        p.changed = 1;
        kernel->process(p, 0);
        EXPECT_EQ(kernel->glideActive, 1) << i;
        EXPECT_EQ(kernel->params.*knobs[i], before + 0.0011f) << i;
    }
}

// Without the changed flag nothing is looked at while the spread rests.
TEST_F(BlockKernelTest, UnchangedParametersAreNotRead) {
    BlockKernelParams p = defaults();
    p.typeA = 23;
    auto kernel = makeKernel(p);
    p.cutoff = 0.9f;
    kernel->process(p, 0);
    EXPECT_EQ(kernel->glideActive, 0);
    EXPECT_FLOAT_EQ(kernel->cutoffTarget, 0.5f);
    p.changed = 1;
    kernel->process(p, 0);
    EXPECT_EQ(kernel->glideActive, 1);
    EXPECT_FLOAT_EQ(kernel->cutoffTarget, 0.9f);
}

TEST_F(BlockKernelTest, TypeChangeForcesAFullUpdateInTheSameCall) {
    BlockKernelParams p = defaults();
    p.typeA = 23;
    auto kernel = makeKernel(p);
    p.typeA = 26;
    p.cutoff = 0.8f;
    p.changed = 1;
    kernel->process(p, 0);
    EXPECT_EQ(kernel->typeA, 26);
    EXPECT_EQ(kernel->glideActive, 0);
    EXPECT_EQ(kernel->blockSize, 1);
    EXPECT_FLOAT_EQ(kernel->cutoffNow, 0.8f);
    NonlinearSvf expected;
    expected.sampleRate = kRate;
    expected.setJuicy12(knobToCutoffHz(0.8f), 0.5f);
    EXPECT_EQ(kernel->slots[0].svf[0].f, expected.f);
    EXPECT_EQ(kernel->slots[0].svf[0].nonlinearity, expected.nonlinearity);
}

TEST_F(BlockKernelTest, SampleRateChangeMakesTheNextProcessFullAndJumpsTheBalance) {
    BlockKernelParams p = defaults();
    p.typeA = 23;
    p.parallelRouting = 1;
    p.slotBOn = 1;
    p.typeB = 5;
    auto kernel = makeKernel(p);
    std::vector<float> left(128, 0.0f), right(128, 0.0f);
    renderAll(*kernel, left, right);
    EXPECT_FLOAT_EQ(kernel->balanceNow, 0.5f);

    // An ordinary change moves the balance one step of 0.02.
    p.balance = 0.9f;
    p.changed = 1;
    kernel->process(p, 0);
    EXPECT_FLOAT_EQ(kernel->balanceNow, 0.52f);

    p.cutoff = 0.7f;
    kernel->setSampleRate(44100.0f);
    EXPECT_EQ(kernel->needFullUpdate, 1);
    EXPECT_EQ(kernel->active, 0);
    kernel->process(p, 0);
    EXPECT_FLOAT_EQ(kernel->balanceNow, 0.9f);
    EXPECT_EQ(kernel->needFullUpdate, 0);
    EXPECT_EQ(kernel->glideActive, 0);
    EXPECT_FLOAT_EQ(kernel->cutoffNow, 0.7f);
    EXPECT_FLOAT_EQ(kernel->slots[0].svf[0].sampleRate, 44100.0f);
    EXPECT_FLOAT_EQ(kernel->spreadA.stepSize, 0.005f);
}

// Only channels that rendered since the last rate change are re-initialised.
TEST_F(BlockKernelTest, SampleRateReachesOnlyChannelsThatRendered) {
    BlockKernelParams p = defaults();
    p.typeA = 23;
    auto kernel = makeKernel(p);
    std::vector<float> left(64, 0.1f), right(64, 0.1f);
    renderAll(*kernel, left, right);
    EXPECT_EQ(kernel->rateDirty[0][0], 1);
    EXPECT_EQ(kernel->rateDirty[1][0], 0);
    kernel->setSampleRate(96000.0f);
    EXPECT_FLOAT_EQ(kernel->slots[0].svf[1].sampleRate, 96000.0f);
    EXPECT_FLOAT_EQ(kernel->slots[1].svf[1].sampleRate, kRate);
    EXPECT_EQ(kernel->rateDirty[0][0], 0);
}

// Sub-blocks of int(120 F^3 + 8.5) samples while the cutoff glides, 64 for the
// delay-based types; a step 0 -> 1 ends after one sub-block of 128 samples,
// 1 -> 0 after 16 sub-blocks of 8.
TEST_F(BlockKernelTest, GlideSubBlocks) {
    struct Case {
        float target;
        int typeB;
        int blockSize;
    } cases[] = {
        {1.0f, 0, 128}, {0.0f, 0, 8}, {0.5f, 0, 23}, {0.8f, 0, 69}, {0.3f, 0, 11},
        {0.8f, 19, 64}, {0.3f, 20, 64}, {0.9f, 21, 64}, {0.1f, 36, 64}, {0.6f, 37, 64},
    };
    for (const Case& c : cases) {
        BlockKernelParams p = defaults();
        p.typeA = 23;
        p.typeB = c.typeB;
        p.cutoff = c.target > 0.5f ? 0.0f : 1.0f;
        auto kernel = makeKernel(p);
        p.cutoff = c.target;
        p.changed = 1;
        kernel->process(p, 0);
        EXPECT_EQ(kernel->blockSize, c.blockSize) << c.target << " " << c.typeB;
    }

    for (float from : {0.0f, 1.0f}) {
        BlockKernelParams p = defaults();
        p.typeA = 23;
        p.cutoff = from;
        auto kernel = makeKernel(p);
        p.cutoff = 1.0f - from;
        p.changed = 1;
        kernel->process(p, 0);
        // Count the coefficient changes over the block, 8 frames at a time.
        std::vector<float> buffer(8, 0.1f);
        int updates = 0;
        float hz = kernel->slots[0].svf[0].cutoff;
        for (int done = 0; done < 128; done += 8) {
            kernel->render(buffer.data(), buffer.data(), 8);
            if (kernel->slots[0].svf[0].cutoff != hz)
                ++updates;
            hz = kernel->slots[0].svf[0].cutoff;
        }
        EXPECT_EQ(updates, from == 0.0f ? 1 : 16);
        EXPECT_EQ(kernel->glideActive, 0);
        EXPECT_FLOAT_EQ(kernel->cutoffNow, 1.0f - from);
        NonlinearSvf expected;
        expected.sampleRate = kRate;
        expected.setCrisp(knobToCutoffHz(1.0f - from), 0.5f);
        EXPECT_EQ(kernel->slots[0].svf[0].cutoff, expected.cutoff);
    }
}

// Rendering a glide in odd-sized calls gives the same output as whole blocks:
// the unfinished sub-block carries over to the next call.
TEST_F(BlockKernelTest, GlideCarriesSubBlocksAcrossCalls) {
    BlockKernelParams p = defaults();
    p.typeA = 23;
    p.cutoff = 0.1f;
    auto whole = makeKernel(p);
    auto pieces = makeKernel(p);
    p.cutoff = 0.9f;
    p.changed = 1;
    BlockKernelParams q = p;
    whole->process(p, 0);
    pieces->process(q, 0);
    std::vector<float> a = noise(256, 5), b = noise(256, 6);
    std::vector<float> c = a, d = b;
    renderAll(*whole, a, b, 128);
    renderAll(*pieces, c, d, 37);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], c[i], 1e-6f) << i;
}

// Parallel routing: balance 0 is slot A alone, 1 slot B alone, 0.5 each path x 0.75.
TEST_F(BlockKernelTest, ParallelBalance) {
    const std::vector<float> inL = noise(512, 7), inR = noise(512, 8);
    auto single = [&](int type, float cutoffOffset, std::vector<float>& l, std::vector<float>& r) {
        BlockKernelParams p = defaults();
        p.typeA = type;
        p.cutoffOffsetA = cutoffOffset;
        auto kernel = makeKernel(p);
        l = inL;
        r = inR;
        renderAll(*kernel, l, r);
    };
    std::vector<float> aL, aR, bL, bR;
    single(23, 0.4f, aL, aR);
    single(5, 0.6f, bL, bR);
    for (float balance : {0.0f, 1.0f, 0.5f}) {
        BlockKernelParams p = defaults();
        p.parallelRouting = 1;
        p.typeA = 23;
        p.cutoffOffsetA = 0.4f;
        p.slotBOn = 1;
        p.typeB = 5;
        p.cutoffOffsetB = 0.6f;
        p.balance = balance;
        auto kernel = makeKernel(p);
        std::vector<float> l = inL, r = inR;
        renderAll(*kernel, l, r);
        const float wA = balance == 0.0f ? 1.0f : balance == 1.0f ? 0.0f : 0.75f;
        const float wB = balance == 0.0f ? 0.0f : balance == 1.0f ? 1.0f : 0.75f;
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_NEAR(l[i], wA * aL[i] + wB * bL[i], 1e-6f) << balance << " " << i;
            ASSERT_NEAR(r[i], wA * aR[i] + wB * bR[i], 1e-6f) << balance << " " << i;
        }
    }
}

// Series routing: slot B filters slot A's output (two ladder-pair slots, two
// clipped-ladder slots and two morphing slots run together sample by sample,
// which must give the same).
TEST_F(BlockKernelTest, SeriesRunsBAfterA) {
    const int pairs[][2] = {{23, 5}, {1, 1}, {1, 26}, {10, 10}, {10, 11}, {39, 39}, {39, 38}};
    for (const auto& types : pairs) {
        BlockKernelParams p = defaults();
        p.typeA = types[0];
        p.slotBOn = 1;
        p.typeB = types[1];
        p.cutoffOffsetB = 0.6f;
        p.resonance = 0.8f;
        p.spread = 0.7f;
        p.gainKnob = 1.0f; // loud enough for the input clips
        auto kernel = makeKernel(p);
        std::vector<float> l = noise(256, 9), r = noise(256, 10);
        std::vector<float> refL = l, refR = r;
        renderAll(*kernel, l, r);
        // Calls of one, two and three frames give the same.
        for (int block : {1, 2, 3}) {
            auto small = makeKernel(p);
            std::vector<float> sl = refL, sr = refR;
            renderAll(*small, sl, sr, block);
            EXPECT_EQ(sl, l) << types[0] << " " << types[1] << " " << block;
            EXPECT_EQ(sr, r) << types[0] << " " << types[1] << " " << block;
        }

        // Each slot alone, in slot A of a kernel of its own.
        auto alone = [&](int type, float cutoffOffset) {
            BlockKernelParams q = defaults();
            q.typeA = type;
            q.cutoffOffsetA = cutoffOffset;
            q.resonance = p.resonance;
            q.spread = p.spread;
            q.gainKnob = p.gainKnob;
            return q;
        };
        BlockKernelParams pa = alone(types[0], p.cutoffOffsetA);
        BlockKernelParams pb = alone(types[1], p.cutoffOffsetB);
        auto a = makeKernel(pa);
        auto b = makeKernelWithoutGain(pb);
        renderAll(*a, refL, refR);
        renderAll(*b, refL, refR);
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_FLOAT_EQ(l[i], refL[i]) << types[0] << " " << types[1] << " " << i;
            ASSERT_FLOAT_EQ(r[i], refR[i]) << types[0] << " " << types[1] << " " << i;
        }
    }
}

// The slots that run together in series follow a gliding cutoff and a moving
// spread (for type 39 the morph, whose weights ramp per sample) exactly as
// the two slots rendered one after the other.
TEST_F(BlockKernelTest, SeriesSlotsTogetherFollowGlides) {
    for (int type : {1, 10, 39}) {
        BlockKernelParams p = defaults();
        p.typeA = p.typeB = type;
        p.slotBOn = 1;
        p.cutoff = 0.4f;
        p.resonance = 0.7f;
        p.spread = 0.2f;
        p.cutoffOffsetB = 0.55f;
        p.spreadOffsetB = 0.6f;
        BlockKernelParams pa = defaults();
        pa.typeA = type;
        pa.cutoff = 0.4f;
        pa.resonance = 0.7f;
        pa.spread = 0.2f;
        BlockKernelParams pb = pa;
        pb.cutoffOffsetA = p.cutoffOffsetB;
        pb.spreadOffsetA = p.spreadOffsetB;
        auto both = makeKernel(p);
        auto a = makeKernel(pa);
        auto b = makeKernelWithoutGain(pb);
        std::vector<float> l = noise(640, 40), r = noise(640, 41);
        std::vector<float> refL = l, refR = r;
        for (int block = 0; block < 5; ++block) {
            if (block == 1) {
                for (BlockKernelParams* q : {&p, &pa, &pb}) {
                    q->cutoff = 0.7f;
                    q->spread = 0.9f;
                    q->changed = 1;
                }
                both->process(p, 0);
                a->process(pa, 0);
                b->process(pb, 0);
            } else if (block > 1) {
                for (BlockKernelParams* q : {&p, &pa, &pb})
                    q->changed = 0;
                both->process(p, 0);
                a->process(pa, 0);
                b->process(pb, 0);
            }
            const int at = 128 * block;
            both->render(l.data() + at, r.data() + at, 128);
            a->render(refL.data() + at, refR.data() + at, 128);
            b->render(refL.data() + at, refR.data() + at, 128);
        }
        if (type == 39) {
            // Slot B's morph moved on from 0.4 towards 1, so its weight ramps
            // ran within the blocks.
            EXPECT_GT(both->slots[1].svf[0].morph, 0.41f);
            EXPECT_LT(both->slots[1].svf[0].morph, 1.0f);
        }
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_FLOAT_EQ(l[i], refL[i]) << type << " " << i;
            ASSERT_FLOAT_EQ(r[i], refR[i]) << type << " " << i;
        }
    }
}

// The gain goes before the filters or after them.
TEST_F(BlockKernelTest, GainBeforeOrAfter) {
    for (int after : {0, 1}) {
        BlockKernelParams p = defaults();
        p.typeA = 26;   // nonlinear, so the place of the gain shows
        p.resonance = 0.9f;
        p.gainKnob = 1.0f;
        p.gainAfter = after;
        auto kernel = makeKernel(p);
        std::vector<float> l = noise(256, 11), r = noise(256, 12);
        std::vector<float> ref = l, unused = r;
        renderAll(*kernel, l, r);

        BlockKernelParams q = p;
        auto plain = makeKernelWithoutGain(q);
        const float g = knobToGain(1.0f);
        if (!after) {
            for (float& v : ref)
                v *= g;
        }
        renderAll(*plain, ref, unused);
        if (after) {
            for (float& v : ref)
                v *= g;
        }
        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_FLOAT_EQ(l[i], ref[i]) << after << " " << i;
    }
}

// With the spread at 0.5 both channels of a slot get the same cutoff; away
// from it the left channel goes down and the right one up by the same share.
TEST_F(BlockKernelTest, SpreadSplitsTheChannelCutoffs) {
    BlockKernelParams p = defaults();
    p.typeA = 23;
    p.cutoff = 0.6f;
    p.spread = 0.5f;
    auto kernel = makeKernel(p);
    EXPECT_EQ(kernel->slots[0].svf[0].cutoff, kernel->slots[0].svf[1].cutoff);
    std::vector<float> l = noise(256, 13);
    std::vector<float> r = l;
    renderAll(*kernel, l, r);
    EXPECT_EQ(l, r);

    p.spread = 0.9f;
    kernel->process(p, 1);
    const float k = 0.6f;
    EXPECT_FLOAT_EQ(kernel->slots[0].svf[0].cutoff, knobToCutoffHz(k - 0.4f * k));
    EXPECT_FLOAT_EQ(kernel->slots[0].svf[1].cutoff, knobToCutoffHz(std::min(1.0f, k + 0.4f * k)));
}

// The spread glides by its step size (0.005 after a rate is set) once per update.
TEST_F(BlockKernelTest, SpreadRampGlides) {
    BlockKernelParams p = defaults();
    p.typeA = 38;
    auto kernel = makeKernel(p);
    p.spread = 0.6f;
    p.changed = 1;
    kernel->process(p, 0);
    EXPECT_FLOAT_EQ(kernel->spreadA.target, 0.6f);
    EXPECT_EQ(kernel->glideActive, 1);
    std::vector<float> l(kernel->blockSize, 0.0f), r = l;
    kernel->render(l.data(), r.data(), static_cast<int>(l.size()));
    EXPECT_NEAR(kernel->spreadA.current, 0.505f, 1e-6f);
    // The morph of type 38 follows the spread value.
    EXPECT_NEAR(kernel->slots[0].svf[0].morph, 0.505f, 1e-6f);
    for (int i = 0; i < 40; ++i) {
        p.changed = 0;
        kernel->process(p, 0);
        kernel->render(l.data(), r.data(), static_cast<int>(l.size()));
    }
    EXPECT_FLOAT_EQ(kernel->spreadA.current, 0.6f);
}

// A mono owner passes one buffer twice; it is filtered once, like the left
// channel of a stereo render.
TEST_F(BlockKernelTest, MonoOwnerIsFilteredOnce) {
    for (int type : {23, 10, 26}) {
        BlockKernelParams p = defaults();
        p.typeA = type;
        p.spread = 0.7f;
        auto mono = makeKernel(p);
        auto stereo = makeKernel(p);
        std::vector<float> m = noise(300, 14), l = m, r = noise(300, 15);
        for (size_t done = 0; done < m.size(); done += 100)
            mono->render(m.data() + done, m.data() + done, 100);
        renderAll(*stereo, l, r, 100);
        for (size_t i = 0; i < m.size(); ++i)
            ASSERT_FLOAT_EQ(m[i], l[i]) << type << " " << i;
    }
}

// Without its scratch memory the kernel leaves the audio as it is.
TEST_F(BlockKernelTest, MissingScratchPassesAudioThrough) {
    BlockKernelParams p = defaults();
    p.parallelRouting = 1;
    p.slotBOn = 1;
    p.typeB = 23;
    auto kernel = makeKernel(p);
    ASSERT_NE(kernel->scratchL, nullptr);
    float* saved = kernel->scratchL;
    kernel->scratchL = kernel->scratchR = kernel->monoRight = nullptr;
    std::vector<float> l = noise(200, 16), r = noise(200, 17);
    const std::vector<float> inL = l, inR = r;
    renderAll(*kernel, l, r);
    kernel->scratchL = saved;
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
}

// Long calls are split into chunks the slots can take.
TEST_F(BlockKernelTest, LongCallsMatchShortOnes) {
    for (int type : {23, 25, 3}) {
        BlockKernelParams p = defaults();
        p.typeA = type;
        p.parallelRouting = 1;
        p.slotBOn = 1;
        p.typeB = 27;
        auto a = makeKernel(p);
        auto b = makeKernel(p);
        std::vector<float> l = noise(1000, 18), r = noise(1000, 19);
        std::vector<float> l2 = l, r2 = r;
        a->render(l.data(), r.data(), 1000);
        renderAll(*b, l2, r2, 128);
        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_FLOAT_EQ(l[i], l2[i]) << type << " " << i;
    }
}

// The kernel runs each self-contained type through the sub-filter the type
// table names, designed from the slot's knobs: compare against the sub-filter
// driven directly.
TEST_F(BlockKernelTest, SelfContainedTypesRunTheirDesigns) {
    const float cutoff = 0.55f, resonance = 0.6f, spread = 0.7f;
    const float kb = cutoff;
    const float k[2] = {kb - (spread - 0.5f) * kb, kb + (spread - 0.5f) * kb};
    const float r = resonance;
    for (int type = 1; type <= 39; ++type) {
        const bool embedded = type == 19 || type == 20 || type == 21 || type == 22 || type == 25 ||
                              (type >= 31 && type <= 37);
        if (embedded)
            continue;
        BlockKernelParams p = defaults();
        p.typeA = type;
        p.cutoff = cutoff;
        p.resonance = resonance;
        p.spread = spread;
        auto kernel = makeKernelWithoutGain(p);
        std::vector<float> l = noise(256, 20), rr = noise(256, 21);
        std::vector<float> ref[2] = {l, rr};
        renderAll(*kernel, l, rr);

        if (type >= 10 && type <= 13) {
            StereoModeFilter f;
            f.setParameters(k[0] * k[0], k[1] * k[1], r);
            for (size_t d = 0; d < ref[0].size(); d += 128)
                f.process(type - 10, 128, ref[0].data() + d, ref[1].data() + d, ref[0].data() + d,
                          ref[1].data() + d);
        }
        for (int c = 0; c < 2 && !(type >= 10 && type <= 13); ++c) {
            const float fc = knobToCutoffHz(k[c]);
            float* x = ref[c].data();
            const int n = static_cast<int>(ref[c].size());
            switch (type) {
            case 1: {
                CubicLadderPair f;
                f.setSampleRate(kRate);
                f.cutoff = fc;
                f.resonance = r;
                f.retune();
                f.process(x, n);
                break;
            }
            case 2: {
                FourStageFilter f;
                f.setSampleRate(kRate);
                f.set(2, fc, r, 0.0f, 0.0f);
                f.process(x, n);
                break;
            }
            case 3: case 4: case 5: {
                RbjSection s;
                s.sampleRate = kRate;
                if (type == 3) {
                    s.designBandPass(knobToCutoffHz(1.0f - (1.0f - k[c]) * (1.0f - k[c])), r);
                    s.processBandPass(x, n);
                } else {
                    type == 4 ? s.designNotch(fc, r) : s.designHighPass(fc, r);
                    s.process(x, n);
                }
                break;
            }
            case 6: {
                LowpassBiquad f;
                f.setSampleRate(kRate);
                f.setCutoffResonance(0, fc, r);
                f.process(x, n, 0);
                break;
            }
            case 8: {
                LadderFilter f;
                f.setSampleRate(kRate);
                f.setCutoffResonance(fc, r);
                f.processBlock(x, n, 0.0f);
                break;
            }
            case 9: {
                ExtendedLadderFilter f;
                f.setSampleRate(kRate);
                f.tune(fc, r, 1.0f);
                f.processBlock(x, n);
                break;
            }
            case 14: case 15: case 16: case 17: {
                LowpassBiquadPair f;
                f.setSampleRate(kRate);
                f.setMode(type == 14 ? 0 : type == 17 ? 2 : 1);
                f.setCutoffResonance(type == 16 ? 1 : 0, fc, r);
                f.process(x, n);
                break;
            }
            case 18: {
                SweepFilter f;
                f.setSampleRate(kRate);
                for (int d = 0; d < n; d += 128) {
                    if (d == 0)
                        f.setPosition(k[c], r);
                    f.processBlock(x + d, 128);
                }
                break;
            }
            default: {
                NonlinearSvf s;
                s.sampleRate = kRate;
                switch (type) {
                case 7: s.setCrisp(knobToCutoffHz(0.825f * k[c]), r); s.processHighpass(x, n); break;
                case 23: s.setCrisp(fc, r); s.processLinearLowpass(x, n); break;
                case 24: s.setJuicy24(fc, r); s.processLowpass24(x, n); break;
                case 26: s.setJuicy12(fc, r); s.processLowpass(x, n); break;
                case 27: s.setJuicy12(fc, r); s.processHighpass(x, n); break;
                case 28: s.setJuicy24(fc, r); s.processHighpass24(x, n); break;
                case 29: s.setJuicy12(fc, r); s.processBandpass(x, n); break;
                case 30: s.setJuicy24(fc, r); s.processBandpass24(x, n); break;
                case 38: s.setMorphing(knobToCutoffHz(kb), r, spread); s.processMorphing(x, n); break;
                case 39: s.setMorphing24(knobToCutoffHz(kb), r, spread); s.processMorphing24(x, n); break;
                default: ADD_FAILURE() << "no reference for type " << type;
                }
                break;
            }
            }
        }
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_FLOAT_EQ(l[i], ref[0][i]) << "type " << type << " sample " << i;
            ASSERT_FLOAT_EQ(rr[i], ref[1][i]) << "type " << type << " sample " << i;
        }
    }
}

// The synth filter types set the unit's type code, poles and controls.
TEST_F(BlockKernelTest, SynthFilterTypesSetTheUnit) {
    struct Case {
        int type, model, poles;
        float resonance;   // adjusted
    } cases[] = {
        {25, 0, 4, 0.9f}, {31, 3, 2, 0.9f}, {32, 5, 2, 0.9f},
        {33, 2, 4, 0.85f}, {34, 4, 2, 0.9f}, {35, 1, 4, 0.72f},
    };
    for (const Case& c : cases) {
        BlockKernelParams p = defaults();
        p.typeA = c.type;
        p.cutoff = 0.4f;
        p.resonance = 0.9f;
        p.spread = 0.8f;
        auto kernel = makeKernel(p);
        const SynthFilterVariant& unit = kernel->slots[0].synthFilter;
        EXPECT_EQ(unit.model, c.model) << c.type;
        EXPECT_EQ(unit.getPoles(), c.poles) << c.type;
        EXPECT_FLOAT_EQ(unit.sampleRate, kRate);
        EXPECT_FLOAT_EQ(unit.kernelParameters[1], 0.4f) << c.type;
        EXPECT_FLOAT_EQ(unit.kernelParameters[3], 0.7f * c.resonance) << c.type;
        // Spread amount 2 |0.5 - p| = 0.6 becomes the unit's parameter 0.5 + 0.5 x 0.6.
        EXPECT_FLOAT_EQ(unit.kernelParameters[2], 0.8f) << c.type;
        const float open = 1.0f - 0.7f * c.resonance;
        EXPECT_FLOAT_EQ(unit.kernelParameters[0], std::max(0.01f, 0.1f * open * open * open)) << c.type;
        EXPECT_FLOAT_EQ(unit.level, open) << c.type;
        // It filters: a block of noise comes out changed and finite.
        std::vector<float> l = noise(512, 22), r = noise(512, 23);
        const std::vector<float> in = l;
        renderAll(*kernel, l, r);
        EXPECT_NE(l, in);
        for (float v : l)
            ASSERT_TRUE(std::isfinite(v));
    }
}

// The flanger types: the start-up list once, then the per-update parameters.
TEST_F(BlockKernelTest, FlangerTypesSendTheirParameterLists) {
    for (int type : {20, 21, 36, 37}) {
        BlockKernelParams p = defaults();
        p.typeA = type;
        p.cutoff = 0.5f;
        p.resonance = 0.3f;
        p.spread = 0.8f;
        auto kernel = makeKernel(p);
        auto* flanger = static_cast<FakeFlanger*>(kernel->slots[0].flanger[1]);
        ASSERT_NE(flanger, nullptr);
        const bool direct = type == 20 || type == 21;
        const float k1 = 0.5f + 0.3f * 0.5f;   // the right channel's spread cutoff
        char tuning[32], cutoff[32], invert[16];
        std::snprintf(tuning, sizeof tuning, "4=%.6g", direct ? k1 : 0.5f * 1.22f);
        std::snprintf(cutoff, sizeof cutoff, "cutoff %.6g", direct ? 1.0f : 0.8f);
        std::snprintf(invert, sizeof invert, "6=%d", type == 20 || type == 36 ? 1 : 0);
        // The start-up list comes from the kernel's construction (with the
        // default resonance); updates send only the tuning.
        const std::vector<std::string> expected = {
            "reset", "3=0",   "0=1",   "1=0",  "2=0",  "4=0.16", "11=0.0032", "5=0.5",
            "7=1",   "9=1",   "rate 48000", invert, tuning, "5=0.3", cutoff,
        };
        EXPECT_EQ(takeCalls(flanger->log), expected) << type;

        p.cutoff = 0.6f;
        kernel->process(p, 1);
        const std::vector<std::string> calls = takeCalls(flanger->log);
        ASSERT_EQ(calls.size(), 4u) << type;
        EXPECT_EQ(calls[0], invert);
        std::vector<float> l(64, 1.0f), r(64, 1.0f);
        kernel->render(l.data(), r.data(), 64);
        EXPECT_FLOAT_EQ(r[0], 0.5f * knobToGain(0.75f));
        EXPECT_FALSE(flanger->stereo);
    }
}

TEST_F(BlockKernelTest, PhaserTypeSendsItsParameterList) {
    BlockKernelParams p = defaults();
    p.typeA = 22;
    p.cutoff = 0.4f;
    p.resonance = 0.6f;
    auto kernel = makeKernel(p);
    auto* phaser = static_cast<FakeUnit*>(kernel->slots[0].phaser[0]);
    const float shaped = 1.0f - 0.6f * 0.6f;
    char sweep[32], feedback[32];
    std::snprintf(sweep, sizeof sweep, "5=%.6g", shaped);
    std::snprintf(feedback, sizeof feedback, "6=%.6g", 0.75f * 0.6f + 0.25f);
    const std::vector<std::string> expected = {"rate 48000", "reset", "0=1", "1=0", "2=1",   "3=0",
                                               "4=1",        sweep,   feedback, "7=1"};
    // The first reset comes from the kernel's construction.
    std::vector<std::string> first = {"reset"};
    first.insert(first.end(), expected.begin(), expected.end());
    EXPECT_EQ(takeCalls(phaser->log), first);
    // Later updates send only the moving parameters, until the next rate change.
    kernel->process(p, 1);
    EXPECT_EQ(takeCalls(phaser->log), (std::vector<std::string>{sweep, feedback, "7=1"}));
    std::vector<float> l(32, 0.0f), r(32, 0.0f);
    kernel->render(l.data(), r.data(), 32);
    kernel->setSampleRate(kRate);
    kernel->process(p, 0);
    EXPECT_EQ(takeCalls(phaser->log), expected);
    std::vector<float> x(16, 1.0f), y(16, 1.0f);
    kernel->render(x.data(), y.data(), 16);
    EXPECT_FLOAT_EQ(x[0], -knobToGain(0.75f));
    EXPECT_FALSE(phaser->stereo);
}

TEST_F(BlockKernelTest, FormantTypeSendsItsParameterListOncePerSlot) {
    BlockKernelParams p = defaults();
    p.typeA = 19;
    p.cutoff = 0.45f;
    p.resonance = 0.95f;
    p.spread = 0.3f;
    auto kernel = makeKernel(p);
    auto* a = static_cast<FakeUnit*>(kernel->slots[0].formantFilter);
    auto* b = static_cast<FakeUnit*>(kernel->slots[1].formantFilter);
    const std::vector<std::string> expected = {"rate 48000", "reset", "0=1",    "4=0.2",
                                               "5=1",        "3=0.85", "2=0.45", "1=0.3"};
    EXPECT_EQ(takeCalls(a->log), expected);
    // Slot B's unit takes the rate too, but no parameters while B is off type 19.
    EXPECT_EQ(takeCalls(b->log), (std::vector<std::string>{"rate 48000", "reset"}));
    kernel->process(p, 1);
    EXPECT_EQ(takeCalls(a->log), (std::vector<std::string>(expected.begin() + 2, expected.end())));
    std::vector<float> l(16, 1.0f), r(16, 1.0f);
    kernel->render(l.data(), r.data(), 16);
    EXPECT_TRUE(a->stereo);
    EXPECT_FLOAT_EQ(r[0], 0.25f * knobToGain(0.75f));
}

// Without registered units the embedded types pass their input through.
TEST(BlockKernelWithoutUnits, EmbeddedTypesPassThrough) {
    for (int type : {19, 20, 22, 37}) {
        BlockKernelParams p = defaults();
        p.typeA = type;
        auto kernel = makeKernelWithoutGain(p);
        std::vector<float> l = noise(128, 24), r = noise(128, 25);
        const std::vector<float> in = l;
        renderAll(*kernel, l, r);
        EXPECT_EQ(l, in) << type;
    }
}

// Neither process nor render allocates once the kernel is built, not even
// when every type is switched in turn.
TEST_F(BlockKernelTest, NoAllocationWhileSwitchingTypes) {
    BlockKernelParams p = defaults();
    p.parallelRouting = 1;
    p.slotBOn = 1;
    auto kernel = makeKernel(p);
    std::vector<float> l = noise(128, 26), r = noise(128, 27);
    AllocationCounter counter;
    for (int type = 0; type <= 40; ++type) {
        p.typeA = type;
        p.typeB = 40 - type;
        p.cutoff = (type % 10) / 10.0f;
        p.changed = 1;
        kernel->process(p, 0);
        kernel->render(l.data(), r.data(), 128);
        p.cutoff = 1.0f - p.cutoff;
        p.changed = 1;
        kernel->process(p, 0);
        kernel->render(l.data(), r.data(), 100);
        kernel->render(l.data(), l.data(), 128);
    }
    EXPECT_EQ(counter.heapAllocations(), 0u);
}

// Every type stays finite on full-scale noise at the highest input gain (3)
// and extreme knobs.
TEST_F(BlockKernelTest, AllTypesStayFinite) {
    for (int type = 1; type <= 39; ++type) {
        for (float knob : {0.0f, 1.0f}) {
            BlockKernelParams p = defaults();
            p.typeA = type;
            p.cutoff = knob;
            p.resonance = 1.0f;
            p.spread = knob;
            auto kernel = makeKernel(p);
            std::vector<float> l = tonemeasure::uniformNoise(1024, 28, 3.0f), r = l;
            renderAll(*kernel, l, r);
            for (size_t i = 0; i < l.size(); ++i)
                ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << type << " " << knob << " " << i;
        }
    }
}

// The biquad types against scipy's freqz of coefficients designed in Python
// from the type table, measured through numpy's FFT of the kernel's impulse response.
TEST_F(BlockKernelTest, BiquadTypesMatchScipyDesigns) {
    if (!tonemeasure::haveScientificPython())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    const std::string dir = makeTempDir("kernel_freqz");
    const float amplitude = 0.01f;
    const int n = 16384;
    struct Case {
        int type;
        float knob, resonance;
    } cases[] = {
        {3, 0.4f, 0.5f}, {3, 0.7f, 0.9f}, {4, 0.5f, 0.3f}, {5, 0.45f, 0.6f}, {6, 0.5f, 0.5f},
        {14, 0.35f, 0.8f}, {15, 0.6f, 0.4f}, {16, 0.5f, 0.7f}, {17, 0.4f, 0.5f},
    };
    const std::vector<double> freqs = {50, 200, 500, 1000, 2000, 3000, 5000, 8000, 12000, 16000};
    for (const Case& c : cases) {
        BlockKernelParams p = defaults();
        p.typeA = c.type;
        p.cutoff = c.knob;
        p.resonance = c.resonance;
        auto kernel = makeKernelWithoutGain(p);
        std::vector<float> l(n, 0.0f), r(n, 0.0f);
        l[0] = r[0] = amplitude;
        renderAll(*kernel, l, r);
        const std::string path = dir + "/impulse.raw";
        ASSERT_TRUE(tonemeasure::writeFloats(path, l));
        std::ostringstream command;
        command << systemPython() << " '" << sourcePath("tools/fixtures/kernel_type_response.py") << "' '" << path
                << "' " << kRate << ' ' << amplitude << ' ' << c.type << ' ' << c.knob << ' ' << c.resonance;
        for (double f : freqs)
            command << ' ' << f;
        std::string text;
        ASSERT_EQ(runCommand(command.str(), &text), 0) << command.str();
        const std::vector<double> values = tonemeasure::readNumbers(text);
        ASSERT_EQ(values.size(), 2 * freqs.size());
        for (size_t i = 0; i < freqs.size(); ++i) {
            const double designed = values[2 * i], measured = values[2 * i + 1];
            if (designed < -70.0)
                continue;
            // Single-precision coefficients: deep in a stop band the error grows.
            const double tolerance = designed > -30.0 ? 0.05 : 0.3;
            EXPECT_NEAR(measured, designed, tolerance) << "type " << c.type << " at " << freqs[i] << " Hz";
        }
    }
}

// Sine sweeps made by sox through the ladder and state-variable low-passes:
// above the cutoff the level only falls, with the slope of the type's order.
TEST_F(BlockKernelTest, LowpassSweepSlopes) {
    if (!haveTool("sox") || !tonemeasure::haveScientificPython())
        GTEST_SKIP() << "sox or python3 with numpy is not available";
    const std::string dir = makeTempDir("kernel_sweep");
    const double f1 = 20.0, f2 = 20000.0;
    const std::vector<float> sweep = tonemeasure::soxSweep(dir, static_cast<int>(kRate), 8.0, f1, f2, 0.25);
    ASSERT_FALSE(sweep.empty());
    // The ladder of type 8 blends in its three-pole tap at low cutoffs (18 dB);
    // type 1 runs two four-pole ladders in series.
    // Measured two to four octaves above the cutoff; type 1 one to three, before
    // its level reaches the floor of single precision.
    struct Case {
        int type;
        double order;   // dB per octave
        double from, to;
    } cases[] = {{9, 6, 1600, 6400},   {23, 12, 1600, 6400}, {26, 12, 1600, 6400}, {38, 12, 1600, 6400},
                 {8, 18, 1600, 6400},  {24, 24, 1600, 6400}, {39, 24, 1600, 6400}, {1, 48, 800, 3200}};
    const float knob = cutoffHzToKnob(400.0f);
    for (const Case& c : cases) {
        BlockKernelParams p = defaults();
        p.typeA = c.type;
        p.cutoff = knob;
        p.resonance = 0.0f;
        // No spread; for types 38 and 39 the spread knob is the morph, 0 the low-pass.
        p.spread = c.type >= 38 ? 0.0f : 0.5f;
        auto kernel = makeKernelWithoutGain(p);
        std::vector<float> l = sweep, r = sweep;
        renderAll(*kernel, l, r);
        double rise = -1.0;
        const double slope = tonemeasure::sweepSlope(dir, sweep, l, static_cast<int>(kRate), f1, f2, c.from, c.to,
                                                     &rise);
        EXPECT_NEAR(-slope, c.order, 0.2 * c.order) << "type " << c.type;
        EXPECT_LT(rise, 0.2) << "type " << c.type;
    }
}

namespace {

// Two kernels rendered together give what each one's render gives, block
// after block: both on the two-section low-passes that share a pass (with
// the gain before or after them, or off), and in the cases that fall back to
// one render after the other (a one-section or another type, a second slot,
// a gliding cutoff, one buffer for both channels).
TEST_F(BlockKernelTest, TwoKernelsRenderedTogetherMatchEachOnesRender) {
    struct Case {
        const char* name;
        int firstType, secondType;
        int gainAfter, gainOff, slotB, glide;
        bool mono;
    } cases[] = {
        {"two-section pair", 15, 15, 0, 0, 0, 0, false}, {"flagged and saturating", 16, 17, 0, 0, 0, 0, false},
        {"gain after", 15, 17, 1, 0, 0, 0, false},        {"gain off", 17, 16, 0, 1, 0, 0, false},
        {"one section", 14, 15, 0, 0, 0, 0, false},      {"another type", 15, 1, 0, 0, 0, 0, false},
        {"second slot", 15, 15, 0, 0, 1, 0, false},      {"gliding cutoff", 15, 15, 0, 0, 0, 1, false},
        {"one buffer", 15, 15, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        BlockKernelParams params[2];
        std::unique_ptr<BlockKernel> together[2], alone[2];
        for (int k = 0; k < 2; ++k) {
            BlockKernelParams& p = params[k];
            p = defaults();
            p.enabled = 1;
            p.slotAOn = 1;
            p.typeA = k == 0 ? c.firstType : c.secondType;
            p.cutoff = k == 0 ? 0.45f : 0.6f;
            p.resonance = 0.7f;
            p.gainAfter = c.gainAfter;
            p.gainKnob = 0.6f;
            if (c.slotB) {
                p.slotBOn = 1;
                p.typeB = 15;
            }
            together[k] = c.gainOff ? makeKernelWithoutGain(p) : makeKernel(p);
            alone[k] = c.gainOff ? makeKernelWithoutGain(p) : makeKernel(p);
        }
        for (int block = 0; block < 4; ++block) {
            if (c.glide && block == 1)
                for (int k = 0; k < 2; ++k) {
                    params[k].cutoff = 0.2f;
                    params[k].changed = 1;
                    together[k]->process(params[k], 0);
                    params[k].changed = 1;
                    alone[k]->process(params[k], 0);
                }
            std::vector<float> x[2][2], y[2][2];
            for (int k = 0; k < 2; ++k)
                for (int ch = 0; ch < 2; ++ch) {
                    x[k][ch] = noise(128, unsigned(1 + block * 4 + k * 2 + ch));
                    y[k][ch] = x[k][ch];
                }
            float* const right[2] = {c.mono ? x[0][0].data() : x[0][1].data(), x[1][1].data()};
            float* const aloneRight[2] = {c.mono ? y[0][0].data() : y[0][1].data(), y[1][1].data()};
            BlockKernel::renderTwo(*together[0], x[0][0].data(), right[0], *together[1], x[1][0].data(), right[1],
                                   128);
            for (int k = 0; k < 2; ++k)
                alone[k]->render(y[k][0].data(), aloneRight[k], 128);
            for (int k = 0; k < 2; ++k)
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ(x[k][ch], y[k][ch]) << c.name << " kernel " << k << " channel " << ch << " block "
                                                  << block;
        }
    }
}

} // namespace
