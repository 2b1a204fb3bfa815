/*
 * Finds the samples a layer plays for a note, from a wave bank if one is set, else from the object
 * in one of three slots. findZones is the centre: it records the request, tests the key range,
 * then either fills the caller's choice list or, without one, runs itself again with a list of its
 * own and answers the first tap. An empty or silent slot 2 can fall back to slot 0. The memory
 * count and the key 128 test read the slots directly and leave the recorded keys and velocities
 * alone.
 */
#include "LayerSoundSources.h"

#include "HitBundle.h"
#include "HitVelocity.h"
#include "InstrumentMultisample.h"
#include "LayerHitStack.h"
#include "MultisampleZone.h"
#include "PointerArray.h"
#include "SampleChoiceList.h"
#include "SampleFileSpigot.h"
#include "SampleWaveform.h"
#include "SoundGroup.h"
#include "WaveBank.h"

namespace {

// The zones of a slot's object: only multisamples have any.
const InstrumentMultisample* multisampleOf(const SoundSourceObject* object)
{
    return object && object->isMultisample() ? static_cast<const InstrumentMultisample*>(object) : nullptr;
}

// The tap of the first entry that chose a sample.
SampleFileSpigot* firstChosenTap(const SampleChoiceList& list)
{
    // Within an entry the best choice goes before the second; entries without either are passed
    // over.
    for (int i = 0; i < list.count(); ++i) {
        const SampleChoiceEntry* entry = list.entryAt(i);
        if (entry->best.waveform)
            return entry->best.waveform->getTap();
        if (entry->second.waveform)
            return entry->second.waveform->getTap();
    }
    return nullptr;
}

// The tap of the preset's wave for the note; null when the wave has none.
SampleFileSpigot* waveBankTap(WaveBank& bank, int preset, int key, int velocity)
{
    WaveHeader* wave = bank.findWave(preset, static_cast<unsigned>(key), static_cast<unsigned>(velocity));
    if (!wave)
        return nullptr;
    // The wave's index is its distance from wave 0, which relies on the bank keeping its waves in
    // one contiguous array.
    const int index = static_cast<int>(wave - bank.waveAt(0));
    return bank.waveHasTap(index) ? bank.tapOfWave(wave) : nullptr;
}

} // namespace

LayerSoundSources::LayerSoundSources()
{
    // Relaxed stores are enough here, as no other thread can know the object yet.
    for (int s = 0; s < kSlots; ++s) {
        sources_[s].store(nullptr, std::memory_order_relaxed);
        lastKeys_[s].store(64, std::memory_order_relaxed);
        lastVelocities_[s].store(64, std::memory_order_relaxed);
    }
}

LayerSoundSources::LayerSoundSources(WaveBank* bank) : LayerSoundSources()
{
    waveBank_.store(bank, std::memory_order_relaxed);
}

LayerSoundSources::~LayerSoundSources() = default;

int LayerSoundSources::setSource(SoundSourceObject* object, int slot, int low, int high)
{
    if (!validSlot(slot))
        return slot;
    // Pairs with the acquire loads in getSource and findZones: a voice that sees the pointer also
    // sees what the loader wrote into the object before this call.
    sources_[slot].store(object, std::memory_order_release);
    if (!object)
        refs_[slot].clear();
    // A negative bound keeps the present one, so low 36 with high -1 moves the low end alone.
    if (low >= 0)
        keyLow_.store(low, std::memory_order_relaxed);
    if (high >= 0)
        keyHigh_.store(high, std::memory_order_relaxed);
    return slot;
}

SoundSourceObject* LayerSoundSources::getSource(int slot) const
{
    return validSlot(slot) ? sources_[slot].load(std::memory_order_acquire) : nullptr;
}

int LayerSoundSources::getLastKey(int slot) const
{
    return validSlot(slot) ? lastKeys_[slot].load(std::memory_order_relaxed) : 64;
}

int LayerSoundSources::getLastVelocity(int slot) const
{
    return validSlot(slot) ? lastVelocities_[slot].load(std::memory_order_relaxed) : 64;
}

void LayerSoundSources::setWaveBank(WaveBank* bank)
{
    waveBank_.store(bank, std::memory_order_release);
}

