#pragma once
// The impulse file lists of the modelled effect units, as the engine needs
// them when a unit parameter is given by name (the impulse of a convolution
// unit): the unit library registers its lookup once at start-up.
#include "SimpleString.h"

// The index of the named impulse in the list of the type with that display
// name: 0 for "Bypass", -1 when the type or the name is unknown.
using ImpulseIndexFunction = int (*)(const SimpleString& typeName, const char* name);

// Null unregisters.
void registerImpulseIndexLookup(ImpulseIndexFunction function);
// -1 when no lookup is registered.
int findImpulseIndex(const SimpleString& typeName, const char* name);
