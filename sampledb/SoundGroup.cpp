#include "SoundGroup.h"

#include "HitBundle.h"
#include "HitVelocity.h"
#include "LayerHitStack.h"
#include "SampleChoiceList.h"
#include "SampleWaveform.h"

#include <cmath>

SoundGroup::SoundGroup(const char* groupName) : SampleDbObject(groupName) {}

SoundGroup::~SoundGroup() = default;

HitBundle* SoundGroup::getHitBundleAt(int index) const
{
    return bundles.at<HitBundle>(index);
}

HitBundle* SoundGroup::getHitBundle(int pitch, int variant) const
{
    int kind = pitch + 1000 * variant;
    for (int i = 0; i < getHitBundleCount(); ++i) {
        HitBundle* bundle = getHitBundleAt(i);
        if (bundle->bundleKind == kind)
            return bundle;
    }
    return nullptr;
}

void SoundGroup::reserveRoundRobinStates(int contexts)
{
    for (int b = 0; b < getHitBundleCount(); ++b) {
        HitBundle* bundle = getHitBundleAt(b);
        for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
            LayerHitStack* stack = bundle->getLayerHitStack(s);
            for (int v = 0; v < stack->getHitVelocityCount(); ++v)
                stack->getHitVelocity(v)->reserveRoundRobinStates(contexts);
        }
    }
}

void SoundGroup::selectSamples(int mode, int velocity, int pitch, int loadedOnly, SampleChoiceList& choiceList,
                               int fixedVelocity, int variant, int advance, int mode3Only,
                               const void* voiceContext) const
{
    HitBundle* bundle = pitch == -1 ? getHitBundleAt(0) : getHitBundle(pitch, variant);
    if (!bundle || bundle->getLayerHitStackCount() == 0)
        return;
    // One round robin for the whole bundle: the first pick decides it.
    int shared = -1;
    for (int s = 0; s < bundle->getLayerHitStackCount(); ++s) {
        LayerHitStack* stack = bundle->getLayerHitStack(s);
        SampleChoiceEntry entry;
        float best = 99999.0f;
        float second = 99999.0f;
        bool exact = false;
        for (int v = 0; v < stack->getHitVelocityCount(); ++v) {
            HitVelocity* layer = stack->getHitVelocity(v);
            float distance = std::fabs(static_cast<float>(velocity - (layer->minimum + layer->maximum) / 2));
            bool containsFixed = fixedVelocity >= 0 && layer->covers(fixedVelocity);
            bool forBest;
            if (fixedVelocity < 0)
                forBest = distance < best;
            else
                forBest = containsFixed || (!exact && distance < best);
            bool forSecond = !forBest && distance < second;
            if (!forBest && !forSecond)
                continue;
            SampleWaveform* waveform;
            if (shared < 0) {
                waveform = layer->pickWaveform(mode, loadedOnly, advance, mode3Only, voiceContext);
                if (waveform && waveform->isPlayable(mode3Only))
                    shared = waveform->roundRobinSequenceNum;
            } else {
                waveform = layer->getWaveformForSequence(shared, loadedOnly, mode3Only);
            }
            if (!waveform || !waveform->isPlayable(mode3Only))
                continue;
            SampleChoiceSlot slot;
            slot.waveform = waveform;
            slot.velocityLayer = layer;
            slot.stack = stack;
            slot.sequence = waveform->roundRobinSequenceNum;
            if (forBest) {
                if (containsFixed)
                    exact = true;
                second = best;
                entry.second = entry.best;
                best = distance;
                entry.best = slot;
            } else {
                second = distance;
                entry.second = slot;
            }
        }
        if (std::fabs(best - 99999.0f) < 0.1f)
            entry = SampleChoiceEntry();
        choiceList.addEntry(entry);
    }
}
