// While a load is in progress the processor outputs silence: the audio thread
// may call process at any point of the load.
#include "ImpulseConvolver.h"
#include "SignalBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

TEST(ImpulseConvolverBusy, SilentWhileALoadIsInProgress)
{
    auto c = std::make_unique<ImpulseConvolver>();
    c->setup(2, 2, 44100.0f);
    std::vector<float> frames(2 * 131072, 0.0f);
    frames[2] = frames[3] = 1.0f;  // passes the signal once loaded
    c->loadImpulse(0, frames.data(), 131072);

    SignalBlock in[2], out[2];
    for (int i = 0; i < 32; ++i)
        in[0].data[i] = in[1].data[i] = 1.0f;
    int silentWhileBusy = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (silentWhileBusy < 3 && std::chrono::steady_clock::now() < deadline) {
        std::atomic<bool> done{false};
        std::thread loader([&] {
            c->loadImpulse(0, frames.data(), 131072);
            done = true;
        });
        while (!done) {
            // Only while busy (the owning unit keeps the audio thread out
            // otherwise); busy still set after the call: the call saw it too.
            if (!c->isBusy())
                continue;
            c->process(out, in, 0);
            if (c->isBusy()) {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 32; ++i)
                        ASSERT_EQ(out[ch].data[i], 0.0f);
                ++silentWhileBusy;
            }
        }
        loader.join();
    }
    EXPECT_GE(silentWhileBusy, 3);
}
