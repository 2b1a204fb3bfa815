// The voice's report of the outputs it left silent, which its owner trusts
// to skip adding them to a bus: only an output whose element does not play,
// and only when every frame of it was written with zeros.
#include "StoredEnvelope.h"
#include "SynthVoice.h"
#include "VoiceTestSupport.h"
#include "WavetableSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;

// Two elements, each playing the voice's own sine oscillator when its
// flag is set; a clear flag leaves the element without a source.
struct TwoElementVoice {
    SynthVoice voice{1};
    voice_test::OscillatorFeeds feeds[2];
    AudioBlock blocks[2];

    void start(const int32_t (&playing)[2], int startDelay = 0)
    {
        voice.reset();
        voice.setKey(69, 0);
        int32_t flags[2] = {playing[0], playing[1]};
        SoundGenerator* sources[2] = {playing[0] ? &voice.layerOscillator(0) : nullptr,
                                      playing[1] ? &voice.layerOscillator(1) : nullptr};
        ModSource* coarse[2] = {&feeds[0].coarse, &feeds[1].coarse};
        ModSource* pan[2] = {&feeds[0].pan, &feeds[1].pan};
        float gains[2] = {1.0f, 1.0f};
        SynthVoiceStart s;
        s.elementCount = 2;
        s.sources = sources;
        s.gains = gains;
        s.coarseSources = coarse;
        s.panSources = pan;
        s.startDelay = startDelay;
        voice.start(flags, 69, nullptr, 1.0f, kRate, s);
        StoredEnvelope* envelopes[2] = {&feeds[0].amp, &feeds[1].amp};
        float ranges[2] = {12.0f, 12.0f};
        SynthVoiceModulators m;
        m.ampEnvelopes = envelopes;
        m.fineRanges = ranges;
        m.sampleRate = kRate;
        voice.startModulators(m);
        SynthElementSource e[2];
        for (int i = 0; i < 2; ++i) {
            e[i].kind = playing[i] ? 1 : 0;
            e[i].layerKind = kSineTable;
            e[i].fadeMode = 0;
            e[i].baseFrequency = 440.0f * float(i + 1);
            e[i].level = &feeds[i].level;
            e[i].fine = &feeds[i].fine;
            e[i].control2 = &feeds[i].sync;
        }
        voice.startSources(2, e, kRate, &feeds[0].bend, nullptr);
    }

    // One block over outputs filled with a value no render writes, so that a
    // frame the render leaves alone shows.
    void render(float fill = 7.0f)
    {
        AudioBlock* outs[2] = {&blocks[0], &blocks[1]};
        float gains[2] = {1.0f, 1.0f}, previous[2] = {-1.0f, -1.0f};
        for (AudioBlock& b : blocks) {
            b.initStereo();
            for (int c = 0; c < 2; ++c)
                std::fill(b.channel(c), b.channel(c) + 128, fill);
        }
        voice.render(outs, 0, gains, previous);
    }

    bool allZero(int output)
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 128; ++k)
                if (blocks[output].channel(c)[k] != 0.0f)
                    return false;
        return true;
    }

    float peak(int output)
    {
        float p = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 128; ++k)
                p = std::max(p, std::fabs(blocks[output].channel(c)[k]));
        return p;
    }
};

} // namespace

TEST(SynthVoiceRender, OnlyAnElementThatDoesNotPlayIsReportedQuiet)
{
    struct Case {
        const char* name;
        int32_t playing[2];
        int32_t quiet;
    } cases[] = {
        {"first plays", {1, 0}, 0b10},
        {"second plays", {0, 1}, 0b01},
        {"both play", {1, 1}, 0b00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoElementVoice v;
        v.start(c.playing);
        for (int b = 0; b < 8; ++b) {
            v.render();
            ASSERT_EQ(v.voice.quietOutputs, c.quiet) << "block " << b;
            for (int o = 0; o < 2; ++o) {
                if ((c.quiet >> o) & 1)
                    EXPECT_TRUE(v.allZero(o)) << "output " << o << " block " << b;
                else if (b >= 2)
                    EXPECT_GT(v.peak(o), 0.01f) << "output " << o << " block " << b;
            }
        }
    }
}

TEST(SynthVoiceRender, AStartDelayReportsQuietOnlyTheBlocksItClearsWhole)
{
    // 300 frames of delay: two whole blocks cleared, then a block whose first
    // 44 frames are its owner's and whose playing element starts after them.
    TwoElementVoice v;
    const int32_t playing[2] = {1, 0};
    v.start(playing, 300);
    for (int b = 0; b < 2; ++b) {
        v.render();
        EXPECT_EQ(v.voice.quietOutputs, 0b11) << "block " << b;
        EXPECT_TRUE(v.allZero(0));
        EXPECT_TRUE(v.allZero(1));
    }
    v.render();
    EXPECT_EQ(v.voice.quietOutputs, 0) << "the delayed block's first frames were not written";
    v.render();
    EXPECT_EQ(v.voice.quietOutputs, 0b10);
    EXPECT_TRUE(v.allZero(1));
    EXPECT_GT(v.peak(0), 0.01f);
}

TEST(SynthVoiceRender, AVoiceThatSaysItOverwritesItsOutputsWritesEveryFrameOfBoth)
{
    // Twin voices over outputs holding a stale value and over cleared ones:
    // wherever the voice says it writes every frame, what the outputs held
    // must not show. Where it does not say so, the stale value shows through
    // somewhere, or the claim was needless.
    struct Case {
        const char* name;
        int32_t playing[2];
        int startDelay;
    } cases[] = {
        {"first plays", {1, 0}, -1},
        {"second plays", {0, 1}, -1},
        {"both play", {1, 1}, -1},
        {"delayed into the third block", {1, 1}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoElementVoice stale, clean;
        stale.start(c.playing, c.startDelay);
        clean.start(c.playing, c.startDelay);
        int claimed = 0;
        for (int b = 0; b < 6; ++b) {
            const bool claim = stale.voice.overwritesOutputs(128);
            ASSERT_EQ(claim, clean.voice.overwritesOutputs(128));
            stale.render(7.0f);
            clean.render(0.0f);
            bool same = true;
            for (int o = 0; o < 2; ++o)
                for (int ch = 0; ch < 2; ++ch)
                    for (int k = 0; k < 128; ++k)
                        same = same && stale.blocks[o].channel(ch)[k] == clean.blocks[o].channel(ch)[k];
            if (claim) {
                ++claimed;
                EXPECT_TRUE(same) << "block " << b;
            }
            // The delayed blocks leave frames to their owner: no claim.
            if (c.startDelay > 0 && b < 3)
                EXPECT_FALSE(claim) << "block " << b;
        }
        if (c.startDelay <= 0)
            EXPECT_EQ(claimed, 6);
        else
            EXPECT_EQ(claimed, 3);
    }
}

TEST(SynthVoiceRender, AVoiceOfOneElementLeavesItsSecondOutputToItsOwner)
{
    TwoElementVoice v;
    const int32_t playing[2] = {1, 0};
    v.start(playing);
    v.voice.elementCount = 1;
    EXPECT_FALSE(v.voice.overwritesOutputs(128));
    v.render(7.0f);
    EXPECT_EQ(v.blocks[1].channel(0)[0], 7.0f) << "the second output was written after all";
    v.voice.elementCount = 2;
    EXPECT_TRUE(v.voice.overwritesOutputs(128));
    EXPECT_FALSE(v.voice.overwritesOutputs(0));
    EXPECT_FALSE(v.voice.overwritesOutputs(129));
}
