// The wah's controls set from an editor thread while the audio thread
// processes: cutoff and Q changes start table designs that the audio thread
// makes in slices and hands over by one pointer store; the tables in use
// are never written meanwhile.
#include "EffectsRack.h"
#include "ModelUnits.h"
#include "WahWah.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

TEST(WahDesignRace, ControlsChangeWhileTheAudioThreadDesignsAndPlays)
{
    registerModelUnits();
    std::unique_ptr<EffectUnit> created(EffectsRack::createUnit(13));
    auto& wah = dynamic_cast<WahWah&>(*created);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> l(128), r(128);
        float* io[2] = {l.data(), r.data()};
        unsigned seed = 1;
        while (!stop.load()) {
            for (int i = 0; i < 128; ++i) {
                seed = seed * 1664525u + 1013904223u;
                l[i] = r[i] = float(seed >> 9) / float(1u << 23) - 1.0f;
            }
            wah.processChannels(io, io, 128);
            for (float v : l)
                ASSERT_TRUE(std::isfinite(v));
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const float v = float(i % 100) / 100.0f;
        wah.setParameter(WahWah::kCutoff, v);
        wah.setParameter(WahWah::kQ, 1.0f - v);
        wah.setParameter(WahWah::kSource, i % 3 == 0 ? 0.02f : 0.0f);
        wah.setParameter(WahWah::kAttack, v);
        char text[kEffectTextSize];
        wah.getParameterDisplay(WahWah::kCutoff, text, EffectsRack::kCurrentValue);
        if (i % 200 == 0)
            std::this_thread::yield();
    }
    // Let the last design finish.
    while (blocks.load() < 200)
        std::this_thread::yield();
    const int seen = blocks.load();
    while (blocks.load() < seen + 40)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_FALSE(wah.filter().designPending());
    EXPECT_EQ(wah.filter().tables().cutoff, 0.99f);
    EXPECT_EQ(wah.filter().tables().q, 1.0f - 0.99f);
}
