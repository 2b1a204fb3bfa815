/*
 * Points the generic array base at entries stored inside the object, and restores that link when a
 * reset finds another element size.
 */
#include "SampleChoiceList.h"

SampleChoiceList::SampleChoiceList()
{
    attachBuffer(entries_, static_cast<int>(sizeof(SampleChoiceEntry)), kCapacity, 0);
}

SampleChoiceList::~SampleChoiceList()
{
    // The buffer is the list's own member; the base must not touch it.
    resetDefaults();
}

void SampleChoiceList::resetForChoices()
{
    clear();
    // With the right element size the buffer is still attached and clearing is enough.
    if (elementSize() != static_cast<int>(sizeof(SampleChoiceEntry)))
        attachBuffer(entries_, static_cast<int>(sizeof(SampleChoiceEntry)), kCapacity, 0);
}

int SampleChoiceList::hasNoChoice() const
{
    for (int i = 0; i < count(); ++i) {
        const SampleChoiceEntry* entry = entryAt(i);
        // A waveform in the second slot alone already counts as a choice.
        if (entry->best.waveform || entry->second.waveform)
            return 0;
    }
    return 1;
}
