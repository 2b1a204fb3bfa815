// Spring Verb and EZ-Verb, and what every echo and reverb unit shares: the
// type-table answers, setting what is read changes nothing, and processing
// and resets allocate nothing.
#include "EchoAndReverbKit.h"
#include "EzVerb.h"
#include "SimpleString.h"
#include "SpringVerb.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

using echokit::display;
using echokit::make;
using echokit::run;

TEST(SpringVerb, LinesFeedbackAndTexts)
{
    auto u = make<SpringVerb>(31);
    char text[kEffectTextSize];
    u->getEffectName(text);
    SimpleString name;
    EffectsRack::getTypeName(31, name);
    EXPECT_STREQ(text, name.text());
    EXPECT_EQ(u->numParams, EffectsRack::getParameterCount(31));
    // These are the seconds in the table below times 44100, cut off and not rounded: 0.0253 x
    // 44100 = 1115.73 gives 1115, and 0.0295 x 44100 = 1300.95 gives 1300.
    const int want44[8] = {1115, 1217, 1490, 1618, 1137, 1300, 1512, 1640};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(u->engine().lineLength(i), want44[i]);
    // The lengths are read straight after the rate change, with no reset, processing or
    // applyPendingSettings in between, so setSampleRate itself has to resize the lines.
    u->setSampleRate(96000.0f);
    // The products are taken in double, as the engine's must be: 0.0295 x 96000 lies right at
    // 2832, where a coarser product could be cut off to a length one sample away.
    const double seconds[8] = {0.0253, 0.0276, 0.0338, 0.0367, 0.0258, 0.0295, 0.0343, 0.0372};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(u->engine().lineLength(i), static_cast<int>(seconds[i] * 96000)) << i;
    u->setSampleRate(44100.0f);

    u->setParameter(1, 1.0f);
    u->setParameter(2, 1.0f);
    // The engine's feedback and damping are read after this call, which carries the stored
    // settings over; the texts below are checked without it.
    u->applyPendingSettings();
    EXPECT_FLOAT_EQ(u->engine().feedback(), 0.98f);
    EXPECT_EQ(u->engine().damping(), 0.0f) << "Spring Tone 1: no damping";
    // The tone text is centred: 1 shows 10.0 and 0.5 shows 0.0, which fits (v - 0.5) x 20.
    EXPECT_EQ(display(*u, 2), "10.0");
    u->setParameter(2, 0.5f);
    EXPECT_EQ(display(*u, 2), "0.0");
    // The width text fits (v - 0.5) x 200, so 0.25 gives -50 and 1 gives +100; the places 0 and
    // 0.5 show words instead of a number.
    const struct {
        float v;
        const char* text;
    } widths[] = {{0.0f, "<MONO>"}, {0.5f, "<STEREO>"}, {1.0f, "ST+100"}, {0.25f, "ST-50"}};
    for (const auto& w : widths) {
        u->setParameter(3, w.v);
        EXPECT_EQ(display(*u, 3), w.text);
    }
    u->setParameter(11, indexToParameterValue(1));
    EXPECT_EQ(display(*u, 11), "POST");
    u->setParameter(11, 0.0f);
    EXPECT_EQ(display(*u, 11), "PRE");
    u->setParameter(12, 0.5f);
    EXPECT_EQ(display(*u, 12), "0.0 dB");
    EXPECT_FLOAT_EQ(u->masterGain(), 1.0f);
    // The four empty places: no name, no text entry, read as 0.
    u->setParameter(5, 0.7f);
    EXPECT_EQ(u->getParameter(5), 0.0f);
    EXPECT_FALSE(u->setParameterFromText(5, "0.5"));
    u->getParameterName(6, text);
    EXPECT_STREQ(text, "");
    // Parameter 11 was left on "PRE" above, so the "POST" read below can come only from the values
    // of program 1.
    u->setProgram(1);
    u->getProgramName(text);
    EXPECT_STREQ(text, "Verb");
    EXPECT_EQ(display(*u, 11), "POST");
}

