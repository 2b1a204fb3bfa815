// What the layered synth plays, measured outside the code: sox makes the
// sample (a sine at the root key's pitch), the part renders notes through a
// layer playing it, and numpy's FFT measures the rendered pitch. The legato
// and pedal cases are written as WAV files and checked with numpy as well.
#include "../synth/VoiceTestSupport.h"
#include "LayeredTestPart.h"
#include "PartParameterLayout.h"
#include "StoredEnvelope.h"
#include "AudioBlock.h"
#include "SineInstrument.h"
#include "ToneMeasures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace brastel::test;

namespace {

constexpr float kRootHz = 261.6256f; // key 60

bool haveTools()
{
    return haveTool("sox") && runCommand(systemPython() + " -c 'import numpy'") == 0;
}

// sox's sine: mono 32-bit float samples.
std::vector<float> soxSine(float hz, float seconds)
{
    const std::string path = makeTempDir("sine") + "/sine.f32";
    std::ostringstream command;
    command << "sox -n -r 44100 -e floating-point -b 32 -c 1 -t raw " << path << " synth " << seconds << " sine "
            << hz << " vol 0.5";
    if (runCommand(command.str()) != 0)
        return {};
    const std::string bytes = readFileBytes(path);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// The voices render as the part's render runs them.
std::vector<float> renderLeft(LayeredTestPart& part, int blocks) { return renderVoicesLeft(part, blocks); }

std::string writeWav(const std::vector<float>& samples, const std::string& name)
{
    const std::string dir = makeTempDir("wav");
    const std::string raw = dir + "/" + name + ".f32";
    const std::string wav = dir + "/" + name + ".wav";
    writeFileBytes(raw, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float)));
    runCommand("sox -r 44100 -e floating-point -b 32 -c 1 -t raw " + raw + " " + wav);
    return wav;
}

// numpy's answer to a small script over the WAV file (sox turns it back into
// raw 32-bit floats, which numpy reads as x).
std::string numpyAnswer(const std::string& wav, const std::string& body)
{
    const std::string dir = makeTempDir("py");
    const std::string raw = dir + "/x.f32";
    runCommand("sox " + wav + " -e floating-point -b 32 -t raw " + raw);
    const std::string script = dir + "/measure.py";
    writeFileBytes(script, "import numpy as np, sys\nx = np.fromfile(sys.argv[1], dtype=np.float32)\n" + body);
    std::string output;
    runCommand(systemPython() + " " + script + " " + raw, &output);
    return output;
}

float numpyPitch(const std::vector<float>& samples, const std::string& name)
{
    const std::string answer = numpyAnswer(
        writeWav(samples, name),
        "x = x[2048:2048 + 16384] * np.hanning(16384)\n"
        "s = np.abs(np.fft.rfft(x, 262144))\n"
        "print(np.argmax(s) * 44100.0 / 262144)\n");
    return answer.empty() ? -1.0f : std::stof(answer);
}

std::unique_ptr<LayeredTestPart> sinePart(SineInstrument& sine)
{
    auto part = std::make_unique<LayeredTestPart>();
    // Layer A alone plays the sine at full sub-layer 1 level.
    part->setLayerSource(1, false);
    part->setValue(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerActive), 1.0f);
    part->setValue(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerVolume), 0.75f);
    // The modulated values take their bases as the deferred pass gives them.
    part->applyParameterChange(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kTimbre), 0.5f);
    part->applyParameterChange(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kMogrify), 0.0f);
    for (int j = 0; j < 4; ++j)
        part->applyParameterChange(RhLayeredSynth::playbackParameter(0, RhLayeredSynth::kSubLayerMute + j), 0.0f);
    part->layerSources(0).setSource(sine.instrument.get(), 0, 0, 127);
    // Key tracking: the sample follows the played key.
    part->setChoice(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kKeyTrackPlace), 2);
    // An amplitude envelope that holds while the key is down, copied with
    // its settings into layer A's envelope.
    // The pending parameter pass (which sets the envelope's stages from the
    // part's parameters) runs first.
    part->flushParameterChanges();
    StoredEnvelope holding;
    voice_test::holdingEnvelope(holding, 200);
    // The part plays a layer envelope's lengths as its times give them
    // (0.01 on the axis is a second): times for the same lengths.
    for (int i = 0; i < holding.count(); ++i)
        holding.setTime(i + 1, holding.getTime(i) + static_cast<float>(holding.getLength(i)) / (100.0f * 44100.0f));
    part->setEnvelope(PartLayout::ampEnvelopeFirstIndex(0), holding);
    return part;
}

} // namespace

