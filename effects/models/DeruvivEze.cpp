/*
 * Sets up an impulse reverb whose two slots share one development folder and handles their choice
 * parameters itself.
 */
#include "DeruvivEze.h"

#include "EffectsRack.h"
#include "SimpleString.h"

#include <cstdio>

DeruvivEze::DeruvivEze()
{
    SimpleString folder;
    EffectsRack::developmentImpulseFolder(folder);
    for (int s = 0; s < kSlots; ++s) {
        slots[s].configure(1, kLoaderFolder, convolvers[s]);
        slots[s].setFolderPath(folder.text());
    }
}

void DeruvivEze::setParameter(int index, float value)
{
    if (index != kChoiceA && index != kChoiceB) {
        ImpulseReverb::setParameter(index, value);
        return;
    }
    // Calls EffectUnit directly, skipping ImpulseReverb's own handling of this parameter; the
    // slot's impulse is then chosen here, slot 0 for kChoiceA and 1 for kChoiceB.
    EffectUnit::setParameter(index, value);
    chooseSlotImpulse(index == kChoiceA ? 0 : 1, value);
}

int DeruvivEze::getEffectName(char* text)
{
    SimpleString name;
    EffectsRack::getTypeName(46, name);
    std::snprintf(text, kEffectTextSize, "%s", name.text());
    return 1;
}
