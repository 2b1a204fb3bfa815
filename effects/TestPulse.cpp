/*
 * Counts 32-sample blocks and overwrites the outputs with a constant level once per period, while
 * a shared atomic level is not zero.
 */
#include "TestPulse.h"

#include "SignalBlock.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
std::atomic<float> level{0.0f};
}

void setTestPulseLevel(float value) {
    level.store(value, std::memory_order_relaxed);
}

float testPulseLevel() {
    return level.load(std::memory_order_relaxed);
}

void TestPulse::setSampleRate(float rate) {
    // 44100 / 32 is 1378.125, which rounds to 1378 blocks; the minimum is one.
    periodBlocks_ = std::max(1, static_cast<int>(std::lround(rate / 32.0f)));
    countdown_ = std::min(countdown_, periodBlocks_);
}

void TestPulse::setChannelCount(int count) {
    channels_ = std::max(0, count);
}

void TestPulse::restart() {
    countdown_ = periodBlocks_;
}

void TestPulse::process(SignalBlock* outputs) {
    const float value = testPulseLevel();
    // Returning before the decrement freezes the countdown while the level is zero.
    if (value == 0.0f)
        return;
    if (--countdown_ > 0)
        return;
    countdown_ = periodBlocks_;
    for (int c = 0; c < channels_; ++c)
        for (int i = 0; i < 32; ++i)
            outputs[c].data[i] = value;
}
