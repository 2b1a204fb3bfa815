/*
 * Drives the synth filter at the host rate and checks the oversampled path behind it. Samples are
 * doubled in rate, run through the kernel in blocks of 64 and decimated again, behind 64
 * oversampled zeros that cause the delay. The read and write positions and the kernel's pending
 * reset carry state between calls. Expected output comes from a rebuild out of the parts, from
 * another call pattern, or from the base class for the notch.
 */
#include "FilterWorkBuffers.h"
#include "MultimodeFilter.h"
#include "ReferenceDecimator.h"
#include "SynthFilter.h"
#include "TestSupport.h"
#include "ToneMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using brastel::test::AllocationCounter;

using tonemeasure::uniformNoise;

namespace {

// Resets first, then sets the type with its longest block, then the knobs. The notch test repeats
// these values by hand for the base class, so a change here has to be made there too.
void configure(SynthFilter& f, int type, int longest = 128) {
    f.reset(44100.0f);
    f.setFilterType(type, longest);
    f.setCutoffResonance(0.45f, 0.4f);
    f.setDrive(0.3f);
    f.setSpread(0.2f);
}

// Processes both channels in calls of the given sizes, cycling through them.
void processInCalls(SynthFilter& f, std::vector<float>& l, std::vector<float>& r, std::vector<int> sizes) {
    size_t done = 0;
    for (size_t k = 0; done < l.size(); ++k) {
        // sizes must not be empty, since the index is taken modulo its length. The last call is
        // cut to what is left: 1024 samples in calls of 37, 128, 5 and 90 end with one of 74.
        const int n = int(std::min<size_t>(sizes[k % sizes.size()], l.size() - done));
        f.process(l.data() + done, r.data() + done, n);
        done += n;
    }
}

} // namespace

TEST(SynthFilter, TypeCodesSelectModels) {
    SynthFilter f;
    // Model 9 goes with type 0, and 8 is what the notch selects.
    EXPECT_EQ(f.model, 9);
    f.setFilterType(1, 128);
    EXPECT_EQ(f.model, 0);
    f.setFilterType(3, 128);
    EXPECT_EQ(f.model, 2);
    SynthFilter two;
    two.setPoles(2);
    // Two poles move types 1 to 3 to models 3 to 5. Types 5 to 13 name models 0 to 8 directly,
    // whatever the poles.
    for (int t = 1; t <= 3; ++t) {
        two.setFilterType(t, 128);
        EXPECT_EQ(two.model, t + 2);
    }
    for (int t = 5; t <= 13; ++t) {
        two.setFilterType(t, 128);
        EXPECT_EQ(two.model, t - 5);
        f.setFilterType(t, 128);
        EXPECT_EQ(f.model, t - 5);
    }
    f.setFilterType(4, 128); // the notch leaves the model
    EXPECT_EQ(f.model, 8);
    f.setFilterType(0, 128);
    EXPECT_EQ(f.model, 9);
    // The results agree with the whole part of 9 times the value: 8.91 gives 8, 9.0 gives 9 and
    // 4.5 gives 4. Parameters 2 and 3 below clamp to the range 0 to 1.
    f.setKernelParameter(4, 0.99f);
    EXPECT_EQ(f.model, 8);
    f.setKernelParameter(4, 1.0f);
    EXPECT_EQ(f.model, 9);
    f.setKernelParameter(4, 0.5f);
    EXPECT_EQ(f.model, 4);
    f.setKernelParameter(2, 7.0f);
    EXPECT_EQ(f.kernelParameters[2], 1.0f);
    f.setKernelParameter(3, -1.0f);
    EXPECT_EQ(f.kernelParameters[3], 0.0f);
}

