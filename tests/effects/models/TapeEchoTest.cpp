#include "ProcessorDrive.h"
#include "ProcessorFactory.h"
#include "TapeEchoProcessor.h"
#include "TestSupport.h"
#include "WavFile.h"
#include "ModelProcessors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using brastel::test::makeTempDir;
using brastel::test::runCommand;

namespace {

constexpr float kFs = 44100.0f;
const float kFactors[4] = {0.261f, 0.503f, 0.745f, 1.0f};

// Heads 1-4 of the top decks played, none recorded, all wet.
void playAllHeads(TapeEchoProcessor& p) {
    for (int j = 0; j < 4; ++j)
        p.setValue(8 + j, 0, 1.0f);
    p.setValue(1, 0, 10.0f);
}

} // namespace

TEST(TapeEcho, HeadTargetsAndTimeLimits) {
    TapeEchoProcessor p;
    p.setValue(3, 0, 0.8f);
    for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(p.deck(0).headTarget[j], kFactors[j] * 0.8f) << j;
        EXPECT_FLOAT_EQ(p.deck(1).headTarget[j], kFactors[j] * 0.8f) << j;
    }
    // Deck 3: the multiplier, below 1.35 s first.
    p.setValue(16, 0, 2.0f);
    EXPECT_FLOAT_EQ(p.deck(2).headTarget[3], 1.35f);
    p.setValue(16, 0, 0.5f);
    EXPECT_FLOAT_EQ(p.deck(2).headTarget[3], 0.4f);
    // Tempo sync at a slow tempo: 3/4 of a whole note at 30 BPM is 6 s.
    p.setValue(4, 0, 10.0f);
    p.setValue(5, 0, 1.0f);
    p.setTempo(30.0f);
    EXPECT_FLOAT_EQ(p.deck(0).headTarget[3], 1.36f);
    // The multiplier takes the unclamped 6 s: 3 s, held below 1.35 s.
    EXPECT_FLOAT_EQ(p.deck(2).headTarget[3], 1.35f);
    p.setValue(16, 0, 0.5f);
    p.setTempo(60.0f); // 3 s, 1.5 s for deck 3
    EXPECT_FLOAT_EQ(p.deck(0).headTarget[3], 1.36f);
    EXPECT_FLOAT_EQ(p.deck(2).headTarget[3], 1.35f);
    p.setTempo(180.0f); // 1 s, 0.5 s for deck 3
    EXPECT_FLOAT_EQ(p.deck(0).headTarget[3], 1.0f);
    EXPECT_FLOAT_EQ(p.deck(2).headTarget[3], 0.5f);
    // 1/16 at 240 BPM: 0.0625 s, held at 0.07.
    p.setValue(4, 0, 0.0f);
    p.setTempo(240.0f);
    EXPECT_FLOAT_EQ(p.deck(0).headTarget[3], 0.07f);
    EXPECT_FLOAT_EQ(p.deck(0).headTarget[0], 0.261f * 0.07f);
}

