// The sample database with streaming taps under concurrent use, run under
// ThreadSanitizer (CTest label "tsan"): a library of WAV, FLAC-coded and AIFF
// samples made by sox and flac is loaded from several threads, with and
// without progressive passes, while the listener's rules change, the thin
// lock switches, releases run and a simulated audio thread picks samples of
// the placed sounds and renders them through SpigotReaders.
#include "../DatabaseFixtures.h"
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "SampleChoiceList.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFileSpigot.h"
#include "SampleWaveform.h"
#include "SpigotReader.h"
#include "StringList.h"
#include "ThreadPool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Matches the --instruments 8 passed to makeLibrary. The sink reads an instrument's index from one
// digit of its name, so the count can't go above 10.
constexpr int kInstruments = 8;

// A sink that places the sound in the listener's uses once its load is done
// (as a layer takes a sound when the database reports it), and counts.
class PlacingSink : public LoadProgressSink {
public:
    // Both references must outlive the sink. The test declares the listener and the array before
    // it, so they are destroyed after it.
    explicit PlacingSink(dbtest::RecordingListener& l, std::array<std::atomic<InstrumentMultisample*>, kInstruments>& p)
        : listener(l), placed(p)
    {
    }
    // Acts only on a report of exactly 1.0 that carries a reporter; partial progress falls
    // through. The three loader threads share one sink, so this can run on several threads at
    // once.
    int reportProgress(SoundSourceObject* sound, LoadReporter* reporter, float fraction) override
    {
        if (fraction == 1.0f && reporter) {
            auto* instrument = static_cast<InstrumentMultisample*>(sound);
            // Position 5 is the digit after "Inst ": "Inst 3" gives '3' - '0' = 3.
            const int index = instrument->name.text()[5] - '0';
            // Guards inUse against the other loaders; the editor thread takes the same mutex to
            // change the rules in uses.
            std::lock_guard<std::mutex> lock(listener.mutex);
            // Each loader loads every instrument, so the same sound can be reported done more than
            // once. It is listed once however often that happens.
            bool present = false;
            for (SoundSourceObject* used : listener.inUse)
                present = present || used == sound;
            if (!present)
                listener.inUse.push_back(sound);
            // Published last, after the sound is in inUse. The audio thread reads this pointer
            // without the mutex, so it must not see a sound that a release could still take for
            // unused.
            placed[index].store(instrument);
        }
        return 0;
    }
    void loadFailed(int) override { failures.fetch_add(1); }
    void showMessage(const char*, int) override { messages.fetch_add(1); }
    void reportMemoryInUse(int, float) override {}

    dbtest::RecordingListener& listener;
    std::array<std::atomic<InstrumentMultisample*>, kInstruments>& placed;
    std::atomic<int> failures{0};
    std::atomic<int> messages{0};
};

// Drives a load in two attaching passes: step 0 with a narrowed rule, step 1 with the rule as it
// was passed in, and any other step number ends the load. It has no state of its own, as the step
// number alone decides.
class TwoPassStepper : public ProgressiveLoadStepper {
public:
    int step(int stepNumber, SampleDatabaseWithSpigots*, InstrumentMultisample*, ThinRule& rule,
             LoadReporter*) override
    {
        if (stepNumber == 0) {
            rule.set(ThinRule::kSingleVelocity, 36, 1, 1);
            return kAttachNow;
        }
        return stepNumber == 1 ? kAttachNow : kFinished;
    }
};

// Maps any non-negative counter onto four rules in turn, so 1, 5 and 9 give the same one.
// Multiples of 4 return the rule as constructed, with nothing set.
ThinRule ruleNumber(int n)
{
    ThinRule rule(false);
    switch (n % 4) {
    case 1:
        rule.set(ThinRule::kSingleVelocity, 0, 1, 0);
        break;
    case 2:
        rule.set(0, 36, 0, 0);
        break;
    case 3:
        rule.set(1, 30, 1, 1);
        break;
    default:
        break;
    }
    return rule;
}

} // namespace

