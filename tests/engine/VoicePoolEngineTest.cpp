// The part's voice pools, voice stopping and resume, the published voice
// list, the per-block modulation advance, the per-output voice routing, the
// tuning file and the layer utilities.
#include "BlockKernel.h"
#include "ControllerSources.h"
#include "CustomControl.h"
#include "DepthEnvelope.h"
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "RackTestUnits.h"
#include "LFOModule.h"
#include "GroovePlayer.h"
#include "IntArray.h"
#include "ModSourceTable.h"
#include "SampleVoice.h"
#include "PartEngineUnderTest.h"
#include "VoicePartEngine.h"
#include "PartLfo.h"
#include "PartParameterLayout.h"
#include "PreferenceStore.h"
#include "SoundGenerator.h"
#include "StoredEnvelope.h"
#include "SynthLayer.h"
#include "SynthVoice.h"
#include "TestSupport.h"
#include "ThinRule.h"
#include "TuningTable.h"
#include "ValueConversions.h"
#include "VoiceBase.h"
#include "VoicePool.h"
#include "WavetableOscillator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// The part engine with its protected state in reach.
class VoiceEngine : public PartEngineUnderTest {
public:
    // These four accessors let the stopping test spoil the bend state and then read back what the
    // stop left in it.
    double playbackRatio() const { return playbackRatio_; }
    double lastRawBend() const { return lastRawBend_; }
    int bendIndex() const { return bendIndex_; }
    void setBendState(double ratio, double raw, int index)
    {
        playbackRatio_ = ratio;
        lastRawBend_ = raw;
        bendIndex_ = index;
    }
    // Returned by reference, so a test can plant a lane value and later see whether the engine
    // overwrote it.
    GainRampState& gainRamp(int i) { return gainRamps_[i]; }
    float renderRate(int i) const { return renderSampleRate_[i]; }
    // The active list is a ring closed by its head, which is not a voice. The walk ends on coming
    // back to the head, so an empty list gives 0.
    int activeCount()
    {
        int n = 0;
        for (VoiceBase* v = activeVoiceHead_->next; v != activeVoiceHead_.get(); v = v->next)
            ++n;
        return n;
    }

    // Sound-source reloads: the references the derived engine would hold,
    // and the loads asked for.
    int getLayerSlotRef(int layer, int slot, LibraryItemRef& out) override
    {
        // The answer is 1 even for an empty name, so leaving out unnamed slots is up to the reload
        // that asks.
        out.setName(slotNames[layer][slot].c_str());
        return 1;
    }
    SoundSourceObject* loadLayerSlot(int layer, LibraryItemRef* source, int synchronous, int slot,
                                     ThinRule* thinning, void*, int, int) override
    {
        // The name is copied into a std::string, so the record stays readable after the engine's
        // reference is gone. The null result means no sound source is ever handed over; the
        // reload's count must therefore not depend on it.
        loads.push_back({layer, slot, synchronous, source->name.text(), thinning});
        return nullptr;
    }
    struct Load {
        int layer, slot, synchronous;
        std::string name;
        ThinRule* thinning;
    };
    std::string slotNames[2][3];
    std::vector<Load> loads;
};

int routeSource(ModSourceTable& table, const ModOutput* source, int targetId, int slot)
{
    return routeModSource(table, source, targetId, slot);
}

// Place of the rate within one LFO's run of parameters, handed to lfoPlaceIndex. As a routing
// target it belongs to update class 2, the class that splits a block into steps of 32.
constexpr int kLfoRatePlace = 3;
constexpr int kPanOfLayer1 = 18;  // a feed of update class 0

// Copies the frame counts of the passes made by the last advance, in order, so that a whole split
// can be compared at once: 100 frames in steps of 32 read 32, 32, 32, 4.
std::vector<int> passes(const SynthEngine& engine)
{
    std::vector<int> out;
    for (int i = 0; i < engine.lastAdvancePassCount(); ++i)
        out.push_back(engine.lastAdvancePass(i));
    return out;
}

// ---- pools

TEST(PartVoicePool, SynthesisPoolIsFilledOnceAndHandsBackWhatWasReleased)
{
    VoiceEngine engine;
    VoicePool& pool = engine.voicePool(1);
    EXPECT_EQ(pool.count(), 0);
    engine.buildSynthVoicePool();
    ASSERT_EQ(pool.count(), VoicePool::kPlaces);
    std::vector<void*> before;
    // The addresses are kept place by place. A second build that replaced the voices would keep
    // the count but fail on the pointers.
    for (int p = 0; p < VoicePool::kPlaces; ++p)
        before.push_back(pool.objectAt(p));
    engine.buildSynthVoicePool();
    ASSERT_EQ(pool.count(), VoicePool::kPlaces);
    for (int p = 0; p < VoicePool::kPlaces; ++p)
        EXPECT_EQ(pool.objectAt(p), before[p]);

    std::vector<void*> taken;
    // Free objects are handed out in place order, lowest first, which is why the i-th acquire must
    // give the object noted at place i.
    for (int i = 0; i < VoicePool::kPlaces; ++i) {
        void* v = pool.acquire();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v, before[i]);
        taken.push_back(v);
    }
    // An exhausted pool answers null and does not grow.
    EXPECT_EQ(pool.acquire(), nullptr);
    // With place 17 the sole free one, the next acquire has no choice but to return that same
    // object, and the one after it finds nothing.
    EXPECT_EQ(pool.release(taken[17]), 1);
    EXPECT_EQ(pool.acquire(), taken[17]);
    EXPECT_EQ(pool.acquire(), nullptr);

    // A foreign object: 0 and no place changes.
    VoiceBase foreign;
    // One place is freed first so that the flags are not all alike. A foreign release that wrongly
    // freed or took a place would then show in the comparison.
    EXPECT_EQ(pool.release(taken[3]), 1);
    std::vector<int> flags;
    for (int p = 0; p < VoicePool::kPlaces; ++p)
        flags.push_back(pool.placeFlag(p));
    EXPECT_EQ(pool.release(&foreign), 0);
    EXPECT_EQ(pool.release(nullptr), 0);
    for (int p = 0; p < VoicePool::kPlaces; ++p)
        EXPECT_EQ(pool.placeFlag(p), flags[p]) << p;
    // Place 3 is still free after both refused releases, and it is the one place left to take.
    EXPECT_EQ(pool.acquire(), taken[3]);
}

// ---- modulation advance

