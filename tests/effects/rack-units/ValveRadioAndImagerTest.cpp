// The Valve Radio (mix ramps, gain law, overdrive, gate, its biquads against
// scipy lfilter, texts, the sample rate) and the Imager (mid/side law,
// balance, swap and phase, the auto-pan LFO in sync, texts, level), and
// processing without allocation.
#include "Imager.h"
#include "RackUnitTestKit.h"
#include "ValueConversions.h"
#include "ValveRadio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

using rackkit::display;
using rackkit::label;
using rackkit::make;
using rackkit::numbers;

namespace {

// Radio with the filters wide open, no drive, no gate, unity gain.
std::unique_ptr<ValveRadio> plainRadio()
{
    auto u = make<ValveRadio>(16);
    u->setParameter(1, 1.0f);  // low-pass 22000 Hz
    u->setParameter(2, 0.0f);  // high-pass 20 Hz
    u->setParameter(4, 0.0f);
    u->setParameter(8, 0.0f);
    u->setParameter(11, 0.5f);
    return u;
}

void runFrames(EffectUnit& u, int frames, float x = 0.25f)
{
    std::vector<float> left(frames, x), right(frames, x);
    rackkit::run(u, left, right);
}

} // namespace

TEST(ValveRadio, MixRampsAndGain)
{
    auto u = plainRadio();
    char text[kEffectTextSize];
    u->getProductString(text);
    EXPECT_STREQ(text, "Valve Radio");
    u->getProgramName(text);
    EXPECT_STREQ(text, "Reset Driver");
    ASSERT_TRUE(u->getProgramNameIndexed(0, 6, text));
    EXPECT_STREQ(text, "Bass Guitar Drive");
    EXPECT_FALSE(u->getProgramNameIndexed(0, 7, text));

    // A new unit fades in from silence toward 0.707 on both paths.
    EXPECT_EQ(u->dryRamp().current, 0.0f);
    runFrames(*u, 1000);
    EXPECT_NEAR(u->dryRamp().current, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(u->wetRamp().current, std::sqrt(0.5f), 1e-6f);

    // Mix 1.0 silences the dry path after 500 frames of ramp from 1.
    u->setParameter(0, 0.0f);
    runFrames(*u, 1000);
    EXPECT_EQ(u->dryRamp().current, 1.0f);
    u->setParameter(0, 1.0f);
    int frames = 0;
    while (u->dryRamp().current != 0.0f && frames < 1000) {
        runFrames(*u, 1);
        ++frames;
    }
    // Steps of 0.001 added in floats land within a frame of 500.
    EXPECT_NEAR(frames, 500, 1);
    EXPECT_EQ(u->wetRamp().current, 1.0f);

    // Gain 0.5 is unity, 1.0 three and a half times: the wet output scales.
    std::vector<float> sine(2048);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.3f * std::sin(2.0f * float(M_PI) * 1000.0f * i / 44100.0f);
    auto wetOut = [&](float gain) {
        auto r = plainRadio();
        r->setParameter(0, 1.0f);
        r->setParameter(11, gain);
        runFrames(*r, 2000, 0.0f);  // ramps settle on silence
        r->reset();
        std::vector<float> l = sine, rr = sine;
        rackkit::run(*r, l, rr);
        return l;
    };
    const std::vector<float> unity = wetOut(0.5f), loud = wetOut(1.0f), off = wetOut(0.0f);
    for (size_t i = 100; i < sine.size(); ++i) {
        ASSERT_NEAR(loud[i], 3.5f * unity[i], 1e-5f) << i;
        ASSERT_EQ(off[i], 0.0f) << i;
    }
    double in = 0, out = 0;
    for (size_t i = 1024; i < sine.size(); ++i) {
        in += double(sine[i]) * sine[i];
        out += double(unity[i]) * unity[i];
    }
    EXPECT_NEAR(10 * std::log10(out / in), 0.0, 0.1);
    u->setParameter(11, 1.0f);
    EXPECT_EQ(display(*u, 11), "3.50");
}

TEST(ValveRadio, OverdriveAndGate)
{
    ValveRadioCore core(44100);
    core.setParameter(3, 1.0f);
    core.beginBlock();
    EXPECT_FLOAT_EQ(core.running().driveGain, 0.1f);
    EXPECT_NEAR(core.running().floorLevel, std::pow(10.0f, -3.5f), 1e-9f);
    // A square of amplitude 0.1 before the filters.
    for (int i = 0; i < 400; ++i) {
        const float x = 0.5f * std::sin(2.0f * float(M_PI) * i / 100.0f);
        const float y = core.drive(x);
        if (std::fabs(x) > 0.01f) {
            ASSERT_NEAR(std::fabs(y), 0.1f, 0.002f) << i;
            ASSERT_EQ(y > 0.0f, x > 0.0f) << i;
        }
    }
    core.setParameter(3, 0.01f);
    core.beginBlock();
    EXPECT_EQ(core.drive(0.37f), 0.37f);

    // "Gate Threshold" 0 disables the gate.
    core.setParameter(4, 0.0f);
    core.beginBlock();
    for (float x : {0.0f, -0.5f, 0.001f})
        EXPECT_EQ(core.gateGain(x), 1.0f);
    // Above it: release below the threshold (never under 0.001), attack above
    // it back to fully open, never past it.
    core.setParameter(4, 1.0f);  // 0.35
    core.setParameter(5, 0.0f);  // 1 ms
    core.setParameter(6, 0.0f);  // 50 ms
    core.beginBlock();
    float g = 1.0f;
    for (int i = 0; i < 44100; ++i)
        g = core.gateGain(0.1f);
    EXPECT_GT(g, 0.001f);
    EXPECT_LT(g, 0.0011f);
    const double release = 1.0 / std::pow(10.0, 1.0 / (44100 * 0.05));
    EXPECT_NEAR(core.running().releaseFactor, release, 1e-12);
    for (int i = 0; i < 44100; ++i)
        g = core.gateGain(0.5f);
    EXPECT_EQ(g, 1.0f);
    // The signed input: a large negative sample counts as below.
    core.gateGain(-0.9f);
    EXPECT_LT(core.gain(), 1.0f);

    auto u = make<ValveRadio>(16);
    EXPECT_FALSE(u->setParameterFromText(5, "0.3"));
    EXPECT_FALSE(u->setParameterFromText(12, "0.3"));
    EXPECT_TRUE(u->setParameterFromText(8, "0.3"));
    EXPECT_EQ(u->getParameter(8), 0.3f);
    EXPECT_EQ(rackkit::name(*u, 6), "");
    EXPECT_EQ(display(*u, 6), "");
    u->setParameter(8, 1.0f);
    EXPECT_EQ(display(*u, 8), "35.00");
    EXPECT_EQ(label(*u, 8), "dB");
    u->setParameter(1, 1.0f);
    EXPECT_EQ(display(*u, 1), "22000.00");
    u->setParameter(9, 1.0f);
    EXPECT_EQ(display(*u, 9), "400.00");
    u->setParameter(10, 0.0f);
    EXPECT_EQ(display(*u, 10), "50.00");
    u->setParameter(3, 1.0f);
    EXPECT_EQ(display(*u, 3), "3.00");
}

// The high-pass then low-pass of a channel against scipy lfilter of numpy's
// cookbook sections, at 44.1 and 96 kHz.
TEST(ValveRadio, BiquadsMatchScipy)
{
    if (!rackkit::haveScipy())
        GTEST_SKIP() << "python3 with numpy and scipy is not available";
    const float lowKnob = 0.4f, highKnob = 0.3f, qKnob = 0.6f;
    const double low = 21900.0 * lowKnob * lowKnob + 100.0;
    const double high = 9980.0 * highKnob * highKnob + 20.0;
    const double q = 2.5 * qKnob + 0.5;
    std::ostringstream jobs;
    jobs.precision(17);
    const int n = 400;
    std::vector<std::vector<float>> got;
    for (int rate : {44100, 96000}) {
        jobs << "impulse " << rate << " " << n << " q:2:" << high << ":0:" << q << " q:1:" << low << ":0:" << q
             << "\n";
        auto u = make<ValveRadio>(16);
        u->setSampleRate(static_cast<float>(rate));
        u->setParameter(1, lowKnob);
        u->setParameter(2, highKnob);
        u->setParameter(3, qKnob);
        u->setParameter(4, 0.0f);
        u->setParameter(8, 0.0f);
        u->setParameter(11, 0.5f);
        ValveRadioCore& core = u->core();
        core.beginBlock();
        std::vector<float> h(n);
        for (int i = 0; i < n; ++i)
            h[i] = core.processSample(1, i == 0 ? 1.0f : 0.0f);
        got.push_back(h);
    }
    const std::vector<std::string> want = rackkit::pythonLines("eq_reference.py", jobs.str());
    ASSERT_EQ(want.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const std::vector<double> ref = numbers(want[k]);
        ASSERT_EQ(ref.size(), static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(got[k][i], ref[i], 1e-6) << k << " " << i;
    }
}

TEST(ImagerCore, MidSideLaw)
{
    const struct {
        int step;
        float mid, side;
    } cases[] = {{0, 1.0f, 0.0f}, {110, 0.7733f, 0.6327f}, {220, 0.2411f, 0.9594f}};
    for (const auto& c : cases) {
        float mid, side;
        ImagerCore::computeMidSide(c.step, mid, side);
        // The parabola gives 0.24074 at step 220; the figures are rounded.
        EXPECT_NEAR(mid, c.mid, 5e-4f) << c.step;
        EXPECT_NEAR(side, c.side, 1e-4f) << c.step;
    }
    float mid, side;
    ImagerCore::computeMidSide(220, mid, side);
    const double e = 220.0 / 256.0 - 0.5, f = 0.70710677 - 0.8284271 * e * e;
    EXPECT_NEAR(mid, f - e, 1e-6);
    EXPECT_NEAR(side, f + e, 1e-6);
    EXPECT_FLOAT_EQ(ImagerCore::makeupGain(0.5f), 1.2f);
    EXPECT_FLOAT_EQ(ImagerCore::makeupGain(1.0f), 2.2f);
    EXPECT_FLOAT_EQ(ImagerCore::makeupGain(0.0f), 1.0f);
}

TEST(Imager, ImageBalanceSwapAndPhase)
{
    auto u = make<Imager>(6);
    char text[kEffectTextSize];
    u->getProductString(text);
    EXPECT_STREQ(text, "Imager");
    EXPECT_EQ(u->canDo("receiveVstTimeInfo"), 1);
    EXPECT_EQ(u->canDo("plugAsSend"), -1);
    EXPECT_EQ(display(*u, 1), "<STEREO>");
    EXPECT_EQ(display(*u, 0), "<C>");
    EXPECT_EQ(display(*u, 6), "ON");
    EXPECT_EQ(display(*u, 5), "OFF");
    EXPECT_EQ(display(*u, 7), "0.0");
    EXPECT_EQ(display(*u, 4), "1/1");

    auto settle = [&](float l, float r, float& outL, float& outR) {
        std::vector<float> left(200, l), right(200, r);
        rackkit::run(*u, left, right);
        outL = left.back();
        outR = right.back();
    };
    float l, r;
    // Mono: both outputs (L + R) / 2 times the make-up 1.0 and the smoothed
    // mid gain, which settles at 1 / 0.9.
    u->setParameter(1, 0.0f);
    EXPECT_EQ(display(*u, 1), "<MONO>");
    settle(0.3f, 0.5f, l, r);
    EXPECT_NEAR(l, 0.4f / 0.9f, 1e-5f);
    EXPECT_NEAR(r, 0.4f / 0.9f, 1e-5f);

    // Balance 0: everything left (l + r); balance 1: everything right.
    u->setParameter(0, 0.0f);
    EXPECT_EQ(display(*u, 0), "<L>");
    settle(0.3f, 0.5f, l, r);
    EXPECT_NEAR(l, 0.8f / 0.9f, 1e-5f);
    EXPECT_EQ(r, 0.0f);
    u->setParameter(0, 1.0f);
    EXPECT_EQ(display(*u, 0), "<R>");
    settle(0.3f, 0.5f, l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_NEAR(r, 0.8f / 0.9f, 1e-5f);
    u->setParameter(0, 0.75f);
    EXPECT_EQ(display(*u, 0), "R-50");
    u->setParameter(0, 0.25f);
    EXPECT_EQ(display(*u, 0), "L-50");
    u->setParameter(0, 0.5f);
    u->setParameter(1, 0.9f);
    EXPECT_EQ(display(*u, 1), "ST+80");

    // Swap on and "INV-L": the signal that came in on the right is inverted.
    // At full width (side only) the outputs are the side signal +-(l - r)/2.
    u->setParameter(1, 0.5f);
    u->setParameter(2, 1.0f);
    u->setParameter(3, indexToParameterValue(2));
    EXPECT_EQ(display(*u, 2), "R/L");
    EXPECT_EQ(display(*u, 3), "INV-L");
    settle(0.0f, 0.5f, l, r);
    // After the swap and inversion: left -0.5 * 1.2, right 0.
    float mid, side;
    ImagerCore::computeMidSide(110, mid, side);
    const float m = (-0.6f) / 2 * (mid / 0.9f), s = (-0.6f) / 2 * (side / 0.9f);
    EXPECT_NEAR(l, m + s, 1e-5f);
    EXPECT_NEAR(r, m - s, 1e-5f);
    EXPECT_FLOAT_EQ(u->getParameter(3), indexToParameterValue(2));

    // Level 0 gives gain 0 (after its ramp) and shows 20 log10(0).
    u->setParameter(7, 0.0f);
    EXPECT_EQ(display(*u, 7), "-inf");
    std::vector<float> left(1200, 0.5f), right(1200, 0.5f);
    rackkit::run(*u, left, right);
    EXPECT_EQ(left.back(), 0.0f);
    EXPECT_EQ(right.back(), 0.0f);
    EXPECT_GT(std::fabs(left.front()), 0.1f);
    u->setParameter(7, 1.0f);
    EXPECT_EQ(display(*u, 7), "22.28");
}

TEST(Imager, AutoPanFollowsTheTempoAndTheRate)
{
    auto u = make<Imager>(6);
    u->setTempo(120.0f);
    const float quarter = 10.5f / 22.99f;  // division 10, "1/4"
    u->setParameter(6, 1.0f);
    u->setParameter(4, quarter);
    u->setParameter(5, 1.0f);
    EXPECT_EQ(display(*u, 4), "1/4");
    EXPECT_EQ(display(*u, 5), "100.0");
    EXPECT_DOUBLE_EQ(u->lfo().cyclesPerBeat(), 1.0);
    // One pan cycle per beat: the phase restarts every 22050 samples at 44.1 kHz.
    std::vector<int> restarts;
    double last = u->lfo().phase(0);
    for (int i = 0; i < 100000; ++i) {
        float x = 0.2f, y = 0.2f;
        float* one[2] = {&x, &y};
        u->processChannels(one, one, 1);
        const double now = u->lfo().phase(0);
        if (now < last)
            restarts.push_back(i);
        last = now;
    }
    ASSERT_GE(restarts.size(), 3u);
    for (size_t k = 1; k < restarts.size(); ++k)
        EXPECT_NEAR(restarts[k] - restarts[k - 1], 22050, 1) << k;
    EXPECT_TRUE(u->lfo().synchronised());

    // A depth of 1 with the triangle sweeps the balance fully between sides.
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 22050; ++i) {
        const float p = u->lfo().tick(1);
        lowest = std::min(lowest, p);
        highest = std::max(highest, p);
    }
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 0.999f);

    // Free running: 8.8 v^2 Hz.
    u->setParameter(6, 0.0f);
    u->setParameter(4, 0.5f);
    EXPECT_FALSE(u->lfo().synchronised());
    EXPECT_EQ(display(*u, 4), "2.20Hz");
    EXPECT_EQ(display(*u, 6), "OFF");

    // The LFO and the core follow a new rate at once.
    u->setSampleRate(96000.0f);
    EXPECT_EQ(u->lfo().sampleRate(), 96000);
    EXPECT_EQ(u->core().sampleRate.load(), 96000.0f);

    // The waveform tables.
    AutoPanLfo& lfo = u->lfo();
    EXPECT_NEAR(lfo.table(0, 0), 0.0f, 1e-7f);
    EXPECT_NEAR(lfo.table(0, 4096), 1.0f, 1e-7f);
    EXPECT_EQ(lfo.table(1, 2048), 0.5f);
    EXPECT_EQ(lfo.table(2, 100), 1.0f);
    EXPECT_EQ(lfo.table(2, 5000), 0.0f);
    EXPECT_NEAR(lfo.table(3, 0), 8191.0f / 7935.0f, 1e-6f);
    EXPECT_EQ(lfo.table(4, 7935), 7935.0f / 8191.0f);
    // A division outside the table keeps the rate.
    lfo.setSyncDivision(40);
    EXPECT_DOUBLE_EQ(lfo.cyclesPerBeat(), 1.0);
}

TEST(ValveRadioAndImager, ProcessingAndResetAllocateNothing)
{
    for (int type : {6, 16}) {
        auto u = rackkit::makeUnit(type);
        u->setParameter(5, 0.7f);
        u->setParameter(4, 0.4f);
        std::vector<float> left(1000), right(1000);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = std::sin(0.01f * i);
        brastel::test::AllocationCounter counter;
        rackkit::run(*u, left, right);
        u->reset();
        for (int i = 0; i < u->numParams; ++i)
            u->setParameter(i, 0.3f);
        rackkit::run(*u, left, right);
        EXPECT_EQ(counter.heapAllocations(), 0u) << type;
        for (float v : left)
            ASSERT_TRUE(std::isfinite(v)) << type;
    }
}
