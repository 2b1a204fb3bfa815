// Loads by name asked for from the audio thread while the main thread stops
// them and a pool thread performs them, and the master torn down at the end:
// no data race, no job touching a master that is gone.
#include "DadudOzuduv.h"
#include "Index.h"
#include "../MasterTestEngine.h"
#include "../StandInPart.h"
#include "MidiLearn.h"
#include "ThreadPool.h"
#include "VstEventRecords.h"

#include "../../sampledb/IndexFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class LoadingPart : public StandInPart {
public:
    int loadPatchFile(const char*, const char*, uint32_t) override
    {
        loads.fetch_add(1);
        return 0;
    }
    // Atomic because loads are counted on a pool thread while the test thread reads the total.
    std::atomic<int> loads{0};
};

class LoadingMulti : public DadudOzuduv {
public:
    LoadingMulti() : DadudOzuduv(2) {}
    // Called here, while the object is still a LoadingMulti, so a job that is still running finds
    // the searchIndex override and the index pointer in place.
    ~LoadingMulti() override { cleanup(); }
    MasterPart* createPartEngine(int, void*) override { return new LoadingPart; }
    Index* searchIndex(int) override { return index; }
    // Borrowed from the test, which sets it before the audio thread starts and keeps the index
    // alive past the delete.
    Index* index = nullptr;
};

TEST(MasterNamedLoadThreads, AudioThreadQueuesWhileTheMainThreadStopsAndTearsDown)
{
    ScopedStore store;
    const std::string root = brastel::test::makeTempDir("tsanloads");
    indexfixtures::writeItem(root + "/P/Pads/Warm.brsp", "Mood=Soft;");
    PointerArray libraries;
    libraries.addPointer(indexfixtures::makeLibrary(root + "/P", "Factory", nullptr, 0, "brsp"));
    Index index(libraries, -1);
    ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
    ThreadPool::addJob(nullptr, [](void*) {}, 1, 0, false, true);
    LibraryItemRef warm;
    warm.name.assign("Warm");
    warm.library.assign("Factory");

    VstMidiEvent change{};
    change.type = kVstMidiEventType;
    change.byteSize = 32;
    // A program change on the first channel, program 3. The learn added in each round carries the
    // same status and number, with the Warm item as what to load.
    change.midiData[0] = char(0xC0);
    change.midiData[1] = 3;
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&change);

    int total = 0;
    for (int round = 0; round < 4; ++round) {
        auto* multi = new LoadingMulti;
        multi->index = &index;
        multi->constructPartEngines(nullptr);
        multi->addLearn(888888888 + 1, 0xC0, 3, -1, 0, 0, 0, 0, &warm, 0, 0);
        std::atomic<bool> stop{false};
        std::thread audio([&] {
            while (!stop.load()) {
                // While the audio thread runs, it alone touches this record; the main thread fills
                // it in beforehand.
                change.midiData[0] = char(0xC0);
                multi->processEvents(&list);
                std::this_thread::yield();
            }
        });
        for (int i = 0; i < 50; ++i) {
            multi->stopNamedLoads();
            multi->drainAudioNotices();
            // The pause gives the pool time to perform loads between two stops, which the final
            // count above zero depends on.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        stop.store(true);
        // The audio thread calls into multi, so it has to end before the delete.
        audio.join();
        // Read before the delete because the part goes with its master. A load that finishes later
        // is missed, so total is a lower bound.
        total += static_cast<LoadingPart*>(multi->part(1))->loads.load();
        delete multi;  // waits for a running load, drops the queued ones
    }
    ThreadPool::waitUntilAllThreadsIdle();
    EXPECT_GT(total, 0);
}

} // namespace
