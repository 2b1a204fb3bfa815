#include "SignalBlock.h"
#include "SpringReverbProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// Tension changes load the standby convolvers on a control thread (update)
// while the audio thread processes, fades and swaps them: no data race, and
// every swap the control thread started is finished by the audio thread.
TEST(SpringModelLoad, UpdateOnAnotherThreadWhileProcessing) {
    SpringReverbProcessor p;
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        SignalBlock in[2], out[2];
        for (int i = 0; i < 32; ++i)
            in[0].data[i] = in[1].data[i] = (i % 7) * 0.05f;
        while (!done.load()) {
            p.process(out, in, 0);
            for (int i = 0; i < 32; ++i)
                ASSERT_TRUE(std::isfinite(out[0].data[i]));
            blocks.fetch_add(1);
        }
    });
    int loads = 0;
    for (int round = 0; round < 6; ++round) {
        p.setValue(5, 0, round % 2 ? 1.2f : 0.9f);
        while (p.loadPending()) {
            p.update();
            std::this_thread::yield();
        }
        ++loads;
        // Wait for the fade to run out and back in.
        while (p.fadeState() != 0)
            std::this_thread::yield();
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(loads, 6);
    EXPECT_GT(blocks.load(), 6 * 200);
}
