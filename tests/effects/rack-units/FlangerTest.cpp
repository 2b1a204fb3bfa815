// The flanger: texts and programs, limits, the delay ramp, taps and phase,
// resets, against numpy and scipy on sox noise, and as the base of a unit
// built on it; the type table answers of the modulation and filter units.
#include "Flanger.h"
#include "RackUnitChecks.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace rackchecks;

namespace {

std::vector<float> impulseResponse(Flanger& f, int length, int at)
{
    std::vector<float> l(length, 0.0f), r(length, 0.0f);
    l[at] = r[at] = 1.0f;
    run(f, l, r);
    return l;
}

double sumAbs(const std::vector<float>& x, int from, int to)
{
    double s = 0.0;
    for (int i = std::max(0, from); i < std::min<int>(to, static_cast<int>(x.size())); ++i)
        s += std::fabs(x[i]);
    return s;
}

} // namespace

// Each unit answers as its row of the type table; its choices read back as
// the values that select them.
TEST(ModulationUnits, AnswerAsTheirTypeTableRows)
{
    registerRackUnits();
    for (int type : {14, 21, 24})
        rackkit::expectTableRow(type);
}

TEST(Flanger, NamesTextsAndPrograms)
{
    auto f = makeUnit<Flanger>(24);
    const char* names[12] = {"Mix", "Rate ", "Depth ", "Sync", "MaxDelay  ", "FeedBack",
                             "Invert", "Volume ", "", "Phase", "LFO ", "Poles "};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(name(*f, i), names[i]);
        EXPECT_EQ(label(*f, i), "");
    }
    EXPECT_EQ(f->numPrograms, 10);
    const char* programs[10] = {"Flanger", "Leslie", "Chorus", "Double", "Sitar", "Init", "Init", "Init", "Init", "Init"};
    char text[kEffectTextSize];
    for (int p = 0; p < 10; ++p) {
        ASSERT_TRUE(f->getProgramNameIndexed(0, p, text));
        EXPECT_STREQ(text, programs[p]);
    }
    // Program 0: sync on, rate 0.195 -> note 5 ("6X"), the triangle, four taps.
    EXPECT_FLOAT_EQ(f->getParameter(1), 0.195f);
    EXPECT_EQ(display(*f, 1), "6X");
    EXPECT_EQ(display(*f, 3), "on");
    EXPECT_EQ(display(*f, 10), "Linear");
    EXPECT_EQ(display(*f, 11), "      4");
    EXPECT_EQ(f->poleCount(), 4);
    f->setProgram(1);
    EXPECT_FLOAT_EQ(f->getParameter(0), 0.922f);
    EXPECT_EQ(display(*f, 10), "Sine");
    // Free rate: x^4 0.9999 + 0.0001 of 15 Hz, while the value reads back as set.
    f->setParameter(1, 0.5f);
    EXPECT_FLOAT_EQ(f->getParameter(1), 0.5f);
    EXPECT_EQ(display(*f, 1), "0.939 Hz");
    EXPECT_FLOAT_EQ(f->lfoRateHz(), (0.0625f * 0.9999f + 0.0001f) * 15.0f);
    f->setParameter(10, 0.02f);
    EXPECT_EQ(display(*f, 10), "Random");
    f->setParameter(11, 0.0f);
    EXPECT_EQ(f->poleCount(), 2);
    EXPECT_EQ(display(*f, 11), "      2");
    EXPECT_EQ(display(*f, 7), "0.000");
    f->setParameter(4, 0.5f);
    EXPECT_EQ(display(*f, 4), "0.050");
    EXPECT_EQ(f->takePendingValue(), 0.0f);
}

TEST(Flanger, LimitsAndDelayLength)
{
    auto f = makeUnit<Flanger>(24);
    f->setParameter(5, 1.0f);
    EXPECT_FLOAT_EQ(f->getParameter(5), 0.99f);
    f->setParameter(5, 0.0f);
    EXPECT_FLOAT_EQ(f->getParameter(5), 0.01f);
    f->setParameter(2, 0.0f);
    EXPECT_FLOAT_EQ(f->getParameter(2), 0.01f);
    EXPECT_EQ(display(*f, 2), "0.010");

    std::vector<float> l(128, 0.0f), r(128, 0.0f);
    f->setParameter(4, 1.0f);
    run(*f, l, r);
    EXPECT_EQ(f->delayLength(), 2205);
    f->setParameter(4, 0.00001f);
    run(*f, l, r);
    EXPECT_EQ(f->delayLength(), 2);
    // At 96 kHz the same value is the same 50 ms.
    auto fast = makeUnit<Flanger>(24, 96000.0f);
    fast->setParameter(4, 1.0f);
    run(*fast, l, r);
    EXPECT_EQ(fast->delayLength(), 4800);
}

