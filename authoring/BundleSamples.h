// Every sample of a hit bundle, in layer stack, layer and sample order.
#pragma once

#include "HitBundle.h"
#include "HitVelocity.h"
#include "LayerHitStack.h"

// Calls visit(stack index, layer, sample) for each sample of the bundle (none).
template <class Visit>
void forEachBundleSample(HitBundle* bundle, Visit visit)
{
    for (int s = 0; bundle && s < bundle->getLayerHitStackCount(); ++s) {
        LayerHitStack* stack = bundle->getLayerHitStack(s);
        for (int v = 0; stack && v < stack->getHitVelocityCount(); ++v) {
            HitVelocity* layer = stack->getHitVelocity(v);
            for (int w = 0; layer && w < layer->getWaveformCount(); ++w)
                if (SampleWaveform* sample = layer->getWaveform(w))
                    visit(s, layer, sample);
        }
    }
}