// The first "Time" and the first "sync_onoff" move the heads at once; later
// changes glide at most 32/fs s longer or 96/fs s shorter per block.
TEST(TapeEcho, FirstSettingsJumpLaterOnesGlide) {
    TapeEchoProcessor p;
    ProcessorDrive d;
    p.setValue(3, 0, 0.5f);
    for (int j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ(p.deck(0).headCurrent[j], kFactors[j] * 0.5f);
    for (int k = 0; k < 20; ++k)
        d.block(p, 0.0f, 0.0f);
    p.setValue(3, 0, 1.0f);
    float before = p.deck(0).headCurrent[3];
    d.block(p, 0.0f, 0.0f);
    EXPECT_NEAR(p.deck(0).headCurrent[3] - before, 32.0f / kFs, 1e-6f);
    before = p.deck(0).headCurrent[3];
    d.block(p, 0.0f, 0.0f);
    EXPECT_NEAR(p.deck(0).headCurrent[3] - before, 32.0f / kFs, 1e-6f);
    // The smoothed time trails the current one through the 2 Hz one-pole.
    EXPECT_LT(p.deck(0).headSmoothed[3], p.deck(0).headCurrent[3]);
    p.setValue(3, 0, 0.1f);
    before = p.deck(0).headCurrent[3];
    d.block(p, 0.0f, 0.0f);
    EXPECT_NEAR(before - p.deck(0).headCurrent[3], 96.0f / kFs, 1e-6f);

    // The first sync switch jumps as well, even after a glide began.
    p.setValue(4, 0, 9.0f); // a half note
    p.setValue(5, 0, 1.0f);
    EXPECT_FLOAT_EQ(p.deck(0).headCurrent[3], 1.0f); // 0.5 x 240 / 120
    EXPECT_FLOAT_EQ(p.deck(2).headCurrent[3], 1.0f);
    p.setValue(5, 0, 0.0f);
    EXPECT_FLOAT_EQ(p.deck(0).headCurrent[3], 1.0f); // the second setting glides
}

// Clicks made by python's wave module come back from each played head at the
// head's time, within the wow's swing computed in numpy.
TEST(TapeEcho, ClickEchoesAtEachHeadsTime) {
    const std::string dir = makeTempDir("clicks");
    const int clickAt = 4410, length = 44100;
    ASSERT_EQ(runCommand(fixture("tape_echo_clicks.py") + " make " + dir + "/click.wav 44100 " +
                         std::to_string(clickAt) + " " + std::to_string(length)),
              0);
    WavFile wav;
    ASSERT_EQ(wav.openForReading((dir + "/click.wav").c_str()), 0);
    ASSERT_EQ(wav.frameCount, length);
    std::vector<int16_t> pcm(length);
    ASSERT_EQ(wav.readFrames(pcm.data(), length), 1);
    std::vector<float> x(length);
    for (int i = 0; i < length; ++i)
        x[i] = pcm[i] / 32768.0f;

    for (float wow : {0.0f, 10.0f}) {
        TapeEchoProcessor p;
        playAllHeads(p);
        p.setValue(3, 0, 0.5f);
        p.setValue(29, 0, wow);
        ProcessorDrive d;
        std::vector<float> left, right;
        d.run(p, x, x, left, right);
        const std::string out = dir + "/echo.raw";
        ASSERT_TRUE(writeRaw(out, left));
        const float depth = p.deck(0).wowDepth;
        std::string answer;
        ASSERT_EQ(runCommand(fixture("tape_echo_clicks.py") + " check " + out + " 44100 " + std::to_string(clickAt) +
                                 " 0.5 " + std::to_string(depth) + " 12",
                             &answer),
                  0);
        EXPECT_EQ(answer, "ok\n") << "wow depth " << depth;
    }
}

// The first 128 samples record nothing: for four blocks of a loud input and
// full feedback the tapes stay blank; the fifth block records.
TEST(TapeEcho, FirstBlocksRecordNothing) {
    TapeEchoProcessor p;
    p.setValue(6, 0, 10.0f);
    ProcessorDrive d;
    auto tapeEnergy = [&p](int deck) {
        const DelayLine& tape = p.deck(deck).tape;
        double e = 0.0;
        for (int i = 0; i < tape.size; ++i)
            e += std::fabs(tape.buffer[i]);
        return e;
    };
    for (int k = 0; k < 4; ++k) {
        d.block(p, 0.8f, -0.8f);
        EXPECT_EQ(tapeEnergy(0), 0.0) << "block " << k;
        EXPECT_EQ(tapeEnergy(1), 0.0) << "block " << k;
    }
    d.block(p, 0.8f, -0.8f);
    EXPECT_GT(tapeEnergy(0), 0.0);
    EXPECT_GT(tapeEnergy(1), 0.0);
}

// EQ1 at or below 41 Hz makes both equaliser sections flat whatever their
// gains; "EQon" only stores its value.
TEST(TapeEcho, EqualiserFollowsTheFirstFrequency) {
    TapeEchoProcessor p;
    p.setValue(31, 0, 9.0f);
    p.setValue(34, 0, -6.0f);
    EXPECT_NE(p.eq(0, 0).b0, 1.0f);
    EXPECT_NE(p.eq(1, 1).b0, 1.0f);
    EXPECT_EQ(p.eq(1, 0).b1, p.eq(0, 0).b1);
    const Biquad before = p.eq(0, 1);
    p.setValue(30, 0, 0.0f);
    EXPECT_EQ(p.eq(0, 1).b1, before.b1);
    for (float hz : {41.0f, 40.0f}) {
        p.setValue(32, 0, hz);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 2; ++s) {
                const Biquad& q = p.eq(c, s);
                EXPECT_EQ(q.b0, 1.0f);
                EXPECT_EQ(q.b1, 0.0f);
                EXPECT_EQ(q.b2, 0.0f);
                EXPECT_EQ(q.a1, 0.0f);
                EXPECT_EQ(q.a2, 0.0f);
            }
    }
    // The Q ends choose a shelf or a pass filter.
    p.setValue(32, 0, 400.0f);
    p.setValue(33, 0, 20.0f);
    p.setValue(31, 0, 0.0f);
    Biquad highpass;
    highpass.sampleRate = kFs;
    highpass.setHighpass(400.0f, 0.707f);
    const float scale = std::pow(10.0f, 9.0f * std::log(400.0f / 40.0f) / std::log(125.0f) / 20.0f);
    EXPECT_FLOAT_EQ(p.eq(0, 0).b0, highpass.b0 * scale);
    EXPECT_FLOAT_EQ(p.eq(0, 0).a1, highpass.a1);
}

