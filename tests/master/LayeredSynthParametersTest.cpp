// The layered synth's parameter changes: the arpeggiator's span, swing, clock
// and switch, the polyphony, the layer share switch and the edit selection,
// the arpeggiator's names and speed display, and the work that waits for the
// main thread when a change comes in on another thread.
#include "SlotsTestPart.h"
#include "LayeredSynthVoice.h"
#include "NoteNames.h"
#include "StoredEnvelope.h"
#include "ValueConversions.h"
#include "VoicePool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int kLayerA = 7;
constexpr int kLayerB = 7 + 422;
constexpr int kFilterEnvelopeA = 277;
constexpr int kFilterEnvelopeB = 699;
constexpr int kAmpEnvelopeA = 173;
constexpr int kAmpEnvelopeB = 595;
constexpr int kSelectA = 276;
constexpr int kSelectB = 698;

float choice(int n) { return indexToParameterValue(n); }

// Runs f on a thread other than the main one (as the audio thread would).
template <class F>
void onOtherThread(F f)
{
    std::thread t(f);
    t.join();
}

std::string envelopeText(SlotsTestPart& part, int id)
{
    StoredEnvelope e(8);
    part.getEnvelope(id, e);
    std::string out;
    for (int i = 0; i < e.count(); ++i)
        out += std::to_string(e.getLevel(i)) + "/" + std::to_string(e.getLength(i)) + " ";
    return out;
}

} // namespace

TEST(LayeredSynthParameters, SpanIsLimitedToThePatternSteps)
{
    struct Case {
        int patternSteps;  // 0: no pattern
        int chosen;
        int stored;
    };
    const Case cases[] = {{8, 12, 8}, {8, 0, 1}, {8, 5, 5}, {8, 8, 8}, {16, 12, 12}, {0, 12, 12}, {0, 0, 0}};
    SlotsTestPart part;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.patternSteps) + " steps, choice " + std::to_string(c.chosen));
        part.setPattern(c.patternSteps);
        ASSERT_EQ(part.arp().hasPattern(), c.patternSteps > 0);
        part.setParameter(RhLayeredSynth::kArpSpan, 0, 0, choice(c.chosen));
        EXPECT_EQ(parameterValueToIndex(part.getParameter(RhLayeredSynth::kArpSpan)), c.stored);
    }
}

TEST(LayeredSynthParameters, SwingSnapsToTheGridAndLeavesTheFeelGroove)
{
    SlotsTestPart part;
    part.setParameter(kArpSnpGrvty, 0, 0, 0.2f);
    part.setParameter(kArpFeelGrooveOnOff, 0, 0, 1.0f);
    part.setParameter(kArpSnapToGridOnOff, 0, 0, 0.0f);
    part.setParameter(kArpSwing, 0, 0, 0.3f);
    EXPECT_FLOAT_EQ(part.getParameter(kArpSwing), 0.3f);
    EXPECT_FLOAT_EQ(part.getParameter(kArpSnapToGridOnOff), 1.0f);
    EXPECT_FLOAT_EQ(part.getParameter(kArpFeelGrooveOnOff), 0.0f);
    EXPECT_FLOAT_EQ(part.getParameter(kArpSnpGrvty), 1.0f);
    // The deferred pass hands the values to the playback settings.
    part.settle();
    EXPECT_FLOAT_EQ(part.arpPlaybackSettings().swing, 0.3f);
    EXPECT_EQ(part.arpPlaybackSettings().snapToGrid, 1);
    EXPECT_FLOAT_EQ(part.arpPlaybackSettings().grooveLock, 1.0f);
}

TEST(LayeredSynthParameters, SwitchingTheArpeggiatorStopsVoicesUnlessItStaysOn)
{
    struct Case {
        float before, after;
        int stopState;
    };
    const Case cases[] = {{0.0f, 1.0f, 2}, {1.0f, 1.0f, 0}, {1.0f, 0.0f, 2}, {0.0f, 0.0f, 2}, {0.005f, 0.5f, 2}};
    SlotsTestPart part;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after));
        part.RhEngine::setParameter(kArpOnOff, 0, 0, c.before);
        part.clearStopState();
        part.setParameter(kArpOnOff, 0, 0, c.after);
        EXPECT_EQ(part.stopState(), c.stopState);
        EXPECT_FLOAT_EQ(part.getParameter(kArpOnOff), c.after);
    }
}