TEST(ModulationAdvance, StepsOf32OnlyWhenASourceFeedsAClassTwoTarget)
{
    // One routing and one block length, with the pass lengths the engine must report for them. An
    // empty list means no pass was made.
    struct Case {
        const char* what;
        int source;     // 0 LFO 1, 1 modulation envelope 1, -1 nothing routed
        int target;     // parameter id of the feed
        int frames;
        std::vector<int> expected;
    };
    // LFO numbers count from 0 here, so index 1 is LFO 2. LFO 1 feeding it makes one source depend
    // on another within the same block.
    const int lfo2Rate = PartLayout::lfoPlaceIndex(1, kLfoRatePlace);
    const Case cases[] = {
        {"LFO onto an LFO rate", 0, lfo2Rate, 100, {32, 32, 32, 4}},
        {"LFO onto an LFO rate, 64", 0, lfo2Rate, 64, {32, 32}},
        {"LFO onto a pan", 0, kPanOfLayer1, 100, {100}},
        {"envelope onto an LFO rate", 1, lfo2Rate, 100, {32, 32, 32, 4}},
        {"envelope onto a pan", 1, kPanOfLayer1, 128, {128}},
        {"nothing routed", -1, 0, 100, {100}},
        {"no frames", 0, lfo2Rate, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh engine for each case keeps the route of one case from splitting the blocks of
        // the next.
        VoiceEngine engine;
        ModSourceTable& table = engine.modulationTable();
        if (c.source == 0)
            routeSource(table, &engine.lfo(0)->output, c.target, 0);
        else if (c.source == 1)
            routeSource(table, engine.getModEnvelopeSource(0), c.target, 0);
        engine.advanceModulationSources(c.frames, 0, 0);
        EXPECT_EQ(passes(engine), c.expected);
    }
}

TEST(ModulationAdvance, EachAdvancePublishesTheModEnvelopesPlayPosition)
{
    VoiceEngine engine;
    ModSourceTable& table = engine.modulationTable();
    // The route is what puts the envelope in use. The pan target is of class 0, so a block of 256
    // runs as a single pass.
    routeSource(table, engine.getModEnvelopeSource(0), kPanOfLayer1, 0);
    const int id = engine.modEnvelopeId(0);
    StoredEnvelope shape(3);
    engine.getEnvelope(id, shape);
    // Free running over a second at 48 kHz and 120 beats a minute.
    engine.modEnvelopeGenerator(0)->init(shape, false, 0, 0.0f, 48000.0f, 120.0f, false, 0);
    EXPECT_EQ(engine.envelopePlayPosition(id), 0.0f) << "nothing published before the first advance";
    float last = 0.0f;
    for (int block = 0; block < 4; ++block) {
        SCOPED_TRACE(block);
        engine.advanceModulationSources(256, 0, 0);
        const float published = engine.envelopePlayPosition(id);
        // Exact equality is meant: the published position is the generator's own progress, not a
        // value worked out a second time.
        EXPECT_EQ(published, engine.modEnvelopeGenerator(0)->getProgress());
        // Four blocks of 256 frames at 48 kHz cover about 21 ms, so the position can be asked to
        // rise strictly from block to block.
        EXPECT_GT(published, last);
        last = published;
    }
    // Other ids, and envelopes not in use, publish nothing.
    for (int other : {-1, engine.firstEnvelopeOfLayer(0), engine.modEnvelopeId(1)})
        EXPECT_EQ(engine.envelopePlayPosition(other), 0.0f) << other;
}

TEST(ModulationAdvance, OnlyLfosInUseMoveAndChangedTargetsRetuneThem)
{
    VoiceEngine engine;
    // Time scale 1.
    engine.setParameter(SynthEngineParamBlock::kFirstPartParameter + 53, 0, 0, indexToParameterValue(3));
    ModSourceTable& table = engine.modulationTable();
    routeSource(table, &engine.lfo(0)->output, kPanOfLayer1, 0);
    Lfo& used = engine.lfo(0)->unit.main;
    Lfo& idle = engine.lfo(2)->unit.main;
    // Both LFOs get the same rate, so the difference in their phases after the advance can come
    // only from one being routed and the other not.
    used.setFrequency(5.0f);
    idle.setFrequency(5.0f);
    // The LFO feeds lie in two runs of eight: places 0 to 7 hold the amplitudes and 8 to 15 the
    // rates. Clearing both flags of LFO 1 makes the first advance keep the 5 Hz set by hand.
    engine.lfoTarget(0)->changed = 0;
    engine.lfoTarget(8)->changed = 0;
    const float idlePhase = idle.phase;
    const float usedPhase = used.phase;
    engine.advanceModulationSources(128, 0, 0);
    EXPECT_EQ(idle.phase, idlePhase);
    EXPECT_NE(used.phase, usedPhase);
    EXPECT_EQ(engine.lfo(0)->output.value, used.output);
    EXPECT_EQ(used.getFrequency(), 5.0f);  // no changed flag: the rate stays

    // Changed amplitude and rate feeds are taken once and cleared.
    engine.lfoTarget(0)->base = 0.6f;
    engine.lfoTarget(0)->changed = 1;
    engine.lfoTarget(8)->base = 0.5f;
    engine.lfoTarget(8)->changed = 1;
    engine.lfoTarget(2)->base = 0.9f;  // LFO 3 is not in use: untouched
    engine.lfoTarget(2)->changed = 1;
    const float idleAmplitude = idle.amplitude;
    engine.advanceModulationSources(32, 0, 0);
    // The amplitude is half the feed: 0.6 gives 0.3.
    EXPECT_FLOAT_EQ(used.amplitude, 0.3f);
    EXPECT_FLOAT_EQ(used.getFrequency(), LFOModule::rateToHertz(false, 0.5f, engine.getTempo()));
    EXPECT_EQ(engine.lfoTarget(0)->changed, 0);
    EXPECT_EQ(engine.lfoTarget(8)->changed, 0);
    // The feed of an LFO not in use keeps its flag, so the change is still marked as pending after
    // the advance.
    EXPECT_EQ(engine.lfoTarget(2)->changed, 1);
    EXPECT_EQ(idle.amplitude, idleAmplitude);

    // A synchronised LFO takes its rate in note values at the part's tempo;
    // a rate of 0 is held at the 0.001 Hz floor only when the formula falls
    // below it.
    engine.setParameter(PartLayout::lfoPlaceIndex(0, LFOModule::kSync), 0, 0, indexToParameterValue(1));
    engine.lfoTarget(8)->base = 0.3f;
    engine.lfoTarget(8)->changed = 1;
    engine.advanceModulationSources(32, 0, 0);
    // The expected rate repeats the floor by hand, so the check holds whichever side of 0.001 Hz
    // the formula lands on at the current tempo.
    const float synced = LFOModule::rateToHertz(true, 0.3f, engine.getTempo());
    EXPECT_FLOAT_EQ(used.getFrequency(), synced > 0.001f ? synced : 0.001f);
}

TEST(ModulationAdvance, PerVoiceLastLfoTakesEachVoicesFeedValues)
{
    VoiceEngine engine;
    // The switch that decides whether LFO 8 runs once for the part or once in each voice.
    const int lastLfoPoly = SynthEngineParamBlock::kFirstPartParameter + 30;
    ModSourceTable& table = engine.modulationTable();
    routeSource(table, &engine.lfo(7)->output, kPanOfLayer1, 0);
    // The constructor argument is the voice's slot. It selects the voiceSum entry a voice reads,
    // so 2 and 5 match the entries filled below and differ from the order in the list.
    auto first = std::make_unique<SynthVoice>(2);
    auto second = std::make_unique<SynthVoice>(5);
    engine.linkActiveVoice(first.get());
    engine.linkActiveVoice(second.get());
    ModSource& amplitude = *engine.lfoTarget(7);
    ModSource& rate = *engine.lfoTarget(15);
    // Each voice's feed is the base plus its own sum. Amplitudes are then halved: (0.4 + 0.2) / 2
    // = 0.3 for slot 2 and (0.4 + 0.1) / 2 = 0.25 for slot 5. The rates are 0.5 and 0.7.
    amplitude.base = 0.4f;
    amplitude.voiceSum[2] = 0.2f;
    amplitude.voiceSum[5] = 0.1f;
    rate.base = 0.3f;
    rate.voiceSum[2] = 0.2f;
    rate.voiceSum[5] = 0.4f;
    const float tempo = engine.getTempo();

    // Off: LFO 8 is a part LFO like the others.
    engine.setParameter(lastLfoPoly, 0, 0, 0.0f);
    amplitude.changed = rate.changed = 1;
    const float phase = engine.lfo(7)->unit.main.phase;
    engine.advanceModulationSources(64, 0, 0);
    EXPECT_NE(engine.lfo(7)->unit.main.phase, phase);
    EXPECT_FLOAT_EQ(engine.lfo(7)->unit.main.amplitude, 0.5f * modFeedValue(&amplitude));
    // 0.3 is what the voice's own LFO would get in per-voice mode, so finding it here would mean
    // that the voices were served with the switch off.
    EXPECT_NE(first->lfo.amplitude, 0.3f);

    // On: each voice gets its own slot's values; the part's LFO 8 keeps the
    // last voice's and is not advanced as a part LFO.
    engine.setParameter(lastLfoPoly, 0, 0, 1.0f);
    // The first advance took and cleared both flags. Without raising them again the new mode would
    // have no change to hand to the voices.
    amplitude.changed = rate.changed = 1;
    const float held = engine.lfo(7)->unit.main.phase;
    engine.advanceModulationSources(64, 0, 0);
    EXPECT_EQ(engine.lfo(7)->unit.main.phase, held);
    EXPECT_FLOAT_EQ(first->lfo.amplitude, 0.3f);
    EXPECT_FLOAT_EQ(second->lfo.amplitude, 0.25f);
    EXPECT_FLOAT_EQ(first->lfo.getFrequency(), LFOModule::rateToHertz(false, 0.5f, tempo));
    EXPECT_FLOAT_EQ(second->lfo.getFrequency(), LFOModule::rateToHertz(false, 0.7f, tempo));
    // The voice linked last is visited last, so slot 5's amplitude of 0.25 and rate of 0.7 are
    // what remain in the part's LFO 8.
    EXPECT_FLOAT_EQ(engine.lfo(7)->unit.main.amplitude, 0.25f);
    EXPECT_FLOAT_EQ(engine.lfo(7)->unit.main.getFrequency(), LFOModule::rateToHertz(false, 0.7f, tempo));
    EXPECT_EQ(amplitude.changed, 0);
    EXPECT_EQ(rate.changed, 0);
    // The voices are declared after the engine and so are destroyed before it. Unlinking them here
    // keeps the engine's list from pointing at destroyed voices.
    engine.unlinkActiveVoices();
}

TEST(ModulationAdvance, ALoopingEnvelopesCycleEndTriggersChaosOnlyWithAutoChaos)
{
    for (const float autoChaos : {0.0f, 1.0f}) {
        SCOPED_TRACE(autoChaos);
        VoiceEngine engine;
        routeSource(engine.modulationTable(), engine.getModEnvelopeSource(0), kPanOfLayer1, 0);
        StoredEnvelope shape;
        engine.getEnvelope(engine.modEnvelopeId(0), shape);
        // The second argument true makes the envelope loop. The cycle end this test waits for
        // depends on it.
        engine.modEnvelopeGenerator(0)->init(shape, true, -1, 0.0f, 44100.0f, 120.0f, false, 0);
        const int first = engine.modEnvelopeBaseParameter(0);
        // Place 15 of the envelope's parameters is the auto chaos switch and place 16 the chaos
        // trigger. The trigger starts at 0, so a 1 found there was written by the engine.
        engine.setParameter(first + 15, 0, 0, autoChaos);
        engine.setParameter(first + 16, 0, 0, 0.0f);
        int blocks = 0;
        // The wait ends at the trigger or after 4000 blocks of 128 frames, which is 512000 frames
        // or about 11.6 seconds at 44.1 kHz. With auto chaos off the loop runs to that limit, so
        // several chances to trigger go by.
        for (; blocks < 4000 && engine.getParameterValue(first + 16) == 0.0f; ++blocks)
            engine.advanceModulationSources(128, 0, 0);
        if (autoChaos > 0.5f) {
            EXPECT_EQ(engine.getParameterValue(first + 16), 1.0f);
            EXPECT_LT(blocks, 4000);
        } else {
            EXPECT_EQ(engine.getParameterValue(first + 16), 0.0f);
        }
    }
}

TEST(ModulationAdvance, WithNoFramesOnlyWheelDualAndConstantsRun)
{
    VoiceEngine engine;
    ModSourceTable& table = engine.modulationTable();
    // This route would split any real block into steps of 32. With no frames it must give no pass
    // at all and leave the LFO's phase alone.
    routeSource(table, &engine.lfo(0)->output, PartLayout::lfoPlaceIndex(1, kLfoRatePlace), 0);
    routeSource(table, &engine.groupA(SynthEngine::kDualSource), kPanOfLayer1, 1);
    // The crossfade at 1 selects source A entirely, so 0.75 is expected and not a mixture with B's
    // 0.25.
    engine.runOfFive(SynthEngine::kDualSourceA).base = 0.75f;
    engine.runOfFive(SynthEngine::kDualSourceB).base = 0.25f;
    engine.runOfFive(SynthEngine::kDualCrossfade).base = 1.0f;
    ControllerSources& wheel = engine.controllerSources();
    // The wheel moves one step per call, whatever the frame count: 0.2 + 0.1 = 0.3, still short of
    // the target of 0.5.
    wheel.current = 0.2f;
    wheel.target = 0.5f;
    wheel.step = 0.1f;
    // Both constants are spoiled first, since finding 1 afterwards proves nothing unless the
    // advance wrote it.
    engine.groupA(SynthEngine::kConstant).value = 0.0f;
    engine.groupA(SynthEngine::kBipolarConstant).value = 0.0f;
    const float phase = engine.lfo(0)->unit.main.phase;

    engine.advanceModulationSources(0, 0, 0);
    EXPECT_EQ(engine.lastAdvancePassCount(), 0);
    EXPECT_EQ(engine.lfo(0)->unit.main.phase, phase);
    EXPECT_FLOAT_EQ(wheel.current, 0.3f);
    EXPECT_FLOAT_EQ(wheel.outputs[ControllerSources::kWheel].value, 0.3f);
    EXPECT_FLOAT_EQ(engine.groupA(SynthEngine::kDualSource).value, 0.75f);
    EXPECT_EQ(engine.groupA(SynthEngine::kConstant).value, 1.0f);
    EXPECT_EQ(engine.groupA(SynthEngine::kBipolarConstant).value, 1.0f);
}

TEST(ModulationAdvance, DualSourceCrossesFromBToA)
{
    VoiceEngine engine;
    routeSource(engine.modulationTable(), &engine.groupA(SynthEngine::kDualSource), kPanOfLayer1, 0);
    engine.runOfFive(SynthEngine::kDualSourceA).base = 0.8f;
    engine.runOfFive(SynthEngine::kDualSourceB).base = 0.2f;
    // The output is B + (A - B) * x. With A at 0.8 and B at 0.2, x = 0.25 gives 0.2 + 0.6 * 0.25 =
    // 0.35.
    const struct { float x, expected; } cases[] = {{0.0f, 0.2f}, {1.0f, 0.8f}, {0.25f, 0.35f}, {0.5f, 0.5f}};
    for (const auto& c : cases) {
        engine.runOfFive(SynthEngine::kDualCrossfade).base = c.x;
        engine.advanceModulationSources(32, 0, 0);
        EXPECT_FLOAT_EQ(engine.groupA(SynthEngine::kDualSource).value, c.expected) << c.x;
    }
    // Not in use: the source keeps its value.
    engine.modulationTable().clearSlotSource(0);
    // If the source still ran, a crossfade of 1 would lift it to 0.8. It stays at the 0.5 left by
    // the last case above.
    engine.runOfFive(SynthEngine::kDualCrossfade).base = 1.0f;
    engine.advanceModulationSources(32, 0, 0);
    EXPECT_FLOAT_EQ(engine.groupA(SynthEngine::kDualSource).value, 0.5f);
}

TEST(ModulationAdvance, EnvelopeInUseFeedsItsSourceAndAnIdleOneDoesNot)
{
    VoiceEngine engine;
    routeSource(engine.modulationTable(), engine.getModEnvelopeSource(0), kPanOfLayer1, 0);
    StoredEnvelope shape;
    engine.getEnvelope(engine.modEnvelopeId(0), shape);
    // A second generator, driven by hand with the same settings, gives the expected output. The
    // owner below frees it however the test ends.
    DepthEnvelope& reference = *new DepthEnvelope();
    std::unique_ptr<DepthEnvelope> owner(&reference);
    // Both generators start from the same shape, rate and tempo, so they stay in step as long as
    // they get the same controls and block lengths.
    engine.modEnvelopeGenerator(0)->init(shape, false, 0, 0.0f, 44100.0f, 120.0f, false, 0);
    reference.init(shape, false, 0, 0.0f, 44100.0f, 120.0f, false, 0);
    const int first = engine.modEnvelopeBaseParameter(0);
    // Place 7 holds the depth and place 8 the speed. The engine maps depth from 0..1 onto 0.5..1,
    // so 0.6 reaches the generator as 0.5 + 0.5 * 0.6 = 0.8.
    engine.setParameter(first + 7, 0, 0, 0.6f);
    engine.setParameter(first + 8, 0, 0, 0.5f);
    // A marker value: envelope 2 has no route, so its source must still hold -3 after all the
    // blocks.
    engine.getModEnvelopeSource(1)->value = -3.0f;
    for (int block = 0; block < 20; ++block) {
        engine.advanceModulationSources(128, 0, 0);
        // Depth and speed are set before the advance in each block, so that they already count for
        // that block's value.
        reference.setDepth(0.5f + 0.5f * 0.6f);
        reference.setSpeedKnob(false, 0.5f);
        float value = 0.0f;
        int running = 0;
        reference.advanceBlock(0, value, running, 128, nullptr);
        // An assertion, not an expectation: once the two generators part, every later block would
        // only repeat the failure.
        ASSERT_FLOAT_EQ(engine.getModEnvelopeSource(0)->value, value) << block;
    }
    EXPECT_EQ(engine.getModEnvelopeSource(1)->value, -3.0f);
}

// ---- stopping and resume

using BlockingUnit = CountingUnit;

constexpr int kCountingType = 11;
constexpr int kBlockingType = 12;

struct RegisteredUnits : RegisteredRackUnits {
    // The counting type records the resets its units get; the blocking type can be held in the
    // middle of a type change. Tests declare this object ahead of the engine, so both types are
    // known before a slot asks for one.
    RegisteredUnits() : RegisteredRackUnits(kCountingType, kBlockingType) {}
};

TEST(VoiceStopping, StopNowCountsSilenceAndResumesEveryRackItGets)
{
    RegisteredUnits units;
    VoiceEngine engine;
    engine.setSampleRate(48000.0f);
    // The order matters further down: indices 0 and 1 are the layer racks, 2 and 3 the part racks,
    // and index 2 is the one kept busy.
    EffectsRack* racks[] = {engine.layerRack(0), engine.layerRack(1), engine.partRack(0), engine.partRack(1)};
    for (EffectsRack* rack : racks) {
        ASSERT_NE(rack, nullptr);
        // Every rack gets an active counting unit in slot 0 and an inactive one in slot 2. The
        // stream's direct flag is cleared so that the stop can be seen to set it.
        rack->setSlotType(0, kCountingType);
        rack->setSlotActive(0, true);
        rack->setSlotType(2, kCountingType);
        rack->setSlotActive(2, false);
        rack->blockStream.fifo.direct = 0;
    }
    // The delay lines are filled with ones, so any sample the stop fails to clear stays visible.
    for (int d = 0; d < 2; ++d)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < ShortDelay::kMaxDelay; ++i)
                engine.compensatingDelay(d).stored[c][i] = 1.0f;
    // Two neighbouring ramps get the same value. The stop must reset ramp 4 and leave ramp 3 as it
    // is.
    engine.gainRamp(4).lanes[1] = 0.7f;
    engine.gainRamp(3).lanes[1] = 0.7f;
    engine.setBendState(1.5, 100.0, 3);
    // Installing a unit resets it once; count from here.
    int activeBefore[4], inactiveBefore[4];
    for (int r = 0; r < 4; ++r) {
        activeBefore[r] = static_cast<BlockingUnit*>(racks[r]->getUnit(0))->resets.load();
        inactiveBefore[r] = static_cast<BlockingUnit*>(racks[r]->getUnit(2))->resets.load();
    }

    // Part rack 1 is in the middle of a type change.
    Gate gate;
    // The unit finds the gate through this shared pointer, so it has to be set before the thread
    // starts the type change.
    holdingGate() = &gate;
    std::thread changer([&] { racks[2]->setSlotType(1, kBlockingType); });
    {
        std::unique_lock<std::mutex> lock(gate.m);
        // Waiting for inside guarantees that the change is really under way. Otherwise the stop
        // could run before the thread reaches the rack, and the rack would be free after all.
        gate.cv.wait(lock, [&] { return gate.inside; });
    }
    // The gate is still shut here. A stop that waited for the busy rack would never return,
    // because the gate is opened only after this call.
    engine.stopVoices(1);
    {
        std::lock_guard<std::mutex> lock(gate.m);
        // Set under the mutex, so the held thread cannot test the flag and then miss the
        // notification that follows.
        gate.open = true;
    }
    gate.cv.notify_all();
    // The gate is a local object that the unit may still be using, so the thread is joined before
    // the shared pointer is cleared.
    changer.join();
    holdingGate() = nullptr;

    // Forty seconds of silence in frames: 48000 * 40 = 1920000.
    EXPECT_EQ(engine.silenceCounter(), int64_t(48000) * 40);
    EXPECT_EQ(engine.voiceStopState(), 2);
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        auto* active = static_cast<BlockingUnit*>(racks[r]->getUnit(0));
        auto* inactive = static_cast<BlockingUnit*>(racks[r]->getUnit(2));
        // The busy rack is passed over, so its active unit sees no reset, while each of the other
        // three racks resets its unit exactly once.
        EXPECT_EQ(active->resets.load() - activeBefore[r], r == 2 ? 0 : 1);
        EXPECT_EQ(inactive->resets.load() - inactiveBefore[r], 0);
        // The direct flag is set on the busy rack as well; only the unit resets are skipped there.
        EXPECT_EQ(racks[r]->blockStream.fifo.direct, 1);
    }
    for (int d = 0; d < 2; ++d)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < ShortDelay::kMaxDelay; ++i)
                ASSERT_EQ(engine.compensatingDelay(d).stored[c][i], 0.0f);
    // All four lanes go to -2, not just the lane that was spoiled.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(engine.gainRamp(4).lanes[k], -2.0f);
    EXPECT_EQ(engine.gainRamp(3).lanes[1], 0.7f);
    // The neutral bend: ratio 1, the raw value at 8192, the middle of MIDI's 14-bit range, and no
    // bend index.
    EXPECT_EQ(engine.playbackRatio(), 1.0);
    EXPECT_EQ(engine.lastRawBend(), 8192.0);
    EXPECT_EQ(engine.bendIndex(), -1);

    // With the type change over, the next resume resets that rack too.
    engine.resume();
    // Rack 2 now has its first reset, from the resume. Rack 0 has two, one from the stop and one
    // from the resume.
    EXPECT_EQ(static_cast<BlockingUnit*>(racks[2]->getUnit(0))->resets.load() - activeBefore[2], 1);
    EXPECT_EQ(static_cast<BlockingUnit*>(racks[0]->getUnit(0))->resets.load() - activeBefore[0], 2);
}

