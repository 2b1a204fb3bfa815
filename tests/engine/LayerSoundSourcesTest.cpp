// A layer's sound-source slots: the range test and the slot's last key and
// velocity, slot 2 falling back to slot 0, emptying a slot, the wave-bank
// path, the preview sample, key 128, sample memory with a shared set, and
// searches that allocate nothing; zones of a sox-made library for a table of
// keys, velocities and slots.
#include "LayerSoundSources.h"

#include "../sampledb/DatabaseFixtures.h"
#include "InstrumentMultisample.h"
#include "PointerArray.h"
#include "SampleChoiceList.h"
#include "SampleDatabaseWithSpigots.h"
#include "SampleFileSpigot.h"
#include "SampleWaveform.h"
#include "StringList.h"
#include "TestSupport.h"
#include "ThreadPool.h"
#include "WaveBank.h"
#include "ZoneFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using brastel::test::AllocationCounter;
using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

namespace {

// The taps of every entry's best choice, in list order.
std::vector<SampleFileSpigot*> chosenTaps(const SampleChoiceList& list)
{
    std::vector<SampleFileSpigot*> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.entryAt(i)->best.waveform ? list.entryAt(i)->best.waveform->getTap() : nullptr);
    return out;
}

} // namespace

TEST(LayerSoundSources, StartsEmptyWithTheFullKeyRange)
{
    LayerSoundSources sources;
    for (int slot = 0; slot < LayerSoundSources::kSlots; ++slot) {
        EXPECT_EQ(sources.getSource(slot), nullptr);
        EXPECT_EQ(sources.getLastKey(slot), 64);
        EXPECT_EQ(sources.getLastVelocity(slot), 64);
        ASSERT_NE(sources.sourceRef(slot), nullptr);
        EXPECT_STREQ(sources.sourceRef(slot)->name.text(), "");
    }
    EXPECT_EQ(sources.getSource(3), nullptr);
    EXPECT_EQ(sources.sourceRef(-1), nullptr);
    EXPECT_EQ(sources.keyLow(), 0);
    EXPECT_EQ(sources.keyHigh(), 127);
    EXPECT_EQ(sources.currentVelocity(), 64);
    EXPECT_EQ(sources.nearestZoneFlag(), 1);
    EXPECT_EQ(sources.waveBank(), nullptr);
    EXPECT_EQ(sources.getPreviewSample(), nullptr);
    EXPECT_EQ(sources.hasKey128Zone(), 0);
    SampleChoiceList list;
    EXPECT_EQ(sources.findZones(60, 100, 0, nullptr, &list, 0, 1, 0, 0), nullptr);
    EXPECT_EQ(list.count(), 0);
}

TEST(LayerSoundSources, RangeTestFindsNothingOutsideButNotesTheSlotsKeyAndVelocity)
{
    MemoryInstrument keys(36, 61, 2, 2);
    LayerSoundSources sources;
    EXPECT_EQ(sources.setSource(keys.instrument.get(), 0, 40, 80), 0);
    EXPECT_EQ(sources.keyLow(), 40);
    EXPECT_EQ(sources.keyHigh(), 80);

    SampleChoiceList list;
    int zones = -1;
    // Below and above the range with the test: nothing, the current velocity
    // stays, the slot's last key and velocity are the note's.
    for (int key : {39, 81}) {
        EXPECT_EQ(sources.findZones(key, 100, 0, &zones, nullptr, 0, 0, 1, 0), nullptr) << key;
        EXPECT_EQ(sources.findZones(key, 100, 0, nullptr, &list, 0, 0, 1, 0), nullptr) << key;
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(zones, -1);
        EXPECT_EQ(sources.currentVelocity(), 64);
        EXPECT_EQ(sources.getLastKey(0), key);
        EXPECT_EQ(sources.getLastVelocity(0), 100);
        EXPECT_EQ(sources.getLastKey(2), 64);
    }
    // Without the test the same note sounds; inside the range it sounds with.
    EXPECT_EQ(sources.findZones(39, 100, 0, &zones, nullptr, 0, 0, 0, 0), keys.tapOf(39));
    EXPECT_EQ(zones, 61);
    EXPECT_EQ(sources.currentVelocity(), 100);
    EXPECT_EQ(sources.findZones(40, 30, 0, nullptr, nullptr, 0, 0, 1, 0), keys.tapOf(40));
    EXPECT_EQ(sources.currentVelocity(), 30);
    EXPECT_EQ(sources.findZones(80, 31, 0, nullptr, &list, 0, 0, 1, 0), nullptr);
    EXPECT_EQ(chosenTaps(list), (std::vector<SampleFileSpigot*>{keys.tapOf(80), keys.tapOf(80)}));
    EXPECT_EQ(sources.currentVelocity(), 31);
}

