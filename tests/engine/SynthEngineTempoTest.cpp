/*
 * Checks how the engine derives its tempo from the host and its own time scale, and what then
 * follows it: LFO rates, envelope generators and LFO restarts. Most tests synchronise some LFOs,
 * set a transport position, move the oscillators on and compare them with a copy that was put
 * through the expected steps by hand. The time scale is set first because it enters the tempo, the
 * sample counts and the song position alike. Restarts go by each LFO's reset mode: mode 3 uses the
 * place in the bar, mode 2 a song position that must be known.
 */
#include "DepthEnvelope.h"
#include "FixedTempoHost.h"
#include "LFOModule.h"
#include "Lfo.h"
#include "ModOutput.h"
#include "ModSourceTable.h"
#include "PartEngineUnderTest.h"
#include "PartLfo.h"
#include "SynthVoice.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kTimeScale = 2526;
constexpr int kLfoFirst = 2169;

// An envelope generator that shows the tempo it was given.
class TempoProbe : public DepthEnvelope {
public:
    // Makes the base class's stored tempo readable, so a test can tell which generators were given
    // a new one.
    float tempo() const { return tempo_; }
};

void setTimeScale(SynthEngine& engine, int step)
{
    engine.setParameter(kTimeScale, 0, 0, indexToParameterValue(step));
}

void setLfoPlace(SynthEngine& engine, int j, int place, float value)
{
    engine.setParameter(kLfoFirst + 16 * j + place, 0, 0, value);
}

// LFO j synchronised with reset mode m, phase 0.25 and no fade-in, its rate
// target at the given value.
void syncLfo(PartEngineUnderTest& engine, int j, int mode, float rate = 0.0f)
{
    setLfoPlace(engine, j, LFOModule::kSync, indexToParameterValue(1));
    setLfoPlace(engine, j, LFOModule::kResetTrigger, indexToParameterValue(mode));
    setLfoPlace(engine, j, LFOModule::kPhase, 0.25f);
    setLfoPlace(engine, j, LFOModule::kDelay, 0.0f);
    // The rate targets come after the first kLfoCount entries. The base is written directly and
    // both sums are set to 0, so the effective rate is exactly the value passed in.
    ModSource& feed = *engine.lfoTarget(SynthEngine::kLfoCount + j);
    feed.base = rate;
    feed.globalSum = 0.0f;
    feed.lastVoiceSum = 0.0f;
}

Lfo& lfoOf(SynthEngine& engine, int j)
{
    return engine.lfo(j)->unit.main;
}

// Moves every LFO on, so a restart shows.
void runLfos(SynthEngine& engine)
{
    // Each LFO moves by a different amount, LFO 0 by 777 samples and LFO 3 by 816, so states taken
    // from the wrong LFO do not match by chance.
    for (int j = 0; j < SynthEngine::kLfoCount; ++j)
        lfoOf(engine, j).tick(777 + 13 * j);
}

// The comparison is exact, with no tolerance. An expected state must therefore be built by the
// same calls in the same order as the engine makes them.
void expectSameState(const Lfo& a, const Lfo& b, const char* what, int j)
{
    EXPECT_EQ(a.phase, b.phase) << what << " LFO " << j;
    EXPECT_EQ(a.output, b.output) << what << " LFO " << j;
    EXPECT_EQ(a.frequency, b.frequency) << what << " LFO " << j;
    EXPECT_EQ(a.fade, b.fade) << what << " LFO " << j;
}

} // namespace

TEST(SynthEngineTempo, TempoFollowsTheHostTimesTheTimeScale)
{
    PartEngineUnderTest engine;
    setTimeScale(engine, 4);
    int step = -1;
    // Without a host the part runs at 120 BPM, and step 4 doubles it.
    EXPECT_FLOAT_EQ(engine.getTempo(step), 240.0f);
    EXPECT_EQ(step, 4);

    // A host tempo of 5 is raised to 10 before it is scaled, so step 6 gives 10 * 4 = 40. Steps 7
    // and 8, like a step out of range, use factor 1.
    FixedTempoHost host(5.0f);
    engine.setHostListener(&host);
    const float factors[] = {0.25f, 0.3333f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 1.0f, 1.0f};
    for (int s = 0; s < 9; ++s) {
        setTimeScale(engine, s);
        EXPECT_EQ(engine.getTempo(step), 10.0f * factors[s]) << s;
        EXPECT_EQ(step, s);
        EXPECT_EQ(SynthEngine::timeScaleFactor(s), factors[s]);
    }
    EXPECT_EQ(SynthEngine::timeScaleFactor(-1), 1.0f);
    host.tempo = 133.0f;
    setTimeScale(engine, 3);
    EXPECT_EQ(engine.getTempo(), 133.0f);
    engine.setHostListener(nullptr);
}

