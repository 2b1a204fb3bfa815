// One thread sets part parameters (plain places, the Vorl axes, the velocity
// curve) while the audio side consumes the changed marks and note starts read
// the velocity table: ThreadSanitizer must see no race, and every table entry
// read must come from one of the two curves, never a half-built table.
#include "../PartEngineUnderTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(ParameterSettingRace, SettingWhileTheAudioSideWalksTheChanges)
{
    PartEngineUnderTest engine;
    for (int p = 2514; p <= 2517; ++p)
        engine.setParameter(p, 0, 0, 0.5f);
    std::atomic<bool> done{false};
    long reads = 0;
    long foreign = 0;
    std::thread audio([&] {
        while (!done.load(std::memory_order_acquire)) {
            engine.flushParameterChanges();
            for (int k = 0; k < 128; ++k) {
                const int e = engine.velocityTableEntry(k);
                if (e != k && e != (2 * k > 127 ? 127 : 2 * k))
                    ++foreign;
                ++reads;
            }
            (void)engine.getParameterValue(2536);
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    int round = 0;
    while (std::chrono::steady_clock::now() < end && round < 2000) {
        engine.setParameter(2516, 0, 0, round % 2 ? 1.0f : 0.5f);
        engine.setParameter(100 + round % 50, 0, 0, 0.01f * float(round % 100));
        engine.setParameter(2536, 0, 0, 1.5f);
        ++round;
    }
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_GT(round, 10);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(foreign, 0);
    EXPECT_NEAR(engine.getParameterValue(2536), 0.5f, 1e-6f);
}
