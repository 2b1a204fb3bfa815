// The editor's picture of a sound-source layer: the zone nearest the asked
// frequency streamed for display (100 Hz when the frequency is negative),
// nothing for a layer without a sample, and the overview buckets of a
// sox-made sample against numpy's minima and maxima.
#include "../engine/ZoneFixtures.h"
#include "LayeredPartEngine.h"
#include "LayerSoundSources.h"
#include "PartParameterLayout.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using brastel::test::haveTool;
using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

namespace {

constexpr int kFirstKey = 24, kKeys = 73, kFrames = 4000;

float keyLevel(int key) { return (key - 20) / 100.0f; }

// Key k's sample holds the constant (k - 20) / 100, so a drawing shows its
// key (the interpolating reader rings a little where the sample starts).
struct DisplayFixture {
    DisplayFixture() : instrument(kFirstKey, kKeys, 1, 1)
    {
        part = std::make_unique<LayeredPartEngine>(nullptr, nullptr, nullptr, nullptr, 0, 6, nullptr, 0);
        part->setSampleRate(44100.0f);
        std::vector<float> samples(kFrames);
        for (int k = kFirstKey; k < kFirstKey + kKeys; ++k) {
            std::fill(samples.begin(), samples.end(), keyLevel(k));
            instrument.tapOf(k)->setFromFloats(samples.data(), 0, kFrames, 0, kFrames - 1, 440.0f, 44100.0f, k);
        }
        setSoundSourceType(0);
    }
    void setSoundSourceType(int layer)
    {
        part->storeValueUnmarked(RhLayeredSynth::layerParameter(layer, RhLayeredSynth::kTypePlace),
                                 indexToParameterValue(SynthEngine::kSoundSourceType));
    }
    void load() { part->layerSources(0).setSource(instrument.instrument.get(), 0, -1, -1); }

    MemoryInstrument instrument;
    std::unique_ptr<LayeredPartEngine> part;
};

std::vector<std::pair<float, float>> numpyBuckets(const std::string& raw, int n)
{
    std::string out;
    if (runCommand(systemPython() + " '" + sourcePath("tests/master/scripts/overview_buckets.py") + "' '" + raw +
                       "' " + std::to_string(n),
                   &out) != 0)
        return {};
    std::vector<std::pair<float, float>> buckets;
    std::istringstream lines(out);
    float low, high;
    while (lines >> low >> high)
        buckets.push_back({low, high});
    return buckets;
}

} // namespace

TEST(LayerWaveformDisplay, DrawsTheZoneNearestTheFrequency)
{
    DisplayFixture f;
    f.load();
    const struct {
        float frequency;
        int key;
        int n;
    } cases[] = {
        // Keys of the system's note table, where key 57 is 440 Hz.
        {-1.0f, 31, 100},    // negative: 100 Hz, key 31 (98.0 Hz)
        {-250.0f, 31, 300},  // 300 frames: two blocks, the rest silent
        {100.0f, 31, 128},
        {440.0f, 57, 256},
        {261.63f, 48, 1000},
        {1000.0f, 71, 128},  // 987.8 Hz
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz, " << c.n << " frames");
        std::vector<float> buffer(c.n, 7.0f);
        SampleFileSpigot* shown = nullptr;
        EXPECT_EQ(f.part->renderLayerWaveform(2.0f, 0, c.n, buffer.data(), -1, c.frequency, nullptr, nullptr, &shown,
                                              0),
                  SynthEngine::kSoundSourceType);
        EXPECT_EQ(shown, nullptr);  // only the overview names its sample
        const int drawn = c.n <= 128 ? c.n : c.n / 128 * 128;
        double sum = 0.0;
        for (int k = 0; k < drawn; ++k)
            sum += buffer[k];
        EXPECT_NEAR(sum / drawn, keyLevel(c.key), 0.004);
        for (int k = drawn; k < c.n; ++k)
            ASSERT_EQ(buffer[k], 0.0f) << "frame " << k;
    }
}

