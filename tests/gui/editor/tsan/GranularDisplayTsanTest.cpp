// The granular display drawn while a host's audio thread plays the grains it shows:
// the product's master plays 24 granular notes on part 0's layer A, block after block,
// starting and ending notes so that voices are freed and reused, while the main thread
// draws the display again and again. Every draw copies the voices' grains under the
// engine's locks (or, finding one held, draws its last copy), so ThreadSanitizer sees no
// race and the audio thread is never kept waiting.
#include "../../../master/VexoMasterAudio.h"
#include "DrawContext.h"
#include "GranularDisplay.h"
#include "GranularPane.h"
#include "BitmapButtons.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(GranularDisplayTsan, DrawsCopiesOfTheGrainsWhileTheAudioThreadPlaysAndReusesVoices)
{
    VexoDadudOzuduv master;
    startPlaying(master);
    loadVoicePatch(master, "granulartsan", synthesisPatch(1));
    constexpr int kPart = 756, kLayer = 7;
    master.setParameter(kPart + kLayer + 25, 0, 0, indexToParameterValue(2));  // granular
    master.setParameter(kPart + kLayer + 26, 0, 0, 1.0f);                      // multiplier on
    master.runMainThreadTasks();
    auto* engine = master.part(0);

    auto* pane = new GranularPane(0, 0, kPart + kLayer, nullptr, engine, kLayer, nullptr, nullptr, nullptr, nullptr, 0);
    pane->granularSwitch()->setValue(1.0f);
    GranularDisplay* display = pane->display();

    for (int key = 40; key < 64; ++key)
        sendNote(master, 0x90, key, 100);
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        HostOutputs out(64);
        long block = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            // Every 40 blocks one key ends and another starts: voices are freed and reused.
            if (block % 40 == 0) {
                const int key = 40 + int(block / 40 % 24);
                sendNote(master, 0x80, key, 0);
                sendNote(master, 0x90, key, 90);
            }
            master.processReplacing(nullptr, out.pointers, 64);
            // A host's pace: 64 frames last 1.3 ms at 48 kHz; the render takes part of it.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            ++block;
            blocks.store(block, std::memory_order_relaxed);
        }
    });

    // Draws go on until the two threads have overlapped long enough: 400 draws, 100 of
    // them between blocks, beside 2000 blocks (a busy machine takes longer for them;
    // the bound is only for a thread that never gets its turn).
    kit::DrawContext context(900, 200);
    int draws = 0, busy = 0, withVoices = 0, grains = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(400);
    while ((draws < 400 || draws - busy <= 100 || blocks.load() < 2000) &&
           std::chrono::steady_clock::now() < deadline) {
        if (draws % 20 == 0)
            master.runMainThreadTasks();
        if (draws % 50 == 0)
            pane->setParameter(kPart + kLayer, indexToParameterValue(1));  // the outline again
        display->draw(&context);
        ++draws;
        busy += display->lastCopyBusy() ? 1 : 0;
        withVoices += display->trackedCount() > 0 ? 1 : 0;
        grains += display->lastGrainCount();
        EXPECT_LE(display->trackedCount(), GranularDisplay::kTrackedVoices);
    }
    stop.store(true);
    audio.join();
    EXPECT_GE(draws, 400);
    EXPECT_GE(blocks.load(), 2000);
    EXPECT_GT(withVoices, draws / 2);
    EXPECT_GT(grains, 0);
    // The copies get their turn between the blocks (how often depends on how long a
    // block takes here, under the sanitizer).
    EXPECT_GT(draws - busy, 100) << busy << " of " << draws << " found the engine busy";
    pane->forget();
}
