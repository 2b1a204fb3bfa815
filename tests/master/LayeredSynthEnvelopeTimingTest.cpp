// What a layer's envelopes do to notes: an edit of a stage time changes how
// long the stage lasts in what the next note plays (measured from the
// rendered output), and a note start runs the voice's filter envelopes, which
// then follow their edits as the amplitude envelopes do.
#include "LayeredTestPart.h"
#include "AudioBlock.h"
#include "PartParameterLayout.h"
#include "StoredEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kLoopPlace = 3;
constexpr int kSyncPlace = 11;
constexpr int kFirstStage = 19;
constexpr int kAttackStage = 0;
constexpr int kSustainStage = 3;
constexpr int kReleaseStage = 4;
constexpr int kFrames = 128;

// Layer A alone sounds the built-in source under an envelope with a short
// attack and a full sustain.
class TimingPart : public LayeredTestPart {
public:
    TimingPart()
    {
        const int amp = PartLayout::ampEnvelopeFirstIndex(0);
        setValue(layerParameter(0, kTypePlace), indexToParameterValue(kBuiltInTypeFirst));
        setValue(layerParameter(0, 196), 1.0f);
        setLayerSource(1, false);
        setEnvelopeFromControls(amp, 2, 0.01f, 0.01f, 0.01f, 1.0f, 0.1f);
        // A straight release, whose end the output shows plainly.
        StoredEnvelope shape(8);
        getEnvelope(amp, shape);
        shape.setShape(shape.count() - 1, 0);
        setEnvelope(amp, shape);
        for (int i = 0; i < 64; ++i)
            flushParameterChanges();
    }

    // Blocks of the part until its ended voices have gone back (at most 20).
    void settle()
    {
        for (int b = 0; b < 20 && activeCount() > 0; ++b)
            renderBlock();
    }

    // Layer A's output of every active voice, block by block.
    std::vector<float> renderLayerA(int blocks)
    {
        std::vector<float> out;
        AudioBlock layerBlocks[2];
        for (int b = 0; b < blocks; ++b) {
            std::vector<float> sum(kFrames, 0.0f);
            for (LayeredSynthVoice* voice : activeVoices()) {
                for (AudioBlock& block : layerBlocks) {
                    block.initStereo();
                    block.frameCount = kFrames;
                }
                AudioBlock* outputs[2] = {&layerBlocks[0], &layerBlocks[1]};
                float gains[2] = {1.0f, 1.0f}, previous[2] = {1.0f, 1.0f};
                voice->render(outputs, 0, gains, previous);
                for (int k = 0; k < kFrames; ++k)
                    sum[k] += layerBlocks[0].channel(0)[k];
            }
            out.insert(out.end(), sum.begin(), sum.end());
        }
        return out;
    }
};

// A stage control as the seconds it lasts (0.01 on the envelope's axis is a
// second at the part's 60 beats a minute).
double controlSeconds(float control)
{
    return static_cast<double>(control) * control / 5.0 * 100.0;
}

// The last frame whose level reaches `floor` of the loudest one, or -1.
int lastAudible(const std::vector<float>& x, float floor)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    for (int i = static_cast<int>(x.size()) - 1; i >= 0; --i)
        if (std::fabs(x[static_cast<size_t>(i)]) > floor * peak)
            return i;
    return -1;
}

// The first frame whose level reaches `fraction` of the loudest one, or -1.
int firstReaching(const std::vector<float>& x, float fraction)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) >= fraction * peak)
            return static_cast<int>(i);
    return -1;
}

} // namespace

TEST(LayeredSynthEnvelopeTiming, AReleaseEditSetsHowLongTheNextNoteFadesOut)
{
    const float releases[] = {0.05f, 0.15f, 0.1f};
    TimingPart part;
    const int amp = PartLayout::ampEnvelopeFirstIndex(0);
    for (float release : releases) {
        SCOPED_TRACE("release control " + std::to_string(release));
        part.setParameter(amp + kFirstStage + kReleaseStage, 0, 0, release);
        part.flushParameterChanges();
        part.send(0x90, 60, 100);
        const std::vector<float> held = part.renderLayerA(8);
        ASSERT_GT(lastAudible(held, 0.5f), 0) << "the note sounds";
        part.send(0x80, 60, 0);
        const double expected = controlSeconds(release) * 44100.0;
        const std::vector<float> tail = part.renderLayerA(static_cast<int>(expected / kFrames) + 40);
        // The fade ends where the release does.
        const int end = lastAudible(tail, 0.001f);
        EXPECT_GT(end, 0.97 * expected);
        EXPECT_LT(end, 1.01 * expected + kFrames);
        part.settle();
        ASSERT_EQ(part.activeCount(), 0) << "the note ended before the next case";
    }
}