TEST(LayerSoundSources, SlotTwoFallsBackToTheMainSource)
{
    MemoryInstrument main(36, 61, 2, 2, true, "Main");
    MemoryInstrument legato(36, 61, 1, 1, true, "Legato");
    MemoryInstrument silent(36, 61, 1, 1, false, "Silent");
    LayerSoundSources sources;
    sources.setSource(main.instrument.get(), 0, -1, -1);
    SampleChoiceList list;
    int zones = -1;

    // Slot 2 empty: with the fallback slot 0's zones, without it nothing.
    EXPECT_EQ(sources.findZones(50, 90, 0, &zones, nullptr, 2, 1, 0, 0), main.tapOf(50));
    EXPECT_EQ(zones, 61);
    EXPECT_EQ(sources.findZones(51, 90, 0, nullptr, &list, 2, 1, 0, 0), nullptr);
    EXPECT_EQ(chosenTaps(list), (std::vector<SampleFileSpigot*>{main.tapOf(51), main.tapOf(51)}));
    EXPECT_EQ(sources.getLastKey(2), 51);
    EXPECT_EQ(sources.getLastKey(0), 51);
    zones = -1;
    EXPECT_EQ(sources.findZones(52, 90, 0, &zones, nullptr, 2, 0, 0, 0), nullptr);
    EXPECT_EQ(zones, -1);
    EXPECT_EQ(sources.findZones(52, 90, 0, nullptr, &list, 2, 0, 0, 0), nullptr);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(sources.getLastKey(2), 52);
    EXPECT_EQ(sources.getLastKey(0), 51);

    // Slot 2 with a sample for the note plays its own.
    sources.setSource(legato.instrument.get(), 2, -1, -1);
    EXPECT_EQ(sources.findZones(53, 90, 0, nullptr, nullptr, 2, 1, 0, 0), legato.tapOf(53));
    EXPECT_EQ(sources.findZones(53, 90, 0, nullptr, &list, 2, 1, 0, 0), nullptr);
    EXPECT_EQ(chosenTaps(list), (std::vector<SampleFileSpigot*>{legato.tapOf(53)}));

    // Slot 2 without a sample for the note: slot 0 fills the same list.
    sources.setSource(silent.instrument.get(), 2, -1, -1);
    EXPECT_EQ(sources.findZones(54, 90, 0, &zones, &list, 2, 1, 0, 0), nullptr);
    EXPECT_EQ(zones, 61);
    EXPECT_EQ(chosenTaps(list), (std::vector<SampleFileSpigot*>{main.tapOf(54), main.tapOf(54)}));
    EXPECT_EQ(sources.getLastKey(0), 54);
    EXPECT_EQ(sources.findZones(55, 90, 0, nullptr, nullptr, 2, 1, 0, 0), main.tapOf(55));
    EXPECT_EQ(sources.findZones(55, 90, 0, nullptr, &list, 2, 0, 0, 0), nullptr);
    EXPECT_EQ(list.count(), 0);
    // The key range is the layer's: outside it no slot answers.
    sources.setSource(main.instrument.get(), 0, 60, 127);
    EXPECT_EQ(sources.findZones(56, 90, 0, nullptr, nullptr, 2, 1, 1, 0), nullptr);
    EXPECT_EQ(sources.findZones(60, 90, 0, nullptr, nullptr, 2, 1, 1, 0), main.tapOf(60));
    // An empty slot 0 gives nothing.
    sources.setSource(nullptr, 0, -1, -1);
    EXPECT_EQ(sources.findZones(70, 90, 0, nullptr, &list, 2, 1, 0, 0), nullptr);
    EXPECT_EQ(list.count(), 0);
    // Other slots find nothing and note nothing.
    EXPECT_EQ(sources.findZones(70, 90, 0, nullptr, nullptr, 3, 1, 0, 0), nullptr);
    EXPECT_EQ(sources.getLastKey(3), 64);
}