// Three loaders, an editor and an audio thread run together. The editor and audio threads loop
// until stop is set, which happens only after all loaders have joined, so each load runs against
// rule changes, releases and rendering. The checks follow once all five threads have ended.
TEST(SampleDatabaseConcurrency, LoadsReleasesRuleChangesAndRenderingTogether)
{
    ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
    ThreadPool::configureSubPool(1, 2, "Streaming", 2);
    std::string root = brastel::test::makeTempDir("dbrace");
    // 8 instruments of 24 keys: 192 sample files, a third each WAV, FLAC, AIFF.
    dbtest::makeLibrary(root, "Alpha",
                        "--instruments 8 --keys 24 --layers 2 --rounds 2 --formats wav,flac,aiff --seconds 0.4");

    SampleDatabaseWithSpigots db(0);
    dbtest::RecordingListener listener;
    StringList roots;
    roots.addCString(root.c_str());
    db.addListener(roots, &listener);
    db.setStreamingSettings(4000, 0, 0, 0, 1, 0.0f, 0.0f);
    // The names must equal those the loaders ask for. Instruments 0 and 4 start with the unset
    // rule, and 0, 3 and 6 are reversed.
    for (int i = 0; i < kInstruments; ++i) {
        dbtest::RecordingListener::Use use;
        use.name = "Inst " + std::to_string(i);
        use.rule = ruleNumber(i);
        use.reversed = i % 3 == 0;
        listener.uses.push_back(use);
    }
    std::array<std::atomic<InstrumentMultisample*>, kInstruments> placed;
    // Before C++20 a default-constructed atomic holds no defined value, so each slot is cleared
    // before a thread can read it.
    for (auto& p : placed)
        p.store(nullptr);
    PlacingSink sink(listener, placed);

    std::atomic<bool> stop{false};
    std::atomic<int> nullLoads{0};
    std::atomic<int> rendered{0};

    std::vector<std::thread> loaders;
    for (int t = 0; t < 3; ++t) {
        // t is copied because the loop variable changes while the thread runs; the rest is shared
        // by reference and outlives the joins below.
        loaders.emplace_back([&, t] {
            LoadReporter reporter;
            reporter.layer = t;
            reporter.sink = &sink;
            TwoPassStepper stepper;
            for (int n = 0; n < 8; ++n) {
                // Each thread covers all eight instruments from a different start: thread 0 begins
                // at 0, thread 1 at 3, thread 2 at 6. The same instrument is thus requested by all
                // three, at different moments.
                const int which = (t * 3 + n) % kInstruments;
                const std::string name = "Inst " + std::to_string(which);
                ThinRule caller = ruleNumber(n + t);
                // Odd n loads through the stepper. The 3 instead of 1 is passed for n = 2 and n =
                // 5, so n = 5 combines both variations.
                SoundSourceObject* sound = db.loadInstrumentForLayer(
                    "Alpha", name.c_str(), "", n % 2 ? &stepper : nullptr, &reporter, 1, n % 3 == 2 ? 3 : 1, 0,
                    nullptr, 1, &caller, nullptr);
                if (!sound)
                    nullLoads.fetch_add(1);
            }
        });
    }

    std::thread editor([&] {
        int n = 0;
        while (!stop.load()) {
            {
                std::lock_guard<std::mutex> lock(listener.mutex);
                // Rounds 0 to 7 give rule 1 to each use in turn, rounds 8 to 15 rule 2, and so on.
                // The global rule below changes every round instead, so the two drift through
                // different pairings.
                listener.uses[n % kInstruments].rule = ruleNumber(n / kInstruments + 1);
            }
            db.setGlobalThinRule(ruleNumber(n));
            db.thinLock = n % 5 == 0;
            db.releaseUnusedSpigots();
            ++n;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        // The last round may have left the lock at 1; it is cleared before the final release is
        // checked.
        db.thinLock = 0;
    });

    std::thread audio([&] {
        std::vector<SpigotReader*> readers;
        for (int i = 0; i < 4; ++i)
            readers.push_back(new SpigotReader);
        float left[128], right[128];
        SampleChoiceList choices;
        int block = 0;
        while (!stop.load()) {
            // Instruments advance modulo 8 and readers modulo 4, so reader 0 serves only
            // instruments 0 and 4. A slot stays null until its first load is done.
            InstrumentMultisample* instrument = placed[block % kInstruments].load();
            SpigotReader* reader = readers[block % readers.size()];
            // 7 and 4 share no factor, so the detach reaches every reader in turn, each one at
            // most once in 28 blocks. A reader freed here can attach again in the same block.
            if (reader->getTap() && block % 7 == 0)
                reader->detach();
            if (instrument && !reader->getTap()) {
                // Keys stay within 36 to 59, 24 in all, and the second argument of findZone within
                // 20 to 119. Block 3 gives key 51 and 53.
                const int key = 36 + (block * 5) % 24;
                if (instrument->findZone(key, 20 + (block * 11) % 100, 1, &choices, 0, reader)) {
                    const SampleChoiceEntry* entry = choices.entryAt(0);
                    SampleWaveform* wave = entry ? entry->best.waveform : nullptr;
                    SampleFileSpigot* tap = wave ? wave->getTap() : nullptr;
                    if (tap)
                        reader->attach(tap, 2, 0, 0, 261.63f, 44100.0f);
                }
            }
            for (SpigotReader* r : readers) {
                if (r->getTap()) {
                    // The frame count equals the length of both buffers; raising one means raising
                    // the other.
                    r->render(left, right, 128, 0, nullptr, 0.5f, 0.5f, 0);
                    rendered.fetch_add(1);
                }
            }
            ++block;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        // The readers belong to this thread and are gone before its join returns, so none is left
        // when the final release runs.
        for (SpigotReader* r : readers)
            delete r;
    });

    for (std::thread& loader : loaders)
        loader.join();
    stop.store(true);
    editor.join();
    audio.join();

    EXPECT_EQ(nullLoads.load(), 0);
    EXPECT_EQ(sink.messages.load(), 0);
    // Without this the test could pass without a reader ever having rendered.
    EXPECT_GT(rendered.load(), 0);
    // Every tap a placed sound holds plays the file and root note of its waveform.
    int checked = 0;
    for (auto& p : placed) {
        InstrumentMultisample* instrument = p.load();
        if (!instrument)
            continue;
        for (int z = 0; z < instrument->getZoneCount(); ++z) {
            HitBundle* bundle = instrument->getZone(z)->getHitBundle();
            // A zone without a bundle is skipped by the loop condition.
            for (int s = 0; bundle && s < bundle->getLayerHitStackCount(); ++s) {
                LayerHitStack* stack = bundle->getLayerHitStack(s);
                for (int v = 0; v < stack->getHitVelocityCount(); ++v) {
                    for (int w = 0; w < stack->getHitVelocity(v)->getWaveformCount(); ++w) {
                        SampleWaveform* wave = stack->getHitVelocity(v)->getWaveform(w);
                        SampleFileSpigot* tap = wave->getTap();
                        if (!tap)
                            continue;
                        EXPECT_EQ(tap->allocated, 1);
                        EXPECT_STREQ(tap->path.text(), wave->audioFilePath.text());
                        EXPECT_EQ(tap->rootNote, wave->baseNote);
                        ++checked;
                    }
                }
            }
        }
    }
    // The walk above skips empty slots and waveforms without a tap, so it needs proof that it
    // compared something.
    EXPECT_GT(checked, 0);
    // Nothing in use any more: the release closes every tap.
    {
        // The lock ends with this block, before the release is called.
        std::lock_guard<std::mutex> lock(listener.mutex);
        listener.inUse.clear();
    }
    db.releaseUnusedSpigots();
    EXPECT_EQ(db.activeSpigotCount.load(), 0);
    EXPECT_EQ(db.memoryInUse.load(), 0.0f);
    // db is declared before the listener and so destroyed after it; the listener has to be
    // unregistered while it still exists.
    db.removeListener(&listener);
}
