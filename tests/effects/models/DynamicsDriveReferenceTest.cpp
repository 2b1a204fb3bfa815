// The gate, the drive and the compressors measured with outside tools: sox
// makes the tones and the noise, numpy fits levels and lags, scipy designs the
// reference filters, and python3 runs the compressors' laws on the same tones.
#include "CompressorModels.h"
#include "DriveProcessor.h"
#include "LowpassGateProcessor.h"
#include "ProcessorDrive.h"
#include "VocalCompressor.h"

#include "OutsideTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>

namespace {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

using outside::haveScipy;
using outside::numbersOf;

// A tone of freq Hz at level dB below full scale, made by sox.
bool soxTone(double freq, double seconds, double levelDb, std::vector<float>& v)
{
    // levelDb goes to sox's vol effect as a signed gain, so callers pass -40, not 40, for a tone
    // 40 dB down; at 1000 Hz the text becomes "sine 1000 vol -40 dB".
    std::ostringstream synth;
    synth << "sine " << freq << " vol " << levelDb << " dB";
    return outside::sox(synth.str(), seconds, v);
}

// The command ends without a space, so whatever is appended has to bring its own, as " curve " and
// " peaks " do below.
std::string script() { return systemPython() + " " + sourcePath("tools/fixtures/compressor_law_reference.py"); }

// Tones at -40 to 0 dBFS through processors that `make` sets up; the law of
// `model` runs on the same tones in python. Returns the processor's levels and
// their differences from the law, level by level.
std::vector<double> staticCurve(const std::function<std::unique_ptr<DspProcessor>()>& make, const std::string& model,
                                const std::vector<double>& levels)
{
    const std::string dir = makeTempDir("curve");
    std::string args;
    for (size_t k = 0; k < levels.size(); ++k) {
        std::vector<float> x;
        // The empty result fails the size check in expectCurve, so a failed sox call shows up
        // there as a wrong count of numbers and not as a skipped level.
        if (!soxTone(1000.0, 1.0, levels[k], x))
            return {};
        // A fresh processor for each level keeps the gain reduction built up by one tone from
        // leaking into the measurement of the next.
        std::unique_ptr<DspProcessor> p = make();
        std::vector<float> l, r;
        ProcessorDrive drive;
        drive.run(*p, x, x, l, r);
        // The output's length decides: the input is brought to the same number of samples, so
        // python compares two files of equal length.
        x.resize(l.size());
        const std::string in = dir + "/in" + std::to_string(k) + ".f32";
        const std::string out = dir + "/out" + std::to_string(k) + ".f32";
        writeFloats(in, x);
        writeFloats(out, l);
        // The files go in as pairs, input before output, in the order of levels. The script
        // answers with two numbers per pair, so level k ends up at n[2k] and its difference from
        // the law at n[2k + 1].
        args += " " + in + " " + out;
    }
    // The 1000 repeats the frequency given to soxTone above; change both together.
    return numbersOf(script() + " curve " + model + " 44100 1000" + args);
}

void expectCurve(const std::vector<double>& n, size_t count, double tolerance, const char* what)
{
    // The size is asserted before any indexing, as a short list would be read past its end. The
    // assertion leaves only this helper, and the calling test goes on. A count of at least 1 is
    // needed for the last check, which reads the entry at count - 1.
    ASSERT_EQ(n.size(), 2 * count) << what;
    for (size_t k = 0; k < count; ++k)
        EXPECT_NEAR(n[2 * k + 1], 0.0, tolerance) << what << " at level " << k << ": output " << n[2 * k] << " dBFS";
    // The curve compresses: 40 dB of input make less than 40 dB of output.
    EXPECT_LT(n[2 * (count - 1)] - n[0], 39.0) << what;
}

// The order matters: expectCurve takes the last level minus the first as 40 dB of input and wants
// under 39 dB between the two outputs. Levels out of order, or over another span, would make that
// check meaningless.
const std::vector<double> kLevels = {-40, -30, -20, -12, -6, 0};

} // namespace

TEST(DynamicsDriveReference, ModelAStaticCurveFollowsItsLaw)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with scipy is not available";
    // The knobs stay the same for the three steps; only the step changes, in the processor and in
    // the model string, which reads "a:2:0.2:0.4" for step 2.
    for (int step : {0, 2, 4}) {
        const auto n = staticCurve(
            [step] {
                std::unique_ptr<CompressorModelA> a(new CompressorModelA);
                a->setValue(0, 0, -24.0f); // input drive 1
                a->setValue(1, 0, 0.0f);   // output gain 1
                // Attack and release are set here as plain values but reach the python law as
                // positions: 1.4 / 7 = 0.2 and 2.8 / 7 = 0.4. A change here needs the matching
                // change in the model string.
                a->setValue(2, 0, 1.4f);   // attack position 0.2
                a->setValue(3, 0, 2.8f);   // release position 0.4
                a->setValue(4, 0, static_cast<float>(step));
                a->setNormalized(11, 0, 1.0f);
                a->reset();
                return std::unique_ptr<DspProcessor>(std::move(a));
            },
            "a:" + std::to_string(step) + ":0.2:0.4", kLevels);
        // The temporary string lives until this whole statement ends, so the pointer from c_str()
        // stays valid during the call.
        expectCurve(n, kLevels.size(), 0.1, ("model A step " + std::to_string(step)).c_str());
    }
}

