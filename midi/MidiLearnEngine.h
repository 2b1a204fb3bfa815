#pragma once
// What the MIDI learn table asks of the engine that owns it (the master
// engine): reading and setting the learned targets, the part count, the
// parameter filters and the editor's change notice.
class MidiLearn;
class MidiLearnManager;

class MidiLearnEngine {
public:
    virtual ~MidiLearnEngine() = default;
    // Sets the learn's target from the value (choice names and capture points
    // resolved by the engine; capture targets load their item). May change the
    // value. Gives the global parameter index set, negative when nothing was set.
    virtual int applyParameterRecord(int kind, float* value, const char* choiceName, MidiLearn* learn,
                                     int rawValue) = 0;
    // The current value (0..1) of a target for a learn; 0 for a negative target.
    virtual float getLearnedParameterValue(int target) = 0;
    virtual float getParameterEx(int target, int flag) = 0;
    virtual int getPartCount() = 0;
    // Runs the engine's parameter filters on a value that a learn has set.
    virtual float filterParameterValue(int index, float value) = 0;
    // Tells the editor that what it shows of MIDI learns changed.
    virtual void notifyGuiListener() = 0;
};

class MidiLearnListener {
public:
    virtual ~MidiLearnListener() = default;
    // Target -1 with a null learn: learns were removed.
    virtual void learnChanged(int target, MidiLearn* learn, MidiLearnManager* manager, int flag) = 0;
};