TEST(SynthEngineTempo, TimeInformationIsScaledBeforeTheRootStoresIt)
{
    PartEngineUnderTest engine;
    setTimeScale(engine, 4);
    engine.setTransport(1001, 3001, 22051, 88201, 100.0f, 8.0f);
    // Sample counts are divided by the factor and cut to whole samples, 1001 / 2 = 500, while the
    // song position and the tempo are multiplied by it.
    EXPECT_EQ(engine.samplesToNextBeat(), 500);
    EXPECT_EQ(engine.samplesToNextBar(), 1500);
    EXPECT_EQ(engine.samplesPerBeat(), 11025);
    EXPECT_EQ(engine.samplesPerBar(), 44100);
    EXPECT_EQ(engine.getSongPosition(), 16.0f);
    // The root saw the tempo change and the part acted on 200 BPM.
    EXPECT_EQ(engine.tempoWord(), 200000);

    setTimeScale(engine, 1);
    engine.setTransport(1000, 2000, 3000, 4000, 90.0f, 3.0f);
    EXPECT_EQ(engine.samplesToNextBeat(), static_cast<int>(1000 / 0.3333f));
    EXPECT_EQ(engine.samplesPerBar(), static_cast<int>(4000 / 0.3333f));
    EXPECT_EQ(engine.getSongPosition(), 3.0f * 0.3333f);
    // The tempo word is the tempo in thousandths, cut to an integer. The product is formed in
    // float and then widened as the engine does, since a different rounding could change the last
    // digit.
    EXPECT_EQ(engine.tempoWord(), static_cast<int64_t>(1000.0 * static_cast<double>(90.0f * 0.3333f)));
}

TEST(SynthEngineTempo, ATempoChangeRetunesSynchronisedLfosOncePerThousandth)
{
    PartEngineUnderTest engine;
    setTimeScale(engine, 3);
    syncLfo(engine, 0, 0, 0.0f);
    syncLfo(engine, 2, 0, 0.0f);
    engine.lfoTarget(SynthEngine::kLfoCount + 2)->globalSum = 1.0f; // note value 27
    float used = 0.0f;
    EXPECT_EQ(engine.setTempo(90.0f, &used), 1);
    EXPECT_EQ(used, 90.0f);
    EXPECT_EQ(engine.tempoWord(), 90000);
    // Rate value 0 is "32X", 128 beats: at the part's 120 BPM 2 / 128 Hz.
    EXPECT_FLOAT_EQ(lfoOf(engine, 0).getFrequency(), 0.015625f);
    EXPECT_FLOAT_EQ(lfoOf(engine, 2).getFrequency(), LFOModule::rateToHertz(true, 1.0f, 120.0f));
    EXPECT_GT(lfoOf(engine, 2).getFrequency(), 1.0f);

    // 7 Hz marks every LFO, so the ones the next tempo change retunes can be told from those it
    // leaves alone.
    for (int j = 0; j < SynthEngine::kLfoCount; ++j)
        lfoOf(engine, j).setFrequency(7.0f);
    EXPECT_EQ(engine.setTempo(120.0004f, &used), 1);
    EXPECT_EQ(used, 120.0004f);
    EXPECT_EQ(engine.tempoWord(), 120000);
    EXPECT_FLOAT_EQ(lfoOf(engine, 0).getFrequency(), 0.015625f);
    for (int j : {1, 3, 4, 5, 6, 7})
        EXPECT_EQ(lfoOf(engine, j).getFrequency(), 7.0f) << j; // not synchronised

    lfoOf(engine, 0).setFrequency(7.0f);
    // Both 120.0004 and 120.0001 come to the word 120000, so the second call finds no change and
    // skips the retuning, though it still reports the tempo it was given.
    EXPECT_EQ(engine.setTempo(120.0001f, &used), 1);
    EXPECT_EQ(used, 120.0001f);
    EXPECT_EQ(lfoOf(engine, 0).getFrequency(), 7.0f); // the same thousandth: no work

    // A part at a quarter of a host's 10 BPM is held at 0.001 Hz.
    FixedTempoHost host(4.0f);
    engine.setHostListener(&host);
    setTimeScale(engine, 0);
    // A tempo with a new word is needed for any retuning to take place. The host's 4 counts as 10,
    // so the rate would be 2.5 / 60 / 128, about 0.0003 Hz, below the limit.
    engine.setTempo(33.0f, nullptr);
    EXPECT_FLOAT_EQ(lfoOf(engine, 0).getFrequency(), 0.001f);
    engine.setHostListener(nullptr);
}

