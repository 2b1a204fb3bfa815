// A part's MIDI events, note start, voice limit, bend ramp and voice queries,
// played into a part whose synthesis-voice pool holds real synthesis voices.
#include "ControllerSources.h"
#include "DepthEnvelope.h"
#include "Lfo.h"
#include "PartLfo.h"
#include "SynthLayer.h"
#include "EngineEventQueue.h"
#include "HarmonicsParamBlock.h"
#include "KnobCurves.h"
#include "LFOModule.h"
#include "ModSourceTable.h"
#include "PartParameterLayout.h"
#include "SynthEngine.h"
#include "StoredEnvelope.h"
#include "SynthVoice.h"
#include "TestSupport.h"
#include "VoicePartEngine.h"
#include "TuningTable.h"
#include "ValueConversions.h"
#include "VoicePool.h"
#include "VstEventRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Plays MIDI events, direct voice starts and queued previews into a part, then checks the voice
// list, the start record, the modulation outputs and the envelopes. MidiPartEngine opens inherited
// state to the tests and records the retune and pedal callbacks. A note-on goes through send,
// takes a voice object from the pool and puts it at the end of the active list, so voices() gives
// start order. A note-off sets a release offset, whereas the voice limit and all sound off set the
// released flag, and a voice so marked can still be on the list. The limit tests set voice ages by
// hand, since ages and note-off flags decide who goes first.
class MidiPartEngine : public VoicePartEngine {
public:
    explicit MidiPartEngine(int voices = 6) : VoicePartEngine(voices) {}
    void onVoiceRetuned(int key, int velocity) override
    {
        retunedKey = key;
        retunedVelocity = velocity;
    }
    // Packs both arguments into one number: pedal down at offset 4 gives 1004, pedal up at offset
    // 6 gives 6. This is unambiguous only while offsets stay below 1000.
    void onSustainPedal(int down, int offset) override { pedalCalls.push_back(down * 1000 + offset); }

    // Stepped parameters are stored as float values, so a step number has to pass through
    // indexToParameterValue first.
    void setStep(int index, int step) { setParameter(index, 0, 0, indexToParameterValue(step)); }
    void setValue(int index, float value) { setParameter(index, 0, 0, value); }
    // Writes into the velocity table that is current at the time of the call, so the very next
    // note sees the entry.
    void setVelocityEntry(int k, int value)
    {
        velocityTables_[velocityTableCurrent_.load()][k].store(value);
    }
    ModOutput& outputA(int i) { return groupA_[i]; }
    ModOutput& outputB(int i) { return groupB_[i]; }

    // The tag names who plays the note. A note-off finds only voices started with the same tag, so
    // pass the same one to noteOff.
    void noteOn(int key, int velocity = 100, int offset = 0, int tag = 0) { send(0x90, key, velocity, offset, tag); }
    void noteOff(int key, int offset = 0, int tag = 0) { send(0x80, key, 64, offset, tag); }

    std::vector<SynthVoice*> voices()
    {
        std::vector<SynthVoice*> list;
        // The list is circular and its head is a marker, not a voice: the walk starts behind it
        // and ends on reaching it again, which gives an empty vector for an empty list. The vector
        // is a snapshot and does not follow later starts.
        VoiceBase* head = activeVoiceHead_.get();
        for (VoiceBase* v = head->next; v != head; v = v->next)
            list.push_back(static_cast<SynthVoice*>(v));
        return list;
    }

    int retunedKey = -1;
    int retunedVelocity = -1;
    std::vector<int> pedalCalls;
};

// Frequency ratio of an equal-tempered interval: 12 semitones give 2.0, -12 give 0.5.
float equalRatio(double semitones)
{
    return static_cast<float>(std::pow(2.0, semitones / 12.0));
}

} // namespace

TEST(MidiVoiceStartTest, NoteOnWithVelocityZeroReleasesAtTheEventOffset)
{
    MidiPartEngine engine;
    engine.noteOn(60, 100);
    engine.noteOn(64, 100);
    ASSERT_EQ(engine.voices().size(), 2u);
    // MIDI treats a note-on with velocity 0 as a note-off. The offset 37 must land on the voice of
    // key 60 and leave key 64 alone.
    engine.send(0x90, 60, 0, 37);
    auto voices = engine.voices();
    EXPECT_EQ(voices[0]->releaseOffsetSet, 1);
    EXPECT_EQ(voices[0]->releaseOffset, 37);
    EXPECT_EQ(voices[1]->releaseOffsetSet, 0);
    engine.noteOff(64, 5);
    EXPECT_EQ(engine.voices()[1]->releaseOffsetSet, 1);
    EXPECT_EQ(engine.voices()[1]->releaseOffset, 5);
    // A record that is not MIDI is not handled.
    VstEvent other;
    std::memset(&other, 0, sizeof other);
    other.type = kVstSysExEventType;
    EXPECT_EQ(engine.processMidiEvent(&other, 0, 0), 0);
    // Taking the activity mark also clears it, so the second call finds 0.
    EXPECT_EQ(engine.takeNoteActivity(), 1);
    EXPECT_EQ(engine.takeNoteActivity(), 0);
}

TEST(MidiVoiceStartTest, FixedVelocityReplacesThePlayedOneBeforeTheTable)
{
    MidiPartEngine engine;
    // An inverted table shows whether and when it is applied: the played 12 becomes 115, the fixed
    // 100 becomes 27. Were the fixed velocity put in after the table, the result would be 100.
    for (int k = 0; k < 128; ++k)
        engine.setVelocityEntry(k, 127 - k);
    engine.noteOn(60, 12);
    EXPECT_EQ(engine.voiceStartRecord().velocity, 115);
    engine.setFixedVelocity(100);
    engine.noteOn(62, 12);
    EXPECT_EQ(engine.voiceStartRecord().velocity, 27);
    EXPECT_EQ(engine.voices()[1]->keyValue, 27);
    // Velocities outside 0 to 127 are held to the range before the lookup: -5 reads entry 0, which
    // is 127, and 200 reads entry 127, which is 0.
    EXPECT_EQ(engine.mappedVelocity(-5), 127);
    EXPECT_EQ(engine.mappedVelocity(200), 0);
    EXPECT_EQ(engine.mappedVelocity(64), 63);
}

TEST(MidiVoiceStartTest, PitchBendRatiosReachEveryVoice)
{
    MidiPartEngine engine;
    // Step 2 here gives a range of two semitones up, step 12 at the next place a range of twelve
    // semitones down.
    engine.setStep(2508, 2);
    engine.setStep(2509, 12);
    engine.noteOn(60);
    // The data bytes are low then high: 64 * 128 + 0 = 8192 is the center, where the ratio must be
    // exactly 1 and not merely close.
    engine.setPitchBend(0, 64);
    EXPECT_EQ(engine.playbackRatio(), 1.0);
    engine.setPitchBend(127, 127);
    // Full up is 127 * 128 + 127 = 16383, which is 8191 above the center, so x is about 1.9998
    // semitones. The engine takes the whole semitone from the equal-tempered ratio and goes in a
    // straight line through the rest, with 0.05946 as one semitone's ratio minus 1.
    const double x = 8191.0 * 2.0 / 16384.0 * 2.0;
    const double expected = equalRatio(1.0) * (1.0 + (x - 1.0) * 0.05946);
    EXPECT_NEAR(engine.playbackRatio(), expected, 1e-5);
    EXPECT_LT(engine.playbackRatio(), equalRatio(2.0));
    EXPECT_GT(engine.playbackRatio(), equalRatio(1.99));
    EXPECT_FLOAT_EQ(engine.voices()[0]->noteRatio, static_cast<float>(engine.playbackRatio()));
    engine.send(0xE0, 0, 0);  // full down, one octave
    EXPECT_NEAR(engine.playbackRatio(), 0.5, 1e-5);
    // A voice started while bent takes the ratio at once.
    engine.noteOn(67);
    EXPECT_NEAR(engine.voices()[1]->noteRatio, 0.5f, 1e-5f);
}