TEST(SynthFilter, SettingsReachTheKernelParameters) {
    SynthFilter f;
    f.setDrive(0.0f);
    // Drive has a floor of 0.01 here, so a gain of 2 x drive does not reach zero.
    EXPECT_EQ(f.kernelParameters[0], 0.01f);
    f.setDrive(0.4f);
    EXPECT_EQ(f.kernelParameters[0], 0.4f);
    f.setSpread(-1.0f);
    // Spread is stored as 0.5 + 0.5 x spread, so -1 becomes 0 and no spread becomes 0.5.
    EXPECT_EQ(f.kernelParameters[2], 0.0f);
    f.setCutoffResonance(0.3f, 0.7f);
    EXPECT_EQ(f.kernelParameters[1], 0.3f);
    EXPECT_EQ(f.kernelParameters[3], 0.7f);
    f.setFilterType(1, 64);
    // With the drive of 0.4 set above this is 0.2 x 0.6 + 0.025 = 0.145.
    EXPECT_FLOAT_EQ(f.kernelParameters[5], 0.2f * (1.0f - 0.4f) + 0.025f);
    EXPECT_EQ(f.cutoffHz(0.0f), CutoffTable::kCutoffHz[0]);
    // 0.5 x 255 = 127.5 is truncated to entry 127.
    EXPECT_EQ(f.cutoffHz(0.5f), CutoffTable::kCutoffHz[127]);
    EXPECT_EQ(f.cutoffHz(1.0f), CutoffTable::kCutoffHz[255]);
}

TEST(SynthFilter, ControlWordCarriesSpreadAndResonance) {
    SynthFilter f;
    f.setFilterType(1, 128);
    // The extra half keeps float rounding from truncating to 239. A spread parameter of 1 shifts
    // by 64 - 32 = 32, which gives 208 for one cell and 272, clamped to 255, for the other. A
    // resonance of 0.5 gives 255 - 127 = 128.
    f.setKernelParameter(1, 240.5f / 255.0f);
    f.setKernelParameter(2, 1.0f);
    f.setKernelParameter(3, 0.5f);
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    f.process(l.data(), r.data(), 64);
    const uint32_t w = f.controlWords[0];
    EXPECT_EQ(w & 255u, 240u - 32u);
    EXPECT_EQ((w >> 16) & 255u, 255u); // cell B clamps at the top
    EXPECT_EQ((w >> 8) & 255u, 255u - 127u);
    EXPECT_EQ(w >> 24, 255u - 127u);
    f.setKernelParameter(2, 0.5f);
    f.process(l.data(), r.data(), 64);
    // A spread parameter of 0.5 gives a shift of 0, so the two cutoff bytes are equal.
    EXPECT_EQ(f.controlWords[0] & 255u, (f.controlWords[0] >> 16) & 255u);
}

TEST(SynthFilter, OversampledPathDelaysBy32HostSamples) {
    SynthFilter f;
    configure(f, 1);
    std::vector<float> l(128, 0.0f), r(128, 0.0f);
    // An impulse at index 0 cannot show before the 64 oversampled samples of history, 32 at the
    // host rate, have been read. Those are exact zeros, not just small values.
    l[0] = r[0] = 1.0f;
    f.process(l.data(), r.data(), 128);
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(l[i], 0.0f) << i;
        ASSERT_EQ(r[i], 0.0f) << i;
    }
    double energy = 0.0;
    for (int i = 32; i < 128; ++i)
        energy += l[i] * l[i];
    EXPECT_GT(energy, 1e-6);
}