TEST(LayerWaveformDisplay, ALayerWithoutASampleDrawsNothing)
{
    DisplayFixture f;  // nothing loaded
    for (int overview : {0, 1}) {
        std::vector<float> buffer(200, 7.0f), low(200, 7.0f), high(200, 7.0f);
        SampleFileSpigot* shown = nullptr;
        EXPECT_EQ(f.part->renderLayerWaveform(1.0f, 0, 200, buffer.data(), -1, -1.0f, overview ? low.data() : nullptr,
                                              overview ? high.data() : nullptr, &shown, overview),
                  SynthEngine::kSoundSourceType);
        EXPECT_EQ(shown, nullptr);
        for (int k = 0; k < 200; ++k) {
            ASSERT_EQ(buffer[k], 7.0f);
            ASSERT_EQ(low[k], 7.0f);
            ASSERT_EQ(high[k], 7.0f);
        }
    }
    // A synthesis layer is the part engine's drawing, whatever the mode.
    f.part->storeValueUnmarked(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kTypePlace), indexToParameterValue(1));
    std::vector<float> expected(64), buffer(64, 7.0f);
    f.part->renderWaveformPreview(-1, 0, 64, expected.data(), 0);
    EXPECT_EQ(f.part->renderLayerWaveform(1.0f, 0, 64, buffer.data(), -1, 440.0f, nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(buffer, expected);
}

TEST(LayerWaveformDisplay, OverviewBucketsOfASoxSampleMatchNumpy)
{
    if (!haveTool("sox"))
        GTEST_SKIP() << "sox makes the sample";
    if (runCommand(systemPython() + " -c 'import numpy'") != 0)
        GTEST_SKIP() << "numpy is the reference";
    const std::string folder = makeTempDir("overview");
    // 1000 frames: a 441 Hz sine at half level, then 100 frames of a loud
    // square that no bucket of 300 may show.
    const std::string wav = folder + "/sample.wav", raw = folder + "/sample.f32";
    ASSERT_EQ(runCommand("sox -r 44100 -n -c 1 -b 16 '" + folder + "/a.wav' synth 900s sine 441 vol 0.5 && "
                         "sox -r 44100 -n -c 1 -b 16 '" + folder + "/b.wav' synth 100s square 300 vol 0.95 && "
                         "sox '" + folder + "/a.wav' '" + folder + "/b.wav' '" + wav + "' && "
                         "sox '" + wav + "' -t f32 '" + raw + "'"),
              0);
    ASSERT_EQ(readFileBytes(raw).size(), 4000u);

    DisplayFixture f;
    f.load();
    // Key 60's sample is the file.
    SampleFileSpigot* sixty = f.instrument.tapOf(60);
    sixty->path.assign(wav.c_str());
    sixty->physicalPath.assign(wav.c_str());

    for (int n : {300, 7, 1000, 1200}) {
        SCOPED_TRACE(n);
        const auto expected = numpyBuckets(raw, n);
        ASSERT_EQ(expected.size(), size_t(n));
        std::vector<float> low(n, 7.0f), high(n, 7.0f), buffer(n, 7.0f);
        SampleFileSpigot* shown = nullptr;
        EXPECT_EQ(f.part->renderLayerWaveform(1.0f, 0, n, buffer.data(), -1, 440.0f, low.data(), high.data(), &shown,
                                              1),
                  SynthEngine::kSoundSourceType);
        EXPECT_EQ(shown, sixty);
        for (int k = 0; k < n; ++k) {
            ASSERT_NEAR(low[k], expected[k].first, 1e-6f) << "bucket " << k;
            ASSERT_NEAR(high[k], expected[k].second, 1e-6f) << "bucket " << k;
        }
        if (n == 300) {
            // 3 frames each: the square's frames are never looked at.
            for (int k = 0; k < n; ++k)
                ASSERT_LT(high[k], 0.6f) << k;
        }
        if (n == 1200)
            EXPECT_EQ(low[0], 999.0f);
    }
}

TEST(LayerWaveformDisplay, OverviewWithoutBucketsStreamsKeySixty)
{
    DisplayFixture f;
    f.load();
    std::vector<float> buffer(256, 7.0f);
    SampleFileSpigot* shown = nullptr;
    EXPECT_EQ(f.part->renderLayerWaveform(1.0f, 0, 256, buffer.data(), -1, 1000.0f, nullptr, nullptr, &shown, 1),
              SynthEngine::kSoundSourceType);
    EXPECT_EQ(shown, f.instrument.tapOf(60));
    double sum = 0.0;
    for (int k = 0; k < 256; ++k)
        sum += buffer[k];
    EXPECT_NEAR(sum / 256, keyLevel(60), 0.004);
}

TEST(LayerWaveformDisplay, BucketsOfFloorFramesOverN)
{
    // 1000 frames in 300 buckets: three frames each, frames 900 .. 999 unseen.
    std::vector<float> samples(1000);
    for (int i = 0; i < 1000; ++i)
        samples[i] = i < 900 ? std::sin(i * 0.37f) * 0.5f : 5.0f;
    std::vector<float> low(300), high(300);
    RhLayeredSynth::overviewBuckets(samples.data(), 1000, 300, low.data(), high.data());
    for (int k = 0; k < 300; ++k) {
        const float a = samples[3 * k], b = samples[3 * k + 1], c = samples[3 * k + 2];
        ASSERT_EQ(low[k], std::min({a, b, c})) << k;
        ASSERT_EQ(high[k], std::max({a, b, c})) << k;
    }
    // Fewer frames than buckets: every bucket is empty.
    RhLayeredSynth::overviewBuckets(samples.data(), 299, 300, low.data(), high.data());
    for (int k = 0; k < 300; ++k) {
        ASSERT_EQ(low[k], 999.0f);
        ASSERT_EQ(high[k], -999.0f);
    }
}

TEST(LayerWaveformDisplay, CaptureOfASoundSourceLayerIsWrittenUnderThePatchName)
{
    DisplayFixture f;
    f.load();
    f.part->currentPatch().name.assign("Glass Bell+1 - B");
    const std::string bundle = std::string(std::getenv("HOME")) + "/Glass_Bell_1___B.mrvwf";
    ASSERT_EQ(f.part->captureLayerWavetable(0), 1);
    const std::string bytes = readFileBytes(bundle);
    ASSERT_EQ(bytes.size(), size_t(64 * 4096 * 4));
    // Drawn at 97.99885 Hz the layer is key 31's constant: every table
    // keeps its mean (bin 0), whatever else the ringing adds.
    std::vector<float> frames(64 * 4096);
    std::memcpy(frames.data(), bytes.data(), bytes.size());
    for (int i = 0; i < 64; ++i) {
        double sum = 0.0;
        for (int k = 0; k < 4096; ++k)
            sum += frames[size_t(i) * 4096 + k];
        EXPECT_NEAR(sum / 4096, keyLevel(31), 0.004) << i;
    }
}