TEST(MidiVoiceStartTest, ControllersOfTheNoteAndLevelPaths)
{
    MidiPartEngine engine;
    engine.noteOn(60);
    engine.noteOn(64);
    engine.noteOn(67);
    const float level = engine.outputLevel();
    // Controller 7 must change neither the part's output level nor a voice. The level is compared
    // with the value taken before it, so the test does not depend on the default.
    engine.send(0xB0, 7, 10, 9);
    for (SynthVoice* v : engine.voices())
        EXPECT_EQ(v->releaseOffsetSet, 0);
    EXPECT_EQ(engine.outputLevel(), level);
    // Controller 11 does drive the output level: 127 gives 1 and 0 gives silence.
    engine.send(0xB0, 11, 127);
    EXPECT_FLOAT_EQ(engine.outputLevel(), 1.0f);
    engine.send(0xB0, 11, 0);
    EXPECT_FLOAT_EQ(engine.outputLevel(), 0.0f);
    // Both controllers put their event offset on every voice, but only 120 also marks the voices
    // released at once. With 123 they go through their normal release.
    for (int controller : {120, 123}) {
        MidiPartEngine part;
        part.noteOn(60);
        part.noteOn(64);
        part.send(0xB0, controller, 0, 23);
        for (SynthVoice* v : part.voices()) {
            EXPECT_EQ(v->releaseOffsetSet, 1) << controller;
            EXPECT_EQ(v->releaseOffset, 23) << controller;
            EXPECT_EQ(v->released, controller == 120 ? 1 : 0) << controller;
        }
    }
    // A note the sustain pedal holds: all notes off leaves it, all sound off ends it.
    for (int controller : {120, 123}) {
        MidiPartEngine part;
        part.send(0xB0, 64, 127);
        part.noteOn(60);
        part.noteOff(60);
        ASSERT_FALSE(part.voices().empty());
        part.send(0xB0, controller, 0);
        for (SynthVoice* v : part.voices())
            EXPECT_EQ(v->released, controller == 120 ? 1 : 0) << controller;
    }
}

TEST(MidiVoiceStartTest, SustainPedalEdgesAndProgramChange)
{
    MidiPartEngine engine;
    EXPECT_EQ(engine.sustainEnabled(), 1) << "the master's default";
    engine.setSustainPedalSwitch(0);
    engine.send(0xB0, 64, 127, 4);
    // The press made while the switch is off still moves the controller source, but it does not
    // count as the pedal being down. That is why the 100 sent after switching on is an edge.
    EXPECT_TRUE(engine.pedalCalls.empty());  // switch off: only the source
    EXPECT_FLOAT_EQ(engine.controllerSources().outputs[6].value, 1.0f);
    engine.setSustainPedalSwitch(1);
    engine.send(0xB0, 64, 100, 4);
    engine.send(0xB0, 64, 127, 5);  // still down: no edge
    engine.send(0xB0, 64, 10, 6);
    // Three pedal messages give two calls: down at offset 4 (1004) and up at offset 6 (6). The
    // repeated down at offset 5 adds nothing.
    EXPECT_EQ(engine.pedalCalls, (std::vector<int>{1004, 6}));
    engine.send(0xC0, 2, 0);
    EXPECT_EQ(engine.getProgram(), 2);
    // Program 9 is not taken over and the part stays on program 2.
    engine.send(0xC0, 9, 0);
    EXPECT_EQ(engine.getProgram(), 2);
}

// While latched, a note-off leaves the voice sounding. The next press of the same key releases it
// at that press's own offset and starts no new voice, so the list stays at one.
TEST(MidiVoiceStartTest, LatchedKeyIsReleasedByItsSecondPress)
{
    MidiPartEngine engine;
    engine.setLatch(1);
    engine.noteOn(60);
    engine.noteOff(60);
    ASSERT_EQ(engine.voices().size(), 1u);
    EXPECT_EQ(engine.voices()[0]->releaseOffsetSet, 0);
    engine.noteOn(60, 90, 12);
    ASSERT_EQ(engine.voices().size(), 1u);
    EXPECT_EQ(engine.voices()[0]->releaseOffsetSet, 1);
    EXPECT_EQ(engine.voices()[0]->releaseOffset, 12);
    // Another key starts a voice of its own.
    engine.noteOn(62);
    EXPECT_EQ(engine.voices().size(), 2u);
}

TEST(MidiVoiceStartTest, FullPoolRunsTheVoiceLimitOrDropsTheNote)
{
    // Four voice objects and a limit of two. With all four in use, the new note can sound only on
    // an object the limit has released.
    MidiPartEngine small(4);
    small.setStep(2496, 1);  // two voices
    for (int k = 0; k < 4; ++k)
        small.noteOn(60 + k);
    ASSERT_EQ(small.voices().size(), 4u);
    VoiceBase* started = small.startVoice(70, 100, 0, 0);
    ASSERT_NE(started, nullptr);
    auto voices = small.voices();
    // The limit released the first two held keys in list order; the first
    // of them went back to the pool and carries the new note.
    ASSERT_EQ(voices.size(), 4u);
    // Keys 60 to 63 were held. Key 60's object moved to the end with note 70, so the list now
    // reads 61, 62, 63, 70, with 61 released and 62 still sounding.
    EXPECT_EQ(voices[0]->getNote(), 61);
    EXPECT_EQ(voices[0]->released, 1);
    EXPECT_EQ(voices[1]->released, 0);
    EXPECT_EQ(voices[3], started);
    EXPECT_EQ(voices[3]->getNote(), 70);

    MidiPartEngine full(4);
    // The step is one less than the voice count: step 1 allows two voices, step 7 eight. Eight is
    // more than the four objects, so there is no excess, nothing is released and the new note is
    // dropped with a null result.
    full.setStep(2496, 7);  // eight voices: the limit frees nothing
    for (int k = 0; k < 4; ++k)
        full.noteOn(60 + k);
    EXPECT_EQ(full.startVoice(70, 100, 0, 0), nullptr);
    ASSERT_EQ(full.voices().size(), 4u);
    for (SynthVoice* v : full.voices())
        EXPECT_EQ(v->released, 0);
}

