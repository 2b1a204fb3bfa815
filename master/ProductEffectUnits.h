#pragma once
// The product's effect units: every unit and processor constructor of the
// unit libraries goes into the effect type table's registry, and the impulse
// lookup by name into the engine, once per process, before the first rack
// makes a unit. Safe to call from any thread and any number of times.
void registerProductEffectUnits();
