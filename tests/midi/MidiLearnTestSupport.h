#pragma once
// A stand-in for the engine that owns the learn table: parameter values in a
// map, and a record of every value a learn applied.
#include "MidiLearnManager.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace learntest {

struct Applied {
    int kind;
    float value;
    std::string choice;
    int target;
    int raw;
};

class FakeEngine : public MidiLearnEngine {
public:
    int applyParameterRecord(int kind, float* value, const char* choiceName, MidiLearn* learn, int raw) override
    {
        applied.push_back({kind, *value, choiceName ? choiceName : "", learn->target, raw});
        std::lock_guard<std::mutex> hold(valuesMutex);
        if (learn->target <= kLearnLastParameterTarget && *value >= 0.0f)
            values[learn->target] = *value;
        return learn->target <= kLearnLastParameterTarget ? learn->target : -1;
    }
    float getLearnedParameterValue(int target) override
    {
        // The editor reads values while the audio thread applies them; a real
        // engine keeps them in atomics, the stand-in guards its map.
        std::lock_guard<std::mutex> hold(valuesMutex);
        return target < 0 ? 0.0f : values[target];
    }
    float getParameterEx(int target, int) override { return getLearnedParameterValue(target); }
    int getPartCount() override { return parts; }
    float filterParameterValue(int index, float value) override
    {
        filtered.push_back(index);
        return value;
    }
    void notifyGuiListener() override { ++notices; }

    std::map<int, float> values;
    std::mutex valuesMutex;
    std::vector<Applied> applied;
    std::vector<int> filtered;
    int parts = 1;
    int notices = 0;
};

class RecordingListener : public MidiLearnListener {
public:
    void learnChanged(int target, MidiLearn* learn, MidiLearnManager*, int flag) override
    {
        calls.push_back({target, learn, flag});
    }
    struct Call {
        int target;
        MidiLearn* learn;
        int flag;
    };
    std::vector<Call> calls;
};

// The manager with access to its learn timer, so that tests can let time pass.
class TestManager : public MidiLearnManager {
public:
    using MidiLearnManager::MidiLearnManager;
    void advanceTimerMs(int ms)
    {
        // Moving the start back is the same as waiting.
        long long micros = timer_.seconds * 1000000LL + timer_.microseconds - ms * 1000LL;
        timer_.seconds = micros / 1000000;
        timer_.microseconds = static_cast<int>(micros % 1000000);
    }
    LearnTableMutex& tableMutex() { return mutex_; }
};

// A plain controller learn, made the way the editor makes one: armed, then
// MIDI, then the target.
inline MidiLearn* learnController(MidiLearnManager& manager, int target, int number, int channel = 0)
{
    manager.armLearn(0, kLearnKindController);
    manager.defineStep(channel, number, kLearnKindController, 64, 1, 0);
    MidiLearn* learn = nullptr;
    manager.beginLearn(target, nullptr, 0, &learn);
    manager.deliverPendingNotices();
    return learn;
}

} // namespace learntest
