/*
 * Drives SampleVoice directly with generated samples of known pitch, level and length, then checks
 * both the rendered output and the voice's own fields. A test wraps samples in a tap, puts the tap
 * in a VoiceSampleChoice, starts the voice, sets its frequency and renders blocks; setting
 * released makes the next block deal with the release. Tests that want partials or grains build
 * that storage before the start and pass grain or unison parameters after it. Two random
 * generators are shared by the whole process, so tests that compare draws or grain renders put
 * them in a known state first.
 */
#include "KnobCurves.h"
#include "ModOutput.h"
#include "RandomNumbers.h"
#include "SampleVoice.h"
#include "TestSupport.h"
#include "ValueText.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace voice_test;

namespace {

constexpr float kRate = 44100.0f;

struct Rendered {
    std::vector<float> left, right;
};

// Successive calls continue the same note, so their results join without a gap. The frame count
// must stay at or below 128, the size of the stack buffers.
Rendered renderBlocks(SampleVoice& voice, int blocks, int frames = 128) {
    Rendered r;
    float left[128], right[128];
    for (int b = 0; b < blocks; ++b) {
        voice.render(left, right, frames, 0, nullptr, 0, 0, 0);
        r.left.insert(r.left.end(), left, left + frames);
        r.right.insert(r.right.end(), right, right + frames);
    }
    return r;
}

// Starts a voice on an entry (pitch mode 2: the given frequency stands).
void startOn(SampleVoice& voice, const VoiceSampleChoice& entry, float hz, int pitchMode = 2,
             LayerZoneFinder* releaseSources = nullptr, int velocity = 100) {
    voice.start(nullptr, nullptr, 2, 0, pitchMode, hz, kRate, 0, &entry, 0, nullptr, releaseSources, 60, velocity, 0,
                nullptr, 1, nullptr);
    // Reads the frequency back from the voice instead of using hz, because pitch modes 0 and 1
    // replace it during the start.
    voice.setFrequency(voice.frequency);
}

// Fills only the first slot, so the other sublayers stay empty. The entry holds a bare pointer:
// the caller's tap has to outlive the voice's use of it.
VoiceSampleChoice oneSample(SampleFileSpigot* tap, float level = 1.0f, float knob = 0.75f) {
    VoiceSampleChoice entry;
    entry.slots[0].tap = tap;
    entry.slots[0].level = level;
    entry.slots[0].gainKnob = knob;
    return entry;
}

} // namespace

TEST(SampleVoice, ASineWithRoot60PlayedForNote72SoundsAnOctaveUp) {
    // Root 60 is middle C, 261.63 Hz sounding (the voice frequency is twice that).
    auto tap = makeTap(sine(261.6256f, 44100), 44099, 44099, 60);
    VoiceSampleChoice entry = oneSample(tap.get());
    SampleVoice voice;
    startOn(voice, entry, noteToFrequencyAt(72, 440.0f));
    Rendered r = renderBlocks(voice, 64);
    // The first 256 samples are left out so that the onset does not disturb the measurement. Note
    // 72 is twelve semitones above the root, so the speed is 2 and 261.63 Hz becomes 523.25 Hz.
    const double f = zeroCrossingFrequency(r.left.data() + 256, static_cast<int>(r.left.size()) - 256, kRate);
    EXPECT_NEAR(f, 2.0 * 261.6256, 0.5);
    EXPECT_NEAR(voice.sublayerReader(0).getSpeed(), 2.0, 1e-4);
}

TEST(SampleVoice, PitchModesZeroAndOnePlayTheSampleAtItsRecordedPitch) {
    auto tap = makeTap(sine(261.6256f, 44100), 44099, 44099, 60);
    VoiceSampleChoice entry = oneSample(tap.get());
    for (int mode : {0, 1, 2}) {
        SampleVoice voice;
        startOn(voice, entry, 1234.5f, mode);
        if (mode < 2) {
            // The 1234.5 passed in is dropped and the frequency of root note 60 takes its place,
            // which gives speed 1 and the recorded 261.63 Hz.
            EXPECT_EQ(voice.frequency, noteToFrequencyAt(60, 440.0f)) << mode;
            Rendered r = renderBlocks(voice, 32);
            EXPECT_NEAR(zeroCrossingFrequency(r.left.data(), static_cast<int>(r.left.size()), kRate), 261.6256, 0.3)
                << mode;
        } else {
            EXPECT_EQ(voice.frequency, 1234.5f);
        }
    }
}