TEST(VoiceStopping, StopNowReturnsEveryVoiceToThePool)
{
    VoiceEngine engine;
    engine.buildSynthVoicePool();
    VoicePool& pool = engine.voicePool(1);
    std::vector<VoiceBase*> voices;
    for (int i = 0; i < 3; ++i) {
        auto* v = static_cast<VoiceBase*>(pool.acquire());
        // Each voice gets values other than zero, so that a reset can be told from a voice that
        // was simply unlinked.
        v->note = 60 + i;
        v->key = 70 + i;
        v->elementCount = 2;
        engine.linkActiveVoice(v);
        voices.push_back(v);
    }
    ASSERT_EQ(engine.activeCount(), 3);
    engine.stopVoices(1);
    EXPECT_EQ(engine.activeCount(), 0);
    // Flag 0 marks a free place. All places are checked, which covers the three voices taken above
    // and the others that must have stayed free.
    for (int p = 0; p < VoicePool::kPlaces; ++p)
        EXPECT_EQ(pool.placeFlag(p), 0) << p;
    for (VoiceBase* v : voices) {
        EXPECT_EQ(v->key, 0);  // reset
        EXPECT_EQ(v->elementCount, 0);
        // A null next shows that the voice is off the ring and not merely uncounted.
        EXPECT_EQ(v->next, nullptr);
    }
    EXPECT_EQ(engine.silenceCounter(), 0);  // no sample rate yet
}