TEST(SynthEngineTempo, EnvelopesWithSyncOnTakeTheTempoScaledWhenTheFlagIsSet)
{
    for (int flag : {0, 1}) {
        PartEngineUnderTest engine(flag);
        setTimeScale(engine, 4);
        TempoProbe& synced = engine.replaceModEnvelopeGenerator<TempoProbe>(0);
        TempoProbe& free = engine.replaceModEnvelopeGenerator<TempoProbe>(1);
        // Place 11 switches an envelope's tempo sync. 0.5 counts as on and 0.005 as off, so a
        // small value above zero is not enough.
        engine.setParameter(engine.modEnvelopeBaseParameter(0) + 11, 0, 0, 0.5f);
        engine.setParameter(engine.modEnvelopeBaseParameter(1) + 11, 0, 0, 0.005f);
        float used = 0.0f;
        EXPECT_EQ(engine.setTempo(100.0f, &used), 1);
        // With the flag set the 100 is doubled by the time scale, and used, the generator and the
        // tempo word all show 200; without it they show 100.
        const float expected = flag ? 200.0f : 100.0f;
        EXPECT_EQ(used, expected);
        EXPECT_EQ(synced.tempo(), expected);
        EXPECT_EQ(free.tempo(), 120.0f);
        EXPECT_EQ(engine.tempoWord(), static_cast<int64_t>(1000 * expected));
    }
}

TEST(SynthEngineTempo, RetriggerRestartsOnlyTheNamedLfoByItsResetMode)
{
    PartEngineUnderTest engine;
    setTimeScale(engine, 3);
    for (int j = 0; j < SynthEngine::kLfoCount; ++j)
        syncLfo(engine, j, 3);
    // 4000 samples into the bar.
    engine.setTransport(0, 1000, 0, 5000, 120.0f, 0.0f);
    runLfos(engine);
    Lfo before[SynthEngine::kLfoCount];
    for (int j = 0; j < SynthEngine::kLfoCount; ++j)
        before[j].copyStateFrom(lfoOf(engine, j));

    EXPECT_EQ(engine.retriggerLfos(3), 1);
    for (int j = 0; j < SynthEngine::kLfoCount; ++j) {
        if (j == 3)
            continue;
        expectSameState(lfoOf(engine, j), before[j], "untouched", j);
    }
    Lfo expected;
    // In mode 3 the rate is set anew from the tempo, then the LFO restarts 4000 samples in with
    // its phase of 0.25 and no fade.
    expected.copyStateFrom(before[3]);
    expected.setFrequency(0.015625f);
    expected.retrigger(4000, 0.25f, 0.0f);
    expectSameState(lfoOf(engine, 3), expected, "restarted", 3);
    // Makes sure that the restart really moved the phase, or the comparison above could pass with
    // nothing done.
    EXPECT_NE(lfoOf(engine, 3).phase, before[3].phase);

    EXPECT_EQ(engine.retriggerLfos(8), 0);

    // Mode 2 restarts at the song position, and only when there is one.
    syncLfo(engine, 5, 2);
    runLfos(engine);
    Lfo held;
    held.copyStateFrom(lfoOf(engine, 5));
    // No song position has been given yet, so mode 2 has nowhere to restart from: the call returns
    // 0 and the LFO runs on.
    EXPECT_EQ(engine.retriggerLfos(5), 0);
    expectSameState(lfoOf(engine, 5), held, "no position", 5);
    engine.songPositionForRestart = 2500;
    EXPECT_EQ(engine.retriggerLfos(5), 1);
    expected.copyStateFrom(held);
    // Unlike mode 3, no frequency is set before the restart, so the LFO keeps the rate it had.
    expected.retrigger(2500, 0.25f, 0.0f);
    expectSameState(lfoOf(engine, 5), expected, "song position", 5);

    // Other modes, and LFOs that are not synchronised, stay as they are.
    syncLfo(engine, 6, 1);
    setLfoPlace(engine, 7, LFOModule::kSync, 0.0f);
    runLfos(engine);
    held.copyStateFrom(lfoOf(engine, 6));
    Lfo heldFree;
    heldFree.copyStateFrom(lfoOf(engine, 7));
    EXPECT_EQ(engine.retriggerLfos(6), 0);
    EXPECT_EQ(engine.retriggerLfos(7), 0);
    expectSameState(lfoOf(engine, 6), held, "mode 1", 6);
    expectSameState(lfoOf(engine, 7), heldFree, "free", 7);

    // All of them: every synchronised LFO of mode 2 or 3 restarts.
    runLfos(engine);
    for (int j = 0; j < SynthEngine::kLfoCount; ++j)
        before[j].copyStateFrom(lfoOf(engine, j));
    EXPECT_EQ(engine.retriggerAllLfos(), 1);
    for (int j : {0, 1, 2, 3, 4, 5}) {
        expected.copyStateFrom(before[j]);
        if (j != 5) {
            expected.setFrequency(0.015625f);
            expected.retrigger(4000, 0.25f, 0.0f);
        } else {
            expected.retrigger(2500, 0.25f, 0.0f); // mode 2 keeps its rate
        }
        expectSameState(lfoOf(engine, j), expected, "all", j);
    }
    for (int j : {6, 7})
        expectSameState(lfoOf(engine, j), before[j], "all, untouched", j);
}

