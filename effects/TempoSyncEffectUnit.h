#pragma once
// A modelled unit whose time parameter can follow the host tempo as a note
// value: while its sync switch is on, the time parameter picks an entry of one
// of four note-value lists and every processor gets the unit's tempo at the
// start of each processing call.
#include "ModelEffectUnit.h"
#include "StringList.h"

class TempoSyncEffectUnit : public ModelEffectUnit {
public:
    static constexpr int kSyncLists = 4;

    explicit TempoSyncEffectUnit(int numParams);
    ~TempoSyncEffectUnit() override;

    // The unit parameter of the synced time and of the sync switch.
    virtual int getSyncTimeParameter() = 0;
    virtual int getSyncSwitchParameter() = 0;
    // Which note-value list the synced time shows (0 to 3); the base answers 3.
    virtual int getSyncList();
    // The processor parameter that takes the synced time under host `model`.
    virtual int getSyncProcessorParameter(int model, float value) = 0;
    // The sync switch exists and its stored value is above 0.5.
    virtual bool isSyncOn();

    void processChannels(float* const* inputs, float* const* outputs, int frames) override;
    void setParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;

    // The synced time's value while sync is on.
    float syncValue = 0.5f;
    StringList syncLists[kSyncLists];
};