TEST(VoiceStopping, ModesReleaseHeldAndPlainVoicesApart)
{
    // For each stop mode, the state it leaves in the engine and what it does to a plain voice and
    // to a latched one.
    struct Case {
        int mode;
        int stopState;
        int plainFade;      // fade frames of the plain voice
        int heldReleased;   // the held voice's normal release began
    };
    const Case cases[] = {
        {0, 1, 0, 0}, {2, 2, 0, 0}, {3, 0, 100, 1}, {4, 0, 100, 0}, {5, 0, 0, 1}, {6, 0, 0, 0}, {-1, 0, 0, 0},
    };
    // The voices outlive the engine of each case and are used again, so the fields a stop may
    // change are put back at the start of every round.
    auto plain = std::make_unique<SynthVoice>(0);
    auto held = std::make_unique<SynthVoice>(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        VoiceEngine engine;
        for (SynthVoice* v : {plain.get(), held.get()}) {
            v->released = 0;
            v->releaseOffsetSet = 0;
            v->fadeRemaining = 0;
        }
        // Latching is what makes this voice count as held; in all else checked here the two voices
        // start alike.
        held->setLatched(1);
        engine.linkActiveVoice(plain.get());
        engine.linkActiveVoice(held.get());
        engine.stopVoices(c.mode);
        EXPECT_EQ(engine.voiceStopState(), c.stopState);
        EXPECT_EQ(plain->fadeRemaining, c.plainFade);
        // A plain voice is faded over 100 frames instead of being released, so its released flag
        // stays 0 in every mode of the table.
        EXPECT_EQ(plain->released, 0);
        EXPECT_EQ(held->released, c.heldReleased);
        EXPECT_EQ(held->fadeRemaining, 0);
        // None of these modes takes a voice off the list, not even when a fade or a release has
        // begun.
        EXPECT_EQ(engine.activeCount(), 2);
        // Both voices are linked into a new engine in the next round, so they must leave this one
        // before it is destroyed.
        engine.unlinkActiveVoices();
    }
}

// ---- the published voice list

struct NoteList : SynthEngine::SoundingNoteCollector {
    void add(const SynthEngine::SoundingNote& n) override { notes.push_back({n.note, n.secondNote}); }
    std::vector<std::pair<int, int>> notes;
};

TEST(VoiceQueries, SoundingNotesAndVoiceInfoFollowThePublishedList)
{
    VoiceEngine engine;
    std::vector<std::unique_ptr<SynthVoice>> voices;
    for (int i = 0; i < 4; ++i) {
        // Slots 10 to 13 differ from the positions 0 to 3 in the list, so a record that held the
        // position instead of the slot would fail.
        voices.push_back(std::make_unique<SynthVoice>(10 + i));
        voices.back()->note = 40 + i;
        voices.back()->key = 50 + i;
        engine.linkActiveVoice(voices.back().get());
    }
    // A released voice no longer sounds for these queries. It must be missing from the notes and
    // from the voice records, while the others keep their order.
    voices[1]->released = 1;
    engine.publishActiveVoices();

    NoteList list;
    engine.listSoundingNotes(list);
    const std::vector<std::pair<int, int>> expected = {{40, 50}, {42, 52}, {43, 53}};
    EXPECT_EQ(list.notes, expected);

    SynthEngine::VoiceInfo records[5];
    // Filled with a value that is neither a key nor the end mark, so the -1 checked below must
    // have been written by the call.
    for (auto& r : records)
        r.identifiers[0] = 99;
    // The last argument picks the layer whose sample voice and oscillator go into the records;
    // here that is the second layer.
    EXPECT_EQ(engine.fillVoiceInfo(records, 5, 1), 3);
    const int order[] = {0, 2, 3};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SynthVoice& v = *voices[order[i]];
        EXPECT_EQ(records[i].identifiers[0], v.key);
        EXPECT_EQ(records[i].identifiers[1], v.voiceIndex);
        EXPECT_EQ(records[i].note, v.note);
        EXPECT_EQ(records[i].samplePlayback, &v.sampleVoice(1));
        EXPECT_EQ(records[i].oscillator, &v.layerOscillator(1));
    }
    // The call marks all records past the last voice, not just the first one.
    EXPECT_EQ(records[3].identifiers[0], -1);
    EXPECT_EQ(records[4].identifiers[0], -1);

    // Full records stop the fill.
    EXPECT_EQ(engine.fillVoiceInfo(records, 2, 0), 2);
    EXPECT_EQ(records[1].samplePlayback, &voices[2]->sampleVoice(0));

    // Unlinked voices leave the published list.
    engine.unlinkActiveVoice(voices[0].get());
    list.notes.clear();
    engine.listSoundingNotes(list);
    const std::vector<std::pair<int, int>> after = {{42, 52}, {43, 53}};
    EXPECT_EQ(list.notes, after);
    engine.unlinkActiveVoices();
    list.notes.clear();
    engine.listSoundingNotes(list);
    EXPECT_TRUE(list.notes.empty());
    // With no voice left the count is 0, and even the first record, filled a moment ago, is marked
    // as unused.
    EXPECT_EQ(engine.fillVoiceInfo(records, 5, 0), 0);
    EXPECT_EQ(records[0].identifiers[0], -1);
}

// ---- voice routing