TEST(MidiVoiceStartTest, StepAndAlternatingOutputsFollowTheNotes)
{
    MidiPartEngine engine;
    std::vector<float> three, four, alt;
    // With n counting notes from 0, the three-step output is (n mod 3) / 2 and the four-step
    // output (n mod 4) / 3, so the fifth note brings the values 0.5 and 0.
    for (int n = 0; n < 5; ++n) {
        engine.noteOn(60 + n);
        three.push_back(engine.outputA(SynthEngine::kThreeStep).value);
        four.push_back(engine.outputA(SynthEngine::kFourStep).value);
        alt.push_back(engine.outputB(SynthEngine::kAlternate).value);
    }
    EXPECT_EQ(three, (std::vector<float>{0.0f, 0.5f, 1.0f, 0.0f, 0.5f}));
    EXPECT_NEAR(four[1], 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(four[2], 2.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(four[3], 1.0f, 1e-6f);
    EXPECT_EQ(four[4], 0.0f);
    // The alternating output is compared with its own first value, so the test does not fix which
    // side the first note gets.
    EXPECT_EQ(alt[1], 1.0f - alt[0]);
    EXPECT_EQ(alt[2], alt[0]);
    EXPECT_EQ(alt[3], alt[1]);
    // Velocity and key outputs of the last note (table identity).
    EXPECT_NEAR(engine.outputA(SynthEngine::kVelocity).value, (100.0f / 127.0f) * (100.0f / 127.0f), 1e-6f);
    EXPECT_NEAR(engine.outputA(SynthEngine::kKey).value, (64.0f / 127.0f - 0.5f) * 1.5f + 0.5f, 1e-6f);
}

TEST(MidiVoiceStartTest, BiasOutputsMeasureTheDistanceFromTheSplit)
{
    MidiPartEngine engine;
    engine.setStep(19, 2);
    // Split at key 60 below it (K < 0.5) and above it (K >= 0.5, times four).
    const float low = 60.2f / 255.99f;
    const float high = (128.0f + 60.2f) / 255.99f;
    engine.setValue(2478, low);
    engine.setValue(2479, high);
    engine.setStep(2487, 1);
    engine.noteOn(52);
    // Key 52 lies 8 below the split: 8 / 64 = 0.125. The second bias measures only upwards and
    // stays at 0.
    EXPECT_NEAR(engine.outputB(SynthEngine::kBias1).value, 8.0f / 64.0f, 1e-6f);
    EXPECT_EQ(engine.outputB(SynthEngine::kBias1 + 1).value, 0.0f);
    engine.noteOn(76);
    EXPECT_EQ(engine.outputB(SynthEngine::kBias1).value, 0.0f);
    // Key 76 lies 16 above the split, and four times 16 / 64 gives 1.0, while the first bias falls
    // back to 0.
    EXPECT_NEAR(engine.outputB(SynthEngine::kBias1 + 1).value, 4.0f * 16.0f / 64.0f, 1e-6f);
}

namespace {

// Puts voices with the given keys on the list, then sets their ages and
// note-off flags.
struct LimitCase {
    MidiPartEngine engine;
    // Returns voices in start order, so v[i] belongs to keys[i]. This holds only for a first call
    // with no more keys than the engine's six voice objects.
    std::vector<SynthVoice*> start(const std::vector<int>& keys)
    {
        for (int k : keys)
            engine.noteOn(k);
        return engine.voices();
    }
};

} // namespace

TEST(MidiVoiceStartTest, VoiceLimitReleasesTheHighestAgeTimesKey)
{
    {
        LimitCase c;
        auto v = c.start({60, 70});
        // The scores are 1000 * 60 = 60000 and 500 * 70 = 35000, so the older voice goes first
        // although its key is lower.
        v[0]->framesRendered = 1000;
        v[1]->framesRendered = 500;
        // The note-off turns a voice into a candidate. Without it the key counts as held, and its
        // score does not put it ahead of voices already let go.
        v[0]->noteOff(0);
        v[1]->noteOff(0);
        // Two voices are within limits of 2 and 5, so neither call may release anything. The limit
        // of 1 leaves an excess of one.
        c.engine.applyVoiceLimit(2);
        EXPECT_EQ(v[0]->released + v[1]->released, 0);
        c.engine.applyVoiceLimit(5);
        EXPECT_EQ(v[0]->released + v[1]->released, 0);
        c.engine.applyVoiceLimit(1);
        EXPECT_EQ(v[0]->released, 1);
        EXPECT_EQ(v[1]->released, 0);
    }
    {
        // Equal scores: the earlier voice holds the high place.
        LimitCase c;
        auto v = c.start({60, 60, 40});
        // The scores are 6000, 6000 and 4000 with an excess of one. The tie between the first two
        // goes to the voice started earlier.
        for (SynthVoice* x : v) {
            x->framesRendered = 100;
            x->noteOff(0);
        }
        c.engine.applyVoiceLimit(2);
        EXPECT_EQ(v[0]->released, 1);
        EXPECT_EQ(v[1]->released, 0);
        EXPECT_EQ(v[2]->released, 0);
    }
    {
        // A key still down goes only after every candidate.
        LimitCase c;
        auto v = c.start({80, 40, 41});
        // The held key would score 80 * 100000 = 8000000 against 400 and 410, yet both released
        // keys go before it.
        v[0]->framesRendered = 100000;
        v[1]->framesRendered = 10;
        v[2]->framesRendered = 10;
        v[1]->noteOff(0);
        v[2]->noteOff(0);
        c.engine.applyVoiceLimit(1);
        EXPECT_EQ(v[0]->released, 0);
        EXPECT_EQ(v[1]->released, 1);
        EXPECT_EQ(v[2]->released, 1);
        // With the limit at 0 and no candidates left, the held key has to go as well.
        c.engine.applyVoiceLimit(0);
        EXPECT_EQ(v[0]->released, 1);
    }
    {
        // Four candidates: three kept places, then the list-order pass.
        LimitCase c;
        auto v = c.start({50, 51, 52, 53});
        // The scores are 2000, 510, 1560 and 1060, so the second voice is the one that stays.
        const int ages[4] = {40, 10, 30, 20};
        for (int i = 0; i < 4; ++i) {
            v[i]->framesRendered = ages[i];
            v[i]->noteOff(0);
        }
        c.engine.applyVoiceLimit(1);  // excess 3: the three highest scores
        EXPECT_EQ(v[0]->released, 1);
        EXPECT_EQ(v[1]->released, 0);
        EXPECT_EQ(v[2]->released, 1);
        EXPECT_EQ(v[3]->released, 1);
    }
}

// A 32-bit product of 20000000 * 120 would wrap to -1894967296 and lose against 1000 * 60 = 60000,
// so the wrong voice would be released. The score has to be formed in a wider type.
TEST(MidiVoiceStartTest, VoiceLimitScoreDoesNotOverflowForOldVoices)
{
    // About 7.5 minutes at 44.1 kHz: age x key no longer fits 32 bits.
    LimitCase c;
    auto v = c.start({120, 60});
    v[0]->framesRendered = 20000000;
    v[1]->framesRendered = 1000;
    v[0]->noteOff(0);
    v[1]->noteOff(0);
    // Guards the test's own numbers: an age or key lowered below the 32-bit limit would leave the
    // test checking nothing.
    ASSERT_GT(20000000LL * 120, 2147483647LL);
    c.engine.applyVoiceLimit(1);
    EXPECT_EQ(v[0]->released, 1);
    EXPECT_EQ(v[1]->released, 0);
}

TEST(MidiVoiceStartTest, VoiceLimitNeverReleasesHeldVoices)
{
    LimitCase c;
    auto v = c.start({60, 61, 62, 63});
    // Latching is what makes this voice held. Keys 60 and 63 are merely down, and the limit may
    // take those once the candidates are used up.
    v[1]->setLatched(1);
    v[2]->framesRendered = 5000;
    v[2]->noteOff(0);  // the best candidate, but the scan stops at the held voice
    // Four voices against two is an excess of two: the candidate at key 62 goes, then the first
    // key still down, at 60.
    c.engine.applyVoiceLimit(2);
    EXPECT_EQ(v[0]->released, 1);
    EXPECT_EQ(v[1]->released, 0);
    EXPECT_EQ(v[2]->released, 1);
    EXPECT_EQ(v[3]->released, 0);
    // Even a limit of 0 passes over the latched voice, so the number of sounding voices can stay
    // above the limit.
    c.engine.applyVoiceLimit(0);
    EXPECT_EQ(v[1]->released, 0);
    EXPECT_EQ(v[3]->released, 1);
}

TEST(MidiVoiceStartTest, SustainModeOneReleasesLetGoKeysBelowTheLimit)
{
    LimitCase c;
    c.engine.setStep(2510, 1);
    // The test engine leaves the walk out; the sustain mode reaches the
    // audio side as the engine's own walk delivers it.
    c.engine.SynthEngine::applyParameterChange(2510, indexToParameterValue(1));
    ASSERT_EQ(c.engine.sustainMode(), 1);
    c.engine.setSustainPedalSwitch(1);
    c.engine.send(0xB0, 64, 127);
    auto v = c.start({60, 61});
    v[0]->noteOff(0);
    // Two voices are far below the limit of 8, so only the sustain rule can have released key 60.
    // Key 61 is still down and stays.
    c.engine.applyVoiceLimit(8);
    EXPECT_EQ(v[0]->released, 1);
    EXPECT_EQ(v[1]->released, 0);
    // Pedal up: the limit looks at the count again.
    c.engine.send(0xB0, 64, 0);
    c.engine.applyVoiceLimit(8);
    EXPECT_EQ(v[1]->released, 0);
    // In a mono part the sustain rule does not apply.
    LimitCase m;
    m.engine.setStep(2510, 1);
    m.engine.setValue(2520, 1.0f);
    m.engine.setSustainPedalSwitch(1);
    m.engine.send(0xB0, 64, 127);
    // Started directly and let go with the pedal down, as above. The one difference that matters
    // is the mono switch at 2520, which keeps the rule from applying.
    VoiceBase* only = m.engine.startVoice(60, 100, 0, 0);
    ASSERT_NE(only, nullptr);
    only->noteOff(0);
    m.engine.applyVoiceLimit(4);
    EXPECT_EQ(only->released, 0);
}

TEST(MidiVoiceStartTest, MonoLegatoRetunesTheSoundingVoice)
{
    MidiPartEngine engine;
    engine.setValue(2520, 1.0f);
    EXPECT_TRUE(engine.isMono());
    engine.noteOn(60, 80);
    // Null does not mean a failed start here: the sounding voice moved to key 64 instead. A caller
    // must not take null alone as a sign that the note was lost.
    EXPECT_EQ(engine.startVoice(64, 90, 0, 0), nullptr);
    ASSERT_EQ(engine.voices().size(), 1u);
    EXPECT_EQ(engine.voices()[0]->currentKey(), 64);
    EXPECT_EQ(engine.retunedKey, 64);
    EXPECT_EQ(engine.retunedVelocity, 90);
    // Letting go of 64 moves back to 60; letting go of 60 ends the voice.
    engine.noteOff(64);
    EXPECT_EQ(engine.voices()[0]->currentKey(), 60);
    EXPECT_EQ(engine.voices()[0]->releaseOffsetSet, 0);
    engine.noteOff(60);
    EXPECT_EQ(engine.voices()[0]->releaseOffsetSet, 1);
    // Every place but the sounding voice's is free again.
    int free = 0;
    // Flag 0 marks a free place. A start that ends as a retune must not keep a place, or a mono
    // line would use up the pool note by note.
    for (int i = 0; i < VoicePool::kPlaces; ++i)
        free += engine.voicePool(1).placeFlag(i) == 0;
    EXPECT_EQ(free, engine.voicePool(1).count() - 1);
}

TEST(MidiVoiceStartTest, LayerNotesPitchesGlideAndGains)
{
    MidiPartEngine engine;
    // First parameter of the second layer. The 7 in the calls below is the first layer's, so 7 + k
    // and l1 + k are the same setting of the two layers.
    const int l1 = PartLayout::kLayerFirst + PartLayout::kLayerStride;
    engine.setStep(19, 2);
    engine.setStep(7 + 9, 12);       // layer 1 semitone step 12
    engine.setStep(l1 + 19, 2);      // layer 2 tracks the key
    engine.setStep(7 + 19, 0);       // layer 1 plays note 60
    engine.setValue(7 + 10, 1.0f);   // layer 1 glide on
    engine.setValue(7 + 13, 0.5f);
    engine.setValue(l1 + 10, 0.0f);
    engine.setValue(7 + 179, 1.0f);  // full velocity sensitivity
    engine.setValue(2495, 0.5f);
    engine.setValue(l1 + 179, 0.5f);
    engine.setValue(2522, 0.0f);
    engine.noteOn(72, 127);
    const auto& r = engine.voiceStartRecord();
    EXPECT_EQ(r.notes[0], 60);
    EXPECT_EQ(r.notes[1], 72);
    // The pitch is note minus semitone step minus twelve per octave step plus 48, here 60 - 12 -
    // 24 + 48 = 72. Layer 1 starts from its fixed note 60, layer 2 from the pressed key 72.
    EXPECT_EQ(r.pitches[0], 60.0f - 12.0f - 24.0f + 48.0f);
    EXPECT_EQ(r.pitches[1], 72.0f - parameterValueToIndex(engine.getParameter(l1 + 9)) - 24.0f + 48.0f);
    // The glide knob is squared: 0.5 becomes 0.25, times 2 * 44100 is 22050, and the record holds
    // four times that, 88200.
    EXPECT_EQ(r.glideFrames[0], static_cast<int>(0.25f * 2.0f * 44100.0f) * 4);
    EXPECT_EQ(r.glideFrames[1], 0);
    EXPECT_FLOAT_EQ(r.frequencies[0], engine.tuning().noteFrequency(72, 0.0f, 440.0f));
    EXPECT_FLOAT_EQ(r.gains[0], knobToGain(0.75f));
    // A layer's velocity sensitivity s blends the gain with unity as gain * s + (1 - s). Layer 1
    // with s = 1 takes the gain whole, layer 2 with s = 0.5 takes half of it plus 0.5.
    EXPECT_FLOAT_EQ(r.gains[1], knobToGain(0.75f) * 0.5f + 0.5f);
    EXPECT_EQ(r.constants[3], 14000.0f);
    // Glide legato: the first note of a phrase has no glide.
    engine.setValue(2522, 1.0f);
    // Releasing the keys ends the phrase, so 74 opens a new one without a glide. 76 comes while 74
    // is down and does glide.
    engine.send(0xB0, 123, 0);
    engine.noteOn(74);
    EXPECT_EQ(engine.voiceStartRecord().glideFrames[0], 0);
    engine.noteOn(76);
    EXPECT_GT(engine.voiceStartRecord().glideFrames[0], 0);
}

TEST(MidiVoiceStartTest, FirstOfPhraseAndNoteListeners)
{
    struct Listener : SynthEngine::NoteListener {
        std::vector<int> starts;
        // Packs the first-of-phrase flag and the offset, so 1003 is a first note at offset 3 and 4
        // is a later note at offset 4.
        void noteStarted(int first, int offset, float) override { starts.push_back(first * 1000 + offset); }
    } listener;
    MidiPartEngine engine;
    ASSERT_EQ(engine.addNoteListener(&listener), 1);
    engine.noteOn(60, 100, 3);
    engine.noteOn(62, 100, 4);
    engine.noteOff(60);
    engine.noteOff(62);
    // Both keys have been let go, so this note opens a phrase again and is recorded as 1005.
    engine.noteOn(64, 100, 5);
    engine.startVoice(130, 100, 6, 7);  // not a key: no listener call
    EXPECT_EQ(listener.starts, (std::vector<int>{1003, 4, 1005}));
    engine.removeNoteListener(&listener);
    engine.noteOn(65);
    EXPECT_EQ(listener.starts.size(), 3u);
    // While the patch loading mark is set, startVoice refuses every note and returns null.
    engine.setPatchLoadingMark(1);
    EXPECT_EQ(engine.startVoice(66, 100, 0, 0), nullptr);
}

TEST(MidiVoiceStartTest, OtherTagsReleaseOnlyTheirOwnVoices)
{
    MidiPartEngine engine;
    // The same key is started twice under different tags. A note-off that looked at the key alone
    // would end both voices or the wrong one.
    engine.noteOn(60, 100, 0, SynthEngine::kPreviewTag);
    engine.noteOn(60, 100, 0, 0);
    auto v = engine.voices();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(engine.voiceTag(v[0]), SynthEngine::kPreviewTag);
    engine.noteOff(60, 0, 0);
    EXPECT_EQ(v[0]->releaseOffsetSet, 0);
    EXPECT_EQ(v[1]->releaseOffsetSet, 1);
    engine.noteOff(60, 0, SynthEngine::kPreviewTag);
    EXPECT_EQ(v[0]->releaseOffsetSet, 1);
}

TEST(MidiVoiceStartTest, PreviewNotesGoThroughTheQueue)
{
    MidiPartEngine engine;
    engine.setMidiChannel(3);
    // The arguments are key, mode, length in frames and velocity. Key -1 stands for 60, and mode 0
    // queues a note-on and its note-off, hence two pending events.
    engine.playPreviewNote(-1, 0, 500, 90);
    EXPECT_EQ(engine.eventQueue().pendingCount(), 2);
    engine.playPreviewNote(-1, 0, 500, 90);  // the earlier pair is dropped
    EXPECT_EQ(engine.eventQueue().pendingCount(), 2);
    engine.dispatchDueEvents(0);
    auto v = engine.voices();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->getNote(), 60);
    EXPECT_EQ(engine.voiceTag(v[0]), SynthEngine::kPreviewTag);
    // The argument is the number of frames that pass. The call with 0 played the note-on, 499
    // frames leave the note-off one frame away, and the next frame brings it.
    engine.dispatchDueEvents(499);
    EXPECT_EQ(v[0]->releaseOffsetSet, 0);
    engine.dispatchDueEvents(1);
    EXPECT_EQ(v[0]->releaseOffsetSet, 1);
    // Mode 1 only the note-on, mode 2 only the note-off; keys above 127 play 127.
    engine.playPreviewNote(200, 1, 0, 90);
    engine.dispatchDueEvents(0);
    ASSERT_EQ(engine.voices().size(), 2u);
    EXPECT_EQ(engine.voices()[1]->getNote(), 127);
    EXPECT_EQ(engine.eventQueue().pendingCount(), 0);
    // The note-off has to name key 127, the key the preview of 200 was held to, for it to find
    // that voice.
    engine.playPreviewNote(127, 2, 0, 90);
    engine.dispatchDueEvents(0);
    EXPECT_EQ(engine.voices()[1]->releaseOffsetSet, 1);
    // Without a length the note lasts the default audition time.
    engine.playPreviewNote(50, 0, -1, 90);
    engine.dispatchDueEvents(0);
    // The default length is 4 * 44100 = 176400 frames. Stopping one frame short and then adding
    // the last one pins the exact end.
    engine.dispatchDueEvents(4 * 44100 - 1);
    EXPECT_EQ(engine.voices()[2]->releaseOffsetSet, 0);
    engine.dispatchDueEvents(1);
    EXPECT_EQ(engine.voices()[2]->releaseOffsetSet, 1);
}

TEST(MidiVoiceStartTest, BendRampResetAndSlopes)
{
    MidiPartEngine engine;
    engine.noteOn(60);
    engine.noteOn(62);
    engine.voices()[1]->setLatched(1);
    ASSERT_TRUE(engine.addBendRampPoint(0.0f, 8192.0f));
    ASSERT_TRUE(engine.addBendRampPoint(100.0f, 16383.0f));
    ASSERT_TRUE(engine.addBendRampPoint(100.0f, 0.0f));
    // A point is a time and a bend position. The first slope is (16383 - 8192) / 100 = 81.91 per
    // frame.
    EXPECT_NEAR(engine.bendRampSlope(0), 81.91, 1e-9);
    // Points 1 and 2 share the time 100, so the slope must be 0 there and not a division by zero.
    // The last point has nowhere to go and also gives 0.
    EXPECT_EQ(engine.bendRampSlope(1), 0.0);
    EXPECT_EQ(engine.bendRampSlope(2), 0.0);
    engine.setBendPosition(8192.0);
    engine.startBendRamp(100);
    EXPECT_EQ(engine.bendRampIndex(), 0);
    EXPECT_EQ(engine.bendRampRemaining(), 100);
    EXPECT_NEAR(engine.bendRampRate(), 81.91, 1e-9);
    // Moved off the center by hand, so that the return to 8192 below shows the reset at work. The
    // reset also drops the ramp's points and sets its index to -1.
    engine.setBendPosition(9000.0);
    engine.resetPlaybackRate();  // ratio at exactly 1: nothing fades
    for (SynthVoice* v : engine.voices())
        EXPECT_EQ(v->fadeRemaining, 0);
    EXPECT_EQ(engine.bendRampIndex(), -1);
    EXPECT_EQ(engine.bendRampPointCount(), 0);
    EXPECT_EQ(engine.bendPosition(), 8192.0);
    engine.setStep(2508, 2);
    // 100 * 128 = 12800 lies above the center, so the ratio is no longer 1. Going back would be an
    // audible jump, hence the fade of 100 on the free voice.
    engine.setPitchBend(0, 100);
    ASSERT_NE(engine.playbackRatio(), 1.0);
    engine.resetPlaybackRate();
    EXPECT_EQ(engine.voices()[0]->fadeRemaining, 100);
    EXPECT_EQ(engine.voices()[1]->fadeRemaining, 0);  // held
    EXPECT_EQ(engine.playbackRatio(), 1.0);
    // The ratio through the engine mutex.
    engine.setVoicePlaybackRatio(false, 1.5f);
    EXPECT_EQ(engine.voices()[0]->noteRatio, 1.5f);
    ASSERT_EQ(engine.lockEngine(), 1);
    // The flag tells that the caller already holds the engine lock: true between lockEngine and
    // unlockEngine, false above where no lock is held.
    engine.setVoicePlaybackRatio(true, 1.25f);
    EXPECT_EQ(engine.voices()[0]->noteRatio, 1.25f);
    engine.unlockEngine();
}

TEST(MidiVoiceStartTest, ModEnvelopeRestartKinds)
{
    MidiPartEngine engine;
    const int d = engine.modEnvelopeBaseParameter(0);
    engine.noteOn(60);
    // Indexed by trigger mode. With a key down only mode 0 restarts. With no key down every mode
    // does, and mode 2 answers with a kind of its own.
    const int expectedHeld[4] = {1, 0, 0, 0};
    const int expectedFree[4] = {1, 1, 2, 1};
    for (int mode = 0; mode < 4; ++mode) {
        engine.setStep(d + 12, mode);
        EXPECT_EQ(engine.modEnvelopeRestartKind(d), expectedHeld[mode]) << mode;
    }
    engine.noteOff(60);
    for (int mode = 0; mode < 4; ++mode) {
        engine.setStep(d + 12, mode);
        EXPECT_EQ(engine.modEnvelopeRestartKind(d), expectedFree[mode]) << mode;
    }
}

TEST(MidiVoiceStartTest, HarmonyRatiosFollowTheScale)
{
    MidiPartEngine engine;
    HarmonicsSettings h;
    h.mode = 1;
    h.semitones[0] = 2;
    h.semitones[1] = -7;
    h.semitones[2] = 0;
    h.semitones[3] = 9;
    engine.computeHarmonyRatios(h, 64, engine.tuning());
    // In mode 1 the entries count scale steps, not semitones. From E (64) two steps up is G (67),
    // three semitones, and seven steps down is a full octave.
    EXPECT_NEAR(h.ratio[0], equalRatio(3.0), 1e-5f);   // 64 -> 67
    EXPECT_NEAR(h.ratio[1], equalRatio(-12.0), 1e-5f);  // one octave down
    EXPECT_NEAR(h.ratio[2], 1.0f, 1e-6f);
    // E is degree 2, and 2 + 9 = 11 is degree 4 one octave up: 60 + 12 + 7 = 79, which is 15
    // semitones above 64.
    EXPECT_NEAR(h.ratio[3], equalRatio(15.0), 1e-5f);  // degree 11: an octave and a fifth above 60
    engine.computeHarmonyRatios(h, 66, engine.tuning());
    // Key 66 lies between scale notes and is counted as the next one up, 67. Two steps from there
    // is 71, and the ratio is still taken from 66, giving 5 semitones.
    EXPECT_NEAR(h.ratio[0], equalRatio(5.0), 1e-5f);  // 66 -> 71
    // In mode 0 the same entries are plain semitones: -12 halves the frequency and 9 is nine
    // semitones up.
    h.mode = 0;
    h.semitones[0] = -12;
    engine.computeHarmonyRatios(h, 64, engine.tuning());
    EXPECT_NEAR(h.ratio[0], 0.5f, 1e-5f);
    EXPECT_NEAR(h.ratio[3], equalRatio(9.0), 1e-5f);
    EXPECT_EQ(SynthEngine::diatonicOffset(64, 2, 0), 3);
    EXPECT_EQ(SynthEngine::diatonicOffset(60, -7, 1), -12);
}

TEST(MidiVoiceStartTest, LayerQueriesAndWaveformNames)
{
    MidiPartEngine engine;
    const int l1 = PartLayout::kLayerFirst + PartLayout::kLayerStride;
    // 203 is 7 + 196, the first layer's enable switch, and l1 + 196 is the second layer's. Layer
    // numbers other than 0 and 1 answer false and do not read a neighbouring parameter.
    engine.setValue(203, 1.0f);
    engine.setValue(l1 + 196, 0.0f);
    EXPECT_TRUE(engine.isLayerEnabled(0));
    EXPECT_FALSE(engine.isLayerEnabled(1));
    EXPECT_FALSE(engine.isLayerEnabled(2));
    EXPECT_FALSE(engine.isLayerEnabled(-1));
    engine.setValue(33, 1.0f);
    engine.setStep(32, 3);
    // Organ mode needs step 3 at place 32. With the switch at 33 still on, step 2 already answers
    // false.
    EXPECT_TRUE(engine.isOrganMode(0));
    engine.setStep(32, 2);
    EXPECT_FALSE(engine.isOrganMode(0));
    engine.setStep(19, 1);
    EXPECT_EQ(engine.octaveShiftSemitones(), 12);
    // The marker text shows that a type without a name returns 0 and leaves the caller's string as
    // it was.
    SimpleString text("keep");
    EXPECT_EQ(engine.waveformTypeName(2, text), 1);
    EXPECT_STREQ(text.text(), "Noise");
    EXPECT_EQ(engine.waveformTypeName(1, text), 1);
    EXPECT_STREQ(text.text(), "Sine");
    const char* const names[6] = {"SawSquare Bright", "Sine", "Noise", "Triangle", nullptr, "SawSquare Fat"};
    for (int type = 0; type <= 6; ++type) {
        text.assign("keep");
        // Type 4 has a null entry and type 6 lies past the array. The range test has to come
        // first, or names[6] would be read out of bounds.
        const bool named = type < 6 && names[type] != nullptr;
        EXPECT_EQ(engine.waveformTypeName(type, text), named ? 1 : 0) << type;
        EXPECT_STREQ(text.text(), named ? names[type] : "keep") << type;
    }
    text.assign("keep");
    EXPECT_EQ(engine.waveformTypeName(7, text), 0);
    EXPECT_EQ(engine.waveformTypeName(-1, text), 0);
    EXPECT_STREQ(text.text(), "keep");
}

TEST(MidiVoiceStartTest, PoolStartAndVoiceHandBack)
{
    VoicePool pool;
    SynthVoice a(0), b(1);
    pool.add(&a);
    pool.add(&b);
    struct Seen {
        std::vector<int> args;
    } seen;
    // The lambda captures nothing, so it converts to a plain function pointer. What it records
    // goes through the context pointer, which must stay valid during the start.
    auto begin = [](void* context, VoiceBase*, int x, int y, int place, int z, int w) {
        static_cast<Seen*>(context)->args = {x, y, place, z, w};
    };
    int place = -1;
    EXPECT_EQ(pool.startFreeVoice(1, 2, 99, 3, 4, begin, &seen, &place), &a);
    // The 99 passed to startFreeVoice does not reach the callback: its position carries the index
    // of the place taken, 0 for the first voice and 1 for the second.
    EXPECT_EQ(seen.args, (std::vector<int>{1, 2, 0, 3, 4}));
    EXPECT_EQ(pool.startFreeVoice(5, 6, 0, 7, 8, begin, &seen, &place), &b);
    EXPECT_EQ(place, 1);
    // Both places are taken, so the start returns null. Handing back the first voice clears its
    // place flag again.
    EXPECT_EQ(pool.startFreeVoice(5, 6, 0, 7, 8, begin, &seen, &place), nullptr);
    EXPECT_EQ(pool.releaseVoiceObject(&a), 1);
    EXPECT_EQ(pool.placeFlag(0), 0);
    SynthVoice foreign(2);
    // A voice the pool does not own, like a null pointer, is turned down with 0.
    EXPECT_EQ(pool.releaseVoiceObject(&foreign), 0);
    EXPECT_EQ(pool.releaseVoiceObject(nullptr), 0);
    // The pool must not delete the stack voices.
    pool.destroyAll();
}

TEST(MidiVoiceStartTest, NotesAndTheVoiceLimitAllocateNothing)
{
    MidiPartEngine engine;
    engine.setSustainPedalSwitch(0);  // the test engine records pedal edges in a vector
    engine.setStep(2496, 3);  // four voices of six: the limit and stealing both run
    engine.setStep(2508, 2);
    engine.noteOn(40);  // first use of every path
    engine.send(0xB0, 123, 0);
    // The counter runs from here on, so anything that may allocate has to stand above it. Do not
    // call voices() inside the loop: it builds a vector.
    brastel::test::AllocationCounter counter;
    for (int round = 0; round < 3; ++round) {
        // Seventy note-ons onto six voice objects, with velocities 1 to 70, so the pool runs dry
        // over and over while the pressure, pedal and bend paths also get their turn.
        for (int k = 0; k < 70; ++k)
            engine.noteOn(30 + k, 1 + k);
        engine.send(0xE0, 5, 90);
        engine.send(0xA0, 40, 30);
        engine.send(0xB0, 64, 127);
        for (int k = 0; k < 70; k += 2)
            engine.noteOff(30 + k);
        engine.applyVoiceLimit(3);
        engine.resetPlaybackRate();
        engine.send(0xB0, 120, 0);
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.heapAllocations(), 0u);
}

namespace {

constexpr int kPanOfLayer1 = 18;

} // namespace

TEST(MidiVoiceStartTest, StartRecordCarriesModulesDepthsHarmonyAndLevels)
{
    MidiPartEngine engine;
    // Layer 1 plays the key itself: key tracking on, semitone step 0, octave
    // step 4 (minus four octaves, which the +48 undoes).
    engine.setStep(19, 4);
    engine.setStep(7 + 9, 0);
    engine.setStep(7 + 19, 2);
    SynthLayer& layer = *engine.layer(0);
    ASSERT_NE(layer.harmonics, nullptr);
    layer.harmonics->mode = 1;
    layer.harmonics->semitones[0] = 2;
    layer.harmonics->semitones[1] = 0;
    layer.layerTargets[0].base = 0.3f;
    // Depths are base plus sum, held to 0 to 1: 0.3 + 0.9 = 1.2 is stored as 1, and -0.5 as 0. The
    // third, 0.4, passes unchanged.
    layer.layerTargets[0].globalSum = 0.9f;  // held to 1
    layer.layerTargets[1].base = -0.5f;      // held to 0
    layer.layerTargets[1].globalSum = 0.0f;
    layer.layerTargets[2].base = 0.4f;
    layer.layerTargets[2].globalSum = 0.0f;
    engine.runOfFive(SynthEngine::kNoteVolume).base = 0.5f;
    engine.runOfFive(SynthEngine::kNoteVolume).globalSum = 0.0f;
    // The amplitude at unity (0.75) with a row taking 0.375 off it: half the gain.
    layer.voiceSettingTargets[2].base = 0.75f;
    layer.voiceSettingTargets[2].globalSum = -0.375f;
    engine.samplePlaybackTarget(0, 3).base = 0.75f;
    engine.samplePlaybackTarget(0, 3).globalSum = 0.0f;
    engine.setValue(290, 0.5f);
    engine.noteOn(64, 127 - 27);
    const auto& r = engine.voiceStartRecord();
    EXPECT_EQ(r.pitches[0], 64.0f);
    EXPECT_EQ(r.layers[0], &layer);
    EXPECT_EQ(r.layers[1], engine.layer(1));
    // The record points at the layer's own waveforms, envelope and output and makes no copies, so
    // those objects must outlive its use.
    EXPECT_EQ(r.waveforms[0], &layer.waveforms);
    EXPECT_EQ(r.ampEnvelopes[0], &layer.layerEnvelope);
    EXPECT_EQ(r.ampOutputs[0], &layer.envelopeSource);
    EXPECT_FLOAT_EQ(r.depths[0][0], 1.0f);
    EXPECT_FLOAT_EQ(r.depths[0][1], 0.0f);
    EXPECT_FLOAT_EQ(r.depths[0][2], 0.4f);
    EXPECT_EQ(r.harmonyRatiosSet[0], 1);
    EXPECT_NEAR(layer.harmonics->ratio[0], equalRatio(3.0), 1e-5f);
    EXPECT_NEAR(layer.harmonics->ratio[1], 1.0f, 1e-6f);
    const float soft = 27.0f / 127.0f;
    // Velocity 100 is 27 / 127 short of full. Half of that comes off, leaving about 0.894, and the
    // amplitude of (0.75 - 0.375) / 0.75 = 0.5 halves it to about 0.447.
    EXPECT_NEAR(r.velocityFactors[0], (1.0f - 0.5f * soft) * 0.5f, 1e-6f);
    // A level factor is 1 minus its held target, here 1 - 0.75 = 0.25. The next check computes its
    // target from the engine, since the test does not set that one.
    EXPECT_NEAR(r.levelFactors[0][1], 0.25f, 1e-6f);
    EXPECT_NEAR(r.levelFactors[0][0], 1.0f - std::clamp(engine.samplePlaybackTarget(0, 2).base +
                                                            engine.samplePlaybackTarget(0, 2).globalSum,
                                                        0.0f, 1.0f),
                1e-6f);
    EXPECT_EQ(r.envelopeFactorsSet[0], 1);
    EXPECT_NEAR(r.envelopeFactors[0], 1.0f - 0.5f * soft, 1e-6f);
    // The voice took the record: its note stack holds the key at layer 1's frequency.
    SynthVoice* voice = engine.voices()[0];
    EXPECT_EQ(voice->currentKey(), 64);
    EXPECT_FLOAT_EQ(voice->baseFrequency[0], r.frequencies[0]);
}

// A layer's amplitude place ("atrm") with what rows add to it, held to 0 .. 1,
// is a linear gain on the layer with unity at 0.75; a new part holds 0.75.
// (The product path, a saved patch played through the master, is in the
// reach table.)
TEST(MidiVoiceStartTest, AVoiceStartTakesTheLayerAmplitudeAsALinearGainWithUnityAtThreeQuarters)
{
    MidiPartEngine engine;
    EXPECT_EQ(engine.getParameter(7 + 22), 0.75f);
    EXPECT_EQ(engine.getParameter(429 + 22), 0.75f);
    engine.noteOn(60, 127);
    EXPECT_FLOAT_EQ(engine.voiceStartRecord().velocityFactors[0], 1.0f) << "a new part plays at unity";
    EXPECT_FLOAT_EQ(engine.voiceStartRecord().velocityFactors[1], 1.0f) << "a new part plays at unity";
    engine.noteOff(60);
    // The expected gain is place plus rows, held to 0 to 1, then divided by 0.75. So 0.9 + 0.5 is
    // held to 1 and gives 4/3, and 0.2 - 0.5 is held to 0.
    struct Case {
        float place, rows, gain;
    };
    const Case cases[] = {
        {0.75f, 0.0f, 1.0f},          {0.375f, 0.0f, 0.5f},  {1.0f, 0.0f, 4.0f / 3.0f}, {0.0f, 0.0f, 0.0f},
        {0.5f, 0.25f, 1.0f},          {0.75f, -0.375f, 0.5f}, // rows add to the place
        {0.9f, 0.5f, 4.0f / 3.0f},    {0.2f, -0.5f, 0.0f},    // held to 0 .. 1
    };
    // Only the second layer is changed. The first stays at unity in every case, which shows that
    // the layers do not share the amplitude.
    SynthLayer& layer = *engine.layer(1);
    int key = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "place " << c.place << ", rows " << c.rows);
        layer.voiceSettingTargets[2].base = c.place;
        layer.voiceSettingTargets[2].globalSum = c.rows;
        engine.noteOn(++key, 127);
        EXPECT_NEAR(engine.voiceStartRecord().velocityFactors[1], c.gain, 1e-6f);
        EXPECT_FLOAT_EQ(engine.voiceStartRecord().velocityFactors[0], 1.0f) << "layer 1 keeps its gain";
        engine.noteOff(key);
    }
}