TEST(DynamicsDriveReference, ModelBStaticCurveFollowsItsLaw)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with scipy is not available";
    const auto n = staticCurve(
        [] {
            std::unique_ptr<CompressorModelB> b(new CompressorModelB);
            // These four positions are repeated in the model string "b:0.7:0.3:0.75:0.4", in the
            // same order: threshold, attack, ratio, release. Processor and law describe the same
            // compressor only while the two lists agree.
            b->setNormalized(0, 0, 0.7f);  // threshold
            b->setNormalized(1, 0, 0.3f);  // attack
            b->setNormalized(2, 0, 0.75f); // ratio network step 1
            b->setNormalized(3, 0, 0.4f);  // release
            b->setValue(4, 0, 0.0f);
            b->setValue(10, 0, 0.0f);
            b->setValue(14, 0, 0.0f);
            b->setNormalized(13, 0, 1.0f);
            b->reset();
            return std::unique_ptr<DspProcessor>(std::move(b));
        },
        "b:0.7:0.3:0.75:0.4", kLevels);
    expectCurve(n, kLevels.size(), 0.1, "model B");
}

TEST(DynamicsDriveReference, BandCompressorAndLevellerStaticCurvesFollowTheirLaws)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with scipy is not available";
    // Unlike "a:" and "b:", the names "band" and "leveller" carry no settings, so nothing set on
    // these two processors is passed on to the python law. Changing a knob here moves the measured
    // curve but not the reference.
    const auto band = staticCurve(
        [] {
            std::unique_ptr<BandCompressorProcessor> p(new BandCompressorProcessor);
            p->setValue(0, 0, 0.0f);
            p->setValue(2, 0, 50.0f);
            p->setValue(3, 0, 100.0f);
            p->setValue(4, 0, 0.0f);
            p->reset();
            return std::unique_ptr<DspProcessor>(std::move(p));
        },
        "band", kLevels);
    expectCurve(band, kLevels.size(), 0.1, "band compressor");
    const auto lev = staticCurve(
        [] {
            std::unique_ptr<LevellerProcessor> p(new LevellerProcessor);
            p->setValue(0, 0, 0.0f);
            p->setValue(1, 0, 100.0f);
            p->setValue(2, 0, 50.0f);
            p->setValue(3, 0, 0.0f);
            p->reset();
            return std::unique_ptr<DspProcessor>(std::move(p));
        },
        "leveller", kLevels);
    // The leveller is allowed 0.25 dB from its law, where the other compressors get 0.1 dB.
    expectCurve(lev, kLevels.size(), 0.25, "leveller");
}

TEST(DynamicsDriveReference, GateLowpassMatchesTheBilinearFortyHertzDesign)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with scipy is not available";
    // The same five frequencies are written out again in the command below, after the rate and the
    // 40 Hz corner. The results are matched by position, so both lists need the same order.
    const std::vector<double> freqs = {20, 40, 80, 160, 400};
    const std::vector<double> want =
        numbersOf(script() + " lowpass 44100 40 20 40 80 160 400");
    ASSERT_EQ(want.size(), freqs.size());
    for (size_t k = 0; k < freqs.size(); ++k) {
        std::vector<float> x;
        // At -70 dB the tone lies 65 dB under the threshold set below, so the filter is measured
        // at rest and not while the level moves it.
        ASSERT_TRUE(soxTone(freqs[k], 2.0, -70.0, x));
        LowpassGateProcessor gate;
        gate.setNormalized(0, 0, 1.0f); // threshold -5 dB: the control stays near 0
        std::vector<float> l, r;
        ProcessorDrive drive;
        drive.run(gate, x, x, l, r);
        double in = 0.0, out = 0.0;
        // Only the second half is summed, which leaves out the filter's settling. About one second
        // remains, so even the 20 Hz tone contributes some 20 cycles.
        for (size_t i = l.size() / 2; i < l.size(); ++i) {
            in += static_cast<double>(x[i]) * x[i];
            out += static_cast<double>(l[i]) * l[i];
        }
        // These are sums of squares, hence 10 and not 20 before the logarithm: half the amplitude
        // gives a ratio of 0.25, or -6.02 dB. The tone's own level and the number of samples
        // cancel out in the ratio.
        EXPECT_NEAR(10.0 * std::log10(out / in), want[k], 0.15) << freqs[k] << " Hz";
    }
}