TEST(VoiceRouting, SevenOutputsPerVoiceOutput)
{
    VoiceEngine engine;
    const float tempo = engine.getTempo();
    for (int l = 0; l < 2; ++l) {
        SynthLayer& layer = *engine.layer(l);
        // The feeds are chosen so that no two expected values agree: layer 1 gets 0.1, 0.2 and
        // 0.3, and layer 2 gets 0.6, 0.7 and 0.8. Swapped layers or swapped feeds therefore fail.
        layer.filterEnvelopeTargets[0]->base = 0.1f + 0.5f * l;
        layer.filterEnvelopeTargets[1]->base = 0.2f + 0.5f * l;
        layer.layerTargets[5].base = 0.3f + 0.5f * l;
        for (int k = 0; k < SynthLayer::kFilterModuleTargets; ++k)
            layer.filterModuleTargets[k]->base = 0.01f * k + 0.3f * l;
        layer.filterModuleTargets[9]->base = 1.7f;  // limited to 1
    }
    engine.setParameter(PartLayout::samplePlaybackFirstIndex(0) + 22, 0, 0, 1.0f);
    engine.setParameter(PartLayout::samplePlaybackFirstIndex(1) + 22, 0, 0, 0.0f);
    // The second layer's parameters lie 422 places after the first layer's. Amplitude sync is on
    // for layer 1 alone and filter sync for layer 2 alone, which keeps the two tempo outputs
    // apart.
    engine.setParameter(184, 0, 0, 1.0f);        // layer 1 amplitude sync on
    engine.setParameter(184 + 422, 0, 0, 0.0f);
    engine.setParameter(288, 0, 0, 0.0f);
    engine.setParameter(288 + 422, 0, 0, 1.0f);  // layer 2 filter sync on

    SynthEngine::VoiceRouting r;
    for (int s : {0, 1}) {
        const bool on = s == 1;
        SCOPED_TRACE(on);
        // Each switch is set at one index, without a counterpart 422 places on, and the amplitude
        // and filter loop values of both outputs are expected to follow it.
        engine.setParameter(176, 0, 0, on ? 1.0f : 0.0f);
        engine.setParameter(280, 0, 0, on ? 1.0f : 0.0f);
        engine.setParameter(389, 0, 0, on ? 1.0f : 0.0f);
        // A marker, so that the -1 expected below must come from the call.
        r.pitchLoop[0] = r.pitchLoop[1] = 7.0f;
        engine.computeVoiceRouting(60, 0, r);
        for (int o = 0; o < 2; ++o) {
            SCOPED_TRACE(o);
            EXPECT_EQ(r.pedalEffects[o], o == 0 ? 1 : 0);
            EXPECT_FLOAT_EQ(r.filterEnvelope[o], 0.1f + 0.5f * o);
            // -1 stands for off in the loop and tempo outputs. A feed value in use is copied as it
            // is: 0.3 for the first output and 0.8 for the second.
            EXPECT_FLOAT_EQ(r.ampLoop[o], on ? 0.3f + 0.5f * o : -1.0f);
            EXPECT_FLOAT_EQ(r.filterLoop[o], on ? 0.2f + 0.5f * o : -1.0f);
            EXPECT_FLOAT_EQ(r.ampTempo[o], o == 0 ? tempo : -1.0f);
            EXPECT_FLOAT_EQ(r.filterTempo[o], o == 1 ? tempo : -1.0f);
            EXPECT_EQ(r.pitchLoop[o], -1.0f);
            const BlockKernelParams& k = *engine.layer(o)->blockKernel;
            const float shift = 0.3f * o;
            // The kernel's fields do not follow the order of the targets: balance comes from place
            // 8, spread from 7, the A offsets from 9, 11 and 5, and the B offsets from 10, 12 and
            // 6.
            EXPECT_FLOAT_EQ(k.balance, 0.08f + shift);
            EXPECT_FLOAT_EQ(k.spread, 0.07f + shift);
            EXPECT_FLOAT_EQ(k.cutoffOffsetA, 1.0f);
            EXPECT_FLOAT_EQ(k.resonanceOffsetA, 0.11f + shift);
            EXPECT_FLOAT_EQ(k.spreadOffsetA, 0.05f + shift);
            EXPECT_FLOAT_EQ(k.cutoffOffsetB, 0.10f + shift);
            EXPECT_FLOAT_EQ(k.resonanceOffsetB, 0.12f + shift);
            EXPECT_FLOAT_EQ(k.spreadOffsetB, 0.06f + shift);
            // The kernel must be told that its parameters moved.
            EXPECT_EQ(k.changed, 1);
        }
    }
}

// ---- tuning

struct TuningReference {
    std::string fileText;  // CR LF lines
    std::vector<double> frequency;
    struct Ratio {
        std::string table;
        int step;
        double tracking;
        int inverted;
        double note;
        double ratio;
    };
    std::vector<Ratio> ratios;
};

const TuningReference& tuningReference()
{
    // The file is parsed once, on first use, and shared by the tests. If it cannot be opened the
    // ratios stay empty, which the tests' checks on the counts turn into a failure.
    static const TuningReference reference = [] {
        TuningReference r;
        // Sized ahead of the loop, because the frequency lines are stored by note number and not
        // appended.
        r.frequency.resize(128);
        std::ifstream in(brastel::test::sourcePath("tests/engine/data/tuning-reference.txt"));
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("tun ", 0) == 0) {
                // The prefix of four characters is cut off and the line end restored as CR LF, so
                // the text written out later has the line ends the reader is to be tested with.
                r.fileText += line.substr(4) + "\r\n";
            } else if (line.rfind("freq ", 0) == 0) {
                std::istringstream s(line.substr(5));
                int n;
                double f;
                s >> n >> f;
                r.frequency[n] = f;
            } else if (line.rfind("ratio ", 0) == 0) {
                std::istringstream s(line.substr(6));
                TuningReference::Ratio x;
                s >> x.table >> x.step >> x.tracking >> x.inverted >> x.note >> x.ratio;
                r.ratios.push_back(x);
            }
        }
        return r;
    }();
    return reference;
}

std::string tuningFolder(SynthEngine& engine)
{
    SimpleString data;
    engine.getDataFolder(data);
    std::string path = data.text();
    // mkdir makes one level at a time, so the path grows part by part. Its result is ignored: a
    // folder left by an earlier test is as good as a new one.
    for (const char* part : {"/Settings Library", "/Presets", "/Tuning File"}) {
        path += part;
        mkdir(path.c_str(), 0755);
    }
    return path;
}

void expectEqualTemperament(const TuningTable& t)
{
    // In this table note 57 is 440 Hz, so note 69 is 880 Hz. The tolerance is relative, which
    // keeps it equally strict for low and high notes.
    for (int n = 0; n < 128; ++n)
        ASSERT_NEAR(t.frequency[n], 440.0 * std::pow(2.0, (n - 57) / 12.0), 1e-5 * t.frequency[n]) << n;
}

void expectReferenceScale(const TuningTable& t)
{
    const TuningReference& ref = tuningReference();
    for (int n = 0; n < 128; ++n)
        ASSERT_NEAR(t.frequency[n], ref.frequency[n], 1e-5 * ref.frequency[n]) << n;
}

TEST(TuningFile, ReadFromTheDataFolderByTheTailOfThePath)
{
    const TuningReference& ref = tuningReference();
    // Guards against a missing or shortened reference file, with which the later comparisons would
    // mean little.
    ASSERT_EQ(ref.ratios.size(), 640u);
    VoiceEngine engine;
    const std::string folder = tuningFolder(engine);
    {
        // Binary mode keeps the CR LF pairs exactly as they were put together.
        std::ofstream out(folder + "/scale.tun", std::ios::binary);
        out << ref.fileText;
    }
    const SimpleString two("2");
    PreferenceStore::setValue(SimpleString("General"), SimpleString("ScaleScope"), two, false);

    // Any folder before the tail, in any case: the data folder's file.
    const char* stored = "/elsewhere/old machine/SETTINGS library/Presets/tuning FILE/scale.tun";
    // The second argument 1 asks the engine to remember the path. It keeps the text as given,
    // foreign folders and odd case included, not the place where the file was found.
    EXPECT_EQ(engine.loadTuningFile(stored, 1), 1);
    expectReferenceScale(engine.tuning());
    EXPECT_STREQ(engine.tuningPath().text(), stored);

    // Without the tail: equal temperament again.
    EXPECT_EQ(engine.loadTuningFile("/elsewhere/scale.tun", 0), 0);
    expectEqualTemperament(engine.tuning());
    EXPECT_STREQ(engine.tuningPath().text(), stored);

    // A file that cannot be read leaves equal temperament.
    EXPECT_EQ(engine.loadTuningFile("/x/Settings Library/Presets/Tuning File/scale.tun", 0), 1);
    // The path is remembered although the file is missing, since remembering does not depend on
    // the read.
    EXPECT_EQ(engine.loadTuningFile("/x/Settings Library/Presets/Tuning File/missing.tun", 1), 0);
    expectEqualTemperament(engine.tuning());
    EXPECT_STREQ(engine.tuningPath().text(), "/x/Settings Library/Presets/Tuning File/missing.tun");

    // Another scope: remembering only stores the path; a plain load reads.
    PreferenceStore::setValue(SimpleString("General"), SimpleString("ScaleScope"), SimpleString("1"), false);
    // The scale file exists, so the result 0 comes from the scope and not from a failed read.
    EXPECT_EQ(engine.loadTuningFile("/y/Settings Library/Presets/Tuning File/scale.tun", 1), 0);
    expectEqualTemperament(engine.tuning());
    EXPECT_STREQ(engine.tuningPath().text(), "/y/Settings Library/Presets/Tuning File/scale.tun");
    // Without remembering, the file is read in this scope too, and the stored path stays the one
    // from the call before.
    EXPECT_EQ(engine.loadTuningFile("/z/Settings Library/Presets/Tuning File/scale.tun", 0), 1);
    expectReferenceScale(engine.tuning());
    EXPECT_STREQ(engine.tuningPath().text(), "/y/Settings Library/Presets/Tuning File/scale.tun");
    // The preference is shared beyond this engine, so the scope goes back to the value set at the
    // start.
    PreferenceStore::setValue(SimpleString("General"), SimpleString("ScaleScope"), two, false);
}

