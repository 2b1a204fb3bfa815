/*
 * Halves the sample rate of two channels by sending alternate samples through two all-pass chains
 * and summing the results. Each chain keeps its state in a window that moves down through a
 * buffer, and finds its earlier values two floats further up. decimate moves the write position
 * shared by the four buffers and slides the history back when they run out. Until init has
 * succeeded, no output is written.
 */
#include "FilterWorkBuffers.h"

#include <cstring>
#include <initializer_list>
#include <new>

const float FilterWorkBuffers::kPathA[kSections] = {0.03668150f, 0.27463177f, 0.56109899f,
                                                     0.76974183f, 0.89226079f, 0.96209455f};
const float FilterWorkBuffers::kPathB[kSections] = {0.13654763f, 0.42313862f, 0.67754006f,
                                                     0.83988965f, 0.93154198f, 0.98781639f};

bool FilterWorkBuffers::init() {
    release();
    float** const buffers[4] = {&pathA0, &pathA1, &pathB0, &pathB1};
    for (float** b : buffers) {
        *b = new (std::nothrow) float[kSize];
        // Undoing a partial allocation leaves the four pointers either all set or all null, so
        // isReady can test just one.
        if (*b == nullptr) {
            release();
            return false;
        }
    }
    history = kHistory;
    historyCopy = kHistory;
    size = kSize;
    slideTo = restart = position = kRestart;
    clear();
    return true;
}

void FilterWorkBuffers::clear() {
    for (float* b : {pathA0, pathA1, pathB0, pathB1}) {
        if (b != nullptr)
            std::memset(b, 0, sizeof(float) * static_cast<size_t>(size));
    }
}

void FilterWorkBuffers::release() {
    for (float** b : {&pathA0, &pathA1, &pathB0, &pathB1}) {
        delete[] *b;
        *b = nullptr;
    }
}

float FilterWorkBuffers::allpassChain(float* s, const float* c, float x) {
    s[0] = x;
    // Each section computes y = c (x - y1) + x1. The window drops two floats per input pair while
    // sections are three apart, so values written now never land on old ones still to be read.
    for (int k = 1; k <= kSections; ++k)
        s[3 * k] = (s[3 * k - 3] - s[3 * k + 2]) * c[k - 1] + s[3 * k - 1];
    return s[3 * kSections];
}

template <bool Add>
void FilterWorkBuffers::decimateChannel(const float* input, float*& output, int count, int channel, float gain) {
    float* const a = channel == 0 ? pathA0 : pathA1;
    float* const b = channel == 0 ? pathB0 : pathB1;
    if (a == nullptr || b == nullptr)
        return;
    const int pairs = count / 2;
    // A local copy, so that both channels can run from the same position; count must not exceed
    // position, or base would drop below 0.
    int base = position;
    float* out = output;
    for (int i = 0; i < pairs; ++i) {
        base -= 2;
        const float even = allpassChain(b + base, kPathB, input[2 * i]);
        const float odd = allpassChain(a + base, kPathA, input[2 * i + 1]);
        if (Add) {
            // Two separate additions can round differently from adding the sum; decimateBoth keeps
            // the same order to give identical results.
            out[i] += even * gain;
            out[i] += odd * gain;
        } else {
            out[i] = (odd + even) * gain;
        }
    }
    output = out + pairs;
}

// Both channels in one pass, each exactly as decimateChannel computes it: the
// four all-pass chains are independent, so their recursions overlap.
template <bool Add>
void FilterWorkBuffers::decimateBoth(const float* input0, const float* input1, float*& output0, float*& output1,
                                     int count, float gain) {
    const int pairs = count / 2;
    int base = position;
    float* const o0 = output0;
    float* const o1 = output1;
    for (int i = 0; i < pairs; ++i) {
        base -= 2;
        const float even0 = allpassChain(pathB0 + base, kPathB, input0[2 * i]);
        const float even1 = allpassChain(pathB1 + base, kPathB, input1[2 * i]);
        const float odd0 = allpassChain(pathA0 + base, kPathA, input0[2 * i + 1]);
        const float odd1 = allpassChain(pathA1 + base, kPathA, input1[2 * i + 1]);
        if (Add) {
            o0[i] += even0 * gain;
            o0[i] += odd0 * gain;
            o1[i] += even1 * gain;
            o1[i] += odd1 * gain;
        } else {
            o0[i] = (odd0 + even0) * gain;
            o1[i] = (odd1 + even1) * gain;
        }
    }
    output0 = o0 + pairs;
    output1 = o1 + pairs;
}

void FilterWorkBuffers::decimateStore(const float* input, float*& output, int count, int channel, float gain) {
    decimateChannel<false>(input, output, count, channel, gain);
}

void FilterWorkBuffers::decimateAdd(const float* input, float*& output, int count, int channel, float gain) {
    decimateChannel<true>(input, output, count, channel, gain);
}

void FilterWorkBuffers::decimate(const float* in0, const float* in1, int offset, float* out0, float* out1, int n,
                                 int mode, float gain) {
    if (!isReady() || n <= 0)
        return;
    in0 -= offset;
    in1 -= offset;
    // Each chain passes a constant unchanged and the two add up to twice the input, so with this
    // factor a gain of 0.25 gives unity.
    const float g = 2.0f * gain;
    auto run = [&](int samples) {
        if (mode == 1)
            decimateBoth<false>(in0, in1, out0, out1, samples, g);
        else
            decimateBoth<true>(in0, in1, out0, out1, samples, g);
        in0 += samples;
        in1 += samples;
    };
    int remaining = 2 * n;
    // With n = 64 from position 180, the first call leaves 52. The second runs 52 samples, slides,
    // runs the other 76 and leaves 104. Running exactly to 0 also slides, so position stays above
    // 0 between calls.
    while (remaining >= position) {
        const int samples = position;
        run(samples);
        remaining -= samples;
        // Has to follow the run that reached 0, as the newest history then lies in floats 0 to 19.
        for (float* buffer : {pathA0, pathA1, pathB0, pathB1})
            copyFlushingDenormals(buffer + slideTo, buffer, history);
        position = restart;
        if (remaining < restart)
            break;
    }
    run(remaining);
    position -= remaining;
}

void copyFlushingDenormals(float* destination, const float* source, int count) {
    const float tiny = 1e-16f;
    // 1e-30 becomes 0 while 0.5 returns unchanged. Compiler options that let float sums be
    // rearranged could cancel the two steps.
    for (int i = 0; i < count; ++i)
        destination[i] = (source[i] + tiny) - tiny;
}
