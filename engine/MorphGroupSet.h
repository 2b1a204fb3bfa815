#pragma once
// The Vorl controller's morph groups: up to four groups of up to 30 part
// parameters, each parameter with four stored values that the controller's
// angle moves between and its radius blends in. A target of -128 drives an
// output record (the scene selector's or the wheel's) instead of a parameter.
// A point value below 0 stands for the parameter's own value.
#include <cstdint>

class ModSourceTable;
class SynthEngine;
struct ModOutput;

class MorphGroupSet {
public:
    static constexpr int kGroups = 4;
    static constexpr int kEntries = 30;
    static constexpr int kPoints = 4;
    static constexpr int kSourceTarget = -128;

    MorphGroupSet(SynthEngine* engine, ModSourceTable* table);

    int32_t groupCount = 0;
    int32_t entries[kGroups] = {};
    int32_t points[kGroups] = {};
    int32_t active[kGroups] = {};
    int32_t targets[kGroups][kEntries] = {};
    float values[kPoints][kGroups][kEntries] = {};
    SynthEngine* engine;
    ModSourceTable* table;
    ModOutput* source = nullptr;
};
