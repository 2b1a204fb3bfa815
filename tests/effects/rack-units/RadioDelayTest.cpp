// Radio Delay: texts against the type table, the note table and tempo, the
// width and master gain laws, repeats without decay, the ten-second cap, the
// band against scipy's lfilter of the cookbook sections, rates above 192 kHz,
// and resets that forget the lines without clearing them.
#include "EchoAndReverbKit.h"
#include "RadioDelay.h"
#include "SimpleString.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using echokit::display;
using echokit::make;
using echokit::run;

namespace {

std::unique_ptr<RadioDelay> radio()
{
    auto u = make<RadioDelay>(30);
    u->setSampleRate(44100);
    u->reset();
    return u;
}

// Runs zeros until the mix glides have settled.
void settle(RadioDelay& u, size_t frames = 2048)
{
    std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
    run(u, l, r);
}

} // namespace

TEST(RadioDelay, AnswersAsItsTypeRow)
{
    auto u = radio();
    SimpleString name;
    EffectsRack::getTypeName(30, name);
    char text[kEffectTextSize];
    u->getEffectName(text);
    EXPECT_STREQ(text, name.text());
    u->getProductString(text);
    EXPECT_STREQ(text, "Zaduz Araziz");
    EXPECT_EQ(u->numParams, EffectsRack::getParameterCount(30));
    EXPECT_EQ(u->canDo("receiveVstTimeInfo"), 1);
    EXPECT_EQ(u->canDo("sendVstMidiEvent"), -1);
    EXPECT_EQ(u->canDo(nullptr), -1);
    EXPECT_EQ(u->getTailKind(), 1);
    // Program 0: a band of about 803 to 2087 Hz with Q 3, "1/4" and "1/8 dot";
    // program 1: "1/8 T" and "1/4 T" at 120 beats per minute.
    u->setProgram(0);
    EXPECT_EQ(display(*u, 1), "803.0 Hz");
    EXPECT_EQ(display(*u, 2), "2087.0 Hz");
    EXPECT_EQ(display(*u, 3), "3.0");
    EXPECT_EQ(display(*u, 4), "1/4");
    EXPECT_EQ(display(*u, 6), "1/8 dot");
    EXPECT_EQ(display(*u, 5), "SYNC");
    EXPECT_EQ(display(*u, 8), "ON");
    u->setProgram(1);
    u->getProgramName(text);
    EXPECT_STREQ(text, "120bpm Radio");
    EXPECT_EQ(display(*u, 4), "1/8 T");
    EXPECT_EQ(display(*u, 6), "1/4 T");
    EXPECT_EQ(display(*u, 5), "120.00 BPM");
    EXPECT_DOUBLE_EQ(std::round(u->effectiveTempo() * 1000) / 1000, 120.0);
    for (int index : {4, 6})
        EXPECT_EQ(echokit::expectTableChoices(*u, 30, index), 23);
    u->getParameterLabel(11, text);
    EXPECT_STREQ(text, "dB");
}