// The shelves are the cookbook's at the rate in use: the bass shelf has half
// its gain in dB at 270 Hz, the full gain at 0 Hz and none at the Nyquist
// frequency, at 44.1 and at 96 kHz.
TEST(SpringVerb, ShelvesFollowTheSampleRate)
{
    for (float rate : {44100.0f, 96000.0f}) {
        auto u = make<SpringVerb>(31);
        u->setSampleRate(rate);
        u->setParameter(9, 0.9f);  // +12 dB
        u->applyPendingSettings();
        double c[5];
        // The order is b0, b1, b2, a1, a2 with a0 divided out, which is why the denominator below
        // starts with a plain 1.0.
        u->engine().shelfCoefficients(0, c);
        const auto gain = [&](double hz) {
            // The response is taken on the unit circle at angle w. At 0 Hz both powers of z are 1;
            // at half the rate w is pi, so z1 is -1 and z2 is 1.
            const double w = 2 * M_PI * hz / rate;
            const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
            return std::abs((c[0] + c[1] * z1 + c[2] * z2) / (1.0 + c[3] * z1 + c[4] * z2));
        };
        EXPECT_NEAR(20 * std::log10(gain(0.0)), 12.0, 1e-6) << rate;
        EXPECT_NEAR(20 * std::log10(gain(270.0)), 6.0, 1e-6) << rate;
        EXPECT_NEAR(20 * std::log10(gain(rate / 2)), 0.0, 1e-6) << rate;
    }
}

TEST(SpringVerb, MixSettlesWithin128SamplesAndWidthZeroIsMono)
{
    auto u = make<SpringVerb>(31);
    u->reset();
    // Silence long enough to end the glides still under way after the reset, so that the Mix
    // change below starts from settled gains.
    std::vector<float> z(512, 0.0f), z2(z);
    run(*u, z, z2);
    u->setParameter(0, 0.9f);
    // Both channels step the glides: 128 steps take 64 frames.
    std::vector<float> a(60, 0.0f), b(a);
    run(*u, a, b);
    // 60 frames are 120 of the 128 steps, so the wet gain must still be more than 0.01 short of
    // its target of about 0.949.
    EXPECT_LT(u->engine().wetGain(), std::sqrt(0.9f) - 0.01f);
    std::vector<float> rest(68, 0.0f), rest2(rest);
    run(*u, rest, rest2);
    // Exact equality, because the glide has to land on its target and not merely come near it. Wet
    // and dry are the square roots of 0.9 and 0.1, so their squares add up to 1.
    EXPECT_EQ(u->engine().wetGain(), std::sqrt(0.9f));
    // Written as 1.0f - 0.9f and not as 0.1f, since the two differ in the last bits of a float and
    // the comparison is exact.
    EXPECT_EQ(u->engine().dryGain(), std::sqrt(1.0f - 0.9f));

    // Width 0 (the programs' value): both outputs equal for a left-only input.
    u->setParameter(3, 0.0f);
    std::vector<float> l(4096, 0.0f), r(4096, 0.0f);
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (float& v : l)
        v = noise(random);
    run(*u, l, r);
    // The first 8 frames are left out because the width was changed just before, and the widener's
    // gains need some frames to settle.
    for (size_t i = 8; i < l.size(); ++i)
        ASSERT_NEAR(l[i], r[i], 1e-6f) << i;
    EXPECT_EQ(u->widener().targetSide(), 0.0f);
    EXPECT_EQ(u->widener().targetMid(), 1.0f);
    // The stage keeps its 10/9 settling: a steady target of t gives 10 t / 9.
    StereoWidener w(44100);
    w.setWidth(0, 1.0f);
    float x = 0.0f, y = 0.0f;
    // The gains move with the calls and not with the signal, so silence is enough to settle them.
    // A target of 1 ends at about 1.1111.
    for (int i = 0; i < 50; ++i)
        w.process(x, y);
    EXPECT_NEAR(w.currentMid(), w.targetMid() * 10.0f / 9.0f, 1e-6f);
}

