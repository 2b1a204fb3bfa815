#pragma once
// Puts the constructor of every plain rack unit into the effect type table's
// unit registry. Called once at start-up, before any rack creates a unit.
void registerRackUnits();