TEST(SampleVoice, AnEmptyFirstSublayerTakesTheGainKnobOfTheLastPresentOne) {
    auto a = loopedSineTap(60);
    auto b = loopedSineTap(60);
    VoiceSampleChoice entry;
    // The last value is the gain knob and the third is the level. Two different knobs, 0.3 and
    // 0.6, show which slot supplies the release gain.
    entry.slots[1] = {a.get(), nullptr, 0.5f, 0.0f, 0.3f};
    entry.slots[2] = {b.get(), nullptr, 0.25f, 0.0f, 0.6f};
    entry.releaseKnob = 0.4f;
    SampleVoice voice;
    startOn(voice, entry, 440.0f);
    EXPECT_EQ(voice.releaseGainKnob, 0.6f);
    EXPECT_EQ(voice.levels[0], 0.0f);
    EXPECT_EQ(voice.levels[1], 0.5f);
    EXPECT_EQ(voice.levels[2], 0.25f);
    EXPECT_EQ(voice.levels[3], 0.0f);
    EXPECT_EQ(voice.sublayerReader(0).getTap(), nullptr);
    EXPECT_EQ(voice.sublayerReader(1).getTap(), a.get());
    EXPECT_EQ(voice.releaseKnob, 0.4f);
    // The sublayers sound at their levels: both taps play the same sine.
    Rendered r = renderBlocks(voice, 8);
    // Levels 0.5 and 0.25 add up to 0.75 because both taps run in phase. A sine of amplitude 0.5
    // then has an rms of 0.75 * 0.5 / 1.414 = 0.265; the gain knobs do not enter into it.
    const double level = rms(r.left.data() + 256, 512);
    EXPECT_NEAR(level, 0.75 * 0.5 / std::sqrt(2.0), 0.01);

    // With a first sublayer, its own knob stands.
    entry.slots[0] = {b.get(), nullptr, 1.0f, 0.0f, 0.1f};
    startOn(voice, entry, 440.0f);
    EXPECT_EQ(voice.releaseGainKnob, 0.1f);
}

TEST(SampleVoice, ATapBusyAtStartIsRetriedEachBlockAndThenPlaysFromItsStart) {
    std::vector<float> samples = sine(300.0f, 20000);
    auto busy = makeTap(samples, 19999, 19999, 60);
    // Holds the same samples under a lock of its own, so the reference voice can attach at once
    // and show what an undisturbed start sounds like.
    auto free = makeTap(samples, 19999, 19999, 60);
    SampleVoice voice, reference;
    std::mutex& tapLock = busy->mutex;
    // Handshake between the threads: 1 means the holder has the lock, 2 tells it to let go.
    std::atomic<int> stage{0};
    std::thread holder([&] {
        std::lock_guard<std::mutex> hold(tapLock);
        stage = 1;
        while (stage.load() != 2)
            std::this_thread::yield();
    });
    // Without this wait the voice could start before the holder has the lock, and would then
    // attach at once.
    while (stage.load() != 1)
        std::this_thread::yield();
    VoiceSampleChoice entry = oneSample(busy.get());
    startOn(voice, entry, noteToFrequencyAt(60, 440.0f));
    EXPECT_EQ(voice.retryPending(0), 9);
    Rendered silent = renderBlocks(voice, 3);
    EXPECT_EQ(rms(silent.left.data(), static_cast<int>(silent.left.size())), 0.0);
    // A voice that is still waiting for its tap reports finished, although it will sound later.
    // The flag alone therefore does not show that a retry is no longer pending.
    EXPECT_TRUE(voice.isFinished());
    stage = 2;
    // Joining makes sure the lock is free before the next block tries the tap again.
    holder.join();

    VoiceSampleChoice freeEntry = oneSample(free.get());
    startOn(reference, freeEntry, noteToFrequencyAt(60, 440.0f));
    // The three silent blocks must not count as playing time: sample k of the late voice has to
    // equal sample k of a voice that has just started.
    Rendered late = renderBlocks(voice, 4);
    Rendered expected = renderBlocks(reference, 4);
    EXPECT_EQ(voice.retryPending(0), 0);
    for (size_t k = 0; k < late.left.size(); ++k)
        ASSERT_FLOAT_EQ(late.left[k], expected.left[k]) << k;
    // Rules out that the two outputs matched only because both were silent.
    EXPECT_GT(rms(late.left.data(), 512), 0.2);
}

TEST(SampleVoice, ReleaseFadeLengthFollowsTheReleaseKnob) {
    struct Case {
        float knob;
        // Each length is 256 samples plus a time set by the knob: 0.5 adds 11025 samples (0.25 s)
        // and 1.0 adds 441000 (10 s).
        int32_t length;
    } cases[] = {{0.0f, 256}, {0.5f, 11281}, {1.0f, 441256}};
    std::vector<float> flat(1000, 0.5f);
    auto tap = makeTap(flat, 0, 999, 60);
    // A release sample of zeros lets the lookup succeed without adding sound of its own.
    auto quiet = makeTap(std::vector<float>(1000, 0.0f), 0, 999, 60);
    for (const Case& c : cases) {
        FakeZoneFinder finder;
        finder.setReleaseTap(0, quiet.get());
        VoiceSampleChoice entry = oneSample(tap.get());
        entry.releaseKnob = c.knob;
        SampleVoice voice;
        startOn(voice, entry, noteToFrequencyAt(60, 440.0f), 2, &finder);
        renderBlocks(voice, 4);
        // The flag is only a request; the block rendered after it does the lookup and sets the
        // fade length.
        voice.released = 1;
        renderBlocks(voice, 1);
        EXPECT_EQ(voice.releaseState, 2) << c.knob;
        EXPECT_EQ(voice.releaseLength, c.length) << c.knob;
    }
}

