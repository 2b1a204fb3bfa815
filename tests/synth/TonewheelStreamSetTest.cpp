#include "AudioBlock.h"
#include "AudioLogQueue.h"
#include "OrganSettings.h"
#include "SampleVoice.h"
#include "TSSC.h"
#include "TestSupport.h"
#include "TuningTable.h"
#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace voice_test;

namespace {

TuningTable equalTemperament() {
    TuningTable t;
    t.setEqualTemperament();
    return t;
}

std::vector<std::string> drainedLines() {
    static std::vector<std::string>* sink = nullptr;
    std::vector<std::string> lines;
    sink = &lines;
    audiolog::drain([](const char* text) { sink->push_back(text); });
    sink = nullptr;
    return lines;
}

// A source whose every key 24..114 plays a looped sine tap of its own.
struct WheelSource {
    FakeZoneFinder finder;
    std::vector<std::unique_ptr<SampleFileSpigot>> taps;
    explicit WheelSource(const char* name = "Wheels", int first = 24, int last = 114) : finder(name) {
        for (int n = first; n <= last; ++n) {
            taps.push_back(loopedSineTap(n, 50, 40 + n % 7));
            finder.keyTaps[n] = taps.back().get();
        }
    }
};

} // namespace

TEST(TonewheelStreamSet, KeyForFrequencyFoldsNotesIntoTheWheelRange) {
    TuningTable table = equalTemperament();
    WheelSource source;
    TSSC set;
    ASSERT_EQ(set.load(&source.finder, &table, 44100.0f), 1);
    struct Case {
        int note;
        int index;
    } cases[] = {{10, 10}, {120, 84}, {24, 0}, {114, 90}, {60, 36}, {23, 11}, {115, 79}, {126, 90}};
    for (const Case& c : cases)
        EXPECT_EQ(set.keyForFrequency(table.frequency[c.note]), c.index) << c.note;
    // Slightly off-pitch frequencies round to the nearest note.
    EXPECT_EQ(set.keyForFrequency(table.frequency[60] * 1.02f), 36);
    EXPECT_EQ(set.keyForFrequency(table.frequency[60] * 0.98f), 36);
}

TEST(TonewheelStreamSet, MarkKeysForNoteMarksTheNineDrawbarFootagesInRange) {
    TuningTable table = equalTemperament();
    struct Case {
        int note;
        std::vector<int> marked;
    } cases[] = {{24, {0, 7, 12, 19, 24, 28, 31, 36}},
                 {114, {78, 90}},
                 {60, {24, 36, 43, 48, 55, 60, 64, 67, 72}}};
    for (const Case& c : cases) {
        TSSC set;
        WheelSource source;
        set.load(&source.finder, &table, 44100.0f);
        EXPECT_EQ(set.markKeysForNote(table.frequency[c.note]), static_cast<float>(c.note));
        std::vector<int> marked;
        for (int k = 0; k < TSSC::kKeys; ++k)
            if (set.isUsed(k))
                marked.push_back(k);
        EXPECT_EQ(marked, c.marked) << c.note;
    }
}

TEST(TonewheelStreamSet, AdvanceRendersOnlyUsedKeysOfALoadedSet) {
    TuningTable table = equalTemperament();
    TSSC set;
    EXPECT_EQ(set.advAll(128), 0);
    EXPECT_EQ(set.fetchKeyBlock(10), nullptr);

    WheelSource source("Wheels", 30, 114); // notes 24..29 have no sample
    ASSERT_EQ(set.load(&source.finder, &table, 44100.0f), 1);
    EXPECT_TRUE(set.isLoaded());
    EXPECT_FALSE(set.hasReader(0));
    EXPECT_TRUE(set.hasReader(6));

    AudioBlock* block = set.fetchKeyBlock(36); // note 60
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(set.isUsed(36));
    EXPECT_FALSE(set.isUsed(37));
    set.advAll(128);
    EXPECT_GT(rms(block->channel(0), 128), 0.1);
    // A key beyond 90 is clamped to 90.
    AudioBlock* top = set.fetchKeyBlock(500);
    EXPECT_TRUE(set.isUsed(90));
    EXPECT_NE(top, nullptr);

    // A key without a sample yields no block to copy, and a voice's block
    // stays as it was.
    AudioBlock out;
    out.initStereo();
    out.channel(0)[0] = 0.25f;
    EXPECT_FALSE(set.copyKeyBlock(2, &out));
    EXPECT_EQ(out.channel(0)[0], 0.25f);
    EXPECT_TRUE(set.copyKeyBlock(36, &out));
    EXPECT_EQ(out.channel(0)[5], block->channel(0)[5]);

    // Each key's wheel is tuned to its note: the set renders the sine of
    // note 60's tap at the note's own frequency.
    std::vector<float> wave;
    for (int b = 0; b < 40; ++b) {
        set.advAll(128);
        wave.insert(wave.end(), block->channel(0), block->channel(0) + 128);
    }
    const double expected = 44100.0 / (40 + 60 % 7);
    EXPECT_NEAR(zeroCrossingFrequency(wave.data(), static_cast<int>(wave.size()), 44100.0), expected,
                expected * 0.002);
}

