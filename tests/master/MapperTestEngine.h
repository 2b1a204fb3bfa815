#pragma once
// A plain engine that carries an input mapper at base 1, a MIDI learn table
// and a host listener, and routes its parameter sets as the master does: the
// three mode buttons switch the mode, the live-slot parameters go through the
// slot logic (storing 1.0 when it asks for it).
#include "HostListener.h"
#include "InputMapper.h"
#include "MidiLearnEngine.h"
#include "MidiLearnManager.h"
#include "RhEngine.h"
#include "ValueConversions.h"

#include <functional>
#include <memory>
#include <vector>

class MapperTestEngine : public RhEngine, public MidiLearnEngine, public HostListener {
public:
    static constexpr int kBase = 1;

    MapperTestEngine() : RhEngine(1, 86), learns(this)
    {
        setHostListener(this);
        mapper.reset(new InputMapper(this, kBase));
    }

    // ---- RhEngine
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    MidiLearnManager* getMidiLearnManager() override { return &learns; }
    float setParameter(int index, int a, int b, float value) override
    {
        const int local = index - kBase;
        if (mapper && local >= InputMapper::kLiveOnOff && local <= InputMapper::kStackOnOff) {
            RhEngine::setParameter(index, a, b, value);
            ++voiceStops;
            mapper->pressModeButton(local, value);
            return value;
        }
        if (mapper && isSlotParameter(local) && mapper->livePartParameterChanged(index, value))
            value = 1.0f;
        return RhEngine::setParameter(index, a, b, value);
    }
    static bool isSlotParameter(int local)
    {
        for (int base : {InputMapper::kSimpleBase, InputMapper::kDualLeftBase, InputMapper::kDualRightBase}) {
            const int first = base + InputMapperBehavior::kFirstSlotParameter;
            if (local >= first && local < first + 8)
                return true;
        }
        return false;
    }

    // ---- helpers
    // Engine index of behaviour b's parameter k.
    static int behaviourIndex(int b, int k)
    {
        static const int bases[3] = {InputMapper::kSimpleBase, InputMapper::kDualLeftBase,
                                     InputMapper::kDualRightBase};
        return kBase + bases[b] + k;
    }
    static int slotIndex(int b, int slot) { return behaviourIndex(b, InputMapperBehavior::kFirstSlotParameter + slot); }
    void setChoice(int engineIndex, int step) { setParameter(engineIndex, 0, 0, indexToParameterValue(step)); }
    void setMapperChoice(int mapperIndex, int step) { setChoice(kBase + mapperIndex, step); }
    float slot(int b, int s) { return getParameter(slotIndex(b, s)); }
    // The slots of behaviour b whose parameter is on, as a bit mask.
    int slotsOn(int b)
    {
        int mask = 0;
        for (int s = 0; s < 8; ++s)
            if (slot(b, s) > 0.5f)
                mask |= 1 << s;
        return mask;
    }
    // Sets a live-slot parameter as the master does for a trigger of this source.
    void trigger(int source, int b, int s, float value)
    {
        mapper->setPendingTriggerSource(source);
        setParameter(slotIndex(b, s), 0, 0, value);
        mapper->setPendingTriggerSource(InputMapper::kSourceNone);
    }

    // ---- MidiLearnEngine
    using RhEngine::applyParameterRecord;
    int applyParameterRecord(int, float*, const char*, MidiLearn*, int) override { return -1; }
    float getLearnedParameterValue(int target) override { return getParameter(target); }
    float getParameterEx(int target, int) override { return getParameter(target); }
    int getPartCount() override { return 8; }
    float filterParameterValue(int, float value) override { return value; }
    void notifyGuiListener() override {}

    // ---- HostListener
    float getTempo() override { return 120.0f; }
    double getTimeInfo(float&, int&, int&, int&, int&, double) override { return 0.0; }
    void updateDisplay() override {}
    int getTimeSignature(int&, int&) override { return 0; }
    int isOffline() override { return 0; }
    void parameterChanged(int index, int, int, float value) override
    {
        reports.push_back({index, value});
        if (onReport)
            onReport(index);
    }

    struct Report {
        int index;
        float value;
    };
    MidiLearnManager learns;
    std::unique_ptr<InputMapper> mapper;
    std::vector<Report> reports;
    std::function<void(int)> onReport;
    int voiceStops = 0;
};