TEST(SampleVoice, AReleaseWithKnobZeroFadesTheSublayersOutOver256Samples) {
    // A constant signal makes each output sample equal to 0.5 times the fade gain, so the curve
    // can be read straight from the output.
    std::vector<float> flat(1000, 0.5f);
    auto tap = makeTap(flat, 0, 999, 60);
    auto quiet = makeTap(std::vector<float>(1000, 0.0f), 0, 999, 60);
    FakeZoneFinder finder;
    finder.setReleaseTap(0, quiet.get());
    VoiceSampleChoice entry = oneSample(tap.get());
    SampleVoice voice;
    startOn(voice, entry, noteToFrequencyAt(60, 440.0f), 2, &finder);
    renderBlocks(voice, 4);
    voice.released = 1;
    Rendered lookup = renderBlocks(voice, 1);
    EXPECT_NEAR(lookup.left[127], 0.5f, 1e-6); // the block that finds the release samples is not faded yet
    Rendered fade = renderBlocks(voice, 3);
    // Squared linear fade: 1 -> 0.25 over the first block, 0.25 -> 0 over the second.
    for (int k = 0; k < 256; ++k) {
        // The square is taken at block edges only. Halfway through the fade the linear value is
        // 0.5, which squares to 0.25, and inside a block the gain runs straight between its edges.
        // At k = 63 it is 1 - 0.75 * 64 / 128 = 0.625, so 0.3125 is expected.
        const float target0 = k < 128 ? 1.0f : 0.25f;
        const float target1 = k < 128 ? 0.25f : 0.0f;
        const int j = k % 128;
        const float expected = 0.5f * (target0 + (target1 - target0) * static_cast<float>(j + 1) / 128.0f);
        ASSERT_NEAR(fade.left[k], expected, 1e-5) << k;
        ASSERT_NEAR(fade.right[k], expected, 1e-5) << k;
    }
    // Once the 256 samples are over the output has to be exactly zero, not merely small.
    for (int k = 256; k < 384; ++k)
        ASSERT_EQ(fade.left[k], 0.0f) << k;
}

TEST(SampleVoice, ReleaseSamplesAreLookedUpAtAVelocityAndGainThatFallWithTheTimeHeld) {
    auto tap = loopedSineTap(60);
    auto releaseTap = makeTap(sine(200.0f, 5000), 4999, 4999, 60);
    // The gain is the cube of a line that falls with the held time over a span that depends on the
    // kind. Kind 6 has a span of 5 s, so 2.5 s gives 0.5 cubed, or 0.125. Kind 0 does not fall at
    // all, and kinds 0 and 6 leave the velocity at 100.
    struct Case {
        int kind;
        int velocity;
        float factor;
    } cases[] = {
        {2, 50, std::pow(1.0f - 2.5f / 15.1f, 3.0f)},
        {0, 100, 1.0f},
        {4, 16, std::pow(1.0f - 2.5f / 13.0f, 3.0f)},
        {5, 21, std::pow(1.0f - 2.5f / 20.0f, 3.0f)},
        {6, 100, std::pow(1.0f - 2.5f / 5.0f, 3.0f)},
    };
    for (const Case& c : cases) {
        FakeZoneFinder finder;
        finder.setReleaseTap(0, releaseTap.get());
        VoiceSampleChoice entry = oneSample(tap.get());
        entry.releaseKind = c.kind;
        SampleVoice voice;
        startOn(voice, entry, noteToFrequencyAt(60, 440.0f), 2, &finder, 100);
        // 2.5 s held: 861 blocks of 128 and one of 42.
        renderBlocks(voice, 861);
        // The short block makes the held time come out exactly: 861 * 128 + 42 = 110250 samples.
        renderBlocks(voice, 1, 42);
        EXPECT_EQ(voice.samplesPlayed, 110250);
        voice.released = 1;
        renderBlocks(voice, 1);
        EXPECT_EQ(finder.lastSlot, 1) << c.kind;
        EXPECT_EQ(finder.lastKey, 60) << c.kind;
        EXPECT_EQ(voice.releaseLookupVelocity, c.velocity) << c.kind;
        EXPECT_EQ(finder.lastVelocity, c.velocity) << c.kind;
        // The held time is taken before the lookup block itself is counted. With 128 more samples
        // kind 6 would give about 0.1246 instead of 0.125, well outside the tolerance.
        EXPECT_NEAR(voice.releaseSampleGain, c.factor, 1e-5) << c.kind;
        EXPECT_EQ(voice.releaseReader(0).getTap(), releaseTap.get());
        // Only once per note.
        renderBlocks(voice, 3);
        EXPECT_EQ(voice.releaseLookupCount, 1);
    }
}

