#pragma once
// A modulation or filter unit as a rack slot runs it: prepared, at the type
// table's defaults with some places set after them, processing stereo
// 128-frame blocks against its share of the block budget.
#include "EffectsRack.h"
#include "RackUnitBench.h"

#include <memory>

// settings: (place, value) pairs after the defaults, ending at place -1
// (none for null).
inline void runModulationUnit(benchmark::State& state, int type, const float (*settings)[2], double share)
{
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(type));
    unit->setSampleRate(44100.0f);
    unit->reset();
    for (int i = 0; i < unit->numParams; ++i)
        unit->setParameter(i, EffectsRack::getDefaultValue(type, i));
    for (; settings && (*settings)[0] >= 0.0f; ++settings)
        unit->setParameter(static_cast<int>((*settings)[0]), (*settings)[1]);
    processStereoBlocks(state, *unit, share);
}
