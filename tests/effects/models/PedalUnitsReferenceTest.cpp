// The pedal and studio units measured with outside tools: sox makes the
// signals, numpy measures levels, responses and harmonic content.
#include "ModelTestKit.h"

#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

// True only when the system Python can import both numpy and scipy.signal, judged by its exit
// status. The output goes to /dev/null, so a missing package ends in a skipped test without noise.
bool haveNumpy()
{
    return runCommand(systemPython() + " -c 'import numpy, scipy.signal' >/dev/null 2>&1") == 0;
}

// A sine of freq Hz at level dB below full scale, made by sox.
bool soxTone(double freq, double seconds, double levelDb, std::vector<float>& v)
{
    const std::string path = makeTempDir("tone") + "/tone.f32";
    std::ostringstream cmd;
    // Raw output has no header, so the file holds nothing but 32-bit floats. The tone is made at
    // full scale and then scaled: -20 dB gives a peak of 0.1, 0 dB leaves 1.0.
    cmd << "sox -n -r 44100 -e floating-point -b 32 -c 1 -t raw " << path << " synth " << seconds << " sine "
        << freq << " vol " << levelDb << " dB";
    if (runCommand(cmd.str()) != 0)
        return false;
    v = readFloats(path);
    return !v.empty();
}

// Reads the command's output as numbers separated by white space and stops at the first word that
// is not one. A failed command gives an empty vector, so callers check the size before they index
// the result.
std::vector<double> numbersOf(const std::string& command)
{
    std::string output;
    std::vector<double> numbers;
    if (runCommand(command, &output) != 0)
        return numbers;
    std::istringstream in(output);
    for (double x; in >> x;)
        numbers.push_back(x);
    return numbers;
}

ModelEffectUnit& asModel(EffectUnit& unit) { return dynamic_cast<ModelEffectUnit&>(unit); }

} // namespace

// Level 1.0 gives three times the output of 0.75, at every input level.
TEST(PedalUnitsReference, StompCompLevelOneIsThreeTimesUnity)
{
    if (!brastel::test::haveTool("sox") || !haveNumpy())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    const std::string dir = makeTempDir("stompcomp");
    // File names are appended in the loops and the script runs once for all of them. Its answers
    // are read back by position, so the order of the loops is part of the test.
    std::string command = systemPython() + " " + sourcePath("tools/fixtures/model_unit_measure.py") + " rms";
    const double levels[] = {-40.0, -30.0, -20.0, -10.0, 0.0};
    for (double db : levels) {
        std::vector<float> tone;
        ASSERT_TRUE(soxTone(1000.0, 0.5, db, tone));
        // 0.75 comes first, so for input level i the unity result is rms[2 * i] and the level 1.0
        // result is rms[2 * i + 1].
        for (float level : {0.75f, 1.0f}) {
            auto unit = makeUnit(39);
            unit->setSampleRate(44100.0f);
            for (int i = 0; i < 3; ++i)
                unit->setParameter(i, 0.5f);
            unit->setParameter(3, level);
            std::vector<float> l = tone, r = tone;
            runUnit(*unit, l, r);
            const std::string path = dir + "/" + std::to_string(int(-db)) + "_" + std::to_string(int(level * 100)) + ".f32";
            writeFloats(path, l);
            command += " " + path;
        }
    }
    const std::vector<double> rms = numbersOf(command);
    ASSERT_EQ(rms.size(), 10u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(levels[i]);
        ASSERT_GT(rms[2 * i], 0.0);
        // The level acts after the compressor, so the ratio holds however strongly a loud tone is
        // compressed.
        EXPECT_NEAR(rms[2 * i + 1] / rms[2 * i], 3.0, 1e-3);
    }
}