TEST(TonewheelStreamSet, ReloadingTheSameSourceRebuildsNothingAndAnotherSourceClearsTheUsedFlags) {
    TuningTable table = equalTemperament();
    WheelSource first("Wheels A");
    WheelSource second("Wheels B");
    TSSC set;
    set.load(&first.finder, &table, 44100.0f);
    const int asked = first.finder.calls.load();
    EXPECT_EQ(asked, 91);
    set.markKeysForNote(table.frequency[60]);
    ASSERT_TRUE(set.isUsed(36));

    // The same source again: one look at each key's tap, nothing rebuilt
    // (a rebuild would clear the used flags).
    set.load(&first.finder, &table, 44100.0f);
    EXPECT_EQ(first.finder.calls.load(), asked + TSSC::kKeys);
    EXPECT_TRUE(set.isUsed(36));

    set.load(&second.finder, &table, 44100.0f);
    EXPECT_EQ(second.finder.calls.load(), 91);
    for (int k = 0; k < TSSC::kKeys; ++k)
        EXPECT_FALSE(set.isUsed(k)) << k;
    EXPECT_STREQ(set.name().text(), "Wheels B");

    set.clear();
    EXPECT_FALSE(set.isLoaded());
    EXPECT_FALSE(set.hasReader(36));
    EXPECT_STREQ(set.name().text(), "");
}

// A source is named as soon as its load is queued and placed when the load
// ends; a set built in between has no taps. Loaded again under the same name
// once taps are there (all at once, or more keys by a later pass), it builds
// its readers on them and sounds.
TEST(TonewheelStreamSet, ASetBuiltBeforeItsSourceWasPlacedIsBuiltAgainOnceTheTapsAreThere) {
    TuningTable table = equalTemperament();
    WheelSource loaded;
    FakeZoneFinder named("Wheels");
    TSSC set;
    ASSERT_EQ(set.load(&named, &table, 44100.0f), 1);
    EXPECT_TRUE(set.isLoaded());
    EXPECT_FALSE(set.hasReader(36));

    // Half the keys placed first (every other one), then all of them.
    for (int n = 24; n <= 114; n += 2)
        named.keyTaps[n] = loaded.finder.keyTaps[n];
    set.load(&named, &table, 44100.0f);
    EXPECT_TRUE(set.hasReader(36));  // note 60
    EXPECT_FALSE(set.hasReader(37));
    for (int n = 25; n <= 114; n += 2)
        named.keyTaps[n] = loaded.finder.keyTaps[n];
    set.load(&named, &table, 44100.0f);
    for (int k = 0; k < TSSC::kKeys; ++k)
        EXPECT_TRUE(set.hasReader(k)) << k;

    AudioBlock* block = set.fetchKeyBlock(37);
    ASSERT_NE(block, nullptr);
    set.advAll(128);
    EXPECT_GT(rms(block->channel(0), 128), 0.1) << "the key placed last sounds";
}

