// The multi as a listener of the sample database while loads on other
// threads ask it for the sounds in use and the thinning of a sound: the
// master leaves the database before its parts go, so no question reaches a
// part that is being torn down.
#include "../MultiMasterFakes.h"
#include "PointerArray.h"
#include "SampleDatabaseWithSpigots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Parts that name a sound in one slot and play one object, set up before the
// master joins the database.
class SlotMulti : public Multi {
public:
    explicit SlotMulti(SoundSourceObject* object) : Multi(2), object_(object) {}
    MasterPart* createPartEngine(int i, void* arg) override
    {
        auto* part = static_cast<FakePart*>(Multi::createPartEngine(i, arg));
        FakePart::Slot slot;
        slot.name = "Grand";
        slot.library = "Keys";
        part->slots = {slot};
        part->sources = {object_};
        return part;
    }

private:
    SoundSourceObject* object_;
};

TEST(MultiDatabaseThreads, TeardownWhileLoadsAskTheListeners)
{
    ScopedStore store;
    SampleDatabaseWithSpigots* db = SampleDatabaseWithSpigots::getInstance();
    alignas(8) static char objects[2][8];
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    std::thread loader([&] {
        LibraryItemRef sound;
        sound.setName("Grand");
        sound.library.assign("Keys");
        while (!stop.load()) {
            PointerArray used;
            db->collectSoundsInUse(used);
            std::lock_guard<std::mutex> lock(sampleDatabaseListenerMutex());
            for (int i = 0; i < db->listeners.count(); ++i) {
                ThinRule rule(false);
                int count = 0, reverse = 0;
                static_cast<SampleDatabaseListener*>(db->listeners.at(i))
                    ->getThinInformationFromAll(sound, count, rule, reverse);
                if (count > 0)
                    answers.fetch_add(1);
            }
        }
    });
    for (int round = 0; round < 4; ++round) {
        auto multi = std::make_unique<SlotMulti>(reinterpret_cast<SoundSourceObject*>(objects[round & 1]));
        // The parts are built before the master joins the database; the
        // loader may ask from then on.
        multi->constructPartEngines(nullptr);
        const int before = answers.load();
        while (answers.load() == before)
            std::this_thread::yield();
        multi.reset();
    }
    stop = true;
    loader.join();
    std::lock_guard<std::mutex> lock(sampleDatabaseListenerMutex());
    EXPECT_EQ(db->listeners.count(), 0);
}

}  // namespace