TEST(VoiceStart, PitchRatiosAroundTheCentreNote)
{
    const TuningReference& ref = tuningReference();
    VoiceEngine engine;
    const std::string folder = tuningFolder(engine);
    {
        std::ofstream out(folder + "/ratios.tun", std::ios::binary);
        out << ref.fileText;
    }
    // The tail alone, with no folder in front of it, is enough to find the file.
    engine.loadTuningFile("Settings Library/Presets/Tuning File/ratios.tun", 0);
    expectReferenceScale(engine.tuning());
    int checked = 0;
    // The rows made with the tuning file run first. An empty path then loads nothing and leaves
    // equal temperament for the second group.
    for (const std::string table : {"file", "equal"}) {
        if (table == "equal")
            engine.loadTuningFile("", 0);
        for (const TuningReference::Ratio& x : ref.ratios) {
            if (x.table != table)
                continue;
            // Layer 2 gets the neighbouring step so both layers are told apart.
            const int other = (x.step + 1) % 5;
            BlockKernelParams& k0 = *engine.layer(0)->blockKernel;
            BlockKernelParams& k1 = *engine.layer(1)->blockKernel;
            // The three owner values are the centre step, the key tracking and the inversion.
            // Inversion counts as on above 0.5, so 0.75 and 0.25 stand clear of the limit on
            // either side.
            k0.ownerValues[0] = indexToParameterValue(x.step);
            k0.ownerValues[1] = float(x.tracking);
            k0.ownerValues[2] = x.inverted ? 0.75f : 0.25f;
            k1.ownerValues[0] = indexToParameterValue(other);
            k1.ownerValues[1] = 1.0f;
            k1.ownerValues[2] = 0.5f;  // not above 0.5: not inverted
            float ratios[2] = {};
            ASSERT_EQ(engine.prepareVoicePitch(float(x.note), ratios), 1);
            ASSERT_NEAR(ratios[0], x.ratio, 2e-5 * x.ratio)
                << table << " step " << x.step << " tracking " << x.tracking << " note " << x.note;
            // Steps 0 to 4 centre on the Cs from 36 to 84. The ratio is the note's frequency over
            // that of the centre, both taken from the current table.
            static const int kCentres[] = {36, 48, 60, 72, 84};
            const TuningTable& t = engine.tuning();
            const double c = t.frequency[kCentres[other]];
            // A fractional note lies on the straight line between the frequencies of its
            // neighbours: 61.5 is halfway between notes 61 and 62. Both indices are held within 0
            // to 127, so notes beyond the table take its end values.
            const int n = int(std::floor(x.note));
            const double f = x.note - n;
            const double lo = t.frequency[std::min(127, std::max(0, n))] / c;
            const double hi = t.frequency[std::min(127, std::max(0, n + 1))] / c;
            ASSERT_NEAR(ratios[1], lo + (hi - lo) * f, 2e-5 * ratios[1]);
            ++checked;
        }
    }
    // Proves that the rows of both tables were used. A misspelt table name in the file would
    // otherwise be skipped without notice.
    EXPECT_EQ(checked, 640);
    // A step past the five centres plays around note 60.
    engine.layer(0)->blockKernel->ownerValues[0] = indexToParameterValue(7);
    engine.layer(0)->blockKernel->ownerValues[1] = 1.0f;
    engine.layer(0)->blockKernel->ownerValues[2] = 0.0f;
    float ratios[2] = {};
    engine.prepareVoicePitch(72.0f, ratios);
    // The table is equal temperament by now, so an octave above 60 gives exactly 2. Any of the
    // centres other than 60 would give a different power of two.
    EXPECT_NEAR(ratios[0], 2.0f, 1e-5f);
}

// ---- layer utilities