TEST(SynthEngineTempo, APolyphonicLastLfoRestartsInEveryActiveVoice)
{
    PartEngineUnderTest engine;
    setTimeScale(engine, 3);
    syncLfo(engine, 7, 3);
    engine.setTransport(0, 1000, 0, 5000, 120.0f, 0.0f);
    std::unique_ptr<SynthVoice> voices[2] = {std::make_unique<SynthVoice>(0), std::make_unique<SynthVoice>(1)};
    for (auto& voice : voices) {
        voice->lfo.setFrequency(1.5f);
        engine.linkActiveVoice(voice.get());
    }
    ModSourceTable& table = engine.modulationTable();
    struct Case {
        float poly;
        int routed;
        bool restarts;
    };
    // The voices follow only when the polyphonic switch is on and the last LFO is routed to
    // something. The second case fails the first condition, the third the second.
    for (const Case& c : {Case{0.5f, 1, true}, Case{0.005f, 1, false}, Case{0.5f, 0, false}}) {
        engine.setParameter(2503, 0, 0, c.poly);
        if (c.routed) {
            table.setSlotSource(table.indexOfModulator(&engine.lfo(7)->output), 0);
            table.setSlotDestination(table.findEntryById(440), 0);
        } else {
            table.clearSlotSource(0);
        }
        Lfo before[2];
        for (int v = 0; v < 2; ++v) {
            voices[v]->lfo.tick(300 + 100 * v);
            before[v].copyStateFrom(voices[v]->lfo);
        }
        // The result is 1 in all three cases, because the main LFO restarts whether or not the
        // voices do.
        EXPECT_EQ(engine.retriggerLfos(7), 1);
        for (int v = 0; v < 2; ++v) {
            Lfo expected;
            expected.copyStateFrom(before[v]);
            if (c.restarts)
                expected.retrigger(4000, 0.25f, 0.0f);
            expectSameState(voices[v]->lfo, expected, c.restarts ? "voice restarted" : "voice kept", v);
        }
    }
    // The engine is declared before the voices and outlives them, so it must let go of them here.
    engine.unlinkActiveVoices();
}

