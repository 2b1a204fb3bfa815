#pragma once
// The zone editor's changes to an instrument multisample, as plain functions:
// single-step boundary moves and range adjustments, removal of velocity layers,
// zones and samples, gain and pitch offsets, and the records a zone editor
// preset stores. The pane calls them with its selection and flags; the tests
// and the command-line tool call them without a screen.
//
// Threads: every change runs on one thread (the main thread) inside a
// ZoneEditLock: it holds the sample database's load mutex and the part
// engine's mutex, whose try-lock makes a render skip its block (and so the
// block's new notes) instead of waiting. Zones, layers and samples are read on
// the audio thread only inside a render (note starts and releases look them
// up there); a sounding voice keeps nothing of them but its streaming taps,
// which the database closes only once no reader holds them. So a record
// removed under the lock is read by no voice afterwards.
#include <cstdint>
#include <vector>

class HitVelocity;
class InstrumentMultisample;
class MultisampleZone;
class PointerArray;
class RhLayeredSynth;
class SampleDatabaseWithSpigots;
class SampleWaveform;
class StringList;

// Holds the load mutex and the engine (when one is given) for one change.
class ZoneEditLock {
public:
    explicit ZoneEditLock(RhLayeredSynth* engine);
    ~ZoneEditLock();
    ZoneEditLock(const ZoneEditLock&) = delete;
    ZoneEditLock& operator=(const ZoneEditLock&) = delete;

private:
    RhLayeredSynth* engine_;
    bool engineHeld_ = false;
};

// What the boundary and offset operations read of the pane.
struct ZoneEditSelection {
    int libraryEdit = 0;
    // 0 every zone, 1 the selected zone only, 2 zmap (the zones' own velocities).
    int mode = 0;
    int note = 60;
    int velocity = 60;
    // The engine playing the instrument (locks and voice stops), or none.
    RhLayeredSynth* engine = nullptr;
};

namespace zone_editing {

enum BoundaryKind { kLowerKey = 0, kUpperKey = 1, kLowerVelocity = 2, kUpperVelocity = 3, kNearerVelocity = 99 };
enum EditMark { kLowerMoved = 1, kUpperMoved = 2 };

// The first zone whose ranges hold the note and velocity, or none.
MultisampleZone* zoneAt(const InstrumentMultisample* instrument, int note, int velocity);
// The velocity layer the zone plays for the velocity (its first layer stack), or none.
HitVelocity* velocityLayerAt(const MultisampleZone* zone, int velocity);

// One step of the boundary (kinds 0 to 3) in the direction (-1 or +1) for the
// selected zone and layer; the selection follows the boundary. Key kinds act only
// with libraryEdit. 1 when it moved, 0 when a limit or a block refused it.
int moveBoundary(InstrumentMultisample* instrument, ZoneEditSelection& selection, int kind, int direction,
                 MultisampleZone* zone, HitVelocity* layer);
// Moves the boundary to the target in single steps; kind 99 takes the velocity
// boundary nearer to the target (a tie goes to the upper one). The resolved kind.
int adjustRange(InstrumentMultisample* instrument, ZoneEditSelection& selection, int kind, int target,
                MultisampleZone* zone, HitVelocity* layer);

// Removes the velocity layer at the selected velocity from every layer stack of
// the zone's sampled instrument (never a full-range layer), and merges zones of
// the selected zone's velocity range into their vertical neighbours. The number of
// layers and zones removed.
int removeSelectedVelocity(InstrumentMultisample* instrument, const ZoneEditSelection& selection);
// Deletes at the selection (the layer under the velocity first).
void deleteSelectedZone(InstrumentMultisample* instrument, const ZoneEditSelection& selection);
// The samples of the zone at the selection in layers covering the selected
// velocity: layer stack order, then layer order, then sample order.
void collectSelectedSamples(const InstrumentMultisample* instrument, const ZoneEditSelection& selection,
                            std::vector<SampleWaveform*>& out);
// Inserts the audio file as a new sample at the note and velocity into the named
// library (the database takes its load and insert mutexes; the engine sits the
// insertion out). False without database or instrument.
bool insertSample(SampleDatabaseWithSpigots* database, InstrumentMultisample* instrument, const char* libraryName,
                  int note, int velocity, const char* path, RhLayeredSynth* engine);
// Removes the sample from every layer of the selected zone covering the velocity.
void deleteSelectedSample(InstrumentMultisample* instrument, const ZoneEditSelection& selection,
                          SampleWaveform* sample);
// The one-note rule for engines that play drum keymaps: true when a zone shrank.
bool shrinkZonesToOneNote(InstrumentMultisample* instrument, RhLayeredSynth* engine);

// ---- offsets

// The pitch ratio of n cents and the gain factor of n dB.
float pitchOffsetRatio(int cents);
float gainOffsetFactor(int decibels);
// Takes the current A440 and Level of every sample whose reference is unknown
// (and every zone's Volume and Pitch) as the reference: the state at load.
void captureReferences(InstrumentMultisample* instrument);

// -1 for note, velocity, round robin or layer stack means any.
struct SampleFilter {
    int note = -1;
    int velocity = -1;
    int roundRobin = -1;
    int layerStack = -1;
};
// Applies ratio and factor to the matching samples against their references
// (replacing their streaming taps through the database when given), or commits
// the current values as the references. The number of samples changed.
int applySampleOffsets(SampleDatabaseWithSpigots* database, InstrumentMultisample* instrument,
                       const SampleFilter& filter, float ratio, float factor, bool commit,
                       RhLayeredSynth* engine = nullptr);
// Zone Volume and Pitch against their references, heard through the taps'
// current gain and pitch factor; samples keep their values.
int applyZoneOffsets(InstrumentMultisample* instrument, int note, int velocity, float ratio, float factor,
                     RhLayeredSynth* engine = nullptr);
void commitOffsets(SampleDatabaseWithSpigots* database, InstrumentMultisample* instrument,
                   RhLayeredSynth* engine = nullptr);

// One sample's offsets and ranges, as a preset stores them.
struct ZoneOffsetRecord {
    std::int32_t pn = 0;
    std::int32_t px = 0;
    std::int32_t vn = 0;
    std::int32_t vx = 0;
    std::int32_t lyr = 0;
    std::int32_t rr = 0;
    float gOff = 1.0f;
    float pOff = 1.0f;
};
void collectOffsets(const InstrumentMultisample* instrument, std::vector<ZoneOffsetRecord>& out);
// The samples collectOffsets visits: one record each.
int countSamples(const InstrumentMultisample* instrument);
enum ApplyOffsetsResult { kOffsetsApplied = 0, kNoInstrument = 1, kCountMismatch = 2 };
// Restores every sample to its reference and applies the first matching record.
ApplyOffsetsResult applyOffsets(SampleDatabaseWithSpigots* database, InstrumentMultisample* instrument,
                                const std::vector<ZoneOffsetRecord>& records, RhLayeredSynth* engine = nullptr);

// Zone editor preset files: root "ZoneEditor", one "ZE_info" per record.
bool writeZoneEditorPreset(const char* path, const std::vector<ZoneOffsetRecord>& records);
// false (records left as they were) when the text is no document with that root.
bool readZoneEditorPresetText(const char* text, std::vector<ZoneOffsetRecord>& out);
bool readZoneEditorPreset(const char* path, std::vector<ZoneOffsetRecord>& out);

} // namespace zone_editing
