#pragma once
// Which MIDI message feeds each of a part's eleven performance-controller
// sources: the wheel, channel pressure, pitch bend, breath, foot, expression,
// the sustain, sostenuto, soft and legato pedals and one free controller.
// The choice is the user's, kept in the preference store under the scope
// "ModControllerMap" and shared by every part; each part engine holds a map
// loaded from there.
//
// Threads: the audio thread reads the entries while the editor may change
// them; each entry is published as one atomic word, so a reader sees either
// the old binding or the new one, never half of each. The preference store
// is touched only by setEntry, loadFromPreferences and the callers' threads
// of those.
#include <atomic>
#include <cstdint>

class MidiLearn;
class SimpleString;

// What feeds one controller source: the MIDI status byte (176 control change,
// 208 channel pressure, 224 pitch bend) and, for a control change, the
// controller number (else 0).
struct ControllerBinding {
    int32_t kind = 0;
    int32_t value1 = 0;
};

class ModControllerMap {
public:
    static constexpr int kEntries = 11;
    static constexpr int kControlChange = 176;
    static constexpr int kChannelPressure = 208;
    static constexpr int kPitchBend = 224;
    static const char* const kScope; // "ModControllerMap"

    // Every entry at its default; nothing is written to the preferences.
    ModControllerMap();
    virtual ~ModControllerMap() = default;
    ModControllerMap(const ModControllerMap&) = delete;
    ModControllerMap& operator=(const ModControllerMap&) = delete;

    // entry < 0: every entry; 0 .. 10: that entry; others: nothing. Nothing is saved.
    void resetToDefaults(int entry);
    // Entries above 10 are ignored. With a binding the entry takes its status
    // byte and controller number (and with save, "kind_%d" and "value1_%d"
    // are written and the file saved); without one the entry returns to its
    // default, which is then saved.
    void setEntry(int entry, const MidiLearn* binding, int save);
    // Each entry whose "kind_%d" and "value1_%d" are both stored takes them
    // (decimal texts; stored in any other form they are saved back as plain
    // decimals). A missing half, or a text that is no number, leaves the
    // entry alone.
    void loadFromPreferences();

    // The entry's binding; the default binding is (0, 0) outside 0 .. 10.
    ControllerBinding entry(int i) const;
    static ControllerBinding defaultEntry(int i);
    // The label of the entry ("Wheel" .. "User CC"); "" above 10.
    static const char* getLabel(int entry);
    // The controller the entry follows as the editor names it: the label of
    // the default entry of a pressure or bend kind, "MIDI CC %d" of a control
    // change unless that number is a default entry's (its label then); " "
    // for an entry outside the map or a kind no default entry has.
    void getControllerName(int entry, SimpleString& text) const;

private:
    void store(int i, ControllerBinding binding);
    void save(int i) const;

    std::atomic<uint64_t> entries_[kEntries];
};
