#pragma once
// The one start-up call of the modelled unit library: registers the
// constructors of its units with the effect type table's unit registry.
// Call it once before the first rack creates a unit (tests call it too);
// calling it again changes nothing.
void registerModelUnits();
