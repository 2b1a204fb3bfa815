/*
 * Checks how a slice voice reads audio: speed, panning, reversal, rolls, the fade at the end and
 * the start position. Several tests fill a buffer with a ramp so that an output value reveals the
 * frame it came from, then pull single frames through renderOne and compare them with numbers
 * worked out in the test. The component and settings have to be configured before start(), because
 * the voice settles reversal, rolls and start index in that call.
 */
#include "BandLimitedStepRing.h"
#include "KnobCurves.h"
#include "LoopSlice.h"
#include "SliceVoice.h"
#include "SoundComponent.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A component whose amplitude envelope holds the hit at the velocity level
// (the long third segment falls by a millionth per frame).
void holdEnvelope(SoundComponent& c)
{
    // A third time of 1.0 comes to about 1000 seconds, so the level hardly moves within a test of
    // a few thousand frames.
    c.setAmpEnvelopeTimes(0.0f, 0.0f, 1.0f, 0.0f);
}

SliceVoiceSettings settings()
{
    SliceVoiceSettings s;
    s.reset();
    return s;
}

struct Frame {
    float left;
    float right;
};

// One interpolated frame of the voice, read back from its component.
Frame renderOne(SliceVoice& voice, SoundComponent& c, int mode = 0, int* done = nullptr)
{
    // Clearing first makes a voice that adds nothing read as 0 instead of as the frame before.
    c.clearInput(1);
    int ignored = 0;
    voice.renderInterpolated(mode, done ? done : &ignored);
    Frame f{};
    c.readOutput(&f.left, &f.right);
    return f;
}

} // namespace

TEST(SliceVoice, RateAndPitchDecideTheReadingSpeed)
{
    std::vector<float> audio(1000, 0.1f);
    struct Case { float pt; float rate; int interpolate; float increment; };
    // The increment is the rate times a knob factor: 0.5 gives 1, 0.75 gives 2 and 1.0 gives 4, so
    // 0.75 at rate 0.5 reads at 2 * 0.5 = 1.0. That case still interpolates, while a rate of
    // 1.0005 counts as 1 and does not.
    const Case cases[] = {{0.5f, 1.0f, 0, 1.0f},   {1.0f, 1.0f, 1, 4.0f},  {0.0f, 1.0f, 1, 0.25f},
                          {0.5f, 0.5f, 1, 0.5f},   {0.75f, 0.5f, 1, 1.0f}, {0.5f, 1.0005f, 0, 1.0f}};
    for (Case k : cases) {
        SoundComponent c;
        SliceVoice voice;
        SliceVoiceSettings s = settings();
        s.pt = k.pt;
        voice.start(audio.data(), nullptr, 1000, 1000, &c, k.rate, 0.0f, 1.0f, 0, &s, 0, 0);
        EXPECT_EQ(voice.interpolate, k.interpolate) << k.pt << " " << k.rate;
        EXPECT_FLOAT_EQ(voice.increment, k.increment) << k.pt << " " << k.rate;
        // A null right channel makes the voice read the left one for both sides.
        EXPECT_EQ(voice.right, voice.left);
    }
}

TEST(SliceVoice, PanMatrixMovesOneSideIntoTheOther)
{
    std::vector<float> left(1000, 0.2f), right(1000, 0.1f);
    struct Case { float pn; float outLeft; float outRight; };
    // Off centre, a share of one side is taken away and added to the other: at 0.25 half of the
    // right 0.1 moves over, giving 0.2 + 0.05 = 0.25 and 0.05.
    const Case cases[] = {{0.5f, 0.2f, 0.1f}, {0.0f, 0.3f, 0.0f}, {1.0f, 0.0f, 0.3f}, {0.25f, 0.25f, 0.05f}};
    for (Case k : cases) {
        SoundComponent c;
        holdEnvelope(c);
        SliceVoice voice;
        SliceVoiceSettings s = settings();
        s.pn = k.pn;
        voice.start(left.data(), right.data(), 1000, 1000, &c, 1.0f, 0.0f, 1.0f, 0, &s, 0, 0);
        Frame f{};
        for (int i = 0; i < 10; ++i)
            f = renderOne(voice, c);
        // The level is left as reset() sets it, which has to match the gain of knob 0.75.
        float g = knobToGain(0.75f);
        EXPECT_NEAR(f.left, k.outLeft * g, 1e-4f) << k.pn;
        EXPECT_NEAR(f.right, k.outRight * g, 1e-4f) << k.pn;
    }
}

