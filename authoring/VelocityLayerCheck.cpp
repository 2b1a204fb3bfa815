/*
 * Finds faults in how a group's velocity layers are laid out and describes them as text. A first
 * pass counts, for every stack and velocity, how many layers cover it, which shows overlaps and
 * gaps. A second pass takes the first stack of each bundle as the reference and compares the
 * waveform counts of the others with it. Both passes rest on the same counting helper and only add
 * to the caller's text, leaving the group unchanged.
 */
#include "VelocityLayerCheck.h"

#include "HitBundle.h"
#include "HitVelocity.h"
#include "LayerHitStack.h"
#include "SimpleString.h"
#include "SoundGroup.h"

namespace {

int velocityLayersCovering(const LayerHitStack* stack, int velocity, HitVelocity** first)
{
    int count = 0;
    *first = nullptr;
    for (int i = 0; i < stack->getHitVelocityCount(); ++i) {
        HitVelocity* layer = stack->getHitVelocity(i);
        if (layer && layer->minimum <= velocity && velocity <= layer->maximum) {
            if (!*first)
                *first = layer;
            ++count;
        }
    }
    return count;
}

} // namespace

void checkVelocityLayers(const SoundGroup* group, SimpleString& messages)
{
    if (!group)
        return;
    if (!group->haveSameLayers())
        messages.append("Warning: LayerWithStackOfVelocitiess dont share same set of Layers\n");
    for (int b = 0; b < group->getHitBundleCount(); ++b) {
        const HitBundle* bundle = group->getHitBundleAt(b);
        for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
            const LayerHitStack* stack = bundle->getLayerHitStack(s);
            for (int v = 1; v <= 127; ++v) {
                HitVelocity* layer = nullptr;
                const int covering = velocityLayersCovering(stack, v, &layer);
                if (covering >= 2)
                    messages.appendFormat("Warning: vel zone overlap in %s at %d in %s\n", stack->name.text(), v,
                                          bundle->name.text());
                else if (covering == 0)
                    messages.appendFormat("Zone Gap found (velo=%d, pitch=%s, mic layer=%s)", v, bundle->name.text(),
                                          stack->name.text());
            }
        }
    }
    for (int b = 0; b < group->getHitBundleCount(); ++b) {
        const HitBundle* bundle = group->getHitBundleAt(b);
        for (int v = 0; v <= 127; ++v) {
            // This test must come before stack 0 is fetched below. It sits inside the velocity
            // loop, so an empty bundle is reported once per velocity.
            if (bundle->getLayerHitStackCount() == 0) {
                messages.appendFormat("Warning: Bundle %s contains no stacks in IM at vel %d\n", bundle->name.text(),
                                      v);
                continue;
            }
            const LayerHitStack* first = bundle->getLayerHitStack(0);
            HitVelocity* layer = nullptr;
            velocityLayersCovering(first, v, &layer);
            if (!layer || layer->getWaveformCount() == 0) {
                messages.appendFormat("Warning: no samples (no round-robins) at velocity %d in sound %s, layer=%s\n", v,
                                      bundle->name.text(), first->name.text());
                // Without a layer that has waveforms in the first stack there is no count to
                // compare the other stacks with.
                continue;
            }
            for (int s = 1; s < bundle->getLayerHitStackCount(); ++s) {
                const LayerHitStack* other = bundle->getLayerHitStack(s);
                HitVelocity* otherLayer = nullptr;
                velocityLayersCovering(other, v, &otherLayer);
                // A stack with no layer at this velocity counts as a mismatch too, just as 3
                // waveforms against 4 would.
                if (!otherLayer || otherLayer->getWaveformCount() != layer->getWaveformCount())
                    messages.appendFormat("Warning: num round-robins not consistent across layers: %s at %d in %s\n",
                                          other->name.text(), v, bundle->name.text());
            }
        }
    }
}