TEST(LayerUtilities, ZoneGainAcrossTheFourPlaces)
{
    VoiceEngine engine;
    for (int layer : {0, 1}) {
        // Four places starting here bound a zone: start and end of the rise, then start and end of
        // the fall.
        const int first = PartLayout::layerFirstIndex(layer) + 9;
        // The rise has no width, so the gain jumps from 0 to 1 at 0.2. The fall runs from 0.8 to
        // 0.9: at 0.85 it is (0.9 - 0.85) / 0.1 = 0.5.
        const float places[] = {0.2f, 0.2f, 0.8f, 0.9f};
        for (int k = 0; k < 4; ++k)
            engine.setParameter(first + k, 0, 0, places[k]);
    }
    const int first = PartLayout::layerFirstIndex(1) + 9;
    const struct { int layer; float x, expected; } cases[] = {
        {0, 0.2f, 1.0f}, {0, 0.85f, 0.5f}, {0, 0.95f, 0.0f}, {0, 0.1f, 0.0f}, {0, 0.5f, 1.0f}, {0, 0.9f, 0.0f},
        {1, 0.2f, 1.0f}, {1, 0.85f, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(engine.layerZoneGain(c.layer, c.x), c.expected, 1e-5f) << c.layer << " " << c.x;
    // A left ramp of its own; and a right ramp narrower than 0.001.
    engine.setParameter(first + 0, 0, 0, 0.0f);
    engine.setParameter(first + 1, 0, 0, 0.4f);
    engine.setParameter(first + 2, 0, 0, 0.8f);
    engine.setParameter(first + 3, 0, 0, 0.8005f);
    // The rise now runs from 0 to 0.4, so 0.1 gives 0.1 / 0.4 = 0.25.
    EXPECT_NEAR(engine.layerZoneGain(1, 0.1f), 0.25f, 1e-5f);
    // The fall is 0.0005 wide. Taken as a ramp it would give 0.4 here, but so narrow a ramp is not
    // divided by: the gain stays 1 inside it and is 0 beyond.
    EXPECT_EQ(engine.layerZoneGain(1, 0.8003f), 1.0f);
    EXPECT_EQ(engine.layerZoneGain(1, 0.81f), 0.0f);
    EXPECT_NEAR(engine.layerZoneGain(0, 0.85f), 0.5f, 1e-5f);  // layer 1 unchanged
}

TEST(LayerUtilities, LfoRangeAndProgramChangeState)
{
    VoiceEngine engine;
    // Both limits start outside any expected range, so each refused index must be seen to write
    // the default 0 to 1.
    float low = -5.0f, high = -5.0f;
    // Valid indices run from 0 to 7. One past the end and one before the start are both answered
    // with 0 and the default range.
    EXPECT_EQ(engine.getLfoRange(8, low, high), 0.0f);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 1.0f);
    low = high = -5.0f;
    EXPECT_EQ(engine.getLfoRange(-1, low, high), 0.0f);
    EXPECT_EQ(high, 1.0f);

    PartLfo& lfo = *engine.lfo(3);
    lfo.unit.main.setOffset(0.6f);
    lfo.unit.main.setAmplitude(0.25f);
    lfo.unit.scale = 2.0f;
    // Asking for the range does not advance the LFO: it hands back this last output unchanged. The
    // limits, unlike the output, are multiplied by the scale: (0.6 - 0.25) * 2 = 0.7 and (0.6 +
    // 0.25) * 2 = 1.7.
    const float out = lfo.unit.main.tick(100);
    EXPECT_EQ(engine.getLfoRange(3, low, high), out);
    EXPECT_FLOAT_EQ(low, (0.6f - 0.25f) * 2.0f);
    EXPECT_FLOAT_EQ(high, (0.6f + 0.25f) * 2.0f);

    int first = 0, second = 0;
    engine.getProgramChangeState(&first, &second);
    EXPECT_EQ(first, 64);
    EXPECT_EQ(second, 64);
    // Either pointer may be null when the caller wants just one of the two values.
    engine.getProgramChangeState(nullptr, &second);
    engine.getProgramChangeState(&first, nullptr);
}

TEST(LayerUtilities, SimpleEnvelopeRebuildsFromItsFiveStages)
{
    VoiceEngine engine;
    // A second engine builds the same envelope directly from the five values, which gives the
    // points to compare with.
    VoiceEngine reference;
    const int id = PartLayout::ampEnvelopeFirstIndex(0);
    const float stages[] = {0.3f, 0.2f, 0.4f, 0.6f, 0.5f};
    for (int k = 0; k < 5; ++k)
        engine.setParameter(id + 19 + k, 0, 0, stages[k]);
    // Set to something other than 0, so that it shows whether a call left this parameter alone or
    // reset it.
    engine.setParameter(id + 1, 0, 0, 0.9f);
    StoredEnvelope untouched;
    engine.getEnvelope(id, untouched);

    // A value below a half changes nothing and is simply returned: the envelope and the 0.9 both
    // stay.
    EXPECT_EQ(engine.applySimpleEnvelope(id + 1, 0.3f), 0.3f);
    StoredEnvelope after;
    engine.getEnvelope(id, after);
    EXPECT_EQ(after.count(), untouched.count());
    EXPECT_EQ(engine.getParameterValue(id + 1), 0.9f);

    // Above a half the five stages are read from the parameters and the envelope is rebuilt from
    // them. The parameter itself goes back to 0, so it acts as a button and not as a switch.
    EXPECT_EQ(engine.applySimpleEnvelope(id + 1, 0.7f), 0.7f);
    EXPECT_EQ(engine.getParameterValue(id + 1), 0.0f);
    reference.setEnvelopeFromControls(id, 1, stages[0], stages[1], stages[2], stages[3], stages[4]);
    StoredEnvelope expected;
    reference.getEnvelope(id, expected);
    engine.getEnvelope(id, after);
    // The counts must agree before the points are compared by index.
    ASSERT_EQ(after.count(), expected.count());
    for (int p = 0; p < expected.count(); ++p) {
        EXPECT_EQ(after.getLevel(p), expected.getLevel(p)) << p;
        EXPECT_EQ(after.getTime(p), expected.getTime(p)) << p;
    }
}

TEST(LayerUtilities, SampleRateReachesLfosRacksAndRenderer)
{
    RegisteredUnits units;
    VoiceEngine engine;
    // Through the slots' type parameters, so the re-applied program keeps them.
    engine.setParameter(PartLayout::partRackFirstIndex(1), 0, 0, indexToParameterValue(kCountingType));
    // The layer's rack slots start at place 198 with 17 parameters each, so 198 + 3 * 17 is the
    // type of slot 3, whose unit is looked up below.
    engine.setParameter(PartLayout::layerPlaceIndex(0, 198 + 3 * 17), 0, 0, indexToParameterValue(kCountingType));
    engine.setSampleRate(96000.0f);
    EXPECT_EQ(engine.getSampleRate(), 96000.0f);
    for (int j = 0; j < SynthEngine::kLfoCount; ++j) {
        // Each LFO has a main and a pulse unit, and each keeps its own copy of the rate.
        EXPECT_EQ(engine.lfo(j)->unit.main.sampleRate, 96000.0f);
        EXPECT_EQ(engine.lfo(j)->unit.pulse.sampleRate, 96000.0f);
    }
    EXPECT_EQ(engine.partRack(1)->getUnit(0)->getSampleRate(), 96000.0f);
    EXPECT_EQ(engine.layerRack(0)->getUnit(3)->getSampleRate(), 96000.0f);
    EXPECT_EQ(engine.renderRate(0), 96000.0f);
    EXPECT_EQ(engine.renderRate(1), 96000.0f);
}

TEST(LayerUtilities, ReloadLoadsEachNamedSlotWithTheLayersThinning)
{
    VoiceEngine engine;
    engine.slotNames[1][0] = "Grand";
    engine.slotNames[1][1] = "";
    engine.slotNames[1][2] = "Grand Legato";
    // With the legato setting off, the layer loads its named slots: 0 and 2 here, while the empty
    // slot 1 is passed over.
    engine.layerThinning(1, 0).legato = 0;
    EXPECT_EQ(engine.reloadLayerSoundSources(1), 2);
    ASSERT_EQ(engine.loads.size(), 2u);
    EXPECT_EQ(engine.loads[0].slot, 0);
    EXPECT_EQ(engine.loads[0].name, "Grand");
    EXPECT_EQ(engine.loads[1].slot, 2);
    EXPECT_EQ(engine.loads[1].name, "Grand Legato");
    for (const auto& load : engine.loads) {
        EXPECT_EQ(load.layer, 1);
        // The address is compared, not the contents: both loads must share the layer's own rule.
        EXPECT_EQ(load.thinning, &engine.layerThinning(1, 0));
    }
    engine.loads.clear();
    // Now all three slots have names, yet two loads are expected again. With legato on, slot 2 is
    // left out and slots 0 and 1 are loaded.
    engine.layerThinning(1, 0).legato = 1;
    engine.slotNames[1][1] = "Release";
    EXPECT_EQ(engine.reloadLayerSoundSources(1), 2);
    ASSERT_EQ(engine.loads.size(), 2u);
    EXPECT_EQ(engine.loads[1].slot, 1);
    // There are two layers, so index 2 is refused and loads nothing.
    EXPECT_EQ(engine.reloadLayerSoundSources(2), 0);
}

TEST(LayerUtilities, CustomControlParameters)
{
    VoiceEngine engine;
    // The custom controls take consecutive parameters from 2552 on, so control 71 is 2552 + 71 =
    // 2623.
    EXPECT_EQ(engine.parameterOfCustomControl(engine.control(0)), 2552);
    EXPECT_EQ(engine.parameterOfCustomControl(engine.control(71)), 2623);
    // A control is recognised by belonging to the engine, so a separate one has no parameter,
    // however alike it may be.
    CustomControl foreign;
    EXPECT_EQ(engine.parameterOfCustomControl(&foreign), -1);
    EXPECT_EQ(engine.parameterOfCustomControl(nullptr), -1);
}

TEST(PartVoicePool, AcquireAndStartTakesTheFirstFreeObjectAndStartsIt)
{
    // Synthesis voices: a plain voice cannot be started and goes back.
    OwningVoicePool plain(&destroySynthVoice);
    plain.add(new VoiceBase());
    SynthVoiceStart settings;
    int32_t active[4] = {1, 1, 1, 1};
    // The voice is taken, fails to start and is put back. Flag 0 shows that a failed start does
    // not use up a place.
    EXPECT_EQ(acquireAndStartSynthVoice(plain, active, 64, nullptr, 1.0f, 48000.0f, settings), nullptr);
    EXPECT_EQ(plain.placeFlag(0), 0);

    OwningVoicePool synth(&destroySynthVoice);
    auto* first = new SynthVoice(0);
    auto* second = new SynthVoice(1);
    synth.add(static_cast<VoiceBase*>(first));
    synth.add(static_cast<VoiceBase*>(second));
    // The rates differ between the two starts, so the voice's stored rate can be seen to come from
    // its own call.
    EXPECT_EQ(acquireAndStartSynthVoice(synth, active, 64, nullptr, 1.0f, 48000.0f, settings), first);
    EXPECT_EQ(first->note, 64);
    EXPECT_EQ(first->sampleRate, 48000.0f);
    EXPECT_EQ(acquireAndStartSynthVoice(synth, active, 65, nullptr, 1.0f, 44100.0f, settings), second);
    EXPECT_EQ(second->note, 65);
    // With both voices busy the call gives null. It must not steal a voice, so the first keeps its
    // note 64.
    EXPECT_EQ(acquireAndStartSynthVoice(synth, active, 66, nullptr, 1.0f, 44100.0f, settings), nullptr);
    EXPECT_EQ(first->note, 64);

    // Sample voices: the three starts, each on the next free voice.
    OwningVoicePool samples(&destroySampleVoice);
    SampleVoice* voices[3];
    for (auto*& v : voices) {
        v = new SampleVoice();
        // Marked as finished beforehand, since a real start is recognised by the flag going to 0.
        v->finished = 1;
        samples.add(v);
    }
    static const float table[8] = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -0.5f};
    EXPECT_EQ(acquireAndStartBuiltIn(samples, table, 220.0f, 44100.0f), voices[0]);
    EXPECT_EQ(voices[0]->finished, 0);
    EXPECT_EQ(acquireAndStartFromSource(samples, nullptr, table, 220.0f, 44100.0f), voices[1]);
    EXPECT_EQ(voices[1]->finished, 1);  // no source: taken, nothing started
    // Even without a sound source the third voice is taken and returned, so all three places are
    // occupied afterwards.
    EXPECT_EQ(acquireAndStartSampleVoice(samples, nullptr, nullptr, 2, 0, 2, 261.6f, 44100.0f, 0, nullptr, 0,
                                         nullptr, nullptr, 60, 100, 0, nullptr, 1, nullptr),
              voices[2]);
    EXPECT_EQ(acquireAndStartBuiltIn(samples, table, 220.0f, 44100.0f), nullptr);
    for (int p = 0; p < 3; ++p)
        EXPECT_NE(samples.placeFlag(p), 0);

    // Groove players: taken and started once each.
    OwningVoicePool grooves(&destroyGroovePlayer);
    auto* player = new GroovePlayer(0, 1, 10.0f, 44100.0f);
    grooves.add(player);
    // The null groove does not keep the player from being taken. The pool's sole place is then in
    // use, and an identical second call gets null.
    EXPECT_EQ(acquireAndStartGroovePlayer(grooves, nullptr, 0, 0, 0, nullptr, 44100.0f, 1.0f, 1.0f, 0, 0, nullptr,
                                          0, 0, 0, 0, nullptr, 0),
              player);
    EXPECT_EQ(grooves.placeFlag(0), 1);
    EXPECT_EQ(acquireAndStartGroovePlayer(grooves, nullptr, 0, 0, 0, nullptr, 44100.0f, 1.0f, 1.0f, 0, 0, nullptr,
                                          0, 0, 0, 0, nullptr, 0),
              nullptr);
}

