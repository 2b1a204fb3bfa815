// The tape-loop echo unit: texts and programs against the type table, echo
// arrival against the head formulas (python clicks and numpy), the mix law,
// the bit reducer, width, freeze, the Year filter against a numpy recursion,
// flutter seen in a spectrogram of a sox sine, the sample rate and resets.
#include "EchoAndReverbKit.h"
#include "SimpleString.h"
#include "TapeLoopEcho.h"
#include "ValueConversions.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using echokit::display;
using echokit::firstAbove;
using echokit::make;
using echokit::run;

namespace {

struct EchoCase {
    int mode;          // Echo Mode choice
    float speed;       // Vari-Speed
    float width;
    float flutterRate;
    int rate;
};

// Arrival frames (left, right) of the echo of a click at frame 0.
std::pair<long, long> measuredArrival(const EchoCase& c, const std::vector<float>& clickL,
                                      const std::vector<float>& clickR)
{
    auto u = make<Retroplex>(29);
    u->setSampleRate(static_cast<float>(c.rate));
    u->reset();
    u->setParameter(0, 1.0f);  // Mix: echo only
    u->setParameter(1, c.speed);
    u->setParameter(3, indexToParameterValue(c.mode));
    u->setParameter(4, 1.0f);  // Flutter Amount
    u->setParameter(5, c.flutterRate);
    u->setParameter(7, c.width);
    u->setParameter(8, 0.0f);  // no drive
    std::vector<float> left(clickL), right(clickR);
    run(*u, left, right);
    return {firstAbove(left, 1e-9f, 1), firstAbove(right, 1e-9f, 1)};
}

std::vector<float> sine(size_t frames, double hz, double rate, float amplitude)
{
    std::vector<float> x(frames);
    for (size_t i = 0; i < frames; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
    return x;
}

} // namespace

TEST(TapeLoopEcho, AnswersAsItsTypeRowWithItsPrograms)
{
    auto u = make<Retroplex>(29);
    ASSERT_NE(u, nullptr);
    SimpleString name;
    EffectsRack::getTypeName(29, name);
    char text[kEffectTextSize];
    u->getEffectName(text);
    EXPECT_STREQ(text, name.text());
    EXPECT_EQ(u->numParams, EffectsRack::getParameterCount(29));
    EXPECT_EQ(u->numPrograms, 7);
    struct Program {
        int index;
        const char* name;
        const char* mode;
        const char* year;
    } programs[] = {{0, "1980 Delay", "DELAY 1", "1980"}, {1, "2004 Echo", "ECHO 2", "2000"},
                    {2, "1984 Delay", "DELAY 2", "1980"}, {3, "1964 Echo", "ECHO 2", "1960"},
                    {6, "1980 Delay", "DELAY 1", "1980"}};
    // The factory programs hold choice values: "1980 Delay" is DELAY 1 in 1980.
    for (const Program& p : programs) {
        u->setProgram(p.index);
        u->getProgramName(text);
        EXPECT_STREQ(text, p.name);
        EXPECT_EQ(display(*u, 3), p.mode) << p.name;
        EXPECT_EQ(display(*u, 6), p.year) << p.name;
    }
    // Every choice of Echo Mode and Year shows the table's text.
    for (int index : {3, 6})
        EXPECT_EQ(echokit::expectTableChoices(*u, 29, index), index == 3 ? 4 : 41);
    // The type table's defaults select "DELAY 1" and 1963.
    u->setParameter(3, EffectsRack::getDefaultValue(29, 3));
    u->setParameter(6, EffectsRack::getDefaultValue(29, 6));
    EXPECT_EQ(display(*u, 3), "DELAY 1");
    EXPECT_EQ(display(*u, 6), "1963");

    EXPECT_FALSE(u->getProgramNameIndexed(0, 7, text));
    u->getProductString(text);
    EXPECT_STREQ(text, "Retroplex");
    u->getParameterLabel(9, text);
    EXPECT_STREQ(text, "Bit");
    u->getParameterName(4, text);
    EXPECT_STREQ(text, "Flutter Amount");

    // Displays of the default program and the tail kind.
    u->setProgram(0);
    EXPECT_EQ(display(*u, 1), "7.24");  // 1 + 9 x 0.6933333
    EXPECT_EQ(display(*u, 9), "32.00");
    u->setParameter(9, 1.0f);
    EXPECT_EQ(display(*u, 9), "4.00");
    EXPECT_EQ(display(*u, 10), "OFF");
    EXPECT_EQ(u->getTailKind(), 1);
    u->setParameter(10, 1.0f);
    EXPECT_EQ(display(*u, 10), "ON");
    EXPECT_EQ(u->getTailKind(), 2);
    u->setParameter(10, 0.0f);
    u->setParameter(2, 0.96f);
    EXPECT_EQ(u->getTailKind(), 2);
}

// The echo of a click arrives where the head formulas put it: python writes
// the click WAV and integrates the head's speed and flutter.
TEST(TapeLoopEcho, ClickEchoArrivesWhereTheHeadFormulasPutIt)
{
    if (!echokit::pythonHas("numpy"))
        GTEST_SKIP() << "python3 with numpy is not available";
    const std::string dir = brastel::test::makeTempDir("tapeecho");
    const std::string wav = dir + "/click.wav";
    const int frames = 130000;
    ASSERT_FALSE(echokit::reference("echo_reference.py", "clicks " + wav + " 44100 " + std::to_string(frames) +
                                                             " 0 0.5")
                     .empty());
    WavFile file;
    ASSERT_EQ(file.openForReading(wav.c_str()), 0);
    ASSERT_EQ(file.frameCount, frames);
    std::vector<int16_t> pcm(2 * frames);
    ASSERT_EQ(file.readFrames(pcm.data(), frames), 1);
    file.close();
    std::vector<float> clickL(frames), clickR(frames);
    for (int i = 0; i < frames; ++i) {
        clickL[i] = pcm[2 * i] / 32768.0f;
        clickR[i] = pcm[2 * i + 1] / 32768.0f;
    }
    ASSERT_GT(clickL[0], 0.49f);

    const struct {
        EchoCase c;
        double about;  // the rough echo time L / (speed + mean flutter), samples
    } cases[] = {
        {{2, 0.725f, 1.0f, 0.1f, 44100}, 44100 / 3.975},  // the defaults: about a quarter second
        {{2, 0.725f, 0.0f, 0.1f, 44100}, 44100 / 3.975},
        {{3, 0.0f, 0.0f, 0.1f, 44100}, 44100 / 21.0},  // the shortest
        {{0, 1.0f, 0.0f, 0.1f, 44100}, 2.7 * 44100},   // the longest
        {{1, 0.5f, 1.0f, 0.6f, 44100}, 2 * 44100 / 6.0},
    };
    for (const auto& k : cases) {
        const EchoCase& c = k.c;
        std::ostringstream args;
        args << "arrival " << c.rate << " " << c.speed << " " << c.mode << " 1.0 " << c.flutterRate << " " << c.width
             << " " << frames;
        std::istringstream want(echokit::reference("echo_reference.py", args.str()));
        long wantL = -1, wantR = -1;
        want >> wantL >> wantR;
        ASSERT_GT(wantL, 0) << args.str();
        const auto got = measuredArrival(c, clickL, clickR);
        EXPECT_NEAR(got.first, wantL, 1) << args.str();
        EXPECT_NEAR(got.second, wantR, 1) << args.str();
        EXPECT_NEAR(got.first, k.about, 0.03 * k.about) << args.str();
        if (c.width == 0.0f)
            EXPECT_EQ(got.first, got.second) << "one flutter for both channels";
        else
            EXPECT_GT(std::abs(got.first - got.second), 20) << "opposite flutters";
    }
}

TEST(TapeLoopEcho, MixLawAndOutputGain)
{
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<float> source(30000);
    for (float& v : source)
        v = noise(random);

    // Mix 0: the dry input unchanged.
    auto u = make<Retroplex>(29);
    u->setParameter(0, 0.0f);
    std::vector<float> left(source), right(source);
    run(*u, left, right);
    EXPECT_EQ(left, source);
    EXPECT_EQ(right, source);

    // Mix 1: only the echo, times 2 x Output.
    for (float output : {0.5f, 0.8f}) {
        auto unit = make<Retroplex>(29);
        unit->setParameter(0, 1.0f);
        unit->setParameter(11, output);
        unit->applyPendingSettings();
        TapeLoopEcho reference(44100);
        for (int i = 0; i < 12; ++i) {
            static const int engineIndex[12] = {-1, 0, 2, 3, 5, 4, 1, 6, 7, 8, 9, -1};
            if (engineIndex[i] < 0)
                continue;
            float v = unit->getParameter(i);
            if (i == 3)
                v = parameterValueToIndex(v) / 3.0f;
            else if (i == 6)
                v = parameterValueToIndex(v) / 40.0f;
            else if (i == 9)
                v = 1.0f - v;
            reference.setParameter(engineIndex[i], v);
        }
        std::vector<float> l(source), r(source);
        run(*unit, l, r);
        double energy = 0.0;
        for (size_t i = 0; i < source.size(); ++i) {
            float el, er;
            reference.processSample(0, &el, source[i]);
            reference.processSample(1, &er, source[i]);
            ASSERT_NEAR(l[i], el * 2.0f * output, 1e-6f) << i;
            ASSERT_NEAR(r[i], er * 2.0f * output, 1e-6f) << i;
            energy += double(el) * el;
        }
        EXPECT_GT(energy, 1.0) << "the echo is there";
    }
}

TEST(TapeLoopEcho, BitReducerQuantisesOnlyNewInput)
{
    // What is recorded for a first sample of 0.3: 32 bits keep it, 4 bits
    // record floor(0.3 x 16) / 16 = 0.25.
    for (const auto& c : {std::pair<float, float>{0.0f, 0.3f}, {1.0f, 0.25f}}) {
        auto u = make<Retroplex>(29);
        u->setParameter(9, c.first);
        u->setParameter(2, 0.0f);
        u->applyPendingSettings();
        EXPECT_FLOAT_EQ(u->echo().bits(), c.first == 0.0f ? 32.0f : 4.0f);
        // Record two samples: the first call writes a fraction of the input
        // (the spread over the positions passed), the second the rest.
        float out;
        u->echo().processSample(0, &out, 0.3f);
        u->echo().processSample(0, &out, 0.3f);
        const float* tape = u->echo().tape(0);
        const int end = static_cast<int>(u->echo().headPosition(0));
        ASSERT_GT(end, 2);
        // The second write: last + (y' - last) / span, with last = y' the
        // first time: the recorded value itself.
        EXPECT_NEAR(tape[end - 1], c.second, 2e-6f) << c.first;
    }
}

TEST(TapeLoopEcho, FreezeKeepsTheLoopAndIgnoresInput)
{
    auto u = make<Retroplex>(29);
    u->setParameter(0, 1.0f);
    u->setParameter(3, indexToParameterValue(3));  // half a second of tape
    u->setParameter(1, 1.0f);                       // speed 1: a lap of about 15000 frames
    u->setParameter(4, 0.0f);
    u->setParameter(8, 0.0f);
    const size_t lap = 22050;
    std::vector<float> left = sine(lap, 50, 44100, 0.5f), right = left;
    run(*u, left, right);
    u->setParameter(10, 1.0f);
    EXPECT_EQ(u->getTailKind(), 2);
    // Loud new input for twenty laps (a lap is 22050 / 1.5 = 14700 frames):
    // it never reaches the tape, and the loop keeps its level (feedback 1.0).
    const size_t turn = 14700;
    std::vector<float> loud(22 * turn, 0.9f), loudR(loud);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = loudR[i] = (i & 64) ? 0.9f : -0.9f;
    run(*u, loud, loudR);
    auto rms = [](const std::vector<float>& x, size_t from, size_t n) {
        double s = 0;
        for (size_t i = from; i < from + n; ++i)
            s += double(x[i]) * x[i];
        return std::sqrt(s / n);
    };
    const double early = rms(loud, 2 * turn, 10 * turn), late = rms(loud, 12 * turn, 10 * turn);
    EXPECT_GT(early, 0.05);
    EXPECT_NEAR(late, early, 0.02 * early);
    // The square wave is not in it: a 50 Hz sine's echo has no energy at
    // the square's fundamental (44100 / 128 = 344.5 Hz).
    double re = 0, im = 0;
    for (size_t i = 12 * turn; i < 13 * turn; ++i) {
        re += loud[i] * std::cos(2 * M_PI * 344.53 * i / 44100);
        im += loud[i] * std::sin(2 * M_PI * 344.53 * i / 44100);
    }
    EXPECT_LT(std::sqrt(re * re + im * im) / turn, 0.01);
}

TEST(TapeLoopEcho, YearFilterMatchesTheNumpyRecursion)
{
    if (!echokit::pythonHas("numpy"))
        GTEST_SKIP() << "python3 with numpy is not available";
    auto u = make<Retroplex>(29);
    u->setParameter(3, indexToParameterValue(3));
    u->setParameter(1, 0.0f);
    u->setParameter(8, 0.0f);
    u->setParameter(6, indexToParameterValue(27));  // 1987
    u->applyPendingSettings();
    TapeLoopEcho& echo = u->echo();
    const float c = echo.getDisplayValue(1);
    EXPECT_FLOAT_EQ(c, 0.8f * (27.0f / 40.0f) + 0.1f);
    // Noise recorded, then read back a lap later: the filter sees the reads.
    std::mt19937 random(9);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<float> reads, outputs;
    for (int i = 0; i < 8000; ++i) {
        float y;
        echo.processSample(0, &y, noise(random));
        reads.push_back(echo.lastRead(0));
        outputs.push_back(y);
    }
    ASSERT_GT(*std::max_element(reads.begin(), reads.end()), 0.1f) << "the echo came back";
    const std::string dir = brastel::test::makeTempDir("year");
    echokit::writeRaw(dir + "/in.f32", reads);
    std::ostringstream args;
    args.precision(9);
    args << "year " << dir << "/in.f32 " << dir << "/out.f32 " << c;
    ASSERT_FALSE(echokit::reference("echo_reference.py", args.str()).empty());
    const std::vector<float> want = echokit::readRaw<float>(dir + "/out.f32");
    ASSERT_EQ(want.size(), outputs.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR(outputs[i], want[i], 1e-6f + 1e-5f * std::abs(want[i])) << i;
}

// A sox sine through the echo alone: its frequency swings at the flutter
// rate, 12 x (0.01 + 0.99 v) Hz (the phase moves twice per frame by the rate
// over a sixth of the sample rate).
TEST(TapeLoopEcho, FlutterShowsAsFrequencyModulationAtItsRate)
{
    if (!brastel::test::haveTool("sox"))
        GTEST_SKIP() << "sox is not available";
    if (!echokit::pythonHas("numpy"))
        GTEST_SKIP() << "python3 with numpy is not available";
    const std::string dir = brastel::test::makeTempDir("flutter");
    ASSERT_EQ(brastel::test::runCommand("sox -n -r 44100 -e floating-point -b 32 -c 1 -t raw " + dir +
                                        "/sine.f32 synth 4 sine 1000 vol 0.5"),
              0);
    const std::vector<float> tone = echokit::readRaw<float>(dir + "/sine.f32");
    ASSERT_EQ(tone.size(), 176400u);
    for (float knob : {0.3f, 0.6f}) {
        auto u = make<Retroplex>(29);
        u->setParameter(0, 1.0f);
        u->setParameter(2, 0.0f);
        u->setParameter(3, indexToParameterValue(3));
        u->setParameter(1, 0.0f);  // the shortest loop: the echo starts early
        u->setParameter(4, 1.0f);
        u->setParameter(5, knob);
        u->setParameter(8, 0.0f);
        u->setParameter(6, indexToParameterValue(40));  // the filter wide open
        std::vector<float> left(tone), right(tone);
        run(*u, left, right);
        const std::vector<float> echo(left.begin() + 8000, left.end());
        echokit::writeRaw(dir + "/echo.f32", echo);
        std::istringstream got(echokit::reference("echo_reference.py", "flutter " + dir + "/echo.f32 44100"));
        double rate = 0, swing = 0;
        got >> rate >> swing;
        const double want = 12.0 * (0.01 + 0.99 * knob);
        EXPECT_NEAR(rate, want, 0.05 * want) << knob;
        EXPECT_GT(swing, 5.0) << "the frequency swings by several Hz";
    }
}

TEST(TapeLoopEcho, EchoTimesFollowTheSampleRate)
{
    // The same settings at 96 kHz give the same echo time in seconds.
    for (int rate : {44100, 96000}) {
        auto u = make<Retroplex>(29);
        u->setSampleRate(static_cast<float>(rate));
        u->reset();
        EXPECT_EQ(u->echo().sampleRate(), rate);
        u->setParameter(0, 1.0f);
        u->setParameter(1, 0.725f);
        u->setParameter(8, 0.0f);
        u->setParameter(4, 0.0f);
        const size_t frames = rate / 2;
        std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
        left[0] = right[0] = 0.5f;
        run(*u, left, right);
        const long at = firstAbove(left, 1e-9f, 1);
        // Speed 3.475 + 0.5 over a loop of one second.
        EXPECT_NEAR(at / double(rate), 1.0 / 3.975, 0.002) << rate;
    }
}

// A reset forgets what the tape held: the output after it is that of a unit
// whose tape only ever recorded silence.
TEST(TapeLoopEcho, ResetSilencesTheOldTapeWithoutClearingIt)
{
    auto loud = make<Retroplex>(29);
    auto quiet = make<Retroplex>(29);
    for (auto* u : {loud.get(), quiet.get()}) {
        u->setParameter(0, 1.0f);
        u->setParameter(3, indexToParameterValue(2));
    }
    std::vector<float> a = sine(70000, 300, 44100, 0.8f), b(a), silentA(70000, 0.0f), silentB(silentA);
    run(*loud, a, b);
    run(*quiet, silentA, silentB);
    loud->reset();
    quiet->reset();
    std::vector<float> l1 = sine(60000, 700, 44100, 0.3f), r1(l1), l2(l1), r2(l1);
    run(*loud, l1, r1);
    run(*quiet, l2, r2);
    for (size_t i = 0; i < l1.size(); ++i)
        ASSERT_NEAR(l1[i], l2[i], 1e-6f) << i;
    double energy = 0;
    for (float v : l1)
        energy += double(v) * v;
    EXPECT_GT(energy, 10.0) << "the new input echoes";
}

// The tapes exist from construction: a reset and a block before any sample
// rate is set work at 44100 Hz.
TEST(TapeLoopEcho, WorksBeforeTheFirstSampleRate)
{
    TapeLoopEcho engine(0);
    EXPECT_EQ(engine.sampleRate(), 44100);
    ASSERT_NE(engine.tape(0), nullptr);
    ASSERT_NE(engine.tape(1), nullptr);
    engine.reset();
    float y = 0;
    for (int i = 0; i < 1000; ++i)
        engine.processSample(i & 1, &y, 0.5f);
    EXPECT_TRUE(std::isfinite(y));
    EXPECT_EQ(engine.loopLength(0), 4 * 44100);
    engine.setParameter(3, 1.0f);
    EXPECT_EQ(engine.loopLength(0), 22050);
    // The flutter table is a raised sine from 0 through 1.
    EXPECT_NEAR(engine.flutterTable(0), 0.0f, 1e-7f);
    EXPECT_NEAR(engine.flutterTable(4096), 1.0f, 1e-7f);
    EXPECT_NEAR(engine.flutterTable(2048), 0.5f, 1e-6f);
}

// Drive follows the read with an envelope: echoes of a soft and a loud tone
// come out near one level, while without drive they keep the input's ratio.
TEST(TapeLoopEcho, DriveEvensTheEchoLevel)
{
    for (float drive : {0.5f, 0.0f}) {
        double levels[2];
        int k = 0;
        for (float amplitude : {0.1f, 0.8f}) {
            auto u = make<Retroplex>(29);
            u->setParameter(0, 1.0f);
            u->setParameter(2, 0.0f);
            u->setParameter(3, indexToParameterValue(3));
            u->setParameter(1, 0.0f);
            u->setParameter(4, 0.0f);
            u->setParameter(8, drive);
            std::vector<float> l = sine(8000, 200, 44100, amplitude), r(l);
            run(*u, l, r);
            double s = 0;
            for (int i = 3000; i < 8000; ++i)
                s += double(l[i]) * l[i];
            levels[k++] = std::sqrt(s / 5000);
        }
        EXPECT_GT(levels[0], 1e-3) << drive;
        if (drive > 0.0f)
            EXPECT_LT(levels[1] / levels[0], 1.5);
        else
            EXPECT_NEAR(levels[1] / levels[0], 8.0, 0.1);
    }
}
