// Notes of the layered-synth voice on its own layer oscillator, written to WAV
// with python's wave module and measured by outside tools: numpy for pitch
// ratios and FM sidebands, sox stats for pan balance and the fade ramp.
#include "OscillatorAnalysis.h"
#include "StoredEnvelope.h"
#include "SynthVoice.h"
#include "TestSupport.h"
#include "VoiceTestSupport.h"
#include "WavetableSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using brastel::test::haveTool;
using brastel::test::runCommand;

using voice_test::holdingEnvelope;

namespace {

constexpr float kRate = 44100.0f;

// One element playing the voice's own layer oscillator (see OscillatorFeeds).
struct OscillatorVoice : voice_test::OscillatorFeeds {
    SynthVoice voice{1};
    AudioBlock block;

    void start() { voice_test::startSineOscillator(voice, *this, kRate); }

    // Interleaved stereo; release(n) at block releaseAt when given.
    std::vector<float> render(int blocks, int releaseAt = -1, int fade = 0) {
        std::vector<float> out;
        AudioBlock* outs[1] = {&block};
        float gains[1] = {1.0f}, previous[1] = {-1.0f};
        for (int b = 0; b < blocks; ++b) {
            if (b == releaseAt)
                voice.release(fade);
            block.initStereo();
            voice.render(outs, 0, gains, previous);
            for (int k = 0; k < 128; ++k) {
                out.push_back(block.channel(0)[k]);
                out.push_back(block.channel(1)[k]);
            }
        }
        return out;
    }
};

std::vector<float> leftOf(const std::vector<float>& stereo, size_t from = 0) {
    std::vector<float> left;
    for (size_t k = 2 * from; k < stereo.size(); k += 2)
        left.push_back(stereo[k]);
    return left;
}

double numpyPitch(const std::vector<float>& mono) {
    const std::string path = oscillator_analysis::writeFloats("voice.f32", mono.data(), mono.size());
    const auto rows = oscillator_analysis::analyse("pitch '" + path + "' 44100");
    return rows.empty() ? 0.0 : rows[0][0];
}

// The stereo render as a 16-bit WAV written by python's wave module.
std::string writeWav(const std::vector<float>& stereo, const std::string& name) {
    const std::string raw = oscillator_analysis::writeFloats(name + ".f32", stereo.data(), stereo.size());
    const std::string wav = raw.substr(0, raw.size() - 4) + ".wav";
    const std::string command = brastel::test::systemPython() + " '" +
                                brastel::test::sourcePath("tests/synth/scripts/voice_fixtures.py") + "' stereo '" +
                                raw + "' '" + wav + "'";
    return runCommand(command) == 0 ? wav : std::string();
}

// "RMS lev dB" of sox stats: overall, left, right.
std::vector<double> soxRmsLevels(const std::string& wav, const std::string& effects = "") {
    std::string output;
    std::vector<double> levels;
    if (runCommand("sox '" + wav + "' -n " + effects + " stats 2>&1", &output) != 0)
        return levels;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("RMS lev dB", 0) != 0)
            continue;
        std::istringstream values(line.substr(10));
        std::string v;
        while (values >> v)
            levels.push_back(v == "-inf" ? -1000.0 : std::stod(v));
    }
    return levels;
}

} // namespace

TEST(SynthVoiceRender, CoarseFineAndBendFeedsSetTheSoundingPitch) {
    struct Case {
        float coarse, fine, bend;
        double hz;
    } cases[] = {{0.5f, 0.5f, 0.5f, 440.0},
                 {1.0f, 0.5f, 0.5f, 7040.0},
                 {0.0f, 0.5f, 0.5f, 27.5},
                 {0.75f, 0.5f, 0.5f, 1760.0},
                 {0.5f, 0.75f, 0.5f, 440.0 * std::pow(2.0, 0.5)},
                 {0.5f, 0.5f, 1.0f, 1760.0},
                 {0.5f, 0.5f, 0.0f, 110.0}};
    for (const Case& c : cases) {
        OscillatorVoice v;
        v.coarse.base = c.coarse;
        v.fine.base = c.fine;
        v.bend.base = c.bend;
        v.start();
        const std::vector<float> out = v.render(400);
        EXPECT_NEAR(numpyPitch(leftOf(out, 4096)), c.hz, c.hz * 0.001)
            << "coarse " << c.coarse << " fine " << c.fine << " bend " << c.bend;
    }
}

