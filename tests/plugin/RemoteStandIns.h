#pragma once
// A multi of eight stand-in parts for the remote control: each part and the
// master list programs through a navigator that records its steps, the parts
// carry patch names, and a host listener that sets what it is told through the
// master (as the plug-in shell does) and records every call.
#include "../master/StandInPart.h"
#include "DadudOzuduv.h"
#include "EngineObservers.h"
#include "HostListener.h"
#include "SimpleString.h"

#include <atomic>
#include <string>
#include <vector>

namespace remote_test {

class RecordingNavigator : public ProgramNavigator {
public:
    void stepProgram(int direction) override { steps.push_back(direction == 1 ? -1 : -2); }
    void selectProgram(int index) override { steps.push_back(index); }
    void programName(int index, SimpleString& out) override
    {
        if (index >= 0 && index < static_cast<int>(names.size()))
            out.assign(names[static_cast<size_t>(index)].c_str());
    }
    std::vector<std::string> names;
    std::vector<int> steps;  // -1 forward, -2 back, else the entry selected
};

// The master tests' silent part with a program navigator, whose custom
// controls keep their values.
class StandInPart : public ::StandInPart {
public:
    StandInPart() { setProgramNavigator(&navigator); }
    void setCustomControl(int index, float value, IntArray&) override { RhEngine::setParameter(index, 0, 0, value); }
    RecordingNavigator navigator;
};

class StandInMulti : public DadudOzuduv {
public:
    explicit StandInMulti(int parts = 8) : DadudOzuduv(parts) { setProgramNavigator(&navigator); }
    ~StandInMulti() override { cleanup(); }
    MasterPart* createPartEngine(int, void*) override { return new StandInPart; }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    StandInPart& standIn(int i) { return *static_cast<StandInPart*>(part(i)); }
    RecordingNavigator navigator;
};

// Sets every change through the master, as the shell does, and records it.
class RecordingHost : public HostListener {
public:
    explicit RecordingHost(DadudOzuduv* master) : master_(master) {}
    float getTempo() override { return 120.0f; }
    double getTimeInfo(float&, int&, int&, int&, int&, double) override { return 0.0; }
    void updateDisplay() override {}
    int getTimeSignature(int&, int&) override { return 0; }
    int isOffline() override { return 0; }
    void parameterChanged(int index, int automate, int gesture, float value) override
    {
        calls.push_back({index, automate, gesture, value});
        if (apply)
            master_->setParameter(index, 0, 1, value);
    }
    struct Call {
        int index, automate, gesture;
        float value;
    };
    std::vector<Call> calls;
    bool apply = true;

private:
    DadudOzuduv* master_;
};

} // namespace remote_test

