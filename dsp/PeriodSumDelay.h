#pragma once
// Delays a signal by the sum of the last N periods of a control frequency, so
// that the delay follows that frequency smoothly: one ring slot changes per
// period, and the delay equals N periods once the ring has turned over.
#include "DelayLine.h"
#include "SignalBlock.h"

#include <cstdint>

class PeriodSumDelay {
public:
    static constexpr int32_t kRingSlots = 1024;

    int32_t periods[kRingSlots] = {};  // period lengths in nanoseconds
    int32_t periodCount = 0;           // slots in use
    int32_t periodSum = 0;             // sum of the slots in use, nanoseconds
    int32_t ringIndex = 0;             // next slot to overwrite
    int32_t elapsed = 0;               // nanoseconds since the last slot was written
    float sampleRate = 44100.0f;
    int32_t samplePeriod = 22675;      // nanoseconds per sample
    ModulatedDelayLine delay;          // 16384 samples, no feedback

    PeriodSumDelay();

    void setSampleRate(float fs);
    // Limited to 0 .. 1024; the sum then covers the slots in use.
    void setPeriodCount(int32_t n);
    // Every slot in use back to half a sample period, the delay back to 1600
    // samples and the line cleared.
    void reset();
    // One block; frequency in Hz, above 0.
    void process(SignalBlock& out, const SignalBlock& in, float frequency);
};