TEST(SynthVoiceRender, FmPutsSidebandsAtTheModulatorFrequency) {
    OscillatorVoice v;
    v.fmKind = 1;              // sine modulator following the pitch
    v.fmFrequency.base = 0.25f; // 880 x 2 x 0.25 = 440, sounding at 220 Hz
    v.fmDepth.base = 0.2f;      // D = 0.1: +-44 Hz around 440 Hz, index 0.2
    v.start();
    const std::vector<float> out = leftOf(v.render(400), 4096);
    const std::string path = oscillator_analysis::writeFloats("fm.f32", out.data(), out.size());
    const auto rows = oscillator_analysis::analyse("amplitudes '" + path + "' 44100 440 220 660 550 330");
    ASSERT_EQ(rows.size(), 5u);
    const double carrier = rows[0][1];
    ASSERT_GT(carrier, 0.1);
    // The modulator's sine has the oscillator's own peak A (its table is not
    // at full scale): the index is 0.2 A, and the first-order sidebands are
    // J1 / J0 of it.
    WavetableOscillator probe;
    probe.start(kSineTable, nullptr, 0, 880.0f, kRate, 0.0f, 0.0f, 0.05f);
    float peak = 0.0f;
    for (int b = 0; b < 8; ++b) {
        float l[128], r[128];
        probe.render(l, r, 128, 0, nullptr, 0.0f, 0.0f, 1.0f);
        for (float x : l)
            peak = std::max(peak, std::fabs(x));
    }
    const double beta = 0.2 * peak;
    const double j0 = 1.0 - beta * beta / 4.0 + std::pow(beta, 4) / 64.0;
    const double j1 = beta / 2.0 - std::pow(beta, 3) / 16.0;
    EXPECT_NEAR(rows[1][1] / carrier, j1 / j0, 0.005);
    EXPECT_NEAR(rows[2][1] / carrier, j1 / j0, 0.005);
    EXPECT_LT(rows[3][1] / carrier, 0.003);
    EXPECT_LT(rows[4][1] / carrier, 0.003);

    // Without a key the modulator is off: no sidebands.
    OscillatorVoice plain;
    plain.fmKind = 1;
    plain.fmFrequency.base = 0.25f;
    plain.fmDepth.base = 0.2f;
    plain.start();
    plain.voice.setKey(128, 0);
    const std::vector<float> clean = leftOf(plain.render(400), 4096);
    const std::string cleanPath = oscillator_analysis::writeFloats("nofm.f32", clean.data(), clean.size());
    const auto cleanRows = oscillator_analysis::analyse("amplitudes '" + cleanPath + "' 44100 440 220 660");
    ASSERT_EQ(cleanRows.size(), 3u);
    EXPECT_LT(cleanRows[1][1] / cleanRows[0][1], 0.003);
    EXPECT_LT(cleanRows[2][1] / cleanRows[0][1], 0.003);
}

TEST(SynthVoiceRender, SoxMeasuresThePanBalance) {
    if (!haveTool("sox"))
        GTEST_SKIP() << "sox is needed";
    struct Case {
        float pan;
        double leftMinusRight;
    } cases[] = {{0.5f, 0.0}, {0.25f, 6.02}, {0.75f, -6.02}, {0.125f, 20.0 * std::log10(1.0 / 0.25)}};
    double centre = 0.0;
    for (const Case& c : cases) {
        OscillatorVoice v;
        v.pan.base = c.pan;
        v.start();
        std::vector<float> out = v.render(200);
        out.erase(out.begin(), out.begin() + 2 * 4096);
        const std::string wav = writeWav(out, "pan");
        ASSERT_FALSE(wav.empty());
        const std::vector<double> levels = soxRmsLevels(wav);
        ASSERT_EQ(levels.size(), 3u) << c.pan;
        EXPECT_NEAR(levels[1] - levels[2], c.leftMinusRight, 0.1) << c.pan;
        // The near side keeps the full level.
        if (c.pan == 0.5f)
            centre = levels[1];
        EXPECT_NEAR(std::max(levels[1], levels[2]), centre, 0.05) << c.pan;
    }
    // The level feed: half the level is 6 dB down on both sides.
    OscillatorVoice quiet;
    quiet.level.base = 0.25f;
    quiet.start();
    std::vector<float> out = quiet.render(200);
    out.erase(out.begin(), out.begin() + 2 * 4096);
    const std::vector<double> levels = soxRmsLevels(writeWav(out, "quiet"));
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_NEAR(levels[1] - centre, -6.02, 0.1);
    EXPECT_NEAR(levels[2] - centre, -6.02, 0.1);
}

TEST(SynthVoiceRender, SoxMeasuresTheSquaredFadeRamp) {
    if (!haveTool("sox"))
        GTEST_SKIP() << "sox is needed";
    OscillatorVoice v;
    v.start();
    // 0.5 s of note, then a fade of 22016 frames (172 blocks), then silence.
    const int fade = 22016;
    std::vector<float> out = v.render(172 + 172 + 100, 172, fade);
    const std::string wav = writeWav(out, "fade");
    ASSERT_FALSE(wav.empty());
    const double start = 172.0 * 128.0 / kRate;
    const double length = fade / kRate;
    const std::vector<double> steady = soxRmsLevels(wav, "trim 0.25 0.2");
    ASSERT_EQ(steady.size(), 3u);
    // Gain (1 - t / T)^2: its mean square over each tenth of the fade.
    for (int segment = 0; segment < 9; ++segment) {
        const double t0 = segment * 0.1 * length, t1 = t0 + 0.1 * length;
        double sum = 0.0;
        const int steps = 1000;
        for (int k = 0; k < steps; ++k) {
            const double g = std::pow(1.0 - (t0 + (t1 - t0) * (k + 0.5) / steps) / length, 2.0);
            sum += g * g;
        }
        const double expectedDb = 10.0 * std::log10(sum / steps);
        std::ostringstream trim;
        trim.precision(9);
        trim << "trim " << start + t0 << " " << (t1 - t0);
        const std::vector<double> levels = soxRmsLevels(wav, trim.str());
        ASSERT_EQ(levels.size(), 3u);
        EXPECT_NEAR(levels[1] - steady[1], expectedDb, segment < 7 ? 0.2 : 1.0) << segment;
    }
    const std::vector<double> after = soxRmsLevels(wav, "trim " + std::to_string(start + length + 0.01));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_LT(after[1], -120.0);
}