TEST(LayeredSynthEnvelopeTiming, AnAttackEditSetsHowLongTheNextNoteRises)
{
    const float attacks[] = {0.1f, 0.05f};
    TimingPart part;
    const int amp = PartLayout::ampEnvelopeFirstIndex(0);
    part.setParameter(amp + kFirstStage + kReleaseStage, 0, 0, 0.01f);
    for (float attack : attacks) {
        SCOPED_TRACE("attack control " + std::to_string(attack));
        part.setParameter(amp + kFirstStage + kAttackStage, 0, 0, attack);
        part.flushParameterChanges();
        part.send(0x90, 60, 100);
        const double expected = controlSeconds(attack) * 44100.0;
        const std::vector<float> rise = part.renderLayerA(static_cast<int>(expected / kFrames) + 20);
        // The attack is curved; its top comes at its end.
        const int top = firstReaching(rise, 0.95f);
        EXPECT_GT(top, 0.7 * expected);
        EXPECT_LT(top, 1.05 * expected + 2 * kFrames);
        part.send(0x80, 60, 0);
        part.renderLayerA(20);
        part.settle();
        ASSERT_EQ(part.activeCount(), 0);
    }
}

TEST(LayeredSynthEnvelopeTiming, ANoteStartRunsTheLayersFilterEnvelopes)
{
    TimingPart part;
    for (int l = 0; l < 2; ++l) {
        const int filter = PartLayout::filterEnvelopeFirstIndex(l);
        // Rises from 0 to 1 over an attack of 794 frames, holds, falls to
        // 0.6; looping, so that edits reach it.
        part.setEnvelopeFromControls(filter, 2, 0.03f, 0.05f, 0.05f, 0.6f, 0.1f);
        part.setValue(filter + kSyncPlace, 1.0f);
        part.setValue(filter + kLoopPlace, 1.0f);
    }
    part.send(0x90, 60, 100);
    part.renderBlock();
    const auto voices = part.activeVoices();
    ASSERT_EQ(voices.size(), 1u);
    LayeredSynthVoice& voice = *voices[0];
    const int g = PartLayout::filterEnvelopeFirstIndex(0);
    EXPECT_EQ(voice.filterEnvelopeOn[0], 1);
    // The voice's generator holds the layer's shape, looping as its "lp" says.
    StoredEnvelope shape(8);
    part.getEnvelope(g, shape);
    const BreakpointEnvelope& started = voice.filterEnvelope[0].envelope().envelope();
    ASSERT_EQ(started.count(), shape.count());
    for (int i = 0; i <= shape.count(); ++i) {
        EXPECT_FLOAT_EQ(started.getLevel(i), shape.getLevel(i)) << "level " << i;
        if (i < shape.count())
            EXPECT_EQ(started.getLength(i), std::max(1, shape.getLength(i))) << "length " << i;
    }
    EXPECT_GE(voice.filterEnvelope[0].envelope().loopStart(), 0);
    // Run by the filter stage, it rises from 0 over its attack.
    float v = 0.0f;
    int running = 0;
    voice.filterEnvelope[0].advance(0, v, running, kFrames);
    const float first = v;
    for (int b = 0; b < 8; ++b)
        voice.filterEnvelope[0].advance(0, v, running, kFrames);
    EXPECT_LT(first, 0.2f);
    EXPECT_GT(v, 0.9f) << "the filter envelope rose over its attack";

    // A sustain edit is handed to the running filter envelope.
    part.setParameter(g + kFirstStage + kSustainStage, 0, 0, 0.3f);
    part.renderBlock();
    const BreakpointEnvelope& now = voice.filterEnvelope[0].envelope().envelope();
    EXPECT_FLOAT_EQ(now.getLevel(now.count() - 1), 0.3f);
}
