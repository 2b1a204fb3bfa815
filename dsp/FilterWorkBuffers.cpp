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
    int base = position;
    float* out = output;
    for (int i = 0; i < pairs; ++i) {
        base -= 2;
        const float even = allpassChain(b + base, kPathB, input[2 * i]);
        const float odd = allpassChain(a + base, kPathA, input[2 * i + 1]);
        if (Add) {
            out[i] += even * gain;
            out[i] += odd * gain;
        } else {
            out[i] = (odd + even) * gain;
        }
    }
    output = out + pairs;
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
    const float g = 2.0f * gain;
    auto run = [&](int samples) {
        if (mode == 1) {
            decimateStore(in0, out0, samples, 0, g);
            decimateStore(in1, out1, samples, 1, g);
        } else {
            decimateAdd(in0, out0, samples, 0, g);
            decimateAdd(in1, out1, samples, 1, g);
        }
        in0 += samples;
        in1 += samples;
    };
    int remaining = 2 * n;
    while (remaining >= position) {
        const int samples = position;
        run(samples);
        remaining -= samples;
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
    for (int i = 0; i < count; ++i)
        destination[i] = (source[i] + tiny) - tiny;
}