TEST(LayerSoundSources, EmptyingASlotClearsItsReferenceAndKeepsTheRange)
{
    MemoryInstrument keys(36, 4, 1, 1);
    LayerSoundSources sources;
    EXPECT_EQ(sources.setSource(keys.instrument.get(), 1, 20, 100), 1);
    LibraryItemRef& ref = *sources.sourceRef(1);
    ref.setName("Strings");
    ref.library.assign("Orchestra");
    ref.path.assign("/libraries/Orchestra");
    ref.attributes.setAttribute("Category", "Bowed", false);
    sources.sourceRef(0)->setName("Piano");

    EXPECT_EQ(sources.setSource(nullptr, 1, -1, -1), 1);
    EXPECT_EQ(sources.getSource(1), nullptr);
    EXPECT_STREQ(ref.name.text(), "");
    EXPECT_STREQ(ref.library.text(), "");
    EXPECT_STREQ(ref.path.text(), "");
    EXPECT_EQ(ref.attributes.count(), 0);
    EXPECT_EQ(sources.keyLow(), 20);
    EXPECT_EQ(sources.keyHigh(), 100);
    EXPECT_STREQ(sources.sourceName().text(), "Piano");
    // Only the given ends move; a slot outside 0..2 stores nothing.
    sources.setSource(keys.instrument.get(), 0, -1, 90);
    EXPECT_EQ(sources.keyLow(), 20);
    EXPECT_EQ(sources.keyHigh(), 90);
    EXPECT_EQ(sources.setSource(keys.instrument.get(), 3, 1, 2), 3);
    EXPECT_EQ(sources.keyLow(), 20);
    EXPECT_EQ(sources.getSource(0), keys.instrument.get());
    EXPECT_STREQ(sources.sourceRef(0)->name.text(), "Piano");
}

TEST(LayerSoundSources, AWaveBankAnswersForEverySlot)
{
    const std::string dir = makeTempDir("banks");
    ASSERT_EQ(runCommand(systemPython() + " " + sourcePath("tools/fixtures/soundfont.py") + " make '" + dir + "'"),
              0);
    WaveBank bank;
    ASSERT_EQ(bank.loadBank((dir + "/zones.sf2").c_str(), 0), 1);
    // Preset 0 is "Split": "Low" below key 60, "High" from it.
    ASSERT_EQ(bank.instrumentCount(), 3);
    char name[20];
    bank.instrumentName(0, name);
    ASSERT_STREQ(name, "Split");

    MemoryInstrument keys(36, 61, 1, 1);
    LayerSoundSources sources;
    sources.setSource(keys.instrument.get(), 0, -1, -1);
    sources.setWaveBank(&bank);
    EXPECT_EQ(sources.waveBank(), &bank);
    SampleChoiceList list;
    for (int slot : {0, 1, 2}) {
        EXPECT_EQ(sources.findZones(59, 100, 0, nullptr, nullptr, slot, 0, 0, 0), bank.tapOfWave(bank.waveAt(0)));
        EXPECT_EQ(sources.findZones(60, 100, 0, nullptr, &list, slot, 0, 0, 0), bank.tapOfWave(bank.waveAt(1)));
        EXPECT_EQ(list.count(), 0);
    }
    EXPECT_EQ(sources.currentVelocity(), 100);
    EXPECT_EQ(sources.findZones(60, 100, 7, nullptr, nullptr, 0, 0, 0, 0), nullptr);
    // Preset 1 ("Lone") covers keys 36..48 only: other keys get its first sound.
    ASSERT_NE(bank.tapOfWave(bank.waveAt(2)), nullptr);
    for (int key : {36, 48, 20, 100})
        EXPECT_EQ(sources.findZones(key, 100, 1, nullptr, nullptr, 0, 0, 0, 0), bank.tapOfWave(bank.waveAt(2))) << key;
    // A layer made for a bank plays from it at once.
    LayerSoundSources bankLayer(&bank);
    EXPECT_EQ(bankLayer.waveBank(), &bank);
    EXPECT_EQ(bankLayer.getSource(0), nullptr);
    EXPECT_EQ(bankLayer.findZones(59, 100, 0, nullptr, nullptr, 1, 0, 1, 0), bank.tapOfWave(bank.waveAt(0)));
    EXPECT_EQ(bankLayer.keyLow(), 0);
    EXPECT_EQ(bankLayer.keyHigh(), 127);
    // The range test comes first.
    sources.setSource(keys.instrument.get(), 0, 61, -1);
    EXPECT_EQ(sources.findZones(60, 100, 0, nullptr, nullptr, 0, 0, 1, 0), nullptr);
    sources.setWaveBank(nullptr);
    EXPECT_EQ(sources.findZones(61, 100, 0, nullptr, nullptr, 0, 0, 1, 0), keys.tapOf(61));
}

