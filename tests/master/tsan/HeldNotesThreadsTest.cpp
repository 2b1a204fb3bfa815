// Notes pressed and released on the audio thread while the editor's idle step
// reads the master's held-note tables: no data race, no wait, and every table read
// is one the note stream can leave (each held note at its own velocity).
#include "DadudOzuduv.h"
#include "../MasterTestEngine.h"
#include "../StandInPart.h"
#include "VstEventRecords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class HeldNotesMulti : public DadudOzuduv {
public:
    HeldNotesMulti() : DadudOzuduv(2) {}
    ~HeldNotesMulti() override { cleanup(); }
    MasterPart* createPartEngine(int, void*) override { return new StandInPart; }
};

TEST(HeldNotesThreads, TheIdleStepReadsTablesWhileTheAudioThreadPlays)
{
    ScopedStore store;
    HeldNotesMulti multi;
    multi.constructPartEngines(nullptr);
    VstMidiEvent note{};
    note.type = kVstMidiEventType;
    note.byteSize = 32;
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&note);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        // Notes 40..57 each struck at velocity note + 10, then released, over and over.
        for (int round = 0; !stop.load(); ++round) {
            const int key = 40 + round % 18;
            note.midiData[0] = char(round / 18 % 2 ? 0x80 : 0x90);
            note.midiData[1] = char(key);
            note.midiData[2] = char(key + 10);
            multi.processEvents(&list);
        }
    });
    int wrong = 0;
    long seenHeld = 0;
    for (int i = 0; i < 3000; ++i) {
        int notes[128], velocities[128];
        multi.getHeldNotes(notes, velocities);
        for (int n = 0; n < 128; ++n) {
            const bool playable = n >= 40 && n < 58;
            if (notes[n] < 0 || notes[n] > 1 || (!playable && notes[n] != 0))
                ++wrong;
            if (velocities[n] != 0 && !(n >= 50 && n < 68))
                ++wrong;
            seenHeld += notes[n];
        }
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(seenHeld, 0);
}

} // namespace