TEST(RadioDelay, NoteTableAndTempo)
{
    const float beats[23] = {64, 32, 28, 24, 20, 16, 12, 8, 4, 2, 1, 0.5f, 0.25f, 0.125f, 0.0625f, 3, 1.5f,
                             0.75f, 0.375f, 1.3333333f, 0.6666667f, 0.3333333f, 0.1666667f};
    for (int c = 0; c < 23; ++c)
        EXPECT_NEAR(RadioDelay::noteFactor(c / 22.0f), 1.0f / beats[c], 1e-6f / beats[c]) << c;
    // Beyond the table: the last choice, whatever was asked before, and no
    // state: the same answer every time.
    EXPECT_EQ(RadioDelay::noteFactor(25 / 22.0f), RadioDelay::noteFactor(1.0f));
    EXPECT_EQ(RadioDelay::noteFactor(1e9f), 6.0f);
    EXPECT_EQ(RadioDelay::noteFactor(-1.0f), RadioDelay::noteFactor(0.0f));

    auto u = radio();
    // The type table's default 0.5 selects the last choice and stays there.
    u->setParameter(4, EffectsRack::getDefaultValue(30, 4));
    EXPECT_EQ(display(*u, 4), "1/16 T");
    EXPECT_FLOAT_EQ(u->getParameter(4), 0.44f);
    u->setParameter(5, 0.173913f);
    for (int i = 0; i < 4; ++i) {
        settle(*u, 256);
        EXPECT_EQ(u->engine().delaySamples(0), 3675) << "60000 / 120 / 6 ms at 44.1 kHz";
    }

    // Tempo Sync 0 follows the host tempo.
    u->setParameter(4, indexToParameterValue(10));  // "1/4"
    u->setParameter(5, 0.0f);
    u->setTempo(90.0f);
    settle(*u, 128);
    EXPECT_EQ(u->engine().delaySamples(0), 29400);
    u->setTempo(150.0f);
    settle(*u, 128);
    EXPECT_EQ(u->engine().delaySamples(0), 17640);
    // Tempo Sync 0.173913: 120 beats per minute whatever the host says.
    u->setParameter(5, 0.173913f);
    EXPECT_EQ(display(*u, 5), "120.00 BPM");
    settle(*u, 128);
    EXPECT_EQ(u->engine().delaySamples(0), 22050);

    // At 120 bpm every choice of 20 beats or more plays ten seconds.
    for (int c = 0; c <= 4; ++c) {
        u->setParameter(6, indexToParameterValue(c));
        settle(*u, 128);
        EXPECT_EQ(u->engine().delaySamples(1), 441000) << c;
        EXPECT_FLOAT_EQ(u->engine().getValue(2), 10000.0f);
    }
    u->setParameter(6, indexToParameterValue(5));  // 16 beats: 8 s
    settle(*u, 128);
    EXPECT_EQ(u->engine().delaySamples(1), 352800);
}

TEST(RadioDelay, WidthAndMasterGain)
{
    auto u = radio();
    u->setParameter(11, 1.0f);
    EXPECT_FLOAT_EQ(u->masterGain(), 12.0f);
    EXPECT_EQ(display(*u, 11), "12.0");
    u->setParameter(11, 0.25f);
    EXPECT_FLOAT_EQ(u->masterGain(), 0.5f);
    u->setParameter(11, 0.75f);
    EXPECT_FLOAT_EQ(u->masterGain(), 22.0f * 0.5625f * 0.25f + 1.0f);

    // Width 0: equal shares of both channels on both outputs.
    u->setParameter(0, 0.0f);
    u->setParameter(10, 0.0f);
    u->setParameter(11, 0.5f);
    EXPECT_NEAR(u->directGain(), 0.70710677f, 1e-7f);
    EXPECT_NEAR(u->crossGain(), 0.70710677f, 1e-7f);
    settle(*u);
    std::vector<float> l(256, 0.0f), r(256, 0.0f);
    l[10] = 1.0f;
    run(*u, l, r);
    EXPECT_NEAR(l[10], 0.70710677f, 1e-6f);
    EXPECT_NEAR(r[10], 0.70710677f, 1e-6f);

    // Width 1, Master Gain 0.5 and a settled Mix 0: the input unchanged.
    u->setParameter(10, 1.0f);
    settle(*u);
    std::mt19937 random(4);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    std::vector<float> inL(5000), inR(5000);
    for (size_t i = 0; i < inL.size(); ++i)
        inL[i] = any(random), inR[i] = any(random);
    std::vector<float> outL(inL), outR(inR);
    run(*u, outL, outR);
    EXPECT_EQ(outL, inL);
    EXPECT_EQ(outR, inR);
}

