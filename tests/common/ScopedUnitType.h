#pragma once
// A stand-in effect unit registered for one type while it lives; the unit
// registered before (the product's own, in binaries that register them) comes
// back afterwards, so that tests run later in the same process meet the real one.
#include "EffectsRack.h"

class ScopedUnitType {
public:
    ScopedUnitType(int type, EffectUnitConstructor constructor)
        : type_(type), replaced_(EffectsRack::registerUnit(type, constructor))
    {
    }
    ~ScopedUnitType() { EffectsRack::registerUnit(type_, replaced_); }
    ScopedUnitType(const ScopedUnitType&) = delete;
    ScopedUnitType& operator=(const ScopedUnitType&) = delete;

private:
    int type_;
    EffectUnitConstructor replaced_;
};