// The oversampled path, rebuilt from its parts: each input sample twice at
// twice the rate times 2 x drive, the kernel over 64-sample blocks with one
// control word, 64 oversampled samples of silent history in front, and the
// half-band pair with the gain 2 x 0.33 x level. The first 32 host samples are
// that history; the filtered signal follows with that delay.
TEST(SynthFilter, OversampledPathIsTheDelayedKernelOutputDecimated) {
    struct Case {
        int type, model;
        std::vector<int> calls;
    } cases[] = {{1, 0, {128}}, {3, 2, {64, 100, 128}}, {12, 7, {37, 128, 5, 90}}};
    const float knob = 0.45f, resonance = 0.4f, drive = 0.3f, spread = 0.2f, level = 0.8f;
    const int n = 1024;
    for (const Case& c : cases) {
        SynthFilter f;
        f.reset(44100.0f);
        f.setFilterType(c.type, 128);
        f.setCutoffResonance(knob, resonance);
        f.setDrive(drive);
        f.setSpread(spread);
        f.setLevel(level);
        const std::vector<float> inL = uniformNoise(n, 60, 0.5f), inR = uniformNoise(n, 61, 0.5f);
        std::vector<float> l = inL, r = inR;
        processInCalls(f, l, r, c.calls);

        CutoffTable table;
        table.setSampleRate(44100.0f);
        MultimodeFilter kernel;
        kernel.setCutoffTable(&table);
        // For these knobs the cutoff index is 114 (from 114.75), the shift 38 - 32 = 6 and the
        // damping 255 - 102 = 153, so the bytes from the low end are 108, 153, 120 and 153.
        const int cut = static_cast<int>(255.0f * knob);
        const int shift = static_cast<int>(64.0f * (0.5f + 0.5f * spread) + 0.5f) - 32;
        const int damp = 255 - static_cast<int>(255.0f * resonance);
        const uint32_t word = uint32_t(cut - shift) | uint32_t(damp) << 8 | uint32_t(cut + shift) << 16 |
                              uint32_t(damp) << 24;
        // 64 samples of history, then the kernel's output.
        std::vector<float> upL(2 * n), upR(2 * n), outL(64 + 2 * n, 0.0f), outR(64 + 2 * n, 0.0f);
        for (int i = 0; i < n; ++i) {
            upL[2 * i] = upL[2 * i + 1] = inL[i] * (2.0f * drive);
            upR[2 * i] = upR[2 * i + 1] = inR[i] * (2.0f * drive);
        }
        const std::vector<uint32_t> words(2 * n / 64, word);
        // The kernel writes behind the 64 zeros. The decimators below read 2n samples from the
        // start of the vectors, so the last 64 kernel samples are not compared.
        float* const buffers[4] = {upL.data(), outL.data() + 64, upR.data(), outR.data() + 64};
        const uint32_t* const wordPair[2] = {words.data(), words.data()};
        kernel.process(buffers, wordPair, 3, 2 * n / 64, c.model);
        ReferenceDecimator left, right;
        // The results are compared for exact equality, so the rebuild has to round like the filter
        // and not just follow the same formula.
        const float gain = 2.0f * (0.33f * level);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(l[i], left.step(outL[2 * i], outL[2 * i + 1], gain)) << c.type << " " << i;
            ASSERT_EQ(r[i], right.step(outR[2 * i], outR[2 * i + 1], gain)) << c.type << " " << i;
            if (i < 32) {
                ASSERT_EQ(l[i], 0.0f) << c.type << " " << i;
            }
        }
        double energy = 0.0;
        for (int i = 32; i < n; ++i)
            energy += double(l[i]) * l[i];
        EXPECT_GT(energy, 1e-3) << c.type;
    }
}

TEST(SynthFilter, ShortCallAfterResetRunsNoKernelBlock) {
    SynthFilter f;
    configure(f, 2);
    EXPECT_EQ(f.kernel->pendingReset, 2);
    std::vector<float> l = uniformNoise(10, 1, 0.5f), r = uniformNoise(10, 2, 0.5f);
    f.process(l.data(), r.data(), 10);
    // 20 oversampled samples fill no kernel block: the reset is still pending
    // and only the zeroed history was decimated.
    EXPECT_EQ(f.kernel->pendingReset, 2);
    // 10 host samples become 20 written and 20 read: 64 - 20 = 44 are left.
    EXPECT_EQ(f.writePosition, 20);
    EXPECT_EQ(f.readPosition, 44);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(l[i], 0.0f);
    std::vector<float> more = uniformNoise(22, 3, 0.5f), more2 = uniformNoise(22, 4, 0.5f);
    // 22 more samples make 64 oversampled ones, which completes the first block and consumes the
    // reset.
    f.process(more.data(), more2.data(), 22);
    EXPECT_EQ(f.kernel->pendingReset, 0);
    EXPECT_EQ(f.readPosition + f.writePosition, 64);
}

TEST(SynthFilter, CallSizesDoNotChangeTheOutput) {
    for (int type : {1, 3, 7, 12}) {
        SynthFilter a, b, c;
        configure(a, type);
        configure(b, type);
        configure(c, type, 256);
        std::vector<float> la = uniformNoise(1024, 10, 0.5f), ra = uniformNoise(1024, 11, 0.5f);
        std::vector<float> lb = la, rb = ra, lc = la, rc = ra;
        processInCalls(a, la, ra, {128});
        // Sizes such as 31, 1 and 7 end inside a kernel block, so a part-filled block has to carry
        // over to the next call.
        processInCalls(b, lb, rb, {10, 31, 64, 1, 128, 7});
        // Longer calls than the longest block run in chunks.
        processInCalls(c, lc, rc, {1024});
        EXPECT_EQ(la, lb) << type;
        EXPECT_EQ(ra, rb) << type;
        EXPECT_EQ(la, lc) << type;
    }
}