TEST(RadioDelay, FullFeedbackRepeatsWithoutDecay)
{
    auto u = radio();
    u->setParameter(0, 1.0f);
    u->setParameter(7, 1.0f);
    u->setParameter(9, 0.0f);
    u->setParameter(5, 0.173913f);
    u->setParameter(4, indexToParameterValue(12));  // "1/16": 125 ms, 5512 samples
    u->setParameter(6, indexToParameterValue(12));
    settle(*u);
    const size_t delay = 5512;
    std::vector<float> l(8 * delay + 1000, 0.0f), r(l);
    l[0] = r[0] = 0.5f;
    run(*u, l, r);
    EXPECT_EQ(u->engine().delaySamples(0), static_cast<int64_t>(delay));
    // Each repeat is the same click through the same band: equal peaks.
    std::vector<float> peaks;
    for (int k = 1; k <= 7; ++k) {
        float peak = 0;
        for (size_t i = k * delay; i < k * delay + 1000; ++i)
            peak = std::max(peak, std::abs(l[i]));
        peaks.push_back(peak);
    }
    EXPECT_GT(peaks[0], 0.01f);
    for (float p : peaks)
        EXPECT_NEAR(p, peaks[0], 1e-5f);
    EXPECT_EQ(u->getTailKind(), 1);
}

// The band: with Feedback Loop on and no feedback the output is the delayed
// input through the cookbook high-pass and low-pass, as scipy's lfilter
// computes them from the formulas.
TEST(RadioDelay, BandMatchesScipyLfilterOfTheCookbookSections)
{
    if (!echokit::pythonHas("numpy, scipy.signal"))
        GTEST_SKIP() << "python3 with scipy is not available";
    const std::string dir = brastel::test::makeTempDir("radioband");
    for (int rate : {44100, 96000}) {
        auto u = make<RadioDelay>(30);
        u->setSampleRate(static_cast<float>(rate));
        u->reset();
        u->setParameter(0, 1.0f);
        u->setParameter(7, 0.0f);
        u->setParameter(9, 0.0f);
        u->setParameter(8, 1.0f);
        u->setParameter(10, 1.0f);
        u->setParameter(11, 0.5f);
        u->setParameter(1, 0.31f);
        u->setParameter(2, 0.42f);
        u->setParameter(3, 0.7f);
        u->setParameter(5, 0.173913f);
        u->setParameter(4, indexToParameterValue(13));  // "1/32"
        u->setParameter(6, indexToParameterValue(13));
        settle(*u, 4096);
        const int64_t delay = u->engine().delaySamples(0);
        std::mt19937 random(11);
        std::normal_distribution<float> noise(0.0f, 0.2f);
        std::vector<float> inL(20000), inR(20000);
        for (size_t i = 0; i < inL.size(); ++i)
            inL[i] = noise(random), inR[i] = 0.0f;
        std::vector<float> outL(inL), outR(inR);
        run(*u, outL, outR);
        std::vector<double> delayed(inL.size(), 0.0);
        for (size_t i = delay; i < inL.size(); ++i)
            delayed[i] = inL[i - delay];
        echokit::writeRaw(dir + "/in.f64", delayed);
        std::ostringstream args;
        args.precision(10);
        args << "band " << dir << "/in.f64 " << dir << "/out.f64 " << rate << " " << 9980.0 * 0.31 * 0.31 + 20
             << " " << 21900.0 * 0.42 * 0.42 + 100 << " " << 2.5 * 0.7 + 0.5;
        ASSERT_FALSE(echokit::reference("echo_reference.py", args.str()).empty());
        const std::vector<double> want = echokit::readRaw<double>(dir + "/out.f64");
        ASSERT_EQ(want.size(), outL.size());
        double peak = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_NEAR(outL[i], want[i], 2e-5) << rate << " " << i;
            peak = std::max(peak, std::abs(want[i]));
        }
        EXPECT_GT(peak, 0.05);
    }
}