TEST(LayeredSynthParameters, ClockChangeKeepsOneStepPerClockStep)
{
    struct Case {
        int from, to;
    };
    // Quarter to eighth, sixteenth to quarter, eighth to eighth triplet.
    const Case cases[] = {{2, 3}, {4, 2}, {3, 10}};
    SlotsTestPart part;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        part.RhEngine::setParameter(kArpClock, 0, 0, choice(c.from));
        part.setPattern(8);
        const int spacing = part.arp().getTicksPerStep();
        const float beatsBefore = part.arp().activeSequence().lengthInTicks() / part.arp().getTicksPerQuarter();
        part.setParameter(kArpClock, 0, 0, choice(c.to));
        const float ratio = noteDivisionInBeats(c.to) / noteDivisionInBeats(c.from);
        // The steps keep their ticks; a step spans one new clock step, so
        // the pattern lasts 8 new clock steps.
        EXPECT_NEAR(part.arp().getTicksPerStep(), spacing, 1);
        EXPECT_EQ(part.arp().activeSequence().stepAt(1)->begin, spacing);
        const float beatsAfter = part.arp().activeSequence().lengthInTicks() / part.arp().getTicksPerQuarter();
        EXPECT_NEAR(beatsAfter, beatsBefore * ratio, 1e-3f);
    }
}

TEST(LayeredSynthParameters, PolyChoiceSetsTheVoiceCount)
{
    struct Case {
        int poly, voices;
    };
    // The pool only grows, so one part takes the cases in turn.
    const Case cases[] = {{0, 7}, {9, 16}, {58, 65}, {70, 65}};
    SlotsTestPart part;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.poly);
        part.setParameter(RhLayeredSynth::kPoly, 0, 0, choice(c.poly));
        part.settle();
        EXPECT_EQ(part.voicePool(1).count(), c.voices);
    }
}

TEST(LayeredSynthParameters, VoicesAskedForOffTheMainThreadAreBuiltByItsNextTaskRun)
{
    // The pool's build as the note path asks for it.
    struct Part : SlotsTestPart {
        using RhLayeredSynth::buildSynthVoicePool;
    };
    Part part;
    part.setParameter(RhLayeredSynth::kPoly, 0, 0, choice(9));
    onOtherThread([&] { part.settle(); });
    const int before = part.voicePool(1).count();
    // On the "audio thread" nothing is built: the render plays on with the
    // voices it has and leaves the work to the main thread.
    onOtherThread([&] { part.buildSynthVoicePool(); });
    EXPECT_EQ(part.voicePool(1).count(), before);
    EXPECT_EQ(part.pendingMainThreadTasks() & RhLayeredSynth::kTaskAllocateVoices,
              RhLayeredSynth::kTaskAllocateVoices);
    const int ran = part.runMainThreadTasks();
    EXPECT_EQ(ran & RhLayeredSynth::kTaskAllocateVoices, RhLayeredSynth::kTaskAllocateVoices);
    EXPECT_EQ(part.pendingMainThreadTasks(), 0);
    EXPECT_EQ(part.voicePool(1).count(), 16) << "the polyphony's voices, handed over whole";
    // On the main thread it is done at once and leaves nothing waiting.
    part.buildSynthVoicePool();
    EXPECT_EQ(part.pendingMainThreadTasks(), 0);
    EXPECT_EQ(part.voicePool(1).count(), 16);
}

TEST(LayeredSynthParameters, WorkFromAnotherThreadWaitsForTheMainThread)
{
    SlotsTestPart part;
    part.setParameter(RhLayeredSynth::kPoly, 0, 0, choice(9));
    part.RhEngine::setParameter(kFilterEnvelopeA + 5, 0, 0, 0.625f);
    part.setParameter(RhLayeredSynth::kShare, 0, 0, 1.0f);
    // The deferred pass on the "audio thread": the values are stored, the
    // voices and the copy wait.
    onOtherThread([&] { part.settle(); });
    EXPECT_EQ(part.voicePool(1).count(), 7);  // as the part was built
    EXPECT_NE(part.getParameter(kFilterEnvelopeB + 5), 0.625f);
    EXPECT_EQ(part.pendingMainThreadTasks(), RhLayeredSynth::kTaskVoiceCount | RhLayeredSynth::kTaskShareCopy);
    EXPECT_EQ(part.runMainThreadTasks(), RhLayeredSynth::kTaskVoiceCount | RhLayeredSynth::kTaskShareCopy);
    EXPECT_EQ(part.voicePool(1).count(), 16);
    EXPECT_EQ(part.pendingMainThreadTasks(), 0);
    EXPECT_FLOAT_EQ(part.getParameter(kFilterEnvelopeB + 5), 0.625f);
    EXPECT_EQ(part.runMainThreadTasks(), 0);

    // A clock change on another thread rescales the pattern on the main thread.
    part.RhEngine::setParameter(kArpClock, 0, 0, choice(2));
    part.setPattern(4);
    const int spacing = part.arp().getTicksPerStep();
    const float tpq = part.arp().getTicksPerQuarter();
    onOtherThread([&] { part.setParameter(kArpClock, 0, 0, choice(3)); });
    EXPECT_FLOAT_EQ(part.arp().getTicksPerQuarter(), tpq);
    EXPECT_EQ(part.runMainThreadTasks(), RhLayeredSynth::kTaskClockPattern);
    EXPECT_NEAR(part.arp().getTicksPerStep(), spacing, 1);
}

