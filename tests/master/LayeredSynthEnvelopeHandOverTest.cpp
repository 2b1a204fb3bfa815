// Envelope edits reach what plays them: a stage edit of a layer's amplitude
// or filter envelope is handed to every sounding voice of that layer, and an
// edit of modulation envelope 0 to its running generator, each time with
// the shape the edit made (not the one before it).
#include "LayeredTestPart.h"
#include "DepthEnvelope.h"
#include "PartParameterLayout.h"
#include "StoredEnvelope.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kLoopPlace = 3;
constexpr int kFirstStage = 19;
constexpr int kSustainStage = 3;

// Levels, times and lengths of every point, for comparing two envelopes. A
// generator plays every segment for at least one sample, so a length of 0
// counts as 1.
std::string pointsOf(const BreakpointEnvelope& e)
{
    std::string out;
    for (int i = 0; i < e.count(); ++i)
        out += std::to_string(e.getLevel(i)) + "@" + std::to_string(e.getTime(i)) + "/" +
               std::to_string(e.getLength(i) < 1 ? 1 : e.getLength(i)) + " ";
    return out + "end " + std::to_string(e.getLevel(e.count())) + "@" + std::to_string(e.getTime(e.count()));
}

// A looping envelope takes new data while it plays; one that does not loop
// keeps what it started with.
class HandOverPart : public LayeredTestPart {
public:
    HandOverPart()
    {
        // Attack, hold, decay, sustain and release shapes, which every stage edit changes.
        setEnvelopeFromControls(PartLayout::kModEnvelope1First, 2, 0.3f, 0.2f, 0.4f, 0.5f, 0.3f);
        for (int l = 0; l < 2; ++l) {
            const int amp = PartLayout::ampEnvelopeFirstIndex(l);
            const int filter = PartLayout::filterEnvelopeFirstIndex(l);
            setEnvelopeFromControls(amp, 2, 0.1f, 0.2f, 0.3f, 0.8f, 0.2f);
            setEnvelopeFromControls(filter, 2, 0.2f, 0.1f, 0.4f, 0.6f, 0.3f);
            setValue(amp + kLoopPlace, 1.0f);
            // Layer A sounds the built-in source too, so both layers have a voice element.
            setValue(layerParameter(l, kTypePlace), indexToParameterValue(kBuiltInTypeFirst));
            setValue(layerParameter(l, 196), 1.0f);
        }
        // Whatever construction left for the deferred pass is applied now,
        // so that no later pass hands an envelope over on its own.
        for (int i = 0; i < 64; ++i)
            flushParameterChanges();
    }
};

struct Stage {
    int stage;  // 0 attack .. 4 release
    float value;
};
const Stage kEdits[] = {{kSustainStage, 0.2f}, {kSustainStage, 0.4f}, {0, 0.3f}, {2, 0.6f},
                        {kSustainStage, 0.7f}, {4, 0.5f},            {1, 0.25f}};

} // namespace

TEST(LayeredSynthEnvelopeHandOver, StageEditsReachTheSoundingVoicesOfTheLayer)
{
    struct Case {
        const char* what;
        int layer;
        bool filter;
    };
    const Case cases[] = {{"amplitude A", 0, false}, {"amplitude B", 1, false}, {"filter A", 0, true},
                          {"filter B", 1, true}};
    HandOverPart part;
    part.send(0x90, 60, 100);
    part.renderBlock();
    const auto voices = part.activeVoices();
    ASSERT_EQ(voices.size(), 1u);
    LayeredSynthVoice& voice = *voices[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int g = c.filter ? PartLayout::filterEnvelopeFirstIndex(c.layer) : PartLayout::ampEnvelopeFirstIndex(c.layer);
        LayerEnvelope& played = c.filter ? voice.filterEnvelope[c.layer] : voice.ampEnvelope[c.layer];
        LayerEnvelope& other = c.filter ? voice.filterEnvelope[1 - c.layer] : voice.ampEnvelope[1 - c.layer];
        if (c.filter) {
            // The note start plays the amplitude envelopes only: the filter
            // envelopes start here, looping, as a voice that plays them would.
            StoredEnvelope shape(8);
            part.getEnvelope(g, shape);
            for (int l = 0; l < 2; ++l)
                voice.filterEnvelope[l].start(shape, true, 0, 0.0f, false, 44100.0f, 120.0f, 0);
        }
        ASSERT_GE(played.envelope().loopStart(), 0);
        for (const Stage& edit : kEdits) {
            SCOPED_TRACE("stage " + std::to_string(edit.stage) + " to " + std::to_string(edit.value));
            const std::string before = pointsOf(played.envelope().envelope());
            const std::string untouched = pointsOf(other.envelope().envelope());
            part.setParameter(g + kFirstStage + edit.stage, 0, 0, edit.value);
            part.renderBlock();
            StoredEnvelope shape(8);
            part.getEnvelope(g, shape);
            const BreakpointEnvelope& now = played.envelope().envelope();
            EXPECT_EQ(pointsOf(now), pointsOf(shape));
            EXPECT_NE(pointsOf(now), before);
            if (edit.stage == kSustainStage)
                EXPECT_FLOAT_EQ(now.getLevel(now.count() - 1), edit.value);
            // The other layer's voice element keeps its envelope.
            EXPECT_EQ(pointsOf(other.envelope().envelope()), untouched);
        }
    }
}

TEST(LayeredSynthEnvelopeHandOver, ModulationEnvelopeZeroFollowsItsPlaces)
{
    HandOverPart part;
    const int g = PartLayout::kModEnvelope1First;
    DepthEnvelope* generator = part.modEnvelopeGenerator(0);
    ASSERT_NE(generator, nullptr);
    StoredEnvelope shape(8);
    part.getEnvelope(g, shape);
    generator->init(shape, true, 0, 0.0f, 44100.0f, 60.0f, false, 0);
    for (const Stage& edit : kEdits) {
        SCOPED_TRACE("stage " + std::to_string(edit.stage) + " to " + std::to_string(edit.value));
        const std::string before = pointsOf(generator->envelope());
        part.setParameter(g + kFirstStage + edit.stage, 0, 0, edit.value);
        part.flushParameterChanges();
        // The generator plays the shape as it is described for playing: the
        // stages' lengths at 60 beats a minute (sync off).
        part.getEnvelopeForGroup(shape, g, g + 11, 0, 60.0f, 1.0f);
        EXPECT_EQ(pointsOf(generator->envelope()), pointsOf(shape));
        EXPECT_NE(pointsOf(generator->envelope()), before);
        if (edit.stage == kSustainStage)
            EXPECT_FLOAT_EQ(generator->envelope().getLevel(generator->envelope().count() - 1), edit.value);
    }
}
