#include "ModulatedLfo.h"

namespace {

constexpr int kModulatorWaveform = 3;

// x stays x with the switch off; on, depth of it is scaled by m.
float mix(float x, int on, float depth, Lfo& modulator, int n)
{
    if (on) {
        const float m = modulator.tick(n);
        x = x * depth * m + (1.0f - depth) * x;
    }
    return x;
}

} // namespace

ModulatedLfo::ModulatedLfo() { modulator.setWaveform(kModulatorWaveform); }

float ModulatedLfo::tick(int n)
{
    const float x = mix(Lfo::tick(n), modulationOn, depth, modulator, n) * gain;
    output = x;
    return x;
}

ModulatedLfoSource::ModulatedLfoSource() = default;

float ModulatedLfoSource::tick(int n)
{
    const float x = mix(lfo.Lfo::tick(n), modulationOn, depth, further, n) * gain;
    lfo.output = x;
    source.setValue(-1, x);
    return x;
}