TEST(LayeredSynthParameters, ShareOnCopiesLayerAToLayerB)
{
    SlotsTestPart part;
    // Filter-envelope places of layer A, and places share never links.
    for (int i = 0; i < 29; ++i)
        part.RhEngine::setParameter(kFilterEnvelopeA + i, 0, 0, 0.01f * float(i + 1));
    part.RhEngine::setParameter(kLayerA + 0, 0, 0, 0.7f);    // "type": never linked
    part.RhEngine::setParameter(kLayerA + 22, 0, 0, 0.4f);   // linked
    part.RhEngine::setParameter(kLayerA + 100, 0, 0, 0.4f);  // not linked
    part.setParameterText(kLayerA + 310, "Morph One");
    part.setParameter(RhLayeredSynth::kShare, 0, 0, 1.0f);
    part.settle();
    // (Place 16 is the envelope's chaos trigger, which sets itself back.)
    for (int i = 0; i < 29; ++i) {
        EXPECT_FLOAT_EQ(part.getParameter(kFilterEnvelopeB + i), part.getParameter(kFilterEnvelopeA + i)) << i;
        if (i != 16)
            EXPECT_FLOAT_EQ(part.getParameter(kFilterEnvelopeB + i), 0.01f * float(i + 1)) << i;
    }
    EXPECT_FLOAT_EQ(part.getParameter(kLayerB + 22), 0.4f);
    EXPECT_NE(part.getParameter(kLayerB + 0), 0.7f);
    EXPECT_NE(part.getParameter(kLayerB + 100), 0.4f);
    ASSERT_NE(part.parameterText(kLayerB + 310), nullptr);
    EXPECT_STREQ(part.parameterText(kLayerB + 310)->text(), "Morph One");

    // Switching it off copies nothing.
    part.setParameter(RhLayeredSynth::kShare, 0, 0, 0.0f);
    part.RhEngine::setParameter(kLayerA + 22, 0, 0, 0.9f);
    part.settle();
    EXPECT_FLOAT_EQ(part.getParameter(kLayerB + 22), 0.4f);
}

TEST(LayeredSynthParameters, LayerEditsFollowShareAndSelection)
{
    struct Case {
        const char* what;
        bool selectA, selectB, share;
        int index;
        int result;
        bool writesA, writesB;
    };
    const Case cases[] = {
        {"outside the layers", true, true, true, 900, 0, false, false},
        {"one layer selected", true, false, false, kLayerB + 10, 0, false, true},
        {"both selected, A edited", true, true, false, kLayerA + 10, 3, true, true},
        {"both selected, B edited", true, true, false, kLayerB + 10, 3, true, true},
        {"both selected, never-linked place", true, true, false, kLayerA + 3, 0, true, false},
        {"both selected, layer switch", true, true, true, kLayerB + 196, 0, false, true},
        {"share, linked place of B", false, false, true, kLayerB + 22, -1, true, true},
        {"share, linked place of A", true, false, true, kLayerA + 300, -1, true, true},
        {"share, unlinked place, A selected", true, false, true, kLayerA + 100, 1, true, false},
        {"share, unlinked place, only B selected", false, true, true, kLayerA + 100, 0, true, false},
        {"share and both selected, unlinked place", true, true, true, kLayerB + 100, 3, true, true},
    };
    SlotsTestPart part;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        part.setParameter(kSelectA, 0, 0, c.selectA ? 1.0f : 0.0f);
        part.setParameter(kSelectB, 0, 0, c.selectB ? 1.0f : 0.0f);
        part.setParameter(RhLayeredSynth::kShare, 0, 0, c.share ? 1.0f : 0.0f);
        part.settle();
        ASSERT_EQ(part.layerEditSelectionCount(), int(c.selectA) + int(c.selectB));
        const int j = c.index >= kLayerB ? c.index - kLayerB : c.index - kLayerA;
        const int a = kLayerA + j, b = kLayerB + j;
        part.RhEngine::setParameter(a, 0, 0, 0.125f);
        part.RhEngine::setParameter(b, 0, 0, 0.25f);
        const float beforeA = 0.125f, beforeB = 0.25f;
        EXPECT_EQ(part.editLayerParameter(c.index, 0, 0.875f), c.result);
        if (c.index > 850) {
            EXPECT_FLOAT_EQ(part.getParameter(c.index), 0.875f);
            continue;
        }
        EXPECT_FLOAT_EQ(part.getParameter(a), c.writesA ? 0.875f : beforeA);
        EXPECT_FLOAT_EQ(part.getParameter(b), c.writesB ? 0.875f : beforeB);
    }
}

