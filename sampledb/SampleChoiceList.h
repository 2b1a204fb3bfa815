#pragma once
// SampleChoiceList: the samples chosen for one note, one entry per layer hit
// stack of the hit bundle (at most four), each with the best and the
// second-best velocity layer's round robin. It lives on the caller's stack
// or in a voice: four entries inline, no heap; adding to a full list is
// refused.
#include "ArrayBase.h"

#include <cstdint>

class HitVelocity;
class LayerHitStack;
class SampleWaveform;

struct SampleChoiceSlot {
    SampleWaveform* waveform = nullptr;
    HitVelocity* velocityLayer = nullptr;
    LayerHitStack* stack = nullptr;
    int32_t sequence = 0;
};

struct SampleChoiceEntry {
    SampleChoiceSlot best;
    SampleChoiceSlot second;
};

class SampleChoiceList : public ArrayBase {
public:
    static constexpr int kCapacity = 4;

    SampleChoiceList();
    ~SampleChoiceList() override;

    // Count 0 and the entry size of one SampleChoiceEntry.
    void resetForChoices();
    bool addEntry(const SampleChoiceEntry& entry) { return add(&entry) != nullptr; }
    const SampleChoiceEntry* entryAt(int index) const
    {
        return static_cast<const SampleChoiceEntry*>(elementAt(index));
    }
    // 1 when no entry holds a waveform in either slot.
    int hasNoChoice() const;

private:
    SampleChoiceEntry entries_[kCapacity];
};