// "Stereo Mode" 1 swaps the feedback blocks before the decks run, 2 gives
// both 0.55 of their sum.
TEST(TapeEcho, StereoModeCouplesTheFeedbackBlocks) {
    for (int mode : {0, 1, 2}) {
        TapeEchoProcessor p;
        p.setValue(28, 0, static_cast<float>(mode));
        p.setValue(6, 0, 10.0f);
        p.setValue(3, 0, 0.1f);
        ProcessorDrive d;
        // A left-only input; echoes reach the right deck's feedback only by coupling.
        float right = 0.0f;
        for (int k = 0; k < 600; ++k) {
            d.block(p, k < 300 ? 0.5f : 0.0f, 0.0f);
            for (int i = 0; i < 32; ++i)
                right += std::fabs(d.out[1].data[i]);
        }
        if (mode == 0)
            EXPECT_LT(right, 1e-6f) << mode;
        else
            EXPECT_GT(right, 1.0f) << mode;
    }
}

// Above about 192 kHz the longest head delay would pass the tape's 262,144
// samples: the read position is held below it.
TEST(TapeEcho, HighRatesStayOnTheTape) {
    TapeEchoProcessor p;
    p.setup(2, 2, 384000.0f);
    p.setValue(3, 0, 1.3f);
    playAllHeads(p);
    ProcessorDrive d;
    for (int k = 0; k < 200; ++k) {
        d.block(p, 0.3f, -0.3f);
        for (int i = 0; i < 32; ++i)
            ASSERT_TRUE(std::isfinite(d.out[0].data[i]));
    }
    EXPECT_FLOAT_EQ(p.deck(0).headTarget[3], 1.3f);
    EXPECT_LE(p.deck(0).headPosition[3] / 8192, static_cast<int>(TapeEchoDeck::kMaxDelaySamples));
    EXPECT_GT(p.deck(0).headPosition[3] / 8192, 200000);
}

// The hiss of the noise loop reaches the tape (and from there the heads)
// only while "Noise" is above 0.
TEST(TapeEcho, NoiseLoopHiss) {
    for (float noiseSetting : {0.0f, 10.0f}) {
        TapeEchoProcessor p;
        playAllHeads(p);
        p.setValue(3, 0, 0.1f);
        p.setValue(38, 0, noiseSetting);
        ProcessorDrive d;
        double sum = 0.0;
        int n = 0;
        for (int k = 0; k < 600; ++k) {
            d.block(p, 0.0f, 0.0f);
            if (k >= 300)
                for (int i = 0; i < 32; ++i, ++n)
                    sum += d.out[0].data[i] * d.out[0].data[i];
        }
        const double rms = std::sqrt(sum / n);
        if (noiseSetting == 0.0f) {
            EXPECT_EQ(rms, 0.0);
        } else {
            // 0.31 RMS x 10^(-28/20) per head before the tape's filters.
            EXPECT_GT(rms, 0.002);
            EXPECT_LT(rms, 0.1);
        }
    }
}