TEST(MidiVoiceStartTest, PlayedNotesRestartTheLfosByTheirMode)
{
    MidiPartEngine engine;
    routeModSource(engine.modulationTable(), &engine.lfo(0)->output, kPanOfLayer1, 0);
    engine.setStep(PartLayout::lfoPlaceIndex(0, LFOModule::kResetTrigger), 1);
    engine.setValue(PartLayout::lfoPlaceIndex(0, LFOModule::kPhase), 0.25f);
    engine.setValue(PartLayout::lfoPlaceIndex(0, LFOModule::kDelay), 0.0f);
    Lfo& unit = engine.lfo(0)->unit.main;
    // At 100 Hz and 44100 frames per second one LFO cycle is 441 frames, the number used below.
    unit.setFrequency(100.0f);
    for (int offset : {40, 1000}) {
        Lfo reference;
        // The copy has to be taken before the note starts, because the note changes the unit's
        // state.
        reference.copyStateFrom(unit);
        // The start phase is the cycle length minus the event offset, brought up to 0 or more.
        // Offset 40 gives 401. Offset 1000 gives -559, and two cycles added make 323.
        int phase = static_cast<int>(441.0f - offset);
        while (phase < 0)
            phase += 441;
        const float expected = reference.retrigger(phase, 0.25f, 0.0f);
        engine.noteOn(60, 100, offset);
        EXPECT_FLOAT_EQ(engine.lfo(0)->output.value, expected) << offset;
        // Moves the LFO on between rounds, so the second restart begins from another state than
        // the first.
        unit.tick(300);
    }
    // Mode 2 restarts only at the first note of a phrase (keys are held now).
    engine.setStep(PartLayout::lfoPlaceIndex(0, LFOModule::kResetTrigger), 2);
    // A marker value: a restart would overwrite it, so finding it unchanged means the LFO was left
    // alone.
    engine.lfo(0)->output.setValue(-1, 0.123f);
    engine.noteOn(62);
    EXPECT_FLOAT_EQ(engine.lfo(0)->output.value, 0.123f);
    // Audition notes never restart an LFO.
    engine.send(0xB0, 123, 0);
    engine.noteOn(64, 100, 0, SynthEngine::kPreviewTag);
    EXPECT_FLOAT_EQ(engine.lfo(0)->output.value, 0.123f);
    engine.send(0xB0, 123, 0);
    engine.noteOn(65);
    EXPECT_NE(engine.lfo(0)->output.value, 0.123f);
}