TEST(SampleVoice, ReleaseSamplesSoundOnTopOfTheFadeAtTheirRecordedPitch) {
    // The note's own sample is silent, so what is measured afterwards comes from the release
    // sample alone.
    auto tap = makeTap(std::vector<float>(4000, 0.0f), 0, 3999, 60);
    // The release sample is a sine recorded at root 48; it keeps its pitch.
    auto releaseTap = makeTap(sine(400.0f, 30000), 29999, 29999, 48);
    FakeZoneFinder finder;
    finder.setReleaseTap(0, releaseTap.get());
    VoiceSampleChoice entry = oneSample(tap.get(), 0.5f, 0.75f);
    SampleVoice voice;
    // Note 72 is two octaves above the release sample's root of 48. If the release sample followed
    // the note, 400 Hz would not come out.
    startOn(voice, entry, noteToFrequencyAt(72, 440.0f), 2, &finder);
    renderBlocks(voice, 2);
    voice.released = 1;
    renderBlocks(voice, 1);
    // The block before this one only finds the release sample, so listening starts here.
    Rendered r = renderBlocks(voice, 40);
    EXPECT_NEAR(zeroCrossingFrequency(r.left.data(), static_cast<int>(r.left.size()), kRate), 400.0, 0.5);
    // Level of sublayer 1 (0.5) x knob gain (1.0) x factor (kind 0: 1.0).
    EXPECT_NEAR(rms(r.left.data() + 512, 2048), 0.5 * 0.5 / std::sqrt(2.0), 0.01);
}

TEST(SampleVoice, AVoiceWhoseSublayersEndedLooksUpNoReleaseSamples) {
    // The 300 frames run out in the third block, well before the release is requested.
    auto shortTap = makeTap(sine(300.0f, 300), 299, 299, 60);
    auto releaseTap = loopedSineTap(60);
    FakeZoneFinder finder;
    finder.setReleaseTap(0, releaseTap.get());
    VoiceSampleChoice entry = oneSample(shortTap.get());
    SampleVoice voice;
    startOn(voice, entry, noteToFrequencyAt(60, 440.0f), 2, &finder);
    renderBlocks(voice, 5);
    EXPECT_TRUE(voice.isFinished());
    voice.released = 1;
    renderBlocks(voice, 2);
    EXPECT_EQ(voice.releaseLookupCount, 0);
    // Checked at the finder as well as in the voice's own count, so a call that went uncounted
    // would still show up.
    EXPECT_EQ(finder.calls.load(), 0);
    EXPECT_EQ(voice.releaseState, 0);
}

TEST(SampleVoice, SustainingNeedsALoopInEveryAttachedSublayer) {
    auto looped = loopedSineTap(60);
    // With equal loop start and end the tap has no loop, which is what makes the voice stop
    // sustaining below.
    auto oneShot = makeTap(sine(300.0f, 1000), 999, 999, 60);
    SampleVoice fresh;
    // With no sublayer attached there is none that lacks a loop, so the answer is true.
    EXPECT_TRUE(fresh.isSustaining());
    SampleVoice voice;
    VoiceSampleChoice entry = oneSample(looped.get());
    startOn(voice, entry, 440.0f);
    EXPECT_TRUE(voice.isSustaining());
    entry.slots[1] = {oneShot.get(), nullptr, 1.0f, 0.0f, 0.75f};
    startOn(voice, entry, 440.0f);
    EXPECT_FALSE(voice.isSustaining());
    // Stopping detaches the sublayers, and the voice answers as a fresh one does.
    voice.stop();
    EXPECT_TRUE(voice.isSustaining());
}

TEST(SampleVoice, TheBuiltInDataIsLockedWhereVoicesAreBuiltAndStaysLockedWhileOneLives) {
    {
        SampleVoice voice;
        // Building a voice is enough to lock the data, so the start itself has no locking left to
        // do.
        EXPECT_TRUE(SampleVoice::builtInDataLocked()) << "locked by building, before any start";
        { SampleVoice other; }
        EXPECT_TRUE(SampleVoice::builtInDataLocked()) << "a voice that may play it still lives";
        // A start takes the locked data as it is: the lock's admission, which
        // reads the system's memory figures from a file, never runs in it.
        brastel::test::AllocationCounter counter;
        // Repeated starts without a stop in between show that a restart does not allocate either.
        // The counter is created after the voice, so allocations made while building are not
        // counted.
        for (int i = 0; i < 12; ++i)
            voice.startBuiltIn(nullptr, 880.0f, kRate);
        EXPECT_EQ(counter.heapAllocations(), 0u);
        EXPECT_TRUE(SampleVoice::builtInDataLocked());
    }
    // The voices of the block above are gone by now, so this checks that building another one
    // leaves the data locked again.
    SampleVoice again;
    EXPECT_TRUE(SampleVoice::builtInDataLocked());
}