TEST(SliceVoice, ReverseReadsBackFromTheDurationsLastFrame)
{
    std::vector<float> ramp(200);
    for (int i = 0; i < 200; ++i)
        ramp[i] = static_cast<float>(i) / 1000.0f;
    SoundComponent c;
    holdEnvelope(c);
    c.setAlwaysReverse(1);
    SliceVoice voice;
    SliceVoiceSettings s = settings();
    s.lv = unityGainKnob();
    voice.start(ramp.data(), nullptr, 200, 100, &c, 1.0f, 0.0f, 1.0f, 0, &s, 0, 0);
    EXPECT_EQ(voice.reverse, 1);
    EXPECT_EQ(voice.reverseStart, 100);
    for (int p = 0; p < 100; ++p) {
        Frame f = renderOne(voice, c);
        // Frame 0 reads ramp[99] = 0.099 and frame 98 reads ramp[1] = 0.001; the hundredth frame
        // is silent.
        float expected = p < 99 ? static_cast<float>(99 - p) / 1000.0f : 0.0f;
        ASSERT_NEAR(f.left, expected, 2e-6f) << p;
    }
    // A reverse duration longer than the slice is cut to the slice.
    SliceVoice longer;
    longer.start(ramp.data(), nullptr, 50, 500, &c, 1.0f, 0.0f, 1.0f, 0, &s, 0, 0);
    EXPECT_EQ(longer.framesLeft, longer.length);
}

TEST(SliceVoice, RollsRestartAtShorterAndShorterLengths)
{
    std::vector<float> ramp(10000);
    for (int i = 0; i < 10000; ++i)
        ramp[i] = static_cast<float>(i) * 1e-4f;
    SoundComponent c;
    holdEnvelope(c);
    c.randomOn = 1;
    c.rollChance = 1.0f;
    c.rollRate = 0.5f;       // 588 frames at 44100 Hz
    c.rollFactorKnob = 0.6f; // factor 0.9
    c.rollLevel = 1.0f;
    SliceVoice voice;
    SliceVoiceSettings s = settings();
    s.lv = unityGainKnob();
    voice.start(ramp.data(), nullptr, 10000, 20000, &c, 1.0f, 0.0f, 1.0f, 0, &s, 0, 0);
    ASSERT_EQ(voice.rollOn, 1);
    ASSERT_EQ(voice.rollLength, 588);
    ASSERT_NEAR(voice.rollFactor, 0.9f, 1e-6f);

    std::vector<int> expected;
    // The lengths are truncated in the same float arithmetic: 588 * 0.9 = 529.2 becomes 529, then
    // 476, 428, 385 and 346.
    for (int length = 588; length > 0; length = static_cast<int>(static_cast<float>(length) * voice.rollFactor))
        expected.push_back(length);
    // The frame read just before each restart is the roll length of that round.
    std::vector<int> peaks;
    // Starting below the ramp keeps the first frame, which is 0, from counting as a restart.
    float previous = -1.0f;
    for (int i = 0; i < 8000; ++i) {
        Frame f = renderOne(voice, c);
        if (f.left < previous)
            peaks.push_back(static_cast<int>(previous * 1e4f + 0.5f));
        previous = f.left;
    }
    // Stops the test before the loop below could index past the peaks that were found.
    ASSERT_GE(peaks.size(), 6u);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(peaks[k], expected[k]) << k;
}

