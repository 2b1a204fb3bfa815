#pragma once
// The modulation matrix of one part engine: 48 slots, each routing one
// modulator (a ModOutput) to one destination feed (a ModSource) with an
// amount, an invert switch, a mute switch, damping (slew limiting) and a
// switch that extends the routing to the same destination of every layer.
#include "GrowableArray.h"
#include "IntArray.h"
#include "ModOutput.h"
#include "PointerArray.h"
#include "SimpleString.h"
#include "StringList.h"

#include <cstdint>
#include <vector>

class XmlElement;

// Writes the display text of a normalised value of parameter id.
class ModValueDisplay {
public:
    virtual ~ModValueDisplay() = default;
    virtual void writeValueText(int id, float value, char* text) = 0;
};

struct ModDestinationEntry {
    ModSource* feed = nullptr;
    // Assigned once at registration: unallocated until then, so that every
    // part's hundreds of entries take the bytes of their names, not a default
    // text's 1024 each.
    SimpleString name{static_cast<const char*>(nullptr)};
    int32_t id = 0;
    int32_t kind = 0;
    ModValueDisplay* display = nullptr;
};

struct ModDestinationGroup {
    int32_t layerCount = 0;
    int32_t first = -1;
    int32_t last = -1;
    int32_t used = 0;
};

struct ModSlot {
    ModSource* destination = nullptr;
    PointerArray targets; // ModSource pointers
    ModOutput* source = nullptr;
    float globalValue = 1.0f;
    float lastValue = 0.0f;
    int32_t changed = 0;
    float amount = 1.0f; // "hi"
    float invert = 0.0f; // "lo"
    int32_t muted = 0;
    int32_t damped = 0;
    SlewRamp slews[kModVoiceCount + 1];
    float voiceValue[kModVoiceCount];
    int32_t all = 0;

    ModSlot();
    bool hasTarget(const ModSource* feed) const;
};

struct ModRamp {
    ModOutput* modulator = nullptr;
    float increment = 0.0f;
    int32_t remaining = 0;
    float finalValue = 0.0f;
};

// The slot value of a modulator position x: unipolar 0..h, bipolar -h..h,
// bipolar constant amount - 0.5 (h = -amount when inverted, else amount).
float slotModulationValue(int polarity, bool inverted, float amount, float x);
// The damping switch and the global and per-voice steps of a damping setting.
void dampingSteps(float v, int& damped, float& globalStep, float& voiceStep);

// The fixed table of modulator keys and display names (54 rows).
constexpr int kModulatorNameSize = 32;
int modulatorNameCount();
const char* modulatorKeyAt(int row);
const char* modulatorDisplayNameAt(int row);
// The display name of a key, else "" (text holds kModulatorNameSize bytes).
void modulatorDisplayName(const char* key, char* text);
// The key of a display name, else ""; "Layer A" keys move on by the layer offset.
void modulatorKeyOfDisplayName(int layerOffset, const char* displayName, char* text);

class ModSourceTable {
public:
    static constexpr int kMaxRamps = 127;

    ModSourceTable();
    virtual ~ModSourceTable();
    ModSourceTable(const ModSourceTable&) = delete;
    ModSourceTable& operator=(const ModSourceTable&) = delete;

    // ---- registration
    void addModulator(ModOutput* modulator, const char* name);
    int registerSource(ModSource* feed, const char* name, int id, ModValueDisplay* display, int kind);
    int registerSource(ModSource* feed, const char* name, const char* ignored, int id, ModValueDisplay* display,
                       int kind);
    void beginGroup(int layerCount);
    void endGroup() { currentGroup = -1; }
    void setEntryKind(int id, int kind);

    // ---- routing (slots 0..47)
    void setSlotSource(int modulatorIndex, int slot);
    void setSlotDestination(int entryIndex, int slot);
    void clearSlotSource(int slot);
    void clearSlotDestination(int slot);
    void setSlotAmount(int slot, float v);
    void setSlotInvert(int slot, float v);
    void setSlotMuted(int slot, int on);
    void setSlotAll(int slot, int on);
    void setSlotDamping(int slot, float v);