TEST(SampleVoice, TheBuiltInSourceRoughLoopsAtItsRootPitch) {
    ASSERT_EQ(SampleVoice::builtInSourceCount(), 1);
    const BuiltInSampleSource* rough = SampleVoice::builtInSource(0);
    ASSERT_NE(rough, nullptr);
    EXPECT_STREQ(rough->name, "Rough");
    EXPECT_EQ(rough->frameCount, 10028);
    EXPECT_EQ(rough->loopStart, 12);
    EXPECT_EQ(rough->loopEnd, 10000);
    EXPECT_EQ(rough->rootNote, 71);
    EXPECT_EQ(rough->rootReference, 866.8f);
    // Index 1 is one past the only source, and the answer is null.
    EXPECT_EQ(SampleVoice::builtInSource(1), nullptr);
    ASSERT_TRUE(rough->spigot->isReady());

    // At the root frequency it plays at speed 1, for ever (220 periods per loop).
    SampleVoice voice;
    voice.buildPartials(); // as its owner does before such a note
    voice.buildGrainRoom();
    const float root = noteToFrequencyAt(71, 866.8f);
    // Takes no sample entry; the voice attaches the built-in source's tap itself.
    voice.startBuiltIn(nullptr, root, kRate);
    EXPECT_FALSE(voice.isFinished());
    EXPECT_NEAR(voice.sublayerReader(0).getSpeed(), 1.0, 1e-5);
    Rendered r = renderBlocks(voice, 400); // 51200 samples: five passes through the loop
    EXPECT_FALSE(voice.isFinished());
    // The loop covers frames 12 to 10000 inclusive, 9989 in all. 220 periods in that length sound
    // at 220 * 44100 / 9989 = 971.3 Hz. The stretch measured is longer than one loop, so it
    // includes a jump back to the loop start.
    const double f = zeroCrossingFrequency(r.left.data() + 40000, 11000, kRate);
    EXPECT_NEAR(f, 220.0 * kRate / 9989.0, 1.0);
    // It plays through its one reader: even a voice with built partials
    // attaches none of them to the source's shared tap.
    for (int p = 0; p < SampleVoice::kPartials; ++p)
        EXPECT_EQ(voice.partialReader(p, 0).getTap(), nullptr) << p;
}

// A voice in pages of its own, so that what it writes can be counted.
struct MappedVoice {
    // These members depend on one another and are initialised in the order they are declared, so
    // the order must stay as it is.
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages an object of 10000 bytes gets 3 pages, or
    // 12288 bytes.
    size_t bytes = (sizeof(SampleVoice) + page - 1) / page * page;
    void* place = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // There are no parentheses after the type, so members without an initialiser stay unwritten.
    // Fresh anonymous pages become resident only when touched, and the page count relies on that.
    SampleVoice* voice = ::new (place) SampleVoice;
    // Memory from placement new is not freed by delete: the destructor has to be called by hand,
    // and before the mapping goes away.
    ~MappedVoice() {
        voice->~SampleVoice();
        munmap(place, bytes);
    }
    int pages() const { return static_cast<int>(bytes / page); }
    // Asks the kernel which pages are in memory; it fills in one byte per page, with the lowest
    // bit set for a resident page. A failure returns -1, which fails the caller's lower bound of
    // 1.
    int residentPages() const {
        std::vector<unsigned char> flags(bytes / page);
        if (mincore(place, bytes, flags.data()) != 0)
            return -1;
        int n = 0;
        for (unsigned char f : flags)
            n += f & 1;
        return n;
    }
};

TEST(SampleVoice, PartialsAndGrainRoomAreUnwrittenUntilBuiltAndItsGrainsSoundOnlyThen) {
    auto tap = loopedSineTap(60);
    VoiceSampleChoice entry = oneSample(tap.get());
    ModSource density, count, jump, scatter;
    density.base = 0.6f;
    count.base = 0.4f;
    // The entries not listed are null pointers, so only four of the eleven sources are given.
    ModSource* grains[11] = {&density, &count, &jump, &scatter};
    MappedVoice mapped;
    ASSERT_NE(mapped.place, MAP_FAILED);
    SampleVoice& voice = *mapped.voice;
    // Both notes go through this one function, so the only difference between them is whether the
    // storage was built. Unlike startOn it passes 1, not 0, after the velocity.
    auto playGrainNote = [&] {
        voice.start(nullptr, nullptr, 2, 0, 2, noteToFrequencyAt(60, 440.0f), kRate, 0, &entry, 0, nullptr, nullptr,
                    60, 100, 1, nullptr, 1, nullptr);
        voice.setFrequency(voice.frequency);
        voice.setGrainParameters(grains, 0, nullptr, -1, 0);
        return renderBlocks(voice, 60);
    };
    // Not built: the grain note plays its plain sample, and the voice has
    // written under a third of its pages (the partials and the ensembles'
    // voices and blocks are most of it).
    const Rendered plain = playGrainNote();
    EXPECT_FALSE(voice.partialsBuilt());
    EXPECT_FALSE(voice.grainRoomBuilt());
    // Counted after a full render, so pages touched by starting and rendering are included too. It
    // has to come before the build, which writes those pages for good.
    const int unbuilt = mapped.residentPages();
    EXPECT_GE(unbuilt, 1);
    EXPECT_LT(unbuilt, mapped.pages() / 3) << mapped.pages();
    EXPECT_GT(rms(plain.left.data() + 2048, 4096), 0.3);
    EXPECT_NEAR(zeroCrossingFrequency(plain.left.data() + 2048, 5000, kRate), 441.0, 4.41);

    // Built (as the owner's main thread does): the next note's grains
    // replace the plain sound.
    voice.buildPartials();
    voice.buildGrainRoom();
    EXPECT_TRUE(voice.partialsBuilt());
    EXPECT_TRUE(voice.grainRoomBuilt());
    EXPECT_GT(mapped.residentPages(), unbuilt + mapped.pages() / 2);
    const Rendered grained = playGrainNote();
    double difference = 0.0;
    // Compares the two notes sample by sample, leaving out the first 2048 samples. A grain note
    // that still played the plain sample would give a mean near 0.
    for (size_t k = 2048; k < grained.left.size(); ++k)
        difference += std::fabs(grained.left[k] - plain.left[k]);
    EXPECT_GT(difference / static_cast<double>(grained.left.size() - 2048), 0.05);
    EXPECT_NE(voice.partialReader(0, 0).getTap(), nullptr);
}