TEST(MidiVoiceStartTest, NoteStartsRestartRoutedModulationEnvelopes)
{
    MidiPartEngine engine;
    const int d = engine.modEnvelopeBaseParameter(0);
    routeModSource(engine.modulationTable(), engine.getModEnvelopeSource(0), kPanOfLayer1, 0);
    engine.setStep(d + 12, 0);
    engine.setValue(d + 15, 1.0f);
    // Zeroed by hand so that a restart shows: starting a note must write the place again, and it
    // reads 1.0 afterwards.
    engine.setValue(d + 16, 0.0f);
    DepthEnvelope* generator = engine.modEnvelopeGenerator(0);
    ASSERT_NE(generator, nullptr);
    engine.noteOn(60);
    float value = 0.0f;
    int running = 0;
    // Two blocks move the generator off its start. Without that, the later check for position 0
    // would also pass with no restart.
    generator->advanceBlock(0, value, running, 128);
    generator->advanceBlock(0, value, running, 128);
    ASSERT_GT(generator->position(), 0.0f);
    EXPECT_EQ(engine.getParameter(d + 16), 1.0f);  // chaos dealt anew
    engine.setValue(d + 16, 0.0f);
    engine.noteOn(62);  // restart from the start
    EXPECT_EQ(generator->position(), 0.0f);
    EXPECT_EQ(engine.getParameter(d + 16), 1.0f);
    // Trigger mode 3 with a key down: no restart, the free run counts on.
    engine.setStep(d + 12, 3);
    // A free-run count above 0 goes up by one with a note that does not restart the envelope, here
    // from 1 to 2. A count of 0 stays at 0, as the last note shows.
    engine.setModEnvelopeFreeRuns(0, 1);
    generator->advanceBlock(0, value, running, 128);
    const float moved = generator->position();
    engine.noteOn(64);
    EXPECT_EQ(generator->position(), moved);
    EXPECT_EQ(engine.modEnvelopeFreeRuns(0), 2);
    engine.setModEnvelopeFreeRuns(0, 0);
    engine.noteOn(65);
    EXPECT_EQ(engine.modEnvelopeFreeRuns(0), 0);
}

