/*
 * Runs two filter sections on the same input and averages them, with a limiter on the first one's
 * output. The sample rate has to be set before design, and design before process.
 */
#include "TwinSaturatingSection.h"

#include <algorithm>

TwinSaturatingSection::TwinSaturatingSection() {
    setSampleRate(44100.0f);
}

void TwinSaturatingSection::setSampleRate(float rate) {
    first.setSampleRate(rate);
    second.setSampleRate(rate);
}

void TwinSaturatingSection::design(int type, float cutoffHz, float resonance, float drive) {
    first.design(type, cutoffHz, resonance, drive);
    // Resonance 0 gives the Butterworth damping (sqrt 2).
    second.design(type, cutoffHz * (type == 1 ? 0.7f : 1.5f), 0.0f, drive);
    // Both branches meet at 1.5 for drive 0.5; a drive of 0.2 gives ceiling 2.4 and threshold 1.2.
    const float ceiling = drive > 0.5f ? 1.5f : 3.0f - 3.0f * drive;
    first.setLimiter(ceiling, ceiling * 0.5f);
}

void TwinSaturatingSection::process(float* buffer, int count) {
    // The parallel path works on a copy of the input, a chunk at a time.
    constexpr int kChunk = 64;
    float parallel[kChunk];
    for (int done = 0; done < count; done += kChunk) {
        const int n = std::min(kChunk, count - done);
        float* block = buffer + done;
        // Must precede first.process, which overwrites the block.
        std::copy(block, block + n, parallel);
        second.process(parallel, n);
        first.process(block, n);
        for (int i = 0; i < n; ++i)
            block[i] = 0.5f * (first.limit(block[i]) + parallel[i]);
    }
}