TEST(SynthEngineTempo, TransportEventsRestartNowOrAtTheNextBlock)
{
    PartEngineUnderTest engine;
    setTimeScale(engine, 3);
    syncLfo(engine, 0, 3);
    engine.setTransport(0, 1000, 0, 5000, 120.0f, 0.0f);
    runLfos(engine);
    Lfo held;
    held.copyStateFrom(lfoOf(engine, 0));

    engine.onTransport(1, 0);
    EXPECT_EQ(engine.isTransportRestartPending(), 0);
    expectSameState(lfoOf(engine, 0), held, "playing", 0);
    // A jump during playback only leaves a request, and the LFO does not move yet. Taking the
    // request also clears it, so it is served once.
    engine.onTransport(1, 1);
    EXPECT_EQ(engine.isTransportRestartPending(), 1);
    expectSameState(lfoOf(engine, 0), held, "jumped", 0);
    EXPECT_EQ(engine.takeTransportRestart(), 1);
    EXPECT_EQ(engine.takeTransportRestart(), 0);

    // With the transport stopped the restart happens inside the call and leaves no request behind.
    engine.onTransport(0, 1);
    EXPECT_EQ(engine.isTransportRestartPending(), 0);
    Lfo expected;
    expected.copyStateFrom(held);
    expected.setFrequency(0.015625f);
    expected.retrigger(4000, 0.25f, 0.0f);
    expectSameState(lfoOf(engine, 0), expected, "stopped", 0);
}

TEST(SynthEngineTempo, LfoRatesSnapOntoWholeAndHalfValues)
{
    PartEngineUnderTest engine;
    setTimeScale(engine, 3);
    struct Case {
        float hz;
        float snapped;
    };
    // The pairs bracket the snapping range around a value: 1.059 still goes to 1 and 1.07 does
    // not. The range is not the same everywhere, as 1.03 snaps to 1 but 2.97 does not snap to 3.
    const Case cases[] = {{1.03f, 1.0f}, {1.059f, 1.0f}, {1.07f, 1.07f}, {0.49f, 0.5f},  {0.47f, 0.47f},
                          {1.98f, 2.0f}, {1.95f, 1.95f}, {2.99f, 3.0f}, {2.97f, 2.97f}, {4.01f, 4.0f},
                          {4.05f, 4.05f}, {0.1f, 0.1f},  {6.0f, 6.0f}};
    for (const Case& c : cases) {
        // The rate grows with the cube of the parameter, 60 * v^3 Hz, so the cube root gives the
        // parameter for a wanted rate.
        const float v = std::cbrt(c.hz / 60.0f);
        EXPECT_NEAR(engine.snapLfoRate(v, 0), c.snapped, 2e-5f) << c.hz;
        // With the flag set the result is scaled by the beats per second, which is 2 at 120 BPM
        // and 1 at the 60 BPM used below.
        EXPECT_NEAR(engine.snapLfoRate(v, 1), c.snapped * 2.0f, 4e-5f) << c.hz; // 120 BPM
    }
    setTimeScale(engine, 2);
    EXPECT_NEAR(engine.snapLfoRate(std::cbrt(1.03f / 60.0f), 1), 1.0f, 2e-5f); // 60 BPM
    EXPECT_EQ(engine.getSongPositionForLfoRestart(), -1);
}

TEST(SynthEngineTempo, TempoAndRetriggersAllocateNothing)
{
    PartEngineUnderTest engine;
    setTimeScale(engine, 4);
    // Modes 2 and 3 alternate, so both ways of restarting run while allocations are counted.
    for (int j = 0; j < SynthEngine::kLfoCount; ++j)
        syncLfo(engine, j, 2 + j % 2, 0.1f * j);
    for (int e = 0; e < 4; ++e)
        engine.setParameter(engine.modEnvelopeBaseParameter(e) + 11, 0, 0, 1.0f);
    engine.songPositionForRestart = 100;
    int restarted = 0;
    brastel::test::AllocationCounter counter;
    for (int round = 0; round < 16; ++round) {
        // The tempo differs in every round, so the retuning is never skipped as unchanged.
        engine.setTempo(100.0f + static_cast<float>(round), nullptr);
        restarted += engine.retriggerLfos(round % 8);
        restarted += engine.retriggerAllLfos();
        engine.onTransport(round % 2, 1);
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    // Two restarts in each of 16 rounds make 32, which proves that the counted calls did their
    // work.
    EXPECT_EQ(restarted, 32);
}
