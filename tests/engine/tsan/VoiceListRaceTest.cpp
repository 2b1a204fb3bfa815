// The audio thread links and unlinks voices and changes their released flag
// while the arpeggiator and the editor read the part's sounding notes and
// voice records: ThreadSanitizer must see no race, and every read must be one
// whole published list - each note with its own key and state pointers, in
// start order, never a torn mix of two lists.
#include "../PartEngineUnderTest.h"
#include "SynthVoice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Checker : SynthEngine::SoundingNoteCollector {
    void add(const SynthEngine::SoundingNote& n) override
    {
        if (n.secondNote != n.note + 1000 || n.note <= last)
            ++torn;
        last = n.note;
        ++seen;
    }
    int last = -1;
    long seen = 0;
    long torn = 0;
};

} // namespace

TEST(VoiceListRace, ReadersSeeOnlyWholePublishedLists)
{
    PartEngineUnderTest engine;
    constexpr int kVoices = 6;
    std::vector<std::unique_ptr<SynthVoice>> voices;
    for (int i = 0; i < kVoices; ++i) {
        voices.push_back(std::make_unique<SynthVoice>(i));
        voices.back()->note = 10 * i;
        voices.back()->key = 10 * i + 1000;
    }
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::atomic<long> readsDone{0};
    std::thread audio([&] {
        long round = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            // Voices start in note order, and a prefix of them leaves again.
            for (int i = 0; i < kVoices; ++i)
                engine.linkActiveVoice(voices[i].get());
            voices[round % kVoices]->released = 1;
            engine.publishActiveVoices();
            // A reader only finishes a copy while the list stands still, and
            // the longest still moment is otherwise the empty list between
            // rounds: now and then hold a full list until two reads have
            // begun and ended on it, so whole full lists are read too.
            if (round % 16 == 0) {
                const long before = readsDone.load();
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
                while (readsDone.load() < before + 2 && !stop.load(std::memory_order_relaxed) &&
                       std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
            }
            voices[round % kVoices]->released = 0;
            for (int i = 0; i < int(round % kVoices); ++i)
                engine.unlinkActiveVoice(voices[i].get());
            engine.unlinkActiveVoices();
            ++round;
            changes.fetch_add(1, std::memory_order_relaxed);
        }
    });
    long torn = 0;
    long seen = 0;
    long reads = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((reads < 20000 || changes.load() < 2000) && std::chrono::steady_clock::now() < deadline) {
        Checker checker;
        engine.listSoundingNotes(checker);
        torn += checker.torn;
        seen += checker.seen;
        SynthEngine::VoiceInfo records[kVoices];
        const int filled = engine.fillVoiceInfo(records, kVoices, 1);
        int last = -1;
        for (int i = 0; i < filled; ++i) {
            const int k = records[i].note / 10;
            if (k < 0 || k >= kVoices || records[i].note <= last ||
                records[i].identifiers[0] != records[i].note + 1000 ||
                records[i].samplePlayback != &voices[k]->sampleVoice(1) ||
                records[i].oscillator != &voices[k]->layerOscillator(1))
                ++torn;
            last = records[i].note;
        }
        ++reads;
        readsDone.store(reads);
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(seen, 0);
    EXPECT_GT(changes.load(), 100);
}
