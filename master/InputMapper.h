#pragma once
// The input mapper of the master engine: in the performance modes of a multi
// it decides which of the eight parts take an incoming MIDI event and how
// loud a started note sounds.
//
// Live mode: the parts sit in eight live slots that the editor, learned
// notes, controllers or program changes switch on and off; only parts whose
// slot is on take new notes (note-offs still reach the others). Dual Live
// mode keeps two groups of four slots with their own settings. Stack mode:
// each part may own a zone of a split value (note, velocity or a
// controller's value) with crossfade ramps; a note sounds in every part whose
// zone covers it, scaled by the crossfade gain.
//
// The mapper is a block of 84 parameters of its engine (base index 1 in the
// master) whose values live in the engine's table: host automation, MIDI
// learn, undo and the editor reach them like any other parameter.
//
// Threads: filterEvent, acceptEvent, isPartLive, usesStackInLive and
// controllerSplitGain run on the audio thread for every event and block; they
// read parameters (atomics in the engine's table), the controller values and
// the live sequences (atomics) and the published copy of the zones, and
// neither allocate nor lock. The zones are edited and fitted on one other
// thread (editor or load) and then published zone by zone in single words,
// so the audio thread never sees a half-written zone. The slot logic runs
// where parameters are set; a second entry while it runs (nested, or from
// another thread) returns false at once.
#include "ControllerValueTable.h"
#include "InputMapperBehavior.h"
#include "IntArray.h"
#include "StackZone.h"
#include "Timers.h"

#include <atomic>
#include <cstdint>
#include <memory>

class RhEngine;
class XmlElement;

// What the filter answers for one event.
struct InputMapperVerdict {
    int pass = 0;       // the part takes the event (note-ons, controllers, ...)
    float gain = 1.0f;  // level factor of a started note
    int release = 0;    // the part takes note-offs and the sustain pedal
};

class InputMapper : public GroupParamBlock, public ControllerValueTable {
public:
    enum {
        kLiveOnOff, kLiveDualOnOff, kStackOnOff, kMapMode, kSplit, kSplitController, kStackLabel,
        kStackChannel, kUnused, kSimpleBase = 9, kDualLeftBase = 34, kDualRightBase = 59,
        kParameterCount = 84
    };
    enum { kModeOff = 0, kModeLive = 1, kModeDualLive = 2, kModeStack = 3 };
    enum { kSplitNote = 0, kSplitVelocity = 1, kSplitByController = 2 };
    enum { kBehaviourSimple, kBehaviourDualLeft, kBehaviourDualRight, kBehaviourCount };
    enum { kSourceNone = -1, kSourceMouse = 0, kSourceNote = 1, kSourceController = 2, kSourceProgram = 3 };
    static constexpr int kPartCount = 8;
    static constexpr int kAmValueCount = 32;
    static constexpr int kControllerCount = 128;
    // Clicks closer than this add their slots to the selection.
    static constexpr int64_t kMouseWindowMicroseconds = 200000;

    // Registers the block at base (the master gives 1) and sets, through the
    // engine, "mapMode" to Live, "cc" to controller 1 and "advSplit" to 0.
    InputMapper(RhEngine* engine, int base);
    ~InputMapper() override;
    InputMapper(const InputMapper&) = delete;
    InputMapper& operator=(const InputMapper&) = delete;

    // The 8 own parameters to 0, then every behaviour's reset.
    void resetToDefaults();

    // ---- the note path (audio thread)

    // 0 off, 1 Live (for "mapMode" 1, 2 and 4 on), 2 Stack.
    int getLiveMode() const;
    int getMapMode() const;
    int getStackSplit() const;
    int getStackController() const;
    // statusKind is a status byte or its upper nibble (0x80 note-off, 0x90
    // note-on, ...); channel is 0-15 or -1 for none.
    InputMapperVerdict filterEvent(int statusKind, int data1, int data2, int part, int channel) const;
    InputMapperVerdict acceptEvent(int statusKind, int channel, int data1, int data2, int part) const;
    InputMapperVerdict stackAccept(int statusKind, int data1, int data2, int part, int channel) const;
    // group: 0 the Live sequence with "Simple", 1 the Dual Live sequence with
    // the behaviour of the slot's half.
    InputMapperVerdict liveSlotAccept(int part, int channel, int group) const;
    bool isPartLive(int part) const;
    bool usesStackInLive(int part) const;
    float controllerSplitGain(int part) const;

    // The gain of a zone for split value t (clamped to 0-127), and whether t
    // lies inside it.
    static float zoneGain(const StackZone& zone, int t);
    static bool zoneCovers(const StackZone& zone, int t);

    // ---- live slots (where parameters are set)

    // The engine calls this whenever a live-slot parameter (engine indexes
    // base + 25-32, 50-57, 75-82) is set; true asks it to store 1.0 instead.
    bool livePartParameterChanged(int engineIndex, float value);
    // What set the next live-slot parameter (kSource...); the engine puts it
    // back to kSourceNone afterwards.
    void setPendingTriggerSource(int source) { pendingSource_.store(source, std::memory_order_relaxed); }
    int pendingTriggerSource() const { return pendingSource_.load(std::memory_order_relaxed); }
    // For each of count engine parameters from first: the learn of that
    // message kind bound to it (one with a defined number) gets flag as its
    // enabled state.
    void setLearnsEnabled(int first, int count, int flag, int messageKind);
    // For each of count engine parameters from first: the learn of that
    // message kind bound to it (one with a defined number) is toggled when
    // the behaviour choice is "Latch" (0), or "Touch" (1) for a kind other
    // than a note; otherwise it is not.
    void setLearnsToggled(int first, int count, int choice, int messageKind);
    // The slots the behaviour's selection holds, in the order they were added.
    const IntArray& slotSet(int behaviour) const { return slotSets_[clampBehaviour(behaviour)]; }
    // When the last mouse trigger happened.
    const Stopwatch& lastMouseTrigger() const { return lastMouseTrigger_; }
    void setLastMouseTrigger(const Stopwatch& when) { lastMouseTrigger_ = when; }

