/*
 * Drives a SynthVoice block by block over stub sources and checks what it renders, what state it
 * leaves behind and what it asked of those sources. Rig owns the voice, feeds, envelopes and
 * output blocks; its start makes the calls in the order the tests rely on: reset, setKey, start,
 * startModulators, startSources. Tests set feed values before that start or between renders, then
 * read the output blocks, the stub's records and the voice's own fields. Gains and previous gains
 * live in Rig, so one render's outcome carries into the next. The last tests leave Rig aside and
 * check that voices and sample voices return their storage to the huge-page arena.
 */
#include "HugePageArena.h"
#include "ModOutput.h"
#include "StoredEnvelope.h"
#include "SynthVoice.h"
#include "TestSupport.h"
#include "VoiceTestSupport.h"
#include "ValueText.h"
#include "WavetableSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using voice_test::holdingEnvelope;

namespace {

constexpr float kRate = 44100.0f;

// A source that plays a constant (1.0 by default) and records what it is asked.
class ConstantSource : public SoundGenerator {
public:
    float nextSample() override { return value; }
    // Writes the same constant to both channels and ignores the last three arguments, so with the
    // default value of 1.0 a departure from 1 in an output comes from the voice's own stages and
    // not from the source.
    void render(float* left, float* right, int frames, int perFrame, const float* fm, float, float, float) override {
        for (int k = 0; k < frames; ++k)
            left[k] = right[k] = value;
        // Holds the flag of the latest call only. lastFm is refreshed just when per-frame values
        // arrive and otherwise keeps older ones, so a test must look at usedFm before trusting
        // lastFm.
        usedFm = perFrame;
        if (perFrame && fm)
            for (int k = 0; k < frames; ++k)
                lastFm[k] = fm[k];
        ++renders;
        // Copied at render time, so a test sees the gate this block was played under even if the
        // voice changes it later. It stays -1 until the first render.
        lastGate = gate;
    }
    bool isFinished() override { return finishedFlag; }
    bool isSustaining() override { return sustaining; }
    // Only counts. A stopped source still writes its constant if it is rendered again, so silence
    // after a release has to come from the voice.
    void stop() override { ++stops; }
    float value = 1.0f;
    bool finishedFlag = false;
    bool sustaining = false;
    int usedFm = 0;
    // One block's worth: a render with per-frame values must not ask for more than 128 frames.
    float lastFm[128] = {};
    int renders = 0;
    int stops = 0;
    int lastGate = -1;
};

// Notes the pointers in the order they come back and neither owns nor deletes them, so stack
// objects can be handed to it and the order itself can be checked.
class RecordingPool : public VoiceSourcePool {
public:
    void takeBack(void* object) override { taken.push_back(object); }
    std::vector<void*> taken;
};

// An amp envelope that rises to 1 at once, holds there and releases over
// releaseLength samples.
// One voice over up to four constant sources, every feed centred.
struct Rig {
    // The 5 is the slot this voice reads in a feed's voiceSum: the block modulation test puts a
    // value in slot 5 that must count and one in slot 6 that must not.
    SynthVoice voice{5};
    ConstantSource sources[4];
    ModSource level[4], pan[4], coarse[4], fine[4], bend;
    StoredEnvelope amp[4];
    AudioBlock blocks[4];
    AudioBlock* outs[4] = {&blocks[0], &blocks[1], &blocks[2], &blocks[3]};
    float gains[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Negative means there is no previous gain to ramp from. The array is passed to every render
    // of the rig and updated there, so a ramp in one block starts where the block before ended.
    float previous[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float fineRange[4] = {12.0f, 12.0f, 12.0f, 12.0f};
    RecordingPool pool;

    // 0.5 is the neutral point of the pan and pitch feeds. A coarse feed at 0 would give a ratio
    // of 1/16, so each of the three pitch feeds has to sit at the centre for a source to sound at
    // its 440 Hz.
    Rig() {
        for (int i = 0; i < 4; ++i) {
            pan[i].base = 0.5f;
            coarse[i].base = 0.5f;
            fine[i].base = 0.5f;
            holdingEnvelope(amp[i]);
            sources[i].baseFrequency = 440.0f;
        }
        bend.base = 0.5f;
    }

    // Begins with reset, so one rig can be started again and again, as the allocation test does.
    // The pointer arrays below are locals that end with this call, while the sources, feeds and
    // envelopes they point to are members and live as long as the voice.
    void start(int count, int delay = 0, const int32_t* glides = nullptr, const float* glideFrom = nullptr) {
        voice.reset();
        voice.setKey(60, 7);
        int32_t flags[4] = {1, 1, 1, 1};
        SoundGenerator* src[4] = {&sources[0], &sources[1], &sources[2], &sources[3]};
        ModSource* coarseFeeds[4] = {&coarse[0], &coarse[1], &coarse[2], &coarse[3]};
        ModSource* panFeeds[4] = {&pan[0], &pan[1], &pan[2], &pan[3]};
        float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        SynthVoiceStart s;
        s.elementCount = count;
        s.sources = src;
        s.gains = ones;
        s.coarseSources = coarseFeeds;
        s.startDelay = delay;
        s.pool = &pool;
        s.glideLengths = glides;
        s.glideStartFrequencies = glideFrom;
        s.panSources = panFeeds;
        voice.start(flags, 60, nullptr, 1.0f, kRate, s);
        StoredEnvelope* ampEnvelopes[4] = {&amp[0], &amp[1], &amp[2], &amp[3]};
        SynthVoiceModulators m;
        m.fineRanges = fineRange;
        m.ampEnvelopes = ampEnvelopes;
        m.sampleRate = kRate;
        voice.startModulators(m);
        SynthElementSource e[4] = {element(0), element(1), element(2), element(3)};
        voice.startSources(count, e, kRate, &bend, nullptr);
    }

    // The source settings of element i: the start-attached source, level and fine feeds.
    SynthElementSource element(int i) {
        // Ring and FM settings keep their defaults here. Tests that want a modulator take this
        // record, fill in the kind and feeds, and call startSources a second time.
        SynthElementSource e;
        e.kind = 4;
        e.baseFrequency = 440.0f;
        e.level = &level[i];
        e.fine = &fine[i];
        return e;
    }

    // Passes on the voice's own answer: the delay test expects -1 for a block that lies wholly
    // inside the start delay and 0 for one in which element 0 sounds.
    int render(int mixDown = 0) {
        for (AudioBlock& b : blocks)
            b.initStereo();
        return voice.render(outs, mixDown, gains, previous);
    }
    // Renders until the start smoothing of the amp envelope is over.
    void settle() {
        // Four blocks are 512 frames. Tests that compare levels to within 1e-4 call this first,
        // because the opening frames are still rising.
        for (int b = 0; b < 4; ++b)
            render();
    }
    const float* left(int i = 0) const { return blocks[i].channel(0); }
    const float* right(int i = 0) const { return blocks[i].channel(1); }
};

} // namespace

TEST(SynthVoice, AStartDelayOf200FramesSoundsFromFrame72OfTheSecondBlock) {
    Rig rig;
    rig.start(1, 200);
    // 200 frames are one whole block of 128 plus 72. The first render uses up 128 of them, so it
    // answers -1 and must not touch the source; the second sounds from frame 72.
    EXPECT_EQ(rig.render(), -1);
    for (int k = 0; k < 128; ++k)
        ASSERT_EQ(rig.left()[k], 0.0f) << k;
    EXPECT_EQ(rig.sources[0].renders, 0);
    EXPECT_EQ(rig.render(), 0);
    EXPECT_EQ(rig.blocks[0].frameCount, 128u);
    for (int k = 0; k < 72; ++k)
        ASSERT_EQ(rig.left()[k], 0.0f) << k;
    // Frames 72 to 79 are not checked: the note has begun there, but its level is still climbing
    // towards the threshold.
    for (int k = 80; k < 128; ++k)
        ASSERT_GT(rig.left()[k], 0.5f) << k;
    // Counts sounding frames only: 128 - 72 = 56, without the 200 frames of delay.
    EXPECT_EQ(rig.voice.framesRendered, 56);
    rig.render();
    EXPECT_GT(rig.left()[0], 0.5f);
}

TEST(SynthVoice, NoteOffReleasesAtItsOwnFrameAndThePassAfterReleasesTheSources) {
    // The mode is the pass's: a pass in which the release begins keeps its
    // sources held and turns only the amplitude at the note-off's frame.
    struct Case {
        int offset;
        std::vector<int> modes;
    } cases[] = {{0, {1, 1}}, {50, {0, 1}}, {128, {0, 1}}, {129, {0, 0, 1}}, {200, {0, 0, 1}}};
    // The offset counts from the block after the first render. 0 lies before any frame, so that
    // block is already mode 1. 50 falls inside the block and 128 at its end, so the mode turns one
    // block later. 129 and 200 are 1 and 72 frames into the second block, so two blocks stay at
    // mode 0 and the third turns.
    for (const Case& c : cases) {
        Rig rig;
        rig.start(1);
        rig.render();
        rig.voice.noteOff(c.offset);
        rig.voice.noteOff(999); // a second note-off point changes nothing
        for (size_t b = 0; b < c.modes.size(); ++b) {
            rig.render();
            EXPECT_EQ(rig.voice.lastMode, c.modes[b]) << c.offset << " block " << b;
            EXPECT_EQ(rig.sources[0].lastGate, c.modes[b]);
        }
    }
    // Inside the block the amplitude holds up to the note-off's frame and falls after it.
    Rig rig;
    rig.start(1);
    rig.settle();
    const float held = rig.left()[127];
    ASSERT_GT(held, 0.5f);
    rig.voice.noteOff(50);
    rig.render();
    for (int k = 0; k < 50; ++k)
        ASSERT_FLOAT_EQ(rig.left()[k], held) << k;
    // Frames 50 and 51 are left unchecked, which gives the release two frames to show as a drop
    // below the held level.
    for (int k = 52; k < 128; ++k)
        ASSERT_LT(rig.left()[k], held) << k;
}

TEST(SynthVoice, ANoteOffBeforeTheStartCountsFromTheBlockBothCameIn) {
    // Note-on at frame 10 and note-off at frame 100 of the same block: the
    // note holds for 90 frames.
    Rig rig;
    rig.start(1, 10);
    rig.voice.noteOff(100);
    rig.render();
    const float* out = rig.left();
    for (int k = 0; k < 10; ++k)
        ASSERT_EQ(out[k], 0.0f) << k;
    ASSERT_GT(out[99], 0.0f);
    const float atOff = out[100];
    // Both offsets count from the start of the block. If the note-off counted from the note's
    // first frame, the release would fall at 10 + 100 = 110, and frames 102 to 109 would not yet
    // lie below frame 100.
    for (int k = 102; k < 128; ++k)
        ASSERT_LT(out[k], atOff) << k;
}

TEST(SynthVoice, ThePedalHoldsTheNoteUntilItIsLiftedAndTheHeldKeysAreGone) {
    Rig rig;
    rig.start(1);
    rig.render();
    EXPECT_EQ(rig.voice.noteCount, 1);
    rig.voice.setSustain(1);
    EXPECT_EQ(rig.voice.sustained, 1);
    EXPECT_EQ(rig.voice.removeNote(60, nullptr, 0), 1); // the key stays, held by the pedal
    EXPECT_EQ(rig.voice.noteCount, 1);
    EXPECT_EQ(rig.voice.isNoteHeld(), 1);
    rig.render();
    EXPECT_EQ(rig.voice.lastMode, 0);
    EXPECT_EQ(rig.voice.releaseOffsetSet, 0);
    // Lifting the pedal drops the key it was holding, which empties the stack and sets a release
    // point at offset 0. The next block is then in mode 1 from its first frame, like the offset 0
    // case of the note-off test.
    rig.voice.setSustain(0);
    EXPECT_EQ(rig.voice.sustained, 0);
    EXPECT_EQ(rig.voice.noteCount, 0);
    EXPECT_EQ(rig.voice.releaseOffsetSet, 1);
    EXPECT_EQ(rig.voice.releaseOffset, 0);
    rig.render();
    EXPECT_EQ(rig.voice.lastMode, 1);

    // A note-off point passed while the pedal is down keeps mode 0.
    Rig held;
    held.start(1);
    held.voice.setSustain(1);
    held.voice.noteOff(10);
    // Three blocks run far past offset 10, so the note-off point has long been reached and only
    // the pedal keeps the mode at 0.
    for (int b = 0; b < 3; ++b) {
        held.render();
        EXPECT_EQ(held.voice.lastMode, 0) << b;
    }
    held.voice.setSustain(1); // a note-off point is set: pressing again changes nothing
    EXPECT_EQ(held.voice.sustained, 1);
    held.voice.setSustain(0);
    held.render();
    EXPECT_EQ(held.voice.lastMode, 1);
}

// The damper sweep sets the pedal's state on every voice every pass: a pedal
// that stays up leaves a held key sounding, and lets go of a key it held once
// it comes up however many passes it stayed down.
TEST(SynthVoice, APedalSetEveryPassReleasesOnlyWhatItHeld) {
    // With 0 passes the pedal was never down, so removing the key empties the stack at once. With
    // 1 or 5 the key stays until the pedal comes up, and the number of passes must make no
    // difference.
    for (int downPasses : {0, 1, 5}) {
        Rig rig;
        rig.start(1);
        // Pedal-up is reported here while the key is still pressed. If that alone counted as a
        // release, the note would stop on the first pass.
        for (int b = 0; b < 4; ++b) {
            rig.voice.setSustain(0);
            rig.render();
        }
        EXPECT_EQ(rig.voice.noteCount, 1) << downPasses;
        EXPECT_EQ(rig.voice.releaseOffsetSet, 0) << downPasses;
        for (int b = 0; b < downPasses; ++b) {
            rig.voice.setSustain(1);
            rig.render();
        }
        rig.voice.removeNote(60, nullptr, 0);
        const bool held = downPasses > 0;
        EXPECT_EQ(rig.voice.noteCount, held ? 1 : 0) << downPasses;
        rig.voice.setSustain(0);
        // The sweep repeats the pedal-up state, so a second call must find nothing left to let go
        // and leave the count at 0 and the release point set.
        rig.voice.setSustain(0);
        EXPECT_EQ(rig.voice.noteCount, 0) << downPasses;
        EXPECT_EQ(rig.voice.releaseOffsetSet, 1) << downPasses;
    }
}

TEST(SynthVoice, SustainKindTwoLetsSustainingSourcesGoAndLatchedVoicesIgnoreThePedal) {
    Rig rig;
    rig.start(1);
    // Kind 2 asks the sources first: while one reports that it is sustaining, the pedal does not
    // take hold. Once it no longer does, the same call sets sustained.
    rig.sources[0].sustaining = true;
    rig.voice.setSustain(2);
    EXPECT_EQ(rig.voice.sustained, 0);
    rig.sources[0].sustaining = false;
    rig.voice.setSustain(2);
    EXPECT_EQ(rig.voice.sustained, 1);

    Rig latched;
    latched.start(1);
    latched.voice.setLatched(1);
    EXPECT_EQ(latched.voice.isLatched(), 1);
    latched.voice.setSustain(1);
    EXPECT_EQ(latched.voice.sustained, 0);
    latched.voice.setLatched(0);
    latched.voice.setSustain(1);
    // Latched only after the pedal took hold, so the pedal's state is frozen as it was: the
    // following pedal-up is ignored and sustained stays 1.
    latched.voice.setLatched(1);
    latched.voice.setSustain(0);
    EXPECT_EQ(latched.voice.sustained, 1);
}

TEST(SynthVoice, AFadeOutRampsTheSquaredGainThenReleasesTheVoice) {
    Rig rig;
    rig.start(1);
    rig.settle();
    // The answer tells whether the fade was taken on. The second request gets 0 and must not
    // stretch the running one to 512 frames, or the gains checked below would be wrong.
    EXPECT_EQ(rig.voice.release(256), 1);
    EXPECT_EQ(rig.voice.release(512), 0); // refused while one runs
    rig.render();
    // Gain 1 -> 0.25 over the first block, 0.25 -> 0 over the second (AudioBlock::rampGain).
    EXPECT_NEAR(rig.left()[0], 1.0f, 0.01f);
    EXPECT_NEAR(rig.left()[127], 0.25f, 0.01f);
    // The square is taken at the block ends only: (1 - 128 / 256)^2 = 0.25. Between them the gain
    // runs in a straight line, so frame 64 has 0.625, where the square itself would give 0.5625.
    EXPECT_NEAR(rig.left()[64], 1.0f - 0.75f * 64.0f / 128.0f, 0.01f);
    EXPECT_EQ(rig.voice.released, 0);
    rig.render();
    EXPECT_NEAR(rig.left()[0], 0.25f, 0.01f);
    EXPECT_NEAR(rig.left()[127], 0.0f, 0.01f);
    EXPECT_EQ(rig.voice.released, 1);
    // -1 stands for no fade running. The voice counts as released only from the block in which the
    // fade runs out, and from then on it renders mode 2 and plain zeros.
    EXPECT_EQ(rig.voice.fadeRemaining, -1);
    for (int b = 0; b < 3; ++b) {
        rig.render();
        EXPECT_EQ(rig.voice.lastMode, 2);
        for (int k = 0; k < 128; ++k)
            ASSERT_EQ(rig.left()[k], 0.0f);
    }
}

TEST(SynthVoice, ReleaseZeroTwiceAnswersOneThenZeroAndTheNextBlockReleasesFast) {
    Rig rig;
    rig.start(1);
    rig.render();
    // A length of 0 asks for no fade. It sets the release point at once, and the next block is
    // mode 2 where an ordinary note-off would lead to mode 1. The second call finds the release
    // already set and answers 0.
    EXPECT_EQ(rig.voice.release(0), 1);
    EXPECT_EQ(rig.voice.release(0), 0);
    EXPECT_EQ(rig.voice.releaseOffsetSet, 1);
    rig.render();
    EXPECT_EQ(rig.voice.lastMode, 2);
    EXPECT_EQ(rig.sources[0].lastGate, 2);
}

TEST(SynthVoice, PitchRatiosOfCoarseFineAndBend) {
    struct Case {
        // Coarse spans four octaves each way, so 0.75 is 24 semitones up, a ratio of 4. Fine spans
        // the range each way: 0.75 with a range of 12 gives 6 semitones, and 0 with a range of 2
        // gives -2. Bend is already in semitones here.
        float coarse, fine, range, bend;
        double ratio;
    } cases[] = {
        {0.5f, 0.5f, 12.0f, 0.0f, 1.0},
        {0.4995f, 0.5005f, 12.0f, 0.0f, 1.0},
        {1.0f, 0.5f, 12.0f, 0.0f, 16.0},
        {0.0f, 0.5f, 12.0f, 0.0f, 1.0 / 16.0},
        {0.75f, 0.5f, 12.0f, 0.0f, 4.0},
        {0.5f, 0.75f, 12.0f, 0.0f, std::pow(2.0, 6.0 / 12.0)},
        {0.5f, 0.0f, 2.0f, 0.0f, std::pow(2.0, -2.0 / 12.0)},
        {0.5f, 0.5f, 12.0f, 24.0f, 4.0},
        {1.0f, 0.75f, 12.0f, -24.0f, 16.0 * std::pow(2.0, 6.0 / 12.0) / 4.0},
    };
    // The tolerance is tight enough to show that values close to the centre count as the centre.
    // Taken literally, coarse 0.4995 and fine 0.5005 would be -0.048 + 0.012 = -0.036 semitones, a
    // ratio of about 0.998 and not 1.
    for (const Case& c : cases)
        EXPECT_NEAR(SynthVoice::pitchRatio(c.coarse, c.fine, c.range, c.bend), c.ratio, c.ratio * 2e-5)
            << c.coarse << " " << c.fine << " " << c.bend;
    // A bend feed runs from 0 to 1 with its rest at 0.5, and the full way up is 24 semitones. That
    // is why a bend feed of 1 gives a ratio of 4 and one of 0 gives 0.25 in the next test.
    EXPECT_EQ(SynthVoice::bendSemitones(1.0f), 24.0f);
    EXPECT_EQ(SynthVoice::bendSemitones(0.5f), 0.0f);
}

TEST(SynthVoice, BlockModulationTunesTheSourceFromItsFeeds) {
    struct Case {
        float coarse, fine, bend;
        double ratio;
    } cases[] = {{0.5f, 0.5f, 0.5f, 1.0}, {1.0f, 0.5f, 0.5f, 16.0}, {0.0f, 0.5f, 0.5f, 1.0 / 16.0},
                 {0.5f, 0.75f, 0.5f, std::pow(2.0, 0.5)}, {0.5f, 0.5f, 1.0f, 4.0}, {0.5f, 0.5f, 0.0f, 0.25}};
    for (const Case& c : cases) {
        Rig rig;
        rig.coarse[0].base = c.coarse;
        rig.fine[0].base = c.fine;
        rig.bend.base = c.bend;
        rig.start(1);
        rig.render();
        EXPECT_NEAR(rig.sources[0].getFrequency(), 440.0 * c.ratio, 440.0 * c.ratio * 1e-4) << c.coarse;
        EXPECT_NEAR(rig.voice.elementPitch[0], c.ratio, c.ratio * 1e-4);
    }
    // The voice's own per-voice sums count, other voices' do not.
    Rig rig;
    rig.coarse[0].base = 0.5f;
    rig.coarse[0].voiceSum[5] = 0.25f;
    rig.coarse[0].voiceSum[6] = -0.25f;
    rig.start(1);
    rig.render();
    // 0.5 + 0.25 = 0.75 on the coarse feed is a ratio of 4, hence 1760 Hz. If the sum of voice 6
    // were added too, the feed would be back at 0.5 and the source at 440 Hz.
    EXPECT_NEAR(rig.sources[0].getFrequency(), 440.0 * 4.0, 0.05);
}

TEST(SynthVoice, GlidesLongerThanOneBlockBendFromTheStartFrequency) {
    struct Case {
        int32_t length;
        bool glides;
    } cases[] = {{0, false}, {128, false}, {138, false}, {139, true}, {1280, true}};
    for (const Case& c : cases) {
        Rig rig;
        int32_t lengths[4] = {c.length, c.length, c.length, c.length};
        float from[4] = {220.0f, 220.0f, 220.0f, 220.0f};
        rig.start(1, 0, lengths, from);
        EXPECT_EQ(rig.sources[0].gliding, c.glides ? 1 : 0) << c.length;
        // One block is taken off the length before the glide begins, and more than 10 frames must
        // remain: 138 leaves 10 and does not glide, 139 leaves 11 and does. After the one frame
        // that start consumes, 139 stands at 0.5 + 0.5 / 11, about 0.545.
        EXPECT_NEAR(rig.voice.glideRatio[0], c.glides ? 0.5f + 0.5f / (c.length - 128) : 1.0f, 1e-5) << c.length;
        rig.render();
        const float f = rig.sources[0].getFrequency();
        if (c.glides) {
            // L = length - 128 frames from 220 to 440, of which start's one-frame
            // modulation took the first: the first block moves 128 / L of the way.
            const double l = c.length - 128;
            // For 1280 frames L is 1152, so the ratio is 0.5 + 0.5 x 129 / 1152, about 0.556, or
            // 244.6 Hz. For 139 frames L is 11 and the sum passes 1, so the glide has ended and
            // the source must sit at exactly its target.
            const double ratio = std::max(0.5 + 0.5 * (1.0 + 128.0) / l, 0.5);
            EXPECT_NEAR(f, ratio >= 1.0 ? 440.0 : 440.0 * ratio, 0.05) << c.length;
            EXPECT_EQ(rig.sources[0].gliding, c.length - 128 - 1 - 128 > 0 ? 1 : 0) << c.length;
            // The longest case has 1152 - 129 = 1023 frames to go, and twelve blocks are 1536.
            for (int b = 0; b < 12; ++b)
                rig.render();
            EXPECT_NEAR(rig.sources[0].getFrequency(), 440.0f, 0.01f) << c.length;
            EXPECT_EQ(rig.sources[0].gliding, 0);
        } else {
            EXPECT_NEAR(f, 440.0f, 0.01f) << c.length;
        }
    }
}

TEST(SynthVoice, PanKeepsTheCentreAndAttenuatesTheFarSideLinearly) {
    struct Case {
        float pan, left, right;
    } cases[] = {{0.5f, 1.0f, 1.0f}, {0.4995f, 1.0f, 1.0f}, {0.5009f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f},
                 {0.25f, 1.0f, 0.5f}, {0.75f, 0.5f, 1.0f},  {1.0f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        Rig rig;
        rig.pan[0].base = c.pan;
        rig.start(1);
        rig.settle();
        // The near side stays at 1 and the far side falls as twice the distance to its edge: pan
        // 0.75 gives left 2 x 0.25 = 0.5. 0.5009 must count as the centre, since taken literally
        // it would put the left side at 0.9982, outside the tolerance.
        EXPECT_NEAR(rig.left()[100], c.left, 1e-4) << c.pan;
        EXPECT_NEAR(rig.right()[100], c.right, 1e-4) << c.pan;
    }
    // A moving pan ramps across the block.
    Rig rig;
    rig.start(1);
    rig.settle();
    rig.pan[0].base = 0.0f;
    // Only the right side moves, from the centre's 1 to 0, because the left is the near side at
    // both ends of the ramp. A step instead of a ramp would show at frame 0.
    rig.render();
    EXPECT_NEAR(rig.right()[0], 1.0f, 0.02f);
    EXPECT_NEAR(rig.right()[127], 0.0f, 0.02f);
    EXPECT_NEAR(rig.left()[64], 1.0f, 1e-4);
}

TEST(SynthVoice, AnElementWithoutAPanFeedStaysCentred) {
    Rig rig;
    rig.start(1);
    // Cleared after start has run, so it is the render itself that meets the null feed and has to
    // fall back to a gain of 1 on both sides.
    rig.voice.panSource[0] = nullptr;
    rig.settle();
    EXPECT_NEAR(rig.left()[50], 1.0f, 1e-4);
    EXPECT_NEAR(rig.right()[50], 1.0f, 1e-4);
}

TEST(SynthVoice, MixDownScalesWithoutRampsWhenTheGainsHold) {
    Rig rig;
    rig.start(2);
    float gains[4] = {0.5f, 0.25f, 0.0f, 0.0f};
    std::copy(gains, gains + 4, rig.gains);
    // These blocks bring the amp envelope to its hold and let the gains be written into previous,
    // so that the block checked below has neither a rise nor a ramp in it.
    for (int b = 0; b < 4; ++b)
        rig.render(1);
    // Previous gains now equal the new ones: 1 x 0.5 + 1 x 0.25 through element 0's chain.
    rig.render(1);
    for (int k = 0; k < 128; ++k)
        ASSERT_NEAR(rig.left()[k], 0.75f, 1e-5) << k;
    // With mix-down on, render stores the gains it used, which the next block's ramp starts from.
    EXPECT_EQ(rig.previous[1], 0.25f);

    // A negative previous gain (no previous) also takes the gains as they are.
    rig.previous[0] = rig.previous[1] = -1.0f;
    rig.render(1);
    for (int k = 0; k < 128; ++k)
        ASSERT_NEAR(rig.left()[k], 0.75f, 1e-5) << k;

    // A changed gain ramps from the previous one.
    rig.gains[0] = 1.0f;
    rig.gains[1] = 0.0f;
    // Mixed down, the start is 0.5 + 0.25 = 0.75 and the end is 1 + 0 = 1. Both gains move in
    // opposite directions, so the sum is right only if each element ramps on its own.
    rig.render(1);
    EXPECT_NEAR(rig.left()[0], 0.75f, 0.02f);
    EXPECT_NEAR(rig.left()[127], 1.0f, 0.02f);
    // Element 1's block keeps its source's raw signal.
    EXPECT_EQ(rig.left(1)[10], 1.0f);
}

TEST(SynthVoice, ModulatorKindsPickTheirWaveforms) {
    struct Case {
        // FM and ring share the numbering but not the tables: kind 3 is the fat table for FM and
        // the thin one for ring. A ring kind without a case of its own, such as 9, ends at the
        // sine.
        int kind;
        bool ring;
        int tableKind; // -1 the noise oscillator
    } cases[] = {{1, false, kSineTable},     {2, false, kTriangleTables}, {3, false, kSawsquareFat},
                 {4, false, -1},             {3, true, kSawsquareThin},   {2, true, kTriangleTables},
                 {9, true, kSineTable},      {4, true, -1}};
    for (const Case& c : cases) {
        Rig rig;
        rig.start(1);
        SynthElementSource e = rig.element(0);
        ModSource frequency, depth;
        frequency.base = 0.5f;
        depth.base = 0.5f;
        if (c.ring) {
            e.ringKind = c.kind;
            e.ringFrequency = &frequency;
            e.ringDepth = &depth;
        } else {
            e.fmKind = c.kind;
            e.fmFrequency = &frequency;
            e.fmDepth = &depth;
        }
        rig.voice.startSources(1, &e, kRate, &rig.bend, nullptr);
        SoundGenerator* modulator = c.ring ? rig.voice.ringOscillator[0] : rig.voice.fmOscillator[0];
        if (c.tableKind < 0) {
            // The voice keeps separate noise oscillators for FM and ring, so the address tells
            // whether the modulator was wired to the right one of the two.
            EXPECT_EQ(modulator, c.ring ? static_cast<SoundGenerator*>(&rig.voice.ringNoiseOscillators[0])
                                        : static_cast<SoundGenerator*>(&rig.voice.fmNoiseOscillators[0]));
        } else {
            WavetableOscillator& table = c.ring ? rig.voice.ringOscillators[0] : rig.voice.fmOscillators[0];
            EXPECT_EQ(modulator, &table) << c.kind;
            EXPECT_EQ(table.kind, c.tableKind) << c.kind << " ring " << c.ring;
        }
    }
}

TEST(SynthVoice, FmTurnsTheSourcesFrequencyIntoPerFrameValuesUnlessThereIsNoKey) {
    Rig rig;
    rig.start(1);
    SynthElementSource e = rig.element(0);
    e.fmKind = 1;
    ModSource frequency, depth;
    frequency.base = 0.25f;
    depth.base = 0.4f;
    e.fmFrequency = &frequency;
    e.fmDepth = &depth;
    e.fmScale = 1.0f;
    rig.voice.startSources(1, &e, kRate, &rig.bend, nullptr);
    ConstantSource& s = rig.sources[0];
    // (m x D + 1) x B with D = 0.4 x 1 x 0.5 and B = 440, m the modulator's
    // sine (peak below 1): inside 440 x (1 -/+ 0.2), over a whole cycle of it.
    float low = 1e9f, high = 0.0f;
    // At 220 Hz a cycle is about 200 frames, so four blocks hold two and a half cycles and reach
    // both peaks. A single block of 128 frames might see only one of them.
    for (int b = 0; b < 4; ++b) {
        rig.render();
        ASSERT_EQ(s.usedFm, 1);
        for (int k = 0; k < 128; ++k) {
            low = std::min(low, s.lastFm[k]);
            high = std::max(high, s.lastFm[k]);
        }
    }
    EXPECT_GT(high, 440.0f * 1.05f);
    EXPECT_LT(low, 440.0f * 0.95f);
    EXPECT_LE(high, 440.0f * 1.2f + 0.5f);
    EXPECT_GE(low, 440.0f * 0.8f - 0.5f);
    // Equal swings above and below 440 Hz show that the modulation adds no constant offset to the
    // pitch.
    EXPECT_NEAR(high - 440.0f, 440.0f - low, 1.0f);
    // The modulator follows the pitch: 440 x 2 x 0.25.
    EXPECT_NEAR(rig.voice.fmOscillators[0].getFrequency(), 220.0f, 0.5f);

    // Key 128 lies just past the MIDI keys 0 to 127 and stands for no key. The source is then
    // rendered without per-frame values and falls back to its plain frequency.
    rig.voice.setKey(128, 0);
    rig.render();
    EXPECT_EQ(s.usedFm, 0);
    EXPECT_GT(s.renders, 1); // the source still renders
    EXPECT_NEAR(rig.left()[100], 1.0f, 1e-4);
}

TEST(SynthVoice, RingModulationAndInsertsStopWithoutAKey) {
    Rig rig;
    rig.start(1);
    SynthElementSource e = rig.element(0);
    e.ringKind = 1;
    ModSource frequency, depth;
    frequency.base = 0.5f;
    depth.base = 1.0f;
    e.ringFrequency = &frequency;
    e.ringDepth = &depth;
    rig.voice.startSources(1, &e, kRate, &rig.bend, nullptr);
    rig.settle();
    // Full depth: the constant times the ring modulator's sine.
    double ringLevel = 0.0;
    // Without the ring stage every frame would be 1 and this sum 0, so the average distance from 1
    // measures the modulation alone.
    for (int k = 0; k < 128; ++k)
        ringLevel += std::fabs(rig.left()[k] - 1.0f);
    EXPECT_GT(ringLevel / 128.0, 0.3);

    VoiceInsertSetting insert;
    insert.on = 1;
    insert.type = 0;
    insert.position = 1;
    ModSource drive[6];
    for (ModSource& d : drive)
        d.base = 1.0f;
    const VoiceInsertSetting* records[1] = {&insert};
    // Indexed by parameter, then by element. Only column 0 is filled, because one element carries
    // an insert; the other entries stay null.
    ModSource* params[6][4] = {};
    for (int k = 0; k < 6; ++k)
        params[k][0] = &drive[k];
    ModSource* const* paramArrays[6] = {params[0], params[1], params[2], params[3], params[4], params[5]};
    rig.voice.setInserts(1, records, paramArrays);
    rig.voice.setKey(128, 0);
    rig.settle();
    for (int k = 0; k < 128; ++k)
        ASSERT_NEAR(rig.left()[k], 1.0f, 1e-5) << k; // no ring, no insert
    rig.voice.setKey(60, 0);
    // The key is back, so the ring stage would run again as well. Taking its oscillator away
    // leaves the insert as the only thing that can move the output off 1.
    rig.voice.ringOscillator[0] = nullptr;
    rig.settle();
    double changed = 0.0;
    for (int k = 0; k < 128; ++k)
        changed += std::fabs(rig.left()[k] - 1.0f);
    EXPECT_GT(changed, 0.5); // the insert stage shapes the element again
}

TEST(SynthVoice, PushNoteGlidesFromTheCurrentPitchAndRemoveNoteReturnsToTheTopKey) {
    Rig rig;
    rig.start(1);
    rig.render();
    float up[4] = {880.0f, 880.0f, 880.0f, 880.0f};
    int32_t glide[4] = {1280, 1280, 1280, 1280};
    ASSERT_TRUE(rig.voice.pushNote(72, up, glide, 3, 0));
    EXPECT_EQ(rig.voice.noteCount, 2);
    EXPECT_EQ(rig.voice.currentKey(), 72);
    EXPECT_EQ(rig.voice.pitchChanged, 1);
    rig.render();
    const float first = rig.sources[0].getFrequency();
    EXPECT_GT(first, 440.0f);
    EXPECT_LT(first, 500.0f); // 128 of 1280 frames of the way from 440 to 880
    // One block covers 128 of 1280 frames, a tenth of the way: 440 + 44 = 484 Hz. Unlike the glide
    // given to start, no block is taken off the length here.
    EXPECT_NEAR(first, 440.0f * (1.0f + 128.0f / 1280.0f), 1.0f);
    for (int b = 0; b < 10; ++b)
        rig.render();
    EXPECT_NEAR(rig.sources[0].getFrequency(), 880.0f, 0.01f);

    // Removing the top key glides back to the key below.
    EXPECT_EQ(rig.voice.removeNote(72, glide, 0), 1);
    EXPECT_EQ(rig.voice.currentKey(), 60);
    EXPECT_EQ(rig.voice.removeNote(99, nullptr, 0), 0);
    rig.render();
    // The way back is also 1280 frames long, so after one block the source has come down by about
    // 44 Hz, to 836. A jump would already show 440.
    EXPECT_GT(rig.sources[0].getFrequency(), 800.0f);
    for (int b = 0; b < 10; ++b)
        rig.render();
    EXPECT_NEAR(rig.sources[0].getFrequency(), 440.0f, 0.01f);

    // Without glide lengths the pitch jumps.
    rig.voice.pushNote(67, up, nullptr, 0, 0);
    rig.render();
    EXPECT_NEAR(rig.sources[0].getFrequency(), 880.0f, 0.01f);
    rig.voice.removeNote(67, nullptr, 0);
    rig.render();
    EXPECT_NEAR(rig.sources[0].getFrequency(), 440.0f, 0.01f);
    // The last key off: the frequency stays.
    rig.voice.removeNote(60, nullptr, 0);
    // The stack is empty, yet currentKey still answers the last key, so code that needs to know
    // whether a key is down has to ask the stack.
    EXPECT_EQ(rig.voice.isNoteStackEmpty(), 1);
    EXPECT_EQ(rig.voice.currentKey(), 60);
}

TEST(SynthVoice, EnvelopesRestartOnlyWithTheRetriggerFlag) {
    Rig rig;
    holdingEnvelope(rig.amp[0], 2000);
    // With 3000 frames to climb, ten blocks (1280 frames) are enough to pass 0.3, while two blocks
    // after a restart (256 frames) stay under 0.2. The level alone therefore tells a restart from
    // a continued rise. It is set before start, which hands the envelope to the voice.
    rig.amp[0].setLength(0, 3000); // a slow first segment that shows restarts
    rig.amp[0].setLevel(0, 0.0f);
    rig.start(1);
    for (int b = 0; b < 10; ++b)
        rig.render();
    const float reached = rig.left()[127];
    EXPECT_GT(reached, 0.3f);
    float up[4] = {880.0f, 880.0f, 880.0f, 880.0f};
    rig.voice.pushNote(72, up, nullptr, 0, 0);
    rig.render();
    EXPECT_GT(rig.left()[127], reached);
    // The last argument is the retrigger flag. The push before it passed 0 and the level went on
    // rising; this one passes 1, so the climb begins again from the bottom.
    rig.voice.pushNote(74, up, nullptr, 0, 1);
    for (int b = 0; b < 2; ++b)
        rig.render();
    EXPECT_LT(rig.left()[127], 0.2f);
    // A removal retriggers only when the top key went and keys remain.
    for (int b = 0; b < 10; ++b)
        rig.render();
    const float before = rig.left()[127];
    // The stack holds 60, 72 and 74. Taking 72 out leaves the sounding key as it is, so the level
    // must go on rising although the flag is set.
    rig.voice.removeNote(72, nullptr, 1); // not the top
    rig.render();
    EXPECT_GT(rig.left()[127], before);
    rig.voice.removeNote(74, nullptr, 1); // the top, with a key left below it
    for (int b = 0; b < 2; ++b)
        rig.render();
    EXPECT_LT(rig.left()[127], 0.2f);
}

TEST(SynthVoice, ThePedalHeldKeyPushedAgainIsReplaced) {
    Rig rig;
    rig.start(1);
    rig.voice.setSustain(1);
    rig.voice.removeNote(60, nullptr, 0);
    float same[4] = {440.0f, 440.0f, 440.0f, 440.0f};
    rig.voice.pushNote(60, same, nullptr, 0, 0);
    EXPECT_EQ(rig.voice.noteCount, 1);
    // The new press is a real one, so its entry no longer belongs to the pedal. Left marked, the
    // key would be dropped on pedal-up while still pressed.
    EXPECT_EQ(rig.voice.noteStack[0].heldByPedal, 0);
}

TEST(SynthVoice, TheNoteStackRefusesPushesBeyondItsCapacity) {
    Rig rig;
    rig.start(1);
    float f[4] = {440.0f, 440.0f, 440.0f, 440.0f};
    // Starts at 1 for the key that start has already put on the stack. The loop ends only when a
    // push is refused, so it also relies on the refusal coming back as false.
    int pushed = 1;
    while (rig.voice.pushNote(pushed % 120, f, nullptr, 0, 0))
        ++pushed;
    EXPECT_EQ(pushed, SynthVoice::kNoteStackCapacity);
    EXPECT_EQ(rig.voice.noteCount, SynthVoice::kNoteStackCapacity);
}

TEST(SynthVoice, ReleasedSourcesGoBackToThePoolUnlessKept) {
    Rig rig;
    int32_t flags[4] = {1, 1, 0, 0};
    SoundGenerator* src[2] = {&rig.sources[0], &rig.sources[1]};
    int companion = 0;
    void* companions[2] = {&companion, nullptr};
    rig.voice.reset();
    rig.voice.startSimple(flags, src, companions, &rig.pool, 0, 2, 64);
    EXPECT_EQ(rig.voice.getNote(), 64);
    rig.voice.releaseSources();
    // Two sources and one companion. They come back element by element, the source before its
    // companion, and the null companion of element 1 is skipped and not passed to the pool.
    ASSERT_EQ(rig.pool.taken.size(), 3u);
    EXPECT_EQ(rig.pool.taken[0], &rig.sources[0]);
    EXPECT_EQ(rig.pool.taken[1], &companion);
    EXPECT_EQ(rig.pool.taken[2], &rig.sources[1]);
    EXPECT_EQ(rig.sources[0].stops, 1);

    rig.pool.taken.clear();
    rig.start(1); // startSources keeps the sources
    rig.voice.releaseSources();
    EXPECT_TRUE(rig.pool.taken.empty());
    // A kept source is still stopped, which makes two stops, but it does not go back to the pool.
    EXPECT_EQ(rig.sources[0].stops, 2);
}

TEST(SynthVoice, SilentVoicesKeepOnlyElementZeroAndRenderSilence) {
    Rig rig;
    rig.voice.reset();
    // The calls are written out because Rig::start resets the voice itself and leaves no point
    // between reset and start at which to set this.
    rig.voice.silent = 1;
    int32_t flags[4] = {1, 1, 1, 1};
    SoundGenerator* src[4] = {&rig.sources[0], &rig.sources[1], &rig.sources[2], &rig.sources[3]};
    SynthVoiceStart s;
    s.elementCount = 3;
    s.sources = src;
    rig.voice.start(flags, 60, nullptr, 1.0f, kRate, s);
    EXPECT_EQ(flags[0], 1);
    // start writes into the caller's flags. Within the three elements it was given it clears 1 and
    // 2, and it leaves the fourth entry alone.
    EXPECT_EQ(flags[1], 0);
    EXPECT_EQ(flags[2], 0);
    EXPECT_EQ(flags[3], 1); // beyond the element count
    rig.render();
    for (int k = 0; k < 128; ++k)
        ASSERT_EQ(rig.left()[k], 0.0f);
    EXPECT_EQ(rig.sources[0].renders, 1); // the source still runs
}

TEST(SynthVoice, EnvelopeAndLfoValuesArePublishedForTheVoice) {
    ModOutput ampOut, lfoOut, modOut;
    Rig rig;
    rig.voice.reset();
    rig.start(1);
    ModOutput* ampOutputs[4] = {&ampOut};
    StoredEnvelope* ampEnvelopes[4] = {&rig.amp[0]};
    StoredEnvelope modEnvelope(3);
    holdingEnvelope(modEnvelope);
    Lfo shape;
    shape.setFrequency(5.0f);
    SynthVoiceModulators m;
    m.ampEnvelopes = ampEnvelopes;
    m.ampOutputs = ampOutputs;
    m.lfoOutput = &lfoOut;
    m.templateLfo = &shape;
    m.modEnvelope = &modEnvelope;
    m.modEnvelopeOutput = &modOut;
    m.sampleRate = kRate;
    m.fineRanges = rig.fineRange;
    // A second call on a started voice, this time with places to publish to; the one made by
    // Rig::start named none.
    rig.voice.startModulators(m);
    EXPECT_EQ(rig.voice.lfo.getFrequency(), 5.0f);
    // A marker to show that render writes each value: an output still at -5 was not published.
    ampOut.value = lfoOut.value = modOut.value = -5.0f;
    rig.settle();
    EXPECT_NEAR(ampOut.value, 1.0f, 1e-4);
    EXPECT_NE(lfoOut.value, -5.0f);
    EXPECT_NE(modOut.value, -5.0f);
    EXPECT_EQ(ampOut.perVoice, 1); // set for one voice, not the part
}

TEST(SynthVoice, StartRenderAndLegatoAllocateNothingAfterConstruction) {
    Rig rig;
    float up[4] = {880.0f, 880.0f, 880.0f, 880.0f};
    int32_t glide[4] = {500, 500, 500, 500};
    // Created after the rig, so that what construction allocates is not counted. The pool's vector
    // would allocate if a source were taken back, which does not happen with sources the voice
    // keeps.
    brastel::test::AllocationCounter counter;
    for (int note = 0; note < 3; ++note) {
        rig.start(4, 50);
        for (int b = 0; b < 20; ++b) {
            rig.render(b % 2);
            if (b == 5)
                rig.voice.pushNote(72, up, glide, 0, 1);
            if (b == 9)
                rig.voice.removeNote(72, glide, 1);
            if (b == 12)
                rig.voice.setSustain(1);
            if (b == 14)
                rig.voice.setSustain(0);
            // 300 frames end in the third block from here, so the fade's end and the silent blocks
            // after it also run under the counter before the next start.
            if (b == 16)
                rig.voice.release(300);
        }
    }
    EXPECT_EQ(counter.heapAllocations(), 0u);
}

// An element plays a source of the voice's own only when the voice has it:
// an oscillator or noise source only within the elements it was made with,
// a sample voice only once built (built later, the next start plays it).
TEST(SynthVoice, AnElementPlaysOnlyTheSourcesTheVoiceHasBuilt) {
    struct Case {
        bool sampleVoices;
        int ownElements;
        int element;
        int kind; // 1 oscillator, 2 noise, 3 sample voice
        bool sounds;
    };
    const Case cases[] = {{true, 4, 3, 1, true},  {true, 2, 1, 1, true},  {true, 2, 2, 1, false},
                          {true, 2, 1, 2, true},  {true, 2, 3, 2, false}, {true, 4, 2, 3, true},
                          {false, 4, 0, 3, false}, {false, 2, 0, 1, true}};
    // For kinds 1 and 2 the element must lie below ownElements: element 1 of 2 sounds, element 2
    // of 2 does not. Kind 3 ignores that number and needs only the built sample voice, so it stays
    // silent without one even with 4 own elements.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "own " << c.ownElements << " element " << c.element << " kind " << c.kind
                                        << (c.sampleVoices ? " sample voices" : ""));
        auto voice = std::make_unique<SynthVoice>(5, c.sampleVoices, c.ownElements);
        EXPECT_EQ(voice->sampleVoiceBuilt(c.element), c.sampleVoices);
        EXPECT_EQ(voice->hasOwnSources(c.element), c.element < c.ownElements);
        voice->reset();
        voice->setKey(60, 0);
        SynthElementSource elements[4];
        for (SynthElementSource& e : elements)
            e.baseFrequency = 440.0f;
        elements[c.element].kind = c.kind;
        ModSource bend;
        bend.base = 0.5f;
        // The count reaches just past the tested element, whose kind is the only one set; the
        // elements before it keep the default kind.
        voice->startSources(c.element + 1, elements, kRate, &bend, nullptr);
        EXPECT_EQ(voice->elementSource[c.element] != nullptr, c.sounds);
        if (c.kind == 3 && !c.sampleVoices) {
            voice->buildSampleVoice(c.element);
            voice->startSources(c.element + 1, elements, kRate, &bend, nullptr);
            EXPECT_EQ(voice->elementSource[c.element], &voice->sampleVoice(c.element));
        }
    }
}

TEST(SynthVoice, ASampleVoiceElementIsStartedThroughConfigureSourceAndTunedByTheVoice) {
    // A looped sine recorded at note 60 (441 Hz sounding, 100 frames a period).
    std::vector<float> wave(10000);
    for (int k = 0; k < 10000; ++k)
        wave[static_cast<size_t>(k)] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * k / 100.0));
    SampleFileSpigot tap;
    tap.setFromFloats(wave.data(), 0, 10000, 0, 9999, 440.0f, kRate, 60);
    VoiceSampleChoice entry;
    entry.slots[0] = {&tap, nullptr, 1.0f, 0.0f, 0.75f};

    Rig rig;
    rig.coarse[0].base = 0.75f; // four semitones steps: 16^(0.5) = 4, two octaves up
    rig.voice.reset();
    rig.voice.setKey(60, 0);
    int32_t flags[1] = {1};
    SoundGenerator* sources[1] = {&rig.voice.sampleVoice(0)};
    ModSource* coarseFeeds[1] = {&rig.coarse[0]};
    SynthVoiceStart s;
    s.elementCount = 1;
    s.sources = sources;
    s.coarseSources = coarseFeeds;
    rig.voice.start(flags, 60, nullptr, 1.0f, kRate, s);
    StoredEnvelope* envelopes[1] = {&rig.amp[0]};
    SynthVoiceModulators m;
    m.ampEnvelopes = envelopes;
    m.fineRanges = rig.fineRange;
    m.sampleRate = kRate;
    rig.voice.startModulators(m);
    SynthElementSource e = rig.element(0);
    e.kind = 3;
    e.baseFrequency = noteToFrequencyAt(60, 440.0f);
    rig.voice.startSources(1, &e, kRate, &rig.bend, nullptr);
    EXPECT_EQ(rig.voice.elementSource[0], &rig.voice.sampleVoice(0));
    SynthSourceDetails d;
    d.entry = &entry;
    d.frequency = noteToFrequencyAt(60, 440.0f);
    d.pitchMode = 2;
    // Comes after startSources, which makes the sample voice the element's source; this call then
    // gives it the sample to play, as the reader's tap shows.
    rig.voice.configureSource(0, d);
    EXPECT_EQ(rig.voice.sampleVoice(0).sublayerReader(0).getTap(), &tap);

    std::vector<float> out;
    for (int b = 0; b < 30; ++b) {
        rig.render();
        // The first four blocks are left out so that the start of the note does not disturb the
        // crossings; 26 blocks, 3328 frames, remain.
        if (b >= 4)
            out.insert(out.end(), rig.left(), rig.left() + 128);
    }
    // Zero crossings of the rendered block: 441 Hz x 4.
    int crossings = 0;
    double first = -1.0, last = 0.0;
    for (size_t k = 1; k < out.size(); ++k) {
        if (out[k - 1] < 0.0f && out[k] >= 0.0f) {
            // Places the crossing between two samples by a straight line. For -0.2 and 0.3 that is
            // -0.2 / -0.5 = 0.4 of a frame after the first. Whole frames would be too coarse for a
            // period of 25.
            const double t = (k - 1) + out[k - 1] / (out[k - 1] - out[k]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    ASSERT_GT(crossings, 10);
    // n crossings enclose n - 1 periods. The expected 1764 Hz is the recorded sine's 441 Hz times
    // the coarse ratio of 4, since the key equals the note the sample was recorded at.
    EXPECT_NEAR(kRate * (crossings - 1) / (last - first), 4.0 * 441.0, 2.0);
}

TEST(SynthVoice, FilterFeedsAndTheFilterEnvelopeDriveTheKernelRecord) {
    Rig rig;
    rig.start(1);
    BlockKernelParams params;
    resetParameters(params);
    ModSource cutoff, resonance, amount;
    cutoff.base = 0.4f;
    resonance.base = 0.3f;
    amount.base = 1.0f;
    BlockKernelParams* records[1] = {&params};
    ModSource* cutoffs[1] = {&cutoff};
    ModSource* resonances[1] = {&resonance};
    float scales[1] = {0.5f};
    rig.voice.setFilterRecords(1, records, cutoffs, resonances, scales, kRate);
    rig.render();
    EXPECT_NEAR(params.cutoff, 0.4f * 0.5f, 1e-6);
    EXPECT_NEAR(params.resonance, 0.3f, 1e-6);

    // A filter envelope holding at 1 adds the amount to the cutoff, and
    // publishes its value times the amount.
    Rig enveloped;
    StoredEnvelope filter(3);
    holdingEnvelope(filter);
    ModOutput filterOut;
    StoredEnvelope* ampEnvelopes[1] = {&enveloped.amp[0]};
    StoredEnvelope* filterEnvelopes[1] = {&filter};
    ModOutput* filterOutputs[1] = {&filterOut};
    int32_t publish[1] = {1};
    enveloped.start(1);
    SynthVoiceModulators m;
    m.ampEnvelopes = ampEnvelopes;
    m.filterEnvelopes = filterEnvelopes;
    m.filterOutputs = filterOutputs;
    m.publishFlags = publish;
    m.fineRanges = enveloped.fineRange;
    m.sampleRate = kRate;
    enveloped.voice.startModulators(m);
    float amounts[1] = {0.25f};
    float depths[1] = {1.0f};
    ModSource* amountFeeds[1] = {&amount};
    enveloped.voice.setEnvelopeDepths(depths, amounts, amountFeeds, nullptr, 0.0f, -1.0f, nullptr, nullptr, nullptr);
    scales[0] = 1.0f;
    enveloped.voice.setFilterRecords(1, records, cutoffs, resonances, scales, kRate);
    // Six blocks give the filter envelope time to reach its hold at 1. The cutoff is then 0.4 + 1
    // x 0.25 x 1 = 0.65, and inverted 0.4 - 0.25 = 0.15.
    for (int b = 0; b < 6; ++b)
        enveloped.render();
    EXPECT_NEAR(params.cutoff, 0.4f + 0.25f, 0.01f);
    EXPECT_NEAR(filterOut.value, 0.25f, 0.01f);
    // Inverted, the envelope closes the filter.
    int32_t invert[1] = {1};
    enveloped.voice.setEnvelopeDepths(depths, amounts, amountFeeds, invert, 0.0f, -1.0f, nullptr, nullptr, nullptr);
    enveloped.render();
    EXPECT_NEAR(params.cutoff, 0.4f - 0.25f, 0.01f);
}

TEST(SynthVoice, NoteRatioRetunesTheSourcesAndHoldsThroughTheBlock) {
    Rig rig;
    rig.start(2);
    // Takes effect at once, without waiting for a render. The block's own pitch modulation must
    // then multiply by this ratio; if it set the frequency from the feeds alone, the source would
    // drop back to 440 Hz.
    rig.voice.setNoteRatio(2.0f);
    EXPECT_NEAR(rig.sources[0].getFrequency(), 880.0f, 1e-3);
    rig.render();
    EXPECT_NEAR(rig.sources[0].getFrequency(), 880.0f, 1e-3); // the block keeps the ratio
    EXPECT_NEAR(rig.voice.elementPitch[1], 2.0f, 1e-6);
}

TEST(SynthVoice, AnEmptyBlockRendersNothingAndMovesNothingOn) {
    Rig rig;
    rig.start(1, 100);
    for (AudioBlock& b : rig.blocks)
        b.frameCount = 0;
    AudioBlock* outs[4] = {&rig.blocks[0], &rig.blocks[1], &rig.blocks[2], &rig.blocks[3]};
    // Called on the voice directly, because Rig::render runs initStereo on the blocks first. No
    // frames pass, so the delay must stay at 100 and the source unasked.
    EXPECT_EQ(rig.voice.render(outs, 0, rig.gains, rig.previous), -1);
    EXPECT_EQ(rig.voice.startDelay, 100);
    EXPECT_EQ(rig.sources[0].renders, 0);
}

// Voices are the bulk of an instance's memory and come from the huge-page
// arena; deleted through a base pointer, a voice (and a wider one derived
// from it) goes back with its own size, so the next voice of that size takes
// its place instead of new pages.
struct WiderVoice : SynthVoice {
    using SynthVoice::SynthVoice;
    // Makes this class at least 5000 bytes larger than its base, so storage given back with the
    // base's size would not match what was taken.
    char extra[5000] = {};
};

TEST(SynthVoiceMemory, VoicesComeFromTheArenaAndGoBackWithTheirOwnSize)
{
    VoiceBase* plain = new SynthVoice(0, false);
    VoiceBase* wider = new WiderVoice(1, false);
    EXPECT_TRUE(hugepages::owns(plain));
    EXPECT_TRUE(hugepages::owns(wider));
    // The base pointer need not hold the address the storage starts at, so it is cast to the
    // complete type. This has to happen before the delete, while the object still exists.
    void* const plainPlace = static_cast<SynthVoice*>(plain);
    void* const widerPlace = static_cast<WiderVoice*>(wider);
    delete plain;
    delete wider;
    // Relies on the arena handing out a returned place again for a request of the same size.
    // Getting the wider voice's address back shows that the delete through the base pointer
    // reported the size of the derived class.
    void* again = hugepages::take(sizeof(WiderVoice));
    EXPECT_EQ(again, widerPlace);
    void* plainAgain = hugepages::take(sizeof(SynthVoice));
    EXPECT_EQ(plainAgain, plainPlace);
    // This is raw storage in which no object was built, so it goes back through give with the size
    // it was taken with, not through delete.
    hugepages::give(again, sizeof(WiderVoice));
    hugepages::give(plainAgain, sizeof(SynthVoice));
}

TEST(SynthVoiceMemory, SampleVoicesComeFromTheArenaAndGoBackWithTheVoice)
{
    auto* voice = new SynthVoice(0, true);
    std::vector<void*> places;
    for (int e = 0; e < SynthVoice::kElements; ++e) {
        ASSERT_TRUE(voice->sampleVoiceBuilt(e));
        EXPECT_TRUE(hugepages::owns(&voice->sampleVoice(e)));
        places.push_back(&voice->sampleVoice(e));
    }
    delete voice;
    // Every sample voice's place is free again: taken back, in any order.
    std::vector<void*> taken;
    for (std::size_t i = 0; i < places.size(); ++i)
        taken.push_back(hugepages::take(sizeof(SampleVoice)));
    // The order in which the arena hands places out again is not part of the check, so both lists
    // are sorted. The takes above are made before any place is given back, or one address could
    // come up twice.
    std::sort(places.begin(), places.end());
    std::vector<void*> sorted = taken;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, places);
    for (void* p : taken)
        hugepages::give(p, sizeof(SampleVoice));

    SoundGenerator* generator = new SampleVoice(440.0f);
    void* const place = static_cast<SampleVoice*>(generator);
    EXPECT_TRUE(hugepages::owns(place));
    delete generator;
    void* reused = hugepages::take(sizeof(SampleVoice));
    EXPECT_EQ(reused, place);
    hugepages::give(reused, sizeof(SampleVoice));
}