TEST(MidiVoiceStartTest, PolyphonicPressureReachesOnlyThatKeysVoice)
{
    MidiPartEngine engine;
    engine.noteOn(60);
    engine.noteOn(64);

    ModOutput& pressure = engine.controllerSources().outputs[ControllerSources::kPressure];
    // Key pressure arrives as a per-voice value. With voices on 60 and 64, the message for 64
    // finds its voice and 127 becomes 1.0.
    engine.send(0xA0, 64, 127);
    EXPECT_EQ(pressure.perVoice, 1);
    EXPECT_FLOAT_EQ(pressure.value, 1.0f);
    engine.send(0xA0, 64, 0);
    EXPECT_FLOAT_EQ(pressure.value, 0.0f);
    // A key without a voice reaches no voice.
    engine.send(0xA0, 70, 127);
    EXPECT_FLOAT_EQ(pressure.value, 0.0f);

}

TEST(MidiVoiceStartTest, SixtyFourStealingNoteOnsAllocateNothing)
{
    // The benchmark's round: a full pool of 65 voices, a limit of 64, so
    // every note-on runs the limit and steals the voice it released.
    MidiPartEngine engine(VoicePool::kPlaces);
    // The step is one less than the voice count, so kPlaces - 2 = 63 stands for 64 voices, one
    // fewer than the pool holds.
    engine.setStep(2496, VoicePool::kPlaces - 2);
    for (int k = 0; k < VoicePool::kPlaces; ++k)
        engine.noteOn(20 + k);
    // Lets go of every key, so that the limit finds candidates to release and the following starts
    // have a voice to take.
    engine.send(0xB0, 123, 0);
    brastel::test::AllocationCounter counter;
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < 64; ++k) {
            ASSERT_NE(engine.startVoice(30 + k, 1 + k, 0, 0), nullptr);
            // One voice leaves the list for each one that joins it, so the active count must stay
            // at the full 65.
            ASSERT_EQ(engine.activeCount(), VoicePool::kPlaces);
        }
        engine.send(0xB0, 123, 0);
    }
    EXPECT_EQ(counter.heapAllocations(), 0u);
}