TEST(TonewheelStreamSet, KeysWhoseTapWasBusyAttachLaterInsteadOfStayingSilent) {
    TuningTable table = equalTemperament();
    WheelSource source;
    SampleFileSpigot* busyTap = source.finder.keyTaps[60];
    TSSC set;
    {
        // Another thread holds note 60's tap through the whole load.
        std::unique_lock<std::mutex> holding(busyTap->mutex);
        std::thread loader([&] { set.load(&source.finder, &table, 44100.0f); });
        loader.join();
    }
    EXPECT_TRUE(set.isLoaded());
    EXPECT_EQ(set.pendingCount(), 1);

    // The same source again: nothing rebuilt (one look at each key's tap),
    // but the refused key attaches.
    const int asked = source.finder.calls.load();
    set.load(&source.finder, &table, 44100.0f);
    EXPECT_EQ(source.finder.calls.load(), asked + TSSC::kKeys);
    EXPECT_EQ(set.pendingCount(), 0);
    set.fetchKeyBlock(36);
    set.advAll(128);
    AudioBlock* block = set.fetchKeyBlock(36);
    ASSERT_NE(block, nullptr);
    set.advAll(128);
    EXPECT_GT(rms(block->channel(0), 128), 0.1);
}

TEST(TonewheelStreamSet, AdvanceAttachesRefusedKeysOnTheAudioThread) {
    TuningTable table = equalTemperament();
    WheelSource source;
    SampleFileSpigot* busyTap = source.finder.keyTaps[72];
    TSSC set;
    {
        std::unique_lock<std::mutex> holding(busyTap->mutex);
        std::thread loader([&] { set.load(&source.finder, &table, 44100.0f); });
        loader.join();
    }
    ASSERT_EQ(set.pendingCount(), 1);
    AudioBlock* block = set.fetchKeyBlock(48);
    ASSERT_NE(block, nullptr);
    set.advAll(128);
    EXPECT_EQ(set.pendingCount(), 0);
    EXPECT_GT(rms(block->channel(0), 128), 0.1);
}

TEST(TonewheelStreamSet, WhileALoadHoldsTheSetAdvanceLogsItsFailureAndVoicesHearNoDrawbars) {
    TuningTable table = equalTemperament();
    WheelSource first("Wheels A");
    TSSC set;
    set.load(&first.finder, &table, 44100.0f);
    drainedLines();

    // An organ voice on the set, playing before the next load.
    std::vector<float> organ(OrganSettings::kParameterCount);
    OrganSettings::defaultValues(organ.data());
    SampleVoice voice;
    VoiceSampleChoice entry;
    entry.slots[0].tap = first.finder.keyTaps[60];
    entry.slots[0].level = 1.0f;
    voice.start(nullptr, nullptr, 2, 0, 2, table.frequency[60], 44100.0f, 0, &entry, 0, nullptr, nullptr, 60, 100, 1,
                organ.data(), 1, &set);
    float left[128], right[128];
    set.advAll(128);
    voice.render(left, right, 128, 0, nullptr, 0, 0, 0);
    set.advAll(128);
    voice.render(left, right, 128, 0, nullptr, 0, 0, 0);
    EXPECT_GT(rms(left, 128), 0.01);

    WheelSource second("Wheels B");
    second.finder.holdInside = true;
    std::thread loader([&] { set.load(&second.finder, &table, 44100.0f); });
    second.finder.waitUntilInside();

    EXPECT_EQ(set.advAll(128), 0);
    EXPECT_EQ(set.advAll(128), 0);
    for (int k = 0; k < 128; ++k)
        left[k] = right[k] = 0.0f;
    voice.render(left, right, 128, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(rms(left, 128), 0.0);
    EXPECT_EQ(rms(right, 128), 0.0);

    second.finder.release();
    loader.join();
    // The failure lines reach the log once the loader is done, one per block.
    const std::vector<std::string> lines = drainedLines();
    EXPECT_TRUE(lines.empty()); // the loader drained them into the diagnostics log
    EXPECT_TRUE(set.isLoaded());
}

TEST(TonewheelStreamSet, FailureLinesWaitInTheQueueUntilDrained) {
    TuningTable table = equalTemperament();
    WheelSource source;
    TSSC set;
    set.load(&source.finder, &table, 44100.0f);
    drainedLines();
    WheelSource other("Other");
    other.finder.holdInside = true;
    std::thread loader([&] { set.load(&other.finder, &table, 44100.0f); });
    other.finder.waitUntilInside();
    set.advAll(128);
    set.advAll(128);
    const std::vector<std::string> lines = drainedLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "TSSC::advAll   FAILED To get lock");
    other.finder.release();
    loader.join();
}
