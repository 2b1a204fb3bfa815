// A layered voice: the fade of a voice a legato note took over, the silent
// blocks after it, and the timbre stage (crush, then filter).
#include "../synth/VoiceTestSupport.h"
#include "AudioBlock.h"
#include "LayeredSynthVoice.h"
#include "StoredEnvelope.h"
#include "WavetableSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;

// A voice playing a sine on its first element, both outputs present.
struct SineVoice {
    LayeredSynthVoice voice{1, nullptr, nullptr};
    ModSource level, pan, coarse, fine, bend, sync;
    StoredEnvelope amp{3};
    AudioBlock blocks[2];

    SineVoice()
    {
        // The sync source is left out of this loop and keeps its default, while these five sit at
        // the middle of their range so that none of them shifts the sine.
        for (ModSource* f : {&level, &pan, &coarse, &fine, &bend})
            f->base = 0.5f;
        voice_test::holdingEnvelope(amp);
        voice.reset();
        voice.setKey(69, 0);
        int32_t flags[1] = {1};
        SoundGenerator* sources[1] = {&voice.layerOscillators[0]};
        ModSource* coarseFeeds[1] = {&coarse};
        ModSource* panFeeds[1] = {&pan};
        float gains[1] = {1.0f};
        SynthVoiceStart s;
        s.elementCount = 1;
        s.sources = sources;
        s.gains = gains;
        s.coarseSources = coarseFeeds;
        s.panSources = panFeeds;
        voice.start(flags, 69, nullptr, 1.0f, kRate, s);
        StoredEnvelope* envelopes[1] = {&amp};
        float ranges[1] = {12.0f};
        SynthVoiceModulators m;
        m.ampEnvelopes = envelopes;
        m.fineRanges = ranges;
        m.sampleRate = kRate;
        voice.startModulators(m);
        SynthElementSource e;
        e.kind = 1;
        e.layerKind = kSineTable;
        e.baseFrequency = 880.0f;
        e.level = &level;
        e.fine = &fine;
        e.control2 = &sync;
        voice.startSources(1, &e, kRate, &bend, nullptr);
    }

    // One block; the first output's left channel.
    std::vector<float> render()
    {
        AudioBlock* outs[2] = {&blocks[0], &blocks[1]};
        for (AudioBlock& b : blocks) {
            b.initStereo();
            b.frameCount = 128;
        }
        float gains[2] = {1.0f, 1.0f}, previous[2] = {-1.0f, -1.0f};
        voice.render(outs, 0, gains, previous);
        // Returns a copy, since the next call starts the same block over again.
        return std::vector<float>(blocks[0].channel(0), blocks[0].channel(0) + 128);
    }
};

float peak(const std::vector<float>& v)
{
    float p = 0.0f;
    for (float x : v)
        p = std::max(p, std::fabs(x));
    return p;
}

} // namespace

TEST(LayeredSynthVoice, AHandedOverVoiceFadesWithinOneBlockAndStaysSilent)
{
    SineVoice plain;
    SineVoice taken;
    // Both voices must render the same number of blocks here, or their phases would differ and the
    // comparison by sample would fail.
    for (int b = 0; b < 3; ++b) {
        plain.render();
        taken.render();
    }
    taken.voice.markHandedOver();
    const std::vector<float> reference = plain.render();
    const std::vector<float> faded = taken.render();
    // Guards the loop below, which two silent blocks would also pass.
    ASSERT_GT(peak(reference), 0.1f);
    for (int k = 0; k < 128; ++k)
        EXPECT_NEAR(faded[k], reference[k] * (1.0f - static_cast<float>(k) / 127.0f), 1e-5f) << k;
    EXPECT_TRUE(taken.voice.fadeOutRendered());
    // The plain voice goes on sounding here, which shows that the silence comes from the fade and
    // not from the envelope's end.
    for (int b = 0; b < 3; ++b) {
        EXPECT_GT(peak(plain.render()), 0.1f);
        EXPECT_EQ(peak(taken.render()), 0.0f) << "silent after its fade";
    }
    // Still on the list until released; then done.
    AudioBlock* outs[2] = {&taken.blocks[0], &taken.blocks[1]};
    float gains[2] = {1.0f, 1.0f}, previous[2] = {-1.0f, -1.0f};
    // The render answers 0 while the voice still lives and 1 once it is done, so a faded voice
    // keeps its place until release is called.
    EXPECT_EQ(taken.voice.render(outs, 0, gains, previous), 0);
    taken.voice.release(0);
    EXPECT_EQ(taken.voice.render(outs, 0, gains, previous), 1);
}

// The stage maps to a position 2s - 1. Stages 0.499 and 0.501 give -0.002 and 0.002 and still
// count as the centre; 0.8 gives 0.6, so the crusher runs at 0.4, and 0.1 gives -0.8 with the
// crusher at 0.2.
TEST(LayeredSynthVoice, TimbreStageIsOffAtTheCentreAndCrushesThenFilters)
{
    struct Case {
        float stage;
        bool on;
    };
    const Case cases[] = {{0.5f, false}, {0.499f, false}, {0.501f, false}, {0.8f, true}, {0.1f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        // A new voice for each case, so no filter state carries over from the case before.
        LayeredSynthVoice voice(0, nullptr, nullptr);
        voice.setTimbreStage(1, c.stage, 440.0f, kRate);
        EXPECT_EQ(voice.timbreStageOn(1), c.on);
        EXPECT_FALSE(voice.timbreStageOn(0));
        std::vector<float> left = voice_test::sine(440.0f, 128);
        std::vector<float> right = left;
        const std::vector<float> dry = left;
        voice.processTimbreStage(1, left.data(), right.data(), 128);
        if (!c.on) {
            // Exact equality: a stage that is off must not touch the samples at all.
            EXPECT_EQ(left, dry);
            continue;
        }
        // The same chain built by hand: crusher at 1 - |2s - 1|, then the
        // bipolar filter at 2s - 1 with resonance 0.2.
        const float position = 2.0f * c.stage - 1.0f;
        BitCrusher crusher;
        crusher.setResolution(1.0f - std::fabs(position));
        BipolarFilterUnit filter;
        filter.setSampleRate(kRate);
        filter.setParameter(0, position);
        filter.setParameter(1, 0.2f);
        std::vector<float> expected = dry;
        crusher.process(expected.data(), 128, 0.0f, 1.0f);
        filter.process(expected.data(), 128);
        for (int k = 0; k < 128; ++k)
            ASSERT_FLOAT_EQ(left[k], expected[k]) << k;
        // Both channels had the same input, so a filter state shared between them would show up as
        // a difference here.
        EXPECT_EQ(left, right);
        EXPECT_NE(left, dry);
    }
}
