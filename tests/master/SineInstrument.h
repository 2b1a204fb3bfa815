#pragma once
// An instrument in memory whose one zone (every key, every velocity) plays
// one sample: mono float data with its root key, for tests that listen to
// what the layered synth plays.
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "SampleFileSpigot.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"

#include <memory>
#include <vector>

// The zone of keys low..high (every velocity) over a group of one bundle
// whose one sample is the tap at its root key; the group keeps the bundle.
inline MultisampleZone* makeSampleZone(SampleFileSpigot* tap, SampledInstrument* group, int rootNote, int low,
                                       int high)
{
    auto* bundle = new HitBundle("Pitch");
    bundle->bundleKind = 0;
    auto* stack = new LayerHitStack("Close");
    auto* layer = new HitVelocity();
    layer->minimum = 1;
    layer->maximum = 127;
    auto* wave = new SampleWaveform();
    wave->baseNote = rootNote;
    wave->setTap(tap);
    layer->addWaveform(wave);
    stack->addHitVelocity(layer);
    bundle->addLayerHitStack(stack);
    group->bundles.addObject(bundle, 0);
    auto* zone = new MultisampleZone();
    zone->names.group = group;
    zone->minPitch = low;
    zone->maxPitch = high;
    zone->minVelocity = 0;
    zone->maxVelocity = 127;
    zone->hitKind = 0;
    return zone;
}

struct SineInstrument {
    // looped: the whole sample repeats (else it plays once).
    SineInstrument(const std::vector<float>& samples, int rootNote, bool looped = false, float rate = 44100.0f)
        : group(std::make_unique<SampledInstrument>("Sine")), instrument(std::make_unique<InstrumentMultisample>("Sine"))
    {
        tap = std::make_unique<SampleFileSpigot>();
        const int32_t n = static_cast<int32_t>(samples.size());
        tap->setFromFloats(samples.data(), 0, n, looped ? 0 : n - 1, n - 1, 440.0f, rate, rootNote);
        instrument->zones.addObject(makeSampleZone(tap.get(), group.get(), rootNote, 0, 127), 0);
    }
    ~SineInstrument()
    {
        instrument.reset();
        group.reset();
    }

    std::unique_ptr<SampleFileSpigot> tap;
    std::unique_ptr<SampledInstrument> group;
    std::unique_ptr<InstrumentMultisample> instrument;
};