TEST(SynthFilter, VariantIsSampleIdentical) {
    SynthFilter f;
    SynthFilterVariant v;
    // The casts give the braced list a single element type, which the range loop needs.
    for (SynthFilter* x : {static_cast<SynthFilter*>(&f), static_cast<SynthFilter*>(&v)})
        configure(*x, 5);
    std::vector<float> lf = uniformNoise(512, 20, 0.5f), rf = uniformNoise(512, 21, 0.5f), lv = lf, rv = rf;
    processInCalls(f, lf, rf, {128});
    processInCalls(v, lv, rv, {128});
    EXPECT_EQ(lf, lv);
    EXPECT_EQ(rf, rv);
}

TEST(SynthFilter, TypeZeroPassesAndTypeFourIsTheBaseNotch) {
    SynthFilter f;
    std::vector<float> l = uniformNoise(128, 30, 0.5f), r = uniformNoise(128, 31, 0.5f);
    const std::vector<float> l0 = l;
    f.process(l.data(), r.data(), 128);
    EXPECT_EQ(l, l0);
    SynthFilter notch;
    SynthFilterBase base;
    configure(notch, 4);
    base.reset(44100.0f);
    base.setType(4);
    base.setCutoffResonance(0.45f, 0.4f);
    base.setDrive(0.3f);
    base.setSpread(0.2f);
    std::vector<float> ln = uniformNoise(128, 32, 0.5f), rn = uniformNoise(128, 33, 0.5f), lb = ln, rb = rn;
    notch.process(ln.data(), rn.data(), 128);
    base.process(lb.data(), rb.data(), 128);
    EXPECT_EQ(ln, lb);
    EXPECT_EQ(rn, rb);
}

TEST(SynthFilter, PolesChangeResetsThePath) {
    SynthFilter f;
    configure(f, 1);
    std::vector<float> l = uniformNoise(100, 40, 0.5f), r = uniformNoise(100, 41, 0.5f);
    f.process(l.data(), r.data(), 100);
    // Makes sure that the position has moved; otherwise the checks after the poles change would
    // prove nothing. 200 oversampled samples leave 8 in an unfinished block.
    ASSERT_NE(f.readPosition, 64);
    f.setPoles(4); // unchanged: nothing happens
    EXPECT_NE(f.readPosition, 64);
    f.setPoles(2);
    EXPECT_EQ(f.readPosition, 64);
    EXPECT_EQ(f.writePosition, 0);
    EXPECT_EQ(f.kernel->pendingReset, 2);
    EXPECT_EQ(f.type, 1);
    EXPECT_EQ(f.model, 0); // the poles count only when the type is set
}

TEST(SynthFilter, NoAllocationWhileTheTypeStaysOrTheLongestBlockStays) {
    SynthFilter f;
    configure(f, 1);
    std::vector<float> l = uniformNoise(128, 50, 0.5f), r = uniformNoise(128, 51, 0.5f);
    // Counting starts after configure and the vectors, so their allocations are left out. From
    // here the longest block stays 128 through each type change.
    AllocationCounter counter;
    for (int k = 0; k < 8; ++k) {
        f.setCutoffResonance(0.1f * k, 0.5f);
        f.process(l.data(), r.data(), 128);
    }
    f.setFilterType(3, 128);
    f.process(l.data(), r.data(), 128);
    f.setFilterType(4, 128);
    f.process(l.data(), r.data(), 128);
    f.setFilterType(0, 128);
    f.setFilterType(12, 128);
    f.process(l.data(), r.data(), 128);
    EXPECT_EQ(counter.count(), 0u);
}

TEST(SynthFilter, DriveAndLevelScaleTheKernelPath) {
    // Low-pass DC: 2 x drive in, four times through the kernel, 4 x 0.33 x level out.
    SynthFilter f;
    configure(f, 1);
    f.setCutoffResonance(1.0f, 0.0f);
    f.setDrive(0.1f);
    f.setLevel(0.5f);
    std::vector<float> l(4096, 0.01f), r(4096, 0.01f);
    processInCalls(f, l, r, {128});
    // 0.01 x 0.2 = 0.002 goes in, 0.008 leaves the kernel, and x 0.66 gives 0.00528. The 4096
    // constant samples let the low-pass settle first.
    EXPECT_NEAR(l.back(), 0.01f * 2.0f * 0.1f * 4.0f * 4.0f * 0.33f * 0.5f, 2e-5f);
}
