// A part's layer slots loaded from several threads at once (the main thread
// with its companions through the background loader, an editor thread
// loading synchronously, the loader's worker) while a simulated audio thread
// renders notes that search both layers' zones and the multi asks for the
// sounds in use; then a cancel in the middle of loads.
//
// Loads place whole sounds here (progressive loading off): a progressive
// load places its sound after the first pass and the database attaches the
// later passes to it in place.
#include "../LayerSourceLibrary.h"
#include "AudioBlock.h"
#include "PreferenceStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(LayerSlotLoadThreads, LoadsWhileTheAudioThreadRenders)
{
    LayerSourceLibrary library;
    writePreferenceString("RhEngine", "ProgressiveSoundsourceLoading", "0.0", false);
    auto part = library.makePart();
    for (int layer = 0; layer < 2; ++layer)
        part->RhEngine::setParameter(RhLayeredSynth::layerParameter(layer, RhLayeredSynth::kTypePlace), 0, 0,
                                     indexToParameterValue(RhLayeredSynth::kSourceTypeLoaded));
    part->settle();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};

    std::thread audio([&] {
        AudioBlockList block;
        block.setLength(128);
        AudioBlockList* outputs[1] = {&block};
        for (int i = 0; !stop.load(); ++i) {
            part->auditionNote(36 + 12 * (i % 3), 100, 256, 0);
            part->render(outputs, 128, 1.0f, 0.5f, 1, 0);
            blocks.fetch_add(1);
        }
    });
    std::thread editor([&] {
        for (int round = 0; round < 4; ++round) {
            LibraryItemRef item;
            nameItem(item, "Pad");
            part->reloadLayerSlot(1, &item, 0, 0, nullptr);
        }
    });
    std::thread multi([&] {
        while (!stop.load()) {
            PointerArray sounds;
            library.listener.collectSoundsInUse(sounds);
            int count = 0, reverse = 0;
            ThinRule rule(false);
            LibraryItemRef item;
            nameItem(item, "Organ");
            library.listener.getThinInformationFromAll(item, count, rule, reverse);
        }
    });

    for (const char* name : {"Piano", "Organ"}) {
        LibraryItemRef item;
        nameItem(item, name);
        part->setLayerSoundSource(0, &item, nullptr, 0, 0);
    }
    editor.join();
    EXPECT_TRUE(waitForLoads(*part));
    EXPECT_EQ(slotName(*part, 0, 0), "Organ");
    EXPECT_EQ(slotName(*part, 0, 1), "Organ Rel");
    EXPECT_EQ(slotName(*part, 0, 2), "");
    EXPECT_EQ(slotName(*part, 1, 0), "Pad");

    // Loads stopped in the middle: nothing stays counted.
    LibraryItemRef piano;
    nameItem(piano, "Piano");
    part->setLayerSoundSource(1, &piano, nullptr, 0, 0);
    part->stopBackgroundJobs(1);
    EXPECT_EQ(part->loadsQueued(), 0);
    EXPECT_EQ(part->loadsUnfinished(), 0);
    EXPECT_EQ(part->isLoadPending(), 0);

    stop.store(true);
    audio.join();
    multi.join();
    EXPECT_GT(blocks.load(), 0);
    library.forget(part.get());
    part.reset();
    writePreferenceString("RhEngine", "ProgressiveSoundsourceLoading", "1.0", false);
}