TEST(DynamicsDriveReference, DriveTonePeaksMatchTheDesignAtFourTimesTheRate)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with scipy is not available";
    const struct {
        int type;
        float dB, hz, q;
    } peaks[] = {{3, 3, 250, 1.5f}, {4, 3, 450, 1.2f}, {5, 3, 800, 1.0f},
                 {6, 4, 2000, 0.8f}, {7, 4, 4000, 0.65f}, {8, 10, 632, 0.075f}};
    for (float rate : {44100.0f, 96000.0f}) {
        std::ostringstream cmd;
        // Four times the rates gives 176400 and 384000. Both fit the stream's default six digits,
        // so they are printed in full; a value of a million or more would come out in exponent
        // form.
        cmd << script() << " peaks " << 4.0 * rate;
        for (const auto& p : peaks)
            cmd << " " << p.dB << " " << p.hz << " " << p.q;
        const std::vector<double> want = numbersOf(cmd.str());
        // Five magnitudes for each of the six peaks, peak by peak: type 5 is row 2, so its value
        // at twice the centre (k = 3) is want[13].
        ASSERT_EQ(want.size(), 5u * 6u);
        for (size_t j = 0; j < 6; ++j) {
            const auto& p = peaks[j];
            DriveProcessor d;
            d.setup(2, 2, rate);
            d.setValue(2, 0, static_cast<float>(p.type));
            // The command carries only gain, centre and Q, so the script picks its five
            // frequencies itself, and this list has to match them in value and order. For the 250
            // Hz peak they are 50, 125, 250, 500 and 15000 Hz.
            const float at[5] = {50.0f, p.hz / 2, p.hz, p.hz * 2, 15000.0f};
            for (int k = 0; k < 5; ++k)
                // Single-precision coefficients of a low peak at 384 kHz
                // stray by a few hundredths of a decibel.
                EXPECT_NEAR(20.0 * std::log10(d.channel(0).tone.magnitudeAt(at[k])), want[5 * j + k], 0.05)
                    << "type " << p.type << " at " << at[k] << " Hz, rate " << rate;
        }
    }
}

TEST(DynamicsDriveReference, DriveHarmonicsRiseWithDriveForEveryType)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with scipy is not available";
    std::vector<float> x;
    ASSERT_TRUE(soxTone(441.0, 1.0, -6.0, x));
    const std::string dir = makeTempDir("harmonics");
    std::string files;
    // The drives rise within each type, and the files are listed in that order, so the result for
    // type t at drive step s is h[3t + s].
    for (int type = 0; type < DriveProcessor::kTypes; ++type) {
        for (float dB : {-12.0f, 3.0f, 18.0f}) {
            DriveProcessor d;
            d.setValue(2, 0, static_cast<float>(type));
            d.setValue(0, 0, dB);
            d.setValue(5, 0, 0.0f);
            d.reset();
            std::vector<float> l, r;
            ProcessorDrive drive;
            drive.run(d, x, x, l, r);
            const std::string path = dir + "/t" + std::to_string(type) + "_" + std::to_string(int(dB)) + ".f32";
            writeFloats(path, l);
            files += " " + path;
        }
    }
    // At 44100 Hz one period of the 441 Hz tone is exactly 100 samples.
    const std::vector<double> h = numbersOf(systemPython() + " " + sourcePath("tools/fixtures/harmonic_content.py") +
                                            " 44100 441 0.3" + files);
    ASSERT_EQ(h.size(), 3u * DriveProcessor::kTypes);
    for (int type = 0; type < DriveProcessor::kTypes; ++type) {
        // For type 2 this compares h[7] with h[6], then h[8] with h[7]. Both steps must rise
        // strictly, so a type that ignores its drive fails.
        EXPECT_GT(h[3 * type + 1], h[3 * type]) << "type " << type;
        EXPECT_GT(h[3 * type + 2], h[3 * type + 1]) << "type " << type;
    }
}

TEST(DynamicsDriveReference, DriveParallelZeroArrivesFourSamplesLate)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with numpy is not available";
    std::vector<float> x;
    std::string why;
    const std::string path = makeTempDir("sweep") + "/sweep.f32";
    // A sweep serves better than a steady tone here: a tone looks the same after every whole
    // period, so its lag would be ambiguous, while a sweep lines up with itself at one shift.
    ASSERT_EQ(runCommand("sox -n -r 44100 -e floating-point -b 32 -c 1 -t raw " + path +
                         " synth 1 sine 100-15000 vol 0.5"),
              0);
    x = readFloats(path);
    for (int type = 0; type < DriveProcessor::kTypes; ++type) {
        DriveProcessor d;
        d.setValue(2, 0, static_cast<float>(type));
        d.setValue(7, 0, 0.0f);
        d.reset();
        std::vector<float> l, r;
        ProcessorDrive drive;
        drive.run(d, x, x, l, r);
        const std::string dir = makeTempDir("lag");
        // x is also the input of the next type's run, so a change of length made here carries over
        // to the rounds that follow.
        x.resize(l.size());
        writeFloats(dir + "/in.f32", x);
        writeFloats(dir + "/out.f32", l);
        const std::vector<double> n = numbersOf(systemPython() + " " + sourcePath("tools/fixtures/delay_lag.py") +
                                                " " + dir + "/in.f32 " + dir + "/out.f32 32");
        ASSERT_EQ(n.size(), 2u);
        // The lag is compared exactly, with no tolerance: a delay of 3 or 5 samples fails.
        EXPECT_EQ(n[0], 4.0) << type;
    }
}