// The process's generator is shared by every voice: a note start of a voice
// without built ensembles takes the draws a built one takes, so the random
// choices after it do not move.
TEST(SampleVoice, ANoteStartTakesTheSameRandomDrawsBuiltOrNot) {
    auto tap = loopedSineTap(60);
    VoiceSampleChoice entry = oneSample(tap.get());
    SampleVoice built, unbuilt;
    built.buildPartials();
    built.buildGrainRoom();
    float next[2];
    SampleVoice* voices[2] = {&built, &unbuilt};
    for (int k = 0; k < 2; ++k) {
        // Both voices begin from the same state, so the draw after the start reveals how far the
        // start has moved the generator.
        randomState.store(777u);
        startOn(*voices[k], entry, noteToFrequencyAt(60, 440.0f));
        next[k] = randomUnipolar();
    }
    EXPECT_EQ(next[0], next[1]);
    // Draws once from the same seed without a start. If that matched, the equality above would
    // hold even for a start that draws nothing.
    randomState.store(777u);
    const float untouched = randomUnipolar();
    EXPECT_NE(next[0], untouched) << "a note start draws";
}

TEST(SampleVoice, PartialReadersFanOutAroundThePitchInStepsOfPointTwoPercent) {
    auto tap = loopedSineTap(60);
    VoiceSampleChoice entry = oneSample(tap.get());
    SampleVoice voice;
    voice.buildPartials(); // as its owner does before such a note
    voice.buildGrainRoom();
    startOn(voice, entry, noteToFrequencyAt(60, 440.0f));
    ModSource density, count;
    density.base = 0.3f;
    count.base = 0.5f;
    ModSource* grains[11] = {&density, &count};
    voice.setGrainParameters(grains, 0, nullptr, -1, 0);
    // Set by hand, since no block is rendered here that could start an ensemble.
    voice.ensembleActive = 1;
    voice.grainLayer = 0;
    for (int p : {0, 1, 2, 7, 47}) {
        voice.partialPosition(p); // attaches on demand while the ensemble runs
        // Odd partials go up and even ones down, each by its index times 0.002: partial 1 runs at
        // 1.002, partial 2 at 0.996 and partial 47 at 1.094.
        const double s = p % 2 ? 1.0 : -1.0;
        EXPECT_NEAR(voice.partialReader(p, 0).getSpeed(), 1.0 + p * s * 0.002, 1e-5) << p;
    }
    voice.ensembleActive = 0;
    // Partial 3 was left out of the loop above, so it is still detached here.
    EXPECT_EQ(voice.partialReader(3, 0).getTap(), nullptr);
    voice.partialPosition(3);
    EXPECT_EQ(voice.partialReader(3, 0).getTap(), nullptr); // not without an ensemble
    // Sets the speed of one partial directly from a frequency: note 72 over root 60 gives 2.
    voice.setPartialFrequency(0, noteToFrequencyAt(72, 440.0f));
    EXPECT_NEAR(voice.partialReader(0, 0).getSpeed(), 2.0, 1e-4);
}

