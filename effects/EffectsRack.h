#pragma once
// The effects rack's class operations: the table of the 59 effect types (and
// type 0, "No Effect") that answers, without creating a unit, everything the
// engine and the editor ask about a type, and the unit factory.
//
// Queries (all through queryType, which first clears every output):
//   0 getParameterKind   control kind of a parameter (0 knob, 1 menu of value
//                        texts, 2 switch, 3 read-out, 4 model menu, 8 widens
//                        the menu before it)
//   1 getParameterCount  2 getTypeName   3 getDefaultValue
//   4 getValueText       text of one choice; "" past the last
//   5 getModelMenu       folder menu of the unit's impulse files
//   6 getControlPictures 7 getParameterMarks   8 needsRecreate
//   9 keepsFirstParameterOnLoad
// Types outside 1..59 answer as type 0.
//
// The unit classes live in libraries above this one; they register their
// constructors (and the impulse folder of the modelled units) once at start-up.
//
// A rack object is a chain of up to 8 slots (owners use 4), each holding at
// most one unit, an active switch with a click-free on/off cross-fade, and a
// spare: the slot's previous unit, kept so that switching back restores it.
// The engine exposes slot s as 17 parameters from s x 17: the type, the
// active switch, the unit's parameters 0 to 14.
//
// Threads: type changes, switches and texts come from the engine's threads,
// processing from the audio thread. Type changes exclude each other through
// the busy flag; processing takes no lock. Slot pointers are atomics, and a
// unit is deleted or reused from the spare place only once the audio thread
// is known to be outside the rack's processing (an in-process flag and a
// pass counter that every processing call advances).
#include "AudioBlock.h"
#include "BlockStream.h"
#include "SimpleString.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class EffectUnit;

constexpr int kEffectTypeCount = 60;  // types 0 .. 59

// Everything a query may answer; queryType clears it first.
struct EffectTypeAnswer {
    int kind = 0;
    int count = 0;
    int flag = 0;
    float defaultValue = 0.5f;
    SimpleString* text = nullptr;  // names, value texts and menus (emptied first)
    int pictures[6] = {};          // knob, switch, switch states, strip, strip states, button
};

using EffectUnitConstructor = EffectUnit* (*)();
// The impulse folder of the modelled units (without the unit's name).
using ImpulseFolderFunction = void (*)(SimpleString& folder);

class EffectsRack {
public:
    enum Query {
        kQueryKind = 0,
        kQueryCount = 1,
        kQueryName = 2,
        kQueryDefault = 3,
        kQueryValueText = 4,
        kQueryModelMenu = 5,
        kQueryPictures = 6,
        kQueryMarks = 7,
        kQueryRecreate = 8,
        kQueryKeepFirst = 9,
    };

    // The one dispatcher behind the queries.
    static void queryType(int query, int type, int index, int valueIndex, EffectTypeAnswer& answer);

    static int getParameterKind(int type, int index);
    static int getParameterCount(int type);
    static void getTypeName(int type, SimpleString& name);
    static float getDefaultValue(int type, int index);
    static void getValueText(int type, int index, int valueIndex, SimpleString& text);
    // Types 46 and 52 to 59 write their model menu; others leave text untouched.
    static void getModelMenu(int type, SimpleString& text);
    // The folder type 46's menu lists: the development impulses in the
    // flagship's data folder.
    static void developmentImpulseFolder(SimpleString& folder);
    static void getControlPictures(int type, int pictures[6]);
    static void getParameterMarks(int type, int index);
    static int needsRecreate(int type);
    static int keepsFirstParameterOnLoad(int type);

    // The first type whose name equals name exactly (case-sensitive); -1 for none.
    static int findTypeByName(const SimpleString& name);
    // A new unit of the type (the caller owns it), or null for type 0, types
    // outside 1..59 and types whose unit is not registered.
    static EffectUnit* createUnit(int type);

    // Registration, once at start-up by the unit libraries (null unregisters).
    // Answers the constructor it replaces, so that a stand-in can put it back.
    static EffectUnitConstructor registerUnit(int type, EffectUnitConstructor constructor);
    static void registerImpulseFolder(ImpulseFolderFunction function);

    // ---- the rack object
    static constexpr int kMaxSlots = 8;
    static constexpr int kParametersPerSlot = 17;
    // FLT_MIN as a display value asks for the unit's current value.
    static const float kCurrentValue;

    // slots above 8 give 8.
    explicit EffectsRack(int slots);
    virtual ~EffectsRack();
    EffectsRack(const EffectsRack&) = delete;
    EffectsRack& operator=(const EffectsRack&) = delete;

