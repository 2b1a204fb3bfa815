#pragma once
// The Vorl controller's morph groups: up to four groups of up to 30 part
// parameters, each parameter with four stored values that the controller's
// angle moves between and its radius blends in. A target of -128 drives an
// output record (the scene selector's or the wheel's) instead of a parameter.
// A point value below 0 stands for the parameter's own value.
//
// apply runs on the audio thread: it reads parameters and hands base values
// to the modulation table, never allocating.
#include <cstdint>

class ModSourceTable;
class SynthEngine;
struct ModOutput;
struct ModSource;

class MorphGroupSet {
public:
    static constexpr int kGroups = 4;
    static constexpr int kEntries = 30;
    static constexpr int kPoints = 4;
    static constexpr int kSourceTarget = -128;

    MorphGroupSet(SynthEngine* engine, ModSourceTable* table);

    // No groups and no output record.
    void clear();
    // Group a (0 .. 3) gets n entries from targets, with their four points at
    // values[4 i .. 4 i + 3], after its present entries when append is set;
    // entries past the 30th are dropped. A source given becomes the record
    // that -128 targets drive.
    void fill(int a, int append, int n, const int32_t* targets, const float* values, ModOutput* source);
    void setGroupActive(int group, int flag);
    // Moves every active group's targets (every group's with force, inactive
    // ones at depth 0) to the place of angle b (turns, 0 .. 1) between their
    // four points, blended in by depth e.
    void apply(int force, float b, float e);

    int32_t groupCount = 0;
    int32_t entries[kGroups] = {};
    int32_t points[kGroups] = {};
    int32_t active[kGroups] = {};
    int32_t targets[kGroups][kEntries] = {};
    float values[kPoints][kGroups][kEntries] = {};
    SynthEngine* engine;
    ModSourceTable* table;
    ModOutput* source = nullptr;
    // The modulation feed of each parameter target (null when the table has
    // none), found when the group is filled so that apply never searches.
    ModSource* feeds[kGroups][kEntries] = {};
};