TEST(SampleVoice, PartialSetPathCrossfadesTheDrySoundAgainstItsVoices) {
    auto tap = loopedSineTap(60);
    VoiceSampleChoice entry = oneSample(tap.get());
    // Entries that are not set stay zero; the ones set below describe a single extra voice.
    float config[40] = {};
    config[0] = 1.0f;  // one extra voice
    config[4] = 0.75f; // at unity gain
    config[8] = 0.5f;  // centred
    config[12] = 2.0f; // an octave up
    config[20] = config[21] = config[22] = config[23] = 1.0f;
    SampleVoice voice;
    voice.buildPartials(); // as its owner does before such a note
    voice.buildGrainRoom();
    voice.start(nullptr, nullptr, 2, 0, 2, noteToFrequencyAt(60, 440.0f), kRate, 0, &entry, 0, config, nullptr, 60,
                100, 1, nullptr, 1, nullptr);
    voice.setFrequency(voice.frequency);
    voice.mixValue = 1.0f; // the dry sound fully out
    Rendered r = renderBlocks(voice, 24);
    // Full mix brings the dry gain down to exactly 0, so the 441 Hz of the dry sound cannot
    // disturb the pitch measured below.
    EXPECT_EQ(voice.mixGainMemory, 0.0f);
    EXPECT_NE(voice.partialReader(0, 0).getTap(), nullptr);
    // Drops the first 1024 samples, in which the crossfade may still be moving.
    const std::vector<float> tail(r.left.begin() + 1024, r.left.end());
    // The extra voice alone: the sample's 441 Hz sine an octave up.
    EXPECT_NEAR(zeroCrossingFrequency(tail.data(), static_cast<int>(tail.size()), kRate), 882.0, 3.0);
}

TEST(SampleVoice, GrainEnsemblesReplaceThePlainSoundAndUnisonStacksWidenIt) {
    auto tap = loopedSineTap(60);
    VoiceSampleChoice entry = oneSample(tap.get());
    ModSource density, count, jump, scatter;
    density.base = 0.6f;
    count.base = 0.4f;
    jump.base = 0.0f;
    scatter.base = 0.0f;
    ModSource* grains[11] = {&density, &count, &jump, &scatter};
    // The variant goes to both the start and setGrainParameters, and the two have to agree.
    for (int variant : {0, 1}) {
        SampleVoice::resetEightGrainRandom();
        SampleVoice voice;
        voice.buildPartials(); // as its owner does before such a note
        voice.buildGrainRoom();
        voice.start(nullptr, nullptr, 2, variant, 2, noteToFrequencyAt(60, 440.0f), kRate, 0, &entry, 0, nullptr,
                    nullptr, 60, 100, 1, nullptr, 1, nullptr);
        voice.setFrequency(voice.frequency);
        voice.setGrainParameters(grains, 0, nullptr, -1, variant);
        Rendered r = renderBlocks(voice, 60);
        EXPECT_FALSE(voice.isFinished()) << variant;
        // The bound is far below the plain sine's 0.35, because it only has to show that the
        // grains sound at all.
        EXPECT_GT(rms(r.left.data() + 2048, 4096), 0.02) << variant;
        // Unscattered grains keep the sample's pitch (441 Hz sounding).
        EXPECT_NEAR(zeroCrossingFrequency(r.left.data() + 2048, 5000, kRate), 441.0, 441.0 * 0.01) << variant;
        if (variant) {
            EXPECT_NE(voice.partialReader(47, 0).getTap(), nullptr) << "every partial attached";
        }
    }

    ModSource voices, spread, width;
    voices.base = 1.0f;
    spread.base = 0.5f;
    width.base = 1.0f;
    ModSource* unison[5] = {&voices, &spread, &width};
    SampleVoice voice;
    voice.buildPartials(); // as its owner does before such a note
    voice.buildGrainRoom();
    voice.start(nullptr, nullptr, 2, 0, 2, noteToFrequencyAt(60, 440.0f), kRate, 0, &entry, 0, nullptr, nullptr, 60,
                100, 1, nullptr, 1, nullptr);
    voice.setFrequency(voice.frequency);
    // Without grain sources and with unison ones the voice plays a stack: voices at 1.0 uses
    // partials 0 to 7 and leaves partial 8 detached.
    voice.setGrainParameters(nullptr, 0, unison, -1, 0);
    Rendered r = renderBlocks(voice, 40);
    for (int p = 0; p < 8; ++p)
        EXPECT_NE(voice.partialReader(p, 0).getTap(), nullptr) << p;
    EXPECT_EQ(voice.partialReader(8, 0).getTap(), nullptr);
    // Detuned copies spread left and right apart.
    double difference = 0.0;
    // Identical channels would give a mean of 0.
    for (size_t k = 2048; k < r.left.size(); ++k)
        difference += std::fabs(r.left[k] - r.right[k]);
    EXPECT_GT(difference / (r.left.size() - 2048), 0.01);
}