TEST(LayeredSynthParameters, LinkedEnvelopeEditCopiesTheEnvelope)
{
    struct Case {
        const char* what;
        bool share, bothSelected;
        int edited, other;
        int result;
    };
    const Case cases[] = {
        {"share, B's amplitude envelope", true, false, kAmpEnvelopeB, kAmpEnvelopeA, -1},
        {"share, A's amplitude envelope", true, false, kAmpEnvelopeA, kAmpEnvelopeB, -1},
        {"both selected, B's amplitude envelope", false, true, kAmpEnvelopeB, kAmpEnvelopeA, 3},
    };
    SlotsTestPart part;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        part.setEnvelopeFromControls(c.edited, 1, 0.2f, 0.3f, 0.0f, 0.4f, 0.5f);
        part.setEnvelopeFromControls(c.other, 2, 0.7f, 0.1f, 0.6f, 0.9f, 0.8f);
        ASSERT_NE(envelopeText(part, c.edited), envelopeText(part, c.other));
        part.setParameter(RhLayeredSynth::kShare, 0, 0, c.share ? 1.0f : 0.0f);
        part.setParameter(kSelectA, 0, 0, 1.0f);
        part.setParameter(kSelectB, 0, 0, c.bothSelected ? 1.0f : 0.0f);
        // The pass runs before the edit, so the share copy of A's places
        // happens now and not over the edit.
        part.settle();
        const std::string edited = envelopeText(part, c.edited);
        EXPECT_EQ(part.editLayerParameter(c.edited, 0, 0.25f), c.result);
        EXPECT_FLOAT_EQ(part.getParameter(c.other), 0.25f);
        EXPECT_EQ(envelopeText(part, c.other), edited);
    }
}

TEST(LayeredSynthParameters, ArpSpeedShowsItsRateFactor)
{
    SlotsTestPart part;
    struct Case {
        float value;
        const char* text;
    };
    // Three decimals below the middle, two from it; the ends are 1/8 and 8.
    const Case cases[] = {{0.0f, "0.125"}, {-3.0f, "0.125"}, {0.5f, "1.00"}, {1.0f, "8.00"}, {7.0f, "8.00"}};
    for (const Case& c : cases) {
        char text[64] = {};
        part.getParameterDisplay(kArpSpd, text, c.value);
        EXPECT_STREQ(text, c.text) << c.value;
    }
    for (float v : {0.1f, 0.3f, 0.4999f}) {
        char text[64] = {};
        part.getParameterDisplay(kArpSpd, text, v);
        const char* dot = std::strchr(text, '.');
        ASSERT_NE(dot, nullptr) << text;
        EXPECT_EQ(std::strlen(dot + 1), 3u) << text;
    }
    for (float v : {0.5001f, 0.75f, 0.99f}) {
        char text[64] = {};
        part.getParameterDisplay(kArpSpd, text, v);
        const char* dot = std::strchr(text, '.');
        ASSERT_NE(dot, nullptr) << text;
        EXPECT_EQ(std::strlen(dot + 1), 2u) << text;
    }
    // The "current value" marker shows the stored value.
    part.RhEngine::setParameter(kArpSpd, 0, 0, 1.0f);
    char text[64] = {};
    part.getParameterDisplay(kArpSpd, text, SynthEngine::kCurrentValue);
    EXPECT_STREQ(text, "8.00");
    // Other parameters keep the base's display.
    part.RhEngine::setParameter(kArpSwing, 0, 0, 0.25f);
    part.getParameterDisplay(kArpSwing, text, 0.25f);
    EXPECT_STREQ(text, "0.250");
}

TEST(LayeredSynthParameters, ArpeggiatorNamesComeFromItsBlock)
{
    SlotsTestPart part;
    struct Case {
        int index;
        bool shortKey;
        const char* name;
    };
    const Case cases[] = {
        {kArpOnOff, true, "ArpOnOff"},
        {kArpSpd, true, "ArpSpd"},
        {kArpSnapToGridOnOff, true, "ArpSnapToGridOnOff"},
        {kArpMode, true, "ArpMode"},
        {kArpPly, true, "ArpPly"},
    };
    for (const Case& c : cases) {
        SimpleString name;
        part.getParameterNameText(c.index, name, c.shortKey, true);
        EXPECT_STREQ(name.text(), c.name);
    }
    // The long forms are the block's display names, and a part parameter
    // outside the block keeps its own name.
    SimpleString blockName, longName, other;
    ArpParamBlock block;
    block.getParameterName(kArpSwing - ArpParamBlock::kBaseIndex, blockName, false, "");
    part.getParameterNameText(kArpSwing, longName, false, true);
    EXPECT_STREQ(longName.text(), blockName.text());
    part.getParameterNameText(RhLayeredSynth::kShare, other, true, true);
    EXPECT_STREQ(other.text(), "share");
}
