/*
 * Builds a master whose parts make no sound, so that a test can follow a learn from a global
 * parameter index down to one part's custom controls. LearnMulti creates a LearnPart for each
 * part, and each LearnPart owns its PartControls by value. Rendering only answers 1 and the other
 * part services are stubs, which leaves parameter names and custom controls as the parts that do
 * something.
 */
#pragma once
// A multi over stand-in parts for the master's learn services: each part has
// real custom controls (72, from part place 2552, refresh place 4) and names
// its parameters 10 ("Cutoff") and 11 (a name with HTML's special characters).
#include "CustomControlsEngine.h"
#include "DadudOzuduv.h"

#include <cstdio>

namespace learntestparts {

class PartControls : public CustomControlsEngine {
public:
    PartControls() : CustomControlsEngine(1, 2974, 2552, 4) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
};

class LearnPart : public MasterPart {
public:
    LearnPart() : MasterPart(1, 2974) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    // Writes at most 32 bytes with the terminator, so the caller's buffer must hold that many.
    void getParameterName(int index, char* text) override
    {
        if (index == 10)
            std::snprintf(text, 32, "Cutoff");
        else if (index == 11)
            std::snprintf(text, 32, "<b>Drive & \"Tone\"");
        else
            std::snprintf(text, 32, "q%d", index);
    }
    void stopVoices(int) override {}
    void setLatch(int) override {}
    void setTriggerMode(int) override {}
    void setSustainEnable(int) override {}
    void setMidiChannel(int) override {}
    void setSpigotStreaming(int) override {}
    void setRoundRobinAlgorithm(int) override {}
    void setReferencePitch(float) override {}
    int loadTuningFile(const char*) override { return 0; }
    float setLayerParameter(int, int, float) override { return 0.0f; }
    void setCustomControl(int, float, IntArray&) override {}
    void stopBackgroundJobs(int) override {}
    void auditionNote(int, int, int, int) override {}
    // The same table, all zeros, whatever is asked for.
    const int* noteTable(int) override { return notes; }
    CustomControlsEngine* customControlsEngine() override { return &controls; }

    PartControls controls;
    int notes[128] = {};
};

class LearnMulti : public DadudOzuduv {
public:
    explicit LearnMulti(int parts = 8) : DadudOzuduv(parts) {}
    // Cleans up here because virtual calls made from a base destructor would no longer reach this
    // class's overrides.
    ~LearnMulti() override { cleanup(); }
    MasterPart* createPartEngine(int, void*) override { return new LearnPart; }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    // The cast holds because createPartEngine makes nothing but LearnPart objects.
    LearnPart& learnPart(int i) { return *static_cast<LearnPart*>(part(i)); }
    CustomControlsEngine& controls(int i) { return learnPart(i).controls; }
    // Global index of part p's place q.
    int global(int p, int q) const { return partParameterBase(p) + q; }
};

} // namespace learntestparts