TEST(TapeEcho, SelectorsFeedbackAndMeters) {
    TapeEchoProcessor p;
    EXPECT_EQ(p.deck(0).mode, 0);
    p.setValue(7, 0, 1.0f); // selector 1 without feedback stays 0
    EXPECT_EQ(p.deck(0).mode, 0);
    p.setValue(6, 0, 5.0f); // feedback above 0.01 switches to 1
    EXPECT_EQ(p.deck(0).mode, 1);
    EXPECT_EQ(p.deck(1).mode, 1);
    EXPECT_EQ(p.deck(2).mode, 0);
    p.setValue(18, 0, 2.0f);
    p.setValue(17, 0, 0.0f); // mode 2 stays
    EXPECT_EQ(p.deck(2).mode, 2);
    p.setValue(13, 0, 1.0f);
    EXPECT_EQ(p.deck(0).recordMask, 8 | 2);
    p.setValue(38, 0, 10.0f);
    EXPECT_FLOAT_EQ(p.deck(0).noiseGain, std::pow(10.0f, -28.0f / 20.0f));
    p.setValue(38, 0, 0.0f);
    EXPECT_EQ(p.deck(2).noiseGain, 0.0f);

    EXPECT_EQ(p.getMeter(0), -10000.0f);
    EXPECT_EQ(p.getMeter(1), -10000.0f);
    EXPECT_EQ(p.getMeter(2), -1000.0f);
    ProcessorDrive d;
    for (int k = 0; k < 40; ++k)
        d.block(p, 0.5f, 0.5f);
    EXPECT_GT(p.getMeter(0), -40.0f);
    EXPECT_EQ(p.getMeter(1), -10000.0f); // deck 3 is not in use
    p.setValue(37, 0, 1.0f);
    for (int k = 0; k < 40; ++k)
        d.block(p, 0.5f, 0.5f);
    EXPECT_GT(p.getMeter(1), -40.0f);
}

// With feedback and noise the echo keeps running on the tape without
// allocating; the joined processor of type 56 takes this echo's feedback pair.
TEST(TapeEcho, ProcessingAllocatesNothingAndJoinsThePitchProcessor) {
    TapeEchoProcessor p;
    p.setValue(6, 0, 8.0f);
    p.setValue(38, 0, 5.0f);
    p.setValue(28, 0, 2.0f);
    ProcessorDrive d;
    const std::vector<float> x = noise(32 * 600, 0.5f, 4);
    std::vector<float> left, right;
    EXPECT_EQ(d.runCountingAllocations(p, x, left, right), 0u);
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
    float energy = 0.0f;
    for (int i = 0; i < 32; ++i)
        energy += std::fabs(p.feedbackBlocks()[0].data[i]);
    EXPECT_GT(energy, 0.0f);

    struct Pass : DspProcessor {
        void reset() override {}
        float setNormalized(int, int, float v) override { return v; }
        void process(SignalBlock* out, SignalBlock* in, int) override {
            out[0] = in[0];
            out[1] = in[1];
        }
    };
    registerModelProcessors();
    ASSERT_TRUE(registerDspProcessorType(38, [] { return static_cast<DspProcessor*>(new Pass); }));
    std::unique_ptr<DspProcessor> joined = createDspProcessor(56);
    registerDspProcessorType(38, nullptr);
    ASSERT_NE(joined, nullptr);
    EXPECT_NE(dynamic_cast<TapeEchoProcessor*>(static_cast<TapeEchoPitchProcessor*>(joined.get())->echo.get()),
              nullptr);
    for (int type : {41, 46, 57})
        EXPECT_NE(createDspProcessor(type), nullptr) << type;
}