    // ---- values
    // Called by every modulator for each slot it feeds (voice -1: global), and
    // with hold set by advanceSlews. Allocates nothing.
    virtual void setSlotValue(int slot, int voice, int hold, float position);
    void advanceSlews();
    void setBaseById(int id, float v);
    void clearAllFeeds();
    void addRamp(ModOutput* modulator, int steps, float finalValue);
    void advanceRamps(int elapsed);

    // ---- queries
    int modulatorCount() const { return modulators.count(); }
    int entryCount() const { return entries.count(); }
    ModOutput* modulatorAt(int i) const;
    const char* getSourceName(int i) const;
    int modulatorPolarity(int i) const;
    int indexOfModulator(const ModOutput* modulator) const;
    int findModulatorByName(const char* name) const;
    const char* getEntryName(int i) const;
    int getEntryId(int i) const;
    ModSource* feedAt(int i) const;
    ModSource* feedById(int id) const;
    int findEntryById(int id) const;
    int findEntryByIdIfKindZero(int id) const;
    int findEntryByName(const char* name, int zeroWhenMissing) const;
    int indexOfFeed(const ModSource* feed) const;
    ModOutput* slotSource(int slot) const;
    ModSource* slotDestination(int slot) const;
    int slotHasSource(int slot) const;
    int slotDestinationId(int slot) const;
    float slotDestinationBase(int slot) const;
    int slotDestinationName(int slot, SimpleString& text) const;
    ModSource* slotTargetAt(int n, int slot) const;
    void getSlotSettings(int slot, int& muted, int& damped, float& invert, float& amount, int& all) const;
    int getSlotRange(int slot, float& low, float& high, float& last) const;
    int findSlotOfEntry(int id, int n, int* count, int activeOnly) const;
    int findSlotOfSource(const ModSource* feed, int& slot) const;
    int findSlotOfFeed(const ModSource* feed, int& slot) const;
    int isSourceInUse(const ModOutput* modulator) const;
    int maxFeedKindOfModulator(const ModOutput* modulator, int& kind) const;
    int slotTargetsContain(int slot, const ModSource* feed) const;
    // Zeroes the sums of the slot's targets (all, or all but its own destination).
    void zeroSlotTargets(int slot, bool includeDestination);
    // Removes the slot from its targets' feeding lists and empties its targets.
    void detachSlotTargets(int slot);
    int findFreeSlot(int start) const;
    // The entries a routing to entry i reaches: i, then (with all set) the
    // same place of the other layers of its group. At most capacity are
    // written; answers the count. Reads only what registration fixed.
    int routingEntries(int i, int all, int* out, int capacity) const;
    void listSlotsWithoutSource(IntArray& out) const;

    // ---- texts
    void describeModulatorValue(const ModOutput* modulator, char* text, float position) const;
    void describeSlotValue(int slot, char* text, float position) const;
    // The same text for a routing given by its parts: the target entry (-1
    // for none), its base, the amount (negative when inverted) and the
    // source's polarity.
    void describeRoutingValue(int entry, float base, float signedAmount, int polarity, char* text,
                              float position) const;

    // ---- slot attributes: prefix + "sID", "kind", "dmp", "mt", "lo", "hi", "all"
    void writeSlotXml(XmlElement& element, int slot, const char* prefix) const;
    void readSlotXml(const XmlElement& element, int slot, const char* prefix);

    int32_t slewsMoving = 0;
    ModRamp ramps[kMaxRamps + 1];
    int32_t rampCount = 0;
    ModDestinationGroup groups[3];
    int32_t currentGroup = -1;
    GrowableArray modulators; // ModOutput pointers
    StringList modulatorNames;
    PointerArray entries; // ModDestinationEntry pointers
    ModSlot slots[kModSlotCount];

private:
    // The first entry of each id from 0 up (-1 for none), filled as targets
    // register, so that look-ups by id on the audio thread are direct.
    std::vector<int32_t> entryOfId_;

    ModDestinationEntry* entryAt(int i) const;
    void rebuildSlotTargets(int slot);
    // False when a routing call is done: an invalid slot, a negative index
    // (the routing is cleared) or an index at or past the count.
    bool acceptRoutingIndex(int index, int count, int slot, void (ModSourceTable::*clear)(int));
    void applyDamping(ModSlot& s, float c0);
    float signedAmount(const ModSlot& s) const { return s.invert > 0.5f ? -s.amount : s.amount; }
};
