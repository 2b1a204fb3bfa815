// A part's render: its passes, the buffer after a load or while another
// thread holds the engine, the voice loop with its buses, the activity state,
// the layer and part effect routing, the master filter and the rack lookup.
#include "PartRenderEngine.h"

#include "BipolarFilterUnit.h"
#include "HarmonicsParamBlock.h"
#include "KnobCurves.h"
#include "ModOutput.h"
#include "SynthLayer.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "XmlTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Parameter indices for setParameter. They lie above the four rack ranges, the highest of which
// ends at 2472 in the lookup test at the end.
constexpr int kShare = 2477;
constexpr int kPartGain = 2499;
constexpr int kAuxReturn = 2505;
constexpr int kAuxSend = 2506;
constexpr int kBypass = 2507;
constexpr int kDamperLimit = 2512;
constexpr double kRate = 44100.0;

int layerIndex(int layer, int place) { return PartLayout::layerPlaceIndex(layer, place); }

// Expected sample of a test voice, with frames counted from the voice's own start. At 441 Hz and
// 44100 frames a second a period is 100 frames, so a pass of 128 rendered at the wrong place shows
// up as a phase shift of 28 frames.
float sine(double f, int64_t frame, float gain = 1.0f) { return SineTestVoice::sampleAt(f, kRate, gain, frame); }

// gtest builds a new fixture for every test. Loops over cases that need a voice at frame 0 and
// counters at zero build their own engine per case, because both carry on from one render to the
// next.
class PartRender : public ::testing::Test {
protected:
    // Declared ahead of the engine, so it is constructed first and destroyed last, and it also
    // outlives the engines that a test body makes for itself.
    CountingUnitType unitType;
    PartRenderEngine engine;
};

// ---- passes, skipped buffers, silence

TEST_F(PartRender, PassesOfAtMost128FramesWithAnEmptyLastPassThatOnlySweepsTheDampers)
{
    struct Case {
        int frames;
        int passes;     // passes past the damper sweep
        int sweeps;
        int sizes[3];
    };
    // Passes go on until one is shorter than 128 frames. 256 gives 128, 128 and then an empty
    // pass, so the dampers are swept three times for two rendered passes. 300 ends on 44 and 100
    // on its first pass, so neither needs an empty one.
    const Case cases[] = {{256, 2, 3, {128, 128, 0}}, {100, 1, 1, {100, 0, 0}}, {300, 3, 3, {128, 128, 44}}};
    for (const Case& k : cases) {
        PartRenderEngine e;
        e.unbufferRacks();  // buffers of 100 would otherwise come out late
        SineTestVoice* voice = e.startSine(60, 441.0);
        OutputList out(k.frames);
        // The third argument scales the output and the fourth is the pan, 0.5 being the centre.
        // The layer level and part gain stay at their defaults, whose product has to be
        // practically 1 for the unscaled sine below to match.
        e.render(out.lists, k.frames, 1.0f, 0.5f, 1, 0);
        EXPECT_EQ(e.passCount, k.passes) << k.frames;
        EXPECT_EQ(e.endBlocks, k.passes) << k.frames;
        // The damper sweep comes in the empty pass too, while passCount, endBlocks and the voice's
        // renders leave that pass out.
        EXPECT_EQ(voice->damperCalls, k.sweeps) << k.frames;
        EXPECT_EQ(voice->renders, k.passes) << k.frames;
        for (int p = 0; p < k.passes; ++p)
            EXPECT_EQ(e.passSizes[p], k.sizes[p]) << k.frames;
        // Every frame of the buffer carries the voice, in its own output block.
        for (int i = 0; i < k.frames; ++i)
            ASSERT_NEAR(out.at(0, i), sine(441.0, i), 2e-5f) << k.frames << " frame " << i;
    }
}