// A MaxDelay change moves the reference delay over exactly 500 samples.
TEST(Flanger, DelayRampsOverFiveHundredSamples)
{
    auto f = makeUnit<Flanger>(24);
    f->setParameter(4, 0.2f);
    std::vector<float> l(1000, 0.0f), r(1000, 0.0f);
    run(*f, l, r);
    const float from = f->smoothedDelay();
    EXPECT_NEAR(from, 441.0f, 0.01f);
    f->setParameter(4, 0.6f);
    std::vector<float> a(499, 0.0f), b(499, 0.0f);
    run(*f, a, b);
    EXPECT_LT(f->smoothedDelay(), 1322.0f);
    EXPECT_GT(f->smoothedDelay(), 1320.0f);
    std::vector<float> one(1, 0.0f), two(1, 0.0f);
    run(*f, one, two);
    EXPECT_NEAR(f->smoothedDelay(), 1323.0f, 0.02f);
    const float reached = f->smoothedDelay();
    run(*f, l, r);
    EXPECT_EQ(f->smoothedDelay(), reached);
}

// With Phase 0 both taps read at a; with Phase 1 the second tap moves
// against it. The LFO is parked near its top (depth 0.5), so a sits a
// quarter of the delay back and the second tap three quarters.
TEST(Flanger, PhaseZeroPutsBothTapsAtTheFirst)
{
    for (float phase : {0.0f, 1.0f}) {
        auto f = makeUnit<Flanger>(24);
        f->setProgram(5);
        f->setParameter(0, 1.0f);
        f->setParameter(2, 0.5f);
        f->setParameter(4, 0.5f);
        f->setParameter(5, 0.0f);
        f->setParameter(9, phase);
        f->setParameter(3, 0.0f);
        f->setParameter(1, 1.0f);  // 15 Hz: a quarter cycle takes 735 samples
        std::vector<float> l(768, 0.0f), r(768, 0.0f);
        run(*f, l, r);
        f->setParameter(1, 0.0f);
        const float b = 1102.5f;
        const std::vector<float> y = impulseResponse(*f, 2000, 0);
        const double near = sumAbs(y, static_cast<int>(0.25f * b) - 40, static_cast<int>(0.25f * b) + 40);
        const double far = sumAbs(y, static_cast<int>(0.75f * b) - 40, static_cast<int>(0.75f * b) + 40);
        const double tap = 0.9 * 0.9;
        if (phase == 0.0f) {
            EXPECT_NEAR(near, 2.0 * tap, 0.02);
            EXPECT_LT(far, 1e-3);
        } else {
            EXPECT_NEAR(near, tap, 0.02);
            EXPECT_NEAR(far, tap, 0.02);
        }
    }
}

// With the LFO held at its centre every tap sits half the delay back. Two
// taps are scaled by volume k (k = 0.9) besides the wet gain; four taps
// (k = 0.65) are not: the echo carries 2 (v k)^2 against 4 v k.
TEST(Flanger, FourTapsAreNotScaledByTheVolume)
{
    for (float volume : {1.0f, 0.5f})
        for (float poles : {0.0f, 0.02f}) {
            auto f = makeUnit<Flanger>(24);
            f->setProgram(5);
            f->setParameter(0, 1.0f);
            f->setParameter(2, 0.0f);
            f->setParameter(3, 0.0f);
            f->setParameter(1, 0.0f);
            f->setParameter(5, 0.0f);
            f->setParameter(4, 0.2f);
            f->setParameter(7, volume);
            f->setParameter(11, poles);
            std::vector<float> settle(1024, 0.0f), other(1024, 0.0f);
            run(*f, settle, other);
            const std::vector<float> y = impulseResponse(*f, 1000, 0);
            const double k = poles > 0.0f ? 0.65 : 0.9;
            const double echo = poles > 0.0f ? 4.0 * volume * k : 2.0 * (volume * k) * (volume * k);
            EXPECT_NEAR(sumAbs(y, 200, 241), echo, 0.01) << volume << " " << poles;
            EXPECT_LT(sumAbs(y, 0, 200), 1e-6);
            // The feedback, 0.01 of the first tap (scaled in two-tap mode, as
            // read in four-tap mode), comes back once more.
            const double again = poles > 0.0f ? 0.01 : 0.01 * volume * k;
            EXPECT_NEAR(sumAbs(y, 420, 462) / echo, again, 0.002) << volume << " " << poles;
        }
}