    // True when the slot's type changed (it then holds a new unit, its
    // swapped-back spare, or nothing for type 0); false for a slot out of
    // range or a slot that already had the type (its unit is reset then).
    bool setSlotType(int slot, int type);
    bool setUnitType(int slot, int type) { return setSlotType(slot, type); }
    // Starts the on/off cross-fade.
    void setSlotActive(int slot, bool on);
    // Ignored within 0.001 of the last tempo; else reaches every active unit.
    virtual void setTempo(float bpm);
    // Every current unit, active or not.
    void setSampleRate(float rate);
    void setUnitParameter(int slot, int index, float value);
    void setParameter(int slot, int index, float value) { setUnitParameter(slot, index, value); }
    // The unit's display of value (kCurrentValue: its current value), a blank
    // and its label; "" without a unit. A value other than the current one is
    // set, shown and restored. text holds kEffectTextSize bytes.
    void getParameterDisplay(int slot, int index, char* text, float value);
    void getValueText(int slot, int index, char* text, float value) { getParameterDisplay(slot, index, text, value); }
    // index < 0: the unit's name; else the parameter's name; "" without a unit.
    void getUnitOrParameterName(int slot, int index, char* text);
    EffectUnit* getUnit(int slot) const;
    int getType(int slot) const;
    int getSpareType(int slot) const;
    EffectUnit* getSpareUnit(int slot) const;
    bool isActive(int slot) const;
    int fadeState(int slot) const;
    float fadeGain(int slot) const;
    int slotCount() const { return slotCount_; }
    // The largest tail kind of the active units; 0 when none.
    int getMaxTailKind() const;
    // Rack parameter texts: "<display> <name>" of unit parameters; nothing for
    // the type and the switch (rackIndex mod 17 below 2).
    void getParameterText(int rackIndex, char* text, float value);
    bool isEmpty() const;
    bool hasActiveUnit() const;

    // In place; the direct path, or 32-sample blocks through the block stream
    // when bufferedPath is set (its output then lags by 32 samples once a call
    // was not a multiple of 32). Units process when mode is 1, when a unit
    // with tail kind 2 is active, or in mode 0 when one with tail kind 1 is.
    void process(AudioBlock& block, int mode);
    // The active units on two arrays of any length (in pieces of 128 frames),
    // without cross-fades.
    void processChannels(float* left, float* right, int frames, int mode);
    // The direct path without cross-fades, for the slots whose enabled entry
    // is non-zero.
    void processSelected(const int* enabled, AudioBlock& block, int mode);

    // The engine's resume: one try at the busy flag (false when a type change
    // holds it); then every active unit is reset and the block stream goes
    // back to its direct path.
    bool resume();
    // The bypass reset, from the audio thread: one test-and-set of the busy
    // flag, never a wait; when the rack was free every active unit is reset.
    // Either way the pending-reset flag is raised. True when units were reset.
    bool resetActiveUnits();
    // setSlotActive from the audio thread, only when one test-and-set of the
    // busy flag finds the rack free (a type change may delete the unit
    // meanwhile otherwise). False, nothing changed, when the rack was busy.
    bool trySetSlotActive(int slot, bool on);

    bool bufferedPath = false;
    std::atomic<int32_t> pendingReset{0};
    BlockStream blockStream;

protected:
    // True when units process under this mode (see process).
    bool unitsRun(int mode) const;
    // Marks the audio thread inside and outside the rack's processing.
    void enterProcessing();
    void leaveProcessing();

private:
    void directPath(AudioBlock& block, int mode, bool fades, const int* enabled);
    void acquireBusy();
    void releaseBusy();
    // Resets every unit of an active slot (the caller holds the busy flag).
    void resetUnitsInUse();
    // Returns once no processing call that began before now is still running.
    void waitForProcessingPass();
    // Configures a unit for the rack (tempo, rate, reset).
    void prepareUnit(EffectUnit* unit);

    int32_t slotCount_;
    AudioBlock workBlock_;
    AudioBlock dryBlock_;
    AudioBlock channelBlock_;
    std::atomic<EffectUnit*> units_[kMaxSlots];
    EffectUnit* spareUnits_[kMaxSlots] = {};
    std::atomic<int32_t> types_[kMaxSlots];
    int32_t spareTypes_[kMaxSlots] = {};
    std::atomic<int32_t> active_[kMaxSlots];
    std::atomic<float> fadeTarget_[kMaxSlots];
    std::atomic<float> fadeGain_[kMaxSlots];
    std::atomic<int32_t> fadeState_[kMaxSlots];
    std::atomic<float> tempo_{120.0f};
    float sampleRate_ = 44100.0f;
    std::atomic<bool> busy_{false};
    std::mutex mutex_;
    std::atomic<int32_t> inProcess_{0};
    std::atomic<uint32_t> passes_{0};
};
