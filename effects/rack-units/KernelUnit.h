#pragma once
// A rack unit as the dual filter kernel of the DSP library holds it: the
// kernel's narrow unit interface forwarded to the unit, which processes one
// channel in place.
#include <cstdint>

template <class Unit, class Interface>
class KernelUnit : public Interface {
public:
    void setParameter(int index, float value) override { unit.setParameter(index, value); }
    void reset() override { unit.reset(); }
    void setSampleRate(float rate) override { unit.setSampleRate(rate); }
    // The same buffers in and out; a null right channel runs the left alone.
    void process(float* left, float* right, int count) override
    {
        float* channels[2] = {left, right};
        unit.processSamples(channels, channels, static_cast<int64_t>(count), 1);
    }

    Unit unit;
};
