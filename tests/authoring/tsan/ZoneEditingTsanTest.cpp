// The zone editor reshaping the instrument a part is playing: a thread renders
// the part's notes over every zone while the main thread moves boundaries,
// retunes samples (replacing their taps), inserts samples and deletes samples,
// velocity layers and zones. Each change holds the load mutex and the part's
// engine (the render skips its block meanwhile) and sounding voices keep only
// their taps, so ThreadSanitizer sees no race and AddressSanitizer (the same
// test built in the test build) no read of a freed record.
#include "../../master/LayerSourceLibrary.h"
#include "AudioBlock.h"
#include "InstrumentMultisample.h"
#include "LayerSoundSources.h"
#include "MultisampleZone.h"
#include "PreferenceStore.h"
#include "ZoneEditing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(ZoneEditingTsan, EditsWhileThePartRendersItsNotes)
{
    LayerSourceLibrary library;
    writePreferenceString("RhEngine", "ProgressiveSoundsourceLoading", "0.0", false);
    auto part = library.makePart();
    part->RhEngine::setParameter(RhLayeredSynth::layerParameter(0, RhLayeredSynth::kTypePlace), 0, 0,
                                 indexToParameterValue(RhLayeredSynth::kSourceTypeLoaded));
    part->settle();
    LibraryItemRef item;
    nameItem(item, "Piano");
    part->setLayerSoundSource(0, &item, nullptr, 0, 0);
    ASSERT_TRUE(waitForLoads(*part));
    SoundSourceObject* source = part->layerSources(0).getSource(0);
    ASSERT_TRUE(source && source->isMultisample());
    auto* instrument = static_cast<InstrumentMultisample*>(source);
    zone_editing::captureReferences(instrument);
    const std::string tone = brastel::test::makeTempDir("zonetsan") + "/drop.wav";
    ASSERT_EQ(brastel::test::runCommand("sox -n -r 44100 -b 16 -c 1 '" + tone + "' synth 0.1 sine 330"), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        AudioBlockList block;
        block.setLength(128);
        AudioBlockList* outputs[1] = {&block};
        for (int i = 0; !stop.load(); ++i) {
            part->auditionNote(36 + 12 * (i % 3), 30 + 40 * (i % 3), 256, 0);
            part->render(outputs, 128, 1.0f, 0.5f, 1, 0);
            blocks.fetch_add(1);
        }
    });

    ZoneEditSelection selection;
    selection.libraryEdit = 1;
    selection.engine = part.get();
    for (int round = 0; round < 3; ++round) {
        for (int cents : {100, -50, 0}) {
            zone_editing::applySampleOffsets(&library.database, instrument, zone_editing::SampleFilter(),
                                             zone_editing::pitchOffsetRatio(cents), zone_editing::gainOffsetFactor(2),
                                             false, part.get());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        selection.note = 48;
        selection.velocity = 100;
        if (MultisampleZone* zone = zone_editing::zoneAt(instrument, 48, 100))
            zone_editing::adjustRange(instrument, selection, zone_editing::kUpperKey, zone->maxPitch + 1, zone,
                                      nullptr);
        zone_editing::insertSample(&library.database, instrument, "Keys", 40 + round, 64, tone.c_str(), part.get());
        std::vector<SampleWaveform*> samples;
        selection.note = 40 + round;
        selection.velocity = 64;
        zone_editing::collectSelectedSamples(instrument, selection, samples);
        if (!samples.empty())
            zone_editing::deleteSelectedSample(instrument, selection, samples.back());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    selection.note = 36;
    selection.velocity = 100;
    zone_editing::removeSelectedVelocity(instrument, selection);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (const int note : {36, 48, 60}) {
        selection.note = note;
        zone_editing::deleteSelectedZone(instrument, selection);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    library.database.settleSpigots();
    const int before = blocks.load();
    while (blocks.load() < before + 20)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 20);
    library.forget(part.get());
    part.reset();
    writePreferenceString("RhEngine", "ProgressiveSoundsourceLoading", "1.0", false);
}