    // ---- mode buttons (engine parameters base + 0-2)

    // The mode a press of button 0 (Live), 1 (Dual Live) or 2 (Stack) gives
    // from the mode given; modes of 4 and above stay.
    static int modeAfterButton(int button, int mode);
    // A button was set to value: above 0.01 the mode follows the table and
    // the button goes back to 0. True when the mode was changed.
    bool pressModeButton(int button, float value);

    // ---- stack zones (editor or load thread)

    StackZone getZone(int part) const;
    // Stores the zone (bounds bounded to 0 .. 128, bars to -1 .. 32767),
    // clamps it, fits the others around it and publishes the result.
    void setZone(int part, const StackZone& zone);
    // Makes the part's zone consistent (when it has one) and publishes.
    void clampZone(int part);
    // Fits every zone but keep (-1: none kept) to its neighbours on the same
    // bar and publishes.
    void resolveZoneOverlaps(int keep);
    // The zone the audio thread reads, copied whole. Every publication first
    // fits all zones to each other (keeping none), as a note would find them.
    StackZone publishedZone(int part) const;
    const StackZoneSet& zoneSet() const { return zones_; }
    void setZoneSetName(const char* name) { zones_.name.assign(name); }
    // Every zone and the name from set (bounded as setZone bounds them), then the
    // whole stack is fitted and published.
    void replaceZones(const StackZoneSet& set);

    static void clampZone(StackZone& zone);
    static void resolveZoneOverlaps(StackZoneSet& set, int keep);
    // "StackRamps" with its "SplitPart" children.
    static void writeZones(const StackZoneSet& set, XmlElement& xml, int snapshot);
    // Reads into set (fresh defaults first, name "Unnamed" when absent);
    // snapshot gets "SnapshotNum" (-1 when absent).
    static void readZones(StackZoneSet& set, XmlElement& element, int& snapshot);

    // ---- other state

    int getAmValue(int n) const { return n >= 0 && n < kAmValueCount ? amValues_[n] : 0; }
    void setAmValue(int n, int v)
    {
        if (n >= 0 && n < kAmValueCount)
            amValues_[n] = v;
    }
    // The last value of each controller 0..127, 0 for any other number; the parts'
    // drum keymaps read their controller conditions from it (main thread).
    int controllerValue(int number) const override;
    // The engine stores each controller value it receives outside MPE.
    void setControllerValue(int number, int value);
    // Sequence 0 Live, 1 Dual Live; the live slot of the part.
    int liveSlotOfPart(int sequence, int part) const;
    void setLiveSlotOfPart(int sequence, int part, int slot);
    InputMapperBehavior* behaviour(int n) const { return behaviours_[clampBehaviour(n)].get(); }

    // The value of mapper parameter i, i clamped into the block.
    float getParameter(int i) const;
    void setParameterValue(int i, float value);

    // ---- XML

    void serialize(XmlElement& xml, int writing);
    // The element "InputMapper" with its attributes and children.
    void writeXml(XmlElement& parent);
    void readXml(XmlElement& element);

    // Parameters 9-83 are named by their behaviour.
    const char* getParameterName(int index, SimpleString& out, bool useShortKey, const char* prefix) override;
    static GroupNameLists& lists();

private:
    static int clampBehaviour(int n) { return n < 0 ? 0 : (n >= kBehaviourCount ? kBehaviourCount - 1 : n); }
    int choiceOf(int i) const;
    // The behaviour a part follows in the mode for its stack-in-live switch.
    const InputMapperBehavior* stackInLiveBehaviour(int part, int mode) const;
    const InputMapperBehavior* slotBehaviour(int slot, int group) const;
    void publishZones();
    // The 8 own parameters as attributes by key.
    void serializeOwnParameters(XmlElement& xml, int writing);
    void resetLiveSequences();
    // Sets every slot parameter the behaviour shows from its set.
    void showSet(int behaviour);
    bool applySlotTrigger(int behaviour, int slot, int engineIndex, float value);
    int learnSourceOf(int engineIndex) const;

    RhEngine* engine_;
    int32_t amValues_[kAmValueCount];
    std::atomic<int32_t> controllerValues_[kControllerCount];
    std::atomic<int32_t> liveSequences_[2][kPartCount];
    StackZoneSet zones_;  // the editor's and loader's working set
    std::unique_ptr<InputMapperBehavior> behaviours_[kBehaviourCount];
    IntArray slotSets_[kBehaviourCount];
    std::atomic<int> pendingSource_{kSourceNone};
    Stopwatch lastMouseTrigger_;
    std::atomic<int> reentryGuard_{0};

    // The published zones, one word each (see publishZones).
    std::atomic<uint64_t> published_[kPartCount];
};
