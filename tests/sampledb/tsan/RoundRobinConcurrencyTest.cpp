// Many voices picking round robins from one velocity layer at once, while
// another thread reserves more room for voice contexts (ThreadSanitizer,
// CTest label "tsan"). Picks never wait and never leave the layer's waveforms.
#include "HitVelocity.h"
#include "SampleFileSpigot.h"
#include "SampleWaveform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(RoundRobinConcurrency, ManyContextsPickFromOneLayer)
{
    SampleFileSpigot tap;
    HitVelocity layer;
    layer.minimum = 1;
    layer.maximum = 127;
    for (int i = 0; i < 8; ++i) {
        auto* w = new SampleWaveform();
        w->roundRobinSequenceNum = i;
        w->setTap(&tap);
        layer.addWaveform(w);
    }
    std::atomic<int> bad{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    int contexts[16];
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            const int modes[] = {1, 2, 3, 1003};
            for (int i = 0; i < 2000; ++i) {
                SampleWaveform* w = layer.pickWaveform(modes[(t + i) % 4], 1, 1, 0, &contexts[t]);
                if (!w || w->roundRobinSequenceNum < 0 || w->roundRobinSequenceNum > 7)
                    bad.fetch_add(1);
            }
        });
    }
    threads.emplace_back([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int n = 1; n <= 64; n += 3)
            layer.reserveRoundRobinStates(n);
    });
    go.store(true);
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GE(layer.roundRobinStateCapacity(), 65);
}