SampleFileSpigot* LayerSoundSources::findZones(int key, int velocity, int preset, int* zoneCount,
                                               SampleChoiceList* list, int slot, int fallBackToMain, int checkRange,
                                               int choiceArgument)
{
    if (!validSlot(slot))
        return nullptr;
    // Recorded before the range test, so a key that finds nothing still counts as the slot's last.
    // A fallback from slot 2 records the note for slot 0 as well.
    lastKeys_[slot].store(key, std::memory_order_relaxed);
    lastVelocities_[slot].store(velocity, std::memory_order_relaxed);
    // A list given in describes this search only, also when it finds nothing.
    if (list)
        list->resetForChoices();
    if (checkRange && (key < keyLow() || key > keyHigh()))
        return nullptr;
    // Notes rejected by the range test do not get here, so the preview keeps the velocity of the
    // last accepted search.
    currentVelocity_.store(velocity, std::memory_order_relaxed);

    // The bank takes precedence over the slots; on this path zoneCount is not written and a given
    // list stays empty.
    if (WaveBank* bank = waveBank())
        return waveBankTap(*bank, preset, key, velocity);

    SoundSourceObject* object = sources_[slot].load(std::memory_order_acquire);
    if (!object) {
        // The repeat asks slot 0, which has no fallback of its own, so the recursion ends there.
        if (slot == 2 && fallBackToMain)
            return findZones(key, velocity, preset, zoneCount, list, 0, fallBackToMain, checkRange, choiceArgument);
        return nullptr;
    }
    const InstrumentMultisample* multisample = multisampleOf(object);
    if (zoneCount)
        *zoneCount = multisample ? multisample->getZoneCount() : 0;
    if (!list) {
        // The inner call gets a list, so it takes the filling path below, including slot 2's
        // fallback. It gets no zoneCount because the count is already written.
        SampleChoiceList choices;
        findZones(key, velocity, preset, nullptr, &choices, slot, fallBackToMain, checkRange, choiceArgument);
        return firstChosenTap(choices);
    }
    if (multisample)
        multisample->findZone(key, velocity, key > 127 ? 0 : nearestZone_, list, choiceArgument, this);
    // Passing null for zoneCount keeps the count of slot 2's own zones, even when the samples come
    // from slot 0.
    if (slot == 2 && fallBackToMain && list->hasNoChoice())
        findZones(key, velocity, preset, nullptr, list, 0, fallBackToMain, checkRange, choiceArgument);
    return nullptr;
}

SampleFileSpigot* LayerSoundSources::getPreviewSample()
{
    return findZones(60, currentVelocity(), 0, nullptr, nullptr, 0, 1, 0, 0);
}

float LayerSoundSources::getSampleMemory(PointerArray* sharedSet)
{
    PointerArray localSet;
    // One set serves all three slots, so a waveform reached from two of them counts once even
    // without a shared set.
    PointerArray& counted = sharedSet ? *sharedSet : localSet;
    double bytes = 0.0;
    for (int s = 0; s < kSlots; ++s) {
        const InstrumentMultisample* multisample = multisampleOf(getSource(s));
        if (!multisample)
            continue;
        for (int z = 0; z < multisample->getZoneCount(); ++z) {
            const SoundGroup* group = multisample->getZone(z)->group();
            if (!group)
                continue;
            for (int b = 0; b < group->getHitBundleCount(); ++b) {
                const HitBundle* bundle = group->getHitBundleAt(b);
                for (int k = 0; bundle && k < bundle->getLayerHitStackCount(); ++k) {
                    const LayerHitStack* stack = bundle->getLayerHitStack(k);
                    for (int v = 0; stack && v < stack->getHitVelocityCount(); ++v) {
                        const HitVelocity* layer = stack->getHitVelocity(v);
                        for (int w = 0; layer && w < layer->getWaveformCount(); ++w) {
                            SampleWaveform* waveform = layer->getWaveform(w);
                            const SampleFileSpigot* tap = waveform ? waveform->getTap() : nullptr;
                            // The tap is tested first, so a waveform without one never enters the
                            // set and can still be counted by a later call once it has its tap.
                            if (!tap || !counted.insertSorted(waveform))
                                continue;
                            // Two channels of 48000 frames add 384000 bytes. Converting to double
                            // first keeps large products from overflowing int.
                            bytes += static_cast<double>(tap->channelCount) * tap->getFrameCount() * 4.0;
                        }
                    }
                }
            }
        }
    }
    return static_cast<float>(bytes);
}

int LayerSoundSources::hasKey128Zone()
{
    const InstrumentMultisample* multisample = multisampleOf(getSource(0));
    if (!multisample)
        return 0;
    SampleChoiceList choices;
    // Asks the multisample directly rather than through findZones, so neither the key range nor a
    // wave bank affects the answer.
    multisample->findZone(128, 127, 0, &choices, 0, this);
    return choices.hasNoChoice() ? 0 : 1;
}
