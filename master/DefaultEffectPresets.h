#pragma once
// The factory preset of each effect type's starting settings ("00. Default
// Preset.fxp_qdx" in a folder named after the type), which a slot reads when
// its type changes. The settings are the type table's defaults, except where
// those leave the unit silent on a steady tone (a reverb frozen by its hold
// switch): there the unit's own starting value of the parameter that
// silences it (or, failing one, all of the unit's own values).
#include <string>

class RhEngine;

// The slot values (P0 to P14) of the type's preset.
void defaultEffectPresetValues(int type, float values[15]);

// Writes one preset per effect type 1 to 59 below effectsFolder (made when
// missing) through the engine's slot preset writer, using the slot whose
// first parameter is given, which ends empty. Answers the count written.
int writeDefaultEffectPresets(RhEngine& engine, int slotParameter, const std::string& effectsFolder);