TEST(SliceVoice, TheEndFallsToSilenceAlongTheRingsWeights)
{
    std::vector<float> audio(50, 0.5f);
    SoundComponent c;
    holdEnvelope(c);
    SliceVoice voice;
    SliceVoiceSettings s = settings();
    s.lv = unityGainKnob();
    voice.start(audio.data(), nullptr, 50, 1000, &c, 1.0f, 0.0f, 1.0f, 0, &s, 0, 0);
    float g = knobToGain(unityGainKnob());
    int done = 0;
    for (int p = 0; p < 49; ++p) {
        Frame f = renderOne(voice, c, 0, &done);
        ASSERT_NEAR(f.left, 0.5f * g, 1e-4f) << p;
        ASSERT_EQ(done, 0);
    }
    // The reference ring gets the same jump from 0.5 to 0 that the voice makes after 49 full
    // frames. Its 31 outputs are the expected tail, and done is set with the last of them.
    BandLimitedStepRing reference(BandLimitedStepRing::RaisedCosine);
    reference.addStep(-0.5f, 0.0f);
    for (int k = 0; k < 31; ++k) {
        Frame f = renderOne(voice, c, 0, &done);
        ASSERT_NEAR(f.left, reference.next() * g, 1e-4f) << k;
        EXPECT_EQ(done, k == 30 ? 1 : 0) << k;
    }
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(renderOne(voice, c, 0, &done).left, 0.0f);
}

TEST(SliceVoice, StartOffsetsStayInsideTheSlice)
{
    std::vector<float> ramp(100);
    for (int i = 0; i < 100; ++i)
        ramp[i] = static_cast<float>(i) / 100.0f;
    struct Case { float st; float startKnob; int startIndex; };
    // A negative start would read before the slice; one past 1 stops at its end.
    const Case cases[] = {{0.0f, 0.0f, 0}, {0.5f, 0.0f, 50}, {0.25f, 0.25f, 50}, {-0.5f, 0.0f, 0}, {2.0f, 0.0f, 100}};
    for (Case k : cases) {
        SoundComponent c;
        // The component's knob adds to the offset from the settings: 0.25 + 0.25 of 100 frames
        // starts at 50.
        c.startKnob = k.startKnob;
        SliceVoice voice;
        SliceVoiceSettings s = settings();
        s.st = k.st;
        voice.start(ramp.data(), nullptr, 100, 100, &c, 1.0f, 0.0f, 1.0f, 0, &s, 0, 0);
        EXPECT_EQ(voice.startIndex, k.startIndex) << k.st;
    }
    // Lead-in frames pass silently, counting down the hit.
    SoundComponent c;
    SliceVoice voice;
    voice.start(ramp.data(), nullptr, 100, 100, &c, 1.0f, 0.0f, 1.0f, 3, nullptr, 0, 0);
    int done = 0;
    EXPECT_EQ(voice.renderInterpolated(0, &done), 99);
    EXPECT_EQ(voice.leadIn, 2);
    SliceVoice orphan;
    // Without a component there is nothing to render into, and the call reports -1.
    orphan.start(ramp.data(), nullptr, 100, 100, nullptr, 1.0f, 0.0f, 1.0f, 0, nullptr, 0, 0);
    EXPECT_EQ(orphan.renderInterpolated(0, &done), -1);
    // The played fraction of the slice.
    SliceVoiceSettings half = settings();
    half.gain = 0.5f;
    voice.start(ramp.data(), nullptr, 100, 100, &c, 1.0f, 0.0f, 1.0f, 0, &half, 0, 0);
    // 0.5 * 0.99 + 0.01 = 0.505 of 100 frames is 50.5, cut to 50.
    EXPECT_EQ(voice.length, static_cast<int>((0.5f * 0.99f + 0.01f) * 100.0f));
}