TEST(SampleVoice, TheEightGrainGeneratorStartsAt123456AndIsShared) {
    SampleVoice::resetEightGrainRandom();
    uint64_t x = 123456;
    for (int k = 0; k < 5; ++k) {
        // Unsigned arithmetic wraps, so the step is well defined. The low 23 bits become the
        // mantissa of a float in [2, 4), and taking away 3 moves it to [-1, 1). The first step
        // leaves 6699691 in those bits: 2 + 6699691 / 4194304 - 3 is about 0.597.
        x = x * 196314165ull + 907633515ull;
        const uint32_t bits = 0x40000000u | static_cast<uint32_t>(x & 0x7FFFFFu);
        float expected;
        // Copying the bytes reinterprets the bits without breaking the aliasing rules.
        std::memcpy(&expected, &bits, sizeof expected);
        const float v = SampleVoice::eightGrainRandom();
        EXPECT_EQ(v, expected - 3.0f) << k;
        EXPECT_GE(v, -1.0f);
        EXPECT_LT(v, 1.0f);
    }
    // The same sequence again after a reset: eight-grain renders repeat.
    auto tap = loopedSineTap(60);
    VoiceSampleChoice entry = oneSample(tap.get());
    ModSource density, count;
    density.base = 0.2f;
    count.base = 1.0f;
    ModSource* grains[11] = {&density, &count};
    Rendered takes[2];
    for (Rendered& take : takes) {
        // Both generators are reset before each take, since either one left running would make the
        // second take differ.
        SampleVoice::resetEightGrainRandom();
        randomState.store(777u); // the process-wide generator takes the branch decisions
        SampleVoice voice;
        voice.buildPartials(); // as its owner does before such a note
        voice.buildGrainRoom();
        voice.start(nullptr, nullptr, 2, 1, 2, noteToFrequencyAt(60, 440.0f), kRate, 0, &entry, 0, nullptr, nullptr,
                    60, 100, 1, nullptr, 1, nullptr);
        voice.setFrequency(voice.frequency);
        voice.setGrainParameters(grains, 0, nullptr, -1, 1);
        take = renderBlocks(voice, 16);
    }
    // Two silent takes would also be equal, so this checks that there is sound to compare.
    EXPECT_GT(rms(takes[0].left.data(), 2048), 0.01);
    EXPECT_EQ(takes[0].left, takes[1].left);
    EXPECT_EQ(takes[0].right, takes[1].right);
}

TEST(SampleVoice, RenderingAllocatesNothing) {
    auto tap = loopedSineTap(60);
    auto releaseTap = loopedSineTap(60);
    FakeZoneFinder finder;
    finder.setReleaseTap(0, releaseTap.get());
    VoiceSampleChoice entry = oneSample(tap.get());
    ModSource density, count;
    density.base = 0.4f;
    count.base = 0.6f;
    ModSource* grains[11] = {&density, &count};
    SampleVoice voice;
    voice.buildPartials(); // as its owner does before such a note
    voice.buildGrainRoom();
    // Plain arrays instead of renderBlocks, whose growing vectors would themselves be counted as
    // allocations.
    float left[128], right[128];
    // Created once taps, finder and voice storage exist, so only starting, rendering, releasing
    // and stopping are counted.
    brastel::test::AllocationCounter counter;
    for (int variant : {0, 1}) {
        voice.start(nullptr, nullptr, 2, variant, 2, noteToFrequencyAt(60, 440.0f), kRate, 0, &entry, 0, nullptr,
                    &finder, 60, 100, 1, nullptr, 1, nullptr);
        voice.setFrequency(voice.frequency);
        voice.setGrainParameters(grains, 0, nullptr, 3, variant);
        for (int b = 0; b < 30; ++b)
            voice.render(left, right, 128, 0, nullptr, 0, 0, 0);
        voice.released = 1;
        for (int b = 0; b < 30; ++b)
            voice.render(left, right, 128, 0, nullptr, 0, 0, 0);
        // Cleared by hand so that the next variant does not begin as a released note.
        voice.released = 0;
        voice.stop();
    }
    voice.startBuiltIn(nullptr, 880.0f, kRate);
    for (int b = 0; b < 10; ++b)
        voice.render(left, right, 128, 0, nullptr, 0, 0, 0);
    float l, r;
    for (int k = 0; k < 300; ++k)
        voice.tickSample(&l, &r);
    EXPECT_EQ(counter.heapAllocations(), 0u);
}

TEST(SampleVoice, SingleSampleReadsStepThroughSublayerOneAtUnitSpeed) {
    // The ramp rises by 0.001 per frame, so the difference between two reads shows how many frames
    // the reader moved; at the block speed of 2 it would be 0.002.
    std::vector<float> ramp(1000);
    for (int k = 0; k < 1000; ++k)
        ramp[static_cast<size_t>(k)] = static_cast<float>(k) / 1000.0f;
    auto tap = makeTap(ramp, 999, 999, 60);
    VoiceSampleChoice entry = oneSample(tap.get());
    SampleVoice voice;
    startOn(voice, entry, noteToFrequencyAt(72, 440.0f)); // speed 2 for blocks
    voice.setStartOffset(0, 0.0f);
    float l = 0, r = 0;
    std::vector<float> out;
    for (int k = 0; k < 300; ++k) {
        voice.tickSample(&l, &r);
        out.push_back(l);
    }
    // One frame per read, whatever the block speed.
    for (int k = 10; k < 300; ++k)
        ASSERT_NEAR(out[static_cast<size_t>(k)] - out[static_cast<size_t>(k - 1)], 0.001f, 1e-5) << k;
    // The single reads have left the block speed as it was.
    EXPECT_NEAR(voice.sublayerReader(0).getSpeed(), 2.0, 1e-4);
}