TEST(LayeredSynthSound, ANoteAtTheRootKeySoundsTheSampleAndAnOctaveUpDoubles)
{
    if (!haveTools())
        GTEST_SKIP() << "sox or numpy missing";
    const std::vector<float> samples = soxSine(kRootHz, 2.0f);
    ASSERT_EQ(samples.size(), 88200u);
    SineInstrument sine(samples, 60);
    struct Case {
        int key;
        float hz;
    };
    const Case cases[] = {{60, kRootHz}, {72, 2.0f * kRootHz}, {48, 0.5f * kRootHz}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto part = sinePart(sine);
        part->send(0x90, c.key, 127);
        const std::vector<float> out = renderLeft(*part, 160);
        ASSERT_GT(part->prepared_[0].zoneCount, 0);
        EXPECT_EQ(part->prepared_[0].zoneNote, c.key);
        EXPECT_NEAR(numpyPitch(out, "key" + std::to_string(c.key)), c.hz, c.hz * 0.003f);
    }
}

TEST(LayeredSynthSound, LegatoHandOverSilencesTheOldNoteWithinABlock)
{
    if (!haveTools())
        GTEST_SKIP() << "sox or numpy missing";
    SineInstrument sine(soxSine(kRootHz, 2.0f), 60);
    auto part = sinePart(sine);
    part->setValue(RhLayeredSynth::kUseLegato, 1.0f);
    part->setChoice(RhLayeredSynth::kLegatoInterval, 1);
    part->send(0x90, 60, 127);
    std::vector<float> out = renderLeft(*part, 40);
    part->send(0x90, 62, 127);
    const std::vector<float> after = renderLeft(*part, 120);
    out.insert(out.end(), after.begin(), after.end());
    // Before the second note only 261.6 Hz; from the block after the hand-over
    // on only the new note (293.7 Hz): the old one's band is 40 dB down.
    const std::string answer = numpyAnswer(writeWav(out, "legato"),
                                           "def level(seg, hz):\n"
                                           "    s = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), 1 << 18))\n"
                                           "    f = np.arange(len(s)) * 44100.0 / (1 << 18)\n"
                                           "    return s[(f > hz - 4) & (f < hz + 4)].max()\n"
                                           "a = x[1024:5120]\n"
                                           "b = x[40 * 128 + 256:40 * 128 + 256 + 8192]\n"
                                           "print(level(a, 261.63) / level(a, 293.66), level(b, 293.66) / "
                                           "level(b, 261.63))\n");
    float before = 0.0f, later = 0.0f;
    ASSERT_EQ(std::sscanf(answer.c_str(), "%f %f", &before, &later), 2) << answer;
    EXPECT_GT(before, 30.0f);
    EXPECT_GT(later, 100.0f);
}

TEST(LayeredSynthSound, AtPedalUpARestruckKeySoundsAsOneVoice)
{
    if (!haveTools())
        GTEST_SKIP() << "sox or numpy missing";
    SineInstrument sine(soxSine(kRootHz, 2.0f), 60);
    const std::string rms = "print(np.sqrt(np.mean(x[-20 * 128:] ** 2)))\n";

    auto single = sinePart(sine);
    single->send(0x90, 60, 127);
    const float one = std::stof(numpyAnswer(writeWav(renderLeft(*single, 40), "one"), rms));
    ASSERT_GT(one, 0.1f);

    // Down, struck, let go (held by the pedal), struck again: two voices.
    auto part = sinePart(sine);
    part->send(0xB0, 64, 127);
    part->send(0x90, 60, 127);
    part->renderBlock();
    part->send(0x80, 60, 0);
    part->send(0x90, 60, 127);
    part->renderBlock();
    ASSERT_EQ(part->soundingVoices(60), 2);
    std::vector<float> out = renderLeft(*part, 20);
    // Up: the damper sweep and the pedal-up rule leave one voice.
    part->send(0xB0, 64, 0);
    part->renderBlock();
    const std::vector<float> after = renderLeft(*part, 40);
    out.insert(out.end(), after.begin(), after.end());
    EXPECT_EQ(part->soundingVoices(60), 1);
    const float lifted = std::stof(numpyAnswer(writeWav(out, "pedal"), rms));
    EXPECT_NEAR(lifted, one, 0.05f * one);
}