// Above 192 kHz the ring is the whole line and delays stay inside it (the
// sanitizer build would see a read or write past the line).
TEST(RadioDelay, RatesAbove192kHzStayInsideTheLines)
{
    auto u = radio();
    u->setSampleRate(384000.0f);
    u->reset();
    EXPECT_EQ(u->engine().ringLength(), RadioDelayEngine::kLineLength);
    u->setParameter(0, 1.0f);
    u->setParameter(7, 0.9f);
    u->setParameter(5, 0.0f);
    u->setTempo(40.0f);
    u->setParameter(4, 0.0f);  // "16x" at 40 bpm: far beyond ten seconds
    u->setParameter(6, indexToParameterValue(10));
    std::vector<float> l(40000, 0.25f), r(40000, -0.25f);
    run(*u, l, r);
    EXPECT_LE(u->engine().delaySamples(0), RadioDelayEngine::kLineLength);
    EXPECT_EQ(u->engine().delaySamples(1), 576000);  // 1.5 s at 384 kHz
    for (float v : l)
        ASSERT_TRUE(std::isfinite(v));
    u->setSampleRate(48000.0f);
    EXPECT_EQ(u->engine().ringLength(), 480000);
}

// A reset forgets the lines: afterwards the unit sounds like one whose lines
// only ever held silence.
TEST(RadioDelay, ResetForgetsTheLinesWithoutClearingThem)
{
    auto loud = radio(), quiet = radio();
    for (auto* u : {loud.get(), quiet.get()}) {
        u->setParameter(0, 0.6f);
        u->setParameter(7, 0.7f);
        u->setParameter(5, 0.173913f);
    }
    std::vector<float> a(60000), b(60000), za(60000, 0.0f), zb(60000, 0.0f);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = b[i] = 0.8f * std::sin(0.03f * i);
    run(*loud, a, b);
    run(*quiet, za, zb);
    loud->reset();
    quiet->reset();
    std::vector<float> l1(50000), r1(50000);
    for (size_t i = 0; i < l1.size(); ++i)
        l1[i] = r1[i] = 0.3f * std::sin(0.011f * i);
    std::vector<float> l2(l1), r2(r1);
    run(*loud, l1, r1);
    run(*quiet, l2, r2);
    for (size_t i = 0; i < l1.size(); ++i)
        ASSERT_NEAR(l1[i], l2[i], 1e-6f) << i;
}

// The envelope drive inside the loop drives what enters the line, so the
// echoes of a soft and a loud tone come out near one level; outside it the
// line records the clean input and the echoes keep the input's proportions.
TEST(RadioDelay, DriveInsideOrOutsideTheLoop)
{
    for (float loop : {1.0f, 0.0f}) {
        double levels[2];
        int k = 0;
        for (float amplitude : {0.1f, 0.8f}) {
            auto u = radio();
            u->setParameter(0, 1.0f);
            u->setParameter(7, 0.0f);
            u->setParameter(9, 0.5f);
            u->setParameter(8, loop);
            u->setParameter(1, 0.0f);
            u->setParameter(2, 1.0f);
            u->setParameter(3, 0.0f);
            u->setParameter(10, 1.0f);
            u->setParameter(11, 0.5f);
            u->setParameter(5, 0.173913f);
            u->setParameter(4, indexToParameterValue(12));  // 5512 samples
            settle(*u);
            std::vector<float> l(12000, 0.0f), r(12000, 0.0f);
            for (int i = 0; i < 4410; ++i)
                l[i] = r[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * 1000 * i / 44100.0));
            run(*u, l, r);
            double s = 0;
            for (int i = 5512 + 1000; i < 5512 + 3000; ++i)
                s += double(l[i]) * l[i];
            levels[k++] = std::sqrt(s / 2000);
        }
        EXPECT_GT(levels[0], 1e-3) << loop;
        if (loop > 0.5f)
            EXPECT_LT(levels[1] / levels[0], 1.5) << "every repeat is driven";
        else
            EXPECT_NEAR(levels[1] / levels[0], 8.0, 0.1) << "the line records the clean input";
    }
}
