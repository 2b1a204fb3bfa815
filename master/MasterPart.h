#pragma once
// What the master asks of a part engine. The master reaches its parts only
// through these operations, so any engine that answers them can be a part
// (the product's part engine, or a small stand-in).
#include "IntArray.h"
#include "RhEngine.h"

class CustomControlsEngine;
class InputMapper;
class MPE;
class ModControllerMap;

class MasterPart : public RhEngine {
public:
    MasterPart(int programCount, int parameterCount) : RhEngine(programCount, parameterCount) {}

    // Voice stop modes: 0 pending, 2 all at once, 3 release all.
    virtual void stopVoices(int mode) = 0;
    virtual void setLatch(int on) = 0;
    virtual void setTriggerMode(int mode) = 0;
    virtual void setSustainEnable(int on) = 0;
    virtual void setMidiChannel(int channel) = 0;
    virtual void setSpigotStreaming(int choice) = 0;
    virtual void setRoundRobinAlgorithm(int algorithm) = 0;
    virtual void setReferencePitch(float hertz) = 0;
    virtual int loadTuningFile(const char* path) = 0;
    // A parameter of a layer (part indexes 7 .. 850); the result is the
    // master's result of the set.
    virtual float setLayerParameter(int index, int source, float value) = 0;
    // Sets custom control `index` and lists the part parameters it drives.
    virtual void setCustomControl(int index, float value, IntArray& driven) = 0;
    // Stops the part's background loads; waits for them when asked.
    virtual void stopBackgroundJobs(int wait) = 0;
    // mode 1 note-on only, 2 note-off only, else both.
    virtual void auditionNote(int note, int velocity, int lengthFrames, int mode) = 0;
    // Table 0 or 1 of 128 entries.
    virtual const int* noteTable(int which) = 0;
    virtual void setInputMapper(InputMapper* mapper) { (void)mapper; }
    virtual void setControllerMap(ModControllerMap* map) { (void)map; }
    // The multi's MPE zones, switch and per-channel bend ranges.
    virtual void setMpeSettings(MPE* settings) { (void)settings; }

    // ---- what the master's learn commands ask of a part (MidiLearnReport.cpp)
    // The part's custom controls; null when it has none.
    virtual CustomControlsEngine* customControlsEngine() { return nullptr; }
    // The effect rack holding part parameter q: its kind (0 the common rack,
    // 1 the aux rack, 2 and 3 the layers' racks), the slot and the place in
    // the slot. False when no rack holds q.
    virtual bool findPartRackParameter(int q, int* kind, int* slot, int* position);
};