// A sampled layer (sox's sine, key 69 at 440 Hz) through its modulators and
// its unison stack: ring modulation at depth 1 by a sine at half the note
// leaves the sum and the difference with the note itself 30 dB below; FM by
// the same sine puts sidebands at 220 and 660 Hz as J1 / J0 of the index the
// synthesis layer plays (depth x the modulator's peak, the peak taken from
// the ring's sidebands); two wide unison voices at full spread sound an
// octave either side.
TEST(LayeredSynthSound, ASampledLayerPlaysThroughItsModulatorsAndUnison)
{
    if (!haveTools())
        GTEST_SKIP() << "sox or numpy missing";
    SineInstrument sine(soxSine(kRootHz, 2.0f), 60);
    constexpr double kRate = 44100.0;
    auto levelAt = [](const std::vector<float>& s, double hz) {
        return partialDecibels(s, size_t(0.2 * kRate), size_t(0.4 * kRate), kRate, hz);
    };
    // Layer A's voice-block places, then a note of 0.7 s at 440 Hz.
    auto play = [&](const std::vector<std::pair<int, float>>& places) {
        auto part = sinePart(sine);
        for (const auto& [place, value] : places) {
            const int index = RhLayeredSynth::layerParameter(0, place);
            part->setValue(index, value);
            part->applyParameterChange(index, value);
        }
        part->flushParameterChanges();
        part->send(0x90, 69, 100);
        return renderLeft(*part, int(0.7 * kRate / 128));
    };
    const std::vector<float> plain = play({});
    const double carrier = levelAt(plain, 440.0);
    ASSERT_GT(carrier, -30.0);

    const std::vector<float> ringed = play({{86, 1.0f}, {92, 1.0f}, {90, 0.25f}, {91, 1.0f}});
    const double side = std::min(levelAt(ringed, 220.0), levelAt(ringed, 660.0));
    EXPECT_GT(side, carrier - 15.0);
    EXPECT_LE(levelAt(ringed, 440.0), side - 30.0);
    const double peak = 2.0 * std::pow(10.0, (0.5 * (levelAt(ringed, 220.0) + levelAt(ringed, 660.0)) - carrier) / 20.0);

    const float depth = 0.4f;
    const std::vector<float> modulated = play({{79, 1.0f}, {80, 1.0f}, {16, 0.25f}, {17, depth}});
    const double beta = depth * peak;
    const double expected = std::cyl_bessel_j(1.0, beta) / std::cyl_bessel_j(0.0, beta);
    const double measured = std::pow(10.0, (levelAt(modulated, 660.0) - levelAt(modulated, 440.0)) / 20.0);
    EXPECT_NEAR(measured, expected, 0.05 * expected);

    // Voice count 0 (two voices), spread 1, wide range, octave "0".
    const std::vector<float> unison = play({{26, 1.0f}, {25, indexToParameterValue(0)}, {95, 0.0f}, {96, 1.0f},
                                            {98, 1.0f}, {97, 0.0f}, {99, indexToParameterValue(2)}});
    EXPECT_GT(levelAt(unison, 880.0), levelAt(unison, 440.0) - 12.0);
    EXPECT_GT(levelAt(unison, 220.0), levelAt(unison, 440.0) - 12.0);
    EXPECT_LT(levelAt(plain, 880.0), carrier - 60.0) << "the sine alone has no octave";
}
