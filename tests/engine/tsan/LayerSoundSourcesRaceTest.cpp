// A loader thread swaps the objects of a layer's slots (emptying them, which
// clears their references) while an audio thread searches zones and the
// editor reads the last keys: the slot objects, the range and the last
// values are published without locks, so ThreadSanitizer must see no race,
// and every answer must come from one of the two instruments.
#include "../ZoneFixtures.h"
#include "LayerSoundSources.h"
#include "SampleChoiceList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

TEST(LayerSoundSourcesRace, SlotsChangeWhileVoicesSearch)
{
    MemoryInstrument first(0, 128, 2, 2, true, "First");
    MemoryInstrument second(0, 128, 1, 2, true, "Second");
    std::set<SampleFileSpigot*> known;
    for (int k = 0; k < 128; ++k) {
        known.insert(first.tapOf(k));
        known.insert(second.tapOf(k));
    }
    LayerSoundSources sources;
    sources.setSource(first.instrument.get(), 0, -1, -1);
    std::atomic<bool> stop{false};
    std::atomic<int> searches{0};
    std::atomic<int> strangers{0};

    std::thread audio([&] {
        SampleChoiceList list;
        int key = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            SampleFileSpigot* tap = sources.findZones(key, 100, 0, nullptr, nullptr, 2, 1, 1, 0);
            if (tap && !known.count(tap))
                strangers.fetch_add(1);
            sources.findZones(key, 64, 0, nullptr, &list, 0, 0, 1, 0);
            for (int i = 0; i < list.count(); ++i)
                if (list.entryAt(i)->best.waveform && !known.count(list.entryAt(i)->best.waveform->getTap()))
                    strangers.fetch_add(1);
            key = (key + 1) & 127;
            searches.fetch_add(1, std::memory_order_relaxed);
        }
    });
    std::thread editor([&] {
        long sum = 0;
        while (!stop.load(std::memory_order_relaxed))
            for (int s = 0; s < 3; ++s)
                sum += sources.getLastKey(s) + sources.getLastVelocity(s) + sources.currentVelocity();
        EXPECT_GT(sum, 0);
    });

    for (int round = 0; round < 2000; ++round) {
        InstrumentMultisample* pick = round % 3 == 0 ? second.instrument.get() : first.instrument.get();
        sources.setSource(round % 5 == 0 ? nullptr : pick, 0, round % 7, 127 - round % 11);
        sources.sourceRef(2)->setName(round % 2 ? "Legato" : "Other");
        sources.setSource(round % 2 ? pick : nullptr, 2, -1, -1);
    }
    sources.setSource(first.instrument.get(), 0, 0, 127);
    const int before = searches.load();
    while (searches.load() < before + 256)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    editor.join();
    EXPECT_EQ(strangers.load(), 0);
    EXPECT_EQ(sources.findZones(60, 100, 0, nullptr, nullptr, 0, 0, 1, 0), first.tapOf(60));
}
