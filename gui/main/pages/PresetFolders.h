#pragma once
// Where the pages' preset menus look for the presets of one kind.
class RhEngine;
class SimpleString;

// The factory folder of the presets of one kind: the engine's data folder +
// "Settings Library/Presets/Factory/<kind>".
void factoryPresetFolder(RhEngine* engine, const char* kind, SimpleString& out);
