#pragma once
// The small faces through which the panes reach the part editor: the waveform
// menus' handler, the drop handler, the host of the step pattern editor and the
// sample insertion. A call through a face does exactly what the same operation
// of the part editor does.
#include "KitTypes.h"

#include <cstdint>

class PopupMenu;
class SliceSequence;

namespace kit {
class View;
}

// The waveform menus of the layer panes. `table` is -1 for a layer's main
// oscillator table, another number (0 to 3, -2, -3) for its other tables.
class WaveformMenuHandler {
public:
    virtual ~WaveformMenuHandler() = default;
    // Shows the name of the waveform that the waveform-type value selects and
    // selects its entry; 1 when the value names a waveform of the table.
    virtual int showWaveformName(float value, int layer, PopupMenu* menu, int table) = 0;
    // The user chose an entry: its waveform's value goes to the owner under the
    // tag. Answers the first custom entry (5 or 4) when a custom entry was chosen.
    virtual int chooseWaveform(std::int32_t tag, PopupMenu* menu, int table) = 0;
    // Loads a waveform file into the layer's table; the engine's answer, or the
    // notice's when the engine refused the file.
    virtual int loadWaveformFile(const char* path, int layer, int table) = 0;
};

// Files or texts dropped on a view of the part editor.
class FileDropHandler {
public:
    virtual ~FileDropHandler() = default;
    virtual int dropFiles(kit::View* dropView, const kit::DragItems& items) = 0;
};

// What the step pattern editor asks of its host, in the host's order. The
// queries without a name answer constants.
class PatternEditorHost {
public:
    virtual ~PatternEditorHost() = default;
    virtual int hostQueryA() = 0;          // 0
    virtual void hostNoticeA() = 0;
    virtual int hostQueryB() = 0;          // 1
    virtual void hostNoticeB() = 0;
    virtual int hostQueryC() = 0;          // 0
    virtual int hostQueryD() = 0;          // 0
    // Plays the note at velocity 127 for the engine's default length.
    virtual void auditionNote(int note, int duration) = 0;
    virtual float songPositionInBeats() = 0;
    // The arpeggiator clock's step ("ArpClock") in quarter-note beats.
    virtual float clockStepInBeats() = 0;
    // Pattern ticks in one arpeggiator clock step.
    virtual int clockStepTicks() = 0;
    virtual float hostScale() = 0;         // 1.0
    // The engine's two per-note tables, 128 entries each.
    virtual void copyNoteTables(std::int32_t* first, std::int32_t* second) = 0;
    virtual int hostQueryE() = 0;          // 9
    virtual void hostNoticeC() = 0;
    // Replaces the arpeggiator's pattern steps (not its stored first copy).
    virtual void replacePatternSteps(const SliceSequence& steps) = 0;
    virtual int hostQueryF() = 0;          // 0
    virtual int hostQueryG() = 0;          // 0
    virtual int hostQueryH() = 0;          // 0
    virtual int hostQueryI() = 0;          // 0
};

// Puts a sample into the part's current sound source and plays it.
class SampleInsertHandler {
public:
    virtual ~SampleInsertHandler() = default;
    virtual void insertSampleIntoSoundSource(int flag, const char* samplePath) = 0;
};
