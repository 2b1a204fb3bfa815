// Model changes requested on one thread while another processes: the switch
// is published lock-free, so ThreadSanitizer must see no race, and every
// request must end with the unit playing a valid model at full gain.
#include "../TestUnits.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

TEST(ModelSwitchRace, RequestsFromAnotherThreadWhileProcessing)
{
    std::vector<TestParameter> table = {{"Model", ModelEffectUnit::kSelectsModel, {}}, {"Mix", 0, {}}};
    TestModelUnit unit(table, 4);
    unit.setSampleRate(44100.0f);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    bool finite = true;
    std::thread audio([&] {
        std::vector<float> left(128), right(128);
        while (!stop.load(std::memory_order_relaxed)) {
            for (int i = 0; i < 128; ++i)
                left[i] = right[i] = 0.5f;
            float* io[2] = {left.data(), right.data()};
            unit.processChannels(io, io, 128);
            for (float v : left)
                finite = finite && std::isfinite(v) && std::fabs(v) <= 0.5f + 1e-6f;
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });

    for (int request = 0; request < 200; ++request) {
        unit.setParameter(0, indexToParameterValue(request % 4));
        while (blocks.load(std::memory_order_relaxed) < (request + 1) * 3)
            std::this_thread::yield();
    }
    unit.setParameter(0, indexToParameterValue(3));
    // Let the last fade run out.
    const int until = blocks.load() + 80;
    while (blocks.load(std::memory_order_relaxed) < until)
        std::this_thread::yield();
    stop.store(true);
    audio.join();

    EXPECT_TRUE(finite);
    EXPECT_EQ(unit.currentModel.load(), 3);
    EXPECT_FALSE(unit.fading);
    EXPECT_EQ(unit.rampGain, 1.0f);
}