TEST(MidiVoiceStartTest, CountedAgesStopAtTheLargestCount)
{
    MidiPartEngine engine(1);
    engine.noteOn(60);
    SynthEngine::VoiceState* state = engine.voiceState(engine.voices()[0]);
    engine.advanceVoiceAges(1000);
    EXPECT_EQ(state->age, 1000);
    // 1000 + (INT32_MAX - 1010) ends ten short of the maximum. Adding 128 would then overflow, and
    // the age has to stop at INT32_MAX, or old voices would turn negative and look young.
    engine.advanceVoiceAges(INT32_MAX - 1010);
    EXPECT_EQ(state->age, INT32_MAX - 10);
    engine.advanceVoiceAges(128);
    EXPECT_EQ(state->age, INT32_MAX);
    engine.advanceVoiceAges(128);
    EXPECT_EQ(state->age, INT32_MAX);
}

// The trims of a layer's amplitude envelope shape what a voice start plays:
// the attack trim its first segment, the time trim the segments between,
// the release trim its last, the level trim every level; the layer's own
// envelope stays as it is, however many notes start.
TEST(MidiVoiceStartTest, AVoiceStartPlaysTheLayerEnvelopeWithItsTrims)
{
    MidiPartEngine engine;
    const int first = PartLayout::ampEnvelopeFirstIndex(0);
    // A simple shape of attack, decay and release.
    engine.applyEnvelopeStages(first, 0.3f, 0.0f, 0.4f, 0.5f, 0.35f);
    const StoredEnvelope& own = engine.layer(0)->layerEnvelope;
    const int n = own.count();
    ASSERT_EQ(n, 3);
    std::vector<int> lengths;
    std::vector<float> levels;
    for (int i = 0; i < n; ++i)
        lengths.push_back(own.getLength(i));
    // n segments have n + 1 levels, the start and the end included, hence the two loop bounds.
    for (int i = 0; i <= n; ++i)
        levels.push_back(own.getLevel(i));
    // Long segments keep the tolerance of one frame small: even at a factor of 0.2 an untrimmed
    // length could not pass for a trimmed one.
    ASSERT_GT(lengths[0], 1000);
    ASSERT_GT(lengths[1], 1000);
    ASSERT_GT(lengths[2], 1000);

    engine.noteOn(60);
    // With all trims at 0 the record points at the layer's own envelope and no trimmed copy is
    // used.
    EXPECT_EQ(engine.voiceStartRecord().ampEnvelopes[0], &own) << "trims at rest play the layer's envelope";
    engine.send(0xB0, 123, 0);

    struct Case {
        int place;
        float value;
        float segments[3];  // the factor of each segment's length
        float level;        // the factor of every level
    };
    // A time trim of v scales its segment by 1 - v: 0.8 leaves 0.2 of the attack, 0.75 leaves 0.25
    // of the decay and 0.6 leaves 0.4 of the release.
    const Case cases[] = {
        {24, 0.8f, {0.2f, 1.0f, 1.0f}, 1.0f},
        {25, 0.5f, {1.0f, 1.0f, 1.0f}, 0.5f},
        {26, 0.75f, {1.0f, 0.25f, 1.0f}, 1.0f},
        {28, 0.6f, {1.0f, 1.0f, 0.4f}, 1.0f},
    };
    for (const Case& c : cases) {
        engine.setValue(first + c.place, c.value);
        // Repeating the note shows that trimming starts from the layer's envelope each time.
        // Trimming the previous result again would shrink the attack to 0.2, then 0.04 of its
        // length.
        for (int repeat = 0; repeat < 3; ++repeat) {
            engine.noteOn(60);
            const StoredEnvelope* played = engine.voiceStartRecord().ampEnvelopes[0];
            ASSERT_NE(played, nullptr);
            ASSERT_NE(played, &own) << c.place;
            ASSERT_EQ(played->count(), n);
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(played->getLength(i), lengths[size_t(i)] * c.segments[i], 1.0) << c.place << " " << i;
            for (int i = 0; i <= n; ++i)
                EXPECT_FLOAT_EQ(played->getLevel(i), levels[size_t(i)] * c.level) << c.place << " " << i;
            engine.send(0xB0, 123, 0);
        }
        // Back to rest, so that the next case sees only its own trim.
        engine.setValue(first + c.place, 0.0f);
    }
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(own.getLength(i), lengths[size_t(i)]) << "the layer's own envelope was trimmed";
    for (int i = 0; i <= n; ++i)
        EXPECT_EQ(own.getLevel(i), levels[size_t(i)]);
}