TEST(EzVerb, PredelayFeedbackLevelAndReadBack)
{
    auto u = make<EzVerb>(33);
    char text[kEffectTextSize];
    u->getEffectName(text);
    SimpleString name;
    EffectsRack::getTypeName(33, name);
    EXPECT_STREQ(text, name.text());
    EXPECT_EQ(u->numParams, EffectsRack::getParameterCount(33));
    // The feedback follows 0.8 + 0.2 x Time: 0.8 + 0.2 x 0.2 = 0.84.
    EXPECT_FLOAT_EQ(u->tank(0).feedback(), 0.84f) << "Time 0.2 at construction";
    EXPECT_FLOAT_EQ(u->tank(1).feedback(), 0.84f);
    u->setParameter(2, 1.0f);
    u->applyPendingSettings();
    EXPECT_EQ(u->preDelaySamples(), 4410);
    EXPECT_EQ(display(*u, 2), "100.0 ms");
    u->setParameter(1, 1.0f);
    u->applyPendingSettings();
    // Time 1 is held at 0.98, which is also what reads back below: 0.8 + 0.2 x 0.98 = 0.996. The
    // combs therefore stay below a feedback of 1.
    EXPECT_FLOAT_EQ(u->tank(0).feedback(), 0.996f);
    EXPECT_FLOAT_EQ(u->getParameter(1), 0.98f);
    u->setParameter(3, 0.4f);
    EXPECT_FLOAT_EQ(u->getParameter(3), 0.4f);
    EXPECT_EQ(display(*u, 3), "0.337");  // (1 - 0.76 x 0.4)^3
    u->applyPendingSettings();
    // The cube is the displayed number, and the corner is 20000 times it plus 10: 0.33715 x 20000
    // + 10 is about 6753 Hz.
    EXPECT_NEAR(u->lowPassCorner(), std::pow(1 - 0.76 * 0.4, 3) * 20000 + 10, 0.01);
    const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int allpasses[4] = {248, 364, 464, 579};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(u->tank(0).combLength(i), combs[i]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(u->tank(1).allpassLength(i), allpasses[i]);
    // Twice 44100, so the lengths double exactly: 1116 to 2232, 579 to 1158 and the pre-delay from
    // 4410 to 8820, again without a reset or a processed block.
    u->setSampleRate(88200.0f);
    EXPECT_EQ(u->tank(0).combLength(0), 2232);
    EXPECT_EQ(u->tank(1).allpassLength(3), 1158);
    EXPECT_EQ(u->preDelaySamples(), 8820);
    EXPECT_FLOAT_EQ(u->tank(0).feedback(), 0.996f) << "the comb feedback survives the new rate";

    // Level 0.75 is unity: Mix 0 passes the input unchanged once the glide is done.
    auto v = make<EzVerb>(33);
    v->setParameter(0, 0.0f);
    std::vector<float> z(1200, 0.0f), z2(z);
    // The gains are compared exactly below, so this silence must outlast the Mix glide.
    run(*v, z, z2);
    EXPECT_EQ(v->dryGain(), 1.0f);
    EXPECT_EQ(v->wetGain(), 0.0f);
    std::mt19937 random(8);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    std::vector<float> in(2000);
    for (float& s : in)
        s = any(random);
    std::vector<float> l(in), r(in);
    run(*v, l, r);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(l[i], in[i], 1e-6f);
}

TEST(EchoAndReverbUnits, SettingWhatIsReadChangesNothing)
{
    std::mt19937 random(6);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    for (int type = 29; type <= 33; ++type) {
        auto u = make<EffectUnit>(type);
        ASSERT_NE(u, nullptr) << type;
        for (int i = 0; i < u->numParams; ++i) {
            // Parameters of kind 3 are left out of the round trip.
            if (EffectsRack::getParameterKind(type, i) == 3)
                continue;
            for (int trial = 0; trial < 6; ++trial) {
                const float v = trial == 0 ? 0.0f : trial == 1 ? 1.0f : trial == 2 ? 0.5f : any(random);
                u->setParameter(i, v);
                // The value read may differ from the one set, as Time 1 of type 33 reads 0.98.
                // What must hold is that setting the read value once more gives the same value and
                // text.
                const float read = u->getParameter(i);
                const std::string shown = display(*u, i);
                u->setParameter(i, read);
                EXPECT_EQ(u->getParameter(i), read) << type << " " << i;
                EXPECT_EQ(display(*u, i), shown) << type << " " << i << " " << v;
            }
        }
    }
}

TEST(EchoAndReverbUnits, ProcessingAndResetAllocateNothing)
{
    for (int type = 29; type <= 33; ++type) {
        auto u = make<EffectUnit>(type);
        u->setSampleRate(44100.0f);
        u->reset();
        std::vector<float> left(1024), right(1024);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = 0.5f * std::sin(0.01f * i);
        // Made after the unit and the buffers, so that their own allocations are not counted.
        brastel::test::AllocationCounter counter;
        run(*u, left, right);
        u->reset();
        // Setting the parameters lies inside the counted stretch, and the run after it makes the
        // unit process with the new values, so neither step may allocate.
        for (int i = 0; i < u->numParams; ++i)
            u->setParameter(i, 0.5f);
        run(*u, left, right);
        u->reset();
        run(*u, left, right);
        EXPECT_EQ(counter.heapAllocations(), 0u) << type;
        for (float v : left)
            ASSERT_TRUE(std::isfinite(v)) << type;
    }
}

// Any mix of extreme settings, and values outside 0..1 or not numbers from a
// careless host, keep every output finite.
TEST(EchoAndReverbUnits, ExtremeSettingsStayFinite)
{
    // One generator serves all types and rounds. An extra draw anywhere shifts the cases that
    // follow, so a failing round is found again only with the same order of draws.
    std::mt19937 random(12);
    std::uniform_int_distribution<int> pick(0, 5);
    const float extremes[6] = {0.0f, 1.0f, 0.5f, -3.0f, 7.0f, std::nanf("")};
    std::normal_distribution<float> noise(0.0f, 0.5f);
    for (int type = 29; type <= 33; ++type)
        for (int round = 0; round < 6; ++round) {
            auto u = make<EffectUnit>(type);
            // Even rounds run at 44.1 kHz and odd rounds at 96 kHz.
            u->setSampleRate(round % 2 ? 96000.0f : 44100.0f);
            u->reset();
            for (int i = 0; i < u->numParams; ++i)
                u->setParameter(i, extremes[pick(random)]);
            std::vector<float> l(4096), r(4096);
            for (size_t i = 0; i < l.size(); ++i)
                l[i] = noise(random), r[i] = noise(random);
            run(*u, l, r);
            for (size_t i = 0; i < l.size(); ++i) {
                ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << type << " round " << round << " at " << i;
            }
        }
}

// The rack's display probe (set a wanted value, read the text, set the old
// value back) leaves each echo and reverb unit exactly as an unprobed twin:
// the same values, texts and output, also while glides are under way.
TEST(EchoAndReverbUnits, DisplayProbeLeavesNoTrace)
{
    // The check below builds its units through a rack and does not register the types itself, so
    // this has to come first.
    registerRackUnits();
    std::mt19937 random(21);
    // Tolerance 0 asks for identical output. Of the 3 passes, the second and third begin 64 frames
    // after new values were set, while glides may still be running.
    for (int type = 29; type <= 33; ++type)
        rackkit::expectProbeLeavesNoTrace(type, random, 0.0f, 3, 64);
}