TEST(LayerUtilities, CustomControlParameterListsItsRoutingsLastFirst)
{
    VoiceEngine engine;
    CustomControl& c = *engine.control(5);
    for (int target : {300, 301, 777}) {
        CustomControlRouting r;
        // Three different targets, added in rising order of time, so that the reversed listing
        // below is unmistakable.
        r.target = target;
        c.addRouting(r, 1);
    }
    ASSERT_EQ(c.getRoutingCount(), 3);
    IntArray list;
    // An entry already in the list must survive in front: the call appends and does not clear.
    list.add(-9);
    // Parameter 2557 belongs to control 5. The call sets the value and also returns how many
    // routings it listed.
    EXPECT_EQ(engine.setParameterAndListRoutings(2552 + 5, list, 0.4f), 3);
    EXPECT_EQ(engine.getParameterValue(2557), 0.4f);
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.at(0), -9);
    EXPECT_EQ(list.at(1), 777);
    EXPECT_EQ(list.at(2), 301);
    EXPECT_EQ(list.at(3), 300);
    // Another parameter, or a control without routings: set, nothing listed.
    EXPECT_EQ(engine.setParameterAndListRoutings(300, list, 0.7f), 0);
    EXPECT_EQ(engine.getParameterValue(300), 0.7f);
    EXPECT_EQ(engine.setParameterAndListRoutings(2552 + 6, list, 0.2f), 0);
    EXPECT_EQ(list.count(), 4);
}

TEST(LayerUtilities, WaveformPreviewDrawsTheOscillatorsShape)
{
    VoiceEngine engine;
    const int first = PartLayout::layerFirstIndex(1);
    // Three groups of shape values are filled with different numbers: the oscillator's own 0.3,
    // 0.6, 0.1, the FM group 0.2, 0.3, 0.4 and the ring group 0.7, 0.6, 0.5. Reading the wrong
    // group changes the drawing.
    engine.setParameter(first + 14, 0, 0, 0.3f);
    engine.setParameter(first + 15, 0, 0, 0.6f);
    engine.setParameter(first + 18, 0, 0, 0.1f);
    for (int k = 0; k < 3; ++k) {
        engine.setParameter(first + 83 + k, 0, 0, 0.2f + 0.1f * k);
        engine.setParameter(first + 87 + k, 0, 0, 0.7f - 0.1f * k);
    }
    struct Case {
        // -1 draws the oscillator itself, -2 its FM waveform and -3 its ring waveform.
        int which;
        int typeStep;   // the layer's "type"
        int waveStep;   // the FM or ring waveform place
        int shape;      // the table kind drawn
        float values[3];
    };
    const Case cases[] = {
        {-1, 0, 0, 0, {0.3f, 0.6f, 0.1f}}, {-1, 1, 0, 3, {0.3f, 0.6f, 0.1f}}, {-1, 3, 0, 2, {0.3f, 0.6f, 0.1f}},
        {-1, 5, 0, 1, {0.3f, 0.6f, 0.1f}}, {-1, 4, 0, 2, {0.3f, 0.6f, 0.1f}}, {-1, 8000, 0, 1, {0.3f, 0.6f, 0.1f}},
        {-2, 5, 1, 2, {0.2f, 0.3f, 0.4f}}, {-2, 5, 2, 1, {0.2f, 0.3f, 0.4f}}, {-2, 5, 0, 3, {0.2f, 0.3f, 0.4f}},
        {-3, 5, 1, 2, {0.7f, 0.6f, 0.5f}}, {-3, 5, 7, 3, {0.7f, 0.6f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.which << " " << c.typeStep << " " << c.waveStep);
        engine.setParameter(first, 0, 0, indexToParameterValue(c.typeStep));
        engine.setParameter(first + (c.which == -3 ? 93 : 81), 0, 0, indexToParameterValue(c.waveStep));
        std::vector<float> out(300, 9.0f), expected(300, 9.0f);
        // The result is the layer's type step in every case, also when an FM or ring waveform was
        // drawn.
        EXPECT_EQ(engine.renderWaveformPreview(2, 1, 300, out.data(), c.which), c.typeStep);
        // Bundle type without bundles: the oscillator falls back to its own
        // saw-square table, as it does when it plays.
        WavetableOscillator::renderPreview(2.0f, 300, expected.data(), c.shape == 4 ? 1 : c.shape, nullptr,
                                           c.values[0], c.values[1], c.values[2]);
        for (int i = 0; i < 300; ++i)
            ASSERT_NEAR(out[i], expected[i], 1e-4f * (1.0f + std::fabs(expected[i]))) << i;
    }

    // Noise fills the whole buffer with one table of 100 values.
    engine.setParameter(first, 0, 0, indexToParameterValue(2));
    // 250 is no multiple of 100, so the last copy of the table is cut off in the middle and must
    // still repeat correctly.
    std::vector<float> noise(250, 9.0f);
    EXPECT_EQ(engine.renderWaveformPreview(1, 1, 250, noise.data(), -1), 2);
    float low = 1.0f, high = -1.0f;
    for (int i = 0; i < 250; ++i) {
        ASSERT_EQ(noise[i], noise[i % 100]) << i;
        ASSERT_GE(noise[i], -1.0f);
        ASSERT_LE(noise[i], 1.0f);
        low = std::min(low, noise[i]);
        high = std::max(high, noise[i]);
    }
    // The range check and the repeat check would both pass on a constant. These two limits make
    // sure the values really spread to both sides of zero.
    EXPECT_LT(low, -0.3f);
    EXPECT_GT(high, 0.3f);
    std::vector<float> again(100, 9.0f);
    engine.setParameter(first + 93, 0, 0, indexToParameterValue(3));
    EXPECT_EQ(engine.renderWaveformPreview(1, 1, 100, again.data(), -3), 2);
    // The noise table stays the same from call to call, and the ring waveform at step 3 draws that
    // same table.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(again[i], noise[i]);

    // A type naming no table draws silence; no buffer, nothing drawn.
    engine.setParameter(first, 0, 0, indexToParameterValue(40));
    std::vector<float> none(64, 9.0f);
    // The buffer was filled with 9, so the zeros must have been written: an unknown type clears
    // the buffer rather than leaving it alone.
    EXPECT_EQ(engine.renderWaveformPreview(1, 1, 64, none.data(), -1), 40);
    for (float v : none)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(engine.renderWaveformPreview(1, 1, 64, nullptr, -1), 40);
}

// ---- the audio thread allocates nothing

TEST(VoiceStopping, AudioThreadOperationsAllocateNothing)
{
    VoiceEngine engine;
    engine.setSampleRate(44100.0f);
    engine.buildSynthVoicePool();
    ModSourceTable& table = engine.modulationTable();
    // Each LFO drives the rate of the next, and the last drives the first. That keeps all eight in
    // use and splits every block into steps of 32.
    for (int j = 0; j < SynthEngine::kLfoCount; ++j)
        routeSource(table, &engine.lfo(j)->output, PartLayout::lfoPlaceIndex((j + 1) % 8, kLfoRatePlace), j);
    for (int k = 0; k < 6; ++k)
        routeSource(table, engine.getModEnvelopeSource(k), kPanOfLayer1, 8 + k);
    routeSource(table, &engine.groupA(SynthEngine::kDualSource), kPanOfLayer1, 20);
    auto voice = std::make_unique<SynthVoice>(3);
    SynthEngine::VoiceRouting routing;
    SynthEngine::VoiceInfo records[4];
    float ratios[2];
    NoteList list;
    // Two voices are listed in each of four rounds, so eight places are enough and the collector
    // itself never has to grow.
    list.notes.reserve(8);

    // Counting starts here, after the pool, the routes and the reserved list, which may all
    // allocate.
    brastel::test::AllocationCounter counter;
    for (int round = 0; round < 4; ++round) {
        engine.linkActiveVoice(voice.get());
        auto* plain = static_cast<VoiceBase*>(engine.voicePool(1).acquire());
        engine.linkActiveVoice(plain);
        engine.advanceModulationSources(128, 1, 0);
        engine.advanceModulationSources(100, 0, 1);
        engine.computeVoiceRouting(60, 0, routing);
        engine.prepareVoicePitch(61.5f, ratios);
        engine.listSoundingNotes(list);
        engine.fillVoiceInfo(records, 4, 0);
        for (int mode : {0, 2, 3, 4, 5})
            engine.stopVoices(mode);
        // This voice belongs to the test and not to the pool. It is taken off before mode 1, which
        // returns the voices on the list to the pool.
        engine.unlinkActiveVoice(voice.get());
        // Brings the pooled voice back, so the next round can acquire one again.
        engine.stopVoices(1);
        engine.resume();
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    // Two notes in each of four rounds: shows that the queries did real work while the allocations
    // were counted.
    EXPECT_EQ(list.notes.size(), 8u);
    // The last advance of a round had 100 frames, which makes the four passes 32, 32, 32 and 4.
    EXPECT_EQ(engine.lastAdvancePassCount(), 4);
}

} // namespace