// Mix 0 leaves the dry signal at the volume; the lines still run.
TEST(Flanger, MixZeroIsDryAtTheVolume)
{
    auto f = makeUnit<Flanger>(24);
    f->setParameter(0, 0.0f);
    f->setParameter(7, 0.5f);
    std::vector<float> l(512), r(512);
    for (int i = 0; i < 512; ++i)
        l[i] = r[i] = std::sin(0.1f * i);
    const std::vector<float> in = l;
    run(*f, l, r);
    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ(l[i], 0.5f * in[i]);
}

// A second reset only silences the lines: LFO, ramp and program stay.
TEST(Flanger, SecondResetOnlySilencesTheLines)
{
    auto f = makeUnit<Flanger>(24);
    f->setProgram(3);
    f->setParameter(0, 1.0f);
    std::vector<float> l(4096), r(4096);
    for (int i = 0; i < 4096; ++i)
        l[i] = r[i] = std::sin(0.01f * i);
    run(*f, l, r);
    const float delay = f->smoothedDelay();
    const float sweep = f->sweepValue();
    f->reset();
    EXPECT_EQ(f->curProgram, 3);
    EXPECT_EQ(f->smoothedDelay(), delay);
    EXPECT_EQ(f->sweepValue(), sweep);
    EXPECT_TRUE(f->initialised());
    std::vector<float> z(4096, 0.0f), zr(4096, 0.0f);
    brastel::test::AllocationCounter counter;
    run(*f, z, zr);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    for (float v : z)
        ASSERT_EQ(v, 0.0f);
    for (float v : zr)
        ASSERT_EQ(v, 0.0f);
}

TEST(Flanger, TapReaders)
{
    std::vector<float> line(8);
    for (int i = 0; i < 8; ++i)
        line[i] = static_cast<float>(i);
    // From position 2: one back is 1, 1.25 back is 1 - 0.25 (1 - 0) = 0.75,
    // three back wraps to 7.
    EXPECT_FLOAT_EQ(Flanger::readTap(line.data() + 2, line.data(), 8, -1.0f), 1.0f);
    EXPECT_FLOAT_EQ(Flanger::readTap(line.data() + 2, line.data(), 8, -1.25f), 0.75f);
    EXPECT_FLOAT_EQ(Flanger::readTap(line.data() + 2, line.data(), 8, -3.0f), 7.0f);
    float offsets[4] = {-1.0f, 0.5f, -2.0f, -3.5f};
    const float gains[4] = {1.0f, 0.0f, 0.5f, 0.25f};
    float out0 = 0.0f, out1 = 0.0f;
    const float first = Flanger::readFourTaps(line.data() + 2, offsets, line.data(), 8, gains, 2.0f, out0, out1);
    EXPECT_FLOAT_EQ(first, 1.0f);
    EXPECT_EQ(offsets[1], 0.0f);
    const float t3 = Flanger::readTap(line.data() + 2, line.data(), 8, -3.5f);
    EXPECT_FLOAT_EQ(out0, 2.0f * (1.0f * 1.0f + 0.0f * 2.0f + 0.5f * 0.0f + 0.25f * t3));
    EXPECT_FLOAT_EQ(out1, 2.0f * (0.0f + 1.0f * 2.0f + 0.5f * 0.0f + 0.75f * t3));
}

// Sox noise through a static flanger (rate 0, depth at its minimum): the
// comb's notches sit where numpy puts them from the taps; with the feedback
// low-pass on, the output matches scipy's lfilter of the whole loop.
TEST(Flanger, StaticCombAgainstNumpyAndLfilter)
{
    if (!haveReferences())
        GTEST_SKIP() << "sox or python3 with numpy and scipy is not available";
    const std::string dir = brastel::test::makeTempDir("flanger");
    const std::vector<float> noise = soxNoise(dir, 2.0);
    ASSERT_GT(noise.size(), 80000u);
    for (bool filtered : {false, true}) {
        auto f = makeUnit<Flanger>(24);
        f->setProgram(5);
        f->setParameter(3, 0.0f);
        f->setParameter(1, 0.0f);
        f->setParameter(2, 0.0f);
        f->setParameter(4, 0.4f);
        f->setParameter(0, 0.5f);
        f->setParameter(5, 0.6f);
        f->setParameter(7, 1.0f);
        f->setParameter(9, 1.0f);
        if (filtered)
            f->setFilterCutoff(0.5f);
        std::vector<float> in(2048, 0.0f);
        in.insert(in.end(), noise.begin(), noise.begin() + (filtered ? 6000 : 80000));
        std::vector<float> l = in, r = in;
        run(*f, l, r);
        const float t = f->smoothedDelay(), g = f->sweepValue(), c = f->centreValue();
        const double a = g - t, b = g + (c - 2.0f * g) - t;
        const double dry = 1.0 - 0.25, wet = (1.0 - 0.25) * 0.9, tap = 0.9, fb = 0.6;
        if (!filtered) {
            const std::vector<double> v = reference(dir, "comb", in, l, {dry, wet, tap, fb, a, b});
            ASSERT_EQ(v.size(), 2u);
            EXPECT_GT(v[1], 20.0);
            EXPECT_LT(v[0], 3.0) << "notch off by Hz";
        } else {
            EXPECT_TRUE(f->filterOn());
            const double cutoff = 50.0 + 19500.0 * 0.125;
            const std::vector<double> v = reference(dir, "lowpass", in, l, {dry, wet, tap, fb, a, b, cutoff});
            ASSERT_EQ(v.size(), 1u);
            // The LFO at its slowest still drifts the taps by about 0.01
            // samples over the run; a wrong filter misses by far more.
            EXPECT_LT(v[0], 1e-2);
        }
    }
}