TEST(LayerSoundSources, PreviewPlaysKeySixtyAtTheCurrentVelocityAndKey128NeedsItsOwnZone)
{
    MemoryInstrument keys(0, 128, 1, 2);
    LayerSoundSources sources;
    sources.setSource(keys.instrument.get(), 0, -1, -1);
    sources.findZones(40, 10, 0, nullptr, nullptr, 1, 0, 0, 0);
    SampleFileSpigot* preview = sources.getPreviewSample();
    EXPECT_EQ(preview, keys.tapOf(60));
    EXPECT_EQ(sources.getLastKey(0), 60);
    EXPECT_EQ(sources.getLastVelocity(0), 10);
    // Keys 0..127 only: key 128 is in the other key range, never nearest.
    EXPECT_EQ(sources.hasKey128Zone(), 0);
    MemoryInstrument high(128, 2, 1, 1);
    sources.setSource(high.instrument.get(), 0, -1, -1);
    EXPECT_EQ(sources.hasKey128Zone(), 1);
    EXPECT_EQ(sources.findZones(129, 100, 0, nullptr, nullptr, 0, 0, 0, 0), high.tapOf(129));
    // A key above 127 takes no nearest zone.
    EXPECT_EQ(sources.findZones(131, 100, 0, nullptr, nullptr, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(sources.findZones(127, 100, 0, nullptr, nullptr, 0, 0, 0, 0), nullptr);
    MemoryInstrument silent(128, 1, 1, 1, false);
    sources.setSource(silent.instrument.get(), 0, -1, -1);
    EXPECT_EQ(sources.hasKey128Zone(), 0);
}

TEST(LayerSoundSources, SearchesAllocateNothing)
{
    // Eight stacks: the list keeps the first four.
    MemoryInstrument main(0, 128, 8, 4, true, "Main");
    MemoryInstrument silent(0, 128, 1, 1, false, "Silent");
    LayerSoundSources sources;
    sources.setSource(main.instrument.get(), 0, 0, 127);
    sources.setSource(silent.instrument.get(), 2, -1, -1);
    SampleChoiceList list;
    // The first search of a context claims its round-robin records.
    sources.findZones(60, 64, 0, nullptr, &list, 0, 0, 1, 0);
    int zones = 0;
    AllocationCounter counter;
    for (int key = 0; key < 128; ++key) {
        sources.findZones(key, key, 0, &zones, &list, 0, 0, 1, 0);
        sources.findZones(key, 127 - key, 0, nullptr, nullptr, 2, 1, 1, 0);
        sources.findZones(key, 64, 0, nullptr, &list, 2, 1, 0, 0);
    }
    sources.getPreviewSample();
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    EXPECT_EQ(chosenTaps(list), std::vector<SampleFileSpigot*>(SampleChoiceList::kCapacity, main.tapOf(127)));
}

TEST(LayerSoundSources, SampleMemoryCountsEachWaveformOnceWithASharedSet)
{
    // Two zones each reach both bundles of the group: every waveform is met
    // twice and counted once.
    MemoryInstrument pair(60, 2, 2, 3);
    MemoryInstrument other(70, 1, 1, 1);
    const float pairBytes = 2 * 3 * 2 * 4.0f * (1060 + 1061);
    const float otherBytes = 2 * 4.0f * 1070;
    LayerSoundSources a;
    LayerSoundSources b;
    EXPECT_EQ(a.getSampleMemory(nullptr), 0.0f);
    a.setSource(pair.instrument.get(), 0, -1, -1);
    b.setSource(pair.instrument.get(), 0, -1, -1);
    b.setSource(other.instrument.get(), 2, -1, -1);
    EXPECT_EQ(a.getSampleMemory(nullptr), pairBytes);
    EXPECT_EQ(b.getSampleMemory(nullptr), pairBytes + otherBytes);
    PointerArray shared;
    EXPECT_EQ(a.getSampleMemory(&shared), pairBytes);
    EXPECT_EQ(shared.count(), 2 * 2 * 3);
    EXPECT_EQ(b.getSampleMemory(&shared), otherBytes);
    EXPECT_EQ(a.getSampleMemory(&shared), 0.0f);
    // The same source in two slots of one layer counts once too.
    a.setSource(pair.instrument.get(), 1, -1, -1);
    EXPECT_EQ(a.getSampleMemory(nullptr), pairBytes);
    // Waveforms without taps hold no memory.
    MemoryInstrument silent(80, 3, 1, 1, false);
    LayerSoundSources c;
    c.setSource(silent.instrument.get(), 0, -1, -1);
    EXPECT_EQ(c.getSampleMemory(nullptr), 0.0f);
}

namespace {

// A library written by the fixture script (two instruments of three keys,
// 36, 41 and 46, two velocity layers, WAV files made by sox) loaded whole.
struct LoadedLibrary {
    LoadedLibrary()
    {
        ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
        ThreadPool::configureSubPool(1, 2, "Streaming", 2);
        root = makeTempDir("layerlib");
        dbtest::makeLibrary(root, "Keys", "--instruments 2 --keys 3 --layers 2 --rounds 1 --formats wav");
        StringList roots;
        roots.addCString(root.c_str());
        db.addListener(roots, &listener);
    }
    ~LoadedLibrary() { db.removeListener(&listener); }
    InstrumentMultisample* load(const char* sound)
    {
        static const ThinRule keepAll(false);
        auto* instrument = static_cast<InstrumentMultisample*>(db.loadInstrumentForLayer(
            "Keys", sound, "", nullptr, nullptr, 1, kSpigotWhole, 0, nullptr, 1, &keepAll, nullptr));
        // In use from now on: the next load releases the sounds nobody uses.
        std::lock_guard<std::mutex> lock(listener.mutex);
        listener.inUse.push_back(instrument);
        return instrument;
    }
    std::string root;
    SampleDatabaseWithSpigots db{0};
    dbtest::RecordingListener listener;
};

// "Samples 0/AudioFiles/k41.wav" of a chosen waveform (its path's last
// three components), and its velocity layer's range.
std::string describe(const SampleChoiceSlot& slot)
{
    if (!slot.waveform || !slot.waveform->getTap())
        return "none";
    std::string path = slot.waveform->getTap()->path.text();
    size_t cut = path.size();
    for (int i = 0; i < 3 && cut != std::string::npos; ++i)
        cut = path.rfind('/', cut - 1);
    return path.substr(cut + 1) + " " + std::to_string(slot.velocityLayer->minimum) + ".." +
           std::to_string(slot.velocityLayer->maximum);
}

} // namespace

TEST(LayerSoundSources, ZonesOfASoxMadeLibrary)
{
    LoadedLibrary library;
    InstrumentMultisample* inst0 = library.load("Inst 0");
    InstrumentMultisample* inst1 = library.load("Inst 1");
    ASSERT_NE(inst0, nullptr);
    ASSERT_NE(inst1, nullptr);
    LayerSoundSources sources;
    sources.setSource(inst0, 0, 24, 108);
    sources.setSource(inst1, 1, -1, -1);

    // Zones 0..38, 39..43 and 44..127 play keys 36, 41 and 46; velocity
    // layers 1..63 and 64..127; slot 2 is empty and falls back.
    struct Case {
        int key, velocity, slot, fallBack;
        const char* expected;
    };
    const Case cases[] = {
        {24, 1, 0, 0, "Samples 0/AudioFiles/k36.wav 1..63"},
        {38, 63, 0, 0, "Samples 0/AudioFiles/k36.wav 1..63"},
        {39, 64, 0, 0, "Samples 0/AudioFiles/k41.wav 64..127"},
        {43, 127, 0, 0, "Samples 0/AudioFiles/k41.wav 64..127"},
        {44, 20, 0, 0, "Samples 0/AudioFiles/k46.wav 1..63"},
        {108, 100, 0, 0, "Samples 0/AudioFiles/k46.wav 64..127"},
        {23, 100, 0, 0, "none"},
        {109, 100, 0, 0, "none"},
        {40, 10, 1, 0, "Samples 1/AudioFiles/k41.wav 1..63"},
        {60, 90, 1, 1, "Samples 1/AudioFiles/k46.wav 64..127"},
        {30, 90, 2, 1, "Samples 0/AudioFiles/k36.wav 64..127"},
        {42, 5, 2, 1, "Samples 0/AudioFiles/k41.wav 1..63"},
        {42, 5, 2, 0, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + "/" + std::to_string(c.velocity) + " slot " + std::to_string(c.slot));
        SampleChoiceList list;
        int zones = 0;
        EXPECT_EQ(sources.findZones(c.key, c.velocity, 0, &zones, &list, c.slot, c.fallBack, 1, 0), nullptr);
        // Stacks "DI" and "Mic" play the same file.
        const std::string expected = c.expected;
        if (expected == "none") {
            EXPECT_EQ(list.count(), 0);
            continue;
        }
        ASSERT_EQ(list.count(), 2);
        EXPECT_EQ(describe(list.entryAt(0)->best), expected);
        EXPECT_EQ(describe(list.entryAt(1)->best), expected);
        EXPECT_EQ(zones, 3);
        EXPECT_EQ(sources.findZones(c.key, c.velocity, 0, nullptr, nullptr, c.slot, c.fallBack, 1, 0),
                  list.entryAt(0)->best.waveform->getTap());
        EXPECT_EQ(sources.getLastKey(c.slot), c.key);
        EXPECT_EQ(sources.getLastVelocity(c.slot), c.velocity);
    }
}

TEST(LayerSoundSources, ALoadedSampleSharedByTwoLayersCountsOnce)
{
    LoadedLibrary library;
    InstrumentMultisample* inst0 = library.load("Inst 0");
    ASSERT_NE(inst0, nullptr);
    // Every waveform of the instrument: 3 keys x 2 stacks x 2 layers, each
    // 2 channels of the sox file's frames.
    std::string frames;
    const std::string file = library.root + "/Keys/SampledInstruments/Samples 0/AudioFiles/k36.wav";
    ASSERT_EQ(runCommand("soxi -s '" + file + "'", &frames), 0);
    const float bytes = 3 * 2 * 2 * 2 * 4.0f * std::stof(frames);
    LayerSoundSources layerA;
    LayerSoundSources layerB;
    layerA.setSource(inst0, 0, -1, -1);
    layerB.setSource(inst0, 2, -1, -1);
    EXPECT_EQ(layerA.getSampleMemory(nullptr), bytes);
    EXPECT_EQ(layerB.getSampleMemory(nullptr), bytes);
    PointerArray shared;
    EXPECT_EQ(layerA.getSampleMemory(&shared) + layerB.getSampleMemory(&shared), bytes);
}
