#pragma once
// An instrument multisample built in memory for the layer sound-source tests
// and the zone benchmark: one zone per key from firstKey, all over one sampled
// instrument. Key k's bundle has `stacks` layer hit stacks of `layers`
// velocity layers (even ranges over 1..127), each with one waveform (base
// note k) playing the key's tap: stereo, 1000 + k frames. Without taps the
// waveforms are not playable, so the zones choose nothing.
#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "SampleFileSpigot.h"
#include "SampleWaveform.h"
#include "SampledInstrument.h"

#include <memory>
#include <string>
#include <vector>

struct MemoryInstrument {
    MemoryInstrument(int firstKey, int keys, int stacks, int layers, bool withTaps = true,
                     const char* name = "Memory")
        : group(std::make_unique<SampledInstrument>(name)), instrument(std::make_unique<InstrumentMultisample>(name))
    {
        const int width = 127 / layers;
        for (int k = firstKey; k < firstKey + keys; ++k) {
            taps.push_back(std::make_unique<SampleFileSpigot>());
            SampleFileSpigot* tap = taps.back().get();
            tap->channelCount = 2;
            tap->frameCount = 1000 + k;
            auto* bundle = new HitBundle(("Pitch " + std::to_string(k)).c_str());
            bundle->bundleKind = k;
            for (int s = 0; s < stacks; ++s) {
                // Stack names are unique within a bundle.
                const std::string stackName = s == 0 ? "Close" : "Room " + std::to_string(s);
                auto* stack = new LayerHitStack(stackName.c_str());
                for (int v = 0; v < layers; ++v) {
                    auto* layer = new HitVelocity();
                    layer->minimum = 1 + v * width;
                    layer->maximum = v == layers - 1 ? 127 : layer->minimum + width - 1;
                    auto* wave = new SampleWaveform();
                    wave->baseNote = k;
                    if (withTaps)
                        wave->setTap(tap);
                    layer->addWaveform(wave);
                    stack->addHitVelocity(layer);
                }
                bundle->addLayerHitStack(stack);
            }
            group->bundles.addObject(bundle, 0);
            auto* zone = new MultisampleZone();
            zone->names.group = group.get();
            zone->minPitch = zone->maxPitch = k;
            zone->minVelocity = 0;
            zone->maxVelocity = 127;
            zone->hitKind = k;
            instrument->zones.addObject(zone, 0);
        }
    }
    ~MemoryInstrument()
    {
        // The zones point at the group: they go first.
        instrument.reset();
        group.reset();
    }

    SampleFileSpigot* tapOf(int key) const
    {
        const int i = key - instrument->getZone(0)->minPitch;
        return i >= 0 && i < static_cast<int>(taps.size()) ? taps[i].get() : nullptr;
    }

    std::vector<std::unique_ptr<SampleFileSpigot>> taps;
    std::unique_ptr<SampledInstrument> group;
    std::unique_ptr<InstrumentMultisample> instrument;
};
