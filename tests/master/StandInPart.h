#pragma once
// A part engine that answers every part operation the master calls by doing
// nothing; the stand-ins of the master's tests, benchmarks and fuzz targets
// derive from it and keep only what they watch or play.
#include "MasterPart.h"

class StandInPart : public MasterPart {
public:
    StandInPart() : MasterPart(1, 2974) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    void stopVoices(int) override {}
    void setLatch(int) override {}
    void setTriggerMode(int) override {}
    void setSustainEnable(int) override {}
    void setMidiChannel(int) override {}
    void setSpigotStreaming(int) override {}
    void setRoundRobinAlgorithm(int) override {}
    void setReferencePitch(float) override {}
    int loadTuningFile(const char*) override { return 0; }
    float setLayerParameter(int index, int, float value) override
    {
        RhEngine::setParameter(index, 0, 0, value);
        return value;
    }
    void setCustomControl(int, float, IntArray&) override {}
    void stopBackgroundJobs(int) override {}
    void auditionNote(int, int, int, int) override {}
    const int* noteTable(int) override { return notes_; }

private:
    int notes_[128] = {};
};
