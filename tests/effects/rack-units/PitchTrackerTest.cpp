#include "PitchTracker.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using brastel::test::makeTempDir;
using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

namespace {

std::vector<float> tone(const std::string& kind, double frequency, double rate, double seconds) {
    const std::string path = makeTempDir("tone") + "/tone.raw";
    const std::string command = systemPython() + " " + sourcePath("tools/fixtures/pitch_signals.py") + " " + path +
                                " " + kind + " " + std::to_string(frequency) + " " + std::to_string(rate) + " " +
                                std::to_string(seconds);
    if (runCommand(command) != 0)
        return {};
    const std::string bytes = readFileBytes(path);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Every answer of the tracker over the signal, one per 32-sample block.
std::vector<float> track(PitchTracker& tracker, const std::vector<float>& x) {
    std::vector<float> answers;
    for (size_t i = 0; i + 32 <= x.size(); i += 32)
        answers.push_back(tracker.process(x.data() + i));
    return answers;
}

} // namespace

TEST(PitchTracker, SilenceGivesMinusOne) {
    PitchTracker tracker;
    tracker.setup(4, 44100.0f, 40.0f, 0.3f);
    const std::vector<float> silence(32 * 400, 0.0f);
    for (float f : track(tracker, silence))
        ASSERT_EQ(f, -1.0f);
}

// At 44100 Hz with decimation 4 and 40 Hz the lags run from 3 to about 276
// ring samples, increasing, with the ring holding two and a half of the
// longest.
TEST(PitchTracker, LagTable) {
    PitchTracker tracker;
    tracker.setup(4, 44100.0f, 40.0f, 0.3f);
    ASSERT_GT(tracker.lagCount(), 10);
    ASSERT_LE(tracker.lagCount(), PitchTracker::kMaxLags);
    const int32_t* lags = tracker.lags();
    EXPECT_EQ(lags[0], 3);
    EXPECT_EQ(lags[6], 9);
    for (int i = 1; i < tracker.lagCount(); ++i)
        ASSERT_GT(lags[i], lags[i - 1]) << i;
    // 11025 / 40 = 275.6, then one more step beyond it.
    EXPECT_EQ(lags[tracker.lagCount() - 2], 275);
    EXPECT_NEAR(lags[tracker.lagCount() - 1], 276, 6);
    EXPECT_EQ(tracker.ringSize(), 1024);
    EXPECT_FLOAT_EQ(tracker.decimatedRate(), 11025.0f);
}

// numpy tones at known pitches come back within 1 % above 60 Hz, at both
// decimations; answers alternate between an estimate and its repeat.
TEST(PitchTracker, TracksNumpyTones) {
    struct Case {
        const char* kind;
        double frequency;
        float rate;
        int decimation;
    } cases[] = {
        {"sine", 65.0, 44100.0f, 4},  {"sine", 110.0, 44100.0f, 4},  {"sine", 440.0, 44100.0f, 4},
        {"sine", 1000.0, 44100.0f, 4}, {"saw", 82.4, 44100.0f, 4},   {"saw", 196.0, 44100.0f, 4},
        {"saw", 660.0, 44100.0f, 4},   {"sine", 220.0, 96000.0f, 8}, {"saw", 130.8, 96000.0f, 8},
    };
    for (const Case& c : cases) {
        const std::vector<float> x = tone(c.kind, c.frequency, c.rate, 0.5);
        ASSERT_FALSE(x.empty());
        PitchTracker tracker;
        tracker.setup(c.decimation, c.rate, 40.0f, 0.3f);
        const std::vector<float> answers = track(tracker, x);
        for (size_t i = 1; i < answers.size(); i += 2)
            ASSERT_EQ(answers[i], answers[i - 1]) << c.kind << " " << c.frequency << " call " << i;
        // The window is full after about 2 x 276 ring samples; judge the
        // second half of the signal.
        int judged = 0;
        for (size_t i = answers.size() / 2; i < answers.size(); ++i) {
            EXPECT_NEAR(answers[i], c.frequency, 0.01 * c.frequency) << c.kind << " at " << c.rate;
            ++judged;
        }
        EXPECT_GT(judged, 100);
    }
}

TEST(PitchTracker, ResetStartsOver) {
    PitchTracker tracker;
    tracker.setup(4, 44100.0f, 40.0f, 0.3f);
    const std::vector<float> x = tone("sine", 300.0, 44100.0, 0.3);
    ASSERT_FALSE(x.empty());
    const std::vector<float> first = track(tracker, x);
    tracker.reset();
    EXPECT_EQ(track(tracker, x), first);
}

TEST(RaisedCosine, FadeTable) {
    float table[257];
    fillRaisedCosine(table);
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[128], 0.5f);
    EXPECT_EQ(table[256], 1.0f);
    const double pi = 3.1415927410125732;
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(table[i], static_cast<float>((1.0 - std::cos(i * pi / 256.0)) * 0.5)) << i;
        ASSERT_GT(table[i + 1], table[i]);
    }
}
