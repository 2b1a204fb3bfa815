/*
 * Converts a control frequency into a delay time by summing a ring of recent period lengths. Each
 * block adds its duration to a nanosecond clock; whenever the clock exceeds the current period,
 * one slot is overwritten and the running sum is corrected by the difference. The sum, converted
 * to samples, then drives the delay line for the whole block.
 */
#include "PeriodSumDelay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int32_t kPeriodDelayLength = 16384;
constexpr int32_t kPeriodStartDelay = 1600 * 4096;

} // namespace

PeriodSumDelay::PeriodSumDelay() : delay(kPeriodDelayLength)
{
    delay.feedback = 0.0f;
    delay.modulatedDelay = kPeriodStartDelay;
    delay.clear();
}

void PeriodSumDelay::setSampleRate(float fs)
{
    sampleRate = fs;
    const double period = 1e9 / static_cast<double>(fs);
    samplePeriod = period >= 1.0 && period < 2147483647.0 ? static_cast<int32_t>(period) : 0;
}

void PeriodSumDelay::setPeriodCount(int32_t n)
{
    // Shrinking the ring can leave the write index outside it, so the index restarts at 0 and the
    // sum is rebuilt from the slots.
    periodCount = std::clamp<int32_t>(n, 0, kRingSlots);
    if (ringIndex >= periodCount)
        ringIndex = 0;
    int64_t sum = 0;
    for (int32_t k = 0; k < periodCount; ++k)
        sum += periods[k];
    periodSum = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

void PeriodSumDelay::reset()
{
    elapsed = 0;
    periodSum = 0;
    ringIndex = 0;
    const int32_t half = samplePeriod / 2;
    for (int32_t k = 0; k < periodCount; ++k) {
        periods[k] = half;
        periodSum += half;
    }
    delay.modulatedDelay = kPeriodStartDelay;
    delay.clear();
}

void PeriodSumDelay::process(SignalBlock& out, const SignalBlock& in, float frequency)
{
    const double exact = 1e9 / static_cast<double>(frequency);
    // Frequencies at or below 0 (or NaN) hold the longest period.
    int32_t period = exact >= 1.0 && exact < 2147483647.0 ? static_cast<int32_t>(exact)
                   : exact >= 1.0 ? INT32_MAX : 1;
    // A negative frequency would otherwise end up with the shortest period, 1.
    if (!(frequency > 0.0f))
        period = INT32_MAX;
    elapsed = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(elapsed) + int64_t{samplePeriod} * 32,
                                                     INT32_MAX));

    // Writes beyond one full turn of the ring would only overwrite each other.
    int64_t due = elapsed > period ? (static_cast<int64_t>(elapsed) - 1) / period : 0;
    // With elapsed 10 and period 3, three writes are due. If the ring has two slots, one write is
    // skipped, but the index still moves on as if it had happened.
    if (due > periodCount) {
        const int64_t skipped = due - periodCount;
        elapsed = static_cast<int32_t>(elapsed - skipped * period);
        if (periodCount > 0)
            ringIndex = static_cast<int32_t>((ringIndex + skipped) % periodCount);
    }
    while (elapsed > period) {
        elapsed -= period;
        if (periodCount <= 0)
            continue;
        if (ringIndex >= periodCount)
            ringIndex = 0;
        // The sum of the slots stays within the 32-bit nanosecond count.
        const int64_t others = static_cast<int64_t>(periodSum) - periods[ringIndex];
        const int32_t written = static_cast<int32_t>(std::min<int64_t>(period, INT32_MAX - others));
        periodSum = static_cast<int32_t>(others + written);
        periods[ringIndex] = written;
        if (++ringIndex >= periodCount)
            ringIndex = 0;
    }

    // Four periods at 440 Hz sum to 9090908 ns, about 400.9 samples at 44100 Hz.
    const float samples = static_cast<float>(periodSum) / 1e9f * sampleRate;
    delay.process(out.data, in.data, std::min(samples, static_cast<float>(kPeriodDelayLength - 2)));
}
