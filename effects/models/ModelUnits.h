#pragma once
// The one start-up call of the modelled unit library: registers the
// constructors of its units with the effect type table's unit registry, and
// the impulse folder for the type table's model menus. Call it once before
// the first rack creates a unit (tests call it too); calling it again
// changes nothing.
//
// The engine's lookup of an impulse by name (a unit parameter given by file
// name) is findImpulseIndexByTypeName of ImpulseLoader.h, which the start-up
// code above both libraries registers with the engine.
void registerModelUnits();