TEST_F(PartRender, NoVoicesAndEmptyRacksAddNothingAndTheOutputIsNeverCleared)
{
    // The lists start at 0.25 instead of 0, so a render that cleared or overwrote them would be
    // noticed. The first check is for exact equality, since an idle part must not change a sample
    // at all.
    OutputList out(256, 0.25f);
    engine.render(out.lists, 256, 1.0f, 0.5f, 1, 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(out.at(c, i), 0.25f);
    // With a voice the part adds to what is there.
    engine.startSine(60, 441.0);
    // The voice was started after the idle buffer, so its frame 0 falls on the first frame of this
    // one.
    engine.render(out.lists, 256, 1.0f, 0.5f, 1, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(out.at(0, i), 0.25f + sine(441.0, i), 2e-5f);
}

TEST_F(PartRender, TheBufferAfterAPatchLoadAddsNothing)
{
    engine.startSine(60, 441.0);
    Parsed p("a=\"1\"");
    ASSERT_TRUE(p.ok);
    // The load makes the next render skip its whole buffer, and one skipped buffer is enough: the
    // render after it runs its pass again.
    engine.loadXml(p.element, 0, nullptr);
    OutputList first(128);
    engine.render(first.lists, 128, 1.0f, 0.5f, 1, 0);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(first.at(0, i), 0.0f);
    EXPECT_EQ(engine.passCount, 0);
    OutputList second(128);
    engine.render(second.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(engine.passCount, 1);
    // Frame 5 of the voice, not 128 + 5. The voice survived the load and did not move on during
    // the skipped buffer.
    EXPECT_NEAR(second.at(0, 5), sine(441.0, 5), 2e-5f);
}

TEST_F(PartRender, ABufferWhileAnotherThreadHoldsTheEngineAddsNothingAndDoesNotWait)
{
    engine.startSine(60, 441.0);
    std::atomic<int> held{0};
    std::atomic<int> done{0};
    // The two flags fix the order. Rendering starts once the other thread has the lock, and that
    // thread lets go when done is set, which happens after render has returned. A render that
    // waited for the lock would therefore hang this test instead of failing an assertion.
    std::thread holder([&] {
        engine.lockEngine();
        held = 1;
        while (!done)
            std::this_thread::yield();
        engine.unlockEngine();
    });
    while (!held)
        std::this_thread::yield();
    OutputList out(256);
    engine.render(out.lists, 256, 1.0f, 0.5f, 1, 0);
    done = 1;
    holder.join();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out.at(0, i), 0.0f);
    EXPECT_EQ(engine.passCount, 0);
    OutputList again(256);
    engine.render(again.lists, 256, 1.0f, 0.5f, 1, 0);
    // The skipped buffer did not advance the voice either, so the next one starts at its frame 0
    // and reads frame 7 here.
    EXPECT_NEAR(again.at(0, 7), sine(441.0, 7), 2e-5f);
}

TEST_F(PartRender, PassesPastTheLastOutputBlockAddIntoTheLastBlock)
{
    engine.startSine(60, 441.0);
    OutputList out(256);  // two blocks
    ASSERT_EQ(out.list.blockCount(), 2);
    // 384 frames are three passes for two blocks. The second pass fills the last block and the
    // third is added on top of it, so each of its frames holds two voice samples that lie 128
    // frames apart. The tolerance is doubled for the two sums.
    engine.render(out.lists, 384, 1.0f, 0.5f, 1, 0);
    for (int i = 0; i < 128; ++i) {
        ASSERT_NEAR(out.at(0, i), sine(441.0, i), 2e-5f);
        ASSERT_NEAR(out.at(0, 128 + i), sine(441.0, 128 + i) + sine(441.0, 256 + i), 4e-5f);
    }
    // No list at all: the passes run and nothing is written.
    engine.render(nullptr, 256, 1.0f, 0.5f, 1, 0);
    // Three passes from the 384 frames and two from the 256 without a list. The empty pass that
    // ends each of these buffers is not counted.
    EXPECT_EQ(engine.passCount, 5);
}

// ---- the voice loop and the buses

TEST_F(PartRender, APedalVoiceWithoutPedalEffectsBypassesTheLayerChainsAndPartEffects)
{
    // The layer level and the part gain multiply. A voice that goes through the buses gets both,
    // and one that bypasses them gets neither.
    const float scaled = knobToGain(0.5f) * knobToGain(0.6f);
    struct Case {
        int key;
        float pedalEffects;
        bool throughEffects;
    };
    // Keys from 128 up are pedal notes. Key 60 goes through the effects even with the setting at
    // 0, so the setting matters for pedal notes alone.
    for (const Case& k : {Case{128, 0.0f, false}, Case{130, 0.0f, false}, Case{128, 1.0f, true}, Case{60, 0.0f, true}}) {
        PartRenderEngine e;
        PassCountingUnit* lu = e.putUnit(*e.layer(0)->rack, 0);
        PassCountingUnit* pu = e.putUnit(*e.partRack(0), 0);
        e.setParameter(layerIndex(0, 1), 0, 0, 0.5f);
        e.setParameter(kPartGain, 0, 0, 0.6f);
        // Place 22 of the layer's sample playback block holds the pedal effects switch, which is
        // off at 0 and on at 1.
        e.setParameter(PartLayout::samplePlaybackFirstIndex(0) + 22, 0, 0, k.pedalEffects);
        e.startSine(k.key, 441.0);
        OutputList out(128);
        e.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
        // The racks run either way (they hold units; 32-sample blocks) ...
        EXPECT_EQ(lu->blocks, 4);
        EXPECT_EQ(pu->blocks, 4);
        // ... and the voice's sound passes them, the level and the gain only
        // through the buses.
        for (int i = 0; i < 128; i += 9) {
            // The units count their blocks but do not change the sound, so the bus level and the
            // part gain are what tells the two ways apart.
            const float expected = k.throughEffects ? sine(441.0, i) * scaled : sine(441.0, i);
            ASSERT_NEAR(out.at(0, i), expected, 3e-5f) << k.key << " " << i;
        }
    }
}

TEST_F(PartRender, WithShareOnBusBIsNeitherProcessedByItsChainNorAddedToBusA)
{
    for (float share : {0.0f, 1.0f}) {
        PartRenderEngine e;
        PassCountingUnit* first = e.putUnit(*e.layer(0)->rack, 0);
        PassCountingUnit* second = e.putUnit(*e.layer(1)->rack, 0);
        e.setParameter(kShare, 0, 0, share);
        e.setParameter(layerIndex(1, 1), 0, 0, 0.5f);
        // The last two numbers are the voice's gains for the two layer outputs. With the first at
        // 0, whatever reaches the output must have come over bus B.
        e.startSine(60, 441.0, 0.0f, 1.0f);  // only the second output sounds
        OutputList out(256);
        e.render(out.lists, 256, 1.0f, 0.5f, 1, 0);
        EXPECT_EQ(first->blocks, 8);  // two passes of four 32-sample blocks
        // With the share on, the second layer's chain is not run at all, not even on silence,
        // although the rack holds a unit. The first layer's chain keeps its eight blocks in both
        // cases.
        EXPECT_EQ(second->blocks, share > 0.0f ? 0 : 8);
        for (int i = 0; i < 256; i += 7) {
            const float expected = share > 0.0f ? 0.0f : sine(441.0, i) * knobToGain(0.5f);
            ASSERT_NEAR(out.at(0, i), expected, 3e-5f) << share << " " << i;
        }
    }
}

TEST_F(PartRender, FinishedVoicesGoBackToThePoolAndTheNoteTableShowsTheBuffersVoices)
{
    SineTestVoice* a = engine.startSine(60, 441.0, 1.0f, 0.0f, 7);
    SineTestVoice* b = engine.startSine(64, 551.25, 1.0f, 0.0f, 9);
    // This voice ends with the first of the two passes, so the checks below see a voice that was
    // playing at the start of the buffer and is gone at its end.
    b->lengthFrames = 128;
    OutputList out(256);
    engine.render(out.lists, 256, 1.0f, 0.5f, 1, 0);
    // The table maps a key to the number its voice was started with. Key 64 is still listed
    // although its voice has finished, because the table describes the voices the buffer began
    // with, whereas the active count describes what is left after it.
    EXPECT_EQ(engine.noteTableEntry(60), 7);
    EXPECT_EQ(engine.noteTableEntry(64), 9);
    EXPECT_EQ(engine.soundFlag(7), 1);
    EXPECT_EQ(engine.soundFlag(9), 1);
    EXPECT_EQ(engine.soundFlag(8), 0);
    EXPECT_EQ(engine.activeVoiceCount(), 1);
    // The finished voice's place is free again: the pool hands it out.
    bool found = false;
    int position = 0;
    // nextFree moves the position on and returns null after the last free place. It hands out
    // untyped pointers, so the voice is converted to its VoiceBase address first. Comparing the
    // derived pointer directly could fail if the base did not start at the same address.
    while (void* free = engine.voicePool(1).nextFree(position))
        found = found || free == static_cast<VoiceBase*>(b);
    EXPECT_TRUE(found);
    // The published list shows the one voice left.
    struct Collector : SynthEngine::SoundingNoteCollector {
        void add(const SynthEngine::SoundingNote& note) override { notes.push_back(note.note); }
        std::vector<int> notes;
    } collector;
    engine.listSoundingNotes(collector);
    ASSERT_EQ(collector.notes.size(), 1u);
    EXPECT_EQ(collector.notes[0], 60);
    // Its note-off ends it; the next buffer's table is empty.
    a->noteOff(0);
    engine.render(out.lists, 256, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(engine.activeVoiceCount(), 0);
    // A second buffer is needed: the voice ended during the one before, which may still list it,
    // as happened with key 64 above.
    engine.render(out.lists, 256, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(engine.noteTableEntry(60), 0);
    EXPECT_EQ(engine.soundFlag(7), 0);
}

TEST_F(PartRender, TheDamperSweepFollowsThePedalTheDamperLimitAndTheLatch)
{
    // Limit 127 - 7 - 12 x (2 - 2) = 120.
    engine.setParameter(kDamperLimit, 0, 0, indexToParameterValue(7));
    // Index 2 makes the term with the factor 12 zero, so the limit depends on the 7 alone. Key 120
    // is then the last one with a damper and key 121 the first one without.
    engine.setParameter(19, 0, 0, indexToParameterValue(2));
    SineTestVoice* low = engine.startSine(60, 441.0);
    SineTestVoice* edge = engine.startSine(120, 441.0);
    SineTestVoice* high = engine.startSine(121, 441.0);
    SineTestVoice* pedal = engine.startSine(128, 441.0);
    // A value that the sweep does not hand out in this test. If it is still 5 afterwards, the
    // sweep has passed over the pedal note, and damperCalls confirms that it was not even called.
    pedal->damperMode = 5;
    OutputList out(128);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    // Mode 0 is a damper that works, 1 a pedal that is down and 2 a key above the limit with no
    // damper. The pedal takes precedence over the limit, so key 121 changes from 2 to 1 below.
    EXPECT_EQ(low->damperMode, 0);
    EXPECT_EQ(edge->damperMode, 0);
    EXPECT_EQ(high->damperMode, 2);
    EXPECT_EQ(pedal->damperMode, 5);
    EXPECT_EQ(pedal->damperCalls, 0);
    engine.setSustainPedal(1);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(low->damperMode, 1);
    EXPECT_EQ(high->damperMode, 1);
    // A held note outlives its note-off while the pedal is down.
    low->noteOff(0);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(engine.activeVoiceCount(), 4);
    // The latch leaves the modes alone.
    engine.setPartLatch(1);
    engine.setSustainPedal(0);
    const int calls = low->damperCalls;
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(low->damperCalls, calls);
    EXPECT_EQ(low->damperMode, 1);
    engine.setPartLatch(0);
    // Two buffers give the sweep time to bring the working damper back and the released voice time
    // to end. Only the low voice had a note-off, so three of the four stay.
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(engine.activeVoiceCount(), 3);
}

TEST_F(PartRender, EachVoiceGetsTheRoutingTheEnvelopeAmountAndTheSyncedTempo)
{
    const int envelope = engine.modEnvelopeBaseParameter(engine.lastModEnvelopeIndexOrZero(0));
    ASSERT_GE(envelope, 0);
    // Place 7 of the envelope is the amount handed to the voice. Place 11 switches tempo sync:
    // when it is off the voice gets -1 as its tempo, and when it is on it gets the engine's tempo.
    engine.setParameter(envelope + 7, 0, 0, 0.3f);
    engine.setParameter(envelope + 11, 0, 0, 0.0f);
    engine.setParameter(PartLayout::samplePlaybackFirstIndex(1) + 22, 0, 0, 1.0f);
    SineTestVoice* voice = engine.startSine(60, 441.0);
    OutputList out(128);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    // One call for the one pass with frames. The empty pass that closes a buffer of 128 does not
    // prepare the voice.
    EXPECT_EQ(voice->prepareCalls, 1);
    EXPECT_FLOAT_EQ(voice->blockAmount, 0.3f);
    EXPECT_EQ(voice->blockTempo, -1.0f);
    EXPECT_EQ(voice->lastRouting.pedalEffects[0], 0);
    EXPECT_EQ(voice->lastRouting.pedalEffects[1], 1);
    engine.setParameter(envelope + 11, 0, 0, 1.0f);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(voice->blockTempo, engine.getTempo());
}

TEST_F(PartRender, ChangedRackFeedsReachTheirUnitsAndUnchangedOnesDoNot)
{
    PassCountingUnit* part = engine.putUnit(*engine.partRack(0), 1);
    PassCountingUnit* layer = engine.putUnit(*engine.layer(1)->rack, 2);
    // Feeds are stored by slot, 15 to a slot, so slot 1 place 4 is feed 19. All flags are cleared
    // first so that just the two feeds marked below write to their units.
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 15; ++i) {
            engine.partRackTarget(0, s * 15 + i).changed = 0;
            engine.layer(1)->rackTargets[s * 15 + i].changed = 0;
        }
    // Places 3 and 4 are both set by hand to 0.9. Place 4 then follows its changed feed, 0.5 + 0.7
    // held to 1, while place 3 keeps 0.9 because its feed is unmarked.
    part->setParameter(3, 0.9f);
    part->setParameter(4, 0.9f);
    ModSource& feed = engine.partRackTarget(0, 1 * 15 + 4);
    feed.base = 0.5f;
    feed.globalSum = 0.7f;  // held to 1
    feed.changed = 1;
    ModSource& layerFeed = engine.layer(1)->rackTargets[2 * 15 + 0];
    layerFeed.base = 0.25f;
    layerFeed.globalSum = 0.1f;
    layerFeed.changed = 1;
    OutputList out(128);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(part->getParameter(4), 1.0f);
    EXPECT_EQ(part->getParameter(3), 0.9f);
    EXPECT_FLOAT_EQ(layer->getParameter(0), 0.35f);
    // Render takes the mark off once the value is delivered. Whoever changes a feed later has to
    // set it again.
    EXPECT_EQ(feed.changed, 0);
    EXPECT_EQ(layerFeed.changed, 0);
}

TEST_F(PartRender, OrganModeTakesTheToneSnapshotWithItsModulation)
{
    for (int l = 0; l < 2; ++l) {
        const int first = PartLayout::layerFirstIndex(l);
        // Each of the 29 tones gets a different stored value, 0.01 to 0.29, so a tone read from
        // the wrong place shows.
        for (int t = 0; t < 29; ++t)
            engine.setParameter(first + 32 + t, 0, 0, 0.01f * static_cast<float>(t + 1));
        // The loop counts from 0, so it is the layer with index 0 that gets the 0.5.
        engine.setParameter(first + 26, 0, 0, l == 0 ? 0.5f : 0.0f);  // only layer 1's multiplier is on
        engine.setParameter(first + 25, 0, 0, indexToParameterValue(3));
        for (int r = 0; r < SynthLayer::kOrganTargets; ++r) {
            engine.layer(l)->organTargets[r].base = 0.5f;
            engine.layer(l)->organTargets[r].globalSum = 0.01f * static_cast<float>(r);
        }
    }
    OutputList out(128);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    const float* tones = engine.organTones(0);
    // The targets do not line up with the tones all the way. Targets 0 to 8 drive tones 0 to 8,
    // tone 9 has no target and keeps its stored value, and targets 9 and 10 drive tones 10 and 11:
    // 0.5 + 0.09 and 0.5 + 0.10. A driven tone takes the target's base, not the stored value.
    for (int r = 0; r < 9; ++r)
        EXPECT_FLOAT_EQ(tones[r], 0.5f + 0.01f * static_cast<float>(r)) << r;
    EXPECT_FLOAT_EQ(tones[9], 0.10f);  // its stored value
    EXPECT_FLOAT_EQ(tones[10], 0.59f);
    EXPECT_FLOAT_EQ(tones[11], 0.60f);
    for (int t = 12; t < 29; ++t)
        EXPECT_FLOAT_EQ(tones[t], 0.01f * static_cast<float>(t + 1)) << t;
    // The layer whose multiplier is 0 gets no snapshot, although its mode, stored tones and
    // targets are set up the same way.
    for (int t = 0; t < 29; ++t)
        EXPECT_EQ(engine.organTones(1)[t], 0.0f);
}

TEST_F(PartRender, HarmonicsLevelsAndTunesFollowTheirFeedsEveryPass)
{
    SynthLayer& layer = *engine.layer(1);
    ASSERT_TRUE(layer.harmonics);
    // Feeds 1..4 are the levels (places 5..8), feeds 5..8 the tunes (15..18).
    for (int f = 1; f <= 8; ++f) {
        // Base and sum add up to 0.15 for feed 1 and to 0.85 for feed 8, so the values differ from
        // feed to feed and none reaches 1.
        layer.harmonicsTargets[f]->base = 0.1f * static_cast<float>(f);
        layer.harmonicsTargets[f]->globalSum = 0.05f;
    }
    OutputList out(128);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    // The expected settings go through the same conversion function the values are meant for. The
    // test therefore checks which feed reaches which place, not the shape of the curves.
    HarmonicsSettings expected;
    for (int h = 0; h < 4; ++h) {
        applyHarmonicsParameter(5 + h, expected, 0.1f * static_cast<float>(h + 1) + 0.05f);
        applyHarmonicsParameter(15 + h, expected, 0.1f * static_cast<float>(h + 5) + 0.05f);
    }
    for (int h = 0; h < 4; ++h) {
        EXPECT_FLOAT_EQ(layer.harmonics->level[h], expected.level[h]) << h;
        EXPECT_FLOAT_EQ(layer.harmonics->tune[h], expected.tune[h]) << h;
        EXPECT_EQ(layer.harmonics->active[h], expected.active[h]) << h;
    }
    // Guards the comparison itself: if the conversion gave the same level for different inputs,
    // mixed up feeds would go unnoticed.
    EXPECT_NE(expected.level[3], expected.level[0]);
}

TEST_F(PartRender, TheBendRampMovesOnEveryPassAndEndsOnItsLastPoint)
{
    engine.startSine(60, 441.0);
    // The points are frame and bend position. From 8192 to 12288 over 256 frames is a slope of 16
    // a frame, so the first pass ends at 8192 + 2048 = 10240.
    ASSERT_TRUE(engine.addBendRampPoint(0.0f, 8192.0f));
    ASSERT_TRUE(engine.addBendRampPoint(256.0f, 12288.0f));
    ASSERT_TRUE(engine.addBendRampPoint(384.0f, 16383.0f));
    engine.startBendRamp(256);
    OutputList out(128);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_DOUBLE_EQ(engine.bendPosition(), 8192.0 + 128.0 * 16.0);
    EXPECT_EQ(engine.bendRampIndex(), 0);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_DOUBLE_EQ(engine.bendPosition(), 12288.0);  // the second point
    // Reaching a point moves the index on to it, and the remaining count becomes the distance to
    // the next one, 384 - 256 = 128 frames.
    EXPECT_EQ(engine.bendRampIndex(), 1);
    EXPECT_EQ(engine.bendRampRemaining(), 128);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_DOUBLE_EQ(engine.bendPosition(), 16383.0);
    // An index of -1 means no ramp is running. The position stays where the last point left it,
    // which the extra buffer below confirms.
    EXPECT_EQ(engine.bendRampIndex(), -1);
    const double position = engine.bendPosition();
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(engine.bendPosition(), position);
}

TEST_F(PartRender, TheExpressionLevelScalesThePartWhileItsSwitchIsOn)
{
    for (int sw : {1, 0}) {
        PartRenderEngine e;
        e.setOutputLevel(0.5f);
        e.setOutputLevelSwitch(sw);
        e.startSine(60, 441.0);
        OutputList out(128);
        e.render(out.lists, 128, 0.8f, 0.5f, 1, 0);
        // The knob at its default, the volume given to render and the expression level multiply
        // into one gain. The expression level of 0.5 counts while the switch is 1 and is left out
        // when it is 0.
        const float gain = knobToGain(0.75f) * 0.8f * (sw ? 0.5f : 1.0f);
        EXPECT_FLOAT_EQ(e.partGain(), gain);
        for (int i = 0; i < 128; i += 5)
            ASSERT_NEAR(out.at(1, i), sine(441.0, i) * gain, 2e-5f);
    }
}

// ---- activity

TEST_F(PartRender, ActivityIsOneWhilePlayingAndALittleAfterThenZeroThenTwo)
{
    SineTestVoice* voice = engine.startSine(60, 441.0);
    OutputList out(128);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(engine.activityState(), 1);
    // Silence counts the frames of passes without a voice. The buffer in which the voice ends does
    // not count yet, which is why 34 more buffers give exactly 34 x 128.
    EXPECT_EQ(engine.silence(), 0);
    voice->noteOff(0);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);  // the voice finishes here
    EXPECT_EQ(engine.activityState(), 1);
    // 0.1 s is 4410 frames: 34 silent passes (4352) keep 1, the 35th (4480) gives 0.
    for (int p = 0; p < 34; ++p)
        engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(engine.silence(), 34 * 128);
    EXPECT_EQ(engine.activityState(), 1);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(engine.activityState(), 0);
    EXPECT_EQ(engine.lastEndState, 0);
    // 20 s is 882000 frames: at 881920 still 0, at 882048 2.
    engine.silence() = 881920 - 128;
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(engine.activityState(), 0);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(engine.activityState(), 2);
    // A new voice brings it back to 1 at once.
    engine.startSine(62, 441.0);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(engine.activityState(), 1);
    EXPECT_EQ(engine.silence(), 0);
}

TEST_F(PartRender, RacksWithATailLiftTheActivityState)
{
    struct Case {
        int rack;  // 0, 1 layers; 2 part rack 1; 3 part rack 2
        int tail;
        int64_t silence;
        int expected;
    };
    // After 10000 frames the state would be 0 without a tail, and after 1000000 it would be 2. A
    // tail of 1 lifts the 0 to 1 but leaves the 2 alone. A tail of 2 in a layer or in part rack 2
    // holds 1 even then, while part rack 1 with the same tail stays at 2.
    const Case cases[] = {
        {0, 1, 10000, 1},   {0, 1, 1000000, 2}, {1, 2, 10000, 1}, {1, 2, 1000000, 1},
        {3, 1, 10000, 1},   {3, 2, 1000000, 1}, {0, 0, 10000, 0}, {2, 2, 1000000, 2},
    };
    for (const Case& k : cases) {
        PartRenderEngine e;
        EffectsRack& rack = k.rack < 2 ? *e.layer(k.rack)->rack : *e.partRack(k.rack - 2);
        e.putUnit(rack, 0, k.tail);
        e.silence() = k.silence;
        OutputList out(128);
        e.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
        EXPECT_EQ(e.activityState(), k.expected) << k.rack << " " << k.tail << " " << k.silence;
        EXPECT_EQ(e.lastEndState, k.expected);
    }
}

TEST_F(PartRender, APendingStopReturnsEveryVoiceAndCountsFortySecondsOfSilence)
{
    engine.startSine(60, 441.0);
    engine.startSine(64, 441.0);
    engine.stopVoices(2);
    OutputList out(128);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(engine.activeVoiceCount(), 0);
    // The stop sets the counter to 40 seconds and the pass of the same buffer adds its own 128
    // frames. That is beyond the 20 second limit, so the state goes straight to 2 without the
    // usual wait.
    EXPECT_EQ(engine.silence(), 44100 * 40 + 128);
    EXPECT_EQ(engine.activityState(), 2);
    EXPECT_EQ(engine.voiceStopState(), 0);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(out.at(0, i), 0.0f);
    // Mode 1 gives every voice a note-off at frame 0.
    SineTestVoice* v = engine.startSine(60, 441.0);
    // The mode is written directly here. Unlike mode 2, which returns the voices without a sound,
    // mode 1 leaves it to each voice to end on its note-off.
    engine.stopState() = 1;
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(v->noteOffs, 1);
    EXPECT_EQ(engine.activeVoiceCount(), 0);
}

// ---- layer and part routing

// A block of `frames` frames holding a ramp (left) and its negative (right).
AudioBlock rampBlock(int frames)
{
    AudioBlock b;
    b.init(2);
    // Clears the full 128 frames, so a block with fewer frames has zeros behind its ramp. The
    // right side has the other sign and half the size, which makes swapped or mixed channels
    // visible.
    b.clear(128);
    for (int i = 0; i < frames; ++i) {
        b.channel(0)[i] = 0.01f * static_cast<float>(i + 1);
        b.channel(1)[i] = -0.005f * static_cast<float>(i + 1);
    }
    b.frameCount = static_cast<uint32_t>(frames);
    return b;
}

void clearAux(SynthEngine& e)
{
    // Sends add to what the aux bus already holds, so a test that calls the effect steps directly
    // has to empty it first.
    e.auxBus().clear(128);
}

TEST_F(PartRender, LayerSendsAndTheLevelOrder)
{
    const float g = knobToGain(0.5f);
    struct Case {
        float send;
        float afterLevel;
        float share;
        float auxFactor;   // aux = input x this
        float blockFactor; // block afterwards = input x this
    };
    // Place 267 is the send amount and place 268 puts the send after the level. With 0.5 sent
    // after the level the aux bus gets 0.5 x g. In the share cases the level is left out of both
    // the block and the send, so place 268 makes no difference.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, g},  // nothing sent, level after
        {1.0f, 0.0f, 0.0f, 1.0f, g},  // sent before the level
        {1.0f, 1.0f, 0.0f, g, g},     // sent after the level
        {0.5f, 1.0f, 0.0f, 0.5f * g, g},
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f},  // share: no level at all
        {1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& k : cases) {
        PartRenderEngine e;
        e.setParameter(layerIndex(1, 1), 0, 0, 0.5f);
        e.setParameter(layerIndex(1, 267), 0, 0, k.send);
        e.setParameter(layerIndex(1, 268), 0, 0, k.afterLevel);
        e.setParameter(kShare, 0, 0, k.share);
        AudioBlock block = rampBlock(128);
        const AudioBlock input = block;
        clearAux(e);
        // The block is processed in place, hence the separate input to compare with. A new engine
        // applies the level from the first sample without a ramp, otherwise the fixed factors
        // below would not hold.
        e.processLayerEffects(1, 128, block, 1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 128; ++i) {
                ASSERT_FLOAT_EQ(e.auxBus().channel(c)[i], input.channel(c)[i] * k.auxFactor)
                    << k.send << k.afterLevel << k.share;
                ASSERT_FLOAT_EQ(block.channel(c)[i], input.channel(c)[i] * k.blockFactor);
            }
    }
}

TEST_F(PartRender, AChangedLayerLevelRampsFromTheRememberedGain)
{
    engine.setParameter(layerIndex(0, 1), 0, 0, 0.5f);
    AudioBlock block = rampBlock(128);
    engine.processLayerEffects(0, 128, block, 1);
    EXPECT_FLOAT_EQ(engine.rememberedLayerGain(0), knobToGain(0.5f));
    engine.setParameter(layerIndex(0, 1), 0, 0, 0.75f);
    // A block of ones turns the output into the gain curve itself: near the old gain at frame 0,
    // near the new one at frame 127 and rising in between.
    AudioBlock ones;
    ones.init(2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
            ones.channel(c)[i] = 1.0f;
    ones.frameCount = 128;
    engine.processLayerEffects(0, 128, ones, 1);
    EXPECT_NEAR(ones.channel(0)[0], knobToGain(0.5f), 0.01f);
    EXPECT_NEAR(ones.channel(0)[127], knobToGain(0.75f), 0.01f);
    EXPECT_LT(ones.channel(0)[0], ones.channel(0)[64]);
    // The target becomes the remembered gain, from which the next block starts.
    EXPECT_FLOAT_EQ(engine.rememberedLayerGain(0), knobToGain(0.75f));
}

TEST_F(PartRender, ModulatedSendsAboveOneCountAsOne)
{
    // The stored amount and its modulation are added before the limit: 0.75 + 0.6, 0.8 + 0.5 and
    // 0.9 + 0.4 all come to more than 1 and count as 1.
    engine.setParameter(layerIndex(0, 267), 0, 0, 0.75f);
    engine.layer(0)->voiceSettingTargets[3].globalSum = 0.6f;
    engine.setParameter(kAuxSend, 0, 0, 0.8f);
    engine.runOfSeven(SynthEngine::kAuxSend).globalSum = 0.5f;
    engine.setParameter(kAuxReturn, 0, 0, 0.9f);
    engine.runOfSeven(SynthEngine::kAuxReturn).lastVoiceSum = 0.4f;
    AudioBlock block = rampBlock(128);
    const AudioBlock input = block;
    clearAux(engine);
    engine.processLayerEffects(0, 128, block, 1);
    for (int i = 0; i < 128; ++i)
        ASSERT_FLOAT_EQ(engine.auxBus().channel(0)[i], input.channel(0)[i]);
    // Part: aux (the layer's send) + block x 1, returned x 1 into the block.
    AudioBlock part = rampBlock(128);
    // The aux bus is deliberately not cleared before this call. It still holds the layer's send,
    // the part adds its own block, and the return puts both on top of the block: 1 + 1 + 1 = 3
    // times the input.
    engine.processPartEffects(128, part, 1);
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR(part.channel(0)[i], input.channel(0)[i] * 3.0f, 1e-5f);
    // A negative modulation takes a send to 0.
    engine.runOfSeven(SynthEngine::kAuxReturn).lastVoiceSum = -1.5f;
    AudioBlock none = rampBlock(128);
    clearAux(engine);
    engine.processPartEffects(128, none, 1);
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR(none.channel(0)[i], input.channel(0)[i], 1e-6f);
}

TEST_F(PartRender, BypassRunsNoRackAndSendsNothingWhileGainFilterAndPeaksApply)
{
    PassCountingUnit* layer = engine.putUnit(*engine.layer(0)->rack, 0);
    PassCountingUnit* first = engine.putUnit(*engine.partRack(0), 0);
    PassCountingUnit* second = engine.putUnit(*engine.partRack(1), 0);
    engine.setParameter(kBypass, 0, 0, 1.0f);
    engine.setParameter(layerIndex(0, 267), 0, 0, 1.0f);
    engine.setParameter(kAuxSend, 0, 0, 1.0f);
    engine.setParameter(kAuxReturn, 0, 0, 1.0f);
    engine.setParameter(kPartGain, 0, 0, 0.5f);
    engine.masterFilter(0).setParameter(0, -0.95f);
    engine.masterFilter(1).setParameter(0, -0.95f);
    engine.startSine(60, 4410.0);
    // 2048 is a multiple of 32, so the empty racks of the reference engine stay on their direct
    // path and add no delay. Otherwise the two outputs could not be compared sample by sample.
    OutputList out(2048);
    engine.render(out.lists, 2048, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(layer->blocks, 0);
    EXPECT_EQ(first->blocks, 0);
    EXPECT_EQ(second->blocks, 0);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(engine.auxBus().channel(0)[i], 0.0f);
    EXPECT_EQ(engine.masterFilterActive(), 1);
    // The same through an engine without bypass and without units: the part
    // gain and filter give the same samples, and the peaks follow the output.
    PartRenderEngine reference;
    reference.setParameter(kPartGain, 0, 0, 0.5f);
    reference.masterFilter(0).setParameter(0, -0.95f);
    reference.masterFilter(1).setParameter(0, -0.95f);
    reference.startSine(60, 4410.0);
    OutputList expected(2048);
    reference.render(expected.lists, 2048, 1.0f, 0.5f, 1, 0);
    float peak = 0.0f;
    for (int i = 0; i < 2048; ++i) {
        ASSERT_FLOAT_EQ(out.at(0, i), expected.at(0, i)) << i;
        // The peak looks at the first sample of each pass and keeps its sign, so a negative sample
        // does not raise it. That is why no absolute value is taken here and the memory is
        // compared with at least 0.
        if (i % 128 == 0)
            peak = std::max(peak, out.at(0, i));
    }
    // The filter changed the sound: it is not the plain scaled sine.
    float difference = 0.0f;
    // Two engines that both left the filter out would agree as well. This shows that the filter
    // had an effect.
    for (int i = 0; i < 2048; ++i)
        difference = std::max(difference, std::fabs(out.at(0, i) - sine(4410.0, i) * knobToGain(0.5f)));
    EXPECT_GT(difference, 0.1f);
    EXPECT_EQ(engine.peakMemory(0), std::max(0.0f, peak));
}

TEST_F(PartRender, PanAndGainOfThePart)
{
    engine.startSine(60, 441.0);
    OutputList out(256);
    engine.render(out.lists, 256, 0.5f, 0.25f, 1, 0);
    // Pan 0.25: left keeps the left, right gets half of the right.
    for (int i = 128; i < 256; i += 3) {
        const float s = sine(441.0, i) * knobToGain(0.75f) * 0.5f;
        ASSERT_NEAR(out.at(0, i), s + 0.5f * s, 2e-5f);
        ASSERT_NEAR(out.at(1, i), 0.5f * s, 2e-5f);
    }
}

// Renders `total` frames in host buffers of `frames` with the layer's whole
// signal (send 1) or the part's (send 2) going round the aux bus and back.
std::vector<float> renderRoundTheAuxBus(int frames, int total, int send, bool unitInFirst, bool secondBuffered)
{
    PartRenderEngine e;
    e.setParameter(send == 1 ? layerIndex(0, 267) : kAuxSend, 0, 0, 1.0f);
    e.setParameter(kAuxReturn, 0, 0, 1.0f);
    if (unitInFirst)
        e.putUnit(*e.partRack(0), 0);
    e.layer(0)->rack->bufferedPath = false;  // only the part racks delay here
    e.partRack(1)->bufferedPath = secondBuffered;
    e.startSine(60, 441.0);
    std::vector<float> left;
    // Whole buffers are appended, so the result can be longer than asked for: 800 frames in
    // buffers of 256 give 1024.
    while (static_cast<int>(left.size()) < total) {
        OutputList out(frames);
        e.render(out.lists, frames, 1.0f, 0.5f, 1, 0);
        for (int i = 0; i < frames; ++i)
            left.push_back(out.at(0, i));
    }
    // The first rack stays on its direct path as long as the buffers are whole 32-sample blocks. A
    // buffer of 100 leaves 4 frames over and takes it off that path, with or without a unit in it.
    EXPECT_EQ(e.partRack(0)->blockStream.fifo.direct, frames % 32 == 0 ? 1 : 0);
    return left;
}

TEST_F(PartRender, ARackThatLeftTheDirectPathDelaysTheParallelPathByExactly32Samples)
{
    struct Case {
        int frames;
        int send;
        bool unitInFirst;
        bool secondBuffered;
        int lag;
    };
    // A rack off its direct path delays what passes through it by one block of 32. The path that
    // goes around the rack has to wait as long, or the two copies would be added out of step. With
    // the second rack's buffered path off just the first one counts, giving 32, and with it on
    // both do, giving 64.
    const Case cases[] = {
        {256, 1, true, true, 0},    // whole 32-sample blocks: no rack delays
        {256, 2, false, true, 0},
        {100, 1, true, false, 32},  // only the first rack left its direct path
        {100, 2, true, false, 32},
        {100, 1, false, false, 32}, // an empty rack delays all the same
        {100, 1, true, true, 64},   // both racks: 32 each, both paths
        {100, 2, false, true, 64},
    };
    const int total = 800;
    const float g = knobToGain(0.75f);
    for (const Case& k : cases) {
        const std::vector<float> out = renderRoundTheAuxBus(k.frames, total, k.send, k.unitInFirst, k.secondBuffered);
        // Both paths arrive together: twice the voice, k.lag samples late.
        for (int i = 0; i < total; ++i) {
            // The two paths carry the same signal, hence the factor 2, and g stands once for the
            // layer level and once for the part gain. Before the lag the output must be silent: a
            // sound there would mean that one path came early.
            const float expected = i >= k.lag ? 2.0f * g * g * sine(441.0, i - k.lag) : 0.0f;
            ASSERT_NEAR(out[static_cast<size_t>(i)], expected, 4e-5f)
                << k.frames << " send " << k.send << " lag " << k.lag << " frame " << i;
        }
    }
}

TEST_F(PartRender, TheMasterFilterRunsOnForOneSecondOfFramesAfterItsKnobReturnsToTheCentre)
{
    CountingFilterUnit& left = engine.countMasterFilter(0);
    CountingFilterUnit& right = engine.countMasterFilter(1);
    AudioBlock idle = rampBlock(128);
    // With both knobs at the centre from the start the filters are not run at all, so the run-on
    // below has to come from the knob having been moved.
    engine.processPartEffects(128, idle, 1);
    EXPECT_EQ(left.samples, 0);
    EXPECT_EQ(engine.masterFilterActive(), 0);
    left.setParameter(0, 0.4f);
    right.setParameter(0, 0.4f);
    AudioBlock block = rampBlock(128);
    engine.processPartEffects(128, block, 1);
    EXPECT_EQ(engine.masterFilterActive(), 1);
    EXPECT_EQ(left.samples, 128);
    EXPECT_EQ(right.samples, 128);
    left.setParameter(0, 0.0f);
    right.setParameter(0, 0.0f);
    // 44100 frames: 344 blocks (44032) still run, the 345th (44160) stops it.
    for (int k = 1; k <= 345; ++k) {
        AudioBlock b = rampBlock(128);
        engine.processPartEffects(128, b, 1);
        // The count includes the one block with the knob off the centre, hence k + 1. The 345th
        // block is still filtered and the flag drops after it, so samples and flag change one
        // block apart.
        ASSERT_EQ(left.samples, 128 * (k + 1)) << k;
        ASSERT_EQ(right.samples, 128 * (k + 1)) << k;
        ASSERT_EQ(engine.masterFilterActive(), k < 345 ? 1 : 0) << k;
        ASSERT_EQ(engine.masterFilterFrames(), 128 * k);
    }
    AudioBlock b = rampBlock(128);
    engine.processPartEffects(128, b, 1);
    // Unchanged from the 345th block: this one went past the filters.
    EXPECT_EQ(left.samples, 128 * 346);
    // A knob off the centre again starts it and resets the count.
    left.setParameter(0, -0.2f);
    engine.processPartEffects(128, b, 1);
    EXPECT_EQ(engine.masterFilterActive(), 1);
    EXPECT_EQ(engine.masterFilterFrames(), 0);
    // Only the left knob was moved, but the right filter runs too. One knob off the centre starts
    // both sides, so the channels stay alike in timing.
    EXPECT_EQ(right.samples, 128 * 347);
}

TEST_F(PartRender, PeakMemoriesHoldTheLargestFirstSampleUntilReset)
{
    AudioBlock b = rampBlock(128);
    // Only the first sample of a block counts for the peak. The ramp behind it climbs to 1.28 on
    // the left, so a peak taken over the whole block would not give 0.3.
    b.channel(0)[0] = 0.3f;
    b.channel(1)[0] = 0.1f;
    engine.processPartEffects(128, b, 1);
    AudioBlock c = rampBlock(128);
    c.channel(0)[0] = 0.2f;
    c.channel(1)[0] = 0.4f;
    engine.processPartEffects(128, c, 1);
    // Each side keeps its own largest value, and the two come from different blocks: the left from
    // the first and the right from the second.
    EXPECT_NEAR(engine.peakMemory(0), 0.3f, 1e-5f);
    EXPECT_NEAR(engine.peakMemory(1), 0.4f, 1e-5f);
    engine.resetMeters();
    EXPECT_EQ(engine.peakMemory(0), 0.0f);
}

TEST_F(PartRender, LayerMetersFollowTheFirstFrameOfEachBus)
{
    engine.startSine(60, 441.0, 0.5f, 0.25f);
    // A sine starts at 0: the first buffer's first frame reads nothing.
    OutputList out(128);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    EXPECT_EQ(engine.layerMeter(0), 0.0f);
    engine.render(out.lists, 128, 1.0f, 0.5f, 1, 0);
    // The second buffer starts at frame 128, which is 28 frames into a period, where the sine is
    // about 0.98. With gains of 0.5 and 0.25 the meters then read about 0.98 and 0.49, as the
    // default knob gain is practically 1.
    const float s = sine(441.0, 128);
    const float g = knobToGain(0.75f);
    EXPECT_NEAR(engine.layerMeter(0), 2.0f * std::fabs(s * 0.5f * g) * g, 1e-5f);
    EXPECT_NEAR(engine.layerMeter(1), 2.0f * std::fabs(s * 0.25f * g) * g, 1e-5f);
}

TEST_F(PartRender, RackParametersAreFoundByIndex)
{
    PassCountingUnit* unit = engine.putUnit(*engine.layer(1)->rack, 2);
    struct Case {
        int index;
        int kind;
        int slot;
        int place;
    };
    // A rack covers 69 indices: four slots of 17 places and a single one for slot 4. 663 is 627 +
    // 2 x 17 + 2, so slot 2, place 2 of the second layer's rack. The cases also take the indices
    // just outside the ranges, which belong to no rack.
    const Case cases[] = {{2335, 0, 0, 0},  {2403, 0, 4, 0}, {2352, 0, 1, 0}, {2404, 1, 0, 0},
                          {2472, 1, 4, 0},  {2420, 1, 0, 16}, {205, 2, 0, 0},  {273, 2, 4, 0},
                          {627, 3, 0, 0},   {663, 3, 2, 2},  {695, 3, 4, 0},  {204, -1, 0, 0},
                          {274, -1, 0, 0},  {626, -1, 0, 0}, {696, -1, 0, 0}, {2334, -1, 0, 0},
                          {2473, -1, 0, 0}, {-5, -1, 0, 0}};
    for (const Case& k : cases) {
        // The outputs start with values that no lookup gives, so one that is left unwritten is
        // noticed. The pointer of 1 is compared and not followed. For an index outside the racks
        // the unit has to be set to null and the kind to -1.
        EffectUnit* found = reinterpret_cast<EffectUnit*>(1);
        int slot = -9, place = -9, kind = -9;
        EffectsRack* rack = engine.findRackParameter(k.index, &found, &slot, &place, &kind);
        EXPECT_EQ(kind, k.kind) << k.index;
        if (k.kind < 0) {
            EXPECT_EQ(rack, nullptr);
            EXPECT_EQ(found, nullptr);
            continue;
        }
        EffectsRack* expectedRack = k.kind < 2 ? engine.partRack(k.kind) : engine.layer(k.kind - 2)->rack.get();
        EXPECT_EQ(rack, expectedRack) << k.index;
        EXPECT_EQ(slot, k.slot) << k.index;
        EXPECT_EQ(place, k.place) << k.index;
        // The rack, slot and place are found for empty slots as well, but the unit is null there.
        // The one unit sits in slot 2 of the second layer, so 663 is the one index that finds it.
        EXPECT_EQ(found, k.index == 663 ? static_cast<EffectUnit*>(unit) : nullptr) << k.index;
    }
}

TEST_F(PartRender, RenderAllocatesNothing)
{
    for (int r = 0; r < 2; ++r) {
        engine.putUnit(*engine.layer(r)->rack, 0);
        engine.putUnit(*engine.partRack(r), 1);
    }
    engine.setParameter(layerIndex(0, 267), 0, 0, 0.5f);
    engine.setParameter(kAuxSend, 0, 0, 0.5f);
    engine.setParameter(kAuxReturn, 0, 0, 0.5f);
    engine.masterFilter(0).setParameter(0, 0.3f);
    for (int v = 0; v < 64; ++v)
        engine.startSine(v % 2 ? 40 + v : 128 + v, 100.0 + 10.0 * v, 0.5f, 0.5f)->lengthFrames = v * 40;
    OutputList out(300);
    engine.render(out.lists, 300, 1.0f, 0.5f, 1, 0);  // the first call of each rack sets itself up
    // Counting starts here, after the first render, so what the racks set up on their first call
    // is left out.
    brastel::test::AllocationCounter counter;
    for (int k = 0; k < 20; ++k)
        engine.render(out.lists, k % 2 ? 300 : 256, 0.9f, 0.4f, 1, 0);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.heapAllocations(), 0u);
}

} // namespace
