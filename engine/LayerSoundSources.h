#pragma once
// The sound sources loaded into one layer of a part: three slots (0 the main
// source, 1 the release source, 2 the legato source), each with the loaded
// sample-database object and the reference that names it, the key range in
// which the layer sounds, and the last key and velocity asked of each slot.
// Instead of the slots a layer may play from a wave bank.
//
// The slots do not own their objects: the sample database does.
//
// Threads: the loading code fills the slots while voices search them on the
// audio thread. Each slot's object and the wave bank are published
// atomically; the searches never take a reference's mutex and allocate
// nothing (their temporary choice list lives on the stack). The last keys and
// velocities are written by whichever thread searches.
#include "LayerZoneFinder.h"
#include "LibraryItemRef.h"

#include <atomic>
#include <cstdint>

class PointerArray;
class SampleFileSpigot;
class SoundSourceObject;
class WaveBank;

class LayerSoundSources : public LayerZoneFinder {
public:
    static constexpr int kSlots = 3;

    LayerSoundSources();
    // Plays from the bank; the slots start empty and the key range and last
    // values at their defaults.
    explicit LayerSoundSources(WaveBank* bank);
    ~LayerSoundSources() override;
    LayerSoundSources(const LayerSoundSources&) = delete;
    LayerSoundSources& operator=(const LayerSoundSources&) = delete;

    // The first chosen sample of the main source for key 60 at the current
    // velocity (slot 2's fallback on, no range test).
    virtual SampleFileSpigot* getPreviewSample();

    // Stores the object in slot 0, 1 or 2 (other slots store nothing); a null
    // object also empties the slot's reference. A low of 0 or more becomes the
    // key range's low end, a high of 0 or more its high end. Answers slot.
    int setSource(SoundSourceObject* object, int slot, int low, int high);
    // The object in slot 0, 1 or 2; null for other slots.
    SoundSourceObject* getSource(int slot) const;
    // The reference naming slot 0, 1 or 2; null for other slots.
    LibraryItemRef* sourceRef(int slot) { return validSlot(slot) ? &refs_[slot] : nullptr; }
    // The key and velocity of the last search of the slot (64 for other slots).
    int getLastKey(int slot) const;
    int getLastVelocity(int slot) const;
    // Null plays from the slots again.
    void setWaveBank(WaveBank* bank);
    WaveBank* waveBank() const { return waveBank_.load(std::memory_order_acquire); }

    // The zones that sound for a note. The key and velocity become the slot's
    // last ones; with checkRange a key outside the key range finds nothing;
    // otherwise the velocity becomes the current one. With a wave bank the
    // answer is the tap of the preset's wave for the note. Otherwise, from
    // the slot's object: zoneCount (when asked) gets its number of zones; with
    // a list, the list is filled with the chosen samples and null is answered;
    // without one, the tap of the first chosen sample. Slot 2 with
    // fallBackToMain asks slot 0 when it is empty or has no sample for the
    // note. choiceArgument selects samples with reversed copies only.
    SampleFileSpigot* findZones(int key, int velocity, int preset, int* zoneCount, SampleChoiceList* list, int slot,
                                int fallBackToMain, int checkRange, int choiceArgument) override;

    // Bytes of sample data (channels x frames x 4) of the waveforms with taps
    // that the slots' zones reach. A waveform already in sharedSet (a sorted
    // pointer set, extended here) is not counted again; without a set each
    // waveform counts once within this call. Off the audio thread.
    float getSampleMemory(PointerArray* sharedSet);
    // 1 when the main source chooses a sample for key 128 at velocity 127.
    int hasKey128Zone();

    // The name of the main source's reference.
    const SimpleString& sourceName() const override { return refs_[0].name; }

    int keyLow() const { return keyLow_.load(std::memory_order_relaxed); }
    int keyHigh() const { return keyHigh_.load(std::memory_order_relaxed); }
    int currentVelocity() const { return currentVelocity_.load(std::memory_order_relaxed); }
    int nearestZoneFlag() const { return nearestZone_; }

private:
    static bool validSlot(int slot) { return slot >= 0 && slot < kSlots; }

    std::atomic<WaveBank*> waveBank_{nullptr};
    std::atomic<SoundSourceObject*> sources_[kSlots];
    LibraryItemRef refs_[kSlots];
    int32_t nearestZone_ = 1;
    std::atomic<int32_t> currentVelocity_{64};
    std::atomic<int32_t> keyLow_{0};
    std::atomic<int32_t> keyHigh_{127};
    std::atomic<int32_t> lastKeys_[kSlots];
    std::atomic<int32_t> lastVelocities_[kSlots];
};
