// Loads and clears of a tonewheel stream set on a loading thread, raced
// against the audio thread's block renders and organ voices.
#include "../VoiceTestSupport.h"
#include "AudioLogQueue.h"
#include "OrganSettings.h"
#include "SampleVoice.h"
#include "TSSC.h"
#include "TuningTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace voice_test;

namespace {

// A finder with one looped tap for each key from 24 to 114. The finder holds plain pointers to
// taps owned here, so a Source must outlive the loads and voices that use it.
struct Source {
    FakeZoneFinder finder;
    std::vector<std::unique_ptr<SampleFileSpigot>> taps;
    explicit Source(const char* name) : finder(name) {
        for (int n = 24; n <= 114; n += 1) {
            taps.push_back(loopedSineTap(n, 20, 30 + n % 5));
            finder.keyTaps[n] = taps.back().get();
        }
    }
};

} // namespace

TEST(TonewheelStreamSetRace, LoadsAndClearsAgainstBlockRendersAndOrganVoices) {
    TuningTable table;
    table.setEqualTemperament();
    Source a("A"), b("B");
    TSSC set;
    // Loaded before the audio thread starts, so its first block already finds a full set.
    set.load(&a.finder, &table, 44100.0f);
    std::vector<float> organ(OrganSettings::kParameterCount);
    OrganSettings::defaultValues(organ.data());

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        SampleVoice voice;
        VoiceSampleChoice entry;
        entry.slots[0].tap = a.finder.keyTaps[60];
        entry.slots[0].level = 1.0f;
        float left[128], right[128];
        int note = 40;
        while (!stop.load()) {
            // Block 0 meets this condition too, so the voice is started before its first render.
            // Later restarts climb by 7 from 47 to 96, then return to 40.
            if (blocks.load() % 50 == 0) {
                note = note < 90 ? note + 7 : 40;
                voice.start(nullptr, nullptr, 2, 0, 2, table.frequency[note], 44100.0f, 0, &entry, 0, nullptr,
                            nullptr, note, 100, 1, organ.data(), 1, &set);
            }
            set.advAll(128);
            voice.render(left, right, 128, 0, nullptr, 0, 0, 0);
            blocks.fetch_add(1);
        }
    });
    // Even rounds load b and odd rounds a, with a clear after every fifth. Round 29 ends in a
    // clear, so the load below is what makes the final isLoaded check hold.
    for (int round = 0; round < 30; ++round) {
        set.load(round % 2 ? &a.finder : &b.finder, &table, 44100.0f);
        if (round % 5 == 4)
            set.clear();
    }
    set.load(&a.finder, &table, 44100.0f);
    // 200 blocks take the voice through at least four starts.
    while (blocks.load() < 200)
        std::this_thread::yield();
    stop = true;
    audio.join();
    audiolog::drain([](const char*) {});
    EXPECT_TRUE(set.isLoaded());
    EXPECT_EQ(set.pendingCount(), 0);
    EXPECT_GE(blocks.load(), 200);
}