TEST(Flanger, ProcessingAllocatesNothing)
{
    for (float poles : {0.0f, 0.02f}) {
        auto f = makeUnit<Flanger>(24);
        f->setParameter(11, poles);
        std::vector<float> l(4096), r(4096);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = std::sin(0.03f * i);
        brastel::test::AllocationCounter counter;
        run(*f, l, r);
        f->setParameter(4, 0.7f);
        f->setFilterCutoff(0.3f);
        run(*f, l, r);
        EXPECT_EQ(counter.heapAllocations(), 0u);
        for (float v : l)
            ASSERT_TRUE(std::isfinite(v));
    }
}

namespace {

// A unit built on the flanger, as a chorus unit is: its own type's parameter
// count, the flanger's operations under their other names, and the lines,
// taps and LFO it reaches.
class BuiltOnFlanger : public Flanger {
public:
    BuiltOnFlanger() : Flanger(19) {}
    using Flanger::lfo_;
    using Flanger::setDelayGeometry;
    using Flanger::setInternalParameter;
    using Flanger::setupOrClear;
    using Flanger::tap;
    using Flanger::tapCount;
    using Flanger::writeIndex_;
    static float readDelay(const float* p, const float* s, int64_t n, float o) { return readDelayTap(p, s, n, o); }
};

} // namespace

TEST(Flanger, ServesAUnitBuiltOnIt)
{
    BuiltOnFlanger u;
    EXPECT_EQ(u.numParams, 13);
    EXPECT_EQ(u.placeCount(), 13);
    u.setSampleRate(96000.0f);
    u.setupOrClear(false);
    EXPECT_TRUE(u.initialised());
    u.setInternalParameter(11, 0.02f);
    EXPECT_EQ(u.tapCount(), 4);
    u.setInternalParameter(3, 0.0f);
    u.setInternalParameter(1, 0.5f);
    u.setDelayGeometry(0.5f);
    u.setInternalParameter(2, 0.0f);
    u.setInternalParameter(5, 0.0f);
    EXPECT_FLOAT_EQ(u.getParameter(4), 0.5f);
    EXPECT_FLOAT_EQ(u.program(u.curProgram).values[4].load(), 0.5f);
    std::vector<float> l(256), r(256);
    for (int i = 0; i < 256; ++i)
        l[i] = r[i] = static_cast<float>(i);
    run(u, l, r);
    // The delay in samples and the LFO follow the rate given before the
    // first processing (96 kHz: 50 ms x 0.5 is 2400 samples).
    EXPECT_EQ(u.delayLength(), 2400);
    EXPECT_EQ(u.lfo_.sampleRate, 96000.0f);
    EXPECT_FLOAT_EQ(u.lfo_.getFrequency(), u.lfoRateHz());
    // The line holds the input and 0.01 of the fed-back tap: one sample
    // back is the last one written.
    EXPECT_EQ(u.writeIndex_, 256);
    EXPECT_NEAR(u.tap(0, -1.0f), 255.0f, 2.6f);
    EXPECT_NEAR(u.tap(1, -10.5f), 245.5f, 2.6f);
    // Unwritten parts of the line read as silence.
    EXPECT_EQ(u.tap(0, -300.0f), 0.0f);
    const float line[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_FLOAT_EQ(BuiltOnFlanger::readDelay(line + 1, line, 4, -0.5f), 1.5f);
}