// Band 1 "Peaking" at full gain lifts its frequency by 18 dB, and the unit's
// impulse response is the equaliser processor's own.
TEST(PedalUnitsReference, StudioEqPeakingBandGivesEighteenDecibels)
{
    if (!haveNumpy())
        GTEST_SKIP() << "python3 with numpy is needed";
    const std::string dir = makeTempDir("studioeq");
    std::string command = systemPython() + " " + sourcePath("tools/fixtures/model_unit_measure.py") + " response 44100";
    std::vector<std::string> files;
    std::vector<float> frequencies;
    for (float knob : {0.35f, 0.5f, 0.65f}) {
        auto unit = makeUnit(41);
        unit->setSampleRate(44100.0f);
        const float values[8] = {1.0f, knob, 0.5f, indexToParameterValue(1), 0.5f, 0.5f, 0.5f, 0.0f};
        for (int i = 0; i < 8; ++i)
            unit->setParameter(i, values[i]);
        // The value the host returns is taken as the band's frequency in Hz. The knob is the one
        // the unit has just been given, so the script measures at the frequency the band is set
        // to.
        const float hz = asModel(*unit).hosts[0]->setParameter(1, 1, knob);
        frequencies.push_back(hz);

        std::vector<float> l(16384, 0.0f), r(16384, 0.0f);
        l[0] = r[0] = 1.0f;
        // Copied before runUnit overwrites l and r, so both paths get the same impulse.
        std::vector<float> pl = l, pr = r;
        runUnit(*unit, l, r);

        auto alone = std::make_unique<DspProcessorHost>(createDspProcessor(19).release());
        alone->setup(2, 2, 44100.0f);
        // The processor takes a menu as the entry's share of it: entry 1 of three is 1 / 2 = 0.5,
        // where the unit's own parameter takes indexToParameterValue(1).
        const float mapped[8] = {1.0f, knob, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f};
        for (int i = 0; i < 8; ++i)
            alone->setParameter(i, 0, mapped[i]);
        alone->reset();
        runHost(*alone, pl, pr);
        EXPECT_EQ(l, pl) << knob;

        const std::string path = dir + "/ir" + std::to_string(files.size()) + ".f32";
        writeFloats(path, l);
        files.push_back(path);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const std::vector<double> gain = numbersOf(command + " " + std::to_string(frequencies[i]) + " " + files[i]);
        ASSERT_EQ(gain.size(), 1u);
        EXPECT_NEAR(gain[0], 18.0, 0.1) << frequencies[i] << " Hz";
    }
}

// A sox sine sweep (100 to 2000 Hz in 2 s) through each of the eleven pedal
// models at drive 0, 0.5 and 1: the harmonic content along the sweep (numpy:
// what a least-squares fit of the sweep's fundamental leaves, per window)
// does not fall as the drive rises, and full drive distorts.
TEST(PedalUnitsReference, PedalHarmonicsAlongASweepDoNotFallAsDriveRises)
{
    if (!brastel::test::haveTool("sox") || !haveNumpy())
        GTEST_SKIP() << "sox and python3 with numpy are needed";
    const std::string dir = makeTempDir("sweep");
    const std::string path = dir + "/sweep.f32";
    ASSERT_EQ(runCommand("sox -n -r 44100 -e floating-point -b 32 -c 1 -t raw " + path +
                         " synth 2 sine 100-2000 vol -20 dB"),
              0);
    const std::vector<float> sweep = readFloats(path);
    ASSERT_EQ(sweep.size(), 88200u);
    // The rate, the end frequencies and the length repeat those of the sox command above, because
    // the script fits the fundamental of that very sweep. Change both together.
    std::string command = systemPython() + " " + sourcePath("tools/fixtures/model_unit_measure.py") +
                          " sweep 44100 100 2000 2 0.1";
    // Drive is the inner loop, so model m at drive step d lands in h[3 * m + d]: model 4 at full
    // drive is h[14].
    for (int model = 0; model < 11; ++model)
        for (int d = 0; d < 3; ++d) {
            auto unit = makeUnit(34);
            unit->setSampleRate(44100.0f);
            unit->setParameter(1, 0.5f);
            unit->setParameter(2, 0.5f);
            unit->setParameter(3, indexToParameterValue(model));
            unit->setParameter(0, 0.5f * float(d));
            std::vector<float> l = sweep, r = sweep;
            runUnit(*unit, l, r);
            const std::string out = dir + "/m" + std::to_string(model) + "_" + std::to_string(d) + ".f32";
            writeFloats(out, l);
            command += " " + out;
        }
    const std::vector<double> h = numbersOf(command);
    ASSERT_EQ(h.size(), 33u);
    for (int model = 0; model < 11; ++model) {
        SCOPED_TRACE(testing::Message() << "model " << model << ": " << h[3 * model] << " " << h[3 * model + 1] << " "
                                        << h[3 * model + 2]);
        // A drop of up to 0.5 still passes: -20.0 followed by -20.4 is accepted, since -20.0 <=
        // -19.9, while -20.6 fails.
        EXPECT_LE(h[3 * model], h[3 * model + 1] + 0.5);
        EXPECT_LE(h[3 * model + 1], h[3 * model + 2] + 0.5);
        EXPECT_GT(h[3 * model + 2], -40.0) << "full drive must distort";
    }
}
